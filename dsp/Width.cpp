#include "dsp/Width.h"

namespace fernhollow::dsp {

void Width::prepare(double rate) { sampleRate = rate > 0.0 ? rate : 48000.0; reset(); }
void Width::reset() {}
void Width::clearFilters() {}
void Width::clearDecision() {}
void Width::listen(float, float) {}
double Width::built(double mid) { return mid; }
bool Width::monoSource() const { return false; }

template <typename Sample>
void Width::process(const Sample* const* in, Sample* const* out, int frames) {
    for (int i = 0; i < frames; ++i) {
        out[0][i] = in[0][i];
        out[1][i] = in[1][i];
    }
}

template void Width::process<double>(const double* const*, double* const*, int);

}  // namespace fernhollow::dsp
