// Parameter rules: normalisation, the set-value rule, display texts and typed values, and that
// number texts do not follow a decimal-comma process locale.
#include "tests/support/DecimalCommaLocale.h"
#include "framework/core/CLocaleText.h"
#include "framework/core/IParam.h"
#include "framework/core/WDL_String.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>

namespace ovtest {

using iplug::IParam;

namespace {

// One parameter of each kind: a two-state switch, a three-entry list, two exponential ranges, a
// linear range, and one with its own display formatter.
struct Params {
    Params() {
        onOff.InitBool("On", false);
        mode.InitEnum("Mode", 0, {"AUTO", "STEREO", "MONO"});
        attack.InitDouble("Attack", 44.79999923706055, 0.5, 50.0, 0.01, "", 0, "", IParam::ShapeExp(),
                          IParam::kUnitMilliseconds);
        depth.InitDouble("Depth", 0.0, 0.0, 100.0, 0.1);
        q.InitDouble("Q", 1.0, 0.3, 8.0, 0.01, "", 0, "", IParam::ShapeExp());
        ms.InitDouble("Ms", 10.0, 0.0, 100.0, 0.1, "", 0, "", IParam::ShapeLinear(), IParam::kUnitMilliseconds,
                      [](double v, WDL_String& out) { out.SetFormatted(32, "%.1f ms", v); });
    }
    IParam onOff, mode, attack, depth, q, ms;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// In each case, the value is snapped to its step, clamped, shaped and clamped again. For example,
// Mode 2.5 snaps to 3 and clamps to 2, giving 1.0. For Attack, the geometric middle is the square
// root of 0.5 × 50, which is 5, and it gives 0.5. NaN gives 0, so a host never receives NaN.
TEST(IParam, NormalisationFollowsSnapClampShapeClamp) {
    Params p;
    struct Case {
        const char* what;
        const IParam& param;
        double value;
        double normalized;
    };
    const Case cases[] = {
        {"bool 0.5 rounds up", p.onOff, 0.5, 1.0},
        {"bool 0.49 rounds down", p.onOff, 0.49, 0.0},
        {"list 2.5 snaps away from zero, clamps", p.mode, 2.5, 1.0},
        {"list -0.5 snaps away from zero, clamps", p.mode, -0.5, 0.0},
        {"list 1", p.mode, 1.0, 0.5},
        {"exp at min", p.attack, 0.5, 0.0},
        {"exp at max", p.attack, 50.0, 1.0},
        {"exp at the geometric middle", p.attack, 5.0, 0.5},
        {"exp below range clamps", p.attack, 0.1, 0.0},
        {"linear, not snapped to its 0.1 step", p.depth, 12.34, 0.1234},
        {"NaN gives 0 for the host", p.depth, kNaN, 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.param.ToNormalized(c.value), c.normalized, 1e-12) << c.what;
}

TEST(IParam, FromNormalizedLandsOnExactValues) {
    Params p;
    for (int i = 0; i <= 2; ++i) EXPECT_EQ(p.mode.FromNormalized(i / 2.0), static_cast<double>(i));
    // 0.3 × 2 = 0.6, which rounds to entry 1.
    EXPECT_EQ(p.mode.FromNormalized(0.3), 1.0);
    EXPECT_EQ(p.onOff.FromNormalized(0.0), 0.0);
    EXPECT_EQ(p.onOff.FromNormalized(1.0), 1.0);
    EXPECT_EQ(p.q.FromNormalized(1.0), 8.0);
    EXPECT_EQ(p.attack.FromNormalized(0.0), 0.5);
    // The default round-trips close enough to show the same text; the exact double is kept by Set.
    const double n = p.attack.ToNormalized(44.79999923706055);
    EXPECT_NEAR(p.attack.FromNormalized(n), 44.79999923706055, 1e-9);
}

TEST(IParam, SetSnapsSteppedOnlyAndLetsNaNThrough) {
    Params p;
    // Depth has a 0.1 step, but Set does not snap continuous values, so 12.3456 is kept.
    // Out-of-range values are still clamped.
    p.depth.Set(12.3456);
    EXPECT_EQ(p.depth.Value(), 12.3456);
    p.depth.Set(150.0);
    EXPECT_EQ(p.depth.Value(), 100.0);
    // List values are snapped: 1.6 becomes 2.
    p.mode.Set(1.6);
    EXPECT_EQ(p.mode.Value(), 2.0);
    p.attack.Set(44.79999923706055);
    EXPECT_EQ(p.attack.Value(), 44.79999923706055);
    // Set stores NaN as it is rather than clamping it. SetToDefault then brings back the default.
    p.depth.Set(kNaN);
    EXPECT_TRUE(std::isnan(p.depth.Value()));
    p.depth.SetToDefault();
    EXPECT_EQ(p.depth.Value(), 0.0);
}

TEST(IParam, HostStepCounts) {
    Params p;
    // The step count is the number of values minus one for a switch or a list. For a continuous
    // range it is 0, even when the range has a step.
    EXPECT_EQ(p.onOff.GetStepCount(), 1);
    EXPECT_EQ(p.mode.GetStepCount(), 2);
    EXPECT_EQ(p.depth.GetStepCount(), 0);
    EXPECT_EQ(p.attack.GetStepCount(), 0);
}

TEST(IParam, DisplayTextsAndTypedValuesIgnoreTheProcessLocale) {
    // LC_ALL is switched to a locale whose decimal mark is a comma, yet every number below must
    // still be written with a point.
    ovtest::DecimalCommaLocale locale(LC_ALL);
    ASSERT_TRUE(locale.active()) << "could not make a decimal-comma locale";
    Params p;
    struct Case {
        const IParam& param;
        double value;
        const char* text;
    };
    // The number of decimals shown matches the step: Q's 0.01 step gives two decimals, and Depth's
    // 0.1 step gives one, so 59.96 shows as 60.0. Ms uses its own formatter. Mode 2.4 is rounded
    // to entry 2.
    const Case cases[] = {
        {p.q, 1.0, "1.00"},    {p.q, 0.3, "0.30"},   {p.depth, 59.96, "60.0"}, {p.ms, 9.96, "10.0 ms"},
        {p.onOff, 0.0, "off"}, {p.onOff, 1.0, "on"}, {p.mode, 1.0, "STEREO"},  {p.mode, 2.4, "MONO"},
    };
    for (const Case& c : cases) {
        WDL_String text;
        c.param.GetDisplay(c.value, false, text);
        EXPECT_STREQ(text.Get(), c.text);
    }
    WDL_String fromNormalized;
    p.mode.GetDisplay(0.5, true, fromNormalized);
    EXPECT_STREQ(fromNormalized.Get(), "STEREO");

    double v = 0.0;
    // Leading spaces and trailing unit text are skipped, a leading plus sign is accepted, and list
    // entries match regardless of case. Text with no number fails.
    ASSERT_TRUE(p.depth.StringToValue(" 12.5 %", v));
    EXPECT_EQ(v, 12.5);
    ASSERT_TRUE(p.depth.StringToValue("+3", v));
    EXPECT_EQ(v, 3.0);
    ASSERT_TRUE(p.mode.StringToValue("mono", v));
    EXPECT_EQ(v, 2.0);
    EXPECT_FALSE(p.depth.StringToValue("abc", v));
}

TEST(IParam, EveryShownTextReadsBackToItsValue) {
    // What a host shows it may hand back as typed text: each display must read back as its value.
    IParam freq;
    freq.InitDouble("Freq", 1000.0, 20.0, 20000.0, 0.1, "", 0, "", IParam::ShapeExp(), IParam::kUnitFrequency,
                    [](double v, WDL_String& out) {
                        if (v < 1000.0)
                            out.SetFormatted(32, "%.0f Hz", v);
                        else
                            out.SetFormatted(32, v < 10000.0 ? "%.2f kHz" : "%.1f kHz", v / 1000.0);
                    });
    Params p;
    struct Case {
        const IParam& param;
        double value;
    };
    const Case cases[] = {{freq, 100.0}, {freq, 2500.0}, {freq, 10000.0}, {freq, 20000.0},
                          {p.ms, 12.5},  {p.q, 1.0},     {p.mode, 1.0},   {p.onOff, 1.0}};
    for (const Case& c : cases) {
        WDL_String shown;
        c.param.GetDisplay(c.value, false, shown);
        double back = -1.0;
        ASSERT_TRUE(c.param.StringToValue(shown.Get(), back)) << shown.Get();
        EXPECT_DOUBLE_EQ(back, c.value) << shown.Get();
    }
    double v = 0.0;
    // For a frequency parameter, a "k" suffix multiplies by 1000, so "3.1k" gives 3100.
    ASSERT_TRUE(freq.StringToValue("3.1k", v));
    EXPECT_DOUBLE_EQ(v, 3100.0);
    // Ms is a millisecond parameter, so its "k" is ignored and "5 k" reads as 5.
    ASSERT_TRUE(p.ms.StringToValue("5 k", v));
    EXPECT_EQ(v, 5.0) << "thousands only for frequencies";
}

TEST(WDLString, FormattingIsBoundedAndNeverNull) {
    WDL_String s;
    EXPECT_STREQ(s.Get(), "");
    // The size limit keeps 8 characters, so the result is "01234567".
    s.SetFormatted(8, "%s", "0123456789");
    EXPECT_STREQ(s.Get(), "01234567");
    // The length argument takes only the first 3 characters.
    s.Set("abcdef", 3);
    EXPECT_STREQ(s.Get(), "abc");
    s.Append("xyz");
    EXPECT_EQ(s.GetLength(), 6);
    // Setting from nullptr leaves an empty string, so Get never returns null.
    s.Set(nullptr);
    EXPECT_STREQ(s.Get(), "");
}

}  // namespace ovtest
