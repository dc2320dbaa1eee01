#include "framework/graphics/WrapText.h"

#include "framework/core/Utf8.h"

#include <algorithm>

namespace iplug::igraphics {

namespace {

bool IsBreakAfter(char c) { return c == ' ' || c == '/' || c == '\\'; }

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

/// Byte offsets of the character boundaries of `text` after its first character, up to its end.
std::vector<std::size_t> Boundaries(std::string_view text) {
    std::vector<std::size_t> ends;
    for (std::size_t pos = 0; pos < text.size();) {
        pos += std::max<std::size_t>(1, DecodeUtf8Char(text, pos).length);
        ends.push_back(std::min(pos, text.size()));
    }
    return ends;
}

/// The length in bytes of the longest start of `word` (at least one character) that `measure`
/// finds no wider than `maxWidth`; widths grow with the characters, so a binary search finds it.
std::size_t FittingStart(std::string_view word, float maxWidth, const std::function<float(std::string_view)>& measure) {
    const std::vector<std::size_t> ends = Boundaries(word);
    std::size_t lo = 0;  // ends[lo] fits (the first character always counts as fitting)
    std::size_t hi = ends.size();
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (measure(word.substr(0, ends[mid])) <= maxWidth)
            lo = mid;
        else
            hi = mid;
    }
    return ends.empty() ? word.size() : ends[lo];
}

}  // namespace

std::vector<std::string> WrapText(std::string_view text, float maxWidth,
                                  const std::function<float(std::string_view)>& measure) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view paragraph = text.substr(start, end - start);
        std::string line;
        const std::size_t linesBefore = lines.size();
        std::size_t piece = 0;
        while (piece < paragraph.size()) {
            // A piece is a word with what ends it: the spaces after it, or a separator.
            std::size_t next = piece;
            while (next < paragraph.size() && !IsBreakAfter(paragraph[next])) ++next;
            if (next < paragraph.size() && paragraph[next] != ' ')
                ++next;
            else
                while (next < paragraph.size() && paragraph[next] == ' ') ++next;
            std::string_view part = paragraph.substr(piece, next - piece);
            piece = next;
            if (measure(TrimRight(line + std::string(part))) <= maxWidth) {
                line += part;
                continue;
            }
            if (!line.empty()) {
                lines.emplace_back(TrimRight(line));
                line.clear();
            }
            // A piece wider than a whole line is cut into lines of its own, the rest starting the next.
            while (!TrimRight(part).empty() && measure(TrimRight(part)) > maxWidth) {
                const std::size_t cut = FittingStart(TrimRight(part), maxWidth, measure);
                lines.emplace_back(part.substr(0, cut));
                part.remove_prefix(cut);
            }
            line = std::string(part);
        }
        // What a cut word left over, if anything; an empty paragraph is an empty line.
        if (!line.empty() || lines.size() == linesBefore) lines.emplace_back(TrimRight(line));
        if (end >= text.size()) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace iplug::igraphics
