// The window's DPI arithmetic: the 96-DPI layout and the fonts' point sizes
// at the common Windows scalings (100 %, 125 %, 150 %, 200 %).
#include "win32/dpi_scaling.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/form_layout.h"

namespace kalvane {

namespace {

struct DpiCase {
    int dpi;
    int clientWidth;   // of the layout's 359 at 96 DPI
    int clientHeight;  // of its 123
    int labelHeight;   // of its labels' 15
    int bold9Height;   // CreateFontW heights of the window's fonts
    int bold8Height;
    int bold12Height;
};

void PrintTo(const DpiCase& scaling, std::ostream* out) {
    *out << scaling.dpi << " DPI";
}

class DpiScalingTest : public testing::TestWithParam<DpiCase> {};

TEST_P(DpiScalingTest, ScalesLayoutAndFontsRoundingHalvesUp) {
    const DpiCase& scaling = GetParam();
    EXPECT_EQ(ScaleToDpi(form_layout::kClientWidth, scaling.dpi), scaling.clientWidth);
    EXPECT_EQ(ScaleToDpi(form_layout::kClientHeight, scaling.dpi), scaling.clientHeight);
    EXPECT_EQ(ScaleToDpi(form_layout::kLabel1.height, scaling.dpi), scaling.labelHeight);
    EXPECT_EQ(ScaleToDpi(0, scaling.dpi), 0);
    EXPECT_EQ(FontHeightAtDpi(9, scaling.dpi), scaling.bold9Height);
    EXPECT_EQ(FontHeightAtDpi(8, scaling.dpi), scaling.bold8Height);
    EXPECT_EQ(FontHeightAtDpi(12, scaling.dpi), scaling.bold12Height);
}

INSTANTIATE_TEST_SUITE_P(
    CommonScalings, DpiScalingTest,
    testing::Values(DpiCase{96, 359, 123, 15, -12, -11, -16}, DpiCase{120, 449, 154, 19, -15, -13, -20},
                    DpiCase{144, 539, 185, 23, -18, -16, -24}, DpiCase{192, 718, 246, 30, -24, -21, -32}),
    [](const testing::TestParamInfo<DpiCase>& info) { return "Dpi" + std::to_string(info.param.dpi); });

TEST(DpiScalingTest, NegativeOffsetsRoundAwayFromZeroAsPositiveOnes) {
    EXPECT_EQ(ScaleToDpi(-15, 120), -19);
    EXPECT_EQ(ScaleToDpi(-359, 144), -539);
}

}  // namespace

}  // namespace kalvane
