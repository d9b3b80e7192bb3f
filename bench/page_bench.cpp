// SPDX-License-Identifier: Apache-2.0
// Whole pages through the public entry points, as a host drives them: page
// set-up, one OutputProduceTwo and OutputComplete per raster line, the page
// end and its completion. Each page is measured beside two baselines over
// the same raster bytes in the same run: libtiff's PackBits encoder (each
// plane's lines as one strip, the encoder alone; see tiff_packbits.h) and a
// plain memcpy of the page. The run ends with a table of the best times
// and their ratios (see ratio_table.h).
//
// Pages are A4 at 600 dpi (4960 x 7016 pixels). Real pages, made by
// prepare_pages.sh from Debian packages with the host tools' rendering and
// read from the cache folder in the build tree (QZ_BENCH_PAGES overrides
// it; a page not prepared is left out):
//   RealPhoto      photographs tiled on the page, standard six-plane mode
//                  (variant 237, group 0, option 0, grade 0: planes 0-2, 4,
//                  5 six-level packed, plane 3 nine-level), error-diffused;
//   RealDocument   a PDF page with pictures and text rendered by gs, the
//                  same mode;
//   RealText       a text page of that PDF rendered to one bit by gs, the
//                  mono mode (variant 238, group 7, option 1, grade 15: one
//                  plane of 1 bit);
//   RealSixPlaneBlank, RealOnePlaneBlank   white pages in the two modes.
// Every line's bytes are handed over, blank lines too (where the host
// tools would pass no data), so that the library searches the same bytes
// the baselines encode and copy.
//
// Synthetic pages, generated once from a fixed seed before any benchmark
// runs, A4 pages unless --page_lines=N makes them N lines high (a run
// under an emulator, where making the diffused page alone takes minutes):
//   SixPlaneNoisy  the six-plane mode: planes 0-2, 4, 5 levels 0..5, plane
//                  3 levels 0..8, every pixel random;
//   SixPlaneDiffused  the six-plane mode, every plane a synthetic picture
//                  error-diffused to six levels (each plane's picture
//                  moved sideways, so that planes differ);
//   OnePlaneText   the mono mode with rows of word-like ink clusters
//                  between margins;
//   SixPlaneBlank  the six-plane mode with every line blank;
//   OnePlaneBlank  the mono mode with every line blank (what is left there
//                  is the cost of the calls themselves).
// Each page runs once per encoder body (scalar, sse2, avx2, ...: the
// dispatch capped to that level; a level the processor lacks runs the best
// it has).
//
// The encoder alone: the run-length encoder's bodies on lines of the kinds
// it meets, each line coded on its own, in input bytes per second:
//   ErrorDiffused  a synthetic picture error-diffused to six levels and
//                  packed six-level, 1654-byte lines (a 4960-pixel plane);
//   Text           one-bit text lines of 620 bytes with their margins;
//   Noise          random bytes, 2480-byte lines.
// and the ink search's bodies on blank 2480-byte lines (the whole line is
// searched), beside memcpy of the same lines.
//
// The figures of the closing table are best of the repetitions:
//   page_bench --benchmark_repetitions=5
//
// Before anything is measured, each page is printed once on every encoder
// body and its stream compared byte for byte with the scalar body's (see
// body_check.h); a difference ends the run with a message and exit status
// 1. Under an emulator (the aarch64 build under qemu) that check is what
// the run is for: its times say nothing about speed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <qzoutput/output_api.h>

#include "bench/body_check.h"
#include "bench/libtiff_baseline.h"
#include "bench/page_job.h"
#include "bench/raster_file.h"
#include "bench/ratio_table.h"
#include "encode/dispatch.h"
#include "tests/encode/sample_lines.h"

