#pragma once
// Opens the plug-in's editor the way a host does (module, factory, instance, createView), but on the
// offscreen backend, sizes it to an editor scale through the host's resize path, and reads a frame.

#include <cstdint>
#include <string>
#include <vector>

namespace ombrevallis::snapshot {

struct Options {
    std::string bundle;         // the .vst3 bundle folder
    float scale = 1.0f;         // editor scale: window = 880 x 628 points times this
    float contentScale = 1.0f;  // host window units per point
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

}  // namespace ombrevallis::snapshot
