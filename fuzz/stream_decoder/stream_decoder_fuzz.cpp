// Feeds arbitrary bytes to the stream checker and decoder that `qzout
// inspect` runs on files it is given: it must report a fault or a decoded
// stream, never crash or read outside the stream. The first input byte picks
// the print mode to decode with, the second the page width limit.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/host/print_modes.h"
#include "tools/inspect/stream_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    const auto modes = qzout::NamedModes();
    const auto format = qzout::LookUpJobFormat(modes[data[0] % modes.size()].mode);
    if (!format) return 0;
    const int width = data[1] < 128 ? 0 : data[1] * 16;
    const auto decodeFormat = qzout::MakeDecodeFormat(*format, width);
    qzout::DecodeStream(std::span<const std::uint8_t>(data + 2, size - 2), decodeFormat);
    return 0;
}
