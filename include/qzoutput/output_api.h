// SPDX-License-Identifier: Apache-2.0
/* qzoutput: printer-command output module of an inkjet driver.
 *
 * The one header a host includes. A host opens a job, sets it up from a
 * 190-byte settings record, then per page hands over one raster line per
 * call and forwards the chunk lists it receives to the printer, in order.
 *
 * Every reference the host sees (its context variable, block references and
 * addresses inside the records below, line data addresses, out-variables) is
 * a pointer-width unsigned integer. Every other field has a fixed width and
 * signedness; records are packed, multi-byte fields little-endian. On a
 * 32-bit target the records are byte for byte the wire layout
 * (ChunkEntry 6, ChunkListHeader 6, HandoffRecord 16, PlaneLine 10,
 * OutputSettings 190 bytes).
 *
 * Usable from C11 and C++.
 */
#ifndef QZOUTPUT_OUTPUT_API_H
#define QZOUTPUT_OUTPUT_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(QZOUTPUT_BUILDING_LIBRARY)
#define QZOUTPUT_EXPORT __declspec(dllexport)
#else
#define QZOUTPUT_EXPORT
#endif
#else
#define QZOUTPUT_EXPORT __attribute__((visibility("default")))
#endif

/* Result codes (signed 16-bit). */
/* clang-format off */
enum OutputResultCode {
    kOutputDone = 0,             /* done */
    kOutputRefused = -128,       /* 0xFF80: no context, out of order, bad input, set-up failure */
    kOutputNoMemory = -108,      /* 0xFF94: memory exhausted; the call changed nothing, repeat it */
    kOutputOutOfOrder = -256,    /* 0xFF00: out of order, from OutputProduce only */
    kOutputOpened = 262,         /* 0x0106: OutputOpen succeeded */
    kOutputNotOpened = -32506    /* 0x8106: OutputOpen failed */
};
/* clang-format on */

/* The print-mode variant codes OutputInitTwo accepts. */
enum OutputVariantCode { kOutputVariant237 = 237, kOutputVariant238 = 238 };

/* Maximum number of ink planes of a job (entries of BandInput.planes). */
enum { kOutputMaxPlanes = 8 };

#pragma pack(push, 1)

/* Job and page settings, 190 bytes. Only the named fields are read; the
 * reserved bytes travel with the record. */
/* clang-format off */
typedef struct OutputSettings {
    int16_t  reserved0;        /*   0: not read; the job's copy holds variantCode here */
    int16_t  groupCode;        /*   2: print-mode group */
    uint8_t  reserved4[12];    /*   4 */
    int16_t  optionCode;       /*  16: print-mode option */
    uint8_t  reserved18[4];    /*  18 */
    uint16_t bandSelector;     /*  22: 300 selects bands of 8 lines */
    uint8_t  reserved24[2];    /*  24 */
    uint16_t alternateMode;    /*  26: 1 selects the alternate call order and bands of 8 lines */
    uint8_t  reserved28[66];   /*  28 */
    int16_t  gradeCode;        /*  94: print-mode grade */
    uint8_t  reserved96[12];   /*  96 */
    uint16_t fourPlaneFlag;    /* 108: nonzero runs group 0 / grade 0 modes with four six-level planes */
    uint8_t  reserved110[50];  /* 110 */
    int16_t  pageModeCode;     /* 160: page mode: 1, 2, 10 (no command), other */
    uint8_t  reserved162[28];  /* 162..189 */
} OutputSettings;

/* One plane's raster line. The examined span is width - left - right pixels
 * from pixel left; the first pixel sits in the most significant bits. */
typedef struct PlaneLine {
    uintptr_t data;   /* address of the line's byte 0; 0 when the plane is blank */
    int16_t   width;  /* pixels in the line */
    int16_t   left;   /* pixels at the start that are not examined */
    int16_t   right;  /* pixels at the end that are not examined */
} PlaneLine;

/* One raster line of a page: its number and one PlaneLine per active plane,
 * in plane order. Only the first planeCount entries are read, so a host may
 * pass a shorter record. */
typedef struct BandInput {
    int32_t   lineNumber;                 /* counted from 0 at the top of the page */
    PlaneLine planes[kOutputMaxPlanes];
} BandInput;

/* One chunk of command stream: its data block and the bytes it holds. */
typedef struct ChunkEntry {
    uintptr_t chunk;   /* address of the chunk's first byte */
    uint16_t  length;  /* bytes of command stream, 0 to 32767 */
} ChunkEntry;

