/*
 * Checks fitEditorSize, which fits a requested editor size and scale to a minimum, a maximum and a
 * fixed aspect, and editorMaxSize, which gives the upper limit for a scale. Non-finite, huge and
 * negative inputs must land on the limits rather than overflow.
 */
#include "plugin/EditorSize.h"

#include <gtest/gtest.h>

#include <limits>

namespace ovtest {

using namespace ombrevallis::plugin;

TEST(EditorSize, FitsRequestsToTheLimitsAndTheAspect) {
    struct Case {
        float w, h, scale;
        EditorSize fitted;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // At scale 1 the limits are 660 × 471 and 1760 × 1256. An extra width such as 1000 × 628 falls
    // back to the aspect, giving 880 × 628. At scale 2 the maximum doubles to 3520 × 2512.
    const Case cases[] = {
        {880, 628, 1, {880, 628}},
        {1000, 628, 1, {880, 628}},
        {880, 700, 1, {880, 628}},
        {100, 100, 1, {660, 471}},
        {0, 0, 1, {660, 471}},
        {-5, -5, 1, {660, 471}},
        {5000, 5000, 1, {1760, 1256}},
        {1320, 942, 1, {1320, 942}},
        {1321, 942, 1, {1320, 942}},
        {2000, 1427, 1, {1760, 1256}},
        {5000, 5000, 2, {3520, 2512}},
        {1232, 879, 1, {1232, 879}},
        // Huge or non-finite requests and scales are clamped in float, never converted first.
        {3e9f, 3e9f, 1, {1760, 1256}},
        {inf, inf, 1, {1760, 1256}},
        {nan, nan, 1, {660, 471}},
        {5000, 5000, nan, {1760, 1256}},
        {5000, 5000, -2, {1760, 1256}},
        {5000, 5000, 0, {1760, 1256}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitEditorSize(c.w, c.h, c.scale), c.fitted) << c.w << " x " << c.h << " at " << c.scale;
    }
}

// Scales below 1 and infinity keep the 1760 × 1256 maximum, while 1.5 multiplies it to 2640 ×
// 1884.
TEST(EditorSize, UpperLimitsGrowOnlyAboveScaleOne) {
    EXPECT_EQ(editorMaxSize(0.5f), (EditorSize{1760, 1256}));
    EXPECT_EQ(editorMaxSize(1.5f), (EditorSize{2640, 1884}));
    EXPECT_EQ(editorMaxSize(std::numeric_limits<float>::infinity()), (EditorSize{1760, 1256}));
}

}  // namespace ovtest
