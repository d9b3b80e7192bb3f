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
// itself is made on the main loop's timer once no job has been created or
// ended since the tick before and none is between the two (counted from
// PAPPL's job-created and job-completed events, which take no lock of
// PAPPL's), and once more when the server stops. What remains is a job
// created during the save itself (a few milliseconds after a second
// without any job), which the counting cannot see coming.
#pragma once

#include <pappl/pappl.h>

#include <atomic>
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
    static bool OnSaveRequest(pappl_system_t *system, void *saver);
    static void OnEvent(pappl_system_t *system, pappl_printer_t *printer, pappl_job_t *job,
                        pappl_event_t event, void *saver);
    static bool OnTick(pappl_system_t *system, void *saver);
    void Save();

    pappl_system_t *system_;
    std::string path_;
    std::atomic<bool> changed_{false};
    std::atomic<int> jobsBetween_{0};     // created and not yet ended
    std::atomic<unsigned> jobEvents_{0};  // job events so far
    unsigned jobEventsAtLastTick_ = 0;    // the main loop's own
};

}  // namespace qzout
