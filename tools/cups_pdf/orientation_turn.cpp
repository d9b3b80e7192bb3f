// SPDX-License-Identifier: Apache-2.0
#include "tools/cups_pdf/orientation_turn.h"

#include <strings.h>

#include <cstdlib>

// libcups marks its PPD interface deprecated in favour of IPP destinations,
// which a filter does not have; a filter reads its printer's PPD through it
// as CUPS's own filters do.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

namespace qzout {
namespace {

constexpr int kOrientationLandscape = 4;
constexpr int kOrientationReverseLandscape = 5;

// pdftopdf's reading of a boolean that is on unless said otherwise.
bool SaysFalse(const char *value) {
    return value != nullptr &&
           (strcasecmp(value, "no") == 0 || strcasecmp(value, "off") == 0 || strcasecmp(value, "false") == 0);
}

bool AsksQuarterTurn(int optionCount, cups_option_t *options) {
    if (const char *landscape = cupsGetOption("landscape", optionCount, options)) {
        return !SaysFalse(landscape);
    }
    const char *orientation = cupsGetOption("orientation-requested", optionCount, options);
    if (orientation == nullptr) {
        return false;
    }
    // pdftopdf reads the number with atoi: leading digits, the rest ignored.
    const long value = std::strtol(orientation, nullptr, 10);
    return value == kOrientationLandscape || value == kOrientationReverseLandscape;
}

bool AutoRotationOn(int optionCount, cups_option_t *options) {
    return !SaysFalse(cupsGetOption("pdfAutoRotate", optionCount, options)) &&
           !SaysFalse(cupsGetOption("pdftopdfAutoRotate", optionCount, options));
}

}  // namespace

OrientationTurn OrientationTurnOf(int optionCount, cups_option_t *options, PageShape paper) {
    OrientationTurn turn;
    turn.clashes = AsksQuarterTurn(optionCount, options) && AutoRotationOn(optionCount, options);
    turn.target = paper == PageShape::kPortrait ? PageShape::kLandscape : PageShape::kPortrait;
    return turn;
}

PageShape PaperShapeOf(const char *ppdPath, int optionCount, cups_option_t *options) {
    if (ppdPath == nullptr) {
        return PageShape::kPortrait;
    }
    ppd_file_t *ppd = ppdOpenFile(ppdPath);
    if (ppd == nullptr) {
        return PageShape::kPortrait;
    }
    // The size named by the job, else the PPD's default. Not through
    // cupsMarkOptions, which loses memory on a media option (libcups 2.4);
    // the scheduler adds PageSize to a job that gives media alone.
    const char *named = cupsGetOption("PageSize", optionCount, options);
    if (named == nullptr) {
        named = cupsGetOption("PageRegion", optionCount, options);
    }
    const ppd_size_t *size = named != nullptr ? ppdPageSize(ppd, named) : nullptr;
    if (size == nullptr) {
        ppdMarkDefaults(ppd);
        size = ppdPageSize(ppd, nullptr);
    }
    const PageShape shape =
        size != nullptr && size->width > size->length ? PageShape::kLandscape : PageShape::kPortrait;
    ppdClose(ppd);
    return shape;
}

}  // namespace qzout

#pragma GCC diagnostic pop
