// SPDX-License-Identifier: Apache-2.0
// PAPPL's raster callbacks of every driver: a job's pages arrive line by
// line (PWG and Apple raster, which PAPPL reads as they arrive; pictures
// go through tools/ipp/picture_filter.h instead), each page header is
// checked against what the printer advertised before anything is made for
// it, and each line is rendered and written through the job writer to the
// printer's device. A callback that fails sets the job's message, which
// says why, and releases the job's state; PAPPL aborts the job.
#pragma once

#include <pappl/pappl.h>

namespace qzout {

bool StartRasterJob(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device);
bool StartRasterPage(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device, unsigned page);
bool WriteRasterLine(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device, unsigned y,
                     const unsigned char *line);
bool EndRasterPage(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device, unsigned page);
bool EndRasterJob(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device);

}  // namespace qzout
