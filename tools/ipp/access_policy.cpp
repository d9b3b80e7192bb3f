// SPDX-License-Identifier: Apache-2.0
#include "tools/ipp/access_policy.h"

#include <algorithm>

namespace qzout {
namespace {

// Operations on one job, named by job-id or job-uri.
constexpr ipp_op_t kJobOperations[] = {
    IPP_OP_SEND_DOCUMENT,
    IPP_OP_SEND_URI,
    IPP_OP_CANCEL_JOB,
    IPP_OP_GET_JOB_ATTRIBUTES,
    IPP_OP_HOLD_JOB,
    IPP_OP_RELEASE_JOB,
    IPP_OP_RESTART_JOB,
    IPP_OP_SET_JOB_ATTRIBUTES,
    IPP_OP_CLOSE_JOB,
    IPP_OP_RESUBMIT_JOB,
    IPP_OP_CANCEL_DOCUMENT,
    IPP_OP_GET_DOCUMENT_ATTRIBUTES,
    IPP_OP_GET_DOCUMENTS,
    IPP_OP_SET_DOCUMENT_ATTRIBUTES,
    IPP_OP_CREATE_JOB_SUBSCRIPTIONS,
};

// What anyone may do without a job of their own: print, and ask about the
// printers and the system; subscriptions to printer events.
constexpr ipp_op_t kAnyoneOperations[] = {
    IPP_OP_PRINT_JOB,
    IPP_OP_PRINT_URI,
    IPP_OP_VALIDATE_JOB,
    IPP_OP_CREATE_JOB,
    IPP_OP_GET_PRINTER_ATTRIBUTES,
    IPP_OP_GET_PRINTER_SUPPORTED_VALUES,
    IPP_OP_CANCEL_MY_JOBS,
    IPP_OP_GET_SYSTEM_ATTRIBUTES,
    IPP_OP_GET_SYSTEM_SUPPORTED_VALUES,
    IPP_OP_GET_PRINTERS,
    IPP_OP_IDENTIFY_PRINTER,
    IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS,
    IPP_OP_GET_SUBSCRIPTION_ATTRIBUTES,
    IPP_OP_GET_SUBSCRIPTIONS,
    IPP_OP_RENEW_SUBSCRIPTION,
    IPP_OP_CANCEL_SUBSCRIPTION,
    IPP_OP_GET_NOTIFICATIONS,
};

template <std::size_t N>
bool Among(const ipp_op_t (&operations)[N], ipp_op_t operation) {
    return std::find(std::begin(operations), std::end(operations), operation) != std::end(operations);
}

}  // namespace

Need NeedOf(ipp_op_t operation, bool adminAsked) {
    if (adminAsked) return Need::kAdministrator;
    if (operation == IPP_OP_GET_JOBS) return Need::kListOwnJobs;
    if (Among(kJobOperations, operation)) return Need::kJobOwner;
    if (Among(kAnyoneOperations, operation)) return Need::kAnyone;
    // Everything else changes printers or the system (Create-Printer,
    // Set-Printer-Attributes, Pause-Printer, Cancel-Jobs, Shutdown-...), or
    // is unknown: administrators only.
    return Need::kAdministrator;
}

Verdict Decide(Need need, const Requester &requester, const std::optional<std::string> &jobOwner) {
    switch (need) {
        case Need::kAnyone:
            return Verdict::kAllow;
        case Need::kListOwnJobs:
            // A remote stranger has no jobs of their own to be shown.
            return requester.knownUser ? Verdict::kAllow : Verdict::kSignIn;
        case Need::kJobOwner:
            if (requester.administrator || !jobOwner) return Verdict::kAllow;
            if (!requester.knownUser) return Verdict::kSignIn;
            return *requester.knownUser == *jobOwner ? Verdict::kAllow : Verdict::kRefuse;
        case Need::kAdministrator:
            if (!requester.loopback && !requester.encrypted) return Verdict::kRefuse;
            if (!requester.signedIn) return Verdict::kSignIn;
            return requester.administrator ? Verdict::kAllow : Verdict::kRefuse;
    }
    return Verdict::kRefuse;
}

}  // namespace qzout
