// SPDX-License-Identifier: Apache-2.0
#include "tools/io/netpbm_reader.h"

#include <algorithm>
#include <optional>

#include "tools/io/picture_rows.h"

namespace qzout {
namespace {

bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The header numbers and plain raster of a netpbm picture, one byte of
// look-ahead over its source.
class PnmScanner {
public:
    explicit PnmScanner(ByteSource &source) : source_(source) {}

    // The next decimal number, skipping white space and # comments.
    bool Number(std::uint32_t &value) {
        SkipSpaceAndComments();
        if (!IsDigit(Peek())) return false;
        std::uint64_t number = 0;
        while (IsDigit(Peek())) {
            number = number * 10 + static_cast<std::uint64_t>(Peek() - '0');
            if (number > 0xFFFFFFFFu) return false;
            Advance();
        }
        value = static_cast<std::uint32_t>(number);
        return true;
    }

    // The next 0 or 1 of a P1 raster, which need not be separated.
    bool Bit(std::uint32_t &value) {
        SkipSpaceAndComments();
        if (Peek() != '0' && Peek() != '1') return false;
        value = static_cast<std::uint32_t>(Peek() - '0');
        Advance();
        return true;
    }

    // After the header's last number: exactly one white-space byte.
    bool EndOfHeader() {
        if (!IsSpace(Peek())) return false;
        Advance();
        return true;
    }

    // The raster bytes after the header; true when all `count` are there.
    bool Raw(std::uint8_t *into, std::size_t count) { return source_.Read(into, count) == count; }

    std::optional<std::uint64_t> Left() const {
        const std::optional<std::uint64_t> left = source_.Left();
        if (!left || ahead_ < 0) return left;
        return *left + 1;
    }
    const std::string &Failure() const { return source_.Failure(); }

private:
    static bool IsDigit(int c) { return c >= '0' && c <= '9'; }
    int Peek() {
        if (ahead_ == kNothing) ahead_ = source_.Get();
        return ahead_;
    }
    void Advance() { ahead_ = kNothing; }
    void SkipSpaceAndComments() {
        for (;;) {
            if (IsSpace(Peek())) {
                Advance();
            } else if (Peek() == '#') {
                while (Peek() >= 0 && Peek() != '\n' && Peek() != '\r') Advance();
            } else {
                return;
            }
        }
    }

