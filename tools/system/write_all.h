// SPDX-License-Identifier: Apache-2.0
// Writing a whole buffer to a file descriptor (a file, a pipe, a device),
// however the system splits it: the one loop every writer of the tools
// shares.
#pragma once

#include <cstddef>
#include <string>

namespace qzout {

// Writes the `count` bytes at `bytes` to `fd`: a partial write goes on from
// where it stopped, and a write that a signal interrupted before it took a
// byte (EINTR) is made again. True once every byte is written. False at the
// first write that fails, with the system's reason (strerror: "Broken
// pipe", "No space left on device") in `reason`, or "the write took no
// byte" when a write takes none; the bytes written before it stay written.
bool WriteAll(int fd, const void *bytes, std::size_t count, std::string &reason);

}  // namespace qzout
