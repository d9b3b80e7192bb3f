// SPDX-License-Identifier: Apache-2.0
// What a server that stopped without finishing its jobs (kill -9, a crash,
// a power cut) leaves behind, cleared at the next start before PAPPL loads
// the kept state: the jobs the state holds as pending, held, processing
// or stopped are marked aborted (their document is gone with the rest of
// the spool, so PAPPL could never print them, and one left "processing"
// would stay so in the history for ever); the spool's job files (PAPPL's
// documents and job attributes) are removed, and so are the hidden streams
// (".qzjob-*") that no running server holds in the printers' jobfiles
// folders.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace qzout {

// A job the recovery marked aborted.
struct RecoveredJob {
    std::string printer;
    int id = 0;
    int state = 0;  // the IPP job-state it was kept in
};

// `state` (the text of PAPPL's qzprinter.state) with every Job line of an
// unfinished job (state 3 to 6) made aborted (state 8, completed at
// `now`, no document file name); the jobs so changed appended to `jobs`.
// Every other line is kept as it is.
std::string AbortUnfinishedJobs(std::string_view state, std::time_t now, std::vector<RecoveredJob> &jobs);

// The jobfiles:/// folders the state's printers name (uri="jobfiles:///...").
std::vector<std::string> JobFilesFoldersIn(std::string_view state);

// What the recovery did, for the log.
struct Recovery {
    std::vector<RecoveredJob> jobs;
    std::vector<std::string> removed;  // the files removed
    std::vector<std::string> errors;   // what could not be done, with the reason
};

// Rewrites the state file at `statePath` (when it exists) by
// AbortUnfinishedJobs, removes PAPPL's job files from `spoolDir`
// (regular files named pNNNNNjNNNNNNNNN-...) and the unheld hidden streams
// of `folders` and of the state's jobfiles folders.
Recovery RecoverUnfinishedJobs(const std::string &statePath, const std::string &spoolDir,
                               std::vector<std::string> folders);

}  // namespace qzout
