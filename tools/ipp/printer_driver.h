// SPDX-License-Identifier: Apache-2.0
// The printer application's drivers: one per named print mode (the table
// qzout modes shows), each advertised as an IPP Everywhere printer with the
// resolutions and paper sizes its mode prints (tools/ipp/driver_offer.h),
// sgray_8 and srgb_8 raster,
// print-color-mode, print-quality, media, media-source and copies.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

#include "tools/ipp/driver_offer.h"
#include "tools/ipp/printer_locks.h"
#include "tools/modes/print_modes.h"

namespace qzout {

inline constexpr std::string_view kDriverPrefix = "qzoutput_";
inline constexpr std::string_view kMakeAndModel = "Qzoutput Inkjet";

// One driver: its mode and what it offers; PAPPL keeps a pointer to it as
// the printer's driver extension, so it lives as long as the system.
struct PrinterDriver {
    const NamedMode *mode = nullptr;
    std::string name;         // "qzoutput_standard"
    std::string description;  // "Qzoutput Inkjet, six inks, black nine-level"
    // "Qzoutput Inkjet Standard": printer-make-and-model, which a driverless
    // PPD takes as its ModelName and NickName, so letters, digits and spaces
    // only (cupstestppd refuses a ModelName with parentheses).
    std::string makeAndModel;
    DriverOffer offer;
    PrinterLocks *locks = nullptr;  // the table's: one job at a time on each printer
};

// Every driver, and PAPPL's list of them (pointing into the drivers).
class DriverTable {
public:
    DriverTable();
    DriverTable(const DriverTable &) = delete;
    DriverTable &operator=(const DriverTable &) = delete;

    const std::vector<PrinterDriver> &Drivers() const { return drivers_; }
    const PrinterDriver *Find(std::string_view name) const;
    // PAPPL's list, valid while the table lives.
    pappl_pr_driver_t *List() { return list_.data(); }
    int Count() const { return static_cast<int>(list_.size()); }

private:
    PrinterLocks locks_;
    std::vector<PrinterDriver> drivers_;
    std::vector<pappl_pr_driver_t> list_;
};

// PAPPL's driver callback (data: the DriverTable): fills the driver data of
// the driver called `driver_name`.
bool FillDriverData(pappl_system_t *system, const char *driver_name, const char *device_uri,
                    const char *device_id, pappl_pr_driver_data_t *data, ipp_t **attributes, void *table);

// The driver of `printer` (its extension), or null for a printer whose
// driver is not one of these.
const PrinterDriver *DriverOf(pappl_printer_t *printer);

}  // namespace qzout
