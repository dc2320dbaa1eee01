/*
 * Wraps a librsvg handle as a document with a fixed intrinsic size and renders it into RGBA
 * buffers. Load parses the file, sets the DPI and works out the size, refusing documents without a
 * positive finite one. Rasterise draws the whole document into a Cairo image surface of the
 * requested size and repacks its pixels. The Handle owns the RsvgHandle reference and releases it
 * with g_object_unref when the document is destroyed.
 */
#include "framework/graphics/SvgDocument.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>

namespace iplug::igraphics {

struct SvgDocument::Handle {
  RsvgHandle* rsvg = nullptr;
  ~Handle() {
    if (rsvg) g_object_unref(rsvg);
  }
};

SvgDocument::~SvgDocument() = default;

std::shared_ptr<SvgDocument> SvgDocument::Load(const std::string& path, float dpi) {
  if (path.empty()) return nullptr;
  GError* error = nullptr;
  RsvgHandle* rsvg = rsvg_handle_new_from_file(path.c_str(), &error);
  if (!rsvg) {
    if (error) g_error_free(error);
    return nullptr;
  }
  // From here the handle belongs to doc, so each later early return frees it through Handle's
  // destructor.
  std::shared_ptr<SvgDocument> doc(new SvgDocument());
  doc->mHandle = std::make_unique<Handle>();
  doc->mHandle->rsvg = rsvg;
  // A DPI that is zero or negative falls back to 72; the DPI sets how absolute units in the
  // document convert to pixels.
  rsvg_handle_set_dpi(rsvg, dpi > 0.f ? static_cast<double>(dpi) : 72.0);

  double w = 0.0, h = 0.0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(rsvg, &w, &h)) {
    // No absolute width and height: the view box gives the size.
    gboolean hasW = FALSE, hasH = FALSE, hasViewBox = FALSE;
    RsvgLength lw{}, lh{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(rsvg, &hasW, &lw, &hasH, &lh, &hasViewBox, &viewBox);
    if (hasViewBox) {
      w = viewBox.width;
      h = viewBox.height;
    }
  }
  // The negated test also rejects NaN, so a size found from neither source leaves the document
  // unloaded.
  if (!(w > 0.0 && h > 0.0 && std::isfinite(w) && std::isfinite(h))) return nullptr;
  doc->mWidth = static_cast<float>(w);
  doc->mHeight = static_cast<float>(h);
  return doc;
}

std::vector<std::uint8_t> SvgDocument::Rasterise(int widthPixels, int heightPixels) const {
  // Guard against absurd sizes: 8192 pixels a side is far beyond any editor.
  if (widthPixels <= 0 || heightPixels <= 0 || widthPixels > 8192 || heightPixels > 8192) return {};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, widthPixels, heightPixels);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return {};
  }
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(widthPixels), static_cast<double>(heightPixels)};
  GError* error = nullptr;
  // The viewport stretches the document to fill the surface exactly; when rendering fails the
  // pixels are not read and an empty vector is returned.
  const bool ok = rsvg_handle_render_document(mHandle->rsvg, cr, &viewport, &error);
  if (error) g_error_free(error);
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  std::vector<std::uint8_t> rgba;
  if (ok) {
    // Cairo's ARGB32 is premultiplied, one native-endian 32-bit word per pixel.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    rgba.resize(static_cast<std::size_t>(widthPixels) * static_cast<std::size_t>(heightPixels) * 4u);
    std::size_t o = 0;
    for (int y = 0; y < heightPixels; ++y) {
      const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
      for (int x = 0; x < widthPixels; ++x) {
        std::uint32_t px;
        std::memcpy(&px, row + 4 * x, 4);
        // Reading the word as an integer makes the channel order independent of byte order: bits
        // 16 to 23 are red, 8 to 15 green, 0 to 7 blue and 24 to 31 alpha.
        rgba[o++] = static_cast<std::uint8_t>((px >> 16) & 0xFFu);
        rgba[o++] = static_cast<std::uint8_t>((px >> 8) & 0xFFu);
        rgba[o++] = static_cast<std::uint8_t>(px & 0xFFu);
        rgba[o++] = static_cast<std::uint8_t>((px >> 24) & 0xFFu);
      }
    }
  }
  cairo_surface_destroy(surface);
  return rgba;
}

}  // namespace iplug::igraphics
