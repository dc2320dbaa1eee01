#pragma once
// The linear on/off crossfade of one stage (and of delta listening), 20 ms long, and the run of a
// stage through it.

#include <algorithm>

#include "dsp/SampleRate.h"

namespace ombrevallis::plugin {

/// A fade's length in seconds, and its step per sample at a rate; a rate that is not positive
/// and finite counts as 48 kHz.
inline constexpr double kFadeSeconds = 0.02;
inline constexpr double fadeStep(double rate) { return 1.0 / (kFadeSeconds * fernhollow::dsp::usableRate(rate)); }

/// dry + g × (wet − dry), with the pure signals at the ends of the fade.
inline double crossfade(double dry, double wet, double g) {
    if (g >= 1.0) return wet;
    if (g <= 0.0) return dry;
    return dry + g * (wet - dry);
}

struct StageFade {
    double step = fadeStep(48000.0);  // gain change per sample
    double gain = 1.0;                // current weight of the processed signal, 0..1
    bool on = true;                   // the target: the stage is switched on
    bool running = true;              // the stage was engaged in the previous block

    struct Block {
        bool engaged;   // the stage runs in this block
        bool starting;  // engaged after a block in which it was not: its state wants a clean start
    };
    /// A block's bookkeeping: takes the target and tells whether the stage runs in the block.
    Block begin(bool target) {
        on = target;
        const bool now = engaged();
        const Block block{now, now && !running};
        running = now;
        return block;
    }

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

/// Where a faded stage's dry signal comes from.
enum class DrySource {
    input,  // the chunk as it was before the stage ran
    stage,  // written by the stage (a delayed copy of its input)
};

/// Runs an engaged stage in place over `frames` samples of rows[0] and rows[channels - 1] (one or two
/// channels; audio thread). Settled in (and with `delta`, its fade settled out), `process(io, n, dry)` runs
/// on the whole block with no dry rows. Else it runs chunk by chunk of at most `chunk` samples (the length
/// of the dry rows), with the dry rows to fill when the stage writes them; then, sample by sample, the
/// fades advance and each sample becomes crossfade(dry, wet, fade gain), and with `delta` that result m
/// becomes crossfade(m, dry − m, delta gain): what the stage removes, faded in.
template <typename Process>
void runFaded(StageFade& fade, StageFade* delta, double* const* rows, int channels, int frames, double* const* dry,
              int chunk, DrySource source, Process process) {
    if (fade.settledOn() && (delta == nullptr || delta->settledOff())) {
        double* io[2] = {rows[0], rows[channels - 1]};
        process(io, frames, static_cast<double* const*>(nullptr));
        return;
    }
    for (int start = 0; start < frames; start += chunk) {
        const int n = std::min(chunk, frames - start);
        double* io[2] = {rows[0] + start, rows[channels - 1] + start};
        if (source == DrySource::input)
            for (int c = 0; c < channels; ++c) std::copy_n(io[c], n, dry[c]);
        process(io, n, dry);
        for (int j = 0; j < n; ++j) {
            fade.advance();
            if (delta == nullptr) {
                for (int c = 0; c < channels; ++c) io[c][j] = crossfade(dry[c][j], io[c][j], fade.gain);
                continue;
            }
            delta->advance();
            for (int c = 0; c < channels; ++c) {
                const double mixed = crossfade(dry[c][j], io[c][j], fade.gain);
                io[c][j] = crossfade(mixed, dry[c][j] - mixed, delta->gain);
            }
        }
    }
}

}  // namespace ombrevallis::plugin
