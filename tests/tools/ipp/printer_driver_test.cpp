// SPDX-License-Identifier: Apache-2.0
// The drivers' make and model: what IPP reports as printer-make-and-model
// and cups-filters' driverless writes into its PPD as ModelName and
// NickName, where cupstestppd admits letters, digits, space and ".-+/"
// only.
#include "tools/ipp/printer_driver.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace qzout {
namespace {

bool IsModelNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view(" ./-+").find(c) != std::string_view::npos;
}

TEST(PrinterDriver, EveryMakeAndModelIsAModelNameCupstestppdAccepts) {
    DriverTable table;
    ASSERT_GT(table.Count(), 0);
    std::set<std::string> seen;
    for (const PrinterDriver &driver : table.Drivers()) {
        pappl_pr_driver_data_t data{};
        ipp_t *attributes = nullptr;
        ASSERT_TRUE(FillDriverData(nullptr, driver.name.c_str(), "", "", &data, &attributes, &table))
            << driver.name;
        ippDelete(attributes);
        const std::string makeAndModel = data.make_and_model;
        SCOPED_TRACE(driver.name + ": \"" + makeAndModel + "\"");
        EXPECT_EQ(makeAndModel, driver.makeAndModel);
        EXPECT_EQ(makeAndModel.rfind(std::string(kMakeAndModel) + " ", 0), 0u);
        for (const char c : makeAndModel) EXPECT_TRUE(IsModelNameCharacter(c)) << "'" << c << "'";
        EXPECT_TRUE(seen.insert(makeAndModel).second) << "two drivers share it";
    }
}

TEST(PrinterDriver, TheStandardDriverIsQzoutputInkjetStandard) {
    DriverTable table;
    const PrinterDriver *standard = table.Find("qzoutput_standard");
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->makeAndModel, "Qzoutput Inkjet Standard");
}

}  // namespace
}  // namespace qzout
