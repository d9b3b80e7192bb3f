// SPDX-License-Identifier: Apache-2.0
#include "band/page_end.h"

#include "band/band_emission.h"
#include "stream/chunk_chain.h"

namespace qz {

std::int16_t EndPage(OutputContext &context, PageEndHandback handback, std::uintptr_t *out) {
    context.outStart = LockBlock(context.outBlock);
    const std::int16_t result = FinishBands(context);
    // A page end that ran out of memory hands nothing back: the host repeats
    // it, and only then is there a list to name.
    if (result == kOutputDone) {
        const HandoffRecord &handoff = LockHandoff(context);
        *out = handback == PageEndHandback::kHandoffRecord ? context.handoffBlock : handoff.headerBlock;
        UnlockBlock(handoff.entryBlock);
        UnlockBlock(handoff.headerBlock);
        UnlockBlock(context.handoffBlock);
    }
    UnlockBlock(context.outBlock);
    return result;
}

}  // namespace qz
