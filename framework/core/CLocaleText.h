#pragma once

#include <cstdarg>
#include <cstddef>

// Number texts that read and write the same whatever the process locale: hosts on Linux often
// run with a decimal comma in LC_NUMERIC, and display texts and typed values must not follow it.
namespace iplug::text {

/// vsnprintf in the "C" locale, for the calling thread only. Returns what vsnprintf returns.
int FormatV(char* out, std::size_t size, const char* fmt, std::va_list args);

/// snprintf in the "C" locale.
int Format(char* out, std::size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

/// Reads a decimal number from the start of `s` (leading blanks and one '+' or '-' allowed, '.'
/// as the decimal point). Returns false when no number starts there. `end`, when given, receives
/// the first character after the number.
bool ParseDouble(const char* s, double& value, const char** end = nullptr);

}  // namespace iplug::text
