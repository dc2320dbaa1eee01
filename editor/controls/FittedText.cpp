#include "editor/controls/FittedText.h"

#include <vector>

namespace fernhollow::controls {

using namespace iplug::igraphics;

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

}  // namespace

std::string fittedText(IGraphics& g, const IText& style, const std::string& s, float maxWidth) {
    const auto widthOf = [&](const std::string& t) {
        IRECT bounds;
        g.MeasureText(style, t.c_str(), bounds);
        return bounds.R - bounds.L;
    };
    if (widthOf(s) <= maxWidth) return s;

    // The cut points are the ends of whole characters: the start of the string and every byte that
    // does not continue a multi-byte character. Invalid UTF-8 (a lone continuation byte, or a text of
    // nothing else) therefore still ends at the string's start. A text may be long, so the longest
    // prefix that fits with the ellipsis is found by halving, not character by character.
    std::vector<std::size_t> cuts{0};
    for (std::size_t i = 1; i < s.size(); ++i)
        if (!isContinuationByte(s[i])) cuts.push_back(i);
    const auto fits = [&](std::size_t cut) { return widthOf(s.substr(0, cut) + kEllipsis) <= maxWidth; };
    std::size_t lo = 0;            // cuts[lo] fits, or lo is 0
    std::size_t hi = cuts.size();  // first index known not to fit
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (fits(cuts[mid]))
            lo = mid;
        else
            hi = mid;
    }
    // With no room at all the ellipsis alone.
    return s.substr(0, cuts[lo]) + kEllipsis;
}

}  // namespace fernhollow::controls
