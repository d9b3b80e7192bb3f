/* SPDX-License-Identifier: Apache-2.0 */
/* A host that prints one page in black only and writes the printer
 * stream to the file named by its argument. The page is 2400 pixels
 * wide at one bit per pixel and 216 lines high, with ink on lines 32 to
 * 79 and 200 to 215. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <qzoutput/output_api.h>

enum { kWidth = 2400, kHeight = 216, kLineBytes = kWidth / 8 };

static int Inked(int line) {
    return (line >= 32 && line < 80) || line >= 200;
}

/* Sends the chunks of a list to the printer (here a file), in order. */
static int Send(uintptr_t headerAddress, FILE *printer) {
    const ChunkListHeader *header = (void *)headerAddress;
    const ChunkEntry *entries = (void *)header->list;
    for (unsigned i = 0; i < header->count; ++i) {
        size_t length = entries[i].length;
        const void *bytes = (void *)entries[i].chunk;
        if (fwrite(bytes, 1, length, printer) != length) return 0;
    }
    return 1;
}

/* Hands one raster line to the library and sends what it gives back. */
static int PrintLine(uintptr_t *context, int lineNumber,
                     FILE *printer) {
    static uint8_t line[kLineBytes];
    BandInput input;
    memset(&input, 0, sizeof input);
    input.lineNumber = lineNumber;
    input.planes[0].width = kWidth;
    if (Inked(lineNumber)) {
        for (int i = 0; i < kLineBytes; ++i) {
            line[i] = (uint8_t)(i % 7 < 4 ? 0xFF : i + lineNumber);
        }
        input.planes[0].data = (uintptr_t)line;
    }
    uintptr_t header = 0;
    return OutputProduceTwo(context, &input, &header) == kOutputDone &&
           Send(header, printer) &&
           OutputComplete(context, 0) == kOutputDone;
}

static int EndPage(uintptr_t *context, FILE *printer) {
    uintptr_t header = 0;
    return OutputFlush(context, &header) == kOutputDone &&
           Send(header, printer) &&
           OutputComplete(context, 0) == kOutputDone;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s STREAM\n", argv[0]);
        return 2;
    }
    FILE *printer = fopen(argv[1], "wb");
    if (printer == NULL) {
        perror(argv[1]);
        return 1;
    }

    /* Variant 238, group 7, option 1, grade 15: one plane of one bit
     * per pixel in bands of 16 lines; page mode 10: no page mode
     * command. */
    OutputSettings settings;
    memset(&settings, 0, sizeof settings);
    settings.groupCode = 7;
    settings.optionCode = 1;
    settings.gradeCode = 15;
    settings.pageModeCode = 10;

    uintptr_t context = 0;
    int ok = OutputOpen(&context) == kOutputOpened;
    ok = ok && OutputInitTwo(&context, &settings, kOutputVariant238) ==
                   kOutputDone;
    ok = ok && OutputInitPart(&context, &settings) == kOutputDone;
    for (int lineNumber = 0; ok && lineNumber < kHeight; ++lineNumber) {
        ok = PrintLine(&context, lineNumber, printer);
    }
    ok = ok && EndPage(&context, printer);
    OutputClose(&context);

    if (fclose(printer) != 0) ok = 0;
    if (!ok) {
        fprintf(stderr, "%s: the job failed\n", argv[0]);
        return 1;
    }
    return 0;
}
