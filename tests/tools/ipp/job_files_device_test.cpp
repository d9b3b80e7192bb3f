// SPDX-License-Identifier: Apache-2.0
// A job's file name is made from the printer's name as a plain file name:
// no path, no hidden file, bounded, whatever the name holds.
#include "tools/ipp/job_files_device.h"

#include <gtest/gtest.h>

namespace qzout {
namespace {

TEST(JobFileName, APrinterNameIsNeverAPath) {
    const struct {
        std::string printer;
        int job;
        int attempt;
        std::string name;
    } cases[] = {
        {"qz", 7, 1, "qz-7.prn"},
        {"qz", 7, 3, "qz-7-3.prn"},
        {"office_2.a-b", 12, 1, "office_2.a-b-12.prn"},
        {"../../../../../tmp/x", 1, 1, "_._.._.._.._.._tmp_x-1.prn"},
        {"a/b", 2, 1, "a_b-2.prn"},
        {".qzjob-abc", 3, 1, "_qzjob-abc-3.prn"},
        {"..", 4, 1, "_.-4.prn"},
        {"", 5, 1, "printer-5.prn"},
        {"caf\xc3\xa9 printer", 6, 1, "caf___printer-6.prn"},
        {std::string(200, 'p'), 8, 1, std::string(kMaxPrinterPart, 'p') + "-8.prn"},
    };
    for (const auto &row : cases) {
        const std::string name = JobFileName(row.printer, row.job, row.attempt);
        EXPECT_EQ(name, row.name) << row.printer;
        EXPECT_EQ(name.find('/'), std::string::npos) << row.printer;
    }
}

}  // namespace
}  // namespace qzout
