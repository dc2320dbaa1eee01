#pragma once
// Mouse cursors for the editor window: the cursor theme's named cursors, falling back to the X
// core cursor font when the theme has none. Host UI thread only.

#include "framework/graphics/IGraphicsStructs.h"

typedef struct _XDisplay Display;

namespace iplug::igraphics {

/// The theme name and the core cursor font shape for a cursor.
struct X11CursorNames {
    const char* themeName;
    unsigned int coreShape;
};
X11CursorNames x11CursorNames(ECursor cursor);

/// Cursors made on one display, kept until destroyed.
class X11Cursors {
public:
    explicit X11Cursors(Display* display) : mDisplay(display) {}
    ~X11Cursors();
    X11Cursors(const X11Cursors&) = delete;
    X11Cursors& operator=(const X11Cursors&) = delete;

    /// The X cursor for `cursor`, made on first use; 0 when neither the theme nor the core font has it.
    unsigned long get(ECursor cursor);

private:
    static constexpr int kCount = static_cast<int>(ECursor::HAND) + 1;
    Display* mDisplay;
    unsigned long mCursors[kCount] = {};
};

}  // namespace iplug::igraphics
