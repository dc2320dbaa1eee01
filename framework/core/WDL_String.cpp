/*
 * Stores text in a std::string, with byte limits on copying and printf-style formatting through
 * the C-locale formatter.
 */
#include "framework/core/WDL_String.h"

#include "framework/core/CLocaleText.h"

#include <cstdarg>
#include <cstring>
#include <vector>

namespace {

std::size_t boundedLength(const char* text, int maxLen) {
    if (!text) return 0;
    // A maxLen of zero or less means the whole NUL-terminated text; otherwise the text ends at its
    // first NUL or after maxLen bytes, whichever comes first.
    if (maxLen <= 0) return std::strlen(text);
    const void* zero = std::memchr(text, 0, static_cast<std::size_t>(maxLen));
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : static_cast<std::size_t>(maxLen);
}

// Formats into `out` (appending), keeping at most maxLen bytes of the result.
void appendFormattedV(std::string& out, int maxLen, const char* fmt, std::va_list args) {
    // Unlike Set, a maxLen of zero or less gives nothing here, so SetFormatted then leaves the
    // text empty.
    if (maxLen <= 0) return;
    // One byte more than maxLen leaves room for the terminating NUL.
    std::vector<char> buffer(static_cast<std::size_t>(maxLen) + 1);
    const int n = iplug::text::FormatV(buffer.data(), buffer.size(), fmt, args);
    if (n < 0) return;
    out.append(buffer.data());
}

}  // namespace

void WDL_String::Set(const char* text, int maxLen) { mText.assign(text ? text : "", boundedLength(text, maxLen)); }

void WDL_String::Append(const char* text, int maxLen) { mText.append(text ? text : "", boundedLength(text, maxLen)); }

void WDL_String::SetFormatted(int maxLen, const char* fmt, ...) {
    mText.clear();
    std::va_list args;
    va_start(args, fmt);
    appendFormattedV(mText, maxLen, fmt, args);
    va_end(args);
}
