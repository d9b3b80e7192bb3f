// SPDX-License-Identifier: Apache-2.0
// The pages of a job as the job driver takes them: one page at a time, the
// number of pages unknown until the stream ends (a raster filter or an
// interpreter hands pages over that way), each page with its own size and
// resolution, its raster lines asked for in order.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qzout {

// One plane's raster line as the host hands it over; data null: the plane
// has nothing on this line.
struct PlaneLineView {
    const std::uint8_t *data = nullptr;
    int width = 0;  // pixels
    int left = 0;   // pixels at the start not examined (print blank)
    int right = 0;  // pixels at the end not examined (print blank)
};

// A page's size in device pixels and its resolution (0: not stated).
struct PageSize {
    int width = 0;   // pixels of every line
    int height = 0;  // lines
    int dpiX = 0;
    int dpiY = 0;
};

// The raster lines of one page, asked for in order 0, 1, 2, ...
class PageLines {
public:
    virtual ~PageLines() = default;
    virtual PageSize Size() const = 0;
    // Fills planes[0 .. planeCount - 1] for line y; the data stays valid
    // until the next call. False with a message in `error` when the line
    // cannot be made (its input ended or failed); the job then stops.
    virtual bool Line(int y, std::span<PlaneLineView> planes, std::string &error) = 0;
};

// The pages of a job, handed over one at a time.
class PageStream {
public:
    virtual ~PageStream() = default;
    // The next page; null at the end of the job (error left empty) or when
    // the next page cannot be made (a message in `error`). The caller
    // releases a page before it asks for the next: a page may read from the
    // same input as the stream.
    virtual std::unique_ptr<PageLines> Next(std::string &error) = 0;
};

}  // namespace qzout
