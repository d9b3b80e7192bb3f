// SPDX-License-Identifier: Apache-2.0
// A document of one page: kNoiseLines rows of random samples `width` pixels
// wide, the lines that compress worst, for tests that show a mode prints a
// width whatever the lines hold.
#pragma once

#include <memory>
#include <random>
#include <string>

#include "tools/sources/page_source.h"

namespace qzout::testing {

inline constexpr int kNoiseLines = 16;

class NoiseDocument final : public DocumentSource {
public:
    NoiseDocument(int width, ColourSpace space) : width_(width), space_(space) {}
    std::unique_ptr<PageSource> NextPage(std::string &) override {
        if (given_) return nullptr;
        given_ = true;
        return std::make_unique<Noise>(width_, space_);
    }

private:
    class Noise final : public PageSource {
    public:
        Noise(int width, ColourSpace space) {
            format_.width = width;
            format_.height = kNoiseLines;
            format_.space = space;
            format_.bitsPerSample = 8;
        }
        const SourceFormat &Format() const override { return format_; }
        bool Row(int, std::uint16_t *samples, std::string &) override {
            std::uniform_int_distribution<int> sample(0, 255);
            for (int i = 0; i < format_.width * ChannelsOf(format_.space); ++i)
                samples[i] = static_cast<std::uint16_t>(sample(random_));
            return true;
        }

    private:
        SourceFormat format_;
        std::mt19937 random_{20261218};
    };
    int width_;
    ColourSpace space_;
    bool given_ = false;
};

}  // namespace qzout::testing
