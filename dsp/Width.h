#pragma once

#include <array>
#include <cstdint>

namespace fernhollow::dsp {

/// Stereo width in the mid/side domain. Negative width scales the side signal down; positive width
/// scales it up and adds a side signal synthesised from the mid, so that a mono source gains width too.
/// In AUTO mode the stage listens to the signal and decides whether the source is effectively mono.
/// Audio thread only; nothing is allocated.
class Width {
public:
    /// The mode the user chooses, with the values the Width Mode parameter stores.
    enum class Mode : int {
        kAuto = 0,
        kStereo = 1,
        kMono = 2,
    };
    /// What AUTO decided of the source; the plug-in publishes it with these values.
    enum class Decision : int {
        kUndecided = 0,
        kStereo = 1,
        kMono = 2,
    };

    static constexpr int kRingSize = 1024;
    static constexpr int kAllpasses = 4;

    struct Settings {
        float width = 0.0f;  ///< -1..1; 0 leaves the signal unchanged
        Mode mode = Mode::kAuto;
    };

    Width() { prepare(48000.0); }

    /// Rate-dependent values, then reset() with the settings and monoInput as they stand.
    /// A rate that is not positive and finite counts as 48000.
    void prepare(double sampleRate);

    /// Clears filters, all-passes and the AUTO decision; the smoothed gain and amount jump to their targets.
    void reset();

    /// Clears the all-pass rings, the high-pass and the widening flag; the AUTO decision survives.
    void clearFilters();

    /// Forgets the AUTO decision (call before writing a different mode); `listening` keeps its value.
    void clearDecision();

    /// Two channels, in place allowed. Reads in[0], in[1], writes out[0], out[1].
    template <typename Sample>
    void process(const Sample* const* in, Sample* const* out, int frames);

    /// One step of the AUTO decision for one sample (process calls it in AUTO without monoInput).
    void listen(float mid, float side);

    /// The synthesised side signal for one mid sample: four all-passes, then the high-pass.
    double built(double mid);

    /// True when the stage treats the source as mono (mode MONO, or AUTO with mono input or a MONO decision).
    bool monoSource() const;

    /// The mode the stage works in: STEREO or MONO as chosen, or in AUTO MONO for a mono input and else what
    /// it decided (undecided while it listens for the first time).
    Decision workingMode() const;

    std::int64_t allpassDelay(int index) const { return delays[static_cast<std::size_t>(index)]; }

    // Written by the plug-in whenever it runs the stage (audio thread).
    double sampleRate = 48000.0;
    Settings settings;
    bool monoInput = false;  ///< fewer than two connected inputs

    // Smoothing of the side gain and the amount of synthesised side (50 ms one-pole).
    float smoothing = 0.0f;
    float sideGain = 1.0f;
    float amount = 0.0f;
    bool widening = false;  ///< the synthesised side is in use

private:
    void clearSynthesis();
    double synthesise(float x, std::int64_t& p, double& z1, double& z2);

    // High-pass after the all-passes (transposed direct form II).
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    std::array<std::array<float, kRingSize>, kAllpasses> rings{};
    std::array<std::int64_t, kAllpasses> delays{23, 53, 89, 131};
    std::int64_t position = 0;  ///< shared ring position, 0..kRingSize-1

public:
    // AUTO decision, read back by the plug-in after a block.
    Decision decision = Decision::kUndecided;
    Decision lastDecision = Decision::kUndecided;
    bool listening = false;
    float gate = 0.001f;
    std::int64_t window = 24000;        ///< samples accumulated per decision
    std::int64_t restartAfter = 96000;  ///< silent samples that reopen listening
    std::int64_t counted = 0;
    std::int64_t silentRun = 0;
    double sumMid = 0.0;
    double sumSide = 0.0;
};

}  // namespace fernhollow::dsp
