// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp_client/ipp_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "tools/ipp/server_paths.h"

namespace qzout {
namespace {

constexpr int kDefaultPort = 8631;
constexpr int kConnectMilliseconds = 30000;
constexpr int kProbeMilliseconds = 1000;
constexpr double kRequestSeconds = 60.0;
constexpr std::string_view kPrinterPath = "/ipp/print/";
constexpr std::size_t kUriSize = HTTP_MAX_URI;

// Where a client connects: a host name or a socket's path (libcups takes a
// path for a host name), its port, its encryption.
struct ServerAddress {
    std::string host;
    int port = kDefaultPort;
    http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;
};

// A socket this user may connect to (connecting needs write permission).
// The service's socket admits administrators only: anyone else reaches the
// server over TCP instead.
bool IsUsableSocket(const std::string &path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && access(path.c_str(), W_OK) == 0;
}

// "HOST[:PORT]"; an IPv6 address in brackets. False for an empty host or a
// port out of range.
bool ParseHostPort(const std::string &text, ServerAddress &address, std::string &error) {
    std::string host = text;
    const std::size_t colon = text.rfind(':');
    const bool bracketed = !text.empty() && text.front() == '[';
    const std::size_t closing = text.find(']');
    if (colon != std::string::npos && (!bracketed || colon > closing)) {
        const std::string port = text.substr(colon + 1);
        char *end = nullptr;
        const long number = std::strtol(port.c_str(), &end, 10);
        if (port.empty() || *end != '\0' || number < 1 || number > 65535) {
            error = "--host " + text + ": the port must be 1 to 65535";
            return false;
        }
        address.port = static_cast<int>(number);
        host = text.substr(0, colon);
    }
    if (bracketed && host.size() > 2 && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) {
        error = "--host " + text + ": expected HOST[:PORT]";
        return false;
    }
    address.host = host;
    return true;
}

// -u ipp[s]://HOST[:PORT]/ipp/print/NAME or /ipp/system.
bool ParseUri(const std::string &uri, ServerAddress &address, std::string &printer, std::string &error) {
    std::array<char, 32> scheme{};
    std::array<char, 256> userpass{}, host{};
    std::array<char, kUriSize> resource{};
    int port = 0;
    const http_uri_status_t status =
        httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme.data(), scheme.size(), userpass.data(),
                        userpass.size(), host.data(), host.size(), &port, resource.data(), resource.size());
    const std::string_view schemeText = scheme.data();
    if (status < HTTP_URI_STATUS_OK || (schemeText != "ipp" && schemeText != "ipps") || host[0] == '\0') {
        error = "-u " + uri + ": expected ipp://HOST[:PORT]/ipp/print/NAME or ipp://HOST[:PORT]/ipp/system";
        return false;
    }
    const std::string_view path = resource.data();
    if (path.starts_with(kPrinterPath) && path.size() > kPrinterPath.size())
        printer = path.substr(kPrinterPath.size());
    else if (path != kSystemResource && path != "/") {
        error = "-u " + uri + ": the path is neither /ipp/print/NAME nor /ipp/system";
        return false;
    }
    address.host = host.data();
    address.port = port;
    if (schemeText == "ipps") address.encryption = HTTP_ENCRYPTION_ALWAYS;
    return true;
}

bool ChooseAddress(const ClientOptions &options, ServerAddress &address, std::string &printer,
                   std::string &error) {
    if (!options.uri.empty()) return ParseUri(options.uri, address, printer, error);
    if (!options.host.empty()) return ParseHostPort(options.host, address, error);
    if (!options.socket.empty()) {
        address.host = options.socket;
        return true;
    }
    const std::string socket = DefaultSocketPath();
    address.host = IsUsableSocket(socket) ? socket : "localhost";
    return true;
}

}  // namespace

IppSession::~IppSession() {
    if (http_ != nullptr) httpClose(http_);
}

bool IppSession::Resolve(const ClientOptions &options, std::string &printerFromUri, std::string &error) {
    ServerAddress address;
    if (!ChooseAddress(options, address, printerFromUri, error)) return false;
    host_ = address.host;
    port_ = address.port;
    encryption_ = address.encryption;
    return true;
}

bool IppSession::Connect(std::string &error) {
    const bool socket = !host_.empty() && host_.front() == '/';
    where_ = socket ? host_ : host_ + ":" + std::to_string(port_);
    http_ =
        httpConnect2(host_.c_str(), port_, nullptr, AF_UNSPEC, encryption_, 1, kConnectMilliseconds, nullptr);
    if (http_ == nullptr) {
        // libcups keeps no reliable reason for a refused connection.
        error = "cannot reach the printer application at " + where_ + " (is qzprinter server running there?)";
        return false;
    }
    httpSetTimeout(http_, kRequestSeconds, nullptr, nullptr);
    std::array<char, kUriSize> uri{};
    httpAssembleURI(HTTP_URI_CODING_ALL, uri.data(), uri.size(),
                    encryption_ == HTTP_ENCRYPTION_ALWAYS ? "ipps" : "ipp", nullptr,
                    socket ? "localhost" : host_.c_str(), socket ? kDefaultPort : port_, kSystemResource);
    systemUri_ = uri.data();
    return true;
}

bool IppSession::Reachable() const {
    http_t *probe = httpConnect2(host_.c_str(), port_, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                                 kProbeMilliseconds, nullptr);
    if (probe == nullptr) return false;
    httpClose(probe);
    return true;
}

void IppSession::Disconnect() {
    if (http_ != nullptr) httpClose(http_);
    http_ = nullptr;
}

IppMessage IppSession::Request(ipp_op_t operation) const {
    return IppMessage(ippNewRequest(operation));
}

IppMessage IppSession::SystemRequest(ipp_op_t operation) const {
    IppMessage request = Request(operation);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "system-uri", nullptr, systemUri_.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

IppMessage IppSession::PrinterRequest(ipp_op_t operation, const std::string &printerUri) const {
    IppMessage request = Request(operation);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

IppMessage IppSession::Send(IppMessage request, const std::string &resource, std::string &error) {
    // cupsDoRequest takes the request and frees it.
    IppMessage response(cupsDoRequest(http_, request.release(), resource.c_str()));
    if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        error = LastStatusMessage();
        return nullptr;
    }
    return response;
}

std::string ResourceOf(const std::string &uri) {
    std::array<char, 32> scheme{};
    std::array<char, 256> userpass{}, host{};
    std::array<char, kUriSize> resource{};
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme.data(), scheme.size(), userpass.data(),
                        userpass.size(), host.data(), host.size(), &port, resource.data(),
                        resource.size()) < HTTP_URI_STATUS_OK)
        return {};
    const std::string_view schemeText = scheme.data();
    if (schemeText != "ipp" && schemeText != "ipps") return {};
    return resource.data();
}

std::string LastStatusMessage() {
    const char *message = cupsLastErrorString();
    std::string text = ippErrorString(cupsLastError());
    if (message != nullptr && *message != '\0' && text != message) text += ": " + std::string(message);
    return text;
}

}  // namespace qzout
