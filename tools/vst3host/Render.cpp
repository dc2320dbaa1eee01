/*
 * Drives an instance over whole planar buffers block by block, and uses libsndfile to read and
 * write sound files around that. `renderBuffers` checks the input shape, sets the instance up and
 * picks the float or double path. `renderAs` then queues settings and automation as
 * sample-accurate changes and converts each block to the processing type and back. At each idle
 * interval of audio time it fires the run loop's timers, samples the gain reduction and applies
 * any restart the plug-in requested. `renderFile` adapts a file's channel count to the layout and
 * renders at the file's rate.
 */
#include "tools/vst3host/Render.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ombrevallis::vst3host {

namespace {

template <class Sample>
bool renderAs(Instance& instance, RunLoop& runLoop, const Channels& input, Channels& output,
              const RenderOptions& options, RenderReport& report, std::string& error) {
    const auto& config = options.config;
    const int nIn = inputChannels(config.layout);
    const int nOut = outputChannels(config.layout);
    const std::int64_t total = input.empty() ? 0 : static_cast<std::int64_t>(input[0].size());
    const auto block = static_cast<std::int64_t>(config.maxBlockSize);
    // For example, 20 ms at 48000 Hz gives 960 frames. A result below one frame is raised to 1, so
    // the loop always advances.
    const auto idleFrames = std::max<std::int64_t>(1, std::llround(options.idleIntervalMs * 0.001 * config.sampleRate));

    std::vector<std::vector<Sample>> in(static_cast<std::size_t>(nIn),
                                        std::vector<Sample>(static_cast<std::size_t>(block)));
    std::vector<std::vector<Sample>> out(static_cast<std::size_t>(nOut),
                                         std::vector<Sample>(static_cast<std::size_t>(block)));
    std::vector<const Sample*> inPointers;
    std::vector<Sample*> outPointers;
    for (auto& c : in) inPointers.push_back(c.data());
    for (auto& c : out) outPointers.push_back(c.data());
    // The output is sized to the whole input before processing starts, with one channel per layout
    // output.
    output.assign(static_cast<std::size_t>(nOut), std::vector<double>(static_cast<std::size_t>(total)));

    // Each setting goes both to the controller and into the first block's changes at offset 0. A
    // full queue at this point is not reported.
    for (const auto& [id, value] : options.settings) {
        instance.setNormalized(id, value);
        instance.queueChange(id, value, 0);
    }
    auto automation = options.automation;
    // Stable sorting keeps the given order of points on the same frame. For one parameter, the
    // later point therefore wins when the queue replaces an equal offset.
    std::stable_sort(automation.begin(), automation.end(),
                     [](const Automation& a, const Automation& b) { return a.frame < b.frame; });
    std::size_t nextPoint = 0;
    std::int64_t nextIdle = idleFrames;

    for (std::int64_t start = 0; start < total;) {
        // Each block ends at the set-up size, the end of input or the next idle tick, whichever
        // comes first. For example, with 512 and 960 the blocks are 512, 448, 512, 448 and so on.
        const std::int64_t n = std::min({block, total - start, nextIdle - start});
        while (nextPoint < automation.size() && automation[nextPoint].frame < start + n) {
            const auto& p = automation[nextPoint++];
            // A point whose frame lies before the block start is clamped to offset 0.
            const auto offset = static_cast<Steinberg::int32>(std::max<std::int64_t>(0, p.frame - start));
            if (!instance.queueChange(p.id, p.normalized, offset)) {
                error = "too many parameter changes in one block";
                return false;
            }
        }
        for (int c = 0; c < nIn; ++c)
            for (std::int64_t i = 0; i < n; ++i)
                in[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                    static_cast<Sample>(input[static_cast<std::size_t>(c)][static_cast<std::size_t>(start + i)]);
        if (instance.process(inPointers.data(), outPointers.data(), static_cast<Steinberg::int32>(n)) !=
            Steinberg::kResultOk) {
            error = "process failed";
            return false;
        }
        for (int c = 0; c < nOut; ++c)
            for (std::int64_t i = 0; i < n; ++i)
                output[static_cast<std::size_t>(c)][static_cast<std::size_t>(start + i)] =
                    static_cast<double>(out[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]);
        start += n;
        // The tick runs after the block that reaches the boundary, so a render shorter than one
        // interval never ticks.
        if (start >= nextIdle) {
            nextIdle += idleFrames;
            runLoop.fireTimers();
            if (auto gr = instance.gainReductionDb()) {
                report.gainReductionOffered = true;
                // The peak starts at 0 from the cleared report, so only negative readings lower
                // it.
                report.peakGainReductionDb = std::min(report.peakGainReductionDb, *gr);
            }
            // Restarts are applied only at these ticks, between blocks.
            instance.applyPendingRestart();
        }
    }
    report.frames = total;
    report.latency = instance.latency();
    report.latencyReports = instance.latencyReports();
    return true;
}

}  // namespace

bool renderBuffers(Instance& instance, RunLoop& runLoop, const Channels& input, Channels& output,
                   const RenderOptions& options, RenderReport& report, std::string& error) {
    const int nIn = inputChannels(options.config.layout);
    // The shape is checked before setup, so a mismatch leaves the instance untouched.
    if (static_cast<int>(input.size()) != nIn) {
        error = "the input has " + std::to_string(input.size()) + " channels, the layout " +
                layoutName(options.config.layout) + " takes " + std::to_string(nIn);
        return false;
    }
    for (const auto& c : input) {
        if (c.size() != input[0].size()) {
            error = "the input channels differ in length";
            return false;
        }
    }
    if (!instance.setup(options.config, error)) return false;
    // The report is cleared only after a successful setup.
    report = {};
    return options.config.doublePrecision ? renderAs<double>(instance, runLoop, input, output, options, report, error)
                                          : renderAs<float>(instance, runLoop, input, output, options, report, error);
}

bool readSoundFile(const std::string& path, Channels& channels, double& sampleRate, std::string& error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        // With a null handle, sf_strerror reports the error from the failed open.
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    std::vector<double> interleaved(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    // Fewer frames than announced may come back, so the channels are sized to what was actually
    // read.
    const sf_count_t read = sf_readf_double(file, interleaved.data(), info.frames);
    sf_close(file);
    channels.assign(static_cast<std::size_t>(info.channels), std::vector<double>(static_cast<std::size_t>(read)));
    for (sf_count_t i = 0; i < read; ++i)
        for (int c = 0; c < info.channels; ++c)
            channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                interleaved[static_cast<std::size_t>(i * info.channels + c)];
    sampleRate = info.samplerate;
    return true;
}

bool writeWav(const std::string& path, const Channels& channels, double sampleRate, std::string& error) {
    SF_INFO info{};
    // The rate is rounded to whole hertz; for example, 44100.4 becomes 44100.
    info.samplerate = static_cast<int>(std::lround(sampleRate));
    info.channels = static_cast<int>(channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<double> interleaved(frames * channels.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels.size(); ++c) interleaved[i * channels.size() + c] = channels[c][i];
    const sf_count_t written = sf_writef_double(file, interleaved.data(), static_cast<sf_count_t>(frames));
    // The file is closed even when the write fell short, and both the close and the full write
    // must succeed.
    const bool ok = sf_close(file) == 0 && written == static_cast<sf_count_t>(frames);
    if (!ok) error = "cannot write " + path;
    return ok;
}

bool renderFile(Instance& instance, RunLoop& runLoop, const std::string& inputPath, const std::string& outputPath,
                RenderOptions options, RenderReport& report, std::string& error) {
    Channels input;
    double rate = 0.0;
    if (!readSoundFile(inputPath, input, rate, error)) return false;
    // The options are taken by value, so overriding the rate here leaves the caller's copy
    // untouched.
    options.config.sampleRate = rate;
    const int nIn = inputChannels(options.config.layout);
    // A stereo file into a mono-input layout takes its first channel; a mono file into a
    // stereo input is doubled.
    if (static_cast<int>(input.size()) > nIn) input.resize(static_cast<std::size_t>(nIn));
    while (!input.empty() && static_cast<int>(input.size()) < nIn) input.push_back(input[0]);
    // Only a file with zero channels reaches this check, since any other count has been trimmed or
    // padded to the layout.
    if (input.empty()) {
        error = inputPath + " has no channels";
        return false;
    }
    Channels output;
    if (!renderBuffers(instance, runLoop, input, output, options, report, error)) return false;
    return writeWav(outputPath, output, rate, error);
}

Channels testSignal(double sampleRate, double seconds, int channels, double peakDb) {
    const auto frames = static_cast<std::size_t>(std::max(0.0, std::round(seconds * sampleRate)));
    // A channel count below 1 still yields one channel, and a non-positive duration yields empty
    // channels.
    Channels out(static_cast<std::size_t>(std::max(1, channels)), std::vector<double>(frames));
    // The three amplitudes sum to 1, so no sample exceeds `gain`. For example, -6 dB gives a gain
    // of about 0.501.
    const double gain = std::pow(10.0, peakDb / 20.0);
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    for (std::size_t c = 0; c < out.size(); ++c) {
        // Every channel after the first gets the same quarter-cycle shift on its 5 kHz part.
        const double shift = c == 0 ? 0.0 : 0.25 * kTwoPi;
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            const double v = 0.5 * std::sin(kTwoPi * 100.0 * t) + 0.3 * std::sin(kTwoPi * 1000.0 * t) +
                             0.2 * std::sin(kTwoPi * 5000.0 * t + shift);
            out[c][i] = gain * v;
        }
    }
    return out;
}

}  // namespace ombrevallis::vst3host
