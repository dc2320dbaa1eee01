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
    const int delay = mLength.load(std::memory_order_relaxed);
    if (!inputs) nIn = 0;
    if (!outputs) nOut = 0;
    nOut = std::min(nOut, kMaxBusChannels);
    // The ring is written a piece at a time, then read `delay` slots behind. A piece may not be
    // longer than kSize - delay, or its end would overwrite samples its start still has to read:
    // so every output is the sample `delay` earlier, as when the ring is fed a sample at a time.
    const int piece = kSize - delay;
    for (int start = 0; start < frames; start += piece) {
        const int n = std::min(piece, frames - start);
        const int w = mWritePos;
        // Every row is written before any output, since an output may be an input of another row.
        for (int c = 0; c < kMaxBusChannels; ++c) {
            double* row = mBuffer.data() + static_cast<std::size_t>(c) * kSize;
            const T* in = nIn > c ? inputs[c] : (nIn > 0 ? inputs[0] : nullptr);
            for (int done = 0, slot = w; done < n; slot = 0) {  // at most two runs round the ring
                const int run = std::min(n - done, kSize - slot);
                if (in)
                    for (int i = 0; i < run; ++i) row[slot + i] = static_cast<double>(in[start + done + i]);
                else
                    std::fill_n(row + slot, run, 0.0);
                done += run;
            }
        }
        int from = w - delay;
        if (from < 0) from += kSize;
        for (int c = 0; c < nOut; ++c) {
            const double* row = mBuffer.data() + static_cast<std::size_t>(c) * kSize;
            T* out = outputs[c];
            if (!out) continue;
            for (int done = 0, slot = from; done < n; slot = 0) {
                const int run = std::min(n - done, kSize - slot);
                for (int i = 0; i < run; ++i) out[start + done + i] = static_cast<T>(row[slot + i]);
                done += run;
            }
        }
        mWritePos = (w + n) % kSize;
    }
}

template void PassThroughDelay::Feed<float>(float* const*, int, int);
template void PassThroughDelay::Feed<double>(double* const*, int, int);
template void PassThroughDelay::Process<float>(float* const*, int, float* const*, int, int);
template void PassThroughDelay::Process<double>(double* const*, int, double* const*, int, int);

}  // namespace iplug
