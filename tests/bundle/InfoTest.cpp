// What a host sees of the built bundle before any audio: factory, class, parameters, texts.
#include "tests/support/DecimalCommaLocale.h"
#include "tests/support/ExpectedFiles.h"
#include "tests/bundle/BundleHost.h"
#include "tools/vst3host/Strings.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace ovtest {
namespace {

using Steinberg::Vst::ParameterInfo;
using BundleParameters = BundleTest;

TEST(BundleModule, FactoryAndClassInformation) {
    Host host;
    std::string error;
    ASSERT_TRUE(host.open(bundleFolder(), false, error, kUnload)) << error;
    const auto factory = host.module->factoryDescription();
    EXPECT_EQ(factory.vendor, "Fernhollow");
    EXPECT_FALSE(factory.url.empty());
    EXPECT_EQ(factory.email, "");
    EXPECT_EQ(factory.flags, 16);

    const auto classes = host.module->classes();
    ASSERT_EQ(classes.size(), 1u);
    const auto& c = classes[0];
    const ClassId expectedId = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E, 'F', 'h', 'l', 'w', 'F', 'h', 'O', 'v'};
    EXPECT_EQ(c.cid, expectedId);
    EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
    EXPECT_EQ(c.category, "Audio Module Class");
    EXPECT_EQ(c.name, "Ombrevallis");
    ASSERT_TRUE(c.extended);
    EXPECT_EQ(c.classFlags, 2u);
    EXPECT_EQ(c.subCategories, "Fx|Mastering");
    EXPECT_EQ(c.vendor, "");
    EXPECT_EQ(c.version, "0.4.11");
    EXPECT_EQ(c.sdkVersion, "VST 3.8.1");
}

TEST(BundleModule, SecondFactoryCallGivesTheSameFactory) {
    Host host;
    std::string error;
    ASSERT_TRUE(host.open(bundleFolder(), false, error, kUnload)) << error;
    auto second = Module::load(bundleBinary(), error, kUnload);  // the same object, opened once more
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(second->factory(), host.module->factory());
}

TEST(BundleModule, MissingBundleIsReportedNotFatal) {
    std::string error;
    EXPECT_EQ(Module::load("/nonexistent/Missing.vst3", error), nullptr);
    EXPECT_NE(error.find("Missing.so"), std::string::npos) << error;
}

TEST_F(BundleParameters, HostBypassFirstThenTheFortyFiveInOrder) {
    const auto params = instance().parameters();
    ASSERT_EQ(params.size(), 46u);

    const auto& bypass = params[0];
    EXPECT_EQ(bypass.id, 65536u);
    EXPECT_EQ(bypass.title, "Bypass");
    EXPECT_EQ(bypass.stepCount, 1);
    EXPECT_EQ(bypass.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsBypass);
    EXPECT_EQ(bypass.defaultNormalized, 0.0);

    // Names, step counts, list flags and defaults on every shape as the expected table holds them.
    const auto& expected = ovtest::expectedParameters();
    ASSERT_EQ(params.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& p = params[i + 1];
        const auto& e = expected[i];
        EXPECT_EQ(p.id, static_cast<Steinberg::Vst::ParamID>(e.id));
        EXPECT_EQ(p.title, e.name) << "id " << i;
        EXPECT_EQ(p.units, "") << "id " << i;
        EXPECT_EQ(p.stepCount, e.steps) << "id " << i;
        EXPECT_EQ(p.unitId, Steinberg::Vst::kRootUnitId) << "id " << i;
        const Steinberg::int32 flags = ParameterInfo::kCanAutomate | (e.kind == "list" ? ParameterInfo::kIsList : 0);
        EXPECT_EQ(p.flags, flags) << "id " << i;
        EXPECT_DOUBLE_EQ(p.defaultNormalized, e.defaultNormalized()) << "id " << i;
    }
}

/// The result of a call into the plug-in; an exception that leaves it fails the test.
template <class Call>
auto answerOf(Call call) -> decltype(call()) {
    try {
        return call();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "throws " << e.what();
    } catch (...) {
        ADD_FAILURE() << "throws";
    }
    return {};
}

