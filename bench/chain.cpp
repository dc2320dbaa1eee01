// The three engines in series at 48 kHz stereo, as the plug-in runs them: the Smoother with a cut engaged,
// the Width stage widening in AUTO, the Limiter with True Peak and Lookahead, in place in chunks of at most
// 256 samples. Real-time factor in host blocks of 64 and 512, and the worst 64-sample block against the mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <vector>

#include "bench/Signal.h"
#include "dsp/Limiter.h"
#include "dsp/Smoother.h"
#include "dsp/Width.h"

namespace {

using SmootherType = ombrevallis::dsp::ProductSmoother;

struct Chain {
    std::unique_ptr<SmootherType> smoother = std::make_unique<SmootherType>();
    fernhollow::dsp::Width width;
    fernhollow::dsp::Limiter limiter;
    bench::Block io;
    bench::Block dry{256};

    explicit Chain(int block) : io(block) {
        SmootherType::Settings smoothing;
        smoothing.depth = 0.8f;
        for (auto& node : smoothing.nodes) node.threshold = 3.0f;
        smoother->prepare(bench::kRate);
        smoother->setSettings(smoothing);

        width.settings.width = 0.5f;
        width.settings.mode = fernhollow::dsp::Width::Mode::kAuto;
        width.prepare(bench::kRate);

        limiter.setSettings(bench::limiting());
        limiter.prepare(bench::kRate);
    }

    /// One host block: copy the input in, then the three stages in place, chunk by chunk.
    void process(const double* const* in) {
        const int frames = io.frames();
        for (std::size_t c = 0; c < 2; ++c) std::copy_n(in[c], frames, io.out()[c]);
        for (int done = 0; done < frames; done += 256) {
            const int n = std::min(256, frames - done);
            double* chunk[2] = {io.out()[0] + done, io.out()[1] + done};
            smoother->process(chunk, chunk, 2, n);
            width.process(chunk, chunk, n);
            limiter.run<true>(chunk, chunk, 2, n, dry.out());
            limiter.meterReduction = 0.0f;
            limiter.meterPeak = 0.0f;
        }
    }
};

void chainRealtime(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    bench::Program program;
    Chain chain(block);
    bench::FlushDenormals flush;
    for (int warm = 0; warm < 48000 / block; ++warm) chain.process(program.next(block));
    if (chain.smoother->kernelIsIdentity) state.SkipWithError("the Smoother's cut is not engaged");

    for (auto _ : state) {
        chain.process(program.next(block));
        benchmark::ClobberMemory();
    }
    bench::reportRealTime(state, block);
}

// Every block of the same two seconds, run five times from a fresh chain; each block's time is the least of
// its five runs, so that the figures show the work of the block rather than interruptions of the machine.
void chainWorstBlock(benchmark::State& state) {
    constexpr int kBlock = 64;
    constexpr int kBlocks = 2 * 48000 / kBlock;
    constexpr int kRuns = 5;
    bench::FlushDenormals flush;
    std::vector<double> least(kBlocks, 1e9);
    std::vector<double> most(kBlocks, 0.0);
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            bench::Program program;
            Chain chain(kBlock);
            for (int b = 0; b < kBlocks; ++b) {
                const double* const* in = program.next(kBlock);
                const auto start = std::chrono::steady_clock::now();
                chain.process(in);
                const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
                least[static_cast<std::size_t>(b)] = std::min(least[static_cast<std::size_t>(b)], took.count());
                most[static_cast<std::size_t>(b)] = std::max(most[static_cast<std::size_t>(b)], took.count());
            }
        }
    }
    // The first half second warms the Smoother's analysis up; it is left out.
    const auto begin = least.begin() + 24000 / kBlock;
    const double mean = std::accumulate(begin, least.end(), 0.0) / static_cast<double>(least.end() - begin);
    const double worst = *std::max_element(begin, least.end());
    state.counters["meanBlockUs"] = mean;
    state.counters["worstBlockUs"] = worst;
    state.counters["worstOverMean"] = worst / mean;
    // With interruptions of the machine left in: the slowest single run of any block.
    state.counters["worstRawUs"] = *std::max_element(most.begin() + (begin - least.begin()), most.end());
}

}  // namespace

BENCHMARK(chainRealtime)->Arg(64)->Arg(512);
BENCHMARK(chainWorstBlock)->Iterations(1)->Unit(benchmark::kMillisecond);
