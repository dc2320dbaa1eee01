#pragma once
// The message box's text: an ordered list of font files (the first the editor's own, the rest tried
// in order for characters it lacks), measured and drawn with stb_truetype into a plain pixel
// canvas, and wrapped at spaces and path separators, never inside a word. No X types here.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace iplug::igraphics {

/// 0xRRGGBB pixels, top row first.
struct MessageBoxCanvas {
    MessageBoxCanvas(int w, int h, std::uint32_t fill)
        : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), fill) {}
    void fillRect(int l, int t, int r, int b, std::uint32_t colour);
    /// Blends `colour` over the pixel with a coverage of 0..255.
    void blend(int x, int y, std::uint32_t colour, int coverage);
    int width;
    int height;
    std::vector<std::uint32_t> pixels;
};

class MessageBoxText {
public:
    /// Fonts that cannot be read are left out; `pixelSize` is the em size in pixels.
    MessageBoxText(const std::vector<std::string>& fontFiles, float pixelSize);
    ~MessageBoxText();
    MessageBoxText(const MessageBoxText&) = delete;
    MessageBoxText& operator=(const MessageBoxText&) = delete;

    /// How many of the given fonts could be used.
    std::size_t fontCount() const;
    /// The index (in the fonts that could be used) of the font that draws a character: the first
    /// that has it, else 0.
    std::size_t fontFor(char32_t c) const;
    float width(std::string_view utf8) const;
    int ascent() const { return mAscent; }
    int lineHeight() const { return mLineHeight; }
    /// Draws a line with its baseline at y, starting at x.
    void draw(std::string_view utf8, float x, int baseline, std::uint32_t colour, MessageBoxCanvas& canvas) const;

private:
    struct Font;
    std::vector<std::unique_ptr<Font>> mFonts;
    float mPixelSize;
    int mAscent = 0;
    int mLineHeight = 0;
};

/// Lines of `utf8` no wider than `maxWidth` where the text allows: breaks at newlines, after
/// spaces (dropped at the line's end) and after path separators ('/' and '\'); a word or a path
/// piece wider than the line stays whole on a line of its own.
std::vector<std::string> wrapMessageText(std::string_view utf8, float maxWidth,
                                         const std::function<float(std::string_view)>& measure);

}  // namespace iplug::igraphics
