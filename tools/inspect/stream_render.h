// SPDX-License-Identifier: Apache-2.0
// Pictures of a stream: a colour preview that simulates the inks on white
// paper, and one grey picture per page and plane. They are rendered band by
// band while the stream is decoded, so that a picture's rows are written as
// the bands arrive and no page is held in memory; the picture sizes come
// from a first pass that checked the stream (its StreamTotals).
//
// Ink model: each ink has a reflectance per red, green and blue; a pixel of
// level v on a plane of L levels covers v / (L - 1) of its area with that
// ink, and inks over each other multiply (paper reflects 1). The preview
// writes the reflectance as the picture's value, the same reading of
// picture values as coverage that the separation makes, so a picture
// printed and previewed comes back close to itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/decoder/stream_decoder.h"

namespace qzout {

// The longest page --height may ask for, in lines: as long as the widest
// line the library takes is wide.
inline constexpr int kMaxPreviewPageLines = 32767;
// The most pixels the plane pictures of a stream hold, over all pages and
// planes: eight planes of sixteen A4 pages at 1200 dpi.
inline constexpr std::int64_t kMaxPlanePicturePixels = std::int64_t{1} << 34;

// Red, green and blue reflectance (0 .. 1) of the ink with plane letter
// `letter` (C M Y K c m R G); any other letter reflects like black.
std::array<float, 3> InkReflectance(char letter);

// The paper around the printable page, in page pixels: the preview shows
// it, the unprinted margins in a light grey, so that the placement on the
// paper can be judged. All 0: the preview is the page alone.
struct PaperMarginPixels {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct PreviewOptions {
    int width = 0;   // page width in pixels; 0: the widest decoded line
    int height = 0;  // page height in lines; 0: the longest decoded page
    int scale = 0;   // output pixel = scale x scale page pixels averaged; 0: fit to at most 1600 pixels wide
    // The printable page the pictures show at least (ink beyond it widens
    // them), and the preview's margins around it.
    int printableWidth = 0;
    int printableHeight = 0;
    PaperMarginPixels margins;
};

// What to render, and where: an empty path asks for nothing.
struct PictureRequest {
    // The colour preview: an RGB PNG of each page, named by PagePicturePath.
    std::string previewPath;
    // One grey PNG per page and plane in this directory (created if
    // missing): page-1-plane-0-C.png, ...; paper white, the top level
    // black; full resolution.
    std::string planesDirectory;
    PreviewOptions options;
    // The pages pictured, by their 0-based number; empty: every page.
    std::function<bool(int)> pageChosen;
};

// The picture of page `pageNumber` (from 1) of a preview asked for at
// `path`: "%d" in it (the first) is the page number; otherwise a stream of
// several pages gives each "NAME-N.EXT" ("out-3.png"), a stream of one
// page the path itself. Nothing else in the path is read as a format.
std::string PagePicturePath(const std::string &path, int pageNumber, bool severalPages);

// The pages of a stream with `totals` that `request` pictures.
int ChosenPages(const StreamTotals &totals, const PictureRequest &request);

// The page size the pictures of a stream with `totals` use: {width, height}:
// the given size, or the ink's extent widened to the printable page.
std::array<int, 2> PictureSize(const StreamTotals &totals, const PreviewOptions &options);

// The largest page the pictures take, {width, height} in pixels: the
// widest and the longest paper of the paper table at the highest print
// resolution (14033 x 20400). The checker accepts streams of wider lines
// and longer pages, since the library makes them, but no stream for this
// printer holds one: its picture would cost work for the page's pixels,
// not for what the stream holds, and is refused.
std::array<int, 2> LargestPicturePage();

// Whether the pictures of `request` can be made of a stream with `totals`
// (at least one page; the page within LargestPicturePage, the plane
// pictures' pixels of the chosen pages within the limit above). False
// with a message naming the size and the limit otherwise.
bool CheckPictureSize(const StreamTotals &totals, const DecodeFormat &format, const PictureRequest &request,
                      std::string &error);

// Renders the pictures of `request` from the commands and bands that a
// StreamDecoder hands on. Use: Open, decode the stream with this as the
// observer, then Close. An output that fails stops the rendering; Close
// reports it, with the path and the system's reason.
class PictureRenderer final : public StreamObserver {
public:
    PictureRenderer(const DecodeFormat &format, const StreamTotals &totals, const PictureRequest &request);
    ~PictureRenderer() override;
    PictureRenderer(const PictureRenderer &) = delete;
    PictureRenderer &operator=(const PictureRenderer &) = delete;

    bool Open(std::string &error);
    void OnCommand(const StreamCommand &command) override;
    void OnBand(int page, const DecodedBand &band) override;
    bool Close(std::string &error);

    // One kind of picture, fed line by line.
    class Output;

private:
    bool Fail(const std::string &error);
    void BlankLinesUpTo(std::int64_t line);
    void EndPage();

    const DecodeFormat &format_;
    std::array<int, 2> size_;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::string error_;
    std::function<bool(int)> pageChosen_;
    int page_ = -1;          // the page being pictured; -1 between pages and on a page not chosen
    std::int64_t line_ = 0;  // the next line of the page to render
};

}  // namespace qzout
