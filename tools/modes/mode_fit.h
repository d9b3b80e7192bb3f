// SPDX-License-Identifier: Apache-2.0
// Which print modes can print a paper at a resolution: a mode prints a
// paper when every line of the paper's printable width, whatever it holds,
// fits what a band line may take (WidestLine). The PPD's constraints, the
// filter's and qzout print's Auto choice, their refusals and the printer
// application's drivers all ask this one rule.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tools/modes/line_limits.h"
#include "tools/modes/print_modes.h"

namespace qzout {

// The resolutions the printer prints, in dots per inch, the default in the
// middle: qzout print's --dpi and the PPD's Resolution choices.
inline constexpr std::array<int, 3> kPrintResolutions{300, 600, 1200};
inline constexpr int kDefaultResolution = 600;

// The band heights a job may choose, in lines: the PPD's BandHeight.
inline constexpr std::array<int, 2> kBandHeights{16, 8};

// Pixels of a printable width of `widthInch` at `dpi`, rounded to the nearest.
int PrintableWidthPixels(int dpi, double widthInch);

// True when lines of the printable width `printableWidthInch` at `dpi`
// always fit the band lines of `format` in bands of `bandHeight` lines.
bool ModePrintsPaper(const JobFormat &format, int bandHeight, int dpi, double printableWidthInch);

// The same for a named mode (false for one the print-mode table refuses).
bool NamedModePrintsPaper(const NamedMode &named, int bandHeight, int dpi, double printableWidthInch);

// The named modes that print the width at `dpi`, in the order of
// NamedModes().
std::vector<const NamedMode *> ModesThatPrint(int bandHeight, int dpi, double printableWidthInch);

// "photo6, level5 and mono", or "none" when there are none.
std::string JoinModeNames(const std::vector<const NamedMode *> &modes);

// The name of the choice that leaves the mode to AutoMode: the PPD's and
// the filter's PrintMode=Auto (in any case).
inline constexpr std::string_view kAutoModeName = "Auto";

// The modes "Auto" may choose for a grey or a colour page, in its order of
// preference (the mode table's Auto ranks): mono for grey; standard,
// photo6, level5, cmyk6, cmyk1 for colour.
std::vector<const NamedMode *> AutoCandidates(bool grey);

// The mode that "Auto" prints with: the first of AutoCandidates(grey) that
// prints the width. Null when none of them does.
const NamedMode *AutoMode(bool grey, int bandHeight, int dpi, double printableWidthInch);

}  // namespace qzout
