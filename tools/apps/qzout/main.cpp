// SPDX-License-Identifier: Apache-2.0
// qzout: the host tools of the output library.
//   qzout print   turns PDF and PostScript documents, pictures (or the
//                 built-in test page) into the byte stream a printer would
//                 receive, by driving the library;
//   qzout inspect checks such a stream, lists it and renders it back into
//                 pictures;
//   qzout modes   lists the named print modes.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "tools/apps/qzout/commands.h"
#include "tools/modes/mode_fit.h"
#include "tools/sources/paper.h"

namespace qzout {
namespace {

// The help up to print's --mode.
constexpr const char kUsageToMode[] =
    R"(qzout: the output library's host tools.

Usage:
  qzout print [FILE ...] -o OUT [options]
      Renders each FILE into pages and writes the printer stream the library
      produces to OUT. A PDF or PostScript document (told by its first bytes,
      %PDF- or %!PS) is rendered by Ghostscript (the gs program, run as a
      separate process) page by page, every page or those of --pages; a
      picture (PNG: 1 to 16 bits, grey, grey+alpha, RGB, RGBA, palette;
      JPEG, turned upright by its EXIF orientation; TIFF; netpbm P1 to P6)
      is one page; with no FILE, the built-in test page; - is standard
      input. A document's page larger than the printable page is fitted to
      it, turned a quarter where it lies across the paper, and one that
      fits prints at its actual size, centred (--scaling, --orientation);
      a picture is fitted to the printable page. Every
      page is separated into the job's inks, halftoned to each plane's
      levels and handed to the library line by line.
  qzout inspect STREAM [--list] [--png OUT.png] [--planes DIR] [options]
      Checks STREAM: command framing, the order of commands on each page,
      band data (line ends, run-length records, lengths) and plane packing.
      Reports the first fault with its byte offset and exits 1, as for a
      stream without a page. Reads STREAM in blocks, in constant memory;
      decodes every band and can write a colour preview and one grey picture
      per plane, band by band, reading STREAM (a regular file; - is
      standard input, copied to read it again) again. The stream carries
      neither its resolution nor its paper: where its ink reaches a
      paper's printable width at one resolution (and its length), those
      are taken, and the preview says so; otherwise it says that they are
      not known (--dpi, --paper).
      The stream does not say how its planes are packed: without a
      print-mode option, the named modes whose packing decodes the whole
      stream are found, and one of them used (--mode chooses when several
      fit); with one, a fault says which modes would fit. The print options
      are taken too and ignored, but for --paper and --dpi.
  qzout --version
      The version of the host tools.
  qzout modes
      Lists the named print modes with their planes and levels.
  qzout --help
      This text (so do qzout print --help and qzout inspect --help).

Print-mode options (print and inspect):
)";

// From after print's --mode (whose Auto order comes from the mode table) up
// to its --paper (whose list comes from the paper table).
constexpr const char kUsageToPaper[] =
    R"(  --variant N        variant code, 237 or 238
  --group N          group code
  --option N         option code
  --grade N          grade code
  --four-plane       set the four-plane flag (group 0 with grade 0: four
                     six-level planes)
  The code options override those of the named mode.

Print options:
  -o, --output FILE  where the stream goes (required; - for standard output,
                     the summary then on standard error); written to a new file
                     beside it that replaces it only when the job succeeds,
                     so a failure leaves FILE as it was (a symbolic link is
                     replaced, never followed; a character device or named
                     pipe is written directly; a folder is refused)
  --alternate        alternate call order: pages end by form feed, the job by
                     a final flush; bands of 8 lines
  --band8            bands of 8 lines (band selector 300)
  --page-mode N      page mode code: 1, 2, 10 (no page-mode command) or other
                     (default 0)
)";

// The rest, after print's --paper (whose list comes from the paper table).
constexpr const char kUsageAfterPaper[] =
    R"(  --dpi N            300, 600 or 1200 (default 600); a named mode whose lines
                     do not fit the paper is refused, naming those that fit
  --copies N         print every picture N times (default 1); a document's
                     selected pages N times over, in order
  --pages LIST       the pages of each PDF or PostScript document to print,
                     rising: 3-5,9 or 2- (default every page); a document
                     shorter than the list prints the pages it has
  --scaling NAME     how a document's pages meet the paper, as IPP's
                     print-scaling: auto (default; fitted when larger than
                     the printable page, else actual size), auto-fit (the
                     same), fit, fill (covering the printable page, the
                     overflow cut) or none (actual size, centred, cut)
  --fit-to-page      the same as --scaling fit
  --orientation NAME as IPP's orientation-requested: portrait or none
                     (default: a landscape page turned onto portrait paper),
                     landscape (turned a quarter anticlockwise),
                     reverse-landscape (clockwise), reverse-portrait
                     (upside down), or IPP's number 3 to 7
  --dither NAME      diffusion (Floyd-Steinberg, serpentine; default) or
                     ordered (16 x 16 Bayer)
  --quiet            no progress line and no summary
  --threads N        threads that render each page (default: one per core;
                     1: all on one thread); the stream is the same
  --gs-processes N   Ghostscript runs that share a PDF's pages, each
                     rendering every N-th page while the others' pages
                     print (default: one per core, at most 8; fewer where
                     the pages read ahead would pass 1 GB: at most 6 at
                     600 dpi, 1 at 1200 dpi); PostScript keeps one run;
                     the stream is the same
  --max-memory MB    memory each Ghostscript run may have (default 4096)
  --max-cpu S        processor seconds each Ghostscript run may take
                     (default 3600)
  --max-pages N      pages a document may make (default 10000)
  --page-timeout S   the longest wait for Ghostscript's next page (default
                     300 s)

