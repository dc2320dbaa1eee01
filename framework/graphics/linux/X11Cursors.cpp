/*
 * Maps each cursor kind to a theme name and a core font shape. X cursors are made lazily, one per
 * kind, and cached on one display until destruction. The theme is tried first and the core font
 * second.
 */
#include "framework/graphics/linux/X11Cursors.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

namespace iplug::igraphics {

X11CursorNames x11CursorNames(ECursor cursor) {
    switch (cursor) {
        case ECursor::ARROW:
            return {"default", XC_left_ptr};
        case ECursor::IBEAM:
            return {"text", XC_xterm};
        case ECursor::SIZENWSE:
            return {"nwse-resize", XC_bottom_right_corner};
        case ECursor::HAND:
            return {"pointer", XC_hand2};
    }
    // This is reached only for a value outside the enumerators above.
    return {"default", XC_left_ptr};
}

X11Cursors::~X11Cursors() {
    for (unsigned long& c : mCursors)
        if (c != 0) XFreeCursor(mDisplay, c);
}

unsigned long X11Cursors::get(ECursor cursor) {
    const int i = static_cast<int>(cursor);
    // Values outside the enum's range get 0, the X "no cursor".
    if (i < 0 || i >= kCount) return 0;
    if (mCursors[i] == 0) {
        const X11CursorNames names = x11CursorNames(cursor);
        mCursors[i] = XcursorLibraryLoadCursor(mDisplay, names.themeName);
        // If both attempts give 0, the slot stays 0, so a later get tries again.
        if (mCursors[i] == 0) mCursors[i] = XCreateFontCursor(mDisplay, names.coreShape);
    }
    return mCursors[i];
}

}  // namespace iplug::igraphics