    static constexpr int kNothing = -2;  // no byte looked ahead (-1 is the end)
    ByteSource &source_;
    int ahead_ = kNothing;
};

std::uint16_t ScaleSample(std::uint32_t sample, std::uint32_t maxValue) {
    if (sample >= maxValue) return 65535;
    return static_cast<std::uint16_t>((static_cast<std::uint64_t>(sample) * 65535u + maxValue / 2) /
                                      maxValue);
}

// What the header of a netpbm picture says.
struct PnmHeader {
    int kind = 0;  // 1 to 6
    std::uint32_t width = 0, height = 0, maxValue = 1;
    bool Bitmap() const { return kind == 1 || kind == 4; }
    bool Plain() const { return kind <= 3; }
    int Channels() const { return kind == 3 || kind == 6 ? 3 : 1; }
    std::size_t BytesPerSample() const { return maxValue > 255 ? 2 : 1; }
    // Raster bytes of one row: exact for the binary formats; for the plain
    // ones the fewest a row can take (a bit is one byte; a number one digit
    // and a separator).
    std::uint64_t RowBytes() const {
        const std::uint64_t samples = std::uint64_t{width} * static_cast<std::uint64_t>(Channels());
        if (kind == 4) return (width + 7u) / 8u;
        if (kind == 1) return width;
        if (Plain()) return 2 * samples;
        return samples * BytesPerSample();
    }
};

bool ReadPnmHeader(ByteSource &source, PnmScanner &scanner, const PictureLimits &limits, PnmHeader &header,
                   std::string &error) {
    std::uint8_t magic[2] = {};
    if (source.Read(magic, 2) != 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6') {
        error = "not a netpbm picture (P1 to P6)";
        return false;
    }
    header.kind = magic[1] - '0';
    if (!scanner.Number(header.width) || !scanner.Number(header.height) ||
        (!header.Bitmap() && !scanner.Number(header.maxValue))) {
        error = "netpbm header incomplete";
        return false;
    }
    if (!WithinLimits(header.width, header.height, limits, error)) return false;
    if (header.maxValue == 0 || header.maxValue > 65535) {
        error = "netpbm maxval " + std::to_string(header.maxValue) + " out of range 1 to 65535";
        return false;
    }
    if (!header.Plain() && !scanner.EndOfHeader()) {
        error = "netpbm header not ended by white space";
        return false;
    }
    return true;
}

// Reads the raster row by row into `image`.
bool ReadPnmRaster(PnmScanner &scanner, const PnmHeader &header, Image &image, std::string &error) {
    const std::uint32_t width = header.width;
    const int channels = header.Channels();
    const std::size_t bytesPerSample = header.BytesPerSample();
    std::vector<std::uint8_t> raw(header.Plain() ? 0 : static_cast<std::size_t>(header.RowBytes()));
    for (std::uint32_t y = 0; y < header.height; ++y) {
        const auto truncated = [&] {
            const std::string &failure = scanner.Failure();
            error = failure.empty() ? "netpbm raster truncated or damaged at row " + std::to_string(y + 1) +
                                          " of " + std::to_string(header.height)
                                    : "cannot read: " + failure;
            return false;
        };
        if (!header.Plain() && !scanner.Raw(raw.data(), raw.size())) return truncated();
        std::uint16_t *out = AddRow(image);
        for (std::uint32_t x = 0; x < width; ++x, out += 3) {
            if (header.Bitmap()) {
                std::uint32_t bit = 0;
                if (!header.Plain()) {
                    bit = (raw[x / 8] >> (7 - x % 8)) & 1;
                } else if (!scanner.Bit(bit)) {
                    return truncated();
                }
                out[0] = out[1] = out[2] = bit ? 0 : 65535;
                continue;
            }
            for (int c = 0; c < channels; ++c) {
                std::uint32_t sample = 0;
                if (header.Plain()) {
                    if (!scanner.Number(sample)) return truncated();
                } else {
                    const std::size_t at =
                        (x * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) *
                        bytesPerSample;
                    sample = bytesPerSample == 2 ? (static_cast<std::uint32_t>(raw[at]) << 8 | raw[at + 1])
                                                 : raw[at];
                }
                out[c] = ScaleSample(sample, header.maxValue);
            }
            if (channels == 1) out[1] = out[2] = out[0];
        }
    }
    return true;
}

}  // namespace

bool IsPnm(std::span<const std::uint8_t> first) {
    return first.size() >= 2 && first[0] == 'P' && first[1] >= '1' && first[1] <= '6';
}

bool ReadPnm(ByteSource &source, const PictureLimits &limits, Image &image, std::string &error) {
    PnmScanner scanner(source);
    PnmHeader header;
    if (!ReadPnmHeader(source, scanner, limits, header, error)) return false;
    const std::uint64_t rowBytes = header.RowBytes();
    const std::uint64_t needed = rowBytes * header.height - (header.Plain() && header.kind != 1 ? 1 : 0);
    const std::optional<std::uint64_t> left = scanner.Left();
    if (left && *left < needed) {
        error = "netpbm raster truncated: " + std::to_string(header.width) + " x " +
                std::to_string(header.height) + " pixels take " + (header.Plain() ? "at least " : "") +
                std::to_string(needed) + " bytes, the file holds " + std::to_string(*left);
        return false;
    }
    StartRows(
        image, header.width, header.height,
        left ? std::optional<std::uint64_t>(*left / std::max<std::uint64_t>(rowBytes, 1)) : std::nullopt);
    return ReadPnmRaster(scanner, header, image, error);
}

bool DecodePnm(std::span<const std::uint8_t> bytes, Image &image, std::string &error,
               const PictureLimits &limits) {
    MemorySource source(bytes);
    return ReadPnm(source, limits, image, error);
}

}  // namespace qzout
