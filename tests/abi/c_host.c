/* SPDX-License-Identifier: Apache-2.0 */
/* A host written in C11 that loads the shared library and drives two
 * minimal jobs through all ten entry points: one in the normal call order
 * (one page with one raster line) and one in the alternate call order (an
 * empty page ended by a form feed, then the job end). It checks every result
 * and the bytes handed back, and exits non-zero at the first mismatch.
 *
 * It uses nothing but the public header, so it also proves that the header
 * compiles as C with every warning fatal and that the records a C compiler
 * lays out are the ones the library reads. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <qzoutput/output_api.h>

/* A pointer-width reference, as the records carry it. */
enum { kRef = sizeof(uintptr_t) };

_Static_assert(sizeof(OutputSettings) == 190, "OutputSettings is 190 bytes");
_Static_assert(offsetof(OutputSettings, groupCode) == 2, "groupCode at 2");
_Static_assert(offsetof(OutputSettings, optionCode) == 16, "optionCode at 16");
_Static_assert(offsetof(OutputSettings, bandSelector) == 22, "bandSelector at 22");
_Static_assert(offsetof(OutputSettings, alternateMode) == 26, "alternateMode at 26");
_Static_assert(offsetof(OutputSettings, gradeCode) == 94, "gradeCode at 94");
_Static_assert(offsetof(OutputSettings, fourPlaneFlag) == 108, "fourPlaneFlag at 108");
_Static_assert(offsetof(OutputSettings, pageModeCode) == 160, "pageModeCode at 160");
_Static_assert(sizeof(PlaneLine) == kRef + 6, "PlaneLine: reference and three 16-bit fields");
_Static_assert(offsetof(PlaneLine, width) == kRef, "width follows data");
_Static_assert(offsetof(BandInput, planes) == 4, "planes follow the line number");
_Static_assert(offsetof(BandInput, planes[3]) == 4 + 3 * (kRef + 6), "planes back to back");
_Static_assert(sizeof(ChunkEntry) == kRef + 2, "ChunkEntry: reference and length");
_Static_assert(sizeof(ChunkListHeader) == 2 + kRef, "ChunkListHeader: count and reference");
_Static_assert(offsetof(ChunkListHeader, list) == 2, "list follows count");
_Static_assert(sizeof(HandoffRecord) == 4 * kRef, "HandoffRecord: four references");

static int failures = 0;

static void Expect(int condition, const char *what) {
    if (!condition) {
        fprintf(stderr, "c_host: FAILED: %s\n", what);
        ++failures;
    }
}

static void ExpectResult(int16_t result, int16_t expected, const char *call) {
    if (result != expected) {
        fprintf(stderr, "c_host: FAILED: %s returned %d, expected %d\n", call, result, expected);
        ++failures;
    }
}

/* Checks that the chunk list at headerAddress holds exactly one chunk with
 * the bytes expected. */
static void ExpectSingleChunk(uintptr_t headerAddress, const uint8_t *expected, size_t length,
                              const char *what) {
    const ChunkListHeader *header = (const ChunkListHeader *)headerAddress;
    if (header == NULL || header->count != 1 || header->list == 0) {
        fprintf(stderr, "c_host: FAILED: %s: expected one chunk\n", what);
        ++failures;
        return;
    }
    const ChunkEntry *entry = (const ChunkEntry *)header->list;
    if (entry->length != length || entry->chunk == 0 ||
        memcmp((const void *)entry->chunk, expected, length) != 0) {
        fprintf(stderr, "c_host: FAILED: %s: chunk of %u bytes differs from the %u expected\n", what,
                (unsigned)entry->length, (unsigned)length);
        ++failures;
    }
}

static void ExpectEmptyList(uintptr_t headerAddress, const char *what) {
    const ChunkListHeader *header = (const ChunkListHeader *)headerAddress;
    Expect(header != NULL && header->count == 0, what);
}

/* Six planes of variant 237, group 0, option 0, grade 0; ink only on plane
 * 3, which is used as delivered (4 bits per pixel): pixels 4 and 5 of an
 * 8-pixel line. */
