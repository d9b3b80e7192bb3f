// SPDX-License-Identifier: Apache-2.0
#include "tools/decoder/mode_detection.h"

#include "tools/modes/mode_fit.h"

namespace qzout {

bool SameDecodeFormat(const DecodeFormat &a, const DecodeFormat &b) {
    if (a.planeCount != b.planeCount || a.width != b.width) return false;
    for (int plane = 0; plane < a.planeCount; ++plane) {
        const PlaneDecodeFormat &x = a.planes[static_cast<std::size_t>(plane)];
        const PlaneDecodeFormat &y = b.planes[static_cast<std::size_t>(plane)];
        if (x.kind != y.kind || x.bitsPerPixel != y.bitsPerPixel || x.levels != y.levels) return false;
    }
    return true;
}

ModeDetector::ModeDetector(int width) {
    for (const NamedMode &named : NamedModes()) {
        const std::optional<JobFormat> format = LookUpJobFormat(named.mode);
        // A mode that has no job format joins no candidate, so it can never be reported as
        // fitting.
        if (!format) continue;
        const DecodeFormat decode = MakeDecodeFormat(*format, width);
        bool grouped = false;
        for (ModeCandidate &candidate : candidates_) {
            if (!SameDecodeFormat(candidate.format, decode)) continue;
            candidate.modes.push_back(&named);
            grouped = true;
            break;
        }
        if (!grouped) candidates_.push_back({{&named}, decode, nullptr});
    }
    // The decoders keep a reference to their format: made once the vector
    // no longer moves.
    for (ModeCandidate &candidate : candidates_)
        candidate.decoder = std::make_unique<StreamDecoder>(candidate.format);
}

bool ModeDetector::Feed(std::span<const std::uint8_t> bytes) {
    bool anyLeft = false;
    for (ModeCandidate &candidate : candidates_) {
        // Feed stands left of the || on purpose: with anyLeft first, the short circuit would
        // starve every decoder after the first one still running.
        if (!candidate.decoder->Fault()) anyLeft = candidate.decoder->Feed(bytes) || anyLeft;
    }
    return anyLeft;
}

void ModeDetector::Finish() {
    for (ModeCandidate &candidate : candidates_) {
        if (!candidate.decoder->Fault()) candidate.decoder->Finish();
    }
}

std::vector<const ModeCandidate *> ModeDetector::Fitting() const {
    std::vector<const ModeCandidate *> fitting;
    for (const ModeCandidate &candidate : candidates_) {
        if (!candidate.decoder->Fault()) fitting.push_back(&candidate);
    }
    return fitting;
}

// Needs at least one candidate. One without a fault wins at once; otherwise the strict comparison
// keeps the earlier of equals, so faults at 40, 90 and 90 give the second candidate.
const ModeCandidate &ModeDetector::Furthest() const {
    const ModeCandidate *furthest = &candidates_.front();
    for (const ModeCandidate &candidate : candidates_) {
        const std::optional<StreamFault> &fault = candidate.decoder->Fault();
        const std::optional<StreamFault> &best = furthest->decoder->Fault();
        if (!fault) return candidate;
        if (best && fault->offset > best->offset) furthest = &candidate;
    }
    return *furthest;
}

std::string CandidateNames(const std::vector<const ModeCandidate *> &candidates) {
    std::vector<const NamedMode *> modes;
    for (const ModeCandidate *candidate : candidates)
        modes.insert(modes.end(), candidate->modes.begin(), candidate->modes.end());
    return JoinModeNames(modes);
}

}  // namespace qzout
