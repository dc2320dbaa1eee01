#pragma once

#include "tools/vst3host/Instance.h"
#include "tools/vst3host/RunLoop.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ombrevallis::vst3host {

/// A parameter change at a frame of the rendered signal (normalised value).
struct Automation {
    Steinberg::Vst::ParamID id = 0;
    std::int64_t frame = 0;
    double normalized = 0.0;
};

struct RenderOptions {
    ProcessConfig config;
    /// Applied before the first block, on the controller and in the first block's changes.
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> settings;
    std::vector<Automation> automation;
    /// Audio time between idle ticks of the run loop, in milliseconds.
    double idleIntervalMs = 20.0;
};

struct RenderReport {
    std::int64_t frames = 0;
    Steinberg::uint32 latency = 0;
    int latencyReports = 0;
    bool gainReductionOffered = false;
    double peakGainReductionDb = 0.0;  // the most negative value the host read
};

using Channels = std::vector<std::vector<double>>;

/// Renders planar audio through `instance` (set up here with `options.config`), ticking the run
/// loop every idle interval of audio time and reading the gain reduction at each tick as a
/// host's meter does. `input` holds the layout's input channels.
bool renderBuffers(Instance& instance, RunLoop& runLoop, const Channels& input, Channels& output,
                   const RenderOptions& options, RenderReport& report, std::string& error);

/// Reads a sound file, renders it at the file's rate and writes a 32-bit float WAV.
bool renderFile(Instance& instance, RunLoop& runLoop, const std::string& inputPath, const std::string& outputPath,
                RenderOptions options, RenderReport& report, std::string& error);

bool readSoundFile(const std::string& path, Channels& channels, double& sampleRate, std::string& error);
bool writeWav(const std::string& path, const Channels& channels, double sampleRate, std::string& error);

/// A test signal: three sines (100 Hz, 1 kHz, 5 kHz) with their sum peaking at `peakDb` dBFS;
/// the right channel's 5 kHz part is phase-shifted so that the channels differ.
Channels testSignal(double sampleRate, double seconds, int channels, double peakDb);

}  // namespace ombrevallis::vst3host
