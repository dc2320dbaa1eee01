// The whole plug-in block at 48 kHz stereo through the host's process call: input copy, the three
// stages with their fades (Smoother cutting, Width widening, Limiter with True Peak and Lookahead),
// and, with the editor open, the analyzer hand-off and the editor's meters. Real-time factor per
// host block; the second argument says whether an editor is open.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/Signal.h"
#include "plugin/Ombrevallis.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace {

using namespace ombrevallis::plugin;
namespace V = Steinberg::Vst;

void pluginBlock(benchmark::State& state) {
    // A data folder of its own and the update feed on loopback: the benchmark touches no user file.
    const auto home = std::filesystem::temp_directory_path() / ("ombrevallis-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("FERNHOLLOW_UPDATES_URL", "http://127.0.0.1:9/updates.json", 1);

    const int block = static_cast<int>(state.range(0));
    Ombrevallis* plug = iplug::MakePlug(iplug::InstanceInfo{});
    plug->initialize(nullptr);
    plug->GetParam(kSmootherDepth)->Set(80);
    for (int k = 0; k < kNodeCount; ++k) plug->GetParam(nodeThreshold(k))->Set(3);
    plug->GetParam(kWidth)->Set(50);
    plug->GetParam(kLimiterThreshold)->Set(-6);
    plug->GetParam(kLimiterTruePeak)->Set(1);
    plug->GetParam(kLimiterLookahead)->Set(1);
    V::ProcessSetup setup{V::kRealtime, V::kSample64, block, bench::kRate};
    plug->setupProcessing(setup);
    plug->setProcessing(true);
    plug->uiOpen.store(state.range(1) != 0);

    bench::Program program;
    bench::Block out(block);
    V::AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 2;
    outBus.channelBuffers64 = const_cast<double**>(out.out());
    V::ProcessData data{};
    data.processMode = V::kRealtime;
    data.symbolicSampleSize = V::kSample64;
    data.numSamples = block;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    const auto run = [&] {
        inBus.channelBuffers64 = const_cast<double**>(program.next(block));
        plug->process(data);
    };
    for (int warm = 0; warm < 48000 / block; ++warm) run();
    if (plug->smoother->kernelIsIdentity) state.SkipWithError("the Smoother's cut is not engaged");

    for (auto _ : state) {
        run();
        benchmark::ClobberMemory();
    }
    bench::reportRealTime(state, block);
    plug->setProcessing(false);
    plug->terminate();
    plug->release();
    std::filesystem::remove_all(home);
}

} // namespace

BENCHMARK(pluginBlock)->ArgsProduct({{64, 512}, {0, 1}})->ArgNames({"block", "editor"})->Unit(benchmark::kMicrosecond);