/* What a producing call hands back: count entries at list, to be sent in
 * list order as one continuous stream. */
typedef struct ChunkListHeader {
    uint16_t  count;   /* valid entries; 0 when the call wrote nothing */
    uintptr_t list;    /* address of the ChunkEntry array */
} ChunkListHeader;
/* clang-format on */

/* Handed back by OutputFormFeed; headerPtr and headerBlock name the
 * ChunkListHeader. */
typedef struct HandoffRecord {
    uintptr_t headerPtr;
    uintptr_t entryPtr;
    uintptr_t headerBlock;
    uintptr_t entryBlock;
} HandoffRecord;

#pragma pack(pop)

/* The entry points.
 *
 * Calling pattern. The first argument of every entry point is the address
 * of the host's variable that holds the job's context reference (contextVar):
 * OutputOpen fills it, OutputClose empties it, the others only read it. Every
 * entry point returns a result code and hands data back only through
 * out-parameters. Except OutputOpen, OutputInit and OutputClose, each checks
 * the call order first; a call out of order is refused and changes nothing
 * (no out-parameter is written).
 *
 * Call order, normal (the settings' alternateMode is not 1):
 *   OutputOpen, OutputInitTwo, then per page: OutputInitPart; per raster
 *   line OutputProduceTwo (or OutputProduce for a step without data), each
 *   followed by OutputComplete; OutputFlush, OutputComplete. OutputClose at
 *   any time ends the job.
 * Alternate (alternateMode 1): the same, but each page ends with
 *   OutputFormFeed, OutputComplete, and after the last page OutputFlush,
 *   OutputComplete end the job.
 *
 * Chunk lists. A producing call (OutputProduceTwo, OutputFlush,
 * OutputFormFeed) hands back a ChunkListHeader (directly, or through the
 * HandoffRecord). The host sends the count chunks it lists, in list order,
 * length bytes from each, as one continuous stream to the printer, and then
 * calls OutputComplete. The header, the list and the chunks belong to the
 * library: they stay valid until that OutputComplete (or OutputClose) and
 * must not be written; the head chunk is reused by the next producing call.
 *
 * Jobs. Separate jobs share nothing but constant tables: they may run on
 * separate threads at the same time. Calls on one job must come one at a
 * time. The library starts no threads, takes no locks, reads no file or
 * environment variable and never calls back into the host.
 *
 * Windows. The 32-bit DLL exports the ten entry points by name with the
 * ordinals 1 OutputOpen, 2 OutputClose, 3 OutputInit, 4 OutputInitPart,
 * 5 OutputProduce, 6 OutputComplete, 7 OutputFlush, 8 OutputFormFeed,
 * 9 OutputInitTwo, 10 OutputProduceTwo, undecorated, with the C calling
 * convention (cdecl: arguments on the stack right to left, the caller
 * removes them, the 16-bit result in AX). Every argument is 32 bits wide
 * there. The 64-bit DLL uses the platform's one calling convention.
 */

/* Opens a job and stores its context reference in *contextVar.
 * Returns kOutputOpened; or kOutputNotOpened when contextVar is null (nothing
 * written) or memory ran out (then *contextVar is 0 and nothing of the job
 * stays allocated). Next: OutputInitTwo. */
QZOUTPUT_EXPORT int16_t OutputOpen(uintptr_t *contextVar);

/* Older set-up entry point: always kOutputRefused; reads nothing and changes
 * nothing, the call order included. */
QZOUTPUT_EXPORT int16_t OutputInit(uintptr_t *contextVar, uint32_t unused);

/* Job set-up from the job's settings record; only the low 16 bits of
 * variantCode count, as a signed value (237 or 238). The record is read
 * during the call only; the library keeps a copy. Accepted right after
 * OutputOpen, until one succeeds.
 * Returns kOutputDone: the print mode fixes planes, bits per pixel, packing
 * and band height for the whole job; next OutputInitPart (or, in the
 * alternate order, OutputFlush to end an empty job).
 * kOutputRefused: no context, out of order, no settings, a variant other
 * than 237 or 238, a print mode without planes, or memory exhausted. What
 * the refused set-up obtained stays with the job until OutputClose or the
 * next set-up releases it. After a refusal with alternateMode other than 1
 * the job is as fresh as after OutputOpen: the host may call OutputInitTwo
 * again (with the same or another record). A record with alternateMode 1
 * selects the alternate call order before the set-up is tried, and the
 * selection stays: after such a refusal every call but OutputClose is
 * refused (OutputInitTwo and OutputInitPart with kOutputRefused), and the
 * host closes the job. */
