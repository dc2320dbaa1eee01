#include "framework/graphics/SvgRasters.h"

#include "framework/graphics/ResourceLocator.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#ifndef IGRAPHICS_SVG_RASTER_ZOOMS
#error "IGRAPHICS_SVG_RASTER_ZOOMS: the zooms the build makes SVG rasters at"
#endif

namespace fs = std::filesystem;

namespace iplug::igraphics {

namespace {

// A logo raster is a few kilobytes; these bounds only keep a stray file from costing much.
constexpr std::size_t kMaxRasterFileBytes = 16u << 20;
constexpr int kMaxRasterSide = 8192;

/// Decodes a PNG into premultiplied RGBA; false when it is not a PNG of a sane size.
bool Decode(const std::vector<unsigned char>& file, SvgRasters::Raster& raster) {
    if (file.empty() || file.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    const int length = static_cast<int>(file.size());
    int w = 0;
    int h = 0;
    int channels = 0;
    // The header first: a small file may claim a huge picture.
    if (!stbi_info_from_memory(file.data(), length, &w, &h, &channels)) return false;
    if (w <= 0 || h <= 0 || w > kMaxRasterSide || h > kMaxRasterSide) return false;
    unsigned char* pixels = stbi_load_from_memory(file.data(), length, &w, &h, &channels, 4);
    if (pixels == nullptr) return false;
    const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u;
    raster.width = w;
    raster.height = h;
    raster.rgba.assign(pixels, pixels + bytes);
    stbi_image_free(pixels);
    // Premultiplied, so that filtering between opaque and transparent pixels leaves no dark fringe.
    for (std::size_t i = 0; i < bytes; i += 4) {
        const unsigned a = raster.rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c)
            raster.rgba[i + c] = static_cast<std::uint8_t>((raster.rgba[i + c] * a + 127u) / 255u);
    }
    return true;
}

bool ReadRaster(const fs::path& path, float zoom, SvgRasters::Raster& raster) {
    std::vector<unsigned char> file;
    if (!ReadResourceFile(path.string(), kMaxRasterFileBytes, file)) return false;
    raster.zoom = zoom;
    return Decode(file, raster);
}

/// A raster of a document of size (w, h) at its zoom is w x zoom pixels, rounded up; the 1x raster
/// that gave (w, h) was itself rounded up by less than a pixel.
bool FitsDocument(const SvgRasters::Raster& r, float w, float h) {
    const float slack = r.zoom + 1.f;
    return std::fabs(static_cast<float>(r.width) - w * r.zoom) <= slack &&
           std::fabs(static_cast<float>(r.height) - h * r.zoom) <= slack;
}

}  // namespace

const std::vector<float>& SvgRasters::Zooms() {
    static const std::vector<float> zooms = [] {
        std::vector<float> z{IGRAPHICS_SVG_RASTER_ZOOMS};
        std::sort(z.begin(), z.end());
        return z;
    }();
    return zooms;
}

std::string SvgRasters::RasterName(const std::string& svgName, float zoom) {
    std::string stem = svgName;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".svg") == 0) stem.resize(stem.size() - 4);
    // The shortest form that reads back as the zoom ("0.75", "1", "2.5"), as the build writes it;
    // to_chars does not follow the process locale.
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, zoom);
    if (ec != std::errc()) return {};
    return stem + "@" + std::string(text, end) + "x.png";
}

std::shared_ptr<SvgRasters> SvgRasters::Load(const std::string& svgPath) {
    if (svgPath.empty()) return nullptr;
    const fs::path svg(svgPath);
    const fs::path folder = svg.parent_path();
    const std::string name = svg.filename().string();

    Raster reference;
    if (!ReadRaster(folder / RasterName(name, 1.f), 1.f, reference)) return nullptr;
    std::shared_ptr<SvgRasters> doc(new SvgRasters());
    doc->mWidth = static_cast<float>(reference.width);
    doc->mHeight = static_cast<float>(reference.height);
    for (const float zoom : Zooms()) {
        if (zoom == 1.f) {
            doc->mRasters.push_back(std::move(reference));
            continue;
        }
        Raster raster;
        if (ReadRaster(folder / RasterName(name, zoom), zoom, raster) &&
            FitsDocument(raster, doc->mWidth, doc->mHeight))
            doc->mRasters.push_back(std::move(raster));
    }
    return doc;
}

std::size_t SvgRasters::Pick(float zoom) const {
    // A hair of tolerance: a zoom computed as 1.0000001 still takes the 1x raster.
    for (std::size_t i = 0; i < mRasters.size(); ++i)
        if (mRasters[i].zoom >= zoom * 0.999f) return i;
    return mRasters.size() - 1;
}

}  // namespace iplug::igraphics
