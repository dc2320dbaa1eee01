#pragma once

#include <pluginterfaces/base/ftypes.h>

#include <string>

namespace ombrevallis::vst3host {

/// UTF-16 text of the SDK (zero-terminated, at most `capacity` units) as UTF-8.
std::string toUtf8(const Steinberg::char16* text, std::size_t capacity = 128);

/// UTF-8 text into a zero-terminated UTF-16 buffer of `capacity` units, cut to fit.
void toUtf16(const std::string& text, Steinberg::char16* out, std::size_t capacity = 128);

/// A fixed-size char8 field of the SDK (zero-terminated or full) as a string.
std::string fieldText(const Steinberg::char8* field, std::size_t capacity);

}  // namespace ombrevallis::vst3host
