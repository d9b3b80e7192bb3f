// SPDX-License-Identifier: Apache-2.0
// A device of the printer application's own, `jobfiles:///FOLDER`: each
// job's stream lands in FOLDER as a file of its own, PRINTER-JOBID.prn
// (PRINTER sanitised to a plain file name), and only whole. PAPPL's `file:` device names its file after the
// job's name, so jobs of the same name overwrite each other and an aborted job leaves a part of a stream;
// here the bytes go to a hidden temporary file in the folder, which is linked to its name when the driver
// says the job was printed (never replacing a file: a name already taken gets a "-2",
// "-3" ... before the extension) and removed otherwise.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <string_view>

namespace qzout {

inline constexpr std::string_view kJobFilesScheme = "jobfiles";

// The name of a job's file in its folder: "PRINTER-JOBID.prn", or with
// "-ATTEMPT" before the extension from the second attempt on. PRINTER is
// the printer's name with every character but letters, digits, '-', '_'
// and '.' made '_', no leading '.', at most kMaxPrinterPart characters
// ("printer" for an empty name): a name is a client's word, never a path.
inline constexpr std::size_t kMaxPrinterPart = 64;
std::string JobFileName(std::string_view printerName, int jobId, int attempt);

// Registers the scheme with PAPPL; before any printer is made.
void AddJobFilesScheme();

// Ends the job's file on the printer's device when it is a jobfiles device
// (nothing for any other): linked to its name when `printed`, removed
// otherwise. False with the job's message set when the file cannot be
// kept.
bool EndJobFile(pappl_job_t *job, pappl_device_t *device, bool printed);

}  // namespace qzout
