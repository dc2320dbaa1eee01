#pragma once
// The pointer and keyboard grab of an open popup menu, as toolkits take it for theirs: while it is
// held, presses anywhere on the screen and every key come to the menu's window (presses in the
// window itself as usual, others with coordinates outside it), and the host gets none of them.
// Taken whole or not at all: when another client holds either (the host's own menu, say) or the
// window is not viewable, the menu works without. UI thread only.

typedef struct _XDisplay Display;

namespace iplug::igraphics {

class X11MenuGrab {
public:
    explicit X11MenuGrab(Display* display) : mDisplay(display) {}
    ~X11MenuGrab() { Release(); }
    X11MenuGrab(const X11MenuGrab&) = delete;
    X11MenuGrab& operator=(const X11MenuGrab&) = delete;

    /// Takes the pointer and the keyboard for the window; true when both were taken.
    bool Take(unsigned long window);
    /// Lets go of both and tells the server at once; nothing when not held.
    void Release();
    bool Held() const { return mHeld; }

private:
    Display* mDisplay;
    bool mHeld = false;
};

}  // namespace iplug::igraphics