namespace {

constexpr int kPageWidth = 4960;   // pixels: 8.27 in at 600 dpi
constexpr int kPageHeight = 7016;  // lines: 11.69 in at 600 dpi
constexpr std::uint64_t kSeed = 0x5EED0A4600D91ULL;
constexpr double kMegabyte = 1e6;

using qz::samples::Noise;
using qzbench::RasterMode;
using qzbench::RasterPage;

constexpr RasterMode kSixPlaneMode = {237, 0, 0, 0, 6, 4};
constexpr RasterMode kOnePlaneMode = {238, 7, 1, 15, 1, 1};

RasterPage MakeBlankPage(const RasterMode &mode, int lines) {
    return RasterPage(mode, kPageWidth, lines);
}

// Every pixel a random level: 0..5 on the six-level planes, 0..8 on the
// nine-level plane 3.
RasterPage MakeNoisySixPlanePage(Noise &noise, int lines) {
    RasterPage page = MakeBlankPage(kSixPlaneMode, lines);
    for (int line = 0; line < lines; ++line) {
        for (int plane = 0; plane < page.mode.planeCount; ++plane) {
            const unsigned levels = plane == 3 ? 9 : 6;
            std::uint8_t *bytes = page.Line(line, plane);
            for (int at = 0; at < page.lineBytes; at += 4) {
                std::uint64_t random = noise.Next();
                for (int i = 0; i < 4 && at + i < page.lineBytes; ++i) {
                    const unsigned high = ((random & 0xFF) * levels) >> 8;
                    const unsigned low = (((random >> 8) & 0xFF) * levels) >> 8;
                    bytes[at + i] = static_cast<std::uint8_t>(high << 4 | low);
                    random >>= 16;
                }
            }
        }
    }
    return page;
}

// Every plane the synthetic picture of the sample lines, error-diffused to
// levels 0..5 (the nine-level plane 3 too), moved per plane.
RasterPage MakeDiffusedSixPlanePage(int lines) {
    RasterPage page = MakeBlankPage(kSixPlaneMode, lines);
    for (int plane = 0; plane < page.mode.planeCount; ++plane) {
        const std::vector<std::uint8_t> levels =
            qz::samples::DiffusedLevels(kPageWidth, lines, 0, 700 * plane);
        for (int line = 0; line < lines; ++line) {
            std::memcpy(page.Line(line, plane),
                        levels.data() + static_cast<std::size_t>(line) * page.lineBytes,
                        static_cast<std::size_t>(page.lineBytes));
        }
    }
    return page;
}

// Rows of text: 1-inch margins (a tenth of a page shorter than 10 inches),
// a row every 100 lines (12 pt) of which 60 carry glyphs; words of 2 to 9
// glyphs, each glyph 4 bytes (32 pixels) wide with an inter-word space of
// 2 bytes; each glyph is a random stroke pattern of roughly a third ink.
RasterPage MakeTextPage(Noise &noise, int lines) {
    RasterPage page = MakeBlankPage(kOnePlaneMode, lines);
    constexpr int kMarginBytes = 600 / 8;
    const int marginLines = std::min(600, lines / 10);
    constexpr int kRowPitch = 100;
    constexpr int kGlyphTop = 25;
    constexpr int kGlyphLines = 60;
    constexpr int kGlyphBytes = 4;
    const int textEnd = page.lineBytes - kMarginBytes;
    for (int rowTop = marginLines; rowTop + kRowPitch <= lines - marginLines; rowTop += kRowPitch) {
        // Lay out the row's glyph cells once, then fill each glyph line.
        std::vector<int> glyphStarts;
        int at = kMarginBytes;
        while (true) {
            const int glyphs = 2 + static_cast<int>(noise.Next() % 8);
            if (at + glyphs * kGlyphBytes > textEnd) break;
            for (int glyph = 0; glyph < glyphs; ++glyph) glyphStarts.push_back(at + glyph * kGlyphBytes);
            at += glyphs * kGlyphBytes + 2;
        }
        for (int line = rowTop + kGlyphTop; line < rowTop + kGlyphTop + kGlyphLines; ++line) {
            std::uint8_t *bytes = page.Line(line, 0);
            for (int start : glyphStarts) {
                const std::uint64_t random = noise.Next();
                for (int i = 0; i < kGlyphBytes; ++i) {
                    const std::uint64_t pattern = random >> (16 * i);
                    bytes[start + i] = static_cast<std::uint8_t>(pattern & (pattern >> 8));
                }
            }
        }
    }
    return page;
}

std::uint64_t ListedBytes(const ChunkListHeader &header) {
    const ChunkEntry *entries = qzbench::Entries(header);
    std::uint64_t bytes = 0;
    for (unsigned i = 0; i < header.count; ++i) bytes += entries[i].length;
    return bytes;
}

void BenchPrintPage(benchmark::State &state, const RasterPage &page, qz::InstructionSet level) {
    qz::CapInstructionSet(level);
    qzbench::PageJob job(page.mode);
    if (!job.IsReady()) {
        state.SkipWithError("the job could not be opened and set up");
        return;
    }
    std::uint64_t streamBytes = 0;
    for (auto _ : state) {
        streamBytes = 0;
        if (!job.Print(page, [&streamBytes](const ChunkListHeader &header) {
                streamBytes += ListedBytes(header);
            })) {
            state.SkipWithError("an entry point refused or failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.bytes.size()));
    state.counters["stream_bytes"] = benchmark::Counter(static_cast<double>(streamBytes));
    state.counters["stream_ratio"] =
        benchmark::Counter(static_cast<double>(streamBytes) / static_cast<double>(page.bytes.size()));
}

void BenchCopyPage(benchmark::State &state, const RasterPage &page, std::vector<std::uint8_t> &destination) {
    for (auto _ : state) {
        std::memcpy(destination.data(), page.bytes.data(), page.bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.bytes.size()));
}

// Lines of one kind, back to back, each lineBytes long.
struct SampleLines {
    std::string name;
    int lineBytes;
    std::vector<std::uint8_t> bytes;
    int Count() const { return static_cast<int>(bytes.size()) / lineBytes; }
    const std::uint8_t *Line(int index) const {
        return bytes.data() + static_cast<std::size_t>(index) * lineBytes;
    }
};

constexpr int kSampleLines = 400;

std::vector<SampleLines> MakeSampleLines() {
    constexpr int kPackedLineBytes = 1654;  // 2480 bytes of 4-bit pixels packed six-level
    constexpr int kTextLineBytes = kPageWidth / 8;
    constexpr int kNoiseLineBytes = kPageWidth / 2;
    std::vector<SampleLines> kinds;
    kinds.push_back(
        {"ErrorDiffused", kPackedLineBytes, qz::samples::ErrorDiffusedLines(kPageWidth, kSampleLines, 1500)});
    kinds.push_back(
        {"Text", kTextLineBytes, qz::samples::TextLines(21, kTextLineBytes, kSampleLines, 600 / 8)});
    kinds.push_back({"Noise", kNoiseLineBytes, qz::samples::NoiseBytes(22, kNoiseLineBytes * kSampleLines)});
    return kinds;
}

void BenchPackRuns(benchmark::State &state, const SampleLines &lines, qz::InstructionSet level) {
    const qz::EncodeKernels &kernels = qz::KernelsFor(level);
    std::vector<std::uint8_t> code(static_cast<std::size_t>(2 * lines.lineBytes + 64));
    std::int64_t codeBytes = 0;
    for (auto _ : state) {
        codeBytes = 0;
        for (int line = 0; line < lines.Count(); ++line) {
            codeBytes += kernels.packRuns(code.data(), lines.Line(line), lines.lineBytes);
            benchmark::DoNotOptimize(code.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * lines.Count() * lines.lineBytes);
    state.counters["code_ratio"] = benchmark::Counter(static_cast<double>(codeBytes) /
                                                      (static_cast<double>(lines.Count()) * lines.lineBytes));
}

void BenchBlankSearch(benchmark::State &state, const std::vector<std::uint8_t> &blank, int lineBytes,
                      qz::InstructionSet level) {
    const qz::EncodeKernels &kernels = qz::KernelsFor(level);
    const int lines = static_cast<int>(blank.size()) / lineBytes;
    for (auto _ : state) {
        for (int line = 0; line < lines; ++line) {
            const std::uint8_t *begin = blank.data() + static_cast<std::size_t>(line) * lineBytes;
            benchmark::DoNotOptimize(kernels.firstNonzeroByte(begin, begin + lineBytes));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * lines * lineBytes);
}

void BenchCopyLines(benchmark::State &state, const std::vector<std::uint8_t> &bytes, int lineBytes) {
    std::vector<std::uint8_t> destination(static_cast<std::size_t>(lineBytes));
    const int lines = static_cast<int>(bytes.size()) / lineBytes;
    for (auto _ : state) {
        for (int line = 0; line < lines; ++line) {
            std::memcpy(destination.data(), bytes.data() + static_cast<std::size_t>(line) * lineBytes,
                        static_cast<std::size_t>(lineBytes));
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * lines * lineBytes);
}

void RegisterEncoderBenchmarks(const std::vector<SampleLines> &kinds, const std::vector<std::uint8_t> &blank,
                               int blankLineBytes) {
    for (const SampleLines &lines : kinds) {
        for (const qz::InstructionSet level : qz::kInstructionSets) {
            benchmark::RegisterBenchmark(
                ("PackRuns/" + lines.name + "/" + qz::InstructionSetName(level)).c_str(),
                [&lines, level](benchmark::State &state) { BenchPackRuns(state, lines, level); })
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark(("MemcpyLines/" + lines.name).c_str(), [&lines](
                                                                                benchmark::State &state) {
            BenchCopyLines(state, lines.bytes, lines.lineBytes);
        })->Unit(benchmark::kMicrosecond);
    }
    for (const qz::InstructionSet level : qz::kInstructionSets) {
        benchmark::RegisterBenchmark(("BlankSearch/" + std::string(qz::InstructionSetName(level))).c_str(),
                                     [&blank, blankLineBytes, level](benchmark::State &state) {
                                         BenchBlankSearch(state, blank, blankLineBytes, level);
                                     })
            ->Unit(benchmark::kMicrosecond);
    }
}

struct NamedPage {
    std::string name;
    RasterPage page;
};

// Where prepare_pages.sh put the real pages.
std::string RealPagesFolder() {
    const char *folder = std::getenv("QZ_BENCH_PAGES");
    if (folder != nullptr && *folder != '\0') return folder;
#if defined(QZ_BENCH_PAGES_DIR)
    return QZ_BENCH_PAGES_DIR;
#else
    return "bench-pages/pages";
#endif
}

// The real pages that are prepared; says which are missing.
void AddRealPages(std::vector<NamedPage> &pages) {
    struct RealPage {
        const char *name;
        const char *file;
    };
    constexpr RealPage kRealPages[] = {
        {"RealPhoto", "photo.qzr"},
        {"RealDocument", "document.qzr"},
        {"RealText", "text.qzr"},
        {"RealSixPlaneBlank", "blank-six.qzr"},
        {"RealOnePlaneBlank", "blank-one.qzr"},
    };
    const std::string folder = RealPagesFolder();
    for (const RealPage &real : kRealPages) {
        RasterPage page;
        std::string error;
        if (!qzbench::ReadRasterPage(folder + "/" + real.file, page, error)) {
            std::fprintf(stderr, "page_bench: %s left out: %s (prepare_pages.sh makes it)\n", real.name,
                         error.c_str());
            continue;
        }
        pages.push_back({real.name, std::move(page)});
    }
}

void RegisterPageBenchmarks(const std::vector<NamedPage> &pages, std::vector<std::uint8_t> &destination) {
    for (const NamedPage &named : pages) {
        const RasterPage &page = named.page;
        for (const qz::InstructionSet level : qz::kInstructionSets) {
            benchmark::RegisterBenchmark(
                ("Page/" + named.name + "/" + qz::InstructionSetName(level)).c_str(),
                [&page, level](benchmark::State &state) { BenchPrintPage(state, page, level); })
                ->Unit(benchmark::kMillisecond);
        }
        qzbench::RegisterLibtiffBenchmark(named.name, page);
        benchmark::RegisterBenchmark(("Memcpy/" + named.name).c_str(), [&page, &destination](
                                                                           benchmark::State &state) {
            BenchCopyPage(state, page, destination);
        })->Unit(benchmark::kMillisecond);
    }
}

// Takes --page_lines=N out of the arguments left after Google Benchmark's
// own: the synthetic pages' height. False when N is not a count of lines
// from 1 to an A4 page's.
bool TakePageLines(int &argc, char **argv, int &pageLines) {
    constexpr std::string_view kFlag = "--page_lines=";
    int kept = 1;
    bool valid = true;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (!argument.starts_with(kFlag)) {
            argv[kept++] = argv[index];
            continue;
        }
        const std::string_view count = argument.substr(kFlag.size());
        const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), pageLines);
        valid = valid && error == std::errc() && end == count.data() + count.size() && pageLines >= 1 &&
                pageLines <= kPageHeight;
    }
    argc = kept;
    return valid;
}

// Every page's stream on every body against the scalar body's; says which
// bodies were compared, or which page and body differ.
bool CheckBodiesAgainstScalar(const std::vector<NamedPage> &pages) {
    std::vector<std::string> bodies;
    for (const NamedPage &named : pages) {
        const std::string failure = qzbench::CompareBodiesWithScalar(named.page, bodies);
        if (!failure.empty()) {
            std::fprintf(stderr, "page_bench: %s: %s\n", named.name.c_str(), failure.c_str());
            return false;
        }
    }
    std::string names;
    for (const std::string &body : bodies) names += (names.empty() ? "" : ", ") + body;
    std::printf("page_bench: the dispatch chooses the %s body; ",
                qz::InstructionSetName(qz::SupportedInstructionSet()));
    if (bodies.empty()) {
        std::printf("this build has the scalar body alone\n");
    } else {
        std::printf("the streams of all %zu pages on %s equal the scalar body's byte for byte\n",
                    pages.size(), names.c_str());
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    int pageLines = kPageHeight;
    if (!TakePageLines(argc, argv, pageLines)) {
        std::fprintf(stderr, "page_bench: --page_lines takes a count of lines from 1 to %d\n", kPageHeight);
        return 1;
    }
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::vector<NamedPage> pages;
    AddRealPages(pages);
    Noise noise(kSeed);
    pages.push_back({"SixPlaneNoisy", MakeNoisySixPlanePage(noise, pageLines)});
    pages.push_back({"SixPlaneDiffused", MakeDiffusedSixPlanePage(pageLines)});
    pages.push_back({"OnePlaneText", MakeTextPage(noise, pageLines)});
    pages.push_back({"SixPlaneBlank", MakeBlankPage(kSixPlaneMode, pageLines)});
    pages.push_back({"OnePlaneBlank", MakeBlankPage(kOnePlaneMode, pageLines)});
    if (!CheckBodiesAgainstScalar(pages)) return 1;

    std::size_t largest = 0;
    for (const NamedPage &named : pages) largest = std::max(largest, named.page.bytes.size());
    std::vector<std::uint8_t> destination(largest, 0x55);
    RegisterPageBenchmarks(pages, destination);

    const std::vector<SampleLines> sampleLines = MakeSampleLines();
    constexpr int kBlankLineBytes = kPageWidth / 2;
    const std::vector<std::uint8_t> blankLines(static_cast<std::size_t>(kBlankLineBytes) * kSampleLines, 0);
    RegisterEncoderBenchmarks(sampleLines, blankLines, kBlankLineBytes);

    qzbench::BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::vector<qzbench::PageRow> rows;
    for (const NamedPage &named : pages) {
        rows.push_back({named.name, static_cast<double>(named.page.bytes.size()) / kMegabyte});
    }
    // The body the dispatch chooses on this processor, then the portable one.
    std::vector<std::string> bodies = {qz::InstructionSetName(qz::SupportedInstructionSet())};
    if (qz::SupportedInstructionSet() != qz::InstructionSet::kScalar) bodies.emplace_back("scalar");
    qzbench::PrintRatioTable(reporter, rows, bodies);
    benchmark::Shutdown();
    return 0;
}