static void RunNormalJob(void) {
    /* clang-format off */
    static const uint8_t kPageStart[] = {
        0x1B, 0x28, 0x49, 0x01, 0x00, 0x01,       /* band header */
        0x1B, 0x28, 0x4A, 0x01, 0x00, 0x10,       /* 16 lines per band */
        0x1B, 0x28, 0x72, 0x02, 0x00, 0x62, 0x01  /* page mode 1 */
    };
    static const uint8_t kPageEnd[] = {
        0x1B, 0x28, 0x4C, 0x06, 0x00, 'C', 'M', 'Y', 'K', 'c', 'm',
        0x1B, 0x28, 0x46, 0x00, 0x00,
        0x1B, 0x28, 0x46, 0x00, 0x00,
        0x1B, 0x28, 0x46, 0x00, 0x00,
        /* plane 3: two zero bytes, the byte 3C, line end; 15 empty lines */
        0x1B, 0x28, 0x46, 0x14, 0x00, 0xFF, 0x00, 0x00, 0x3C, 0x80,
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
        0x1B, 0x28, 0x46, 0x00, 0x00,
        0x1B, 0x28, 0x46, 0x00, 0x00
    };
    /* clang-format on */
    static const uint8_t kLine[] = {0x00, 0x00, 0x3C, 0x00};

    uintptr_t context = 0;
    ExpectResult(OutputOpen(&context), kOutputOpened, "OutputOpen");
    if (context == 0) {
        Expect(0, "OutputOpen stored a context reference");
        return;
    }
    ExpectResult(OutputInit(&context, 0), kOutputRefused, "OutputInit");

    OutputSettings settings;
    memset(&settings, 0, sizeof settings);
    settings.pageModeCode = 1;
    ExpectResult(OutputInitTwo(&context, &settings, kOutputVariant237), kOutputDone, "OutputInitTwo");
    ExpectResult(OutputInitPart(&context, &settings), kOutputDone, "OutputInitPart");

    ExpectResult(OutputProduce(&context, 0, 0), kOutputDone, "OutputProduce");
    ExpectResult(OutputComplete(&context, 0), kOutputDone, "OutputComplete after OutputProduce");

    BandInput input;
    memset(&input, 0, sizeof input);
    input.lineNumber = 0;
    input.planes[3].data = (uintptr_t)kLine;
    input.planes[3].width = 8;
    uintptr_t header = 0;
    ExpectResult(OutputProduceTwo(&context, &input, &header), kOutputDone, "OutputProduceTwo");
    ExpectSingleChunk(header, kPageStart, sizeof kPageStart, "first line of the page");
    ExpectResult(OutputComplete(&context, 0), kOutputDone, "OutputComplete after a line");

    uintptr_t handoff = 0;
    ExpectResult(OutputFormFeed(&context, &handoff, 0), kOutputRefused,
                 "OutputFormFeed in the normal call order");
    Expect(handoff == 0, "a refused OutputFormFeed leaves its out-variable alone");

    header = 0;
    ExpectResult(OutputFlush(&context, &header), kOutputDone, "OutputFlush");
    ExpectSingleChunk(header, kPageEnd, sizeof kPageEnd, "page end");
    ExpectResult(OutputComplete(&context, 0), kOutputDone, "OutputComplete after the page end");

    ExpectResult(OutputClose(&context), kOutputDone, "OutputClose");
    Expect(context == 0, "OutputClose clears the context variable");
    ExpectResult(OutputClose(&context), kOutputDone, "OutputClose of a closed job");
}

/* One plane of 1 bit (variant 238, group 7, option 1, grade 15), alternate
 * call order: an empty page ended by a form feed, then the job end. */
static void RunAlternateJob(void) {
    uintptr_t context = 0;
    ExpectResult(OutputOpen(&context), kOutputOpened, "OutputOpen (alternate)");
    if (context == 0) return;

    OutputSettings settings;
    memset(&settings, 0, sizeof settings);
    settings.groupCode = 7;
    settings.optionCode = 1;
    settings.gradeCode = 15;
    settings.alternateMode = 1;
    ExpectResult(OutputInitTwo(&context, &settings, kOutputVariant238), kOutputDone,
                 "OutputInitTwo (alternate)");
    ExpectResult(OutputInitPart(&context, &settings), kOutputDone, "OutputInitPart (alternate)");

    uintptr_t handoffAddress = 0;
    ExpectResult(OutputFormFeed(&context, &handoffAddress, 0), kOutputDone, "OutputFormFeed");
    const HandoffRecord *handoff = (const HandoffRecord *)handoffAddress;
    Expect(handoff != NULL, "OutputFormFeed hands back its record");
    if (handoff != NULL) {
        Expect(handoff->headerPtr != 0 && handoff->headerPtr == handoff->headerBlock,
               "the handoff record names the chunk-list header by address and block");
        ExpectEmptyList(handoff->headerPtr, "an empty page writes nothing");
    }
    ExpectResult(OutputComplete(&context, 0), kOutputDone, "OutputComplete after the form feed");

    uintptr_t header = 0;
    ExpectResult(OutputFlush(&context, &header), kOutputDone, "OutputFlush (job end)");
    ExpectEmptyList(header, "the job end after a completed page writes nothing");
    ExpectResult(OutputComplete(&context, 0), kOutputDone, "OutputComplete after the job end");
    ExpectResult(OutputInitPart(&context, &settings), kOutputRefused, "OutputInitPart after the job end");

    ExpectResult(OutputClose(&context), kOutputDone, "OutputClose (alternate)");
    Expect(context == 0, "OutputClose clears the context variable (alternate)");
}

int main(void) {
    RunNormalJob();
    RunAlternateJob();
    if (failures != 0) {
        fprintf(stderr, "c_host: %d check(s) failed\n", failures);
        return 1;
    }
    printf("c_host: both jobs ran as expected\n");
    return 0;
}
