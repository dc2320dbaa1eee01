#include "dsp/Limiter.h"

namespace fernhollow::dsp {

Limiter::Limiter() { prepare(48000.0); }
void Limiter::prepare(double rate) { sampleRate = rate > 0.0 ? rate : 48000.0; reset(); }
void Limiter::setSettings(const Settings& s) { settings = s; }
void Limiter::reset() {}
void Limiter::restart() {}
void Limiter::clearDetector() {}
void Limiter::designInterpolator() {}
float Limiter::waveformPeak(const std::array<Recent, 2>&, int, std::array<float, 2>&) const { return 0.0f; }
void Limiter::startCountersAt(std::uint32_t value) { sampleCounter = value; }

template <bool Engaged, typename Sample>
void Limiter::run(const Sample* const* in, Sample* const* out, int channels, int frames, Sample* const* dryOut) {
    const int used = channels >= 2 ? 2 : 1;
    for (int c = 0; c < used; ++c)
        for (int i = 0; i < frames; ++i) {
            out[c][i] = in[c][i];
            if (dryOut != nullptr) dryOut[c][i] = in[c][i];
        }
}

template void Limiter::run<true, double>(const double* const*, double* const*, int, int, double* const*);
template void Limiter::run<false, double>(const double* const*, double* const*, int, int, double* const*);

}  // namespace fernhollow::dsp
