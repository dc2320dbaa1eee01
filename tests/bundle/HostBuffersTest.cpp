// The built bundle against what a host's output buffers held before a block, as Ardour's session
// test found a sample of 7.3e16 in an export: memory that the host never wrote (a huge value, NaN)
// never comes out, whatever the block length (none, one, the set-up maximum, four times it), the
// processing mode and whether the host shares its input and output buffers.
#include "tests/bundle/BundleHost.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ovtest {
namespace {

using namespace Steinberg;

TEST(BundleHostBuffers, NothingLeftInTheHostsOutputBuffersComesOut) {
    constexpr int kMaxBlock = 1024;
    constexpr int kBlocks[] = {kMaxBlock, 0, 1, 4 * kMaxBlock, 333, kMaxBlock, 4 * kMaxBlock};
    const float kLeftOvers[] = {7.34532866e16f, std::numeric_limits<float>::quiet_NaN()};
    const float kPlausible = std::pow(10.0f, 6.0f / 20.0f);  // +6 dBFS
    for (bool offline : {false, true})
        for (float leftOver : kLeftOvers)
            for (bool shared : {false, true}) {
                SCOPED_TRACE(::testing::Message() << (offline ? "offline" : "real time") << ", left over " << leftOver
                                                  << (shared ? ", shared buffers" : ""));
                std::string error;
                auto host = openPlugin(error);
                ASSERT_TRUE(host) << error;
                ASSERT_TRUE(host->instance->setup({48000.0, kMaxBlock, false, Layout::StereoToStereo, offline}, error))
                    << error;
                // A signal 6 dB over full scale, so that the limiter works.
                const Channels signal = noise(2, 16 * kMaxBlock, 2.0, 11);
                std::size_t position = 0;
                for (int frames : kBlocks) {
                    SCOPED_TRACE(::testing::Message() << "block of " << frames << " at " << position);
                    const auto n = static_cast<std::size_t>(frames);
                    std::vector<float> in[2], out[2];
                    for (int c = 0; c < 2; ++c) {
                        in[c].assign(signal[std::size_t(c)].begin() + std::ptrdiff_t(position),
                                     signal[std::size_t(c)].begin() + std::ptrdiff_t(position + n));
                        in[c].push_back(leftOver);  // one past the block: never read, never written
                        out[c].assign(n + 1, leftOver);
                    }
                    float* inputs[] = {in[0].data(), in[1].data()};
                    float* outputs[] = {out[0].data(), out[1].data()};
                    Vst::AudioBusBuffers inBus{};
                    Vst::AudioBusBuffers outBus{};
                    inBus.numChannels = outBus.numChannels = 2;
                    inBus.channelBuffers32 = inputs;
                    outBus.channelBuffers32 = shared ? inputs : outputs;
                    Vst::ProcessData data;
                    data.processMode = offline ? Vst::kOffline : Vst::kRealtime;
                    data.symbolicSampleSize = Vst::kSample32;
                    data.numSamples = frames;
                    data.numInputs = data.numOutputs = 1;
                    data.inputs = &inBus;
                    data.outputs = &outBus;
                    ASSERT_EQ(host->instance->processor()->process(data), kResultOk);
                    const auto& written = shared ? in : out;
                    for (int c = 0; c < 2; ++c) {
                        std::size_t implausible = 0;
                        for (std::size_t i = 0; i < n; ++i)
                            implausible +=
                                std::isfinite(written[c][i]) && std::fabs(written[c][i]) <= kPlausible ? 0 : 1;
                        EXPECT_EQ(implausible, 0u) << "channel " << c;
                        const float past = written[c][n];
                        EXPECT_TRUE(past == leftOver || (std::isnan(past) && std::isnan(leftOver)))
                            << "channel " << c << ": written past the block";
                    }
                    position += n;
                }
            }
}

}  // namespace
}  // namespace ovtest
