// SPDX-License-Identifier: Apache-2.0
#include "tools/system/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qzout {

bool WriteAll(int fd, const void *bytes, std::size_t count, std::string &reason) {
    const auto *from = static_cast<const std::uint8_t *>(bytes);
    while (count > 0) {
        const ssize_t wrote = ::write(fd, from, count);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) {
            reason = std::strerror(errno);
            return false;
        }
        // write() takes no byte of a non-empty buffer only where it cannot
        // go on; trying again would spin.
        if (wrote == 0) {
            reason = "the write took no byte";
            return false;
        }
        from += wrote;
        count -= static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace qzout
