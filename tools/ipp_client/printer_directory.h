// SPDX-License-Identifier: Apache-2.0
// The server's system and printers as a client sees them: one
// Get-System-Attributes request for the system's state, its default
// printer and its configured printers (system-configured-printers), each
// with its id, name, URI and state. The printers' own printer-id attribute
// is 0 for every printer in PAPPL 1.3.1, so the ids are taken from the
// system's list, which has them right.
#pragma once

#include <string>
#include <vector>

#include "tools/ipp_client/ipp_session.h"

namespace qzout {

struct PrinterEntry {
    std::string name;
    int id = 0;
    std::string uri;       // xri-uri of printer-xri-supported, the first
    std::string resource;  // its path: /ipp/print/NAME
    std::string state;     // idle, processing, stopped
    std::string reasons;   // printer-state-reasons, comma-separated
    std::string message;   // printer-state-message
    bool accepting = false;
};

struct SystemView {
    std::string state;    // idle, processing, stopped
    std::string reasons;  // system-state-reasons, comma-separated
    int defaultId = 0;    // system-default-printer-id; 0 for none
    std::vector<PrinterEntry> printers;
};

// The system as the server describes it; false with the server's message.
bool ReadSystem(IppSession &session, SystemView &system, std::string &error);

// The printer called `name`, or with an empty name the default printer;
// false with a message naming what was not found.
bool FindPrinter(IppSession &session, const std::string &name, PrinterEntry &printer, std::string &error);

}  // namespace qzout
