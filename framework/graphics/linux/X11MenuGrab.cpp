#include "framework/graphics/linux/X11MenuGrab.h"

#include "framework/graphics/linux/X11ErrorTrap.h"

#include <X11/Xlib.h>

namespace iplug::igraphics {

namespace {

constexpr unsigned int kGrabbedPointerEvents =
    ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;

}  // namespace

bool X11MenuGrab::Take(unsigned long window) {
    if (mHeld) return true;
    if (mDisplay == nullptr || window == 0) return false;
    // A window destroyed under us makes the calls fail with an error rather than end the host.
    X11ErrorTrap trap(mDisplay);
    // Owner events: the window's own presses and keys arrive as they always do.
    const int pointer = XGrabPointer(mDisplay, window, True, kGrabbedPointerEvents, GrabModeAsync, GrabModeAsync, None,
                                     None, CurrentTime);
    if (pointer != GrabSuccess) return false;
    const int keyboard = XGrabKeyboard(mDisplay, window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (keyboard != GrabSuccess || trap.failed()) {
        XUngrabPointer(mDisplay, CurrentTime);
        if (keyboard == GrabSuccess) XUngrabKeyboard(mDisplay, CurrentTime);
        XFlush(mDisplay);
        return false;
    }
    mHeld = true;
    return true;
}

void X11MenuGrab::Release() {
    if (!mHeld) return;
    mHeld = false;
    // Names no window: fine also after the window went (and the server let go by itself).
    XUngrabKeyboard(mDisplay, CurrentTime);
    XUngrabPointer(mDisplay, CurrentTime);
    XFlush(mDisplay);
}

}  // namespace iplug::igraphics
