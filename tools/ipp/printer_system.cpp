// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/printer_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/ipp/device_policy.h"
#include "tools/ipp/document_filter.h"
#include "tools/ipp/job_files_device.h"
#include "tools/ipp/job_recovery.h"
#include "tools/ipp/local_socket.h"
#include "tools/ipp/printer_driver.h"
#include "tools/ipp/printer_formats.h"
#include "tools/ipp/request_guard.h"
#include "tools/ipp/service_watchdog.h"
#include "tools/ipp/state_saver.h"

namespace qzout {
namespace {

constexpr std::string_view kVersion = QZ_PROJECT_VERSION;
constexpr const char *kStateFile = "/qzprinter.state";
constexpr const char *kLogFile = "/qzprinter.log";
// No log page: PAPPL shows it to every visitor (client addresses, job
// names, spool paths). The log is the operator's, in the state folder or
// the journal.
constexpr pappl_soptions_t kOptions = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE;
constexpr const char *kAuthScheme = "Basic";
constexpr const char *kPamFolder = "/etc/pam.d/";
constexpr const char *kPreferredAuthService = "cups";
constexpr const char *kFallbackAuthService = "login";
constexpr const char *kAvahiSocket = "/run/avahi-daemon/socket";
constexpr const char *kTlsFolder = "/tls";
// PAPPL keeps one old log beside the current one.
constexpr std::size_t kMaxLogBytes = std::size_t{16} * 1024 * 1024;
constexpr mode_t kPrivateFiles = 077;

// Without a footer PAPPL's printer pages crash the server: it is always set.
std::string FooterHtml() {
    return "qzoutput " + std::string(kVersion) +
           " &middot; the printer application of the Qzoutput Inkjet driver: PWG raster, JPEG, PNG, "
           "PDF and PostScript, printed driverless";
}

struct SystemDeleter {
    void operator()(pappl_system_t *system) const { papplSystemDelete(system); }
};

// `path` and the folders above it that are missing, each for the server alone.
bool MakeFolder(const std::string &path, std::string &error) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
    error = "cannot make " + path + ": " + std::strerror(errno);
    return false;
}

bool Exists(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

bool IsLoopbackName(const std::string &name) {
    return name == "localhost" || name == "::1" || name == "[::1]" || name.rfind("127.", 0) == 0;
}

// The jobfiles folders the command line's printers name.
std::vector<std::string> JobFilesFolders(const ServerConfig &config) {
    std::vector<std::string> folders;
    const std::string prefix = std::string(kJobFilesScheme) + "://";
    for (const PrinterSpec &entry : config.printers) {
        if (entry.deviceUri.rfind(prefix, 0) != 0) continue;
        std::string folder = entry.deviceUri.substr(prefix.size());
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (!folder.empty() && folder.front() == '/') folders.push_back(folder);
    }
    return folders;
}

void LogRecovery(pappl_system_t *system, const Recovery &recovery) {
    for (const RecoveredJob &job : recovery.jobs)
        papplLog(
            system, PAPPL_LOGLEVEL_WARN,
            "Job %d on printer %s did not finish before the server stopped (job-state %d): marked aborted",
            job.id, job.printer.c_str(), job.state);
    for (const std::string &path : recovery.removed)
        papplLog(system, PAPPL_LOGLEVEL_INFO, "Removed %s, left by a job that did not finish", path.c_str());
    for (const std::string &error : recovery.errors)
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "%s", error.c_str());
}

// PAPPL 1.3.1 opens DNS-SD through avahi and logs its errors when no
// daemon runs: the log says once, plainly, what that means.
void LogAdvertising(pappl_system_t *system, const ServerConfig &config) {
    if (!Exists(kAvahiSocket)) {
        papplLog(system, PAPPL_LOGLEVEL_WARN,
                 "No DNS-SD daemon runs (no %s): the printers are not advertised; clients reach them at "
                 "ipp://%s:%d/ipp/print/NAME",
                 kAvahiSocket, config.listen.c_str(), config.port);
    }
}

// The printers' driver data, filled only for devices the printer's maker
// may use. The operator's printers (the kept state and the command line,
// made before the server runs) may use any; once it runs, a printer comes
// from a client and a device that writes files is refused. PAPPL 1.3.1
// asks nothing about Create-Printer from the local socket (request_guard.h)
// and its device check lets any writable file: path through, but it makes
// every printer through this callback, whose refusal fails the creation.
struct DeviceGate {
    DriverTable *drivers = nullptr;
    std::atomic<bool> running{false};
};

bool GatedDriverData(pappl_system_t *system, const char *driverName, const char *deviceUri,
                     const char *deviceId, pappl_pr_driver_data_t *driverData, ipp_t **driverAttributes,
                     void *data) {
    auto *gate = static_cast<DeviceGate *>(data);
    if (gate->running && (deviceUri == nullptr || !ClientMayUseDevice(deviceUri))) {
        papplLog(
            system, PAPPL_LOGLEVEL_WARN,
            "A printer on the device %s was refused: a client may give socket, usb, ipp, ipps, dnssd or snmp "
            "devices; printers on file devices come from the server's command line",
            deviceUri != nullptr ? deviceUri : "(none)");
        return false;
    }
    return FillDriverData(system, driverName, deviceUri, deviceId, driverData, driverAttributes,
                          gate->drivers);
}

// PAPPL's own JPEG and PNG decoding, where a picture still reaches it,
// bounded by the same picture limit (its memory counted at 4 bytes a
// pixel); set after the kept state, which holds PAPPL's last limit.
void LimitPapplImages(pappl_system_t *system, const ServerLimits &limits) {
    constexpr std::int64_t kBytesPerPixel = 4;
    constexpr int kMaxSide = 65535;
    papplSystemSetMaxImageSize(system, static_cast<std::size_t>(limits.maxImagePixels * kBytesPerPixel),
                               kMaxSide, kMaxSide);
}

void SetVersion(pappl_system_t *system) {
    pappl_version_t version{};
    std::snprintf(version.name, sizeof version.name, "qzprinter");
    std::snprintf(version.sversion, sizeof version.sversion, "%s", kVersion.data());
    unsigned short *part = version.version;
    // Parts the text lacks stay zero, because the struct was zeroed above: "2.5" would give 2, 5,
    // 0.
    std::sscanf(kVersion.data(), "%hu.%hu.%hu", &part[0], &part[1], &part[2]);
    papplSystemSetVersions(system, 1, &version);
}

bool AddPrinters(pappl_system_t *system, const ServerConfig &config, std::string &error) {
    for (const PrinterSpec &entry : config.printers) {
        const std::string resource = "/ipp/print/" + entry.name;
        // A printer the loaded state already holds at this path keeps its own driver and device;
        // those of the entry are not applied.
        if (papplSystemFindPrinter(system, resource.c_str(), 0, nullptr) != nullptr) continue;
        pappl_printer_t *printer = papplPrinterCreate(system, 0, entry.name.c_str(), entry.driver.c_str(),
                                                      nullptr, entry.deviceUri.c_str());
        if (printer == nullptr) {
            error = "cannot add the printer " + entry.name + " (driver " + entry.driver + ", device " +
                    entry.deviceUri + ")";
            return false;
        }
        // An ID of 0 means that no default is set, so the first printer added becomes the default
        // unless the state brought one.
        if (papplSystemGetDefaultPrinterID(system) == 0)
            papplSystemSetDefaultPrinterID(system, papplPrinterGetID(printer));
    }
    return true;
}

}  // namespace