QZOUTPUT_EXPORT int16_t OutputInitTwo(uintptr_t *contextVar, const OutputSettings *settings,
                                      int32_t variantCode);

/* Page set-up with the page's settings record (its page mode counts; the
 * job's variant and formats stay). Starts a page: line numbers count from 0.
 * Returns kOutputDone (next: the page's lines), or kOutputRefused (no
 * context, no settings, or out of order; nothing changed). */
QZOUTPUT_EXPORT int16_t OutputInitPart(uintptr_t *contextVar, const OutputSettings *settings);

/* A band step without data: reads and writes nothing but the call order.
 * Returns kOutputDone (next: OutputComplete), kOutputOutOfOrder (out of
 * order; nothing changed) or kOutputRefused (no context). */
QZOUTPUT_EXPORT int16_t OutputProduce(uintptr_t *contextVar, uint32_t unused1, uint32_t unused2);

/* One raster line of the page: its line number and one PlaneLine per active
 * plane. Lines come in rising line order; lines without ink may be left out
 * (the jump in line numbers passes over them). The line data is read during
 * the call only.
 * Returns kOutputDone: *headerOut receives the ChunkListHeader's reference
 *   (count 0 when the call wrote nothing); send the chunks, then call
 *   OutputComplete.
 * kOutputRefused: no context, out of order, a null argument, or a line whose
 *   compressed form does not fit its band (more than 4096 bytes in a plane,
 *   or a plane's band data beyond 65535 bytes). Nothing changed and
 *   *headerOut is not written; the host may go on with the next line.
 * kOutputNoMemory: memory ran out for the chunks the line's output needs.
 *   The call changed nothing: the line was not taken, *headerOut is not
 *   written, there is nothing to send and nothing to complete
 *   (OutputComplete is refused). When memory is back, the host makes the
 *   same call with the same line: the stream goes on exactly as if it had
 *   not failed. (A host that goes on without it loses that line alone;
 *   OutputClose is always possible.) */
QZOUTPUT_EXPORT int16_t OutputProduceTwo(uintptr_t *contextVar, const BandInput *input, uintptr_t *headerOut);

/* The host is done with what the previous producing call or OutputProduce
 * handed back: the chunks beyond the head are released.
 * Returns kOutputDone, or kOutputRefused (no context or out of order;
 * nothing changed). */
QZOUTPUT_EXPORT int16_t OutputComplete(uintptr_t *contextVar, uint32_t unused);

/* Page end (normal call order) or job end (alternate call order, between
 * pages): writes the band still being filled. *headerOut receives the
 * ChunkListHeader's reference of the page's last output.
 * Returns kOutputDone (send the chunks, then OutputComplete),
 * kOutputRefused (no context, null headerOut or out of order; nothing
 * changed) or kOutputNoMemory: memory ran out for the chunks the band needs.
 * The call changed nothing: *headerOut is not written, the page (or job) has
 * not ended and there is nothing to complete (OutputComplete is refused).
 * When memory is back, the host makes the same call: the stream comes out
 * exactly as if it had not failed. OutputClose is always possible. */
QZOUTPUT_EXPORT int16_t OutputFlush(uintptr_t *contextVar, uintptr_t *headerOut);

/* Page end in the alternate call order. *handoffOut receives the
 * HandoffRecord's reference; its headerPtr leads to the ChunkListHeader.
 * Results as OutputFlush: after kOutputNoMemory *handoffOut is not written,
 * the page has not ended, and the host makes the same call when memory is
 * back. */
QZOUTPUT_EXPORT int16_t OutputFormFeed(uintptr_t *contextVar, uintptr_t *handoffOut, uint32_t unused);

/* Releases the job in any state, chunks still handed out included, and sets
 * *contextVar to 0. Returns kOutputDone, also when *contextVar is already 0
 * or contextVar is null. */
QZOUTPUT_EXPORT int16_t OutputClose(uintptr_t *contextVar);

#ifdef __cplusplus
}
#endif

#endif /* QZOUTPUT_OUTPUT_API_H */
