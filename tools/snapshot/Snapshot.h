#pragma once
// Opens the plug-in's editor the way a host does (module, factory, instance, createView), but on the
// offscreen backend, sizes it to an editor scale through the host's resize path, and reads a frame.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ombrevallis::snapshot {

struct Options {
    std::string bundle;         // the .vst3 bundle folder
    float scale = 1.0f;         // editor scale: window = 880 x 628 points times this
    float contentScale = 1.0f;  // host window units per point
    int accent = -1;            // an accent index set through the state before the editor opens; -1 keeps it
    /// Normalised parameter values set before the editor opens.
    std::vector<std::pair<unsigned int, double>> settings;
    /// Seconds of the host's test signal played through the open editor first, so that the spectrum
    /// and the meters show a signal; 0 plays nothing.
    double signalSeconds = 0.0;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // top row first
};

/// The editor's frame; false with `error` set when the bundle, the instance or its editor fails.
bool renderEditor(const Options& options, Image& image, std::string& error);

/// Writes the image as PNG; false when the file cannot be written.
bool writePng(const Image& image, const std::string& path);

/// The pictures for a look by eye, with a signal playing, into `folder`: the editor at 1x and 2x,
/// with another accent, with the Smoother off and with Bypass on. False with `error` at the first
/// that fails.
bool writeReviewPictures(const std::string& bundle, const std::string& folder, std::string& error);

}  // namespace ombrevallis::snapshot
