// OutputInitTwo: job set-up. Fixes the job's call-order table, band height,
// planes and formats from the settings record and the print-mode table, and
// obtains the memory that producing bands needs.
//
// A refusal keeps what the steps before it changed (the host may close the
// job, which releases it). A set-up repeated after a refusal releases what
// the refused one obtained before obtaining its own, so nothing leaks.
#include <cstring>

#include "interface/call_state.h"
#include "interface/output_context.h"
#include "printmode/print_mode_table.h"
#include "printmode/settings_record.h"

namespace qz {
namespace {

inline constexpr std::int16_t kFourPlaneCount = 4;
inline constexpr std::uint16_t kSixLevelKind = 2;

struct ModeIndices {
    std::int16_t variant;
    std::int16_t group;
    std::int16_t option;
    std::int16_t grade;
};

ModeIndices MapModeCodes(const std::uint8_t *settings, std::int16_t variantCode) {
    return {MapVariantCode(variantCode), MapGroupCode(ReadSettingsField(settings, kSettingsGroupCode)),
            MapOptionCode(ReadSettingsField(settings, kSettingsOptionCode)),
            MapGradeCode(ReadSettingsField(settings, kSettingsGradeCode))};
}

std::int16_t ChooseBandHeight(const std::uint8_t *settings) {
    const bool alternate = ReadSettingsField(settings, kSettingsAlternateMode) == 1;
    const bool band8 =
        static_cast<std::uint16_t>(ReadSettingsField(settings, kSettingsBandSelector)) == kBand8Selector;
    return alternate || band8 ? 8 : 16;
}

void PrepareSingleEntryList(OutputContext &context) {
    auto *handoff = LockRecord<HandoffRecord>(context.handoffBlock);
    handoff->headerPtr = handoff->headerBlock;
    auto *header = LockRecord<ChunkListHeader>(handoff->headerBlock);
    header->count = 1;
    header->list = handoff->entryBlock;
    UnlockBlock(handoff->headerBlock);
    UnlockBlock(context.handoffBlock);
}

// Planes, bits per pixel and conversion kinds from the table; false refuses.
bool TakePlaneFormats(OutputContext &context, const ModeIndices &mode) {
    context.planeCount = CountPlanes(mode.variant, mode.group, mode.option, mode.grade, PrintModeTable);
    if (context.planeCount == kInvalidEntry || context.planeCount == 0) return false;
    const std::int16_t bits =
        PlaneBitsPerPixel(mode.variant, mode.group, mode.option, mode.grade, 0, PrintModeTable);
    context.bitsPerPixel = static_cast<std::uint16_t>(bits);
    if (bits != 1 && bits != 2 && bits != 4) return false;
    for (std::int16_t plane = 0; plane < kPlaneColumns; ++plane) {
        const std::int16_t kind =
            PlaneConversionKind(mode.variant, mode.group, mode.option, mode.grade, plane, PrintModeTable);
        if (kind == kInvalidEntry) return false;
        context.planeConversion[plane] = static_cast<std::uint16_t>(kind);
    }
    return true;
}

// With the four-plane flag, a mode of group 0 and grade 0 runs with four
// six-level planes (the table's row there has six, plane 3 nine-level).
void ApplyFourPlaneFlag(OutputContext &context, const ModeIndices &mode, const std::uint8_t *settings) {
    if (mode.group != 0 || mode.grade != 0 || ReadSettingsField(settings, kSettingsFourPlaneFlag) == 0)
        return;
    context.planeCount = kFourPlaneCount;
    for (std::uint16_t &kind : context.planeConversion) kind = kSixLevelKind;
}

bool ObtainPlaneStores(OutputContext &context) {
    for (PlaneBandStore &store : context.planeStore) FreeBlock(&store.block);
    for (int plane = 0; plane < context.planeCount; ++plane) {
        PlaneBandStore &store = context.planeStore[plane];
        store.block = AllocBlock(kStoreSize);
        if (store.block == 0) return false;
        std::memset(store.lineLen, 0, sizeof store.lineLen);
    }
    return true;
}

bool SetUpJob(OutputContext &context, const OutputSettings &hostSettings, std::int16_t variantCode) {
    const auto *record = reinterpret_cast<const std::uint8_t *>(&hostSettings);
    if (SelectCallTable(&context.stateBlock, record) < 0) return false;
    if (StateCheck(&context.stateBlock, kCallJobSetup) < 0) return false;
    if (variantCode < kOutputVariant237 || variantCode > kOutputVariant238) return false;

    std::memcpy(context.settings, record, kSettingsSize);
    WriteSettingsField(context.settings, 0, variantCode);
    context.interfaceLevel = kInterfaceLevel;

    FreeBlock(&context.scratchBlock);
    context.scratchBlock = AllocBlock(kChunkSize);
    if (context.scratchBlock == 0) return false;
    PrepareSingleEntryList(context);
    context.bandHeight = ChooseBandHeight(context.settings);

    const ModeIndices mode = MapModeCodes(context.settings, variantCode);
    if (!TakePlaneFormats(context, mode)) return false;
    ApplyFourPlaneFlag(context, mode, record);
    if (!ObtainPlaneStores(context)) return false;

    FreeBlock(&context.bandChain.block);
    context.bandChain.block = AllocBlock(kChunkSize);
    if (context.bandChain.block == 0) return false;
    return StateAdvance(&context.stateBlock, kCallJobSetup) >= 0;
}

}  // namespace
}  // namespace qz

extern "C" std::int16_t OutputInitTwo(std::uintptr_t *contextVar, const OutputSettings *settings,
                                      std::int32_t variantCode) {
    using namespace qz;
    OutputContext *context = LockContext(contextVar);
    if (context == nullptr) return kOutputRefused;
    // Only the low 16 bits of the variant code count, as a signed value.
    const auto variant = static_cast<std::int16_t>(static_cast<std::uint32_t>(variantCode) & 0xFFFF);
    const bool done = settings != nullptr && SetUpJob(*context, *settings, variant);
    UnlockContext(contextVar);
    return done ? kOutputDone : kOutputRefused;
}
