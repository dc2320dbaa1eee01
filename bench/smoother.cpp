// Smoother at 48 kHz stereo with a cut that is redesigned every hop, in host blocks of 64 and 512 samples.
// Counter "realtime": seconds of audio processed per second of CPU time.
#include "dsp/Smoother.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using SmootherType = ombrevallis::dsp::Smoother<2048, 2048, 512, 128, 2, 512>;
constexpr double kRate = 48000.0;

void smootherRealtime(benchmark::State& state)
{
    const auto block = static_cast<std::size_t>(state.range(0));
    auto smoother = std::make_unique<SmootherType>();
    smoother->prepare(kRate);
    SmootherType::Settings settings;
    settings.depth = 0.8f;
    for (auto& node : settings.nodes)
        node.threshold = 3.0f;
    smoother->setSettings(settings);

    // Ten seconds of noise with two resonances, looped; the cut stays engaged throughout.
    constexpr std::size_t kLength = 480000;
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::vector<double> sourceL(kLength), sourceR(kLength);
    for (std::size_t n = 0; n < kLength; ++n)
    {
        const double t = static_cast<double>(n) / kRate;
        const double tones =
            0.3 * std::sin(6.283185307179586 * 440.0 * t) + 0.2 * std::sin(6.283185307179586 * 3100.0 * t);
        sourceL[n] = noise(rng) + tones;
        sourceR[n] = noise(rng) + tones;
    }
    std::vector<double> left(block), right(block);
    double* io[] = {left.data(), right.data()};

    std::size_t position = 0;
    const auto run = [&] {
        if (position + block > kLength)
            position = 0;
        std::copy_n(sourceL.begin() + static_cast<std::ptrdiff_t>(position), block, left.begin());
        std::copy_n(sourceR.begin() + static_cast<std::ptrdiff_t>(position), block, right.begin());
        smoother->process(io, io, 2, static_cast<int>(block));
        position += block;
    };
    for (std::size_t warm = 0; warm < 48000 / block; ++warm)
        run();
    if (smoother->kernelIsIdentity)
        state.SkipWithError("the cut is not engaged");

    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    const double seconds = static_cast<double>(state.iterations()) * static_cast<double>(block) / kRate;
    state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["largestCutDb"] = static_cast<double>(smoother->largestCut);
}

BENCHMARK(smootherRealtime)->Arg(64)->Arg(512);

} // namespace
