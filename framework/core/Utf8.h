#pragma once
// One strict UTF-8 decoder for everything that shows or converts text: names read from files, host
// strings, typed and pasted text. Malformed input never hides what follows it.

#include <cstddef>
#include <string>
#include <string_view>

namespace iplug {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Char {
    char32_t codePoint;  ///< U+FFFD for a malformed sequence
    std::size_t length;  ///< bytes taken, at least 1 (0 only at the end of the text)
};

/// Decodes the character that starts at byte `pos`. A malformed sequence (a lone continuation byte,
/// an overlong form, a surrogate, a code point above U+10FFFF, a sequence cut short) gives U+FFFD
/// and takes the bytes of its longest well-formed start, at least one, so that each malformed
/// sequence stands for one U+FFFD and the next character is read as it is.
Utf8Char DecodeUtf8Char(std::string_view text, std::size_t pos);

/// Appends the UTF-8 form of `codePoint` (U+FFFD for a surrogate or a value above U+10FFFF).
void AppendUtf8(std::string& out, char32_t codePoint);

/// `text` as it should be shown: each malformed sequence and each NUL as U+FFFD, everything else as
/// it is. Well-formed text without NUL comes back unchanged.
std::string DisplayableUtf8(std::string_view text);

}  // namespace iplug