TEST_F(BundleParameters, UnknownIndexesAndIdsAreRefusedWithoutThrowing) {
    auto& instance = this->instance();
    setup({48000.0, 64, false, Layout::StereoToStereo, false});
    Steinberg::Vst::IEditController* controller = instance.controller();
    const auto before = instance.saveState();
    ASSERT_TRUE(before.has_value());

    // Hosts probe parameter indexes until a call fails.
    for (const Steinberg::int32 index : {-1, 46, 47, 1000000, std::numeric_limits<Steinberg::int32>::min(),
                                         std::numeric_limits<Steinberg::int32>::max()}) {
        ParameterInfo info{};
        EXPECT_EQ(answerOf([&] { return controller->getParameterInfo(index, info); }), Steinberg::kResultFalse)
            << "index " << index;
    }
    ParameterInfo last{};
    EXPECT_EQ(controller->getParameterInfo(45, last), Steinberg::kResultOk);
    EXPECT_EQ(last.id, 44u);

    for (const Steinberg::Vst::ParamID id : {45u, 46u, 1000u, 65535u, 65537u, 1000000u, 0x80000000u, 0xFFFFFFFFu}) {
        Steinberg::Vst::String128 text{};
        Steinberg::Vst::String128 typed{};
        toUtf16("1", typed, 128);
        Steinberg::Vst::ParamValue parsed = 0.25;
        EXPECT_EQ(answerOf([&] { return controller->getParamStringByValue(id, 0.5, text); }), Steinberg::kResultFalse)
            << "id " << id;
        EXPECT_EQ(answerOf([&] { return controller->getParamValueByString(id, typed, parsed); }),
                  Steinberg::kResultFalse)
            << "id " << id;
        EXPECT_EQ(parsed, 0.25) << "id " << id;
        EXPECT_EQ(answerOf([&] { return controller->normalizedParamToPlain(id, 0.5); }), 0.0) << "id " << id;
        EXPECT_EQ(answerOf([&] { return controller->plainParamToNormalized(id, 10.0); }), 0.0) << "id " << id;
        EXPECT_EQ(answerOf([&] { return controller->getParamNormalized(id); }), 0.0) << "id " << id;
        EXPECT_EQ(answerOf([&] { return controller->setParamNormalized(id, 1.0); }), Steinberg::kResultFalse)
            << "id " << id;
        // The processor's queues: an unknown id is skipped, the block runs.
        instance.queueChange(id, 1.0);
        std::vector<float> l(64), r(64);
        const float* in[] = {l.data(), r.data()};
        float* out[] = {l.data(), r.data()};
        EXPECT_EQ(answerOf([&] { return instance.process(in, out, 64); }), Steinberg::kResultOk) << "id " << id;
    }
    EXPECT_EQ(instance.saveState(), before);

    // Buses by index: one audio bus each way, no event buses.
    Steinberg::Vst::IComponent* component = instance.component();
    Steinberg::Vst::BusInfo bus{};
    Steinberg::Vst::SpeakerArrangement arrangement = 0;
    for (const Steinberg::int32 index : {-1, 1, 1000000}) {
        EXPECT_NE(component->getBusInfo(Steinberg::Vst::kAudio, Steinberg::Vst::kInput, index, bus),
                  Steinberg::kResultOk);
        EXPECT_NE(component->activateBus(Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, index, true),
                  Steinberg::kResultOk);
        EXPECT_NE(instance.processor()->getBusArrangement(Steinberg::Vst::kOutput, index, arrangement),
                  Steinberg::kResultOk);
    }
    EXPECT_NE(component->getBusInfo(Steinberg::Vst::kEvent, Steinberg::Vst::kInput, 0, bus), Steinberg::kResultOk);
}

/// Display texts a host shows for plain values, through the controller's own normalisation.
struct TextCase {
    Steinberg::Vst::ParamID id;
    double plain;
    const char* text;
};

// Rounding edges; the texts at each parameter's minimum, default and maximum are in the expected table.
const TextCase kTexts[] = {
    {65536, 0, "off"},      {65536, 1, "on"},       {2, 59.6, "60 %"}, {3, 99.96, "100 %"},
    {10, 2500, "2.50 kHz"}, {40, -0.04, "-0.0 dB"}, {38, 1, "STEREO"},
};

void expectTexts(Instance& instance, const char* locale) {
    for (const auto& c : kTexts) {
        const double normalized = instance.controller()->plainParamToNormalized(c.id, c.plain);
        EXPECT_EQ(instance.displayText(c.id, normalized), c.text)
            << "id " << c.id << " value " << c.plain << " locale " << locale;
    }
    for (const auto& row : ovtest::expectedParameters()) {
        const auto id = static_cast<Steinberg::Vst::ParamID>(row.id);
        for (std::size_t i = 0; i < row.texts.size(); ++i) {
            const double plain = row.textPositions()[i];
            EXPECT_EQ(instance.displayText(id, instance.controller()->plainParamToNormalized(id, plain)), row.texts[i])
                << row.name << " at " << plain << " locale " << locale;
        }
        // A fresh instance shows its default the way the editor does.
        EXPECT_EQ(instance.displayText(id, instance.normalized(id)), row.texts[1]) << row.name << " " << locale;
    }
}

TEST_F(BundleParameters, DisplayTexts) { expectTexts(instance(), "C"); }

TEST(BundleParameterLocale, DisplayTextsIgnoreADecimalCommaLocale) {
    // The bundle is loaded first, as a host loads it before the user's locale matters; a system
    // library it brings keeps a locale object from its constructor when loaded under another.
    std::string error;
    auto host = openPlugin(error);
    ASSERT_TRUE(host) << error;
    const ovtest::DecimalCommaLocale comma(LC_ALL);
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale can be made here";
    expectTexts(*host->instance, "de_DE");
    // Typed values parse with a decimal point whatever the locale.
    const auto typed = host->instance->parseText(41, "-1.5");
    ASSERT_TRUE(typed.has_value());
    EXPECT_NEAR(host->instance->toPlain(41, *typed), -1.5, 1e-9);
}

}  // namespace
}  // namespace ovtest
