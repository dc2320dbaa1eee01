// The processor test behind the choice of width. This unit is built for the baseline processor, so the
// test itself runs anywhere.
#include "dsp/VectorWidth.h"

namespace fernhollow::dsp::vectormath {

// A plain test of the processor on first use rather than the loader's ifunc resolution, which runs
// before a sanitizer's runtime is up.
Width widestWidth() {
    static const Width found = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
            __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq"))
            return Width::sixteen;
        if (__builtin_cpu_supports("avx2")) return Width::eight;
        return Width::four;
    }();
    return found;
}

Width supportedWidth(Width wanted) {
    const auto lanes = [](Width w) { return static_cast<int>(w); };
    const Width widest = widestWidth();
    if (lanes(wanted) >= lanes(Width::sixteen) && widest == Width::sixteen) return Width::sixteen;
    if (lanes(wanted) >= lanes(Width::eight) && widest != Width::four) return Width::eight;
    return Width::four;
}

}  // namespace fernhollow::dsp::vectormath
