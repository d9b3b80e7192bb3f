// SPDX-License-Identifier: Apache-2.0
// The ten exported entry points. Each follows one pattern: obtain the job
// context from the host's variable, ask the call-order state machine,
// do the work in the layer that owns it, advance the state, release the
// context. A refused call changes nothing.
#include <qzoutput/output_api.h>

#include "api/call_order.h"
#include "band/band_production.h"
#include "band/page_end.h"
#include "core/output_context.h"
#include "job/job_blocks.h"
#include "job/job_setup.h"
#include "job/page_setup.h"
#include "stream/chunk_chain.h"

namespace qz {
namespace {

inline constexpr auto kContextSize = static_cast<std::int32_t>(sizeof(OutputContext));

// Only the low 16 bits of the variant code count, as a signed value.
std::int16_t LowVariantBits(std::int32_t variantCode) {
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(variantCode) & 0xFFFF);
}

// The two page-end calls differ in their call index and in what they hand
// back. The state advances only when the page end was done: after
// kOutputNoMemory nothing has changed and the host repeats the call.
std::int16_t EndPageCall(std::uintptr_t *contextVar, std::uintptr_t *out, std::int16_t callIndex,
                         PageEndHandback handback) {
    OutputContext *context = LockContext(contextVar);
    if (context == nullptr) return kOutputRefused;
    std::int16_t result = kOutputRefused;
    if (out != nullptr && StateCheck(&context->stateBlock, callIndex) >= 0) {
        result = EndPage(*context, handback, out);
        if (result == kOutputDone && StateAdvance(&context->stateBlock, callIndex) < 0) {
            result = kOutputRefused;
        }
    }
    UnlockContext(contextVar);
    return result;
}

}  // namespace
}  // namespace qz

using namespace qz;

extern "C" std::int16_t OutputOpen(std::uintptr_t *contextVar) {
    if (contextVar == nullptr) return kOutputNotOpened;
    *contextVar = 0;
    BlockRef contextBlock = AllocBlock(kContextSize);
    if (contextBlock == 0) return kOutputNotOpened;
    OutputContext &context = *LockRecord<OutputContext>(contextBlock);
    if (!ObtainJobBlocks(context)) {
        FreeBlock(&contextBlock);
        return kOutputNotOpened;
    }
    if (CreateCallState(&context.stateBlock) < 0) {
        ReleaseOpenedBlocks(context);
        FreeBlock(&contextBlock);
        return kOutputNotOpened;
    }
    context.interfaceLevel = 0;
    *contextVar = contextBlock;
    return kOutputOpened;
}

extern "C" std::int16_t OutputInit(std::uintptr_t *, std::uint32_t) {
    return kOutputRefused;
}

// Set-up keeps what it changed before a refusal (the table switch included);
// OutputClose releases it.
extern "C" std::int16_t OutputInitTwo(std::uintptr_t *contextVar, const OutputSettings *settings,
                                      std::int32_t variantCode) {
    OutputContext *context = LockContext(contextVar);
    if (context == nullptr) return kOutputRefused;
    const auto *record = reinterpret_cast<const std::uint8_t *>(settings);
    const bool done = settings != nullptr && SelectCallTable(&context->stateBlock, record) >= 0 &&
                      StateCheck(&context->stateBlock, kCallJobSetup) >= 0 &&
                      SetUpJob(*context, *settings, LowVariantBits(variantCode)) &&
                      StateAdvance(&context->stateBlock, kCallJobSetup) >= 0;
    UnlockContext(contextVar);
    return done ? kOutputDone : kOutputRefused;
}

extern "C" std::int16_t OutputInitPart(std::uintptr_t *contextVar, const OutputSettings *settings) {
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

// A band step without data: the call order's own answer (kOutputOutOfOrder
// when refused), nothing else.
extern "C" std::int16_t OutputProduce(std::uintptr_t *contextVar, std::uint32_t, std::uint32_t) {
    OutputContext *context = LockContext(contextVar);
    if (context == nullptr) return kOutputRefused;
    const CallDecision decision = DecideCall(&context->stateBlock, kCallProduce);
    std::int16_t result = decision.result;
    if (result >= 0) {
        ApplyDecision(&context->stateBlock, decision);
        result = kOutputDone;
    }
    UnlockContext(contextVar);
    return result;
}

// The hot path: one raster line. The state advances only when the line was
// taken; a refused line or one that ran out of memory changed nothing.
extern "C" std::int16_t OutputProduceTwo(std::uintptr_t *contextVar, const BandInput *input,
                                         std::uintptr_t *headerOut) {
    OutputContext *context = LockContext(contextVar);
    if (context == nullptr) return kOutputRefused;
    std::int16_t result = kOutputRefused;
    const CallDecision decision = DecideCall(&context->stateBlock, kCallProduce);
    if (decision.result >= 0 && input != nullptr && headerOut != nullptr) {
        result = ProduceLine(*context, *input, headerOut);
        if (result == kOutputDone) ApplyDecision(&context->stateBlock, decision);
    }
    UnlockContext(contextVar);
    return result;
}

extern "C" std::int16_t OutputComplete(std::uintptr_t *contextVar, std::uint32_t) {
    OutputContext *context = LockContext(contextVar);
    if (context == nullptr) return kOutputRefused;
    std::int16_t result = kOutputRefused;
    const CallDecision decision = DecideCall(&context->stateBlock, kCallComplete);
    if (decision.result >= 0) {
        ReleaseHandedBackChunks(*context);
        ApplyDecision(&context->stateBlock, decision);
        result = kOutputDone;
    }
    UnlockContext(contextVar);
    return result;
}

extern "C" std::int16_t OutputFlush(std::uintptr_t *contextVar, std::uintptr_t *headerOut) {
    return EndPageCall(contextVar, headerOut, kCallFlush, PageEndHandback::kChunkListHeader);
}

extern "C" std::int16_t OutputFormFeed(std::uintptr_t *contextVar, std::uintptr_t *handoffOut,
                                       std::uint32_t) {
    return EndPageCall(contextVar, handoffOut, kCallFormFeed, PageEndHandback::kHandoffRecord);
}

extern "C" std::int16_t OutputClose(std::uintptr_t *contextVar) {
    OutputContext *context = LockContext(contextVar);
    if (context == nullptr) return kOutputDone;
    FreeCallState(&context->stateBlock);
    // Chunks a call appended before the host's OutputComplete go too.
    FreeChunksAfterHead(*context);
    ReleaseJobBlocks(*context);
    FreeBlock(contextVar);
    return kOutputDone;
}
