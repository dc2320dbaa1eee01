#pragma once
// A parsed SVG document (librsvg) that can rasterise itself at any pixel size. Internal to the layer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace iplug::igraphics {

class SvgDocument {
 public:
  /// Null when the file cannot be read or parsed, or has no usable size.
  static std::shared_ptr<SvgDocument> Load(const std::string& path, float dpi);
  ~SvgDocument();
  SvgDocument(const SvgDocument&) = delete;
  SvgDocument& operator=(const SvgDocument&) = delete;

  /// The document's own size in pixels.
  float Width() const { return mWidth; }
  float Height() const { return mHeight; }

  /// The whole document stretched to w x h pixels: RGBA with premultiplied alpha, top row first.
  /// Empty when the size is not positive or rendering failed.
  std::vector<std::uint8_t> Rasterise(int widthPixels, int heightPixels) const;

 private:
  SvgDocument() = default;
  struct Handle;
  std::unique_ptr<Handle> mHandle;
  float mWidth = 0.f;
  float mHeight = 0.f;
};

}  // namespace iplug::igraphics
