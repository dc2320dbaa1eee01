/*
 * Decodes UTF-8 one character at a time, re-encodes code points, and builds a displayable copy of
 * text from those two steps. DisplayableUtf8 walks the text with DecodeUtf8Char, copies the bytes
 * of each well-formed character as they are, and writes U+FFFD through AppendUtf8 for each
 * malformed sequence and each NUL.
 */
#include "framework/core/Utf8.h"

namespace iplug {

Utf8Char DecodeUtf8Char(std::string_view text, std::size_t pos) {
    // Past the end the length is 0, the only case in which no byte is taken.
    if (pos >= text.size()) return {kReplacementCharacter, 0};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) return {b0, 1};

    // The lead byte fixes the length and the range of the second byte (which rules out overlong
    // forms, surrogates and values above U+10FFFF); later bytes are plain continuation bytes.
    int extra = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t cp = 0;
    // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF match no branch and reach the final else, which
    // takes one byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return {kReplacementCharacter, 1};
    }
    std::size_t i = pos + 1;
    // For E2 82 AC, cp starts at 0x02, becomes 0x82 and then 0x20AC. For E0 80 the second byte is
    // below 0xA0, so U+FFFD takes only the E0, and the 80 is read next as a lone continuation
    // byte.
    for (int k = 0; k < extra; ++k, ++i) {
        if (i >= text.size()) return {kReplacementCharacter, i - pos};
        const unsigned char b = byte(i);
        const unsigned char lo = k == 0 ? low : 0x80;
        const unsigned char hi = k == 0 ? high : 0xBF;
        if (b < lo || b > hi) return {kReplacementCharacter, i - pos};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, i - pos};
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // For 0x20AC, 0xE0|0x02, 0x80|0x02 and 0x80|0x2C give E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string DisplayableUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char c = DecodeUtf8Char(text, pos);
        // A literal U+FFFD in the input is rewritten too, to the same three bytes.
        if (c.codePoint == kReplacementCharacter || c.codePoint == 0)
            AppendUtf8(out, kReplacementCharacter);
        else
            out.append(text.substr(pos, c.length));
        pos += c.length;
    }
    return out;
}

}  // namespace iplug
