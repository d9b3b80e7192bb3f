// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/picture_filter.h"

#include <memory>
#include <new>
#include <string>

#include "tools/host/job_driver.h"
#include "tools/ipp/job_choices.h"
#include "tools/ipp/job_files_device.h"
#include "tools/ipp/job_start.h"
#include "tools/ipp/printer_driver.h"
#include "tools/ipp/printer_job.h"
#include "tools/ipp/stream_guard.h"
#include "tools/render/rendered_pages.h"
#include "tools/sources/fitted_image.h"

namespace qzout {
namespace {

constexpr unsigned kPicturePages = 1;

// The job's pages: the picture fitted to the printable area, once per copy.
class PictureCopies final : public DocumentSource {
public:
    PictureCopies(const Image &picture, const PrintableArea &area, int copies)
        : picture_(picture), area_(area), copies_(copies) {}

    std::unique_ptr<PageSource> NextPage(std::string &) override {
        if (made_ == copies_) return nullptr;
        ++made_;
        return std::make_unique<FittedImage>(picture_, area_.width, area_.height, area_.dpi);
    }

private:
    const Image &picture_;
    PrintableArea area_;
    int copies_;
    int made_ = 0;
};

// The reader's message without the spool file's name, which is the
// server's business and not the client's.
std::string WithoutPath(const std::string &message, const char *path) {
    const std::string prefix = std::string(path) + ": ";
    const std::string reason =
        message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
    return "the picture cannot be printed: " + reason;
}

bool PrintLoaded(pappl_job_t *job, pappl_device_t *device, const PrinterDriver &driver, const Image &picture,
                 std::string &error) {
    const JobOptions options(papplJobCreatePrintOptions(job, kPicturePages, driver.offer.colour));
    if (!options) {
        error = "out of memory";
        return false;
    }
    JobChoices choices;
    if (!ChooseForJob(*driver.mode, *options, choices, error)) return false;
    const int copies = options->copies > 1 ? options->copies : 1;
    papplJobSetImpressions(job, copies);
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Printing a picture of %d x %d pixels: %s", picture.width,
                picture.height, DescribeChoices(choices).c_str());
    PictureCopies document(picture, PrintableAreaOf(*choices.size, choices.dpi), copies);
    RenderedPages pages(document, choices.format, choices.dither);
    JobHooks hooks;
    hooks.stopRequested = [job] { return papplJobIsCanceled(job); };
    hooks.pageEnded = [job](int, std::string &) {
        papplJobSetImpressionsCompleted(job, 1);
        return true;
    };
    JobStats stats;
    const bool ran = RunJob(choices.settings, choices.format, pages, DeviceSink(device), stats, error, hooks);
    return EndJobFile(job, device, ran && !stats.stopped) && ran;
}

bool ReadAndPrint(pappl_job_t *job, pappl_device_t *device, const PrinterDriver &driver,
                  const PictureFilterConfig &config, std::string &error) {
    const char *filename = papplJobGetFilename(job);
    if (filename == nullptr) {
        error = "the job has no document";
        return false;
    }
    Image picture;
    if (!LoadImage(filename, picture, error, config.limits)) {
        error = WithoutPath(error, filename);
        return false;
    }
    return PrintLoaded(job, device, driver, picture, error);
}

bool Print(pappl_job_t *job, pappl_device_t *device, const PictureFilterConfig &config, std::string &error) {
    JobStart start;
    if (!StartJob(job, start, error)) return false;
    if (!start.first) return true;
    const UnfinishedStreamGuard unfinished(job, device);
    try {
        return ReadAndPrint(job, device, *start.driver, config, error);
    } catch (const std::bad_alloc &) {
        error = "out of memory";
        return false;
    }
}

}  // namespace

bool PrintPicture(pappl_job_t *job, pappl_device_t *device, void *config) {
    static_assert(kDefaultImagePixels <= PictureLimits{}.maxPixels,
                  "the readers' own limit bounds the server's");
    const PictureFilterConfig defaults;
    std::string error;
    if (Print(job, device, config != nullptr ? *static_cast<const PictureFilterConfig *>(config) : defaults,
              error))
        return true;
    return error.empty() ? false : FailJob(job, error);
}

}  // namespace qzout
