// SPDX-License-Identifier: Apache-2.0
// The server's state (printers, settings, jobs' history) saved while no job
// is being taken in or ended. PAPPL 1.3.1 takes its locks in opposite orders
// in two places: papplSystemSaveState holds the system's lock for reading
// and then asks for each printer's, while a Print-Job being taken in
// (_papplJobCopyDocumentData, which for PWG and Apple raster also prints
// the job as it arrives) holds its printer's lock for writing and then asks
// for the system's. When the two meet, both wait for ever: the server
// answers nothing and ignores SIGTERM (measured with 40 PWG raster clients
// at once: 2 hangs in 3 runs, gdb showing exactly that pair). PAPPL asks
// for a save after every change of a job, so under load the two meet
// often.
//
// Here PAPPL's request to save only marks the state as changed; the save
// itself is made on the main loop's timer once no job event came since the
// tick before and no job is being taken in, and once more when the server
// stops. The jobs are followed by PAPPL's events alone (asking PAPPL about
// a job would take its locks): a job is being taken in from its creation
// to its first change of state, or until it has been silent for
// kSilentJobSeconds, for a job that PAPPL aborts as it creates it (the
// answer to a client while the printer is busy with streamed raster) gets
// no event after its creation. A job that prints for long is saved while
// it prints, so that a server killed midway knows it. What remains is a
// save in a quiet second meeting a job taken in or ended during the save
// itself (a few milliseconds).
#pragma once

#include <pappl/pappl.h>

#include <atomic>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

namespace qzout {

class StateSaver {
public:
    // Sets the save, event and timer callbacks of `system`, before it runs;
    // the saver must outlive the system's run.
    StateSaver(pappl_system_t *system, std::string path);
    StateSaver(const StateSaver &) = delete;
    StateSaver &operator=(const StateSaver &) = delete;

    // Saves a change not yet saved; once the system has stopped running.
    void Flush();

private:
    // How long a job may go without an event before it no longer counts as
    // being taken in or printed.
    static constexpr std::time_t kSilentJobSeconds = 10;

    static bool OnSaveRequest(pappl_system_t *system, void *saver);
    static void OnEvent(pappl_system_t *system, pappl_printer_t *printer, pappl_job_t *job,
                        pappl_event_t event, void *saver);
    static bool OnTick(pappl_system_t *system, void *saver);
    // Whether no job event came since the last tick and no job counts as
    // between its creation and its end at `now`; forgets the silent jobs.
    bool Quiet(std::time_t now);
    void Save();

    pappl_system_t *system_;
    std::string path_;
    std::atomic<bool> changed_{false};
    std::mutex mutex_;                           // guards jobs_ and jobEvents_
    std::map<pappl_job_t *, std::time_t> jobs_;  // being taken in: the time each was created
    unsigned jobEvents_ = 0;
    unsigned jobEventsAtLastTick_ = 0;  // the main loop's own
};

}  // namespace qzout
