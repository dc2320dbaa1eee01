#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "PluginHarness.h"
#include "framework/core/IByteChunk.h"

namespace ovtest {

using namespace ombrevallis::plugin;

// Blocks run on an audio thread with the editor flag set while the main thread does everything
// it may do meanwhile: analyzer readings, the host's gain-reduction query, parameter moves,
// idle ticks and restoring a state chunk.
TEST(Threads, AudioAndMainThreadShareOnlyWhatTheyMay) {
    Instance instance;
    instance.setParam(kSmootherDepth, 80);
    instance.setParam(kLimiterThreshold, -9);
    instance.setup(48000);
    iplug::IByteChunk saved;
    ASSERT_TRUE(instance->SerializeState(saved));
    instance->uiOpen.store(true);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        Channels in(2, std::vector<double>(256)), out(2, std::vector<double>(256));
        for (int b = 0; !stop.load() && b < 400; ++b) {
            for (int i = 0; i < 256; ++i)
                in[0][i] = in[1][i] = 0.8 * std::sin(0.05 * (b * 256 + i)) * std::sin(0.0007 * (b * 256 + i));
            instance.process(in, out);
            blocks.fetch_add(1);
        }
    });

    // The rounds overlap the blocks: without this wait they could all end before the first one.
    while (blocks.load() == 0) std::this_thread::yield();
    for (int round = 0; blocks.load() < 400 && round < 4000; ++round) {
        const SmootherAnalyzerReading r = instance->analyzerReading();
        for (float level : r.level) ASSERT_GE(level, -100.0f);
        EXPECT_LE(instance->getGainReductionValueInDb(), 0.0);
        instance.setParam(kWidth, double(round % 200) - 100.0);
        instance.setParam(nodeFreq(round % kNodeCount), 100.0 + round % 5000);
        instance->deltaListen.store(round % 50 < 25);
        instance->OnIdle();
        if (round % 40 == 0) instance->UnserializeState(saved, 0);
        std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 0);
}

// The analyzer's hand-off on its own: a writer that publishes continuously never waits, and the
// reader always gets values that were published.
TEST(Threads, AnalyzerPublicationHandsOverWithoutALock) {
    AnalyzerPublication publication;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        AnalyzerPublication::Levels levels;
        AnalyzerPublication::Kernel kernel;
        for (int k = 0; !stop.load() && k < 20000; ++k) {
            levels.fill(float(k % 100));
            kernel.fill(float(k % 100));
            publication.publish(levels, k % 3 == 0 ? nullptr : kernel.data());
        }
    });
    AnalyzerPublication::Levels levels;
    AnalyzerPublication::Kernel kernel;
    bool published = false;
    for (int i = 0; i < 2000; ++i) {
        publication.read(levels, kernel, published);
        for (float v : levels) ASSERT_TRUE(v >= 0.0f && v < 100.0f && v == std::floor(v));
    }
    stop.store(true);
    writer.join();
}

}  // namespace ovtest