bool ParsePrinterSpec(std::string_view text, PrinterSpec &entry, std::string &error) {
    const std::size_t first = text.find(',');
    // Without a first comma the second is npos too, so the test below needs to look at the second
    // only for missing commas.
    const std::size_t second = first == std::string_view::npos ? first : text.find(',', first + 1);
    // After the missing commas come the empty fields in turn: name, driver, URI.
    if (second == std::string_view::npos || first == 0 || second == first + 1 || second + 1 == text.size()) {
        error = "--printer " + std::string(text) + ": expected NAME,DRIVER,DEVICE-URI";
        return false;
    }
    entry.name = text.substr(0, first);
    // For "office,qzoutput_standard,file:/tmp/out" the commas are at 6 and 24, so the driver is
    // the 17 characters from 7 on. Commas after the second stay in the URI.
    entry.driver = text.substr(first + 1, second - first - 1);
    entry.deviceUri = text.substr(second + 1);
    return true;
}

std::string DefaultAuthService() {
    return Exists(std::string(kPamFolder) + kPreferredAuthService) ? kPreferredAuthService
                                                                   : kFallbackAuthService;
}

bool RunServer(const ServerConfig &config, std::string &error) {
    // The state, the TLS keys, the spool and the log are the server's alone.
    umask(kPrivateFiles);
    if (!MakeFolder(config.stateDir, error)) return false;
    const std::string spool = config.spoolDir.empty() ? config.stateDir + "/spool" : config.spoolDir;
    if (!MakeFolder(spool, error)) return false;
    const std::string log = config.logFile.empty() ? config.stateDir + kLogFile : config.logFile;
    std::string statePath = config.stateDir + kStateFile;
    // PAPPL 1.3.1 leaves the server's TLS key and certificate to libcups,
    // which makes them in CUPS's own /etc/cups/ssl: they are kept in the
    // state instead, made there (0600 under the umask) at the first TLS
    // client.
    const std::string tlsFolder = config.stateDir + kTlsFolder;
    if (config.tls && !MakeFolder(tlsFolder, error)) return false;
    const Recovery recovery = RecoverUnfinishedJobs(statePath, spool, JobFilesFolders(config));
    SetServerLimits(config.limits);

    const std::string authService = config.authService.empty() ? DefaultAuthService() : config.authService;
    const pappl_soptions_t options = kOptions | (config.tls ? 0 : PAPPL_SOPTIONS_NO_TLS);
    const std::unique_ptr<pappl_system_t, SystemDeleter> system(
        papplSystemCreate(options, kSystemName.data(), config.port, "_print,_universal", spool.c_str(),
                          log.c_str(), config.logLevel, authService.c_str(), false));
    if (!system) {
        error = "cannot create the printer application's system";
        return false;
    }
    LogRecovery(system.get(), recovery);
    papplSystemSetMaxLogSize(system.get(), kMaxLogBytes);
    // Announced on the loopback interface only when only loopback is
    // listened on (PAPPL does so for the host name localhost).
    if (IsLoopbackName(config.listen)) papplSystemSetHostName(system.get(), "localhost");
    if (!papplSystemAddListeners(system.get(), config.listen.c_str())) {
        error = "cannot listen on " + config.listen + " port " + std::to_string(config.port);
        return false;
    }
    if (!IsLoopbackName(config.listen) && !config.tls)
        papplLog(
            system.get(), PAPPL_LOGLEVEL_WARN,
            "Listening on %s beyond loopback without --tls: other machines may only ask about the "
            "printers (PAPPL wants TLS for printing from beyond loopback, and administration needs TLS and "
            "a password)",
            config.listen.c_str());
    bool grouped = false;
    if (!config.socketPath.empty() &&
        !ListenLocally(system.get(), config.socketPath, config.adminGroup, grouped, error))
        return false;
    if (!config.socketPath.empty())
        papplLog(system.get(), PAPPL_LOGLEVEL_INFO, "Administrators connect to %s (%s)",
                 config.socketPath.c_str(),
                 grouped ? ("root and the group " + config.adminGroup).c_str() : "this server's user alone");
    const GuardSettings guard{config.adminGroup, authService};
    papplSystemSetAdminGroup(system.get(), config.adminGroup.c_str());
    papplSystemSetAuthCallback(system.get(), kAuthScheme, GuardRequest, const_cast<GuardSettings *>(&guard));
    AddWebGuards(system.get());
    LogAdvertising(system.get(), config);

    AddJobFilesScheme();
    const std::string footer = FooterHtml();
    papplSystemSetFooterHTML(system.get(), footer.c_str());
    SetVersion(system.get());
    DriverTable drivers;
    DeviceGate gate;
    gate.drivers = &drivers;
    papplSystemSetPrinterDrivers(system.get(), drivers.Count(), drivers.List(), nullptr, nullptr,
                                 GatedDriverData, &gate);
    // The picture filter reads pictures within the server's picture limit,
    // and never beyond what the readers take for a page.
    PictureFilterConfig pictures;
    pictures.limits.maxPixels = std::min(config.limits.maxImagePixels, PictureLimits{}.maxPixels);
    AddDocumentFilters(system.get(), pictures);
    papplSystemSetMIMECallback(system.get(), DetectDocumentFormat, nullptr);

    papplSystemLoadState(system.get(), statePath.c_str());
    LimitPapplImages(system.get(), config.limits);
    if (!AddPrinters(system.get(), config, error)) return false;
    StateSaver saver(system.get(), statePath);
    gate.running = true;
    if (config.tls) {
        char host[256] = "";
        papplSystemGetHostName(system.get(), host, sizeof host);
        cupsSetServerCredentials(tlsFolder.c_str(), host[0] != '\0' ? host : "localhost", 1);
    }
    ServiceNotices notices;
    AddServiceWatchdog(system.get(), notices);
    papplSystemRun(system.get());
    saver.Flush();
    if (!config.socketPath.empty()) unlink(config.socketPath.c_str());
    return true;
}

}  // namespace qzout
