#pragma once
// Turning an X key press into the surface's key event.

#include "framework/graphics/IGraphicsStructs.h"

#include <string>
#include <string_view>

typedef struct _XDisplay Display;

namespace iplug::igraphics {

/// UTF-8 of a code point (nothing for surrogates and values beyond U+10FFFF).
std::string utf8Of(unsigned int codePoint);

/// The character a keysym types when no input method is there to say (Latin-1 keysyms and the
/// Unicode keysym range); 0 for keys that type nothing.
unsigned int keysymCodePoint(unsigned long keysym);

/// The key event for a keysym, the text the input method produced for it (may be empty) and the
/// modifier state of the X event. False when the key means nothing to the surface.
/// A Ctrl chord carries the keysym's character in utf8 (with C set) and types nothing.
bool x11KeyPress(unsigned long keysym, std::string_view typed, unsigned int state, IKeyPress& out);

/// The keysym a Ctrl chord is named by: the pressed one, or on a layout whose key types no Latin
/// character, the key's keysym in the first group (Ctrl+C copies on a Cyrillic layout too).
unsigned long chordKeysym(Display* display, unsigned int keycode, unsigned long keysym);

}  // namespace iplug::igraphics
