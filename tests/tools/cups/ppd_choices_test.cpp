// SPDX-License-Identifier: Apache-2.0
// Every combination of choices the PPD offers, walked through libcups's
// PPD interface as a print dialog does (ppdMarkOption, ppdConflicts): each
// either is excluded by one of the PPD's constraints or gives a page that
// the filter prints. The page header of each combination is the one
// libcups makes from the PPD's choice code (cupsRasterInterpretPPD), read
// back through the filter's raster reader; the filter's own choice of mode
// and its width checks judge it. Where Auto had to leave the standard mode,
// a real job of the widest, worst band of noise shows that the mode prints.
// The PPD's sizes are the paper table's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/tools/cups/noise_document.h"
#include "tests/tools/cups_raster/raster_stream.h"
#include "tools/cups/filter_options.h"
#include "tools/cups/page_bounds.h"
#include "tools/cups/page_placement.h"
#include "tools/host/job_driver.h"
#include "tools/modes/mode_fit.h"
#include "tools/render/rendered_pages.h"
#include "tools/sources/paper.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

namespace qzout {
namespace {

using testing::DescriptorOf;
using testing::RasterPageSpec;
using testing::WriteRasterStream;

class Ppd {
public:
    explicit Ppd(const char *path) : ppd_(ppdOpenFile(path)) {}
    ~Ppd() {
        if (ppd_ != nullptr) ppdClose(ppd_);
    }
    Ppd(const Ppd &) = delete;
    Ppd &operator=(const Ppd &) = delete;
    ppd_file_t *get() const { return ppd_; }

