#include "framework/core/PassThroughDelay.h"

#include <algorithm>

namespace iplug {

PassThroughDelay::PassThroughDelay() : mBuffer(static_cast<std::size_t>(kMaxBusChannels) * kSize, 0.0) {}

void PassThroughDelay::SetLength(int samples) {
    mLength.store(std::clamp(samples, 0, kCapacity), std::memory_order_relaxed);
}

void PassThroughDelay::Clear() {
    std::fill(mBuffer.begin(), mBuffer.end(), 0.0);
    mWritePos = 0;
}

template <class T>
void PassThroughDelay::Feed(T* const* inputs, int nIn, int frames) {
    run<T>(inputs, nIn, nullptr, 0, frames);
}

template <class T>
void PassThroughDelay::Process(T* const* inputs, int nIn, T* const* outputs, int nOut, int frames) {
    run<T>(inputs, nIn, outputs, nOut, frames);
}

template <class T>
void PassThroughDelay::run(T* const* inputs, int nIn, T* const* outputs, int nOut, int frames) {
    // Glossary: w = write slot of this sample, r = slot written `delay` samples ago.
    const int delay = mLength.load(std::memory_order_relaxed);
    if (!inputs) nIn = 0;
    if (!outputs) nOut = 0;
    nOut = std::min(nOut, kMaxBusChannels);
    double* rows[kMaxBusChannels];
    for (int c = 0; c < kMaxBusChannels; ++c) rows[c] = mBuffer.data() + static_cast<std::size_t>(c) * kSize;
    int w = mWritePos;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < kMaxBusChannels; ++c) {
            const T* in = nIn > c ? inputs[c] : (nIn > 0 ? inputs[0] : nullptr);
            rows[c][w] = in ? static_cast<double>(in[i]) : 0.0;
        }
        int r = w - delay;
        if (r < 0) r += kSize;
        for (int c = 0; c < nOut; ++c) {
            if (outputs[c]) outputs[c][i] = static_cast<T>(rows[c][r]);
        }
        if (++w == kSize) w = 0;
    }
    mWritePos = w;
}

template void PassThroughDelay::Feed<float>(float* const*, int, int);
template void PassThroughDelay::Feed<double>(double* const*, int, int);
template void PassThroughDelay::Process<float>(float* const*, int, float* const*, int, int);
template void PassThroughDelay::Process<double>(double* const*, int, double* const*, int, int);

}  // namespace iplug
