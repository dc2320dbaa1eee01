// The audio path through the VST3 interfaces: queued parameter changes, bus layouts, 32- and
// 64-bit blocks, blocks of 0 frames and the host-bypass pass-through with its latency delay.
#include "TestPlug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ovtest {

namespace V = Steinberg::Vst;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;

namespace {

template <class T>
void ramp(Block<T>& block, T start) {
    for (auto& ch : block.in)
        for (size_t i = 0; i < ch.size(); ++i) ch[i] = static_cast<T>(start + static_cast<T>(i));
}

}  // namespace

TEST(Process, OnlyTheLastPointOfEachQueueApplies) {
    auto plug = make();
    setUp(*plug);
    fakes::ParameterChanges changes;
    changes.add(kGainOn, {{0, 1.0}, {10, 0.0}, {20, 1.0}});
    changes.add(kMode, {{0, 1.0}, {5, 0.5}});
    changes.add(kAttack, {});
    changes.add(9999, {{0, 1.0}});
    changes.add(iplug::kBypassParamId, {{0, 1.0}, {3, 0.2}});
    // The block has 16 frames, yet the gain point at offset 20 is still the one that applies, so
    // offsets are not checked against the block length.
    Block<float> block(2, 2, 16);
    block.data.inputParameterChanges = &changes;
    EXPECT_EQ(processor(*plug)->process(block.data), kResultOk);
    EXPECT_EQ(plug->GetParam(kGainOn)->Value(), 1.0);
    EXPECT_EQ(plug->GetParam(kMode)->Value(), 1.0);
    EXPECT_EQ(plug->GetParam(kAttack)->Value(), 44.79999923706055);
    EXPECT_FALSE(plug->GetBypassed());
    EXPECT_TRUE(plug->uiChanges.empty()) << "automation on the audio thread does not reach OnParamChangeUI";
}

TEST(Process, BusArrangementsFollowTheChannelIO) {
    auto plug = make();
    setUp(*plug);
    struct Case {
        V::SpeakerArrangement in;
        V::SpeakerArrangement out;
        Steinberg::tresult result;
    };
    // The accepted pairs match the channel I/O list "1-1 1-2 2-2" in the test config;
    // stereo-to-mono, a three-channel layout and an empty input are not on it.
    const Case cases[] = {
        {V::SpeakerArr::kMono, V::SpeakerArr::kMono, kResultTrue},
        {V::SpeakerArr::kMono, V::SpeakerArr::kStereo, kResultTrue},
        {V::SpeakerArr::kStereo, V::SpeakerArr::kStereo, kResultTrue},
        {V::SpeakerArr::kStereo, V::SpeakerArr::kMono, kResultFalse},
        {V::SpeakerArr::k30Cine, V::SpeakerArr::k30Cine, kResultFalse},
        {V::SpeakerArr::kEmpty, V::SpeakerArr::kStereo, kResultFalse},
    };
    for (const Case& c : cases) {
        V::SpeakerArrangement in = c.in;
        V::SpeakerArrangement out = c.out;
        EXPECT_EQ(processor(*plug)->setBusArrangements(&in, 1, &out, 1), c.result) << c.in << " -> " << c.out;
        // After an accepted layout, the output bus reports back exactly what was asked for.
        if (c.result == kResultTrue) {
            V::SpeakerArrangement got = 0;
            processor(*plug)->getBusArrangement(V::kOutput, 0, got);
            EXPECT_EQ(got, c.out);
        }
    }
    V::SpeakerArrangement stereo = V::SpeakerArr::kStereo;
    // Only one output bus exists, so asking for two is refused even with a valid stereo
    // arrangement.
    EXPECT_EQ(processor(*plug)->setBusArrangements(&stereo, 1, &stereo, 2), kResultFalse);
    EXPECT_EQ(processor(*plug)->canProcessSampleSize(V::kSample64), kResultTrue);
}

template <class T>
class ProcessTyped : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ProcessTyped, SampleTypes);

