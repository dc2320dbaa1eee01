#include "framework/core/CLocaleText.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace iplug::text {
namespace {

// The "C" locale object, made once for the whole process; never freed (it lives as long as
// any thread may format).
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches the calling thread to the "C" locale for one scope.
class ScopedCLocale {
public:
    ScopedCLocale() : mPrevious(cLocale() ? uselocale(cLocale()) : static_cast<locale_t>(nullptr)) {}
    ~ScopedCLocale() {
        if (mPrevious) uselocale(mPrevious);
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t mPrevious;
};

}  // namespace

int FormatV(char* out, std::size_t size, const char* fmt, std::va_list args) {
    ScopedCLocale scope;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return std::vsnprintf(out, size, fmt, args);
#pragma GCC diagnostic pop
}

int Format(char* out, std::size_t size, const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    const int n = FormatV(out, size, fmt, args);
    va_end(args);
    return n;
}

bool ParseDouble(const char* s, double& value, const char** end) {
    if (!s) return false;
    while (*s == ' ' || *s == '\t') ++s;
    // from_chars takes no leading '+'.
    const char* p = (*s == '+' && s[1] != '-') ? s + 1 : s;
    const char* last = p + std::strlen(p);
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(p, last, v, std::chars_format::general);
    if (ec != std::errc{} || ptr == p) return false;
    value = v;
    if (end) *end = ptr;
    return true;
}

}  // namespace iplug::text
