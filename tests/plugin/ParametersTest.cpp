/*
 * Checks the plug-in's parameters against the expected table, across locales, and as the host
 * enumerates them. rowOf turns each IParam into an ExpectedParameter. The table test either
 * rewrites parameters.tsv when expected files are being regenerated, or compares it row by row.
 * The display test renders the rounding edges and every table text twice, first under "C" and then
 * under a decimal-comma locale. The last test checks the VST3 parameter info, where the host's
 * index is shifted by one for the bypass.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "tests/support/DecimalCommaLocale.h"
#include "PluginHarness.h"
#include "tests/support/ExpectedFiles.h"
#include "framework/core/IPlugConstants.h"

namespace ovtest {

using namespace ombrevallis::plugin;

namespace {

// One row of the expected table, read from the plug-in's parameter.
ExpectedParameter rowOf(int index, const iplug::IParam& p) {
    ExpectedParameter row;
    row.id = index;
    row.name = p.GetName();
    // Bool parameters become "switch" and enum parameters become "list". Any other type is
    // "continuous".
    row.kind = p.Type() == iplug::IParam::kTypeBool   ? "switch"
               : p.Type() == iplug::IParam::kTypeEnum ? "list"
                                                      : "continuous";
    row.minValue = p.GetMin();
    row.maxValue = p.GetMax();
    row.defaultValue = p.GetDefault();
    row.steps = p.GetStepCount();
    // Only an exponential shape is told apart; every other shape is written as "linear".
    row.shape = p.GetShape() == iplug::IParam::Shape::Kind::Exp ? "exponential" : "linear";
    // Texts are taken at the positions the row itself names, so that a row read back from the file
    // lines up with a row built here.
    const auto positions = row.textPositions();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        WDL_String text;
        // The position is a plain value, not a normalised one.
        p.GetDisplay(positions[i], false, text);
        row.texts[i] = text.Get();
    }
    return row;
}

}  // namespace

TEST(Parameters, TableMatchesTheExpectedFile) {
    Instance instance;
    std::vector<ExpectedParameter> rows;
    std::string table = kParameterTableHeading;
    for (int i = 0; i < kParameterCount; ++i) {
        const iplug::IParam& p = *instance->GetParam(i);
        rows.push_back(rowOf(i, p));
        table += parameterRow(rows.back()) + '\n';
        // Every parameter is automatable and unlabelled.
        EXPECT_TRUE(p.GetCanAutomate()) << i;
        EXPECT_STREQ(p.GetLabel(), "") << i;
    }
    const std::string path = testDataPath("parameters.tsv");
    // When regenerating, the newly built table overwrites the file and nothing is compared, so
    // this run cannot fail on a mismatch.
    if (regeneratingExpectedFiles()) {
        ASSERT_TRUE(writeTextFile(path, table)) << path;
        return;
    }
    // Row by row, so that a failure names the parameter.
    const auto& expected = expectedParameters();
    // A count mismatch stops the test before expected is indexed by i.
    ASSERT_EQ(expected.size(), std::size_t{kParameterCount});
    for (int i = 0; i < kParameterCount; ++i)
        EXPECT_EQ(parameterRow(rows[static_cast<std::size_t>(i)]), parameterRow(expected[static_cast<std::size_t>(i)]));
    // The node index functions the engines use name the same parameters.
    for (int k = 0; k < kNodeCount; ++k) {
        // Node numbers are one-based: k = 0 names "Node 1 Freq".
        const std::string node = "Node " + std::to_string(k + 1);
        EXPECT_EQ(instance->GetParam(nodeFreq(k))->GetName(), node + " Freq");
        EXPECT_EQ(instance->GetParam(nodeThreshold(k))->GetName(), node + " Threshold");
        EXPECT_EQ(instance->GetParam(nodeQ(k))->GetName(), node + " Q");
        EXPECT_EQ(instance->GetParam(nodeOn(k))->GetName(), node + " On");
        EXPECT_EQ(instance->GetParam(nodeDepth(k))->GetName(), node + " Depth");
    }
}

TEST(Parameters, DisplayTextsAreTheSameUnderADecimalCommaLocale) {
    struct DisplayCase {
        int index;
        double value;
        const char* text;
    };
    // The NaN cases check that the unit is still appended when the value is not a number.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const DisplayCase cases[] = {
        {kSmootherDepth, 59.6, "60 %"},
        {kSmootherDepth, 99.96, "100 %"},
        {kSmootherAttack, 9.96, "10.0 ms"},
        {kSmootherAttack, 10, "10 ms"},
        {kSmootherAttack, nan, "nan ms"},
        {nodeFreq(0), 999.6, "1000 Hz"},
        {nodeFreq(0), 1000, "1.00 kHz"},
        {nodeFreq(0), 2500, "2.50 kHz"},
        {nodeFreq(0), 9999.9, "10.00 kHz"},
        {nodeFreq(0), 10000, "10.0 kHz"},
        {nodeFreq(0), nan, "nan Hz"},
        {nodeQ(1), 2.345, "2.35"},
        {kWidth, 0.4, "0"},
        {kWidth, 0.5, "+1"},
        {kWidth, -0.5, "-1"},
        {kLimiterThreshold, -0.04, "-0.0 dB"},
        {kWidthMode, 1, "STEREO"},
    };
    Instance instance;
    const auto expectText = [&](int index, double value, const std::string& text, const std::string& locale) {
        WDL_String shown;
        instance->GetParam(index)->GetDisplay(value, false, shown);
        EXPECT_EQ(shown.Get(), text) << "parameter " << index << " at " << value << " in " << locale;
    };
    // Rounding edges here; the texts at each parameter's minimum, default and maximum are in the
    // expected table.
    const auto check = [&](const std::string& locale) {
        for (const DisplayCase& c : cases) expectText(c.index, c.value, c.text, locale);
        for (const auto& row : expectedParameters())
            for (std::size_t i = 0; i < row.texts.size(); ++i)
                expectText(row.id, row.textPositions()[i], row.texts[i], locale);
    };
    check("C");
    DecimalCommaLocale comma;
    // The second pass needs a locale that really uses a comma. Where none can be made, the test is
    // skipped rather than run twice under "C".
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale could be made here";
    // Confirms that the C library's decimal point really changed, otherwise the second pass would
    // repeat the first.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    check(DecimalCommaLocale::kName);
}

TEST(Parameters, HostSeesTheBypassFirstThenTheFortyFive) {
    Instance instance;
    // The host's count is kParameterCount plus one for the bypass.
    ASSERT_EQ(instance->getParameterCount(), 46);
    Steinberg::Vst::ParameterInfo info{};
    ASSERT_EQ(instance->getParameterInfo(0, info), Steinberg::kResultOk);
    EXPECT_EQ(info.id, static_cast<Steinberg::Vst::ParamID>(iplug::kBypassParamId));
    EXPECT_NE(info.flags & Steinberg::Vst::ParameterInfo::kIsBypass, 0);
    for (int i = 0; i < kParameterCount; ++i) {
        // Host index i + 1 maps to parameter id i, because index 0 is the bypass.
        ASSERT_EQ(instance->getParameterInfo(i + 1, info), Steinberg::kResultOk);
        EXPECT_EQ(info.id, static_cast<Steinberg::Vst::ParamID>(i));
        const bool list = (info.flags & Steinberg::Vst::ParameterInfo::kIsList) != 0;
        EXPECT_EQ(list, expectedParameters().at(static_cast<std::size_t>(i)).kind == "list") << i;
        // The host's default must be the normalised form of the parameter's default.
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, instance->GetParam(i)->GetDefault(true)) << i;
    }
}

}  // namespace ovtest
