#include "framework/graphics/FitText.h"

#include "framework/graphics/IGraphics.h"

#include <algorithm>
#include <vector>

namespace iplug::igraphics {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026
constexpr float kNarrowestGlyphShare = 0.1f;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

float WidthOf(IGraphics& g, const IText& style, const std::string& text) {
    IRECT box;
    return g.MeasureText(style, text.c_str(), box);
}

}  // namespace

std::string_view TextStartThatCanShow(std::string_view text, const IText& style, float width) {
    if (!(style.mSize > 0.f)) return text;
    // Characters of at most four bytes each, plus one partly shown.
    const float characters = std::min(std::max(0.f, width) / (kNarrowestGlyphShare * style.mSize), 1e9f);
    const std::size_t limit = 4u * static_cast<std::size_t>(characters) + 4u;
    if (text.size() <= limit) return text;
    std::size_t cut = limit;
    while (cut > 0 && IsContinuationByte(text[cut])) --cut;
    return text.substr(0, cut);
}

std::string FitTextToWidth(IGraphics& g, const IText& style, std::string_view text, float width) {
    const std::string_view start = TextStartThatCanShow(text, style, width);
    if (start.size() == text.size() && WidthOf(g, style, std::string(text)) <= width) return std::string(text);

    // The cut points are the ends of whole characters: the start of the text and every byte that
    // does not continue a multi-byte character, so invalid UTF-8 still ends at the start. The
    // longest start that fits with the ellipsis is found by halving, not character by character.
    std::vector<std::size_t> cuts{0};
    for (std::size_t i = 1; i <= start.size(); ++i)
        if (i == start.size() || !IsContinuationByte(start[i])) cuts.push_back(i);
    const auto fits = [&](std::size_t cut) {
        return WidthOf(g, style, std::string(start.substr(0, cut)) + kEllipsis) <= width;
    };
    std::size_t lo = 0;            // cuts[lo] fits, or lo is 0
    std::size_t hi = cuts.size();  // first index known not to fit
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (fits(cuts[mid]))
            lo = mid;
        else
            hi = mid;
    }
    return std::string(start.substr(0, cuts[lo])) + kEllipsis;
}

}  // namespace iplug::igraphics
