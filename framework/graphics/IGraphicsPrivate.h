#pragma once
// Pieces of the surface shared by its source files. Internal to the layer.

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/SvgRasters.h"

#include <cmath>
#include <string>
#include <vector>

namespace iplug::igraphics {

struct IGraphics::Font {
    std::string path;
    std::vector<unsigned char> data;  // kept alive for NanoVG, which reads it in place
    float sizeFactor = 1.f;           // NanoVG size per point of em
    int handle = -1;                  // NanoVG font, -1 until a context exists
    bool fallback = false;            // one of the fallback fonts, not drawn with by name
    std::size_t fallbacksAdded = 0;   // how many of the fallback fonts NanoVG has for this one
};

struct IGraphics::SvgImage {
    std::shared_ptr<const SvgRasters> doc;
    std::size_t raster = 0;  // index into doc->Rasters()
    int image = 0;           // NanoVG image
    unsigned long long lastUse = 0;
};

/// nearest(x): single-precision value rounded half away from zero.
inline int NearestInt(float x) { return static_cast<int>(std::lround(x)); }

}  // namespace iplug::igraphics
