// SPDX-License-Identifier: Apache-2.0
#include "bench/page_job.h"

namespace qzbench {

PageJob::PageJob(const RasterMode &mode) {
    settings_.groupCode = mode.groupCode;
    settings_.optionCode = mode.optionCode;
    settings_.gradeCode = mode.gradeCode;
    settings_.pageModeCode = 1;
    if (OutputOpen(&context_) != kOutputOpened) {
        // Zero tells the destructor that there is nothing to close.
        context_ = 0;
        return;
    }
    ready_ = OutputInitTwo(&context_, &settings_, mode.variantCode) == kOutputDone;
}

PageJob::~PageJob() {
    if (context_ != 0) OutputClose(&context_);
}

}  // namespace qzbench
