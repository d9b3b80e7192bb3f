// SPDX-License-Identifier: Apache-2.0
// Where a picture's bytes come from, for the PNG and netpbm readers: a
// file read as it goes, or bytes in memory. The readers take rows as they
// come and hold nothing of the file but its header and one row at a time.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace qzout {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `count` bytes into `into`; fewer only at the end or on a failure.
    virtual std::size_t Read(std::uint8_t *into, std::size_t count) = 0;
    // The bytes left to read, where they are known (memory, a regular file).
    virtual std::optional<std::uint64_t> Left() const = 0;
    // Why a Read came short of the end, if it failed; empty otherwise.
    virtual const std::string &Failure() const = 0;

    // The next byte, or -1 at the end.
    int Get() {
        std::uint8_t byte = 0;
        return Read(&byte, 1) == 1 ? byte : -1;
    }
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Read(std::uint8_t *into, std::size_t count) override {
        const std::size_t taken = std::min(count, bytes_.size() - at_);
        if (taken > 0) std::memcpy(into, bytes_.data() + at_, taken);
        at_ += taken;
        return taken;
    }
    std::optional<std::uint64_t> Left() const override { return bytes_.size() - at_; }
    const std::string &Failure() const override { return failure_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    const std::string failure_;  // memory does not fail
};

// A file of `size` bytes (when known) of which `consumed` have been read;
// `replay`, bytes read to tell the format, come first again.
class FileSource final : public ByteSource {
public:
    FileSource(std::FILE *file, std::optional<std::uint64_t> size, std::uint64_t consumed,
               std::span<const std::uint8_t> replay)
        : file_(file), size_(size), signature_(replay), read_(consumed - replay.size()) {}

    std::size_t Read(std::uint8_t *into, std::size_t count) override {
        std::size_t taken = std::min(count, signature_.size() - signatureAt_);
        if (taken > 0) std::memcpy(into, signature_.data() + signatureAt_, taken);
        signatureAt_ += taken;
        if (taken < count) {
            const std::size_t got = std::fread(into + taken, 1, count - taken, file_);
            if (got < count - taken && std::ferror(file_)) failure_ = std::strerror(errno);
            taken += got;
        }
        read_ += taken;
        return taken;
    }
    std::optional<std::uint64_t> Left() const override {
        if (!size_) return std::nullopt;
        return *size_ > read_ ? *size_ - read_ : 0;
    }
    const std::string &Failure() const override { return failure_; }

private:
    std::FILE *file_;
    std::optional<std::uint64_t> size_;
    std::span<const std::uint8_t> signature_;
    std::size_t signatureAt_ = 0;
    std::uint64_t read_;
    std::string failure_;
};

}  // namespace qzout
