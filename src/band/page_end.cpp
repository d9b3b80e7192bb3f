#include "band/page_end.h"

#include "band/band_emission.h"
#include "stream/chunk_chain.h"

namespace qz {

std::int16_t EndPage(OutputContext &context, PageEndHandback handback, std::uintptr_t *out) {
    context.outStart = LockBlock(context.outBlock);
    LockHandoff(context);

    const std::int16_t result = FinishBands(context);
    *out = handback == PageEndHandback::kHandoffRecord ? context.handoffBlock : context.handoffPtr->headerBlock;

    UnlockBlock(context.handoffPtr->entryBlock);
    UnlockBlock(context.handoffPtr->headerBlock);
    UnlockBlock(context.outBlock);
    UnlockBlock(context.handoffBlock);
    return result;
}

}  // namespace qz
