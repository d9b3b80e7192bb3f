// SPDX-License-Identifier: Apache-2.0
// Pages given the shape pdftopdf's automatic rotation compares them with,
// so that it does not turn them (tools/cups_pdf/orientation_turn.h): a
// page of the other shape gets a trim box widened about its centre until
// it has the target shape (one point longer than its other side).
// pdftopdf places, fits and clips a page by its trim box alone, so the
// content lands centred, unturned, where it would with the automatic
// rotation off; the added strips are blank and no longer than what the
// turned paper has beside the page, so a fit scales the content as it
// would the original box. pdftopdf's default scaling, which fits a page
// only when it fits the paper neither way round, so sees the page as it
// lies on the turned paper: an A4 page turned onto A4 is fitted, not cut.
#pragma once

#include <cstddef>
#include <string>

#include "tools/cups_pdf/orientation_turn.h"

namespace qzout {

// The PDF rewritten with its pages of the other shape widened.
struct WidenedPdf {
    bool parsed = false;   // false: the input is no PDF qpdf can read (`fault` says why)
    int pages = 0;         // pages in the document
    int widenedPages = 0;  // pages whose trim box was widened
    std::string bytes;     // the rewritten PDF; empty when no page was widened
    std::string fault;
};

// Reads the `count` bytes at `pdf` as a PDF and widens the trim box of each
// page whose shape is not `target`. A page whose boxes or /Rotate pdftopdf
// could not read either (not four numbers, a turn not a multiple of 90
// degrees) is left as it is. Streams are copied as they are, neither
// decoded nor compressed again. Nothing is written when no page changes.
WidenedPdf WidenPagesTo(PageShape target, const char *pdf, std::size_t count);

}  // namespace qzout
