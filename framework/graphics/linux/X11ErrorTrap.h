#pragma once
// X errors of the calls in a trap's scope are noted instead of reaching the process's handler, whose
// default ends the host. Context creation reports failure this way, and a window the host destroyed
// under us makes the calls that name it fail. UI thread only (the handler is process-wide, and the
// one before is put back at the end of the scope).

#include <X11/Xlib.h>

namespace iplug::igraphics {

class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display) : mDisplay(display) {
        XSync(mDisplay, False);
        sErrorSeen = false;
        mPrevious = XSetErrorHandler(noteError);
    }
    ~X11ErrorTrap() {
        XSync(mDisplay, False);
        XSetErrorHandler(mPrevious);
    }
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;
    /// Whether a call so far failed.
    bool failed() {
        XSync(mDisplay, False);
        return sErrorSeen;
    }

private:
    static int noteError(Display*, XErrorEvent*) {
        sErrorSeen = true;
        return 0;
    }
    inline static bool sErrorSeen = false;
    Display* mDisplay;
    int (*mPrevious)(Display*, XErrorEvent*) = nullptr;
};

}  // namespace iplug::igraphics
