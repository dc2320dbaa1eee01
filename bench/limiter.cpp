// Real-time factor of the Limiter at 48 kHz stereo with True Peak and Lookahead, in host-sized blocks, with
// its estimates in each of the lane widths this processor runs.
#include <benchmark/benchmark.h>

#include "bench/Signal.h"
#include "dsp/Limiter.h"

namespace {

void limiterEngaged(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    const int lanes = static_cast<int>(state.range(1));
    bench::Program program;
    fernhollow::dsp::Limiter limiter;
    limiter.setWidth(static_cast<fernhollow::dsp::vectormath::Width>(lanes));
    if (static_cast<int>(limiter.width()) != lanes) state.SkipWithError("this processor lacks the lanes");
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

BENCHMARK(limiterEngaged)->ArgsProduct({{64, 512}, {4, 8, 16}})->ArgNames({"block", "lanes"});
