#pragma once

#include "pluginterfaces/base/ftypes.h"

#include <string>

namespace iplug::vst3 {

/// UTF-8 to the host's UTF-16 into a zero-terminated buffer of `capacity` units; cut at a whole
/// character when it does not fit. Invalid bytes become U+FFFD.
void Utf8ToUtf16(const char* text, Steinberg::char16* out, int capacity);
/// A zero-terminated UTF-16 text (at most maxUnits units read) to UTF-8. Unpaired surrogates
/// become U+FFFD.
std::string Utf16ToUtf8(const Steinberg::char16* text, int maxUnits);

}  // namespace iplug::vst3
