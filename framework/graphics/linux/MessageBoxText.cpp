/*
 * Loads the usable fonts once, then measures and draws decoded characters with them. Each
 * character uses the first font that has a glyph for it, else font 0. width and draw advance by
 * the same per-glyph advances, so wrapMessageText, given width as its measure, breaks lines where
 * draw will actually lay them out. Glyph coverage is blended into the canvas channel by channel.
 */
#include "framework/graphics/linux/MessageBoxText.h"

#include "framework/core/Utf8.h"
#include "framework/graphics/FontFileCheck.h"

// A copy of stb_truetype of this file's own: the one compiled inside nanovg allocates through the
// font stash (its user data), which a plain font here has not got.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>

namespace iplug::igraphics {

namespace {

// These are the characters after which a line may break. A space run stays with the word before
// it, while a slash or backslash ends its piece on its own.
bool isBreakAfter(char c) { return c == ' ' || c == '/' || c == '\\'; }

// The characters of a UTF-8 text, each malformed sequence as U+FFFD.
std::vector<char32_t> characters(std::string_view utf8) {
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Utf8Char c = DecodeUtf8Char(utf8, pos);
        out.push_back(c.codePoint);
        pos += c.length;
    }
    return out;
}

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

// The rectangle is half-open, [l, r) by [t, b), and clipped to the canvas. r <= l or b <= t draws
// nothing.
void MessageBoxCanvas::fillRect(int l, int t, int r, int b, std::uint32_t colour) {
    for (int y = std::max(t, 0); y < std::min(b, height); ++y)
        for (int x = std::max(l, 0); x < std::min(r, width); ++x)
            pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = colour;
}

// Out-of-range pixels and zero coverage are ignored, and coverage above 255 is clamped. Only the
// low three bytes are blended, and the top byte of the result is always 0. For example, black
// under, 0xff over and coverage 128 gives (0·127 + 255·128 + 127) / 255 = 128.
void MessageBoxCanvas::blend(int x, int y, std::uint32_t colour, int coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0) return;
    std::uint32_t& p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    const int a = std::min(coverage, 255);
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int under = int((p >> shift) & 0xffu);
        const int over = int((colour >> shift) & 0xffu);
        out |= std::uint32_t((under * (255 - a) + over * a + 127) / 255) << shift;
    }
    p = out;
}

// stbtt_fontinfo points into data, so both live together behind a unique_ptr. Growing mFonts moves
// only the pointer, never the bytes.
struct MessageBoxText::Font {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float scale = 0.f;
};

MessageBoxText::MessageBoxText(const std::vector<std::string>& fontFiles, float pixelSize) : mPixelSize(pixelSize) {
    for (const std::string& file : fontFiles) {
        auto font = std::make_unique<Font>();
        // A negative offset or a failed stbtt_InitFont skips the file. The remaining fonts keep
        // their order, so indexes from fontFor count only usable fonts.
        const int offset = ReadCheckedFontFile(file, font->data);
        if (offset < 0 || !stbtt_InitFont(&font->info, font->data.data(), offset)) continue;
        font->scale = stbtt_ScaleForMappingEmToPixels(&font->info, mPixelSize);
        mFonts.push_back(std::move(font));
    }
    // With no usable font, the metrics are estimates: 16 px gives an ascent of 16 and a line
    // height of lround(20.8) = 21. width then returns 0 and draw does nothing.
    if (mFonts.empty()) {
        mAscent = static_cast<int>(std::lround(mPixelSize));
        mLineHeight = static_cast<int>(std::lround(mPixelSize * 1.3f));
        return;
    }
    // The line is the first font's: the editor's own spacing.
    int ascent = 0;
    int descent = 0;
    int gap = 0;
    stbtt_GetFontVMetrics(&mFonts[0]->info, &ascent, &descent, &gap);
    const float s = mFonts[0]->scale;
    mAscent = static_cast<int>(std::lround(float(ascent) * s));
    // stb's descent is negative, so the line height adds it back. For example, ascent 1900,
    // descent -500, gap 0 and scale 0.008 give an ascent of 15 and a line height of 19.
    mLineHeight = static_cast<int>(std::lround(float(ascent - descent + gap) * s));
}

