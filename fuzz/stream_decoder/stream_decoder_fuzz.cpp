// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary bytes to the stream checker and decoder that `qzout
// inspect` runs on files it is given: it must report a fault or a decoded
// stream, never crash or read outside the stream, and read the stream the
// same whether it comes whole or in pieces of any size (as inspect reads
// files in blocks). The first input byte picks the print mode to decode
// with and the size of the pieces, the second the page width limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "tools/decoder/stream_decoder.h"
#include "tools/modes/print_modes.h"

namespace {

// What the decoder hands on, as text.
struct Transcript final : qzout::StreamObserver {
    std::string text;
    void OnCommand(const qzout::StreamCommand &command) override {
        text += qzout::DescribeCommand(command) + "\n";
    }
    void OnBand(int page, const qzout::DecodedBand &band) override {
        text += "band " + std::to_string(page) + " " + std::to_string(band.firstLine) + ":";
        for (const auto &plane : band.planes) {
            for (const auto &slot : plane) text.append(slot.begin(), slot.end()).push_back('|');
        }
        text += "\n";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    const auto modes = qzout::NamedModes();
    const auto format = qzout::LookUpJobFormat(modes[data[0] % modes.size()].mode);
    if (!format) return 0;
    const int width = data[1] < 128 ? 0 : data[1] * 16;
    const std::size_t piece = 1 + data[0] / modes.size();
    const auto decodeFormat = qzout::MakeDecodeFormat(*format, width);
    const std::span<const std::uint8_t> stream(data + 2, size - 2);

    Transcript whole, pieces;
    qzout::StreamDecoder wholeDecoder(decodeFormat, &whole);
    wholeDecoder.Feed(stream);
    const bool wellFormed = wholeDecoder.Finish();
    qzout::StreamDecoder pieceDecoder(decodeFormat, &pieces);
    for (std::size_t at = 0; at < stream.size(); at += piece)
        pieceDecoder.Feed(stream.subspan(at, std::min(piece, stream.size() - at)));
    if (pieceDecoder.Finish() != wellFormed || pieces.text != whole.text) std::abort();
    if (!wellFormed && (pieceDecoder.Fault()->offset != wholeDecoder.Fault()->offset ||
                        pieceDecoder.Fault()->offset > stream.size()))
        std::abort();
    qzout::DecodeStream(stream, decodeFormat);
    return 0;
}
