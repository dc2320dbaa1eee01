#pragma once
// The Limiter's true-peak interpolator: its design, apart from the limiter that runs it.

#include <array>

namespace fernhollow::dsp {

/// Three rows of 32 taps that estimate the points 1/4, 2/4 and 3/4 of a sample after sample 15 of a
/// 32-sample window (4x oversampling), each the best linear estimate for signals band-limited to
/// 0.875 pi, with unit gain at DC; a row applies to a window ordered oldest first.
struct TruePeakInterpolator {
    static constexpr int kTaps = 32;   ///< samples in a window
    static constexpr int kPhases = 3;  ///< interpolated points between two samples
    using Rows = std::array<std::array<float, kTaps>, kPhases>;

    /// The rows, computed in double and rounded to float once.
    static Rows design();
};

}  // namespace fernhollow::dsp