    std::vector<std::string> Choices(const char *keyword) const {
        std::vector<std::string> choices;
        const ppd_option_t *option = ppdFindOption(ppd_, keyword);
        if (option == nullptr) return choices;
        for (int i = 0; i < option->num_choices; ++i) choices.emplace_back(option->choices[i].choice);
        return choices;
    }

private:
    ppd_file_t *ppd_;
};

// The header libcups makes from the marked choices, read as the filter
// reads a page: its facts and colour space.
bool HeaderOfChoices(ppd_file_t *ppd, RasterPageFacts &facts, ColourSpace &space, std::string &error) {
    cups_page_header2_t header;
    if (cupsRasterInterpretPPD(&header, ppd, 0, nullptr, nullptr) != 0) {
        error = cupsLastErrorString();
        return false;
    }
    header.cupsHeight = 1;  // the decisions take the paper and the width, not the rows
    const std::vector<std::uint8_t> stream = WriteRasterStream(
        {RasterPageSpec{header, [](int, std::size_t) { return std::uint8_t{255}; }}}, false);
    const int fd = DescriptorOf(stream);
    RasterLimits limits;
    limits.maxWidth = kMaxLineWidth;
    limits.maxHeight = 1 << 20;
    CupsRasterDocument raster(fd, limits);
    std::unique_ptr<CupsRasterPage> page = raster.NextRasterPage(error);
    ::close(fd);
    if (!page) return false;
    facts = page->Facts();
    space = page->Format().space;
    return true;
}

bool RealJobPrints(const JobSettings &settings, int width, std::string &error) {
    const JobFormat format = *LookUpJobFormat(settings.mode);
    testing::NoiseDocument document(width, ColourSpace::kRgb);
    RenderedPages pages(document, format, DitherMethod::kErrorDiffusion);
    JobStats stats;
    return RunJob(
        settings, format, pages, [](const std::uint8_t *, std::size_t) { return true; }, stats, error);
}

TEST(PpdChoices, EveryCombinationPrintsOrIsConstrainedAway) {
    const Ppd ppd(QZ_PPD_PATH);
    ASSERT_NE(ppd.get(), nullptr) << QZ_PPD_PATH;
    PpdDefaults defaults;
    for (int index = 0; index < kFilterOptionCount; ++index) {
        const auto option = static_cast<FilterOption>(index);
        const ppd_option_t *found = ppdFindOption(ppd.get(), std::string(KeysOf(option).keyword).c_str());
        ASSERT_NE(found, nullptr) << KeysOf(option).keyword;
        defaults[static_cast<std::size_t>(index)] = found->defchoice;
    }
    int printed = 0, constrained = 0;
    std::map<std::string, bool> realJobs;  // mode codes and width: printed
    for (const std::string &paper : ppd.Choices("PageSize")) {
        for (const std::string &resolution : ppd.Choices("Resolution")) {
            for (const std::string &mode : ppd.Choices("PrintMode")) {
                for (const std::string &band : ppd.Choices("BandHeight")) {
                    for (const std::string &colour : ppd.Choices("ColorModel")) {
                        const std::string label =
                            paper + " " + resolution + " " + mode + " band " + band + " " + colour;
                        ppdMarkDefaults(ppd.get());
                        ppdMarkOption(ppd.get(), "PageSize", paper.c_str());
                        ppdMarkOption(ppd.get(), "Resolution", resolution.c_str());
                        ppdMarkOption(ppd.get(), "PrintMode", mode.c_str());
                        ppdMarkOption(ppd.get(), "BandHeight", band.c_str());
                        ppdMarkOption(ppd.get(), "ColorModel", colour.c_str());
                        if (ppdConflicts(ppd.get()) > 0) {
                            ++constrained;
                            // A constraint only where the mode cannot print.
                            const NamedMode *named = FindNamedMode(mode);
                            ASSERT_NE(named, nullptr) << label << ": Auto is never constrained";
                            const PaperSize *size = FindPaper(paper);
                            ASSERT_NE(size, nullptr) << label;
                            EXPECT_FALSE(NamedModePrintsPaper(*named, std::stoi(band), std::stoi(resolution),
                                                              size->PrintableWidthInch()))
                                << label << ": constrained, but the mode prints it";
                            continue;
                        }
                        RasterPageFacts facts;
                        ColourSpace space = ColourSpace::kRgb;
                        std::string error;
                        ASSERT_TRUE(HeaderOfChoices(ppd.get(), facts, space, error))
                            << label << ": " << error;
                        EXPECT_EQ(facts.strings[0], mode) << label;
                        FilterSettings settings;
                        ASSERT_TRUE(
                            ResolveFilterSettings(JobOptions(""), facts, space, defaults, settings, error))
                            << label << ": " << error;
                        const JobFormat format = *LookUpJobFormat(settings.job.mode);
                        const int bandHeight = settings.job.band8 ? 8 : 16;
                        const int width = PlaceOnPrintableArea(facts).width;
                        EXPECT_TRUE(CheckLineWidth(format, bandHeight, facts.width, error))
                            << label << ": " << error;
                        EXPECT_TRUE(CheckLineWidth(format, bandHeight, width, error))
                            << label << ": " << error;
                        ++printed;
                        const bool autoLeftStandard =
                            mode == "Auto" && space != ColourSpace::kGrey &&
                            settings.job.mode.groupCode != DefaultMode().mode.groupCode;
                        if (!autoLeftStandard) continue;
                        const std::string key =
                            DescribeCodes(settings.job.mode) + " " + std::to_string(width);
                        if (realJobs.count(key) == 0)
                            realJobs[key] = RealJobPrints(settings.job, width, error);
                        EXPECT_TRUE(realJobs[key]) << label << ": " << error;
                    }
                }
            }
        }
    }
    EXPECT_GT(constrained, 0);
    EXPECT_GT(printed, constrained);
    EXPECT_FALSE(realJobs.empty()) << "Auto never had to leave the standard mode";
    std::printf("%d combinations print, %d are constrained away, %zu real jobs of Auto's choices\n", printed,
                constrained, realJobs.size());
}

// The PPD's paper sizes are the paper table's, in its order, with its
// dimensions and the printable margins.
TEST(PpdChoices, SizesAreThePaperTable) {
    const Ppd ppd(QZ_PPD_PATH);
    ASSERT_NE(ppd.get(), nullptr);
    ASSERT_EQ(static_cast<std::size_t>(ppd.get()->num_sizes), PaperSizes().size());
    for (int index = 0; index < ppd.get()->num_sizes; ++index) {
        const ppd_size_t &size = ppd.get()->sizes[index];
        const PaperSize &paper = PaperSizes()[static_cast<std::size_t>(index)];
        EXPECT_EQ(std::string(size.name), paper.ppdName);
        EXPECT_EQ(size.width, paper.widthPoints) << size.name;
        EXPECT_EQ(size.length, paper.heightPoints) << size.name;
        EXPECT_EQ(size.left, paper.margins.left) << size.name;
        EXPECT_EQ(size.bottom, paper.margins.bottom) << size.name;
        EXPECT_EQ(size.right, paper.widthPoints - paper.margins.right) << size.name;
        EXPECT_EQ(size.top, paper.heightPoints - paper.margins.top) << size.name;
    }
    EXPECT_EQ(std::string(ppdFindOption(ppd.get(), "PageSize")->defchoice), DefaultPaper().ppdName);
    // The filter's page bound is the table's widest and longest paper.
    double widest = 0, longest = 0;
    for (const PaperSize &paper : PaperSizes()) {
        widest = std::max(widest, paper.widthPoints);
        longest = std::max(longest, paper.heightPoints);
    }
    EXPECT_EQ(LargestPaper().widthPoints, widest);
    EXPECT_EQ(LargestPaper().heightPoints, longest);
    std::vector<std::string> resolutions;
    for (const int dpi : kPrintResolutions) resolutions.push_back(std::to_string(dpi) + "dpi");
    EXPECT_EQ(ppd.Choices("Resolution"), resolutions);
}

// The PPD's print modes are Auto (the default), then the mode table's, in
// its order, each with its text.
TEST(PpdChoices, PrintModesAreTheModeTable) {
    const Ppd ppd(QZ_PPD_PATH);
    ASSERT_NE(ppd.get(), nullptr);
    const ppd_option_t *option = ppdFindOption(ppd.get(), "PrintMode");
    ASSERT_NE(option, nullptr);
    ASSERT_EQ(static_cast<std::size_t>(option->num_choices), NamedModes().size() + 1);
    EXPECT_EQ(std::string(option->defchoice), "Auto");
    EXPECT_EQ(std::string(option->choices[0].choice), "Auto");
    EXPECT_EQ(std::string(option->choices[0].text), "Automatic (standard in color, mono in grayscale)");
    for (std::size_t index = 0; index < NamedModes().size(); ++index) {
        const ppd_choice_t &choice = option->choices[index + 1];
        const NamedMode &named = NamedModes()[index];
        EXPECT_EQ(std::string(choice.choice), named.name);
        EXPECT_EQ(std::string(choice.text), named.ppdText) << named.name;
        EXPECT_EQ(std::string(choice.code), "<</cupsString0(" + std::string(named.name) + ")>>setpagedevice")
            << named.name;
    }
}

}  // namespace
}  // namespace qzout

#pragma GCC diagnostic pop
