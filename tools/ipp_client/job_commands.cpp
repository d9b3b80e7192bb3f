// SPDX-License-Identifier: Apache-2.0
// qzprinter jobs and cancel.
//   jobs: PRINTER  JOB-ID  STATE  USER  NAME, a line per job
#include <algorithm>
#include <cstdio>
#include <vector>

#include "tools/ipp_client/client_commands.h"
#include "tools/ipp_client/printable_text.h"
#include "tools/ipp_client/printer_directory.h"

namespace qzout {
namespace {

constexpr std::string_view kWhichJobs[] = {"not-completed", "completed", "all"};

struct JobLine {
    int id = 0;
    std::string state, user, name;
};

// The printers a command works on: -d's, or with -a and no -d every one.
bool ChosenPrinters(ClientContext &context, bool everyOne, std::vector<PrinterEntry> &printers,
                    std::string &error) {
    if (everyOne && context.options.printer.empty()) {
        SystemView system;
        if (!ReadSystem(context.session, system, error)) return false;
        printers = std::move(system.printers);
        return true;
    }
    PrinterEntry printer;
    if (!FindPrinter(context.session, context.options.printer, printer, error)) return false;
    printers = {printer};
    return true;
}

bool ReadJobs(ClientContext &context, const PrinterEntry &printer, std::string_view which,
              std::vector<JobLine> &jobs, std::string &error) {
    IppMessage request = context.session.PrinterRequest(IPP_OP_GET_JOBS, printer.uri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                 std::string(which).c_str());
    constexpr const char *kWanted[] = {"job-id", "job-state", "job-originating-user-name", "job-name"};
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    IppMessage response = context.session.Send(std::move(request), printer.resource, error);
    if (!response) return false;
    jobs.clear();
    JobLine job;
    for (ipp_attribute_t *attribute = ippFirstAttribute(response.get());;
         attribute = ippNextAttribute(response.get())) {
        const bool inJob = attribute != nullptr && ippGetGroupTag(attribute) == IPP_TAG_JOB &&
                           ippGetName(attribute) != nullptr;
        if (!inJob) {
            if (job.id > 0) jobs.push_back(job);
            job = JobLine{};
            if (attribute == nullptr) break;
            continue;
        }
        const std::string_view name = ippGetName(attribute);
        if (name == "job-id")
            job.id = ippGetInteger(attribute, 0);
        else if (name == "job-state")
            job.state = AttributeText(attribute);
        else if (name == "job-originating-user-name")
            job.user = AttributeText(attribute);
        else if (name == "job-name")
            job.name = AttributeText(attribute);
    }
    return true;
}

bool CancelJob(ClientContext &context, const PrinterEntry &printer, int id, std::string &error) {
    IppMessage request = context.session.PrinterRequest(IPP_OP_CANCEL_JOB, printer.uri);
    ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    if (context.session.Send(std::move(request), printer.resource, error)) return true;
    error = "job " + std::to_string(id) + " on " + printer.name + ": " + error;
    return false;
}

bool CancelEveryJob(ClientContext &context, const PrinterEntry &printer, std::string &error) {
    IppMessage request = context.session.PrinterRequest(IPP_OP_CANCEL_JOBS, printer.uri);
    if (context.session.Send(std::move(request), printer.resource, error)) return true;
    error = "the jobs of " + printer.name + ": " + error;
    return false;
}

}  // namespace

int RunJobs(ClientContext &context, std::string &error) {
    std::string_view which = kWhichJobs[0];
    for (const auto &[name, value] : context.options.settings) {
        if (name != "which-jobs" ||
            std::find(std::begin(kWhichJobs), std::end(kWhichJobs), value) == std::end(kWhichJobs)) {
            error = "-o " + name + "=" + value + ": jobs takes -o which-jobs=not-completed, completed or all";
            return kClientUsage;
        }
        which = value;
    }
    std::vector<PrinterEntry> printers;
    if (!ChosenPrinters(context, true, printers, error)) return kClientFailed;
    std::vector<JobLine> jobs;
    for (const PrinterEntry &printer : printers) {
        if (!ReadJobs(context, printer, which, jobs, error)) return kClientFailed;
        for (const JobLine &job : jobs)
            std::printf("%s\t%d\t%s\t%s\t%s\n", printer.name.c_str(), job.id, job.state.c_str(),
                        job.user.c_str(), job.name.c_str());
    }
    return kClientDone;
}

int RunCancel(ClientContext &context, std::string &error) {
    const ClientOptions &options = context.options;
    if ((options.jobId > 0) == options.allJobs) {
        error = "cancel takes either -j JOB-ID or -a";
        return kClientUsage;
    }
    std::vector<PrinterEntry> printers;
    if (!ChosenPrinters(context, options.allJobs, printers, error)) return kClientFailed;
    for (const PrinterEntry &printer : printers) {
        const bool done = options.allJobs ? CancelEveryJob(context, printer, error)
                                          : CancelJob(context, printer, options.jobId, error);
        if (!done) return kClientFailed;
    }
    return kClientDone;
}

}  // namespace qzout
