// SPDX-License-Identifier: Apache-2.0
// The devices a client may give, and those only the operator may.
#include "tools/ipp/device_policy.h"

#include <gtest/gtest.h>

namespace qzout {
namespace {

TEST(DevicePolicy, FileDevicesAreTheOperatorsAlone) {
    const struct {
        const char *uri;
        bool allowed;
    } cases[] = {
        {"socket://192.0.2.1:9100", true},
        {"SOCKET://192.0.2.1", true},
        {"usb://Qzoutput/Inkjet?serial=1", true},
        {"ipp://printer.local/ipp/print", true},
        {"ipps://printer.local/ipp/print", true},
        {"file:///etc/shadow", false},
        {"FILE:///tmp/x", false},
        {"jobfiles:///tmp", false},
        {"JobFiles:///tmp", false},
        {"socketx://host", false},
        {"sock://host", false},
        {"no scheme", false},
        {"", false},
        {"socket://host\n/x", false},
    };
    for (const auto &row : cases) EXPECT_EQ(ClientMayUseDevice(row.uri), row.allowed) << row.uri;
}

}  // namespace
}  // namespace qzout
