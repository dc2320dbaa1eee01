#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "PluginHarness.h"
#include "framework/core/IPlugConstants.h"

using namespace ombrevallis::plugin;

namespace {

struct ParamCase {
    int index;
    const char* name;
    iplug::IParam::EParamType type;
    double defaultValue;
    double min, max;
    int hostSteps;  // VST3 step count
    iplug::IParam::Shape::Kind shape;
};

using Kind = iplug::IParam::Shape::Kind;
constexpr auto kBool = iplug::IParam::kTypeBool;
constexpr auto kEnum = iplug::IParam::kTypeEnum;
constexpr auto kDouble = iplug::IParam::kTypeDouble;

// A decimal-comma numeric locale for the calling process: the system's when installed, else one
// built with localedef into a private folder. Empty when neither works.
std::string useDecimalCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr) return name;
    const auto dir = std::filesystem::temp_directory_path() / ("ombrevallis-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    ::setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ? "de_DE.UTF-8" : "";
}

class RestoreNumericLocale {
public:
    ~RestoreNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }
};

} // namespace

TEST(Parameters, TableHoldsNamesRangesDefaultsStepsAndShapes) {
    const ParamCase cases[] = {
        {kBypass, "Bypass", kBool, 0, 0, 1, 1, Kind::Linear},
        {kSmootherActive, "Smoother Active", kBool, 1, 0, 1, 1, Kind::Linear},
        {kSmootherDepth, "Smoother Depth", kDouble, 0, 0, 100, 0, Kind::Linear},
        {kSmootherDetail, "Smoother Detail", kDouble, 60.00000238418579, 0, 100, 0, Kind::Linear},
        {kSmootherAttack, "Smoother Attack", kDouble, 44.79999923706055, 0.5, 50, 0, Kind::Exp},
        {kSmootherRelease, "Smoother Release", kDouble, 60, 10, 500, 0, Kind::Exp},
        {6, "Node 1 Freq", kDouble, 100, 20, 20000, 0, Kind::Exp},
        {7, "Node 1 Threshold", kDouble, 12, 0, 12, 0, Kind::Linear},
        {8, "Node 1 Q", kDouble, 1, 0.3, 8, 0, Kind::Exp},
        {9, "Node 1 On", kBool, 1, 0, 1, 1, Kind::Linear},
        {10, "Node 2 Freq", kDouble, 300, 20, 20000, 0, Kind::Exp},
        {14, "Node 3 Freq", kDouble, 800, 20, 20000, 0, Kind::Exp},
        {15, "Node 3 Threshold", kDouble, 12, 0, 12, 0, Kind::Linear},
        {18, "Node 4 Freq", kDouble, 2500, 20, 20000, 0, Kind::Exp},
        {22, "Node 5 Freq", kDouble, 5000, 20, 20000, 0, Kind::Exp},
        {26, "Node 6 Freq", kDouble, 10000, 20, 20000, 0, Kind::Exp},
        {29, "Node 6 On", kBool, 1, 0, 1, 1, Kind::Linear},
        {30, "Node 1 Depth", kDouble, 100, 0, 100, 0, Kind::Linear},
        {35, "Node 6 Depth", kDouble, 100, 0, 100, 0, Kind::Linear},
        {kWidthActive, "Width Active", kBool, 1, 0, 1, 1, Kind::Linear},
        {kWidth, "Width", kDouble, 0, -100, 100, 0, Kind::Linear},
        {kWidthMode, "Width Mode", kEnum, 0, 0, 2, 2, Kind::Linear},
        {kLimiterActive, "Limiter Active", kBool, 1, 0, 1, 1, Kind::Linear},
        {kLimiterThreshold, "Limiter Threshold", kDouble, 0, -30, 0, 0, Kind::Linear},
        {kLimiterCeiling, "Limiter Ceiling", kDouble, -0.30000001192092896, -30, 0, 0, Kind::Linear},
        {kLimiterTruePeak, "Limiter True Peak", kBool, 0, 0, 1, 1, Kind::Linear},
        {kLimiterLookahead, "Limiter Lookahead", kBool, 0, 0, 1, 1, Kind::Linear},
        {kLimiterLink, "Limiter Link", kBool, 0, 0, 1, 1, Kind::Linear},
    };
    test::Instance instance;
    for (const ParamCase& c : cases) {
        const iplug::IParam& p = *instance->GetParam(c.index);
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(p.GetName(), c.name);
        EXPECT_EQ(p.Type(), c.type);
        EXPECT_EQ(p.GetDefault(), c.defaultValue);  // exact: the widened single-precision values
        EXPECT_EQ(p.Value(), c.defaultValue);
        EXPECT_EQ(p.GetMin(), c.min);
        EXPECT_EQ(p.GetMax(), c.max);
        EXPECT_EQ(p.GetStepCount(), c.hostSteps);
        EXPECT_EQ(p.GetShape(), c.shape);
        EXPECT_TRUE(p.GetCanAutomate());
        EXPECT_STREQ(p.GetLabel(), "");
    }
    // Every node parameter follows the naming formula.
    for (int k = 0; k < kNodeCount; ++k) {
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
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const DisplayCase cases[] = {
        {kSmootherDepth, 0, "0 %"},
        {kSmootherDepth, 59.6, "60 %"},
        {kSmootherDepth, 99.96, "100 %"},
        {kSmootherDetail, 60.00000238418579, "60 %"},
        {kSmootherAttack, 0.5, "0.5 ms"},
        {kSmootherAttack, 9.96, "10.0 ms"},
        {kSmootherAttack, 10, "10 ms"},
        {kSmootherAttack, 44.79999923706055, "45 ms"},
        {kSmootherAttack, nan, "nan ms"},
        {nodeFreq(0), 999.6, "1000 Hz"},
        {nodeFreq(0), 1000, "1.00 kHz"},
        {nodeFreq(0), 2500, "2.50 kHz"},
        {nodeFreq(0), 9999.9, "10.00 kHz"},
        {nodeFreq(0), 10000, "10.0 kHz"},
        {nodeFreq(0), 20000, "20.0 kHz"},
        {nodeFreq(5), 10000, "10.0 kHz"},
        {nodeFreq(0), nan, "nan Hz"},
        {nodeThreshold(2), 0, "+0.0 dB"},
        {nodeThreshold(2), 12, "+12.0 dB"},
        {nodeQ(1), 1, "1.00"},
        {nodeQ(1), 2.345, "2.35"},
        {kWidth, 0, "0"},
        {kWidth, 0.4, "0"},
        {kWidth, 0.5, "+1"},
        {kWidth, -0.5, "-1"},
        {kWidth, 100, "+100"},
        {kWidth, -100, "-100"},
        {kLimiterCeiling, -0.30000001192092896, "-0.3 dB"},
        {kLimiterCeiling, 0, "0.0 dB"},
        {kLimiterThreshold, -0.04, "-0.0 dB"},
        {kBypass, 0, "off"},
        {kLimiterLink, 1, "on"},
        {kWidthMode, 0, "AUTO"},
        {kWidthMode, 1, "STEREO"},
        {kWidthMode, 2, "MONO"},
    };
    test::Instance instance;
    const auto check = [&](const std::string& locale) {
        for (const DisplayCase& c : cases) {
            WDL_String text;
            instance->GetParam(c.index)->GetDisplay(c.value, false, text);
            EXPECT_STREQ(text.Get(), c.text) << "parameter " << c.index << " at " << c.value << " in " << locale;
        }
    };
    check("C");
    RestoreNumericLocale restore;
    const std::string comma = useDecimalCommaLocale();
    if (comma.empty()) GTEST_SKIP() << "no decimal-comma locale could be made here";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    check(comma);
}

TEST(Parameters, HostSeesTheBypassFirstThenTheFortyFive) {
    test::Instance instance;
    ASSERT_EQ(instance->getParameterCount(), 46);
    Steinberg::Vst::ParameterInfo info{};
    ASSERT_EQ(instance->getParameterInfo(0, info), Steinberg::kResultOk);
    EXPECT_EQ(info.id, static_cast<Steinberg::Vst::ParamID>(iplug::kBypassParamId));
    EXPECT_NE(info.flags & Steinberg::Vst::ParameterInfo::kIsBypass, 0);
    for (int i = 0; i < kParameterCount; ++i) {
        ASSERT_EQ(instance->getParameterInfo(i + 1, info), Steinberg::kResultOk);
        EXPECT_EQ(info.id, static_cast<Steinberg::Vst::ParamID>(i));
        const bool list = (info.flags & Steinberg::Vst::ParameterInfo::kIsList) != 0;
        EXPECT_EQ(list, i == kWidthMode) << i;
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, instance->GetParam(i)->GetDefault(true)) << i;
    }
}
