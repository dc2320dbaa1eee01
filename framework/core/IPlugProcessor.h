#pragma once

#include "framework/core/Config.h"
#include "framework/core/PassThroughDelay.h"

#include <atomic>
#include <utility>
#include <vector>

namespace iplug {

/// The audio side of a plug-in: the channel layouts it accepts, sample rate, latency, the
/// host-bypass flag and pass-through, the offline flag and the block hooks.
class IPlugProcessor {
public:
    explicit IPlugProcessor(const Config& config);
    virtual ~IPlugProcessor() = default;
    IPlugProcessor(const IPlugProcessor&) = delete;
    IPlugProcessor& operator=(const IPlugProcessor&) = delete;

    /// Audio thread: one block, after its parameter changes were applied; not called while the
    /// host bypass is on. `inputs` may be null; `outputs` holds NChannelsConnected(kOutput)
    /// channels. Called for blocks of 0 frames too.
    virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
    /// Called when processing is set up (after the new rate is stored) and when it stops; never
    /// while a block runs.
    virtual void OnReset() {}

    double GetSampleRate() const { return mSampleRate; }
    /// Stores the latency and sets the bypass pass-through's delay; does not tell the host.
    /// Main thread.
    void SetLatency(int samples);
    int GetLatency() const { return mLatency.load(std::memory_order_relaxed); }
    /// The host's bypass. Any thread.
    bool GetBypassed() const { return mBypassed.load(std::memory_order_relaxed); }
    /// The host renders offline; set for every block. Audio thread.
    bool GetRenderingOffline() const { return mRenderingOffline; }
    /// Channels connected in this block. Audio thread.
    int NChannelsConnected(ERoute direction) const { return direction == kInput ? mInputChannels : mOutputChannels; }

    /// The accepted (input, output) channel pairs.
    const std::vector<std::pair<int, int>>& GetChannelIO() const { return mChannelIO; }
    bool LegalIO(int nIn, int nOut) const;

    /// Parses "1-1 1-2 2-2" into pairs; malformed entries are skipped.
    static std::vector<std::pair<int, int>> ParseChannelIO(const char* text);

protected:
    void SetSampleRate(double rate) { mSampleRate = rate; }
    void SetBypassed(bool bypassed) { mBypassed.store(bypassed, std::memory_order_relaxed); }
    void SetRenderingOffline(bool offline) { mRenderingOffline = offline; }
    void SetChannelsConnected(int nIn, int nOut) {
        mInputChannels = nIn;
        mOutputChannels = nOut;
    }
    PassThroughDelay& BypassDelay() { return mBypassDelay; }

private:
    std::vector<std::pair<int, int>> mChannelIO;
    double mSampleRate = 44100.0;  // main thread writes, while no block runs
    std::atomic<int> mLatency{0};
    std::atomic<bool> mBypassed{false};
    bool mRenderingOffline = false;  // audio thread
    int mInputChannels = 0;          // audio thread
    int mOutputChannels = 0;         // audio thread
    PassThroughDelay mBypassDelay;
};

}  // namespace iplug
