/*
 * Drives the plug-in's idle tick by hand and checks what each tick tells the host: one latency
 * restart per change, an engine reset request on every tick while the host bypasses, and the track
 * label and colour read from the host's track functions. Each test sets parameters or host state,
 * calls OnIdle, and reads the recording handler's counter or the plug-in's own fields.
 */
#include <gtest/gtest.h>

#include "PluginHarness.h"

namespace ovtest {

using namespace ombrevallis::plugin;

TEST(IdleTick, ReportsALatencyChangeToTheHost) {
    Instance instance;
    instance.setup(48000);
    instance->OnIdle();
    EXPECT_EQ(instance.handler.latencyRestarts, 0);

    instance.setParam(kLimiterLookahead, 1);
    instance->OnIdle();
    EXPECT_EQ(instance->GetLatency(), 72);
    EXPECT_EQ(instance->getLatencySamples(), 72u);
    EXPECT_EQ(instance.handler.latencyRestarts, 1);
    // A tick with no new change adds no restart.
    instance->OnIdle();
    EXPECT_EQ(instance.handler.latencyRestarts, 1);

    instance.setParam(kLimiterLookahead, 0);
    instance->OnIdle();
    EXPECT_EQ(instance->GetLatency(), 0);
    EXPECT_EQ(instance.handler.latencyRestarts, 2);
}

TEST(IdleTick, ALatencyChangedByTheResetIsReportedOnce) {
    Instance instance;
    instance.setup(48000);
    instance.setParam(kLimiterTruePeak, 1);
    instance.processSilence(2, 2, 64);
    instance->setProcessing(false);  // the reset stores 72 and flags it
    ASSERT_TRUE(instance->latencyChanged.load());
    instance->OnIdle();
    EXPECT_EQ(instance.handler.latencyRestarts, 1);
    instance->OnIdle();
    EXPECT_EQ(instance.handler.latencyRestarts, 1);
}

// The flag is already raised before the lookahead changes, and the test expects one restart on
// each of the next two ticks, then none on the third.
TEST(IdleTick, AChangeFoundWhileTheFlagIsSetIsReportedAtTwoTicks) {
    Instance instance;
    instance.setup(48000);
    instance->latencyChanged.store(true);
    instance.setParam(kLimiterLookahead, 1);
    instance->OnIdle();
    EXPECT_EQ(instance.handler.latencyRestarts, 1);
    instance->OnIdle();
    EXPECT_EQ(instance.handler.latencyRestarts, 2);
    instance->OnIdle();
    EXPECT_EQ(instance.handler.latencyRestarts, 2);
}

TEST(IdleTick, RequestsAnEngineResetWhileTheHostBypasses) {
    Instance instance;
    instance.setup(48000);
    instance->OnIdle();
    EXPECT_FALSE(instance->resetRequested.load());
    instance.setHostBypass(true);
    // The flag is cleared before each tick, so every tick must raise it again for as long as the
    // bypass stays on.
    for (int tick = 0; tick < 3; ++tick) {
        instance->resetRequested.store(false);
        instance->OnIdle();
        EXPECT_TRUE(instance->resetRequested.load());
    }
}

TEST(IdleTick, FollowsTheTrackColourOnlyForTheDawAccentAndKeepsTheLabel) {
    Instance instance(true);
    // Bit 0x1000000 marks a track that has its own colour. The low bytes are native BBGGRR, so
    // 0x336699 splits into red 0x99, green 0x66 and blue 0x33, which the test expects back as
    // 0x996633.
    instance.host.reaper.track = {"Drums", 3.0, double(0x1000000 | 0x00336699), true, true};
    instance->setAccentIndex(2);
    instance->OnIdle();
    EXPECT_EQ(instance->lastTrackColour, -1);  // another accent: the colour is not read
    EXPECT_STREQ(instance->shownTrackLabel.Get(), "#3: Drums");

    instance->setAccentIndex(kDawColourAccent);
    instance->OnIdle();
    EXPECT_EQ(instance->lastTrackColour, 0x996633);
    EXPECT_FALSE(instance->relayoutRequested.load());  // dropped: no editor to rebuild

    instance.host.reaper.track.customColour = 0.0;  // the track loses its colour
    instance.host.reaper.track.name = "Bass";
    instance->OnIdle();
    EXPECT_EQ(instance->lastTrackColour, -1);
    EXPECT_STREQ(instance->shownTrackLabel.Get(), "#3: Bass");
}

}  // namespace ovtest
