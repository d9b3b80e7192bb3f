// SPDX-License-Identifier: Apache-2.0
// An RGB or grey raster page as the 8-bit CMYK that Ghostscript renders the
// same page in when qzout print asks it for CMYK (the conversion of
// tools/render/cmyk_conversion.h), so that a page printed through the CUPS
// queue, whose renderer hands over RGB, gives the inks of qzout print.
//
// 8-bit chunked rows are converted straight from the stream's bytes; other
// depths and orders are read as samples and taken to 8 bits first (16-bit
// values rounded to the nearest 8-bit one). Either way the page gives its
// rows as CMYK bytes (CmykByteRow), which separation reads without
// widening, and as 8-bit CMYK samples (Row) for separations that take
// samples. Memory: a row of CMYK, and for samples a row of them and of
// bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/cups_raster/cups_raster_source.h"
#include "tools/render/cmyk_conversion.h"
#include "tools/sources/page_source.h"

namespace qzout {

class CmykRasterPage final : public PageSource {
public:
    // Owns `page`, whose colour space is RGB or grey.
    explicit CmykRasterPage(std::unique_ptr<CupsRasterPage> page);

    const SourceFormat &Format() const override { return format_; }
    bool Row(int y, std::uint16_t *samples, std::string &error) override;
    bool HasCmykByteRows() const override { return true; }
    const std::uint8_t *CmykByteRow(int y, std::string &error) override;

private:
    // Row y of the page as 8-bit light bytes, null with the page's message.
    const std::uint8_t *LightRow(int y, std::string &error);

    std::unique_ptr<CupsRasterPage> page_;
    SourceFormat format_;
    CmykRowConverter converter_;
    std::vector<std::uint16_t> samples_;  // a source row, where it is read as samples
    std::vector<std::uint8_t> light_;     // the same taken to 8 bits
};

}  // namespace qzout
