// SPDX-License-Identifier: Apache-2.0
#include "bench/body_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "bench/page_job.h"
#include "encode/dispatch.h"

namespace qzbench {
namespace {

// The whole command stream of `page` on the body the dispatch is capped
// to; false when the job could not be set up or a call failed.
bool PrintStream(const RasterPage &page, std::vector<std::uint8_t> &stream) {
    PageJob job(page.mode);
    if (!job.IsReady()) return false;
    // The bytes are copied out inside the callback because the chunks are not kept for use after
    // the call that completes them.
    return job.Print(page, [&stream](const ChunkListHeader &header) {
        const ChunkEntry *entries = Entries(header);
        for (unsigned i = 0; i < header.count; ++i) {
            const auto *bytes = reinterpret_cast<const std::uint8_t *>(entries[i].chunk);
            stream.insert(stream.end(), bytes, bytes + entries[i].length);
        }
    });
}

std::string Difference(const char *body, const std::vector<std::uint8_t> &stream,
                       const std::vector<std::uint8_t> &reference) {
    const auto [at, referenceAt] =
        std::mismatch(stream.begin(), stream.end(), reference.begin(), reference.end());
    // Both iterators at their ends means equal streams; one end alone means one stream is a prefix
    // of the other, as with 10 and 12 bytes whose first 10 agree.
    if (at == stream.end() && referenceAt == reference.end()) return "";
    char text[200];
    const long offset = at - stream.begin();
    if (at == stream.end() || referenceAt == reference.end()) {
        std::snprintf(text, sizeof text,
                      "the %s body's stream is %zu bytes, the scalar body's %zu, equal up to there", body,
                      stream.size(), reference.size());
    } else {
        std::snprintf(text, sizeof text,
                      "the %s body's stream differs from the scalar body's at byte %ld: 0x%02X, not 0x%02X "
                      "(%zu and %zu bytes)",
                      body, offset, *at, *referenceAt, stream.size(), reference.size());
    }
    return text;
}

}  // namespace

std::string CompareBodiesWithScalar(const RasterPage &page, std::vector<std::string> &bodies) {
    bodies.clear();
    std::vector<std::uint8_t> reference;
    qz::CapInstructionSet(qz::InstructionSet::kScalar);
    std::string failure;
    if (!PrintStream(page, reference)) failure = "an entry point refused or failed on the scalar body";
    for (const qz::InstructionSet level : qz::kInstructionSets) {
        if (!failure.empty()) break;
        // A level the processor lacks runs the best body it has: each body once.
        qz::CapInstructionSet(level);
        const char *body = qz::InstructionSetName(qz::ActiveInstructionSet());
        // Where sse2 is the best body, the avx2 level reports sse2 again, which is already listed
        // and so skipped; the search compares text, as the list holds strings.
        if (qz::ActiveInstructionSet() == qz::InstructionSet::kScalar ||
            std::find(bodies.begin(), bodies.end(), body) != bodies.end()) {
            continue;
        }
        bodies.emplace_back(body);
        std::vector<std::uint8_t> stream;
        if (!PrintStream(page, stream)) {
            failure = std::string("an entry point refused or failed on the ") + body + " body";
        } else {
            failure = Difference(body, stream, reference);
        }
    }
    // A failure gets here too, since the loop breaks instead of returning, so later code does not
    // inherit the last level tried.
    qz::CapInstructionSet(qz::SupportedInstructionSet());
    return failure;
}

}  // namespace qzbench
