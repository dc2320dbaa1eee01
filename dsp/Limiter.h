#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "dsp/TruePeakInterpolator.h"
#include "dsp/VectorMath.h"

namespace fernhollow::dsp {

/// Peak limiter on one or two channels with an optional 1.5 ms lookahead and optional true-peak
/// (inter-sample) detection. Drives the signal by (ceiling - threshold) dB, smooths the needed reduction
/// through a fast lookahead path and a slow program-dependent path, and clamps every output sample to the
/// ceiling. Changing the delay length or the true-peak flag fades out and in again (2.5 ms each way).
/// Audio thread only; nothing is allocated.
class Limiter {
public:
    static constexpr int kRingSize = 1024;                         ///< enough for the longest lookahead (960 samples)
    static constexpr int kTaps = TruePeakInterpolator::kTaps;      ///< true-peak interpolator length
    static constexpr int kPhases = TruePeakInterpolator::kPhases;  ///< interpolated points between two samples

    struct Settings {
        float threshold = 0.0f;  ///< dB, -30..0
        float ceiling = -0.3f;   ///< dB, -30..0
        bool lookahead = false;
        bool truePeak = false;
        int mode = 2;  ///< always 2; nothing depends on it
    };

    /// Time constants of the limiting curve. Fixed; not parameters.
    struct Tuning {
        double holdTime = 0.003;               ///< s, hold of the instantaneous reduction before the slow stage
        double slowAttackTime = 0.007;         ///< s, the slow stage's two attack poles
        double slowOffsetDb = 2.0;             ///< dB subtracted from the held reduction for the slow target
        double slowReleaseDbPerSecond = 16.0;  ///< release speed of the slow stage
        double releaseShapeDb = 2.0;           ///< knee of the slow release
        double windowReleaseTime = 0.0003;     ///< s, release of the window stage
        double windowHoldTime = 0.0;           ///< s, hold of the window stage
        double averageTime = 0.00025;          ///< s, moving average of the lookahead path
        double fastHoldTime = 0.002;           ///< s, hold of the fast stage used without lookahead
        double fastReleaseTime = 0.01;         ///< s, release of that fast stage
    };

    /// The newest 32 samples of one channel, stored twice so that a window is always contiguous:
    /// values[position + 1 .. position + 32] are the 32 newest samples, oldest first.
    struct Recent {
        std::array<float, 2 * kTaps> values{};
        std::int32_t position = 0;

        void push(float x) {
            position = (position + 1) & (kTaps - 1);
            values[static_cast<std::size_t>(position)] = x;
            values[static_cast<std::size_t>(position + kTaps)] = x;
        }
        const float* window() const { return values.data() + position + 1; }
    };

    Limiter();

    /// Rate-dependent values, the interpolator, then reset(). A rate that is not positive and finite counts as 48000.
    void prepare(double sampleRate);

    /// Sanitises and stores the settings; requests a reconfiguration (fade out, switch, fade in) when the
    /// wanted delay length or true-peak flag differs from the active one.
    void setSettings(const Settings& s);

    /// Clean start: the current settings take effect at once.
    void reset();

    /// After a processing gap: detector cleared, and with a lookahead the output is silent for the lookahead
    /// length and then fades in. Delay line, histories and the active configuration stay.
    void restart();

    /// When the stage becomes engaged again: detector cleared and the warm-up restarts; the fade stays.
    void clearDetector();

    /// Channels 0 and 1 when channels >= 2, else channel 0; in place allowed. Engaged limits; not engaged only
    /// passes the signal through the same delay. dryOut (may be null) receives the delayed input times the fade.
    template <bool Engaged, typename Sample>
    void run(const Sample* const* in, Sample* const* out, int channels, int frames,
             std::type_identity_t<Sample>* const* dryOut);

    /// Fills the interpolator (TruePeakInterpolator::design) and its two-channel layout.
    void designInterpolator();

    /// Estimated peak magnitude of the continuous waveform around the sample 16 positions before the newest,
    /// over the first `channels` entries; updates the carried points.
    float waveformPeak(const std::array<Recent, 2>& recent, int channels, std::array<float, 2>& carried) const;

    /// Test seam: starts the ever-growing detector counters at `value` so that their wrap-around can be exercised.
    void startCountersAt(std::uint32_t value);

    /// The estimates run in at most `lanes` lanes from now on (fewer where the processor lacks them; the
    /// default is the widest it has). Every width gives the same results.
    void setWidth(vectormath::Width lanes);
    /// The width the estimates run at.
    vectormath::Width width() const { return static_cast<vectormath::Width>(laneCount); }

    /// The delay the settings ask for: the lookahead when Lookahead or True Peak is on, else none. The
    /// plug-in reports it as its latency.
    static int latencySamples(const Settings& s, int lookahead) { return s.lookahead || s.truePeak ? lookahead : 0; }
    int latencySamples() const { return latencySamples(settings, lookaheadSamples); }

    /// Delay length and true-peak flag in force (they change through reset or a completed reconfiguration).
    int activeLength() const { return activeLength_; }
    bool activeTruePeak() const { return activeTruePeak_; }
    bool reconfigurePending() const { return reconfigurePending_; }
    float fade() const { return fade_; }
    int windowLength() const { return windowLength_; }
    int averageLength() const { return averageLength_; }
    int averageSamples() const { return averageSamples_; }
    int truePeakDelay() const { return truePeakDelay_; }
    int holdLength() const { return holdLength_; }
    int fastHoldLength() const { return fastHoldLength_; }
    double smoothedCeiling() const { return smoothedCeiling_; }
    const std::array<std::array<float, kTaps>, kPhases>& interpolator() const { return interpolator_; }

