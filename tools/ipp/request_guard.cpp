// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/request_guard.h"

#include <cstdlib>
#include <cstring>

#include "tools/ipp/access_policy.h"
#include "tools/ipp/device_policy.h"
#include "tools/ipp/password_check.h"
#include "tools/ipp/peer_identity.h"

namespace qzout {
namespace {

constexpr const char *kDeviceUriAttribute = "smi55357-device-uri";
constexpr const char *kWebChallenge = "Basic realm=\"qzprinter administration\"";

// The requester of `client`: signed in with a password when the request
// carries one (false when it carries a wrong one), else known by the
// socket table on loopback, else a stranger.
bool FindRequester(pappl_client_t *client, const GuardSettings &settings, Requester &requester) {
    http_t *http = papplClientGetHTTP(client);
    http_addr_t *peer = http != nullptr ? httpGetAddress(http) : nullptr;
    requester.loopback = peer != nullptr && httpAddrLocalhost(peer);
    requester.encrypted = papplClientIsEncrypted(client);
    const char *authorization = http != nullptr ? httpGetField(http, HTTP_FIELD_AUTHORIZATION) : nullptr;
    if (authorization != nullptr && *authorization != '\0') {
        BasicCredentials credentials;
        if (!ParseBasicAuthorization(authorization, credentials) ||
            !CheckPassword(settings.authService, credentials)) {
            papplLogClient(client, PAPPL_LOGLEVEL_WARN, "Sign-in refused: wrong user name or password");
            return false;
        }
        requester.signedIn = true;
        requester.knownUser = credentials.user;
        requester.administrator = IsAdministrator(credentials.user, settings.adminGroup);
        return true;
    }
    Endpoint ours, theirs;
    if (requester.loopback && EndpointsOf(httpGetFd(http), ours, theirs)) {
        if (const std::optional<uid_t> uid = LoopbackPeer(theirs, ours)) requester.knownUser = UserName(*uid);
    }
    return true;
}

// The job a request names by job-id (or job-uri's last part), on the
// client's printer.
pappl_job_t *JobOf(pappl_client_t *client, ipp_t *request) {
    pappl_printer_t *printer = papplClientGetPrinter(client);
    if (printer == nullptr) return nullptr;
    int id = 0;
    if (ipp_attribute_t *attribute = ippFindAttribute(request, "job-id", IPP_TAG_INTEGER)) {
        id = ippGetInteger(attribute, 0);
    } else if (ipp_attribute_t *uri = ippFindAttribute(request, "job-uri", IPP_TAG_URI)) {
        const char *text = ippGetString(uri, 0, nullptr);
        const char *slash = text != nullptr ? std::strrchr(text, '/') : nullptr;
        if (slash != nullptr) id = std::atoi(slash + 1);
    }
    return id > 0 ? papplPrinterFindJob(printer, id) : nullptr;
}

std::optional<std::string> OwnerOf(pappl_client_t *client, ipp_t *request) {
    pappl_job_t *job = JobOf(client, request);
    const char *owner = job != nullptr ? papplJobGetUsername(job) : nullptr;
    if (job == nullptr) return std::nullopt;
    return std::string(owner != nullptr ? owner : "");
}

// Get-Jobs of `user` alone: my-jobs set and the requesting user replaced.
void NarrowToOwnJobs(ipp_t *request, const std::string &user) {
    for (const char *name : {"my-jobs", "requesting-user-name"}) {
        while (ipp_attribute_t *attribute = ippFindAttribute(request, name, IPP_TAG_ZERO))
            ippDeleteAttribute(request, attribute);
    }
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, user.c_str());
}

// Create-Printer's device, when it names one a client may not use.
const char *RefusedDevice(ipp_t *request) {
    ipp_attribute_t *device = ippFindAttribute(request, kDeviceUriAttribute, IPP_TAG_ZERO);
    const char *uri = device != nullptr ? ippGetString(device, 0, nullptr) : nullptr;
    if (device == nullptr) return nullptr;
    if (uri == nullptr || !ClientMayUseDevice(uri)) return uri != nullptr ? uri : "(none)";
    return nullptr;
}

http_status_t StatusOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::kAllow:
            return HTTP_STATUS_CONTINUE;
        case Verdict::kSignIn:
            return HTTP_STATUS_UNAUTHORIZED;
        case Verdict::kRefuse:
            break;
    }
    return HTTP_STATUS_FORBIDDEN;
}

