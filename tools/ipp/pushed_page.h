// SPDX-License-Identifier: Apache-2.0
// A page whose rows arrive one at a time, as PAPPL's raster callbacks hand
// them over: the raster covers the whole sheet, and the page the printer
// prints is the printable area inside it (the margins cut, what the raster
// does not reach left paper). Each row on the printable area is separated,
// halftoned and packed by the same page rendering qzout print uses, and
// handed to the job writer; nothing is allocated after the page is made.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/job_writer.h"
#include "tools/ipp/media_sizes.h"
#include "tools/ipp/raster_check.h"
#include "tools/render/page_raster.h"

namespace qzout {

class PushedPage final : private PageSource {
public:
    PushedPage(const CheckedRaster &raster, const PrintableArea &area, const JobFormat &format,
               DitherMethod method);
    PushedPage(const PushedPage &) = delete;
    PushedPage &operator=(const PushedPage &) = delete;

    // Row y of the raster (raster.bytesPerLine bytes): rendered and written
    // when it falls on the printable area, dropped otherwise. Rows come in
    // order.
    bool Row(int y, const std::uint8_t *line, JobWriter &writer, std::string &error);
    // Writes the printable area's rows the raster did not reach, as paper.
    bool Finish(JobWriter &writer, std::string &error);

private:
    const SourceFormat &Format() const override { return format_; }
    bool Row(int y, std::uint16_t *samples, std::string &error) override;
    void TakeRow(const std::uint8_t *line);
    void FillPaper();
    bool Render(JobWriter &writer, std::string &error);

    CheckedRaster raster_;
    PrintableArea area_;
    SourceFormat format_;
    int channels_;
    int planeCount_;
    std::vector<std::uint16_t> samples_;  // the printable area's current row
    PageRasterizer rasterizer_;
    std::array<PlaneLineView, kMaxPlanes> views_{};
    int nextRow_ = 0;  // the printable area's next row
};

}  // namespace qzout
