/*
 * Converts bytes to Base64 text and back. Encoding packs up to three bytes into a 24-bit group and
 * writes four six-bit characters, using "=" for missing bytes. Decoding reverses this through a
 * 256-entry lookup table built at compile time, where any byte outside the alphabet rejects the
 * whole text.
 */
#include "presets/Base64.h"

#include <algorithm>
#include <array>

namespace fernhollow::presets {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int kInvalid = -1;

// Value of each byte in the alphabet, kInvalid for every other byte ("=" included).
constexpr std::array<int, 256> kValues = [] {
    std::array<int, 256> values{};
    values.fill(kInvalid);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    return values;
}();

int valueOf(char c) { return kValues[static_cast<unsigned char>(c)]; }

}  // namespace

std::string toBase64(const std::vector<std::uint8_t>& bytes) {
    const std::size_t n = bytes.size();
    std::string text;
    // Four characters per started group of three bytes: 4 bytes give 4 + 4 = 8 characters.
    text.reserve(n / 3 * 4 + (n % 3 != 0 ? 4 : 0));
    for (std::size_t i = 0; i < n; i += 3) {
        const std::size_t count = std::min<std::size_t>(3, n - i);
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (count > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
        // One byte b gives the group b << 16: character 0 takes bits 18 to 23, character 1 takes
        // bits 12 to 17, then "==".
        if (count > 2) group |= bytes[i + 2];
        // count bytes give count + 1 characters; "=" fills the group to four.
        for (std::size_t k = 0; k < 4; ++k) text += k <= count ? kAlphabet[(group >> (18 - 6 * k)) & 63u] : '=';
    }
    return text;
}

bool fromBase64(std::string_view text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding counts only in the last group: "xx==" or "xxx=".
        std::size_t padding = 0;
        // An "=" in any earlier group, or in a third position without a fourth, reaches valueOf
        // and fails.
        if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;

        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Padded positions shift in zeros, so the data bits stay aligned at the top of the 24
            // bits.
            if (k >= 4 - padding) {
                group <<= 6;
                continue;
            }
            const int value = valueOf(text[i + k]);
            if (value == kInvalid) return false;
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        // Padding 2 leaves one byte, padding 1 leaves two.
        if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
    }
    return true;
}

}  // namespace fernhollow::presets
