// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp_client/device_listing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pappl/pappl.h>

#include <array>
#include <chrono>
#include <string_view>

#include "tools/ipp_client/printable_text.h"

namespace qzout {
namespace {

// A kind of device and how long its listing may take at most.
struct DeviceKind {
    std::string_view name;
    pappl_devtype_t types;
    int seconds;
};

constexpr DeviceKind kLocalKinds[] = {
    {"local (USB)", PAPPL_DEVTYPE_LOCAL, 30},
    {"DNS-SD", PAPPL_DEVTYPE_DNS_SD, 30},
};
constexpr DeviceKind kSnmpKind = {"SNMP", PAPPL_DEVTYPE_SNMP, 60};
constexpr char kFieldEnd = '\t';
constexpr char kRecordEnd = '\n';

// In the child: each device as three printable fields and a line end.
bool WriteDevice(const char *info, const char *uri, const char *id, void *pipe) {
    std::string record = Printable(uri == nullptr ? "" : uri) + kFieldEnd +
                         Printable(info == nullptr ? "" : info) + kFieldEnd +
                         Printable(id == nullptr ? "" : id) + kRecordEnd;
    const int fd = *static_cast<int *>(pipe);
    for (std::string_view rest = record; !rest.empty();) {
        const ssize_t wrote = write(fd, rest.data(), rest.size());
        if (wrote <= 0) return true;  // the parent stopped listening: stop
        rest.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return false;  // false: go on listing
}

void IgnoreError(const char *, void *) {}

[[noreturn]] void ListInChild(const DeviceKind &kind, int fd) {
    // PAPPL's assertion message and its own complaints are not the
    // client's output.
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDERR_FILENO);
    papplDeviceList(kind.types, WriteDevice, &fd, IgnoreError, nullptr);
    _exit(0);
}

void ParseRecords(std::string_view text, std::vector<FoundDevice> &devices) {
    while (!text.empty()) {
        const std::size_t end = text.find(kRecordEnd);
        if (end == std::string_view::npos) break;  // a record cut short by the child's death
        std::string_view record = text.substr(0, end);
        text.remove_prefix(end + 1);
        const std::size_t first = record.find(kFieldEnd);
        const std::size_t second =
            first == std::string_view::npos ? first : record.find(kFieldEnd, first + 1);
        if (second == std::string_view::npos) continue;
        devices.push_back(FoundDevice{std::string(record.substr(0, first)),
                                      std::string(record.substr(first + 1, second - first - 1)),
                                      std::string(record.substr(second + 1))});
    }
}

// Reads the child's pipe to its end or the kind's time; false on time out.
bool ReadAll(int fd, int seconds, std::string &text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::array<char, 4096> buffer{};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd watched{fd, POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

void ListKind(const DeviceKind &kind, DeviceListing &listing) {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        listing.unavailable.push_back(std::string(kind.name) + ": no pipe");
        return;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        ListInChild(kind, ends[1]);
    }
    close(ends[1]);
    if (child < 0) {
        close(ends[0]);
        listing.unavailable.push_back(std::string(kind.name) + ": cannot start a process");
        return;
    }
    std::string text;
    const bool finished = ReadAll(ends[0], kind.seconds, text);
    close(ends[0]);
    if (!finished) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ParseRecords(text, listing.devices);
    if (!finished)
        listing.unavailable.push_back(std::string(kind.name) + ": not done within " +
                                      std::to_string(kind.seconds) + " s");
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        listing.unavailable.push_back(std::string(kind.name) +
                                      (kind.types == PAPPL_DEVTYPE_DNS_SD
                                           ? ": not available (is avahi-daemon running?)"
                                           : ": the listing failed"));
}

}  // namespace

DeviceListing ListDevices(bool withSnmp) {
    DeviceListing listing;
    for (const DeviceKind &kind : kLocalKinds) ListKind(kind, listing);
    if (withSnmp) ListKind(kSnmpKind, listing);
    return listing;
}

}  // namespace qzout
