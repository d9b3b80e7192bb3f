// SPDX-License-Identifier: Apache-2.0
// qz_plane_stats STREAM MODE [BANDS]: what the inks of a stream's first
// page come to, decoded plane by plane (tools/decoder), for the CUPS tests
// to judge colour:
//
//   plane C inked 1234 coverage 0.012345 ink 456.7
//                                            pixels with ink, mean level / top over
//                                            the decoded lines, the sum of level / top
//                                            over the page (its ink wherever it lies)
//   black 5678 with-colour 0                 pixels with black ink; of them with another ink
//   band 1 rgb 0.8123 0.8120 0.8131          per horizontal band: the inks' simulated
//                                            reflectance (the preview's ink model), averaged
//                                            over the band's middle half each way
//
// Exit 0, or 1 with a message when the stream is not well formed in MODE.
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/decoder/stream_decoder.h"
#include "tools/inspect/stream_render.h"

namespace {

using qzout::DecodedPage;

// A plane's index is also its position in planeLetters and in format.planes.
int PlaneCount(const DecodedPage &page) {
    return static_cast<int>(page.planeLetters.size());
}

void PrintPlanes(const DecodedPage &page, const qzout::DecodeFormat &format, int width) {
    for (int plane = 0; plane < PlaneCount(page); ++plane) {
        const int top = std::max(format.planes[static_cast<std::size_t>(plane)].levels - 1, 1);
        long long inked = 0;
        double levels = 0;
        for (std::int64_t line = 0; line < page.lineCount; ++line) {
            const std::vector<std::uint8_t> *row = page.LineLevels(plane, line);
            if (row == nullptr) continue;
            for (const std::uint8_t level : *row) {
                inked += level != 0;
                levels += static_cast<double>(level) / top;
            }
        }
        const double pixels = static_cast<double>(width) * static_cast<double>(page.lineCount);
        std::printf("plane %c inked %lld coverage %.6f ink %.1f\n",
                    page.planeLetters[static_cast<std::size_t>(plane)], inked,
                    pixels > 0 ? levels / pixels : 0.0, levels);
    }
}

// Compares the black row with the other planes' rows at the same x. A black pixel adds at most 1
// to withColour, however many other inks lie on it.
void PrintBlack(const DecodedPage &page) {
    const int black = static_cast<int>(page.planeLetters.find('K'));
    long long blackPixels = 0, withColour = 0;
    for (std::int64_t line = 0; line < page.lineCount; ++line) {
        const std::vector<std::uint8_t> *k = page.LineLevels(black, line);
        if (k == nullptr) continue;
        for (std::size_t x = 0; x < k->size(); ++x) {
            if ((*k)[x] == 0) continue;
            ++blackPixels;
            bool colour = false;
            // The loop stops at the first other ink found.
            for (int plane = 0; plane < PlaneCount(page) && !colour; ++plane) {
                if (plane == black) continue;
                const std::vector<std::uint8_t> *other = page.LineLevels(plane, line);
                // Rows may be absent or shorter than the black one; beyond their end there is no
                // ink.
                colour = other != nullptr && x < other->size() && (*other)[x] != 0;
            }
            withColour += colour;
        }
    }
    std::printf("black %lld with-colour %lld\n", blackPixels, withColour);
}

// Requires bands to be at least 1, which main ensures before the division below.
void PrintBands(const DecodedPage &page, const qzout::DecodeFormat &format, int width, int bands) {
    // Rounded down: 100 lines in 3 bands give 33 each, and the last line belongs to no band.
    const std::int64_t bandLines = page.lineCount / bands;
    for (int band = 0; band < bands; ++band) {
        std::array<double, 3> sum{};
        long long pixels = 0;
        // Skips the band's first quarter. With 33 lines a band, the second starts at 33 + 8 = 41
        // and 16 lines are read, 41 to 56, which keeps neighbouring bands out of the average.
        const std::int64_t first = band * bandLines + bandLines / 4;
        for (std::int64_t line = first; line < first + bandLines / 2; ++line) {
            // Leaves out a quarter of the width at either side: for 2400 pixels, x runs from 600
            // to 1799.
            for (int x = width / 4; x < width - width / 4; ++x) {
                // Starts as bare paper reflecting everything; the inks then multiply it down, so
                // their order does not matter.
                std::array<double, 3> light{1, 1, 1};
                for (int plane = 0; plane < PlaneCount(page); ++plane) {
                    const std::vector<std::uint8_t> *row = page.LineLevels(plane, line);
                    if (row == nullptr || static_cast<std::size_t>(x) >= row->size()) continue;
                    const int top = std::max(format.planes[static_cast<std::size_t>(plane)].levels - 1, 1);
                    const double cover =
                        std::min(1.0, static_cast<double>((*row)[static_cast<std::size_t>(x)]) / top);
                    const std::array<float, 3> ink =
                        qzout::InkReflectance(page.planeLetters[static_cast<std::size_t>(plane)]);
                    // An ink covering half the pixel with reflectance 0.2 leaves 1 - 0.5 * 0.8 =
                    // 0.6 of the light in that channel.
                    for (int c = 0; c < 3; ++c)
                        light[c] *= 1.0 - cover * (1.0 - ink[static_cast<std::size_t>(c)]);
                }
                for (int c = 0; c < 3; ++c) sum[c] += light[c];
                ++pixels;
            }
        }
        // Bands of fewer than two lines sample no pixel; dividing by 1 then prints zeros instead
        // of NaN.
        const double count = pixels > 0 ? static_cast<double>(pixels) : 1.0;
        std::printf("band %d rgb %.4f %.4f %.4f\n", band + 1, sum[0] / count, sum[1] / count, sum[2] / count);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: qz_plane_stats STREAM MODE [BANDS]\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    const qzout::NamedMode *named = qzout::FindNamedMode(argv[2]);
    // A file that could not be opened has its fail bit set without end of file, and is reported
    // before an unknown mode.
    if (!file.good() && !file.eof()) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    if (named == nullptr) {
        std::fprintf(stderr, "unknown mode %s\n", argv[2]);
        return 1;
    }
    const qzout::DecodeFormat format = qzout::MakeDecodeFormat(*qzout::LookUpJobFormat(named->mode), 0);
    const qzout::DecodedStream stream = qzout::DecodeStream(bytes, format);
    // A stream that decodes without a fault can still hold no page, and front() below needs one.
    if (stream.fault || stream.pages.empty()) {
        std::fprintf(stderr, "%s: not a well-formed stream in %s: %s\n", argv[1], argv[2],
                     stream.fault ? stream.fault->message.c_str() : "no page");
        return 1;
    }
    const DecodedPage &page = stream.pages.front();
    PrintPlanes(page, format, stream.widestLine);
    PrintBlack(page);
    // Text that is not a number makes atoi give 0, which is raised to one band.
    if (argc == 4) PrintBands(page, format, stream.widestLine, std::max(1, std::atoi(argv[3])));
    return 0;
}
