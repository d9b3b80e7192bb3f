// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/printer_formats.h"

#include "tools/ipp/document_filter.h"

namespace qzout {
namespace {

constexpr const char *kRasterType = "image/pwg-raster";
constexpr const char *kDocumentTypes[] = {"application/pdf", "application/postscript"};
constexpr std::string_view kPictureTypes[] = {kJpegType, kPngType};

bool RefuseCommandStream(pappl_job_t *job, pappl_device_t *, void *) {
    constexpr const char *kRefusal =
        "this printer takes no printer commands from a client: send PWG raster, Apple raster, JPEG, PNG, "
        "PDF or PostScript";
    papplJobSetMessage(job, "%s", kRefusal);
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", kRefusal);
    return false;
}

}  // namespace

void AddDocumentFilters(pappl_system_t *system, PictureFilterConfig &pictures) {
    for (const char *type : kDocumentTypes)
        papplSystemAddMIMEFilter(system, type, kRasterType, PrintDocument, nullptr);
    for (const std::string_view type : kPictureTypes)
        papplSystemAddMIMEFilter(system, type.data(), kPrinterCommandsType, PrintPicture, &pictures);
    papplSystemAddMIMEFilter(system, kPrinterCommandsType, kPrinterCommandsType, RefuseCommandStream,
                             nullptr);
}

}  // namespace qzout
