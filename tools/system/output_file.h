// SPDX-License-Identifier: Apache-2.0
// Where a tool writes a file it makes (qzout print's stream): nothing that
// was at the path is lost when the tool fails.
//
// - A new file, or a regular file there: the bytes go to a new temporary
//   file in the same folder (created exclusively, never an existing name),
//   which replaces the path by rename only when the work succeeded. A
//   failure removes the temporary file and leaves the path as it was. A
//   replaced regular file's permission bits are kept. The temporary file
//   is named ".NAME.qzout-PID-N.tmp" after the writing process; one whose
//   process no longer runs (left by a SIGKILL) is removed by the next run
//   that writes NAME.
// - A symbolic link: the link itself is what the path names, so success
//   replaces the link by the new file and its target is never written; a
//   failure leaves link and target alone. (Following it would let a link
//   planted in a shared folder aim the write at any file the user may
//   change.) A link to a character device or a pipe is written through,
//   like the device itself (see below).
// - A character device or a named pipe (/dev/null, /dev/stdout, a fifo):
//   written directly, never created, truncated or removed.
// - Anything else (a folder, a block device, a socket) is refused.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qzout {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // an output not committed is discarded
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Prepares to write `path`. False with a message naming the path and
    // the reason ("out.bin: cannot create a file in its folder: Permission
    // denied", "/tmp: is a folder, not a file").
    bool Open(const std::string &path, std::string &error);

    // Appends `count` bytes. False with the path and the system's reason
    // ("out.bin: cannot write: No space left on device").
    bool Write(const std::uint8_t *bytes, std::size_t count, std::string &error);

    // Makes the bytes written the file at the path. False with the path
    // and the reason; the path is then as it was before Open().
    bool Commit(std::string &error);

    // Drops what was written; the path stays as it was. Done by the
    // destructor when Commit() was not.
    void Discard();

    // Whether the bytes go straight to the path (a device or a pipe).
    bool Direct() const { return direct_; }

private:
    bool OpenDirect(std::string &error);
    bool OpenTemporary(mode_t keptMode, bool keepMode, std::string &error);
    std::string Failure(const char *what, int errorNumber) const;

    std::string path_;
    std::string temporary_;  // empty when writing directly
    int fd_ = -1;
    bool direct_ = false;
    bool keepMode_ = false;
    mode_t keptMode_ = 0;
};

}  // namespace qzout
