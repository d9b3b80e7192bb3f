// SPDX-License-Identifier: Apache-2.0
// A client's connection to a running qzprinter server (libcups): to the
// unix-domain socket of the user's server by default, else to the address
// -u, --host or --socket names; the requests' common attributes; a
// request's answer or the server's status message.
#pragma once

#include <cups/cups.h>

#include <memory>
#include <string>

#include "tools/ipp_client/client_options.h"

namespace qzout {

struct IppDeleter {
    void operator()(ipp_t *message) const { ippDelete(message); }
};
using IppMessage = std::unique_ptr<ipp_t, IppDeleter>;

// The printer application's system resource, where printers are listed,
// made and deleted.
inline constexpr const char *kSystemResource = "/ipp/system";

class IppSession {
public:
    IppSession() = default;
    IppSession(const IppSession &) = delete;
    IppSession &operator=(const IppSession &) = delete;
    ~IppSession();

    // Where the server is, from `options`: -u URI, --host HOST[:PORT] (port
    // 8631 when not given), --socket PATH; with none of them, the socket
    // DefaultSocketPath() when it exists, else localhost:8631. A printer
    // named in -u's path is put into `printerFromUri`. False with a message
    // when -u or --host is malformed (a usage error).
    bool Resolve(const ClientOptions &options, std::string &printerFromUri, std::string &error);

    // Connects to the server Resolve() chose; false with a message when it
    // cannot be reached.
    bool Connect(std::string &error);

    // True while something accepts a connection at the server's address
    // (a new connection of its own, closed at once).
    bool Reachable() const;

    // Closes the connection.
    void Disconnect();

    // A new request of operation `operation` addressed to the system, or to
    // the printer at `printerUri`, with the requesting user's name.
    IppMessage SystemRequest(ipp_op_t operation) const;
    IppMessage PrinterRequest(ipp_op_t operation, const std::string &printerUri) const;

    // Sends `request` to `resource` and returns the answer; null with the
    // server's status message in `error` when it failed.
    IppMessage Send(IppMessage request, const std::string &resource, std::string &error);

    // The connection itself, for a request that sends a document.
    http_t *Connection() const { return http_; }
    const std::string &Where() const { return where_; }

private:
    IppMessage Request(ipp_op_t operation) const;

    std::string host_;  // a host name, or a socket's path
    int port_ = 0;
    http_encryption_t encryption_ = HTTP_ENCRYPTION_IF_REQUESTED;
    http_t *http_ = nullptr;
    std::string systemUri_;  // ipp://HOST:PORT/ipp/system (localhost for a socket)
    std::string where_;      // the server's address, for messages
};

// The resource of an ipp:// or ipps:// URI ("/ipp/print/qz"); empty when
// it is not such a URI.
std::string ResourceOf(const std::string &uri);

// The status message of a failed request, as the server gave it.
std::string LastStatusMessage();

}  // namespace qzout