Inspect options:
  --list             one line per command: offset, letter, parameters (skip
                     counts, plane letters, per-plane byte counts)
  --png FILE         colour preview simulating the inks on white paper, a
                     picture per page: FILE for a stream of one page,
                     FILE-N.png (N the page) for several, or %d in FILE
                     replaced by the page
  --pages LIST       the pages pictured: 3-5,9 or 2- (default every page)
  --planes DIR       one grey PNG per page and plane, full resolution;
                     pictures of a page beyond the largest paper at 1200 dpi
                     (14033 x 20400 pixels) are refused
  --width N          page width in pixels: ink beyond it is a fault (default:
                     32767, the widest printer line; pictures as wide as the
                     widest line)
  --height N         page height of the pictures, at most 32767 (default: the
                     longest page; pictures of a longer one are refused)
  --scale N          preview reduction: N x N pixels to one (default: at most
                     1600 pixels wide)
  --paper NAME       the paper of the preview (default: the paper whose
                     printable width the ink reaches, or else the first of
                     --paper's list whose printable page holds the ink)
  --dpi N            the stream's resolution: 300, 600 or 1200 (default:
                     the one at which the ink reaches a paper's printable
                     width, or else 600)
  --crop             the pictures only as large as the ink (default: the
                     whole printable page, and in the preview the paper
                     with its margins in light grey)

Exit status: 0 done, 1 refused, failed or malformed stream, 2 usage error.
Through CUPS the same work is done by the filter rastertoqz(8).
)";

// The made items' lines fit 76 columns, as the written ones do; an option's
// text starts at column 21.
constexpr std::size_t kHelpWidth = 76;
constexpr std::string_view kHelpTextIndent = "                     ";

// `words` (separated by single spaces) after `tag`, wrapped at kHelpWidth,
// the lines after the first indented as an option's text.
std::string HelpItem(std::string_view tag, std::string_view words) {
    std::string text(tag);
    std::size_t lineStart = 0;
    while (!words.empty()) {
        const std::size_t space = words.find(' ');
        const std::string_view word = words.substr(0, space);
        words.remove_prefix(space == std::string_view::npos ? words.size() : space + 1);
        const bool first = text.size() == tag.size();
        if (!first && text.size() - lineStart + 1 + word.size() > kHelpWidth) {
            text += "\n";
            lineStart = text.size();
            text += kHelpTextIndent;
        } else if (!first) {
            text += ' ';
        }
        text += word;
    }
    return text + "\n";
}

// "the paper: a4 (default), letter, ..., a3 or tabloid", from the paper table.
std::string PaperHelp() {
    std::string list = "the paper:";
    const auto papers = PaperSizes();
    for (std::size_t i = 0; i < papers.size(); ++i) {
        list += i == 0 ? " " : i + 1 == papers.size() ? " or " : ", ";
        list += papers[i].name;
        if (&papers[i] == &DefaultPaper()) list += " (default)";
    }
    return HelpItem("  --paper NAME       ", list);
}

}  // namespace

// --mode's default, Auto's order from the mode table: "standard, or where
// its lines do not fit ... the first of photo6, level5, cmyk6, cmyk1 that
// fits".
std::string ModeHelp() {
    const std::vector<const NamedMode *> order = AutoCandidates(false);
    std::string text =
        "a named print mode (see below; any case); default for print: " + std::string(order.front()->name) +
        ", or where its lines do not fit the paper at the resolution the first of";
    for (std::size_t i = 1; i < order.size(); ++i) {
        text += " ";
        text += order[i]->name;
        if (i + 1 < order.size()) text += ",";
    }
    return HelpItem("  --mode NAME        ", text + " that fits; for inspect: found from the stream");
}

int Help() {
    std::fputs(kUsageToMode, stdout);
    std::fputs(ModeHelp().c_str(), stdout);
    std::fputs(kUsageToPaper, stdout);
    std::fputs(PaperHelp().c_str(), stdout);
    std::fputs(kUsageAfterPaper, stdout);
    std::printf("\nNamed print modes:\n");
    return ListModes();
}

namespace {

int Main(int argc, char **argv) {
    if (argc < 2) return Usage("no command given");
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") return Help();
    if (command == "--version" || command == "-V") {
        std::printf("qzout %s (the host tools of qzoutput)\n", QZ_VERSION);
        return kExitDone;
    }
    if (command == "print") return Print(argc - 1, argv + 1);
    if (command == "inspect") return Inspect(argc - 1, argv + 1);
    if (command == "modes")
        return argc == 2 ? ListModes() : Usage("modes takes no argument " + std::string(argv[2]));
    return Usage("unknown command " + std::string(command));
}

}  // namespace
}  // namespace qzout

// The commands report every failure they expect themselves; what reaches
// here is a last resort, turned into a message and a failure exit rather
// than an abort.
int main(int argc, char **argv) {
    // Catching here also guarantees that the stack is unwound, so destructors of objects the
    // command still holds run before the message is printed; an exception that left main might end
    // the process without them.
    try {
        return qzout::Main(argc, argv);
    } catch (const std::bad_alloc &) {
        // This handler has to stand before the next one: bad_alloc derives from std::exception and
        // would otherwise be caught there. The message is a fixed literal, so nothing needs to be
        // allocated when memory has just run out.
        std::fputs("qzout: out of memory\n", stderr);
    } catch (const std::exception &failure) {
        // The message is an argument, never the format itself, since it may contain percent signs,
        // for instance from a file name.
        std::fprintf(stderr, "qzout: %s\n", failure.what());
    }
    // Reached only from the two handlers; a command that returns normally has already left through
    // the try block.
    return qzout::kExitFault;
}
