#pragma once
// The linear on/off crossfade of one stage (and of delta listening), 20 ms long.

#include "dsp/SampleRate.h"

namespace ombrevallis::plugin {

/// A fade's length in seconds, and its step per sample at a rate; a rate that is not positive
/// and finite counts as 48 kHz.
inline constexpr double kFadeSeconds = 0.02;
inline constexpr double fadeStep(double rate) { return 1.0 / (kFadeSeconds * fernhollow::dsp::usableRate(rate)); }

struct StageFade {
    double step = fadeStep(48000.0);  // gain change per sample
    double gain = 1.0;                // current weight of the processed signal, 0..1
    bool on = true;                   // the target: the stage is switched on
    bool running = true;              // the stage was engaged in the previous block

    /// One sample's move toward the target.
    void advance() {
        if (on)
            gain = gain + step < 1.0 ? gain + step : 1.0;
        else
            gain = gain - step > 0.0 ? gain - step : 0.0;
    }

    /// A stage is engaged while it is on or still fading out.
    bool engaged() const { return on || gain > 0.0; }

    /// Fully in and staying so: advancing changes nothing and the crossfade gives the processed signal.
    bool settledOn() const { return on && gain >= 1.0; }
    /// Fully out and staying so: advancing changes nothing and the crossfade gives the dry signal.
    bool settledOff() const { return !on && gain <= 0.0; }

    /// Snap to a target (after a preparation): no fade.
    void snap(double newStep, bool target) {
        step = newStep;
        on = running = target;
        gain = target ? 1.0 : 0.0;
    }
};

/// dry + g × (wet − dry), with the pure signals at the ends of the fade.
inline double crossfade(double dry, double wet, double g) {
    if (g >= 1.0) return wet;
    if (g <= 0.0) return dry;
    return dry + g * (wet - dry);
}

}  // namespace ombrevallis::plugin
