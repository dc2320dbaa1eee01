// The plug-in block at 48 kHz stereo through the host's process call: input copy, the stages with their
// fades, and, with the editor open, the analyzer hand-off and the editor's meters. Real-time factor per
// host block: the whole chain (Smoother cutting, Width widening, Limiter with True Peak and Lookahead)
// with the editor closed and open, and the Limiter alone on pink noise in each of the lane widths this
// processor runs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/ProcessCall.h"
#include "bench/Signal.h"
#include "plugin/Ombrevallis.h"

namespace {

using namespace ombrevallis::plugin;

/// One plug-in instance with a data folder of its own and the update feed on loopback (the benchmark
/// touches no user file), processing 48 kHz stereo in blocks of `block` from `program`.
class Instance {
public:
    template <typename Configure>
    Instance(int block, bench::Program& program, Configure configure, bool editorOpen = true)
        : program_(program), call_(block) {
        home_ = std::filesystem::temp_directory_path() / ("ombrevallis-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home_);
        ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
        ::setenv("FERNHOLLOW_UPDATES_URL", "http://127.0.0.1:9/updates.json", 1);

        plug = iplug::MakePlug(iplug::InstanceInfo{});
        plug->initialize(nullptr);
        configure(*plug);
        call_.start(*plug);
        plug->uiOpen.store(editorOpen);
        for (int warm = 0; warm < 48000 / block; ++warm) run();
    }
    ~Instance() {
        plug->setProcessing(false);
        plug->terminate();
        plug->release();
        std::filesystem::remove_all(home_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void run() { call_.run(*plug, program_); }

    Ombrevallis* plug = nullptr;

private:
    bench::Program& program_;
    bench::ProcessCall call_;
    std::filesystem::path home_;
};

void pluginBlock(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    bench::Program program;
    Instance instance(
        block, program,
        [](Ombrevallis& plug) {
            plug.GetParam(kSmootherDepth)->Set(80);
            for (int k = 0; k < kNodeCount; ++k) plug.GetParam(nodeThreshold(k))->Set(3);
            plug.GetParam(kWidth)->Set(50);
            plug.GetParam(kLimiterThreshold)->Set(-6);
            plug.GetParam(kLimiterTruePeak)->Set(1);
            plug.GetParam(kLimiterLookahead)->Set(1);
        },
        state.range(1) != 0);
    if (instance.plug->smoother->kernelIsIdentity) state.SkipWithError("the Smoother's cut is not engaged");
    for (auto _ : state) {
        instance.run();
        benchmark::ClobberMemory();
    }
    bench::reportRealTime(state, block);
}

// The Limiter alone (Smoother and Width off) with True Peak and Lookahead, 12 dB of drive into the
// default ceiling, on pink noise, its estimates in range(1) lanes.
void pluginLimiter(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    const int lanes = static_cast<int>(state.range(1));
    bench::Program program(bench::Program::kPink);
    Instance instance(block, program, [lanes](Ombrevallis& plug) {
        plug.GetParam(kSmootherActive)->Set(0);
        plug.GetParam(kWidthActive)->Set(0);
        plug.GetParam(kLimiterCeiling)->Set(-0.3);
        plug.GetParam(kLimiterThreshold)->Set(-12.3);
        plug.GetParam(kLimiterTruePeak)->Set(1);
        plug.GetParam(kLimiterLookahead)->Set(1);
        plug.limiter.setWidth(static_cast<fernhollow::dsp::vectormath::Width>(lanes));
    });
    if (static_cast<int>(instance.plug->limiter.width()) != lanes)
        state.SkipWithError("this processor lacks the lanes");
    for (auto _ : state) {
        instance.run();
        benchmark::ClobberMemory();
    }
    bench::reportRealTime(state, block);
}

}  // namespace

BENCHMARK(pluginBlock)->ArgsProduct({{64, 512}, {0, 1}})->ArgNames({"block", "editor"})->Unit(benchmark::kMicrosecond);
BENCHMARK(pluginLimiter)->ArgsProduct({{512}, {4, 8, 16}})->ArgNames({"block", "lanes"})->Unit(benchmark::kMicrosecond);
