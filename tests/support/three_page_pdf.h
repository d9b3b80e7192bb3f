// SPDX-License-Identifier: Apache-2.0
// A PDF of three pages, 300 x 400, 500 x 200 turned a quarter by /Rotate,
// and 300 x 400 points, made with ps2pdf in a folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qzout::test {

// Makes the folder and the PDF in it; returns the PDF's path (empty, with
// a failure recorded, when ps2pdf fails).
inline std::string MakeThreePagePdf(const std::filesystem::path &folder) {
    std::filesystem::create_directories(folder);
    const std::string source = (folder / "three.ps").string();
    const std::string pdf = (folder / "three.pdf").string();
    std::ofstream(source) << "%!PS\n<< /PageSize [300 400] >> setpagedevice showpage\n"
                             "<< /PageSize [500 200] >> setpagedevice [ /Rotate 90 /PAGE pdfmark showpage\n"
                             "<< /PageSize [300 400] >> setpagedevice showpage\n";
    if (std::system(("ps2pdf -dAutoRotatePages=/None " + source + " " + pdf).c_str()) != 0) {
        ADD_FAILURE() << "ps2pdf (Debian package ghostscript) is needed";
        return {};
    }
    return pdf;
}

}  // namespace qzout::test