TYPED_TEST(ProcessTyped, BlocksReachProcessBlockInEveryLayout) {
    using T = TypeParam;
    // The sample-size symbol must match T both in setupProcessing and in each block, or the
    // framework reads the wrong buffer union member.
    const Steinberg::int32 size = std::is_same_v<T, double> ? V::kSample64 : V::kSample32;
    struct Case {
        int nIn, nOut, frames;
    };
    // 1000 frames exceed the 256 set up, so 32-bit blocks go through in pieces.
    for (const Case c : {Case{1, 1, 64}, Case{1, 2, 64}, Case{2, 2, 1000}}) {
        auto plug = make();
        setUp(*plug, nullptr, 256, size);
        // With the gain switch on, TestPlug doubles the signal, so frame i of a ramp starting at 1
        // must come out as 2 * (1 + i).
        plug->GetParam(kGainOn)->Set(1.0);
        Block<T> block(c.nIn, c.nOut, c.frames);
        block.data.symbolicSampleSize = size;
        ramp(block, T(1));
        ASSERT_EQ(processor(*plug)->process(block.data), kResultOk);
        EXPECT_EQ(plug->lastIn, c.nIn);
        EXPECT_EQ(plug->lastOut, c.nOut);
        // In the 1-2 layout the second output has no input of its own and TestPlug copies input 0:
        // channel 1, frame 3 gives 2 * (1 + 3) = 8.
        for (int ch = 0; ch < c.nOut; ++ch)
            for (int i = 0; i < c.frames; ++i)
                ASSERT_EQ(block.out[static_cast<size_t>(ch)][static_cast<size_t>(i)], T(2) * (T(1) + T(i)))
                    << c.nIn << "-" << c.nOut << " channel " << ch << " frame " << i;
    }
}

TYPED_TEST(ProcessTyped, ZeroFrameBlocksAndMissingInputsStillCallProcessBlock) {
    using T = TypeParam;
    auto plug = make();
    setUp(*plug);
    // A block of 0 frames still carries parameter changes and the process mode, and the test
    // expects both to reach the plug-in.
    Block<T> flush(2, 2, 0);
    fakes::ParameterChanges changes;
    changes.add(kWidth, {{0, 1.0}});
    flush.data.inputParameterChanges = &changes;
    flush.data.processMode = V::kOffline;
    ASSERT_EQ(processor(*plug)->process(flush.data), kResultOk);
    EXPECT_EQ(plug->blocks, 1);
    EXPECT_EQ(plug->lastFrames, 0);
    EXPECT_TRUE(plug->lastOffline);
    // Normalized 1.0 maps to the top of kWidth's -100..100 range.
    EXPECT_EQ(plug->GetParam(kWidth)->Value(), 100.0);

    // The block is realtime by default, so lastOffline turning false shows the mode is read again
    // on every block.
    Block<T> noInput(0, 2, 8);
    noInput.data.numInputs = 0;
    noInput.data.inputs = nullptr;
    ASSERT_EQ(processor(*plug)->process(noInput.data), kResultOk);
    EXPECT_EQ(plug->lastIn, 0);
    EXPECT_TRUE(plug->inputsNull);
    EXPECT_FALSE(plug->lastOffline);
}

TYPED_TEST(ProcessTyped, HostBypassPassesTheInputDelayedByTheLatency) {
    using T = TypeParam;
    auto plug = make();
    setUp(*plug);
    plug->GetParam(kGainOn)->Set(1.0);
    // Latency is set on the processor side only; the pass-through delay is expected to follow it.
    plug->IPlugProcessor::SetLatency(5);

    // Processed, then bypassed: the pass-through was fed all along, so it continues the signal.
    Block<T> first(1, 2, 8);
    first.data.symbolicSampleSize = std::is_same_v<T, double> ? V::kSample64 : V::kSample32;
    ramp(first, T(1));
    processor(*plug)->process(first.data);
    // The count of ProcessBlock calls so far, so the bypassed block can be shown to add none.
    const int blocks = plug->blocks;

    fakes::ParameterChanges bypassOn;
    bypassOn.add(iplug::kBypassParamId, {{0, 1.0}});
    Block<T> second(1, 2, 8);
    second.data.symbolicSampleSize = first.data.symbolicSampleSize;
    second.data.inputParameterChanges = &bypassOn;
    ramp(second, T(9));
    processor(*plug)->process(second.data);
    EXPECT_EQ(plug->blocks, blocks) << "no ProcessBlock while bypassed";
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(second.out[static_cast<size_t>(ch)][static_cast<size_t>(i)], T(9 + i - 5)) << ch << " " << i;

    // A latency change from the main thread is taken up by the next block: now 2 samples.
    plug->IPlugProcessor::SetLatency(2);
    // No parameter changes come with this block, so bypass stays on; with a delay of 2 the output
    // is 15, 16, 17, 18, the first two being the last samples of the previous block.
    Block<T> third(1, 1, 4);
    third.data.symbolicSampleSize = first.data.symbolicSampleSize;
    ramp(third, T(17));
    processor(*plug)->process(third.data);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(third.out[0][static_cast<size_t>(i)], T(17 + i - 2));

    // No input: silence.
    Block<T> silent(0, 2, 4);
    silent.data.symbolicSampleSize = first.data.symbolicSampleSize;
    silent.data.inputs = nullptr;
    silent.data.numInputs = 0;
    plug->IPlugProcessor::SetLatency(0);
    // Outputs are prefilled with 3 so that a block which wrote nothing could not pass as silence.
    for (auto& ch : silent.out) ch.assign(ch.size(), T(3));
    processor(*plug)->process(silent.data);
    for (const auto& ch : silent.out)
        for (T v : ch) EXPECT_EQ(v, T(0));
}

