// The entry points that frame pages and bands: page set-up, a band step
// without data, completion, and the two page-end calls.
#include <cstring>

#include "band/band_emission.h"
#include "band/chunk_chain.h"
#include "interface/call_state.h"
#include "interface/output_context.h"
#include "printmode/settings_record.h"

namespace qz {
namespace {

// Page set-up refreshes the settings copy from this interface level on.
inline constexpr std::int16_t kSettingsRefreshLevel = 259;

void StartPage(OutputContext &context, const OutputSettings &pageSettings) {
    if (context.interfaceLevel >= kSettingsRefreshLevel) {
        const std::int16_t variantCode = ReadSettingsField(context.settings, 0);
        std::memcpy(context.settings, &pageSettings, kSettingsSize);
        WriteSettingsField(context.settings, 0, variantCode);
    }
    context.lastLine = 0;
    context.curLine = 0;
    context.pageStartPending = 1;
    context.headerPending = 1;
    context.pendingBlankBands = 0;
    context.bandLine = 0;
    std::memset(context.planeHasData, 0, sizeof context.planeHasData);
    // A page end that ran out of memory leaves its last band unwritten;
    // its lines must not turn up in this page's first band.
    for (int plane = 0; plane < context.planeCount; ++plane) {
        std::memset(context.planeStore[plane].lineLen, 0, sizeof context.planeStore[plane].lineLen);
    }
    context.planeListPending = 0xFFFF;
    context.pageMode = ReadSettingsField(context.settings, kSettingsPageModeCode);
}

// Page or job end: writes the band still being filled and hands back
// `handedBack` (the header or the HandoffRecord) whatever FinishBands
// returned, so that the host goes on with OutputComplete.
std::int16_t EndPage(std::uintptr_t *contextVar, std::uintptr_t *out, std::int16_t callIndex,
                     bool handBackRecord) {
    OutputContext *context = LockContext(contextVar);
    if (context == nullptr) return kOutputRefused;
    if (out == nullptr || StateCheck(&context->stateBlock, callIndex) < 0) {
        UnlockContext(contextVar);
        return kOutputRefused;
    }
    context->outStart = LockBlock(context->outBlock);
    LockHandoff(*context);

    std::int16_t result = FinishBands(*context);
    *out = handBackRecord ? context->handoffBlock : context->handoffPtr->headerBlock;
    if (StateAdvance(&context->stateBlock, callIndex) < 0) result = kOutputRefused;

    UnlockBlock(context->handoffPtr->entryBlock);
    UnlockBlock(context->handoffPtr->headerBlock);
    UnlockBlock(context->outBlock);
    UnlockBlock(context->handoffBlock);
    UnlockContext(contextVar);
    return result;
}

}  // namespace
}  // namespace qz

extern "C" std::int16_t OutputInitPart(std::uintptr_t *contextVar, const OutputSettings *settings) {
    using namespace qz;
    OutputContext *context = LockContext(contextVar);
    if (context == nullptr) return kOutputRefused;
    std::int16_t result = kOutputRefused;
    if (settings != nullptr && StateCheck(&context->stateBlock, kCallPageSetup) >= 0 &&
        StateAdvance(&context->stateBlock, kCallPageSetup) >= 0) {
        StartPage(*context, *settings);
        result = kOutputDone;
    }
    UnlockContext(contextVar);
    return result;
}

extern "C" std::int16_t OutputProduce(std::uintptr_t *contextVar, std::uint32_t, std::uint32_t) {
    using namespace qz;
    OutputContext *context = LockContext(contextVar);
    if (context == nullptr) return kOutputRefused;
    std::int16_t result = StateCheck(&context->stateBlock, kCallProduce);
    if (result >= 0) {
        StateAdvance(&context->stateBlock, kCallProduce);
        result = kOutputDone;
    }
    UnlockContext(contextVar);
    return result;
}

extern "C" std::int16_t OutputComplete(std::uintptr_t *contextVar, std::uint32_t) {
    using namespace qz;
    OutputContext *context = LockContext(contextVar);
    if (context == nullptr) return kOutputRefused;
    std::int16_t result = kOutputRefused;
    if (StateCheck(&context->stateBlock, kCallComplete) >= 0) {
        if (context->bandHeight != 0) {
            FreeChunksAfterHead(*context);
            UnlockBlock(context->bandChain.block);
            context->bandChain.start = nullptr;
        }
        result = StateAdvance(&context->stateBlock, kCallComplete) >= 0 ? kOutputDone : kOutputRefused;
    }
    UnlockContext(contextVar);
    return result;
}

extern "C" std::int16_t OutputFlush(std::uintptr_t *contextVar, std::uintptr_t *headerOut) {
    return qz::EndPage(contextVar, headerOut, qz::kCallFlush, false);
}

extern "C" std::int16_t OutputFormFeed(std::uintptr_t *contextVar, std::uintptr_t *handoffOut,
                                       std::uint32_t) {
    return qz::EndPage(contextVar, handoffOut, qz::kCallFormFeed, true);
}
