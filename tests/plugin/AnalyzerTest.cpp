#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PluginHarness.h"

namespace ovtest {

using namespace ombrevallis::plugin;

namespace {

// A kernel in the Smoother's stored order (last tap first) whose first tap is `gain`.
AnalyzerPublication::Kernel impulse(float gain) {
    AnalyzerPublication::Kernel k{};
    k[kKernelTaps - 1] = gain;
    return k;
}

AnalyzerPublication::Levels levels(float value) {
    AnalyzerPublication::Levels l;
    l.fill(value);
    return l;
}

}  // namespace

TEST(AnalyzerReading, ReductionsFollowThePublishedKernel) {
    struct Case {
        float firstTap;
        float reduction;  // dB at every bin
    };
    for (const Case c : {Case{1.0f, 0.0f}, Case{0.5f, 6.0206f}, Case{0.1f, 20.0f}, Case{2.0f, 0.0f}}) {
        Instance instance;
        instance.setup(48000);
        instance->smootherRan.store(true);
        const auto kernel = impulse(c.firstTap);
        instance->analyzer.publish(levels(-12.0f), kernel.data());
        const SmootherAnalyzerReading r = instance->analyzerReading();
        EXPECT_TRUE(r.valid);
        EXPECT_NEAR(r.maxReduction, c.reduction, 1e-3) << c.firstTap;
        EXPECT_EQ(instance->lastMaxCut, r.maxReduction);
        for (int i = 0; i < kBandCount; ++i) {
            EXPECT_NEAR(r.reduction[i], c.reduction, 1e-3) << "band " << i;
            EXPECT_EQ(r.level[i], -12.0f);
        }
    }
}

TEST(AnalyzerReading, WithoutADesignedKernelOrARunningSmootherThereIsNoReduction) {
    Instance instance;
    instance.setup(48000);
    const auto half = impulse(0.5f);
    instance->smootherRan.store(true);
    instance->analyzer.publish(levels(-3.0f), half.data());
    EXPECT_GT(instance->analyzerReading().maxReduction, 6.0f);

    // An identity kernel clears the flag: the previous copy stays unused.
    instance->analyzer.publish(levels(-4.0f), nullptr);
    SmootherAnalyzerReading r = instance->analyzerReading();
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.maxReduction, 0.0f);
    EXPECT_EQ(r.level[100], -4.0f);

    // The Smoother stage idle: not valid, no reduction, the levels as last published.
    instance->analyzer.publish(levels(-5.0f), half.data());
    instance->smootherRan.store(false);
    r = instance->analyzerReading();
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(r.maxReduction, 0.0f);
    EXPECT_EQ(instance->lastMaxCut, 0.0f);
    for (int i = 0; i < kBandCount; ++i) {
        EXPECT_EQ(r.reduction[i], 0.0f);
        EXPECT_EQ(r.level[i], -5.0f);
    }
}

TEST(AnalyzerPublish, BandLevelsAreTheLargestExcessOfTheirBinsAndOnlyWhileTheEditorIsOpen) {
    Instance instance;
    instance.setup(48000);
    Ombrevallis& p = *instance;
    const auto publishFrame = [&] {
        // A new analysis frame, then a one-sample block (too short for the Smoother to analyse).
        p.smoother->frameCounter = p.publishedFrame + 1;
        instance.processSilence(2, 2, 1);
    };
    p.smoother->excess.fill(-200.0f);
    p.smoother->excess[1] = 3.5f;                                       // band 0 covers bin 1 only
    p.smoother->excess[131] = std::numeric_limits<float>::quiet_NaN();  // band 150: bins 131..135
    p.smoother->excess[133] = 2.0f;
    p.smoother->excess[135] = 1.0f;

    publishFrame();  // editor closed: nothing published
    EXPECT_EQ(p.analyzerReading().level[0], 0.0f);

    p.uiOpen.store(true);
    publishFrame();
    const SmootherAnalyzerReading r = p.analyzerReading();
    EXPECT_EQ(r.level[0], 3.5f);
    EXPECT_EQ(r.level[150], 2.0f);     // the bin that is not a number is skipped
    EXPECT_EQ(r.level[100], -100.0f);  // the floor
    EXPECT_EQ(p.publishedFrame, p.smoother->frameCounter);
}

}  // namespace ovtest