const char *Who(const Requester &requester) {
    return requester.knownUser ? requester.knownUser->c_str() : "an unknown remote client";
}

http_status_t GuardIpp(pappl_client_t *client, ipp_t *request, bool adminAsked, const Requester &requester) {
    const ipp_op_t operation = papplClientGetOperation(client);
    const Need need = NeedOf(operation, adminAsked);
    const std::optional<std::string> owner =
        need == Need::kJobOwner ? OwnerOf(client, request) : std::optional<std::string>();
    const Verdict verdict = Decide(need, requester, owner);
    if (verdict != Verdict::kAllow) {
        papplLogClient(client, PAPPL_LOGLEVEL_WARN, "%s refused to %s (%s)", ippOpString(operation),
                       Who(requester), verdict == Verdict::kSignIn ? "sign-in needed" : "not allowed");
        return StatusOf(verdict);
    }
    if (operation == IPP_OP_CREATE_PRINTER) {
        if (const char *device = RefusedDevice(request)) {
            papplLogClient(client, PAPPL_LOGLEVEL_WARN,
                           "Create-Printer refused: the device %s is not one a client may give (socket, usb, "
                           "ipp, ipps, dnssd, snmp); printers on file devices come from the command line",
                           device);
            return HTTP_STATUS_FORBIDDEN;
        }
    }
    // The owner of what is printed now, and whose jobs Get-Jobs lists, is
    // the user the kernel or PAM knows, not the name the request claims.
    if (requester.knownUser) papplClientSetUsername(client, requester.knownUser->c_str());
    if (need == Need::kListOwnJobs && !requester.administrator)
        NarrowToOwnJobs(request, *requester.knownUser);
    return HTTP_STATUS_CONTINUE;
}

// The page at /addprinter: printers are added by an administrator with
// the qzprinter command or IPP Create-Printer, not from the web, whose
// form PAPPL does not check (any device URI) and which aborts the server
// when no avahi daemon runs.
bool AddPrinterPage(pappl_client_t *client, void *) {
    if (papplClientGetMethod(client) == HTTP_STATE_POST) {
        cups_option_t *form = nullptr;
        const int fields = papplClientGetForm(client, &form);
        cupsFreeOptions(fields, form);
    }
    if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0)) return false;
    papplClientHTMLHeader(client, "Add Printer", 0);
    papplClientHTMLPuts(
        client,
        "<div class=\"content\"><div class=\"row\"><div class=\"col-12\">"
        "<h1 class=\"title\">Add Printer</h1>"
        "<p>Printers are not added from the web interface. An administrator adds one with "
        "<code>qzprinter add</code> or IPP Create-Printer (devices socket://, usb://, ipp://, "
        "ipps://), or with <code>qzprinter server --printer NAME,DRIVER,DEVICE-URI</code> "
        "(also file:// and jobfiles://).</p></div></div></div>\n");
    papplClientHTMLFooter(client);
    return true;
}

}  // namespace

http_status_t GuardRequest(pappl_client_t *client, const char *group, gid_t, void *data) {
    const auto &settings = *static_cast<const GuardSettings *>(data);
    Requester requester;
    if (!FindRequester(client, settings, requester)) return HTTP_STATUS_UNAUTHORIZED;
    const bool adminAsked = group != nullptr && *group != '\0';
    if (ipp_t *request = papplClientGetRequest(client))
        return GuardIpp(client, request, adminAsked, requester);
    // A web page: PAPPL asks with the admin group for its settings forms.
    if (!adminAsked) return HTTP_STATUS_CONTINUE;
    const Verdict verdict = Decide(Need::kAdministrator, requester, std::nullopt);
    if (verdict != Verdict::kAllow)
        papplLogClient(client, PAPPL_LOGLEVEL_WARN, "Web administration refused to %s", Who(requester));
    // PAPPL 1.3.1 challenges IPP clients but not browsers: without the
    // challenge a browser never asks its user for the password.
    if (verdict == Verdict::kSignIn)
        httpSetField(papplClientGetHTTP(client), HTTP_FIELD_WWW_AUTHENTICATE, kWebChallenge);
    return StatusOf(verdict);
}

void AddWebGuards(pappl_system_t *system) {
    papplSystemAddResourceCallback(system, "/addprinter", "text/html", AddPrinterPage, nullptr);
}

}  // namespace qzout