    Settings settings;  ///< as last stored by setSettings (read-only outside)

    double sampleRate = 48000.0;
    int lookaheadSamples = 72;  ///< the lookahead length (1.5 ms), read by the plug-in for its latency

    // Written by the plug-in every block: meter inter-sample peaks of the output (editor open).
    bool interSampleMetering = false;
    // Block meters, read and zeroed by the plug-in after every block: largest reduction (dB) and output peak (linear).
    float meterReduction = 0.0f;
    float meterPeak = 0.0f;

private:
    static constexpr int kSegment = 128;  ///< samples processed per pass (a reconfiguration may shorten one)

    // Per-sample values of the glide, the activation fade and the warm-up over one segment, one array each
    // so that the gain and need passes run over them in vectors. The float rows have room for a whole
    // last vector.
    static constexpr int kPadded = kSegment + 8;
    struct Controls {
        std::array<int, kPadded> warm;
        std::array<float, kPadded> fade, drive, reference, ceilingGain;
    };
    // One segment of a channel after the 31 samples before it, so that sample i's 32-sample window is
    // line[i .. i + 31]; the estimates run over these, and the histories are refilled from their ends.
    // A whole number of 64-byte vectors long, so that both lines of an aligned pair are aligned.
    static constexpr int kLineLength = (kTaps - 1 + kPadded + 15) / 16 * 16;
    using Lines = std::array<std::array<float, kLineLength>, 2>;
    void controlStep(Controls& control, int i);
    int controlSegment(Controls& control, int frames);
    template <int Channels, typename Sample>
    void enter(const Sample* const* in, int frames, Lines& lines, float* largest);
    template <int Channels>
    void startLines(Lines& lines, const std::array<Recent, 2>& history) const;
    template <int Channels>
    void blockPeaks(const std::array<const float*, 2>& windows, int frames, std::array<float, 2>& carried,
                    float* peak) const;
    template <int Channels, typename Sample>
    int runSegment(const Sample* const* in, Sample* const* out, int frames, Sample* const* dryOut);
    void lookaheadMaximum(const float* need, const float* aheadNeed, int frames, float* maximum);
    void detect(const float* need, const float* aheadNeed, int frames, float* reduction);
    template <int Channels, typename Sample>
    int passSegment(const Sample* const* in, Sample* const* out, int frames, Sample* const* dryOut);
    void updateGains();
    void detectorClear();
    void setLengths();
    void takeConfiguration();
    void clearMeters();

    Tuning tuning;

    double smoothing = 0.0;  ///< per-sample glide coefficient of threshold and ceiling (20 ms)
    float fadeStep = 0.0f;   ///< per-sample activation fade step (2.5 ms)

    alignas(32) std::array<std::array<float, kTaps>, kPhases> interpolator_{};
    alignas(32) std::array<float, 2 * kTaps * kPhases> interpolatorLanes{};  ///< the rows, laid out for two channels
    int laneCount = 4;                                                       ///< vector width of the estimates

    double smoothedThreshold = 0.0;
    double smoothedCeiling_ = 0.0;
    float drive = 1.0f;
    float ceilingGain = 1.0f;
    float reference = 1.0f;

    std::array<std::array<float, kRingSize>, 2> delay{};
    int delayPosition = 0;

    std::array<Recent, 2> inputHistory{};
    std::array<Recent, 2> outputHistory{};
    std::array<float, 2> inputCarried{};
    std::array<float, 2> outputCarried{};

    int activeLength_ = 0;
    bool activeTruePeak_ = false;
    bool reconfigurePending_ = false;
    float fade_ = 1.0f;
    int fadeDelay = 0;
    int warmup = 0;

    int windowLength_ = 1;
    int averageLength_ = 1;

    // The needs the lookahead path has seen, newest at lookaheadCounter - 1. The ring counters grow without
    // end and are used only modulo the ring size, so their wrap-around is harmless.
    std::array<float, kRingSize> lookaheadNeeds{};
    std::uint32_t lookaheadCounter = 0;

    // The window stage's reductions for its moving average (their sum and how many are not zero), and the
    // true-peak needs, which wait truePeakDelay_ samples before the lookahead path sees them.
    std::array<float, kRingSize> averagedReductions{};
    std::uint32_t averagedCounter = 0;
    std::array<float, kRingSize> truePeakNeeds{};
    std::uint32_t truePeakNeedCounter = 0;
    int truePeakDelay_ = 0;  ///< samples
    double runningSum = 0.0;
    int nonZeroCount = 0;

    // Derived from the tuning by prepare.
    int holdLength_ = 0;
    int holdCounter = 0;
    int windowHoldLength = 0;
    int windowHoldCounter = 0;
    int averageSamples_ = 1;  ///< the moving average's time in samples, at most the lookahead
    float slowAttackCoefficient = 0.0f;
    float releaseStep = 0.0f;  ///< dB per sample
    float windowReleaseCoefficient = 0.0f;
    // The detector stages' reductions, dB.
    float heldReduction = 0.0f;    ///< the newest need, held for holdLength_ samples
    float slowPole = 0.0f;         ///< first pole of the slow stage's attack
    float slowReduction = 0.0f;    ///< the slow, program-dependent stage
    float windowReduction = 0.0f;  ///< the lookahead path's window stage, before its moving average
    float fastReduction = 0.0f;    ///< the fast stage used without lookahead
    int fastHoldLength_ = 0;
    int fastHoldCounter = 0;
    float fastReleaseCoefficient = 0.0f;
};

}  // namespace fernhollow::dsp
