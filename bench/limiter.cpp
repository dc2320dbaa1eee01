// Real-time factor of the Limiter at 48 kHz stereo with True Peak and Lookahead, in host-sized blocks.
#include <benchmark/benchmark.h>

#include "bench/Signal.h"
#include "dsp/Limiter.h"
#include <cstdlib>

namespace {

void limiterEngaged(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    bench::Program program(bench::kRate);
    fernhollow::dsp::Limiter limiter;
    fernhollow::dsp::Limiter::Settings settings;
    settings.threshold = -8.0f;
    settings.ceiling = -0.3f;
    settings.lookahead = true;
    settings.truePeak = std::getenv("NOTP") == nullptr;
    limiter.setSettings(settings);
    limiter.prepare(bench::kRate);

    bench::Block buffer(block);
    for (auto _ : state) {
        program.next(buffer);
        limiter.run<true>(buffer.in(), buffer.out(), 2, block, buffer.dry());
        limiter.meterReduction = 0.0f;
        limiter.meterPeak = 0.0f;
        benchmark::ClobberMemory();
    }
    bench::reportRealTime(state, block);
}

}  // namespace

BENCHMARK(limiterEngaged)->Arg(64)->Arg(512);
