// SPDX-License-Identifier: Apache-2.0
// The commands of qzout, one file each, and how they report.
#pragma once

#include <string>

namespace qzout {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFault = 1;  // refused, failed, or a malformed stream
inline constexpr int kExitUsage = 2;

// qzout print / inspect: argv[0] is the command's name, the options follow.
int Print(int argc, char **argv);
int Inspect(int argc, char **argv);
// qzout modes: lists the named print modes.
int ListModes();

// qzout --help: the usage text and the named modes on standard output.
int Help();

// Reports a usage error on standard error; returns kExitUsage.
int Usage(const std::string &error);
// Reports a refusal or failure on standard error; returns kExitFault.
int Fail(const std::string &error);

}  // namespace qzout
