#pragma once
// A small host for the editor view in a real X11 window: a poll-based run loop, an IPlugFrame that
// resizes its window when the view asks, helpers for screenshots and synthetic input (XTest), and the
// test fixture that opens views in host windows. The view and this host share the test's main
// thread, as the view and a host's UI thread do.

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace ovtest {

using Window = unsigned long;  // an X window id

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class PollRunLoop : public Steinberg::Linux::IRunLoop {
public:
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval ms) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
    Steinberg::uint32 PLUGIN_API release() override { return 1000; }

    /// Dispatches descriptors and timers for about `ms` milliseconds.
    void runFor(int ms);
    std::size_t handlerCount() const { return fds.size() + timers.size(); }

private:
    struct Fd {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    struct Tm {
        Steinberg::Linux::ITimerHandler* handler;
        int intervalMs;
        double dueMs;
    };
    std::vector<Fd> fds;
    std::vector<Tm> timers;
};

/// The host's window for one view: a top-level X window on the host's own connection.
class TestFrame final : public Steinberg::IPlugFrame {
public:
    TestFrame(Display* display, PollRunLoop& runLoop, int width, int height);
    ~TestFrame();

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
    Steinberg::uint32 PLUGIN_API release() override { return 1000; }

    Window window() const { return parent; }
    /// As a host that lets the user drag its window to any shape: resizes its window, tells the view,
    /// then stretches the view's window to the same size without asking for an allowed one.
    void stretch(Steinberg::IPlugView& view, Window child, int width, int height);
    /// Destroys the host's window (and with it the view's) while the view is still attached.
    void destroyWindow();
    std::vector<std::string> log;  // "resize WxH"
    bool acceptResize = true;

private:
    Display* display;
    PollRunLoop& runLoop;
    Window parent = 0;
};
#pragma GCC diagnostic pop

/// The first child window of `parent` (the view's window), or 0.
Window firstChild(Display* display, Window parent);
/// Size of a window.
void windowSize(Display* display, Window w, int& width, int& height);
/// RGBA pixels of a mapped window, top row first.
std::vector<std::uint8_t> screenshot(Display* display, Window w, int& width, int& height);

/// Synthetic input through XTest at window coordinates (pixels).
void fakeClick(Display* display, Window w, int x, int y);
/// Moves the pointer to window coordinates (buttons stay as they are).
void fakeMotion(Display* display, Window w, int x, int y);
/// Moves the pointer to window coordinates, then presses (down) or releases button 1.
void fakeButton(Display* display, Window w, int x, int y, bool down);
/// Moves the pointer to window coordinates and turns the wheel by `notches` (negative: towards the user).
void fakeWheel(Display* display, Window w, int x, int y, int notches);
void fakeKey(Display* display, unsigned long keysym, bool shift = false);
void fakeText(Display* display, const std::string& ascii);

/// Mesa unloads its GL driver when the last context of a display goes; what the driver leaks can
/// then no longer be traced to it (and suppressed as a system library's). Keeps every loaded
/// driver loaded for the rest of the run.
void keepGlDriversLoaded();

/// Waits (up to timeoutMs) until `w` has the keyboard focus; false when it did not get it.
bool waitForFocus(Display* display, Window w, int timeoutMs);
/// Asks a window to close, as a window manager's close button does.
void requestClose(Display* display, Window w);

/// Waits (up to timeoutMs) until `w` is no longer viewable (unmapped or destroyed); false when it stayed.
bool waitForWindowGone(Display* display, Window w, int timeoutMs);
/// Waits (up to timeoutMs) for a top-level window whose class is `className`; 0 when none came.
Window waitForWindowOfClass(Display* display, const char* className, int timeoutMs);

struct ViewRelease {
    void operator()(Steinberg::IPlugView* view) const { view->release(); }
};
using ViewPtr = std::unique_ptr<Steinberg::IPlugView, ViewRelease>;

/// The plug-in's editor view, as a host asks for it.
inline ViewPtr makeView(Steinberg::Vst::IEditController& controller) {
    return ViewPtr(controller.createView(Steinberg::Vst::ViewType::kEditor));
}

/// Share of pixels whose colour channels differ by more than `tolerance` (1 when the sizes differ).
double differingShare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int tolerance);

/// Tests on the run's X display (skipped without one), with a host window for each view they open.
class X11WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Opens the view in a new host window of the size the view asks for. The host windows live until
    /// the end of the test, after the views.
    TestFrame* open(Steinberg::IPlugView& view);

    Display* display = nullptr;
    PollRunLoop runLoop;
    std::vector<std::unique_ptr<TestFrame>> frames;
};

}  // namespace ovtest
