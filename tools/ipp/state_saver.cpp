// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/state_saver.h"

#include <iterator>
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

// Called by PAPPL with its locks held in places: asks PAPPL for nothing.
void StateSaver::OnEvent(pappl_system_t *, pappl_printer_t *, pappl_job_t *job, pappl_event_t event,
                         void *data) {
    if (job == nullptr || (event & PAPPL_EVENT_JOB_ALL) == 0) return;
    auto *saver = static_cast<StateSaver *>(data);
    const std::lock_guard<std::mutex> guard(saver->mutex_);
    ++saver->jobEvents_;
    if (event & (PAPPL_EVENT_JOB_STATE_CHANGED | PAPPL_EVENT_JOB_COMPLETED))
        saver->jobs_.erase(job);
    else if (event & PAPPL_EVENT_JOB_CREATED)
        saver->jobs_[job] = std::time(nullptr);
}

bool StateSaver::OnTick(pappl_system_t *, void *data) {
    auto *saver = static_cast<StateSaver *>(data);
    if (saver->Quiet(std::time(nullptr)) && saver->changed_) saver->Save();
    return true;
}

bool StateSaver::Quiet(std::time_t now) {
    const std::lock_guard<std::mutex> guard(mutex_);
    for (auto entry = jobs_.begin(); entry != jobs_.end();)
        entry = now - entry->second >= kSilentJobSeconds ? jobs_.erase(entry) : std::next(entry);
    const bool quiet = jobEvents_ == jobEventsAtLastTick_ && jobs_.empty();
    jobEventsAtLastTick_ = jobEvents_;
    return quiet;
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
