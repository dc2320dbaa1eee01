#pragma once

#include "framework/core/IPlugConstants.h"

#include <atomic>
#include <vector>

namespace iplug {

/// The host-bypass pass-through: the input delayed by the plug-in's latency. Memory is
/// allocated once for the largest delay; the main thread changes only the atomic length, which
/// the audio thread adopts at its next block. It is fed on every block, bypassed or not, so the
/// delayed signal continues when the bypass switches on.
class PassThroughDelay {
public:
    /// Largest delay in samples per channel.
    static constexpr int kCapacity = 8192;

    PassThroughDelay();

    /// Main thread: the delay in samples, clamped to 0..kCapacity.
    void SetLength(int samples);
    int GetLength() const { return mLength.load(std::memory_order_relaxed); }

    /// Audio thread: feeds `frames` samples of the inputs without producing output. `inputs` holds
    /// nIn channels (nIn may be 0: silence). Delay channel c takes input c, else input 0.
    template <class T>
    void Feed(T* const* inputs, int nIn, int frames);
    /// Audio thread: feeds the inputs and writes the delayed signal to nOut outputs. Inputs and
    /// outputs may be the same buffers.
    template <class T>
    void Process(T* const* inputs, int nIn, T* const* outputs, int nOut, int frames);

    /// Main thread, while no block runs: forgets the past input.
    void Clear();

private:
    static constexpr int kSize = kCapacity + 1;  // one slot more, so the longest delay still reads a past sample

    template <class T>
    void run(T* const* inputs, int nIn, T* const* outputs, int nOut, int frames);

    std::vector<double> mBuffer;  // kMaxBusChannels rows of kSize samples
    int mWritePos = 0;            // audio thread
    std::atomic<int> mLength{0};
};

}  // namespace iplug
