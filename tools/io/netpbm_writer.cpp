// SPDX-License-Identifier: Apache-2.0
#include "tools/io/netpbm_writer.h"

#include <fstream>

namespace qzout {

bool WritePnm(const std::string &path, int width, int height, int channels,
              std::span<const std::uint8_t> samples, std::string &error) {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                             static_cast<std::size_t>(channels);
    if ((channels != 1 && channels != 3) || samples.size() < size) {
        error = path + ": bad picture for netpbm";
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    out << (channels == 1 ? "P5\n" : "P6\n") << width << ' ' << height << "\n255\n";
    out.write(reinterpret_cast<const char *>(samples.data()), static_cast<std::streamsize>(size));
    if (!out) {
        error = path + ": cannot write";
        return false;
    }
    return true;
}

}  // namespace qzout