TEST(Process, PassThroughDelayIsBoundedByItsCapacity) {
    iplug::PassThroughDelay delay;
    // SetLength clamps to 0..kCapacity: a length above capacity becomes kCapacity and a negative
    // one becomes 0.
    delay.SetLength(1 << 20);
    EXPECT_EQ(delay.GetLength(), iplug::PassThroughDelay::kCapacity);
    delay.SetLength(-3);
    EXPECT_EQ(delay.GetLength(), 0);

    // At full capacity the output is the input of exactly kCapacity samples earlier.
    delay.SetLength(iplug::PassThroughDelay::kCapacity);
    // Inputs are 1, 2, 3, ... so every output value names the input frame it came from.
    std::vector<double> in(iplug::PassThroughDelay::kCapacity + 10);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<double>(i + 1);
    std::vector<double> out(in.size());
    double* inPtr = in.data();
    double* outPtr = out.data();
    delay.Process(&inPtr, 1, &outPtr, 1, static_cast<int>(in.size()));
    // The delay starts silent, so frames before kCapacity are 0, frame kCapacity carries the first
    // input (1.0), and the last frame carries input 10.
    EXPECT_EQ(out[iplug::PassThroughDelay::kCapacity - 1], 0.0);
    EXPECT_EQ(out[iplug::PassThroughDelay::kCapacity], 1.0);
    EXPECT_EQ(out.back(), 10.0);
}

// Against a ring fed a sample at a time: every delay (none, short, across the ring's end, full
// capacity), blocks shorter and longer than the ring, mono and stereo inputs and outputs, in place,
// no input, and the length changed between blocks.
TEST(Process, PassThroughDelayMatchesASampleAtATime) {
    using Delay = iplug::PassThroughDelay;
    // One slot more than the longest delay, so even at full capacity the read slot (w + 1) differs
    // from the one just written; at a delay of 0 the read slot is w itself, giving the sample just
    // written.
    constexpr int kSize = Delay::kCapacity + 1;
    for (const int length : {0, 1, 100, 512, 5000, Delay::kCapacity - 1, Delay::kCapacity}) {
        for (const int nIn : {0, 1, 2}) {
            for (const bool inPlace : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "delay " << length << ", " << nIn << " inputs" << (inPlace ? ", in place" : ""));
                Delay delay;
                std::vector<std::vector<double>> ring(2, std::vector<double>(kSize, 0.0));
                int w = 0;
                double next = 1.0;
                int current = length;
                // Block sizes run from 1 to 20000 frames so that reads and writes wrap the buffer
                // at many different offsets.
                for (const int frames : {1, 7, 512, 3, 9000, 20000, 64}) {
                    // From the 3-frame block on, the length is halved (0 stays 0) to test a change
                    // between blocks.
                    if (frames == 3) current = std::max(0, length / 2);  // a new latency between blocks
                    delay.SetLength(current);
                    std::vector<std::vector<double>> in(2, std::vector<double>(frames));
                    for (int c = 0; c < 2; ++c)
                        for (auto& v : in[c]) v = (c + 1) * (next += 1.0);
                    std::vector<std::vector<double>> expected(2, std::vector<double>(frames));
                    for (int i = 0; i < frames; ++i) {
                        // The model copies a single input to both channels and writes zeros when
                        // there is none.
                        for (int c = 0; c < 2; ++c) ring[c][w] = nIn == 0 ? 0.0 : in[std::min(c, nIn - 1)][i];
                        const int r = (w - current + kSize) % kSize;
                        for (int c = 0; c < 2; ++c) expected[c][i] = ring[c][r];
                        w = (w + 1) % kSize;
                    }
                    // Outputs start at -1 so that any frame left unwritten shows up.
                    std::vector<std::vector<double>> out(2, std::vector<double>(frames, -1.0));
                    // In place, the outputs are the input buffers themselves; the expected values
                    // were taken before the inputs get overwritten.
                    auto& target = inPlace ? in : out;
                    double* ins[2] = {in[0].data(), in[1].data()};
                    double* outs[2] = {target[0].data(), target[1].data()};
                    delay.Process(nIn ? ins : nullptr, nIn, outs, 2, frames);
                    ASSERT_EQ(target, expected) << frames << " frames";
                }
            }
        }
    }
}

}  // namespace ovtest
