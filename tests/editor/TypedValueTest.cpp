// Typed numbers: the parser's rules as a table, and the one-gesture send to a parameter.

#include "EditorFixture.h"
#include "editor/controls/TypedValue.h"
#include "framework/graphics/ITextControl.h"

#include <gmock/gmock.h>

#include <optional>

namespace ovtest {
namespace {

using fernhollow::controls::parseTypedValue;
using fernhollow::controls::typed_value::sendTypedValue;

// One row of the parse table holds the text, the clamp range, and whether the k suffix is allowed.
// An empty expected value means the text must be refused.
struct ParseCase {
    const char* text;
    double min;
    double max;
    bool allowKilo;
    std::optional<double> expected;
};

TEST(ParseTypedValue, FollowsTheRulesForSignsSeparatorsSuffixesAndClamping) {
    // The table sets these rules. A sign may be followed by a space, and the separator may be a
    // dot or a comma. Parsing stops at the first character that cannot continue the number, so
    // units and exponents are dropped: "1e3" reads as 1. The result is clamped into [min, max]
    // rather than refused. A k or K suffix, with or without a space before it, multiplies by 1000,
    // but only when allowKilo is set.
    const ParseCase cases[] = {
        {"\xE2\x88\x92"
         "3,5",
         -30, 0, false, -3.5},               // U+2212 and a decimal comma
        {"- 3", -30, 0, false, -3.0},        // a space after the sign
        {"+.5", 0, 100, false, 0.5},         // no integer part
        {"  \t12 dB", 0, 100, false, 12.0},  // leading white space, a unit dropped
        {"7.", 0, 100, false, 7.0},          // a bare separator ends the number
        {"0,25", 0, 1, false, 0.25},
        {"999", 0, 100, false, 100.0},  // clamped, never refused
        {"-5", 0, 100, false, 0.0},
        {"1.5k", 20, 20000, true, 1500.0},
        {"1.5k", 0, 100, false, 1.5},      // the suffix needs allowKilo
        {"2 K", 20, 20000, true, 2000.0},  // white space before the suffix
        {"3.2 kHz", 20, 20000, true, 3200.0},
        {"1e3", 0, 5000, false, 1.0},  // no exponent
        {"", 0, 1, false, std::nullopt},
        {"   ", 0, 1, false, std::nullopt},
        {"-", 0, 1, false, std::nullopt},
        {"\xE2\x88\x92", -1, 1, false, std::nullopt},
        {".", 0, 1, false, std::nullopt},
        {", 5", 0, 10, false, std::nullopt},  // a separator must be followed by a digit
        {"abc", 0, 1, false, std::nullopt},
        {"k5", 0, 10, true, std::nullopt},
        {"\xE2\x88", -1, 1, false, std::nullopt},  // a cut-off minus sign is no sign
    };
    for (const ParseCase& c : cases) {
        // The trace labels any failure with the row's raw text, so the failing row can be found in
        // the table.
        SCOPED_TRACE(c.text);
        const std::optional<double> got = parseTypedValue(c.text, c.min, c.max, c.allowKilo);
        // This is an assertion rather than an expectation, so a mismatch stops the test before
        // *c.expected is read on an empty optional.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected);
        }
    }
}

// The fixture sets up three parameters. Index 0 is a dB double running from -30 to 0 with a
// default of -6, index 1 is a three-way enum, and index 2 is an exponentially shaped Hz range.
// Both text controls are bound to index 0, so the peer shows whether a send reaches controls other
// than the one typed into.
class SendTypedValue : public ::testing::Test {
protected:
    SendTypedValue() {
        s.delegate.add().InitDouble("Limiter Threshold", -6.0, -30.0, 0.0, 0.1, "dB");
        s.delegate.add().InitEnum("Width Mode", 0, {"AUTO", "STEREO", "MONO"});
        s.delegate.add().InitDouble("Node Freq", 1000.0, 20.0, 20000.0, 1.0, "Hz", 0, "", iplug::IParam::ShapeExp());
        caption = s.attach(new ITextControl(IRECT(0, 0, 50, 20), "", IText()));
        caption->SetParamIdx(0);
        peer = s.attach(new ITextControl(IRECT(0, 20, 50, 40), "", IText()));
        peer->SetParamIdx(0);
    }
    // This reads the parameter's plain value, not its normalized one.
    double value(int i) { return s.delegate.params[static_cast<std::size_t>(i)]->Value(); }

    EditorSurface s;
    ITextControl* caption = nullptr;
    ITextControl* peer = nullptr;
};

TEST_F(SendTypedValue, SetsTheParameterAsOneGestureAndMovesEveryControlOfIt) {
    ASSERT_TRUE(sendTypedValue(*caption, 0,
                               "\xE2\x88\x92"
                               "3,5",
                               false));
    EXPECT_DOUBLE_EQ(value(0), -3.5);
    // Controls hold normalized values, so the expected control value is derived from the
    // parameter's own mapping.
    const double normalized = s.delegate.params[0]->ToNormalized(-3.5);
    // A successful send must appear to the host as exactly one begin, perform, end sequence.
    EXPECT_THAT(s.delegate.log, ::testing::ElementsAre("begin 0", ::testing::StartsWith("perform 0 "), "end 0"));
    EXPECT_DOUBLE_EQ(caption->GetValue(), normalized);
    EXPECT_DOUBLE_EQ(peer->GetValue(), normalized);
}

TEST_F(SendTypedValue, TextWithoutANumberLeavesParameterAndHostUntouched) {
    // " - " is a sign with no digits after it.
    for (const char* text : {"abc", "", " - "}) {
        EXPECT_FALSE(sendTypedValue(*caption, 0, text, false)) << text;
    }
    EXPECT_FALSE(sendTypedValue(*caption, 0, nullptr, false));
    // A null text or a negative parameter index is refused as well.
    EXPECT_FALSE(sendTypedValue(*caption, -1, "3", false));
    EXPECT_DOUBLE_EQ(value(0), -6.0);
    // The log is empty, so a refused send never opens a host gesture.
    EXPECT_TRUE(s.delegate.log.empty());
}

TEST_F(SendTypedValue, SteppedParametersLandOnWholeStepsHalvesAwayFromZero) {
    // The enum spans 0 to 2. 0.5 rounds away from zero to 1, 1.49 goes down to 1 and 1.5 up to 2.
    // 7 and -1 are clamped to 2 and 0.
    const std::pair<const char*, double> cases[] = {{"0.5", 1.0}, {"1.49", 1.0}, {"1.5", 2.0}, {"7", 2.0}, {"-1", 0.0}};
    for (const auto& [text, expected] : cases) {
        ASSERT_TRUE(sendTypedValue(*caption, 1, text, false)) << text;
        EXPECT_DOUBLE_EQ(value(1), expected) << text;
    }
}

TEST_F(SendTypedValue, KiloSuffixReachesAShapedParameter) {
    ASSERT_TRUE(sendTypedValue(*caption, 2, "1.5k", true));
    EXPECT_NEAR(value(2), 1500.0, 1e-6);
    ASSERT_TRUE(sendTypedValue(*caption, 2, "1.5k", false));
    // Without allowKilo, "1.5k" reads as 1.5 and is then clamped to the range's bottom of 20 Hz.
    EXPECT_NEAR(value(2), 20.0, 1e-9);  // 1.5 Hz clamps to the bottom of the range
}

}  // namespace
}  // namespace ovtest
