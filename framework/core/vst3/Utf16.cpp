/*
 * Converts between UTF-8 and VST3's UTF-16 strings, decoding UTF-8 with DecodeUtf8Char and
 * encoding with AppendUtf8, so malformed input in either direction becomes U+FFFD.
 */
#include "framework/core/vst3/Utf16.h"

#include "framework/core/Utf8.h"

#include <cstdint>

namespace iplug::vst3 {

void Utf8ToUtf16(const char* text, Steinberg::char16* out, int capacity) {
    if (!out || capacity <= 0) return;
    int n = 0;
    const std::string_view utf8(text ? text : "");
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Utf8Char c = DecodeUtf8Char(utf8, pos);
        pos += c.length;
        const char32_t cp = c.codePoint;
        const int units = cp >= 0x10000 ? 2 : 1;
        // capacity counts the terminating NUL. A character that does not fit ends the text there,
        // including a surrogate pair when only one unit is free.
        if (n + units > capacity - 1) break;
        if (units == 2) {
            const char32_t v = cp - 0x10000;
            // For U+1F600, v is 0xF600, which gives D83D and then DE00.
            out[n++] = static_cast<Steinberg::char16>(0xD800 + (v >> 10));
            out[n++] = static_cast<Steinberg::char16>(0xDC00 + (v & 0x3FF));
        } else {
            out[n++] = static_cast<Steinberg::char16>(cp);
        }
    }
    out[n] = 0;
}

std::string Utf16ToUtf8(const Steinberg::char16* text, int maxUnits) {
    std::string out;
    if (!text) return out;
    for (int i = 0; i < maxUnits && text[i]; ++i) {
        const char32_t u = static_cast<std::uint16_t>(text[i]);
        // A high surrogate without a following low one, and a lone low surrogate, reach AppendUtf8
        // unchanged and come out as U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < maxUnits) {
            const char32_t low = static_cast<std::uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, u);
    }
    return out;
}

}  // namespace iplug::vst3
