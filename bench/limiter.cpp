// Real-time factor of the Limiter at 48 kHz stereo with True Peak and Lookahead, in host-sized blocks.
#include <benchmark/benchmark.h>

#include "bench/Signal.h"
#include "dsp/Limiter.h"

namespace {

void limiterEngaged(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    bench::Program program;
    fernhollow::dsp::Limiter limiter;
    limiter.setSettings(bench::limiting());
    limiter.prepare(bench::kRate);

    bench::Block buffer(block);
    bench::FlushDenormals flush;
    for (auto _ : state) {
        limiter.run<true>(program.next(block), buffer.out(), 2, block, buffer.dry());
        limiter.meterReduction = 0.0f;
        limiter.meterPeak = 0.0f;
        benchmark::ClobberMemory();
    }
    bench::reportRealTime(state, block);
}

}  // namespace

BENCHMARK(limiterEngaged)->Arg(64)->Arg(512);
