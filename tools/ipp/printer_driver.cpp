// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/printer_driver.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstring>

#include "tools/ipp/printer_formats.h"
#include "tools/ipp/raster_callbacks.h"

namespace qzout {
namespace {

constexpr int kBandHeight = 16;  // the default bands, which the drivers print
constexpr const char *kMediaSource = "main";
constexpr const char *kMediaType = "stationery";
constexpr int kPagesPerMinute = 1;

// Cuts text to N - 1 characters and always terminates it: an array of 4 takes "abc" from "abcdef".
template <std::size_t N>
void CopyText(char (&to)[N], std::string_view text) {
    const std::size_t count = std::min(N - 1, text.size());
    std::memcpy(to, text.data(), count);
    to[count] = '\0';
}

std::string Capitalised(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

pappl_media_col_t MediaCol(const MediaSize &size) {
    pappl_media_col_t media{};
    // The name is copied first because pwgMediaForPWG needs a terminated string; a name it does
    // not know leaves width and length zero.
    CopyText(media.size_name, size.pwgName);
    CopyText(media.source, kMediaSource);
    CopyText(media.type, kMediaType);
    // The size as PWG names it; the margins as the paper table has them.
    const pwg_media_t *pwg = pwgMediaForPWG(media.size_name);
    media.size_width = pwg != nullptr ? pwg->width : 0;
    media.size_length = pwg != nullptr ? pwg->length : 0;
    const PaperMargins &margins = size.paper->margins;
    media.left_margin = MarginHundredthsMm(margins.left);
    media.right_margin = MarginHundredthsMm(margins.right);
    media.top_margin = MarginHundredthsMm(margins.top);
    media.bottom_margin = MarginHundredthsMm(margins.bottom);
    return media;
}

// Expects at least one resolution, as back() on an empty list is undefined; the DriverTable
// constructor leaves out drivers without one.
void FillResolutions(const DriverOffer &offer, pappl_pr_driver_data_t &data) {
    data.num_resolution = 0;
    for (const int dpi : offer.resolutions) {
        if (data.num_resolution == PAPPL_MAX_RESOLUTION) break;
        data.x_resolution[data.num_resolution] = dpi;
        data.y_resolution[data.num_resolution] = dpi;
        ++data.num_resolution;
    }
    const bool hasDefault =
        std::count(offer.resolutions.begin(), offer.resolutions.end(), kDefaultResolution);
    // The list rises, so when it lacks the usual default the highest offered resolution takes its
    // place.
    data.x_default = data.y_default = hasDefault ? kDefaultResolution : offer.resolutions.back();
}

// Expects at least one size, which the DriverTable constructor sees to.
void FillMedia(const DriverOffer &offer, pappl_pr_driver_data_t &data) {
    data.num_media = 0;
    for (const MediaSize *size : offer.sizes) {
        if (data.num_media == PAPPL_MAX_MEDIA) break;
        // PAPPL's array holds plain pointers, so each name must be null-terminated and long-lived;
        // the literals in the PWG name table are both.
        data.media[data.num_media++] = size->pwgName.data();
    }
    data.media_default = MediaCol(*offer.sizes.front());
    // One value serves two sides, so the larger margin is taken: 318 on the left and 424 on the
    // right give 424.
    data.left_right = std::max(data.media_default.left_margin, data.media_default.right_margin);
    data.bottom_top = std::max(data.media_default.bottom_margin, data.media_default.top_margin);
    data.num_source = 1;
    data.source[0] = kMediaSource;
    data.media_ready[0] = data.media_default;
    data.num_type = 1;
    data.type[0] = kMediaType;
}

void FillColour(const DriverOffer &offer, pappl_pr_driver_data_t &data) {
    // Both raster types are offered whatever the mode, even one with a single plane; only the
    // colour modes below depend on the offer.
    data.raster_types = PAPPL_PWG_RASTER_TYPE_SGRAY_8 | PAPPL_PWG_RASTER_TYPE_SRGB_8;
    data.color_supported = PAPPL_COLOR_MODE_MONOCHROME;
    if (offer.oneBit) data.color_supported |= PAPPL_COLOR_MODE_BI_LEVEL;
    if (offer.colour) data.color_supported |= PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR;
    data.color_default = offer.colour ? PAPPL_COLOR_MODE_AUTO : PAPPL_COLOR_MODE_MONOCHROME;
}

// The inks of the job's planes as supplies. The printer does not report its
// ink levels: each is unknown.
struct Ink {
    // Matched by exact case: 'C' is cyan, 'c' light cyan.
    char letter;
    pappl_supply_color_t colour;
    const char *description;
};
constexpr Ink kInks[] = {
    {'C', PAPPL_SUPPLY_COLOR_CYAN, "Cyan ink"},
    {'M', PAPPL_SUPPLY_COLOR_MAGENTA, "Magenta ink"},
    {'Y', PAPPL_SUPPLY_COLOR_YELLOW, "Yellow ink"},
    {'K', PAPPL_SUPPLY_COLOR_BLACK, "Black ink"},
    {'c', PAPPL_SUPPLY_COLOR_LIGHT_CYAN, "Light cyan ink"},
    {'m', PAPPL_SUPPLY_COLOR_LIGHT_MAGENTA, "Light magenta ink"},
    {'R', PAPPL_SUPPLY_COLOR_NO_COLOR, "Red ink"},
    {'G', PAPPL_SUPPLY_COLOR_GREEN, "Green ink"},
};
constexpr int kUnknownLevel = -1;

// PAPPL's status callback: the supplies of the printer's inks.
bool ReportSupplies(pappl_printer_t *printer) {
    const PrinterDriver *driver = DriverOf(printer);
    if (driver == nullptr) return false;
    pappl_supply_t supplies[kMaxPlanes]{};
    int count = 0;
    for (const char letter : PlaneLetters(driver->offer.format.planeCount)) {
        for (const Ink &ink : kInks) {
            // The count test keeps supplies within its kMaxPlanes entries. A plane letter with no
            // ink in the table adds no supply.
            if (ink.letter != letter || count == kMaxPlanes) continue;
            pappl_supply_t &supply = supplies[count++];
            supply.color = ink.colour;
            CopyText(supply.description, ink.description);
            supply.is_consumed = true;
            supply.level = kUnknownLevel;
            supply.type = PAPPL_SUPPLY_TYPE_INK;
        }
    }
    papplPrinterSetSupplies(printer, count, supplies);
    return true;
}

// What IPP Everywhere asks of every printer that PAPPL leaves to the
// driver: one rendering intent (the host's separation), no preferred
// attributes, and the back side of a sheet as it is (there is no duplex).
ipp_t *EverywhereAttributes() {
    // Each call makes a new set, which passes to the caller through FillDriverData's attributes
    // pointer.
    ipp_t *attributes = ippNew();
    ippAddString(attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr,
                 "auto");
    ippAddString(attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported", nullptr,
                 "auto");
    ippAddString(attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "pwg-raster-document-sheet-back", nullptr,
                 "normal");
    ippAddBoolean(attributes, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
    return attributes;
}

// Only writes the message to the log; nothing is sent to the device.
void Identify(pappl_printer_t *printer, pappl_identify_actions_t, const char *message) {
    const char *name = papplPrinterGetName(printer);
    papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify-Printer for %s: %s", name != nullptr ? name : "",
                    message != nullptr ? message : "");
}

}  // namespace

DriverTable::DriverTable() {
    for (const NamedMode &mode : NamedModes()) {
        PrinterDriver driver;
        driver.mode = &mode;
        driver.name = std::string(kDriverPrefix) + std::string(mode.name);
        driver.description =
            std::string(kMakeAndModel) + ", " + std::string(mode.name) + ": " + std::string(mode.description);
        driver.makeAndModel = std::string(kMakeAndModel) + " " + Capitalised(mode.name);
        driver.offer = OfferOf(mode.mode, kBandHeight);
        driver.locks = &locks_;
        if (driver.offer.sizes.empty() || driver.offer.resolutions.empty()) continue;
        drivers_.push_back(std::move(driver));
    }
    for (PrinterDriver &driver : drivers_)
        list_.push_back(pappl_pr_driver_t{driver.name.c_str(), driver.description.c_str(), nullptr, &driver});
}

const PrinterDriver *DriverTable::Find(std::string_view name) const {
    for (const PrinterDriver &driver : drivers_)
        if (driver.name == name) return &driver;
    return nullptr;
}

bool FillDriverData(pappl_system_t *system, const char *driver_name, const char *, const char *,
                    pappl_pr_driver_data_t *data, ipp_t **attributes, void *table) {
    if (driver_name == nullptr || data == nullptr || table == nullptr) return false;
    const PrinterDriver *driver = static_cast<const DriverTable *>(table)->Find(driver_name);
    if (driver == nullptr) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "No driver called %s", driver_name);
        return false;
    }
    data->extension = const_cast<PrinterDriver *>(driver);
    data->identify_cb = Identify;
    data->status_cb = ReportSupplies;
    data->has_supplies = true;
    data->rstartjob_cb = StartRasterJob;
    data->rstartpage_cb = StartRasterPage;
    data->rwriteline_cb = WriteRasterLine;
    data->rendpage_cb = EndRasterPage;
    data->rendjob_cb = EndRasterJob;
    data->format = kPrinterCommandsType;
    CopyText(data->make_and_model, driver->makeAndModel);
    data->ppm = kPagesPerMinute;
    data->ppm_color = driver->offer.colour ? kPagesPerMinute : 0;
    data->kind = PAPPL_KIND_DOCUMENT | PAPPL_KIND_PHOTO | PAPPL_KIND_ENVELOPE;
    // IPP Everywhere asks for a default of 3 to 6: portrait, which places
    // a page as none does (print_scaling.h).
    data->orient_default = IPP_ORIENT_PORTRAIT;
    data->quality_default = IPP_QUALITY_NORMAL;
    data->content_default = PAPPL_CONTENT_AUTO;
    data->scaling_default = PAPPL_SCALING_AUTO;
    data->sides_supported = PAPPL_SIDES_ONE_SIDED;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    FillColour(driver->offer, *data);
    FillResolutions(driver->offer, *data);
    FillMedia(driver->offer, *data);
    if (attributes != nullptr) *attributes = EverywhereAttributes();
    return true;
}

const PrinterDriver *DriverOf(pappl_printer_t *printer) {
    if (printer == nullptr) return nullptr;
    // PAPPL copies the driver data into this local, but the extension in it still points to the
    // table's entry, so the result outlives the copy.
    pappl_pr_driver_data_t data;
    if (papplPrinterGetDriverData(printer, &data) == nullptr) return nullptr;
    return static_cast<const PrinterDriver *>(data.extension);
}

}  // namespace qzout
