#pragma once

namespace iplug {

/// Where a parameter change came from; the numbers are fixed.
enum EParamSource {
    kHost = 1,
    kPresetRecall = 2,
    kUI = 3,
};

/// Direction of an audio connection.
enum ERoute {
    kInput = 0,
    kOutput = 1,
};

/// Kind of plug-in a configuration describes.
enum EPlugType {
    kEffect = 0,
};

/// Id under which the VST3 wrapper shows the host's bypass parameter.
inline constexpr int kBypassParamId = 65536;

/// Largest number of channels a bus may carry (mono or stereo).
inline constexpr int kMaxBusChannels = 2;

}  // namespace iplug
