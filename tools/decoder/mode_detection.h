// SPDX-License-Identifier: Apache-2.0
// Which print modes a stream was made in. The stream does not say how its
// planes are packed; decoding it with each named mode's plane formats at
// once, in one reading, tells which modes' packing decodes the whole
// stream without a fault. Modes whose plane formats are the same decode
// alike and are kept together.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "tools/decoder/stream_decoder.h"

namespace qzout {

// The modes that share one decode format, and the decoder that reads the
// stream with it.
struct ModeCandidate {
    std::vector<const NamedMode *> modes;  // in the order of NamedModes()
    DecodeFormat format;
    std::unique_ptr<StreamDecoder> decoder;
};

// True when the two formats decode every stream alike.
bool SameDecodeFormat(const DecodeFormat &a, const DecodeFormat &b);

class ModeDetector {
public:
    // One candidate per distinct decode format of the named modes, each
    // with ink beyond `width` pixels a fault (0: no limit).
    explicit ModeDetector(int width);

    // Hands the bytes to every candidate that has not yet found a fault;
    // false once every candidate has.
    bool Feed(std::span<const std::uint8_t> bytes);
    // The stream ends here.
    void Finish();

    // The candidates that decode the whole stream, in the order of
    // NamedModes() (after Finish).
    std::vector<const ModeCandidate *> Fitting() const;
    // The candidate that read furthest before its fault: the fault most
    // worth reporting when none fits.
    const ModeCandidate &Furthest() const;

private:
    std::vector<ModeCandidate> candidates_;
};

// "photo6" or "cmyk6 and photo6": the modes of the candidates.
std::string CandidateNames(const std::vector<const ModeCandidate *> &candidates);

}  // namespace qzout
