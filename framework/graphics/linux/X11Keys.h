#pragma once
// Turning an X key press into the surface's key event.

#include "framework/graphics/IGraphicsStructs.h"

#include <string>
#include <string_view>

namespace iplug::igraphics {

/// UTF-8 of a code point (nothing for surrogates and values beyond U+10FFFF).
std::string utf8Of(unsigned int codePoint);

/// The character a keysym types when no input method is there to say (Latin-1 keysyms and the
/// Unicode keysym range); 0 for keys that type nothing.
unsigned int keysymCodePoint(unsigned long keysym);

/// The key event for a keysym, the text the input method produced for it (may be empty) and the
/// modifier state of the X event. False when the key means nothing to the surface.
bool x11KeyPress(unsigned long keysym, std::string_view typed, unsigned int state, IKeyPress& out);

}  // namespace iplug::igraphics
