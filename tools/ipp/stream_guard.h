// SPDX-License-Identifier: Apache-2.0
// A job's unfinished stream dropped before its printer's next job starts.
// The jobs of a printer write to one device, one after another under the
// printer's lock; a job that fails and drops its stream after the lock is
// released removes the next job's first bytes instead (its stream then
// starts mid-way). Declared after the lock, the guard drops the stream
// before the lock goes; after a job's stream was kept, dropping it finds
// nothing to drop.
#pragma once

#include <pappl/pappl.h>

#include "tools/ipp/job_files_device.h"

namespace qzout {

class UnfinishedStreamGuard {
public:
    UnfinishedStreamGuard(pappl_job_t *job, pappl_device_t *device) : job_(job), device_(device) {}
    ~UnfinishedStreamGuard() { EndJobFile(job_, device_, false); }
    UnfinishedStreamGuard(const UnfinishedStreamGuard &) = delete;
    UnfinishedStreamGuard &operator=(const UnfinishedStreamGuard &) = delete;

private:
    pappl_job_t *job_;
    pappl_device_t *device_;
};

}  // namespace qzout
