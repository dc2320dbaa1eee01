// One thread processes blocks while the main thread changes latency and parameters, restores
// state and runs idle ticks: the hand-offs must be free of data races (run under
// ThreadSanitizer) and every bypassed block must still be the delayed input.
#include "TestPlug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace ovtest {

namespace V = Steinberg::Vst;

TEST(Threads, AudioRunsWhileTheMainThreadChangesLatencyParametersAndState) {
    fakes::RunLoop loop;
    fakes::HostContext context(&loop);
    auto plug = make();
    setUp(*plug, &context);
    const std::vector<char> state = savedState(*plug);

    std::atomic<bool> stop{false};
    std::atomic<int> badSamples{0};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        fakes::ParameterChanges bypassOn;
        bypassOn.add(iplug::kBypassParamId, {{0, 1.0}});
        Block<float> block(2, 2, 64);
        block.data.inputParameterChanges = &bypassOn;
        float next = 0.0f;
        while (!stop.load()) {
            for (auto& ch : block.in)
                for (size_t i = 0; i < ch.size(); ++i) ch[i] = next + static_cast<float>(i);
            next += 64.0f;
            processor(*plug)->process(block.data);
            blocks.fetch_add(1);
            // Bypassed, the output is the input of an earlier sample (or silence at the start).
            for (const auto& ch : block.out)
                for (size_t i = 0; i < ch.size(); ++i)
                    if (!(ch[i] <= next - 64.0f + static_cast<float>(i)) || std::isnan(ch[i])) badSamples.fetch_add(1);
        }
    });

    for (int round = 0; round < 300 || blocks.load() < 300; ++round) {
        plug->wantedLatency = (round % 7) * 100;
        loop.tick();
        plug->GetParam(kWidth)->Set(round % 200 - 100);
        controller(*plug)->setParamNormalized(kAttack, (round % 10) / 10.0);
        if (round % 50 == 0) {
            fakes::MemoryStream stream(state);
            component(*plug)->setState(&stream);
        }
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(badSamples.load(), 0);
}

TEST(Threads, SetProcessingFromTheAudioThreadLeavesTheIdleTimerAlone) {
    // Hosts may switch processing on from their audio thread while an editor's frame starts and
    // stops the idle timer on the main thread.
    fakes::RunLoop loop;
    auto plug = make();
    setUp(*plug);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load()) processor(*plug)->setProcessing(true);
    });
    for (int round = 0; round < 2000; ++round) {
        plug->StartIdleTimer(&loop);
        plug->StopIdleTimer();
    }
    stop.store(true);
    audio.join();
    EXPECT_TRUE(loop.timers.empty());
}

}  // namespace ovtest
