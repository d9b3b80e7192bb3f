// SPDX-License-Identifier: Apache-2.0
// A line buffer that lets AddressSanitizer catch any read outside the bytes
// a function may read: the buffer ends right after the last allowed byte,
// and the bytes in front of the first allowed byte are poisoned. Without
// AddressSanitizer it is a plain buffer and the fence checks nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define QZ_TEST_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_TEST_HAS_ASAN 1
#endif
#endif

#if defined(QZ_TEST_HAS_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace qz::test {

inline void PoisonBytes([[maybe_unused]] const void *address, [[maybe_unused]] std::size_t size) {
#if defined(QZ_TEST_HAS_ASAN)
    __asan_poison_memory_region(address, size);
#endif
}

inline void UnpoisonBytes([[maybe_unused]] const void *address, [[maybe_unused]] std::size_t size) {
#if defined(QZ_TEST_HAS_ASAN)
    __asan_unpoison_memory_region(address, size);
#endif
}

// Line bytes 0 .. lastAllowed on the heap, with only firstAllowed ..
// lastAllowed readable once Fence() is called. (Poisoning works on 8-byte
// granules, so the first allowed byte is placed on a granule boundary.)
class FencedLine {
public:
    FencedLine(int firstAllowed, int lastAllowed)
        : pad_(static_cast<std::size_t>((8 - firstAllowed % 8) % 8)),
          firstAllowed_(static_cast<std::size_t>(firstAllowed)),
          size_(pad_ + static_cast<std::size_t>(lastAllowed) + 1),
          storage_(new std::uint8_t[size_]()) {}
    ~FencedLine() { UnpoisonBytes(storage_.get(), pad_ + firstAllowed_); }
    FencedLine(const FencedLine &) = delete;
    FencedLine &operator=(const FencedLine &) = delete;

    std::uint8_t *Line() { return storage_.get() + pad_; }
    void Fence() { PoisonBytes(storage_.get(), pad_ + firstAllowed_); }

private:
    std::size_t pad_;
    std::size_t firstAllowed_;
    std::size_t size_;
    std::unique_ptr<std::uint8_t[]> storage_;
};

}  // namespace qz::test