MessageBoxText::~MessageBoxText() = default;

std::size_t MessageBoxText::fontCount() const { return mFonts.size(); }

// Glyph index 0 means the font lacks the character. When none has it, font 0 draws its
// missing-glyph shape. The result is also 0 with no fonts at all, which callers guard against.
std::size_t MessageBoxText::fontFor(char32_t c) const {
    for (std::size_t i = 0; i < mFonts.size(); ++i)
        if (stbtt_FindGlyphIndex(&mFonts[i]->info, static_cast<int>(c)) != 0) return i;
    return 0;
}

// The width is the sum of scaled advances in floating point, without kerning. The last glyph's
// overhang beyond its advance is not counted.
float MessageBoxText::width(std::string_view utf8) const {
    if (mFonts.empty()) return 0.f;
    float w = 0.f;
    for (const char32_t c : characters(utf8)) {
        const Font& f = *mFonts[fontFor(c)];
        int advance = 0;
        int bearing = 0;
        stbtt_GetCodepointHMetrics(&f.info, static_cast<int>(c), &advance, &bearing);
        w += float(advance) * f.scale;
    }
    return w;
}

void MessageBoxText::draw(std::string_view utf8, float x, int baseline, std::uint32_t colour,
                          MessageBoxCanvas& canvas) const {
    if (mFonts.empty()) return;
    float pen = x;
    for (const char32_t c : characters(utf8)) {
        const Font& f = *mFonts[fontFor(c)];
        const int glyph = stbtt_FindGlyphIndex(&f.info, static_cast<int>(c));
        // The pen is split into a whole pixel and a subpixel shift. For example, pen 10.6 renders
        // at column 10 with a 0.6 shift, so fractional advances are not lost.
        const float left = std::floor(pen);
        int w = 0;
        int h = 0;
        int xoff = 0;
        int yoff = 0;
        unsigned char* bitmap =
            stbtt_GetGlyphBitmapSubpixel(&f.info, f.scale, f.scale, pen - left, 0.f, glyph, &w, &h, &xoff, &yoff);
        if (bitmap != nullptr) {
            for (int row = 0; row < h; ++row)
                for (int col = 0; col < w; ++col)
                    canvas.blend(int(left) + xoff + col, baseline + yoff + row, colour,
                                 bitmap[std::size_t(row) * std::size_t(w) + std::size_t(col)]);
            stbtt_FreeBitmap(bitmap, nullptr);
        }
        int advance = 0;
        int bearing = 0;
        stbtt_GetGlyphHMetrics(&f.info, glyph, &advance, &bearing);
        pen += float(advance) * f.scale;
    }
}

// Each newline-separated paragraph is wrapped on its own. Empty text gives one empty line, and a
// trailing newline adds an empty last line.
std::vector<std::string> wrapMessageText(std::string_view text, float maxWidth,
                                         const std::function<float(std::string_view)>& measure) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view paragraph = text.substr(start, end - start);
        std::string line;
        std::size_t piece = 0;
        while (piece < paragraph.size()) {
            // A piece is a word with what ends it: the spaces after it, or a separator.
            std::size_t next = piece;
            while (next < paragraph.size() && !isBreakAfter(paragraph[next])) ++next;
            // A separator ends the piece by itself, while spaces are all taken. For example, "a/b
            // c" gives the pieces "a/", "b  " and "c".
            if (next < paragraph.size() && paragraph[next] != ' ')
                ++next;
            else
                while (next < paragraph.size() && paragraph[next] == ' ') ++next;
            const std::string_view part = paragraph.substr(piece, next - piece);
            const std::string candidate = line + std::string(part);
            // The first piece of a line is always taken, even when too wide. Candidates are
            // measured without trailing spaces, so a space before the break does not push the word
            // to the next line.
            if (line.empty() || measure(trimRight(candidate)) <= maxWidth) {
                line = candidate;
            } else {
                // The new line starts with the piece that did not fit. That piece may itself be
                // wider than maxWidth and still stays whole.
                lines.emplace_back(trimRight(line));
                line = std::string(part);
            }
            piece = next;
        }
        lines.emplace_back(trimRight(line));
        if (end >= text.size()) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace iplug::igraphics
