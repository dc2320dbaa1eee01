// Smoother at 48 kHz stereo with a cut that is redesigned every hop: real time in host blocks of 64, 128 and
// 512 samples, and one hop by its stages, each at every vector width the processor has (the last argument,
// in lanes), so that the widths can be compared side by side.
// Counter "realtime": seconds of audio processed per second of CPU time; "perHop": the stage's share of one
// hop's budget in real time is perHop / (128 / 48000 s).
#include "dsp/RealFourierTransform.h"
#include "dsp/Smoother.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using SmootherType = ombrevallis::dsp::ProductSmoother;
using ombrevallis::dsp::vectormath::Width;
constexpr double kRate = 48000.0;
constexpr std::size_t kHop = 128;

// Ten seconds of noise with two resonances, looped; the cut stays engaged throughout.
struct Material {
    static constexpr std::size_t kLength = 480000;
    std::vector<double> left = std::vector<double>(kLength);
    std::vector<double> right = std::vector<double>(kLength);
    Material() {
        std::mt19937 rng(3);
        std::normal_distribution<double> noise(0.0, 0.05);
        for (std::size_t n = 0; n < kLength; ++n) {
            const double t = static_cast<double>(n) / kRate;
            const double tones =
                0.3 * std::sin(6.283185307179586 * 440.0 * t) + 0.2 * std::sin(6.283185307179586 * 3100.0 * t);
            left[n] = noise(rng) + tones;
            right[n] = noise(rng) + tones;
        }
    }
};

const Material& material() {
    static const Material m;
    return m;
}

// A cutting Smoother at the benchmark's width, fed block by block.
struct Cutting {
    std::unique_ptr<SmootherType> smoother = std::make_unique<SmootherType>();
    std::size_t block;
    std::vector<double> left, right;
    std::size_t position = 0;

    Cutting(std::size_t blockSize, Width width) : block(blockSize), left(blockSize), right(blockSize) {
        smoother->setWidth(width);
        smoother->prepare(kRate);
        SmootherType::Settings settings;
        settings.depth = 0.8f;
        for (auto& node : settings.nodes) node.threshold = 3.0f;
        smoother->setSettings(settings);
        for (std::size_t warm = 0; warm < 48000 / block; ++warm) run();
    }

    void run() {
        const Material& m = material();
        if (position + block > Material::kLength) position = 0;
        std::copy_n(m.left.begin() + static_cast<std::ptrdiff_t>(position), block, left.begin());
        std::copy_n(m.right.begin() + static_cast<std::ptrdiff_t>(position), block, right.begin());
        double* io[] = {left.data(), right.data()};
        smoother->process(io, io, 2, static_cast<int>(block));
        position += block;
    }
};

// False (and the benchmark skipped) when the processor lacks the width or the cut is not engaged.
bool usable(benchmark::State& state, const SmootherType& smoother, Width width) {
    if (smoother.width() != width) {
        state.SkipWithError("the processor lacks this width");
        return false;
    }
    if (smoother.kernelIsIdentity) {
        state.SkipWithError("the cut is not engaged");
        return false;
    }
    return true;
}

void smootherRealtime(benchmark::State& state) {
    const auto block = static_cast<std::size_t>(state.range(0));
    const auto width = static_cast<Width>(state.range(1));
    Cutting cutting(block, width);
    if (!usable(state, *cutting.smoother, width)) return;
    for (auto _ : state) {
        cutting.run();
        benchmark::DoNotOptimize(cutting.left.data());
        benchmark::ClobberMemory();
    }
    const double seconds = static_cast<double>(state.iterations()) * static_cast<double>(block) / kRate;
    state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["largestCutDb"] = static_cast<double>(cutting.smoother->largestCut);
}

// Stages of one hop: 0 analysis, 1 cut curve, 2 minimum-phase design, 3 new kernel, 4 filtering (two
// channels, two kernels, crossfade). The rest of a hop is the per-sample loop.
void smootherHopStage(benchmark::State& state) {
    const auto stage = static_cast<int>(state.range(0));
    const auto width = static_cast<Width>(state.range(1));
    Cutting cutting(kHop, width);
    if (!usable(state, *cutting.smoother, width)) return;
    static const char* const kNames[] = {"analysis", "cut", "design", "kernel", "filter"};
    state.SetLabel(kNames[stage]);
    std::vector<double> left(kHop), right(kHop);
    double* out[] = {left.data(), right.data()};
    SmootherType& s = *cutting.smoother;
    for (auto _ : state) {
        if (stage < 4)
            s.runStep(static_cast<SmootherType::Step>(stage));
        else
            s.filterHop(out);
        benchmark::ClobberMemory();
    }
}

// The transforms of a hop: 0 forward 2048, 1 inverse 2048, 2 forward 512.
void transform(benchmark::State& state) {
    const auto which = static_cast<int>(state.range(0));
    const auto width = static_cast<Width>(state.range(1));
    if (fernhollow::dsp::vectormath::supportedWidth(width) != width) {
        state.SkipWithError("the processor lacks this width");
        return;
    }
    static const char* const kNames[] = {"forward 2048", "inverse 2048", "forward 512"};
    state.SetLabel(kNames[which]);
    auto large = std::make_unique<ombrevallis::dsp::RealFourierTransform<2048>>();
    auto small = std::make_unique<ombrevallis::dsp::RealFourierTransform<512>>();
    large->setWidth(width);
    small->setWidth(width);
    std::vector<float> signal(2048), re(1025), im(1025);
    for (std::size_t n = 0; n < signal.size(); ++n) signal[n] = static_cast<float>(material().left[n]);
    for (auto _ : state) {
        if (which == 0)
            large->forward(signal.data(), re.data(), im.data());
        else if (which == 1)
            large->inverse(re.data(), im.data(), signal.data());
        else
            small->forward(signal.data(), re.data(), im.data());
        benchmark::ClobberMemory();
    }
}

void widths(benchmark::internal::Benchmark* b, std::vector<std::int64_t> firsts) {
    for (const std::int64_t first : firsts)
        for (const std::int64_t lanes : {4, 8, 16}) b->Args({first, lanes});
}

BENCHMARK(smootherRealtime)->Apply([](auto* b) { widths(b, {64, 128, 512}); });
BENCHMARK(smootherHopStage)->Apply([](auto* b) { widths(b, {0, 1, 2, 3, 4}); });
BENCHMARK(transform)->Apply([](auto* b) { widths(b, {0, 1, 2}); });

}  // namespace
