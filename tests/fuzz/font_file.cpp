// Font files are outside bytes: a system font may be cut short or damaged. Whatever passes the check
// is read by the rasteriser as the drawing layer and the message box read it: the face's metrics, the
// character map and each glyph's metrics and location.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/graphics/FontFileCheck.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of its own, so that a read past the input's end is one past the buffer.
    const std::vector<unsigned char> bytes(data, data + size);
    const int offset = iplug::igraphics::CheckedFontOffset(bytes.data(), bytes.size());
    if (offset < 0) return 0;
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, bytes.data(), offset)) return 0;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    // Scales are numbers that are not zero (a face upside down has negative ones).
    for (const float scale : {stbtt_ScaleForPixelHeight(&info, 16.f), stbtt_ScaleForMappingEmToPixels(&info, 16.f)})
        if (!std::isfinite(scale) || scale == 0.f) std::abort();
    // Characters of every plane the maps reach, and those named by the input's last bytes.
    std::vector<int> characters{0, 'A', 0xE9, 0x3A3, 0x65E5, 0xFFFD, 0xFFFF, 0x1F3B5, 0x10FFFD};
    for (std::size_t i = size >= 8 ? size - 8 : 0; i + 2 <= size; i += 2)
        characters.push_back(data[i] << 8 | data[i + 1]);
    for (const int c : characters) {
        const int glyph = stbtt_FindGlyphIndex(&info, c);
        int advance = 0, bearing = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
        stbtt_GetCodepointHMetrics(&info, c, &advance, &bearing);
        if (!info.cff.size) stbtt_GetGlyphBox(&info, glyph, &x0, &y0, &x1, &y1);
    }
    return 0;
}
