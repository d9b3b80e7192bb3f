// SPDX-License-Identifier: Apache-2.0
// Writes a picture fitted to the printable area of A4 at 600 dpi as a one-page
// CUPS raster (8-bit RGB, chunked), the form an earlier CUPS filter hands
// rastertoqz for a photograph: the end-to-end benchmark's photograph page for
// the filter on one core.
//
// usage: picture_raster PICTURE OUT.ras
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/io/image_io.h"
#include "tools/sources/fitted_image.h"
#include "tools/sources/paper.h"

namespace {

constexpr int kDpi = 600;
// Width and height in points of 1/72 inch; the pixel size comes from the geometry instead.
constexpr unsigned kA4Points[2] = {595, 842};

cups_page_header2_t HeaderFor(const qzout::PageGeometry &geometry) {
    cups_page_header2_t header;
    // Clears every field first, so those not set below reach the raster as zero and not as stack
    // contents.
    std::memset(&header, 0, sizeof header);
    header.HWResolution[0] = header.HWResolution[1] = kDpi;
    header.PageSize[0] = kA4Points[0];
    header.PageSize[1] = kA4Points[1];
    header.cupsPageSize[0] = static_cast<float>(kA4Points[0]);
    header.cupsPageSize[1] = static_cast<float>(kA4Points[1]);
    header.NumCopies = 1;
    header.cupsWidth = static_cast<unsigned>(geometry.width);
    header.cupsHeight = static_cast<unsigned>(geometry.height);
    header.cupsBitsPerColor = 8;
    header.cupsBitsPerPixel = 24;
    // Three bytes per pixel with no padding; this has to equal the size of the line buffer that
    // main writes for each row.
    header.cupsBytesPerLine = header.cupsWidth * 3;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsColorSpace = CUPS_CSPACE_RGB;
    header.cupsNumColors = 3;
    return header;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_raster PICTURE OUT.ras\n");
        return 2;
    }
    std::string error;
    qzout::Image picture;
    if (!qzout::LoadImage(argv[1], picture, error)) {
        std::fprintf(stderr, "picture_raster: %s\n", error.c_str());
        return 1;
    }
    const qzout::PageGeometry geometry = qzout::MakeGeometry(qzout::DefaultPaper(), kDpi);
    qzout::FittedImage page(picture, geometry.width, geometry.height, kDpi);
    const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed open leaves the raster null, so the one check below covers the file, the raster
    // stream and the header.
    cups_raster_t *raster = fd < 0 ? nullptr : cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    cups_page_header2_t header = HeaderFor(geometry);
    if (raster == nullptr || cupsRasterWriteHeader2(raster, &header) == 0) {
        std::fprintf(stderr, "picture_raster: cannot write %s\n", argv[2]);
        return 1;
    }
    const int maxSample = page.Format().MaxSample();
    // One row of 16-bit samples, three per pixel, reused for each line so that the page is not
    // held here as a whole.
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(geometry.width) * 3);
    std::vector<unsigned char> line(samples.size());
    for (int y = 0; y < geometry.height; ++y) {
        if (!page.Row(y, samples.data(), error)) {
            std::fprintf(stderr, "picture_raster: %s\n", error.c_str());
            return 1;
        }
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Scales 0..maxSample to 0..255, with half the divisor added to round to nearest. At a
            // maxSample of 65535, 32768 gives (8355840 + 32767) / 65535 = 128; at 255 each sample
            // keeps its value.
            line[i] = static_cast<unsigned char>((samples[i] * 255 + maxSample / 2) / maxSample);
        }
        cupsRasterWritePixels(raster, line.data(), static_cast<unsigned>(line.size()));
    }
    // Closing the raster stream leaves the descriptor open, so it is closed separately and
    // afterwards; the result of that close decides the exit status.
    cupsRasterClose(raster);
    return ::close(fd) == 0 ? 0 : 1;
}
