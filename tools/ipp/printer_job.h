// SPDX-License-Identifier: Apache-2.0
// One job of the printer application on its way to the printer's device:
// the job's choices, the job writer and the page being printed. The raster
// callbacks and the document filter both print through it, so the stream
// of every job is framed the same way: Start opens it, each page is
// started, fed and ended, Finish closes it; the device gets each byte as
// the library hands it over.
#pragma once

#include <pappl/pappl.h>

#include <memory>
#include <string>

#include "tools/host/job_writer.h"
#include "tools/ipp/job_choices.h"
#include "tools/ipp/printer_driver.h"
#include "tools/ipp/pushed_page.h"

namespace qzout {

// The stream of a job written to `device`.
StreamSink DeviceSink(pappl_device_t *device);

class PrinterJob {
public:
    // Keeps `driver`, which outlives every job; holds `printerLock` until
    // the job ends.
    PrinterJob(const PrinterDriver &driver, pappl_device_t *device, std::unique_lock<std::mutex> printerLock);

    // Chooses the job's settings from `options` and opens the job.
    bool Start(const pappl_pr_options_t &options, std::string &error);
    // Checks the page's header and makes what its lines need.
    bool StartPage(const cups_page_header2_t &header, std::string &error);
    bool PageLine(unsigned y, const unsigned char *line, std::string &error);
    // Ends the page; a cancelled job's page ends where it stands, any other
    // is filled with paper to its end.
    bool EndPage(bool cancelled, std::string &error);
    bool Finish(std::string &error);

    const JobChoices &Choices() const { return choices_; }
    const PrinterDriver &Driver() const { return driver_; }
    int PagesEnded() const { return writer_ ? writer_->Stats().pages : 0; }

private:
    const PrinterDriver &driver_;
    std::unique_lock<std::mutex> printerLock_;
    StreamSink sink_;
    JobChoices choices_;
    std::unique_ptr<JobWriter> writer_;
    std::unique_ptr<PushedPage> page_;
};

}  // namespace qzout
