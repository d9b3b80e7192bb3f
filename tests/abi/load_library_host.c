/* SPDX-License-Identifier: Apache-2.0 */
/* The host of tests/consumer/host/host.c, unchanged, against the Windows
 * DLL loaded at run time: this file defines the entry points that host.c
 * calls as forwarders to the DLL's own, which it loads with LoadLibrary
 * before main and finds by name and by ordinal (both must give the same
 * address, for each of the ten). Then host.c's main prints its job; its
 * stream must equal the one the same host writes against the Linux library
 * (tests/abi/compare_host_streams.sh).
 *
 *   load_library_host STREAM
 *
 * It loads qzoutput.dll by name, as a host does: Windows finds it in the
 * program's own folder first. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <qzoutput/output_api.h>

/* The entry points in the order of their ordinals (qzoutput.def). */
enum {
    kOpen,
    kClose,
    kInit,
    kInitPart,
    kProduce,
    kComplete,
    kFlush,
    kFormFeed,
    kInitTwo,
    kProduceTwo,
    kEntryPoints
};

static const char *const kNames[kEntryPoints] = {
    "OutputOpen",     "OutputClose", "OutputInit",     "OutputInitPart", "OutputProduce",
    "OutputComplete", "OutputFlush", "OutputFormFeed", "OutputInitTwo",  "OutputProduceTwo"};

static FARPROC entries[kEntryPoints];

/* Finds every entry point by name and by ordinal; false, saying why, when
 * one is missing or the two differ. */
static int FindEntryPoints(HMODULE library) {
    int ok = 1;
    for (int i = 0; i < kEntryPoints; ++i) {
        const WORD ordinal = (WORD)(i + 1);
        FARPROC byName = GetProcAddress(library, kNames[i]);
        FARPROC byOrdinal = GetProcAddress(library, MAKEINTRESOURCEA(ordinal));
        if (byName == NULL || byOrdinal == NULL || byName != byOrdinal) {
            fprintf(stderr, "load_library_host: %s (ordinal %u): %s\n", kNames[i], (unsigned)ordinal,
                    byName == NULL      ? "not found by name"
                    : byOrdinal == NULL ? "not found by ordinal"
                                        : "name and ordinal give different addresses");
            ok = 0;
        }
        entries[i] = byName;
    }
    return ok;
}

static const char kLibrary[] = "qzoutput.dll";

/* Runs before main: loads the DLL and finds its entry points. */
__attribute__((constructor)) static void LoadEntryPoints(void) {
    HMODULE library = LoadLibraryA(kLibrary);
    if (library == NULL) {
        fprintf(stderr, "load_library_host: LoadLibrary(%s) failed: error %lu\n", kLibrary,
                (unsigned long)GetLastError());
        exit(1);
    }
    if (!FindEntryPoints(library)) exit(1);
    printf("load_library_host: %s: all %d entry points found by name and by ordinal\n", kLibrary,
           kEntryPoints);
}

/* The forwarders host.c links against, in place of an import library. */
typedef int16_t (*ContextCall)(uintptr_t *contextVar);
typedef int16_t (*ContextAndWordCall)(uintptr_t *contextVar, uint32_t unused);
typedef int16_t (*InitTwoCall)(uintptr_t *contextVar, const OutputSettings *settings, int32_t variantCode);
typedef int16_t (*InitPartCall)(uintptr_t *contextVar, const OutputSettings *settings);
typedef int16_t (*ProduceTwoCall)(uintptr_t *contextVar, const BandInput *input, uintptr_t *headerOut);
typedef int16_t (*FlushCall)(uintptr_t *contextVar, uintptr_t *headerOut);

int16_t OutputOpen(uintptr_t *contextVar) {
    return ((ContextCall)(void (*)(void))entries[kOpen])(contextVar);
}

int16_t OutputClose(uintptr_t *contextVar) {
    return ((ContextCall)(void (*)(void))entries[kClose])(contextVar);
}

int16_t OutputInitTwo(uintptr_t *contextVar, const OutputSettings *settings, int32_t variantCode) {
    return ((InitTwoCall)(void (*)(void))entries[kInitTwo])(contextVar, settings, variantCode);
}

int16_t OutputInitPart(uintptr_t *contextVar, const OutputSettings *settings) {
    return ((InitPartCall)(void (*)(void))entries[kInitPart])(contextVar, settings);
}

int16_t OutputProduceTwo(uintptr_t *contextVar, const BandInput *input, uintptr_t *headerOut) {
    return ((ProduceTwoCall)(void (*)(void))entries[kProduceTwo])(contextVar, input, headerOut);
}

int16_t OutputComplete(uintptr_t *contextVar, uint32_t unused) {
    return ((ContextAndWordCall)(void (*)(void))entries[kComplete])(contextVar, unused);
}

int16_t OutputFlush(uintptr_t *contextVar, uintptr_t *headerOut) {
    return ((FlushCall)(void (*)(void))entries[kFlush])(contextVar, headerOut);
}
