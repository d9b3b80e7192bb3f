// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/state_saver.h"

#include <ctime>
#include <utility>

namespace qzout {
namespace {

constexpr int kTickSeconds = 1;

}  // namespace

StateSaver::StateSaver(pappl_system_t *system, std::string path) : system_(system), path_(std::move(path)) {
    papplSystemSetSaveCallback(system, OnSaveRequest, this);
    papplSystemSetEventCallback(system, OnEvent, this);
    papplSystemAddTimerCallback(system, std::time(nullptr) + kTickSeconds, kTickSeconds, OnTick, this);
}

bool StateSaver::OnSaveRequest(pappl_system_t *, void *saver) {
    static_cast<StateSaver *>(saver)->changed_ = true;
    return true;
}

// Called by PAPPL with its locks held in places: touches nothing but the
// counters.
void StateSaver::OnEvent(pappl_system_t *, pappl_printer_t *, pappl_job_t *, pappl_event_t event,
                         void *data) {
    auto *saver = static_cast<StateSaver *>(data);
    if (event & PAPPL_EVENT_JOB_CREATED) ++saver->jobsBetween_;
    if (event & PAPPL_EVENT_JOB_COMPLETED) --saver->jobsBetween_;
    if (event & (PAPPL_EVENT_JOB_CREATED | PAPPL_EVENT_JOB_COMPLETED)) ++saver->jobEvents_;
}

bool StateSaver::OnTick(pappl_system_t *, void *data) {
    auto *saver = static_cast<StateSaver *>(data);
    const unsigned events = saver->jobEvents_;
    const bool quiet = events == saver->jobEventsAtLastTick_ && saver->jobsBetween_ <= 0;
    saver->jobEventsAtLastTick_ = events;
    if (quiet && saver->changed_) saver->Save();
    return true;
}

void StateSaver::Save() {
    changed_ = false;
    if (!papplSystemSaveState(system_, path_.c_str()))
        papplLog(system_, PAPPL_LOGLEVEL_ERROR, "Cannot save the state in %s", path_.c_str());
}

void StateSaver::Flush() {
    if (changed_) Save();
}

}  // namespace qzout
