// SPDX-License-Identifier: Apache-2.0
// The first Ghostscript run of a PDF whose pages are placed by their own
// sizes counts the pages itself, so that no separate count has to end
// before the first page renders. It starts at once, writes the count and
// the pages' sizes (the lines of the count's own program) into a report
// pipe, its descriptor 4, and closes it; then it runs what an orders pipe,
// its descriptor 3, holds: the pages it renders and the prologue that
// places them, the very text a later run gets on its command line, so that
// its pages render as they would have in a run of their own. Then it
// renders the document as every run does.
//
// Nothing of the document reaches the orders but numbers this side has
// read and checked (the page list and the placements).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qzout {

// The run's two pipes: each end this side keeps, and each end the run gets
// (closed here once it has started). Every end still open is closed on
// destruction.
class CountingRunPipes {
public:
    CountingRunPipes() = default;
    ~CountingRunPipes();
    CountingRunPipes(const CountingRunPipes &) = delete;
    CountingRunPipes &operator=(const CountingRunPipes &) = delete;

    // Makes both pipes (close-on-exec); false with the system's reason.
    bool Open(std::string &error);
    // The run's descriptors in the order it gets them as 3, 4, ...
    std::vector<int> RunEnds() const { return {runOrders_, runReport_}; }
    // Closes the run's ends here (after it started, or when it did not).
    void CloseRunEnds();

    // Reads the report to its last line (or to the pipe's end, should the
    // run end before it), keeping
    // its first `limit` bytes and dropping the rest.
    std::string ReadReport(std::size_t limit);
    // Writes `orders` and closes the orders pipe, which ends them. A run
    // that has ended already costs a refused write, never a signal. False
    // when the run did not take them whole.
    bool SendOrders(std::string_view orders);

private:
    int runOrders_ = -1;  // the run's descriptor 3: it reads
    int runReport_ = -1;  // its descriptor 4: it writes
    int orders_ = -1;
    int report_ = -1;
};

// The arguments that let the run open the document by name (to count it),
// read its orders and write its report, in -dSAFER.
std::vector<std::string> CountingRunPermissions();

// The "-c" text of the run: the count's marker and count, then the sizes
// of the first `maxPages` pages (PageSizeProgram), into the report; then
// the orders, run as PostScript.
std::string CountingRunProgram(int maxPages);

// Orders: render the pages of `pageList` ("1,4,7"; empty: every page),
// placed by `prologue` (PlacementPrologue).
std::string CountingRunOrders(const std::string &pageList, const std::string &prologue);

// Orders that end the run without rendering anything.
inline constexpr std::string_view kQuitOrders = "quit\n";

}  // namespace qzout
