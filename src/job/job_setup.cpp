// SPDX-License-Identifier: Apache-2.0
#include "job/job_setup.h"

#include <cstring>

#include "core/settings_record.h"
#include "modes/job_format.h"

namespace qz {
namespace {

inline constexpr std::int16_t kVariantLow = kOutputVariant237;
inline constexpr std::int16_t kVariantHigh = kOutputVariant238;

void PrepareSingleEntryList(OutputContext &context) {
    auto *handoff = LockRecord<HandoffRecord>(context.handoffBlock);
    handoff->headerPtr = handoff->headerBlock;
    auto *header = LockRecord<ChunkListHeader>(handoff->headerBlock);
    header->count = 1;
    header->list = handoff->entryBlock;
    // The header's reference is read through the locked handoff record, so that record is unlocked
    // last.
    UnlockBlock(handoff->headerBlock);
    UnlockBlock(context.handoffBlock);
}

// Takes planes, bits per pixel and conversion kinds in the order set-up
// reads them, stopping where the format's fault stopped the reading; false
// refuses.
bool TakePlaneFormats(OutputContext &context, const JobFormat &format) {
    context.planeCount = format.planeCount;
    if (format.fault == FormatFault::kNoActivePlane) return false;
    context.bitsPerPixel = static_cast<std::uint16_t>(format.bitsPerPixel);
    if (format.fault == FormatFault::kBitsPerPixel) return false;
    for (int plane = 0; plane < format.kindsRead; ++plane) {
        context.planeConversion[plane] = static_cast<std::uint16_t>(format.kinds[plane]);
    }
    // An invalid kind also ends here as a refusal, after the kinds read before it were stored.
    return format.fault == FormatFault::kNone;
}

bool ObtainPlaneStores(OutputContext &context) {
    // Every store is freed, not just the first planeCount, because an earlier set-up may have used
    // more planes than this one.
    for (PlaneBandStore &store : context.planeStore) FreeBlock(&store.block);
    for (int plane = 0; plane < context.planeCount; ++plane) {
        PlaneBandStore &store = context.planeStore[plane];
        store.block = AllocBlock(kStoreSize);
        if (store.block == 0) return false;
        std::memset(store.lineLen, 0, sizeof store.lineLen);
    }
    return true;
}

}  // namespace

bool SetUpJob(OutputContext &context, const OutputSettings &hostSettings, std::int16_t variantCode) {
    if (variantCode < kVariantLow || variantCode > kVariantHigh) return false;

    std::memcpy(context.settings, &hostSettings, kSettingsSize);
    // Written after the copy, which would otherwise put the host's own field 0 back over the
    // variant.
    WriteSettingsField(context.settings, 0, variantCode);
    context.interfaceLevel = kInterfaceLevel;

    FreeBlock(&context.scratchBlock);
    context.scratchBlock = AllocBlock(kChunkSize);
    if (context.scratchBlock == 0) return false;
    PrepareSingleEntryList(context);

    const JobFormat format = DescribeJobFormat(hostSettings, variantCode);
    context.bandHeight = format.bandHeight;
    // A refused format may carry a plane count of 0 or an invalid entry, so it must not reach the
    // store loop.
    if (!TakePlaneFormats(context, format)) return false;
    if (!ObtainPlaneStores(context)) return false;

    FreeBlock(&context.bandChain.block);
    context.bandChain.block = AllocBlock(kChunkSize);
    return context.bandChain.block != 0;
}

}  // namespace qz
