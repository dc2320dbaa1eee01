#pragma once
// An SVG resource as the build prepared it: rasters of the document at a fixed set of zooms, made
// at 72 dots per inch and named "<name>@<zoom>x.png" beside where "<name>.svg" would be. The
// surface draws the nearest larger raster, filtered, so no SVG is parsed inside the host's
// process. Internal to the layer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace iplug::igraphics {

class SvgRasters {
public:
    struct Raster {
        float zoom = 1.f;  // raster pixels per document pixel
        int width = 0;     // pixels
        int height = 0;
        std::vector<std::uint8_t> rgba;  // premultiplied alpha, top row first
    };

    /// The zooms the build makes rasters at, ascending.
    static const std::vector<float>& Zooms();
    /// The raster file name of an SVG file name at a zoom: "logo.svg", 1.5 -> "logo@1.5x.png".
    static std::string RasterName(const std::string& svgName, float zoom);

    /// Reads the rasters of `svgPath` (the SVG itself need not exist). Null when the 1x raster,
    /// which gives the document's size, is missing or unreadable. Other rasters that are missing,
    /// unreadable or not of that size at their zoom are left out.
    static std::shared_ptr<SvgRasters> Load(const std::string& svgPath);

    /// The document's own size in pixels at 72 dots per inch.
    float Width() const { return mWidth; }
    float Height() const { return mHeight; }

    /// The rasters, by ascending zoom; never empty.
    const std::vector<Raster>& Rasters() const { return mRasters; }
    /// Index of the raster to draw at `zoom` raster pixels per document pixel: the smallest one at
    /// least that large, else the largest.
    std::size_t Pick(float zoom) const;

private:
    SvgRasters() = default;
    float mWidth = 0.f;
    float mHeight = 0.f;
    std::vector<Raster> mRasters;
};

}  // namespace iplug::igraphics
