/*
 * Turns X key data into IKeyPress in three ways. Navigation and editing keysyms become virtual
 * keys with no text. Ctrl chords carry the keysym's character. Other keys carry the input method's
 * text, or else the keysym's own code point encoded by utf8Of. chordKeysym, applied before
 * x11KeyPress, lets chords on layouts without Latin letters still be named by Latin keys.
 */
#include "framework/graphics/linux/X11Keys.h"

#include <X11/X.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace iplug::igraphics {

// Code points are encoded in 1 to 4 bytes by range. For example, 0xE9 gives 0xC3 0xA9. Values
// above 0x10FFFF fall through every branch and give an empty string, as surrogates do.
std::string utf8Of(unsigned int c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xc0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        if (c >= 0xd800 && c <= 0xdfff) return {};
        s += static_cast<char>(0xe0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c <= 0x10ffff) {
        s += static_cast<char>(0xf0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (c & 0x3f));
    }
    return s;
}

unsigned int keysymCodePoint(unsigned long keysym) {
    // Printable Latin-1 keysyms equal their code points. Keysyms with 0x01 in the top byte carry
    // the code point in the low 24 bits, for example 0x010020AC gives 0x20AC.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) return static_cast<unsigned>(keysym);
    if ((keysym & 0xff000000UL) == 0x01000000UL) return static_cast<unsigned>(keysym & 0x00ffffffUL);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<unsigned>('0' + (keysym - XK_KP_0));
    switch (keysym) {
        case XK_KP_Decimal:
            return '.';
        case XK_KP_Separator:
            return ',';
        case XK_KP_Subtract:
            return '-';
        case XK_KP_Add:
            return '+';
        case XK_KP_Space:
            return ' ';
        default:
            return 0;
    }
}

bool x11KeyPress(unsigned long keysym, std::string_view typed, unsigned int state, IKeyPress& out) {
    // out is reset so nothing from an earlier event carries over. Alt is read from Mod1.
    out = IKeyPress{};
    out.S = (state & ShiftMask) != 0;
    out.C = (state & ControlMask) != 0;
    out.A = (state & Mod1Mask) != 0;
    // Keys mapped here return with a virtual key and no text, before any character handling.
    // Keypad variants share the main key's code.
    switch (keysym) {
        case XK_BackSpace:
            out.VK = kVK_BACK;
            return true;
        case XK_Tab:
        case XK_ISO_Left_Tab:
            out.VK = kVK_TAB;
            return true;
        case XK_Return:
        case XK_KP_Enter:
            out.VK = kVK_RETURN;
            return true;
        case XK_Escape:
            out.VK = kVK_ESCAPE;
            return true;
        case XK_Delete:
        case XK_KP_Delete:
            out.VK = kVK_DELETE;
            return true;
        case XK_Home:
        case XK_KP_Home:
            out.VK = kVK_HOME;
            return true;
        case XK_End:
        case XK_KP_End:
            out.VK = kVK_END;
            return true;
        case XK_Page_Up:
        case XK_KP_Page_Up:
            out.VK = kVK_PRIOR;
            return true;
        case XK_Page_Down:
        case XK_KP_Page_Down:
            out.VK = kVK_NEXT;
            return true;
        case XK_Left:
        case XK_KP_Left:
            out.VK = kVK_LEFT;
            return true;
        case XK_Right:
        case XK_KP_Right:
            out.VK = kVK_RIGHT;
            return true;
        case XK_Up:
        case XK_KP_Up:
            out.VK = kVK_UP;
            return true;
        case XK_Down:
        case XK_KP_Down:
            out.VK = kVK_DOWN;
            return true;
        default:
            break;
    }
    // A Ctrl chord names its key by the keysym's character (the input method gives a control code
    // for it), so that Ctrl+A, Ctrl+C, Ctrl+V and Ctrl+X reach the surface; it types nothing there.
    if (out.C) {
        // A keysym with no character (0) or a control character means nothing as a chord. For
        // example, Ctrl+c gives utf8 "c" with C set.
        const unsigned int cp = keysymCodePoint(keysym);
        if (cp < 0x20 || cp == 0x7f) return false;
        out.utf8 = utf8Of(cp);
        return !out.utf8.empty();
    }
    // Text: what the input method typed, else the keysym's own character. Control characters type
    // nothing.
    std::string text;
    // The filter works byte by byte: bytes of multi-byte UTF-8 are all 0x80 or more, so they pass
    // while ASCII control bytes are dropped.
    for (const char c : typed)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) text += c;
    // This fallback covers keys for which the input method gave nothing.
    if (text.empty()) {
        const unsigned int cp = keysymCodePoint(keysym);
        if (cp >= 0x20 && cp != 0x7f) text = utf8Of(cp);
    }
    if (text.empty()) return false;
    out.utf8 = std::move(text);
    return true;
}

unsigned long chordKeysym(Display* display, unsigned int keycode, unsigned long keysym) {
    // Keysyms up to 0xff are already Latin-1 and are kept. Without a display, no other group can
    // be looked up.
    if (keysym <= 0xff || display == nullptr) return keysym;
    // A layout without Latin letters (Cyrillic, Greek, ...): the key's keysym in the first group.
    const KeySym latin = XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0);
    // The group-0 keysym is used only when it is printable ASCII. Otherwise the pressed keysym
    // stands, and x11KeyPress then names the chord by that keysym's own character.
    return latin != NoSymbol && latin >= 0x20 && latin <= 0x7e ? latin : keysym;
}

}  // namespace iplug::igraphics
