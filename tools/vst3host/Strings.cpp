/*
 * Converts between the SDK's zero-terminated UTF-16 buffers and UTF-8 strings, and reads
 * fixed-size char8 fields; every surrogate that cannot be paired becomes U+FFFD.
 */
#include "tools/vst3host/Strings.h"

#include <cstring>

namespace ombrevallis::vst3host {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Example: 0xE9 is below 0x800 and gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string toUtf8(const Steinberg::char16* text, std::size_t capacity) {
    std::string out;
    // Stops at the terminator or after capacity units, whichever comes first.
    for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < capacity) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                // Example: 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                // The unit after the lone high surrogate is not consumed and is converted on its
                // own.
                c = kReplacement;
            }
        } else if (c >= 0xD800 && c < 0xE000) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

void toUtf16(const std::string& text, Steinberg::char16* out, std::size_t capacity) {
    if (capacity == 0) return;
    std::size_t n = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const char32_t lead = s[i];
        // The lead byte sets the number of continuation bytes: below 0x80 none, below 0xE0 one,
        // below 0xF0 two, otherwise three.
        const std::size_t extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t c = kReplacement;
        if (i + extra < size) {
            // Example: C3 A9 gives 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
            c = extra == 0 ? lead : lead & (0x3Fu >> extra);
            for (std::size_t k = 1; k <= extra; ++k) c = (c << 6) | (s[i + k] & 0x3Fu);
            i += extra + 1;
        } else {
            i = size;  // a sequence cut short at the end
        }
        const std::size_t units = c >= 0x10000 ? 2 : 1;
        // The >= keeps one unit free for the terminator: capacity 4 holds three units, and a pair
        // that would not fit whole is left out.
        if (n + units >= capacity) break;
        if (units == 2) {
            out[n++] = static_cast<Steinberg::char16>(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = static_cast<Steinberg::char16>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[n++] = static_cast<Steinberg::char16>(c);
        }
    }
    out[n] = 0;
}

std::string fieldText(const Steinberg::char8* field, std::size_t capacity) {
    // strnlen stops at capacity, so a full field without a terminator is read whole.
    return std::string(field, strnlen(field, capacity));
}

}  // namespace ombrevallis::vst3host
