// SPDX-License-Identifier: Apache-2.0
// PDF and PostScript jobs: PAPPL hands the document to this filter, which
// renders it with the same Ghostscript page source qzout print uses (the
// printable area of the job's paper at the job's resolution, each page
// placed as the job's print-scaling and orientation-requested ask) and
// prints the pages through the same job driver, so a document printed here
// gives qzout print's stream for the same pages, mode, paper and scaling. page-ranges and copies are
// Ghostscript's page list and runs; a cancelled job ends its page where it stands and stops Ghostscript.
#pragma once

#include <pappl/pappl.h>

namespace qzout {

// The MIME filter for application/pdf and application/postscript (data
// unused). False, with the job's message saying why, when the document
// cannot be printed.
bool PrintDocument(pappl_job_t *job, pappl_device_t *device, void *data);

// PAPPL's format detection, extended by PostScript ("%!"): the MIME type of
// a document that starts with `header`, or null to leave it to PAPPL.
const char *DetectDocumentFormat(const unsigned char *header, size_t size, void *data);

}  // namespace qzout
