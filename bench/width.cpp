// Real-time factor of the Width stage at 48 kHz stereo, widening in AUTO mode, in host-sized blocks.
#include <benchmark/benchmark.h>

#include "bench/Signal.h"
#include "dsp/Width.h"

namespace {

void widthAuto(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    bench::Program program;
    fernhollow::dsp::Width width;
    width.settings.width = 0.6f;
    width.settings.mode = fernhollow::dsp::Width::Mode::kAuto;
    width.prepare(bench::kRate);

    bench::Block buffer(block);
    bench::FlushDenormals flush;
    for (auto _ : state) {
        width.process(program.next(block), buffer.out(), block);
        benchmark::ClobberMemory();
    }
    bench::reportRealTime(state, block);
}

}  // namespace

BENCHMARK(widthAuto)->Arg(64)->Arg(512);
