// SPDX-License-Identifier: Apache-2.0
// Who may do what: the need of each kind of operation, and the verdict for
// each kind of requester, as a table of cases.
#include "tools/ipp/access_policy.h"

#include <gtest/gtest.h>

namespace qzout {
namespace {

TEST(AccessPolicy, OperationsNeedWhatTheirKindNeeds) {
    const struct {
        ipp_op_t operation;
        bool adminAsked;
        Need need;
    } cases[] = {
        {IPP_OP_PRINT_JOB, false, Need::kAnyone},
        {IPP_OP_VALIDATE_JOB, false, Need::kAnyone},
        {IPP_OP_GET_PRINTER_ATTRIBUTES, false, Need::kAnyone},
        {IPP_OP_GET_JOBS, false, Need::kListOwnJobs},
        {IPP_OP_CANCEL_JOB, false, Need::kJobOwner},
        {IPP_OP_GET_JOB_ATTRIBUTES, false, Need::kJobOwner},
        {IPP_OP_SEND_DOCUMENT, false, Need::kJobOwner},
        {IPP_OP_CREATE_PRINTER, false, Need::kAdministrator},
        {IPP_OP_DELETE_PRINTER, false, Need::kAdministrator},
        {IPP_OP_SET_PRINTER_ATTRIBUTES, false, Need::kAdministrator},
        {IPP_OP_CANCEL_JOBS, false, Need::kAdministrator},
        {IPP_OP_SHUTDOWN_ALL_PRINTERS, false, Need::kAdministrator},
        {static_cast<ipp_op_t>(0x7777), false, Need::kAdministrator},
        // PAPPL naming the admin group makes even a print operation administrative.
        {IPP_OP_PRINT_JOB, true, Need::kAdministrator},
    };
    for (const auto &row : cases)
        EXPECT_EQ(NeedOf(row.operation, row.adminAsked), row.need) << ippOpString(row.operation);
}

TEST(AccessPolicy, VerdictsFollowTheRequester) {
    Requester stranger;  // remote, unknown
    Requester localAlice;
    localAlice.loopback = true;
    localAlice.knownUser = "alice";
    Requester signedAlice = localAlice;
    signedAlice.signedIn = true;
    Requester localAdmin = signedAlice;
    localAdmin.knownUser = "root";
    localAdmin.administrator = true;
    Requester remoteAdmin = localAdmin;
    remoteAdmin.loopback = false;
    Requester remoteAdminTls = remoteAdmin;
    remoteAdminTls.encrypted = true;
    Requester localRootUnsigned = localAlice;
    localRootUnsigned.knownUser = "root";

    const std::optional<std::string> bobsJob = std::string("bob");
    const std::optional<std::string> alicesJob = std::string("alice");
    const std::optional<std::string> noJob;
    const struct {
        const char *what;
        Need need;
        const Requester &requester;
        const std::optional<std::string> &owner;
        Verdict verdict;
    } cases[] = {
        {"a stranger prints", Need::kAnyone, stranger, noJob, Verdict::kAllow},
        {"a stranger lists jobs: sign in", Need::kListOwnJobs, stranger, noJob, Verdict::kSignIn},
        {"a known user lists their own", Need::kListOwnJobs, localAlice, noJob, Verdict::kAllow},
        {"alice cancels her job", Need::kJobOwner, localAlice, alicesJob, Verdict::kAllow},
        {"alice cancels bob's job", Need::kJobOwner, localAlice, bobsJob, Verdict::kRefuse},
        {"a stranger cancels bob's job: sign in", Need::kJobOwner, stranger, bobsJob, Verdict::kSignIn},
        {"an administrator cancels bob's job", Need::kJobOwner, localAdmin, bobsJob, Verdict::kAllow},
        {"no such job: PAPPL answers", Need::kJobOwner, localAlice, noJob, Verdict::kAllow},
        {"root on loopback without a password", Need::kAdministrator, localRootUnsigned, noJob,
         Verdict::kSignIn},
        {"alice signed in is no administrator", Need::kAdministrator, signedAlice, noJob, Verdict::kRefuse},
        {"a signed-in administrator on loopback", Need::kAdministrator, localAdmin, noJob, Verdict::kAllow},
        {"an administrator beyond loopback without TLS", Need::kAdministrator, remoteAdmin, noJob,
         Verdict::kRefuse},
        {"an administrator beyond loopback over TLS", Need::kAdministrator, remoteAdminTls, noJob,
         Verdict::kAllow},
        {"a stranger administers", Need::kAdministrator, stranger, noJob, Verdict::kRefuse},
    };
    for (const auto &row : cases)
        EXPECT_EQ(Decide(row.need, row.requester, row.owner), row.verdict) << row.what;
}

}  // namespace
}  // namespace qzout
