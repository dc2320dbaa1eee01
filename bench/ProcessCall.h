#pragma once
// A host's process call for the plug-in benchmarks: 48 kHz stereo, 64-bit, real time, in blocks of
// one size, the input taken block by block from a Program.

#include "bench/Signal.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace bench {

class ProcessCall {
public:
    explicit ProcessCall(int block) : block_(block), out_(block) {
        namespace V = Steinberg::Vst;
        inBus_.numChannels = outBus_.numChannels = 2;
        outBus_.channelBuffers64 = const_cast<double**>(out_.out());
        data_.processMode = V::kRealtime;
        data_.symbolicSampleSize = V::kSample64;
        data_.numSamples = block;
        data_.numInputs = data_.numOutputs = 1;
        data_.inputs = &inBus_;
        data_.outputs = &outBus_;
    }
    // The process data points into this object.
    ProcessCall(const ProcessCall&) = delete;
    ProcessCall& operator=(const ProcessCall&) = delete;

    /// Sets the processor up for these blocks and starts processing.
    void start(Steinberg::Vst::IAudioProcessor& processor) const {
        Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample64, block_, kRate};
        processor.setupProcessing(setup);
        processor.setProcessing(true);
    }

    /// The program's next block through the processor.
    void run(Steinberg::Vst::IAudioProcessor& processor, Program& program) {
        inBus_.channelBuffers64 = const_cast<double**>(program.next(block_));
        processor.process(data_);
    }

private:
    int block_;
    Block out_;
    Steinberg::Vst::AudioBusBuffers inBus_{}, outBus_{};
    Steinberg::Vst::ProcessData data_{};
};

}  // namespace bench
