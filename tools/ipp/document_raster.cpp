/*
 * Opens the job's spooled document through a CUPS raster reader of its own and passes the first
 * page header to CheckRasterHeader. Only that header is read, and reader and descriptor are closed
 * again when the check returns.
 */
#include "tools/ipp/document_raster.h"

#include <fcntl.h>
#include <unistd.h>

#include <cups/raster.h>

#include <string_view>

#include "tools/ipp/raster_check.h"

namespace qzout {
namespace {

constexpr std::string_view kPwgRaster = "image/pwg-raster";

// Closes the file and the raster reader on every way out.
class RasterFile {
public:
    explicit RasterFile(const char *path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {
        if (fd_ >= 0) raster_ = cupsRasterOpen(fd_, CUPS_RASTER_READ);
    }
    ~RasterFile() {
        // The reader works on fd_ and does not close it, so it goes first and the descriptor after
        // it.
        if (raster_ != nullptr) cupsRasterClose(raster_);
        if (fd_ >= 0) close(fd_);
    }
    RasterFile(const RasterFile &) = delete;
    RasterFile &operator=(const RasterFile &) = delete;
    bool FirstHeader(cups_page_header2_t &header) {
        return raster_ != nullptr && cupsRasterReadHeader2(raster_, &header) != 0;
    }

private:
    int fd_;
    cups_raster_t *raster_ = nullptr;
};

}  // namespace

bool CheckDocumentRaster(pappl_job_t *job, const DriverOffer &offer, const MediaSize &jobSize,
                         std::string &error) {
    const char *format = papplJobGetFormat(job);
    const char *path = papplJobGetFilename(job);
    // The null tests come first because comparing a string_view with a null pointer is undefined.
    if (format == nullptr || path == nullptr || kPwgRaster != format) return true;
    RasterFile file(path);
    cups_page_header2_t header{};
    if (!file.FirstHeader(header)) return true;
    CheckedRaster checked;
    if (CheckRasterHeader(header, offer, jobSize, checked, error)) return true;
    error = "the document's first page: " + error;
    return false;
}

}  // namespace qzout
