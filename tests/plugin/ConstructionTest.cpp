/*
 * Checks that a new plug-in instance starts with its listed member values, fades and parameter
 * defaults. It also checks that instances made on two threads at once are complete and share no
 * state. A last test drives a UserFolders listener by hand: starting a test points HOME at a fresh
 * folder that receives the plug-in's presets, and ending it removes the folder and restores the
 * environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "PluginHarness.h"

namespace ovtest {

using namespace ombrevallis::plugin;

TEST(Construction, MembersStartAtTheirValues) {
    Instance instance;
    Ombrevallis& p = *instance;
    EXPECT_EQ(p.accentIndex.load(), 5);
    EXPECT_EQ(p.selectedNode, 3);
    EXPECT_EQ(p.windowScale, 1.0f);
    EXPECT_EQ(p.limiterLatency, 72);
    EXPECT_EQ(p.preparedRate, 0.0);
    EXPECT_EQ(p.lastTrackColour, -1);
    EXPECT_EQ(p.linkThreshold, 0.0);
    EXPECT_EQ(p.linkCeiling, -0.3);
    EXPECT_EQ(p.outputChannels.load(), 2);
    EXPECT_EQ(p.decidedWidthMode.load(), 0);
    EXPECT_EQ(p.storedEditorWidth, 0);
    EXPECT_FALSE(p.uiOpen.load());
    EXPECT_FALSE(p.deltaListen.load());
    EXPECT_TRUE(p.currentPresetName.empty());
    EXPECT_FALSE(p.pendingSave.has_value());
    EXPECT_EQ(p.GetLatency(), 0);
    EXPECT_EQ(p.GetEditorWidth(), 880);
    EXPECT_EQ(p.GetEditorHeight(), 628);
    ASSERT_NE(p.smoother, nullptr);
    ASSERT_NE(p.updateCheck, nullptr);
    for (const StageFade* fade : {&p.smootherFade, &p.deltaFade, &p.widthFade, &p.limiterFade}) {
        EXPECT_EQ(fade->step, 0.0010416666666666667);
        EXPECT_EQ(fade->gain, 1.0);
        EXPECT_TRUE(fade->on);
        EXPECT_TRUE(fade->running);
    }
    // Every parameter's stored value must equal its declared default.
    for (int i = 0; i < kParameterCount; ++i) EXPECT_EQ(p.param(i), p.GetParam(i)->GetDefault()) << i;
}

TEST(Construction, InstancesMadeOnTwoThreadsAreCompleteAndIndependent) {
    Ombrevallis* made[2] = {nullptr, nullptr};
    std::thread a([&] { made[0] = iplug::MakePlug(iplug::InstanceInfo{}); });
    std::thread b([&] { made[1] = iplug::MakePlug(iplug::InstanceInfo{}); });
    a.join();
    b.join();
    ASSERT_NE(made[0], nullptr);
    ASSERT_NE(made[1], nullptr);
    ASSERT_NE(made[0], made[1]);
    // A change on one instance must leave the other's width at 0.
    made[0]->GetParam(kWidth)->Set(50);
    EXPECT_EQ(made[1]->param(kWidth), 0.0);
    EXPECT_NE(made[0]->smoother.get(), made[1]->smoother.get());
    for (Ombrevallis* plug : made) {
        EXPECT_EQ(plug->NParams(), kParameterCount);
        plug->release();
    }
}

// The plug-in's preset folder and update files lie in the test's own folder, which goes with
// everything the plug-in wrote when the test ends; the environment is then as before.
TEST(TestFolders, EachTestHasAFolderOfItsOwnThatGoesWithIt) {
    namespace fs = std::filesystem;
    // The harness's own folders: XDG_DATA_HOME is the "data" folder inside HOME.
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(std::string(std::getenv("XDG_DATA_HOME")), (fs::path(home) / "data").string());
    EXPECT_TRUE(fs::is_directory(home));

    UserFolders next;
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    // Starting the listener by hand switches HOME to a new folder for this test.
    next.OnTestStart(test);
    const fs::path folder = next.folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder, fs::path(home));
    EXPECT_EQ(std::string(std::getenv("HOME")), folder.string());
    fs::path presets;
    {
        // The inner scope destroys the instance before OnTestEnd removes the folder it wrote into.
        Instance instance;
        presets = instance->presetDirectory();
        instance->savePreset("Kept", false);
    }
    // rfind at position 0 returns 0 only when the preset path starts with the test folder.
    EXPECT_EQ(presets.string().rfind(folder.string(), 0), 0u) << presets;
    EXPECT_TRUE(fs::exists(presets / "Kept.ovpreset"));

    // Ending removes the folder, the saved preset with it, and restores HOME and XDG_DATA_HOME.
    next.OnTestEnd(test);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(std::string(std::getenv("HOME")), home);
    EXPECT_EQ(std::string(std::getenv("XDG_DATA_HOME")), (fs::path(home) / "data").string());
}

}  // namespace ovtest
