#pragma once
// The one rule every engine and the plug-in's rate tables follow for the rate they are given.

#include <limits>

namespace fernhollow::dsp {

/// The rate an engine works at when the host gives none it can use.
inline constexpr double kFallbackRate = 48000.0;

/// A rate that is not positive and finite counts as 48000.
constexpr double usableRate(double rate) {
    return rate > 0.0 && rate <= std::numeric_limits<double>::max() ? rate : kFallbackRate;
}

}  // namespace fernhollow::dsp
