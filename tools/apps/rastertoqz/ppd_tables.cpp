// SPDX-License-Identifier: Apache-2.0
// qzout_ppd_tables TABLES_OUT MODES_OUT: writes the parts of the PPD's
// source that come from the host tools' tables, for ppdc to include. Into
// TABLES_OUT the printer's margins (HWMargins, one for every paper), the
// paper sizes (the paper table, A4 the default), the resolutions, and a constraint for every print mode,
// resolution and paper that cannot print together (the mode rule), each resolved by choosing the Auto mode,
// which prints everything; a combination that fails only in bands of 16 lines is constrained with that band
// height alone. Into MODES_OUT the PrintMode option: Auto (the default), then every named mode of the mode
// table.
#include <cstdio>
#include <string>

#include "tools/cups/filter_options.h"
#include "tools/modes/mode_fit.h"
#include "tools/sources/paper.h"

namespace qzout {
namespace {

std::string Choice(bool isDefault, const std::string &line) {
    return std::string(isDefault ? "  *" : "  ") + line + "\n";
}

// `points` as the PPD source writes them: "595", "8.5".
std::string Points(double points) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", points);
    return text;
}

// The PPD's HWMargins, which hold for every size: the margins of the
// paper table, which gives every paper the same (empty when it does not:
// the PPD could not say so).
std::string HardwareMargins() {
    const PaperMargins &edge = DefaultPaper().margins;
    for (const PaperSize &paper : PaperSizes()) {
        const PaperMargins &own = paper.margins;
        if (own.left != edge.left || own.bottom != edge.bottom || own.right != edge.right ||
            own.top != edge.top)
            return {};
    }
    return "  HWMargins " + Points(edge.left) + " " + Points(edge.bottom) + " " + Points(edge.right) + " " +
           Points(edge.top) + "\n";
}

// Each paper defined for ppdc (its name, text and size, so that the PPD
// takes nothing from CUPS's own media table), then offered.
std::string MediaSizes() {
    std::string text;
    for (const PaperSize &paper : PaperSizes()) {
        text += "#media \"" + std::string(paper.ppdName) + "/" + std::string(paper.ppdText) + "\" " +
                Points(paper.widthPoints) + " " + Points(paper.heightPoints) + "\n";
    }
    for (const PaperSize &paper : PaperSizes())
        text += Choice(&paper == &DefaultPaper(), "MediaSize " + std::string(paper.ppdName));
    return text;
}

std::string Resolutions() {
    std::string text;
    for (const int dpi : kPrintResolutions) {
        const std::string name = std::to_string(dpi) + "dpi";
        text += Choice(dpi == kDefaultResolution,
                       "Resolution - 8 0 0 0 \"" + name + "/" + std::to_string(dpi) + " DPI\"");
    }
    return text;
}

// The constraint of `mode` at `dpi` on `paper`, with the band height when
// the mode fails in one band height only; empty when it prints.
std::string Constraint(const NamedMode &mode, int dpi, const PaperSize &paper) {
    std::string failingIn;
    int failures = 0;
    for (const int bandHeight : kBandHeights) {
        if (NamedModePrintsPaper(mode, bandHeight, dpi, paper.PrintableWidthInch())) continue;
        ++failures;
        failingIn = std::to_string(bandHeight);
    }
    if (failures == 0) return {};
    std::string name =
        std::string(mode.name) + "-" + std::to_string(dpi) + "dpi-" + std::string(paper.ppdName);
    std::string options = "*PrintMode " + std::string(mode.name) + " *Resolution " + std::to_string(dpi) +
                          "dpi *PageSize " + std::string(paper.ppdName);
    if (failures < static_cast<int>(kBandHeights.size())) {
        name += "-band" + failingIn;
        options += " *BandHeight " + failingIn;
    }
    return "  Attribute cupsUIConstraints \"" + name + "\" \"" + options + "\"\n" +
           "  Attribute cupsUIResolver \"" + name + "\" \"*PrintMode " + std::string(kAutoModeName) + "\"\n";
}

// The PrintMode option. Each choice sets the page header's string that the
// filter reads the option from (its cupsString0) to the choice's own name.
std::string PrintModes() {
    const FilterOptionKeys &keys = KeysOf(FilterOption::kPrintMode);
    const std::string keyword(keys.keyword);
    const std::string headerString = "cupsString" + std::to_string(keys.headerString);
    const std::string colour(AutoCandidates(false).front()->name);
    const std::string grey(AutoCandidates(true).front()->name);
    std::string text = "  Option \"" + keyword + "/Print Mode\" PickOne AnySetup 10\n";
    const auto choice = [&](bool isDefault, std::string_view name, const std::string &label) {
        text += std::string(isDefault ? "    *" : "    ") + "Choice \"" + std::string(name) + "/" + label +
                "\" \"<</" + headerString + "(" + std::string(name) + ")>>setpagedevice\"\n";
    };
    choice(true, kAutoModeName, "Automatic (" + colour + " in color, " + grey + " in grayscale)");
    for (const NamedMode &mode : NamedModes()) choice(false, mode.name, std::string(mode.ppdText));
    return text;
}

std::string Constraints() {
    std::string text;
    for (const NamedMode &mode : NamedModes()) {
        for (const int dpi : kPrintResolutions) {
            for (const PaperSize &paper : PaperSizes()) text += Constraint(mode, dpi, paper);
        }
    }
    return text;
}

}  // namespace
}  // namespace qzout

namespace {

bool WriteText(const char *path, const std::string &text) {
    std::FILE *out = std::fopen(path, "w");
    if (out == nullptr || std::fputs(text.c_str(), out) < 0 || std::fclose(out) != 0) {
        std::perror(path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: qzout_ppd_tables TABLES_OUT MODES_OUT\n", stderr);
        return 2;
    }
    const std::string margins = qzout::HardwareMargins();
    if (margins.empty()) {
        std::fputs("qzout_ppd_tables: the papers' margins differ, which HWMargins cannot say\n", stderr);
        return 1;
    }
    const std::string tables =
        "// Made by qzout_ppd_tables from the paper table (tools/sources/paper.cpp)\n"
        "// and the mode rule (tools/modes/mode_fit.h) at build time.\n\n"
        "  // The unprinted edges of every paper, and the paper sizes.\n" +
        margins + qzout::MediaSizes() +
        "\n  // Eight bits per colour; the filter halftones them to the inks' levels.\n" +
        qzout::Resolutions() +
        "\n  // Print modes whose lines at a resolution across a paper can be\n"
        "  // longer than a band line holds; Auto prints them all.\n" +
        qzout::Constraints();
    const std::string modes =
        "// Made by qzout_ppd_tables from the mode table (tools/modes/print_modes.cpp)\n"
        "// at build time.\n\n" +
        qzout::PrintModes();
    return WriteText(argv[1], tables) && WriteText(argv[2], modes) ? 0 : 1;
}
