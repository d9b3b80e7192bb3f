// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/printer_system.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "tools/ipp/document_filter.h"
#include "tools/ipp/job_files_device.h"
#include "tools/ipp/printer_driver.h"
#include "tools/ipp/printer_formats.h"
#include "tools/ipp/state_saver.h"

namespace qzout {
namespace {

constexpr std::string_view kVersion = QZ_PROJECT_VERSION;
constexpr const char *kStateFile = "/qzprinter.state";
constexpr const char *kLogFile = "/qzprinter.log";
constexpr pappl_soptions_t kOptions =
    PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG;

// Without a footer PAPPL's printer pages crash the server: it is always set.
std::string FooterHtml() {
    return "qzoutput " + std::string(kVersion) +
           " &middot; the printer application of the Qzoutput Inkjet driver: PWG raster, JPEG, PNG, "
           "PDF and PostScript, printed driverless";
}

struct SystemDeleter {
    void operator()(pappl_system_t *system) const { papplSystemDelete(system); }
};

bool MakeFolder(const std::string &path, std::string &error) {
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
    error = "cannot make " + path + ": " + std::strerror(errno);
    return false;
}

void SetVersion(pappl_system_t *system) {
    pappl_version_t version{};
    std::snprintf(version.name, sizeof version.name, "qzprinter");
    std::snprintf(version.sversion, sizeof version.sversion, "%s", kVersion.data());
    unsigned short *part = version.version;
    std::sscanf(kVersion.data(), "%hu.%hu.%hu", &part[0], &part[1], &part[2]);
    papplSystemSetVersions(system, 1, &version);
}

bool AddPrinters(pappl_system_t *system, const ServerConfig &config, std::string &error) {
    for (const PrinterSpec &entry : config.printers) {
        const std::string resource = "/ipp/print/" + entry.name;
        if (papplSystemFindPrinter(system, resource.c_str(), 0, nullptr) != nullptr) continue;
        pappl_printer_t *printer = papplPrinterCreate(system, 0, entry.name.c_str(), entry.driver.c_str(),
                                                      nullptr, entry.deviceUri.c_str());
        if (printer == nullptr) {
            error = "cannot add the printer " + entry.name + " (driver " + entry.driver + ", device " +
                    entry.deviceUri + ")";
            return false;
        }
        if (papplSystemGetDefaultPrinterID(system) == 0)
            papplSystemSetDefaultPrinterID(system, papplPrinterGetID(printer));
    }
    return true;
}

}  // namespace

bool ParsePrinterSpec(std::string_view text, PrinterSpec &entry, std::string &error) {
    const std::size_t first = text.find(',');
    const std::size_t second = first == std::string_view::npos ? first : text.find(',', first + 1);
    if (second == std::string_view::npos || first == 0 || second == first + 1 || second + 1 == text.size()) {
        error = "--printer " + std::string(text) + ": expected NAME,DRIVER,DEVICE-URI";
        return false;
    }
    entry.name = text.substr(0, first);
    entry.driver = text.substr(first + 1, second - first - 1);
    entry.deviceUri = text.substr(second + 1);
    return true;
}

bool RunServer(const ServerConfig &config, std::string &error) {
    if (!MakeFolder(config.stateDir, error)) return false;
    const std::string spool = config.spoolDir.empty() ? config.stateDir + "/spool" : config.spoolDir;
    if (!MakeFolder(spool, error)) return false;
    const std::string log = config.logFile.empty() ? config.stateDir + kLogFile : config.logFile;
    std::string statePath = config.stateDir + kStateFile;

    const pappl_soptions_t options = kOptions | (config.tls ? 0 : PAPPL_SOPTIONS_NO_TLS);
    const std::unique_ptr<pappl_system_t, SystemDeleter> system(
        papplSystemCreate(options, kSystemName.data(), config.port, "_print,_universal", spool.c_str(),
                          log.c_str(), config.logLevel, nullptr, false));
    if (!system) {
        error = "cannot create the printer application's system";
        return false;
    }
    if (!papplSystemAddListeners(system.get(), config.listen.c_str())) {
        error = "cannot listen on " + config.listen + " port " + std::to_string(config.port);
        return false;
    }
    AddJobFilesScheme();
    const std::string footer = FooterHtml();
    papplSystemSetFooterHTML(system.get(), footer.c_str());
    SetVersion(system.get());
    DriverTable drivers;
    papplSystemSetPrinterDrivers(system.get(), drivers.Count(), drivers.List(), nullptr, nullptr,
                                 FillDriverData, &drivers);
    // The picture filter's limits; the server's configuration sets them here.
    PictureFilterConfig pictures;
    AddDocumentFilters(system.get(), pictures);
    papplSystemSetMIMECallback(system.get(), DetectDocumentFormat, nullptr);

    papplSystemLoadState(system.get(), statePath.c_str());
    if (!AddPrinters(system.get(), config, error)) return false;
    StateSaver saver(system.get(), statePath);
    papplSystemRun(system.get());
    saver.Flush();
    return true;
}

}  // namespace qzout
