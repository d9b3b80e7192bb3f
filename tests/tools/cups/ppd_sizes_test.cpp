// SPDX-License-Identifier: Apache-2.0
// Every paper size of the PPD, read from the PPD the build made: at 300 and
// 600 dpi every print mode prints its printable area; at 1200 dpi the
// one-bit modes print every size, the packed six- and five-level modes the
// sizes up to 8.5 inches wide, and the standard mode (nine-level black, not
// packed) those whose printable area is at most 6.75 inches wide, as the
// README says. Each case is a real job: a band of noise, which compresses
// worst, across the printable area, through the library.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/tools/cups/noise_document.h"
#include "tools/cups/page_placement.h"
#include "tools/host/job_driver.h"
#include "tools/render/rendered_pages.h"

namespace qzout {
namespace {

struct PaperSize {
    std::string name;
    std::array<unsigned, 2> paper{};
    std::array<unsigned, 4> imageable{};
};

std::vector<PaperSize> SizesOfPpd(const char *path) {
    std::ifstream in(path);
    const std::regex area(R"re(^\*ImageableArea ([^/:]+)[^:]*: "(\d+) (\d+) (\d+) (\d+)")re");
    const std::regex dimension(R"re(^\*PaperDimension ([^/:]+)[^:]*: "(\d+) (\d+)")re");
    std::vector<PaperSize> sizes;
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
        if (std::regex_search(line, match, area)) {
            PaperSize size;
            size.name = match[1];
            for (int i = 0; i < 4; ++i) size.imageable[i] = static_cast<unsigned>(std::stoul(match[i + 2]));
            sizes.push_back(size);
        } else if (std::regex_search(line, match, dimension)) {
            for (PaperSize &size : sizes) {
                if (size.name == match[1].str()) {
                    size.paper = {static_cast<unsigned>(std::stoul(match[2])),
                                  static_cast<unsigned>(std::stoul(match[3]))};
                }
            }
        }
    }
    return sizes;
}

// Whether a job of `mode` prints a noise band `width` pixels wide.
bool Prints(const PrintMode &mode, int width, std::string &error) {
    const JobFormat format = *LookUpJobFormat(mode);
    testing::NoiseDocument document(width, ColourSpace::kCmyk);
    RenderedPages pages(document, format, DitherMethod::kErrorDiffusion);
    JobSettings settings;
    settings.mode = mode;
    JobStats stats;
    return RunJob(
        settings, format, pages, [](const std::uint8_t *, std::size_t) { return true; }, stats, error);
}

bool OneBit(const PrintMode &mode) {
    return LookUpJobFormat(mode)->bitsPerPixel == 1;
}

TEST(PpdSizes, EveryModePrintsEverySizeAtTheResolutionsItTakes) {
    const std::vector<PaperSize> sizes = SizesOfPpd(QZ_PPD_PATH);
    ASSERT_GE(sizes.size(), 2u) << "no sizes read from " << QZ_PPD_PATH;
    constexpr double kPointsPerInch = 72.0;
    for (const PaperSize &size : sizes) {
        ASSERT_NE(size.paper[0], 0u) << size.name << " has no PaperDimension";
        const double printableInches = (size.imageable[2] - size.imageable[0]) / kPointsPerInch;
        for (const int dpi : {300, 600, 1200}) {
            RasterPageFacts facts;
            facts.dpiX = dpi;
            facts.dpiY = dpi;
            facts.pageSize = size.paper;
            facts.imagingBox = size.imageable;
            facts.width = static_cast<int>((size.imageable[2] - size.imageable[0]) * dpi / kPointsPerInch);
            facts.height = testing::kNoiseLines;
            const int width = PlaceOnPrintableArea(facts).width;
            for (const NamedMode &named : NamedModes()) {
                const std::string label = size.name + " at " + std::to_string(dpi) + " dpi (" +
                                          std::to_string(width) + " pixels) in " + std::string(named.name);
                const bool packed = !OneBit(named.mode) && named.name != "standard";
                const bool expected = dpi < 1200 || OneBit(named.mode) ||
                                      (packed ? printableInches <= 8.25 : printableInches <= 6.75);
                std::string error;
                EXPECT_EQ(Prints(named.mode, width, error), expected) << label << ": " << error;
            }
        }
    }
}

}  // namespace
}  // namespace qzout
