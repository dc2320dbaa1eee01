// The editor's text entries and the X selections in a real X11 window: another client (xclip) owns
// CLIPBOARD or PRIMARY and Ctrl+V or the middle button pastes it into "Save as" or a typed caption;
// what the entry copies or selects is read back by xclip and by a requester of the test's own
// (TARGETS, STRING, MULTIPLE); an owner that never answers leaves the host's thread free and its
// late answer is dropped; the window's selections go with it when the editor closes.

#include "tests/editor/EditorWindowSupport.h"
#include "tests/framework/graphics/linux/X11TestHost.h"
#include "editor/controls/PresetBarControl.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/TextEntryOverlay.h"
#include "framework/graphics/linux/EditorViewX11.h"
#include "framework/graphics/linux/X11Selection.h"
#include "plugin/Parameters.h"
#include "presets/PresetFormat.h"
#include "presets/Presets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace ovtest {
namespace {

using namespace Steinberg;
using iplug::EditorViewX11;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
namespace fs = std::filesystem;

/// A program of the test's, its input given at the start and its output collected; ended (by its
/// own id) when the test is done with it.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::string& input) {
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);  // its notices
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        for (std::size_t done = 0; pid > 0 && done < input.size();) {
            const ssize_t n = write(in[1], input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        close(in[1]);
        output = out[0];
        fcntl(output, F_SETFL, O_NONBLOCK);
    }
    ~Child() {
        if (running()) {
            kill(pid, SIGTERM);
            waitpid(pid, &status, 0);
        }
        if (output >= 0) close(output);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid > 0; }
    bool running() const { return pid > 0 && !exited; }
    /// Runs the loop until the program ended (its answers to our window come through the loop);
    /// false when it did not within the time.
    bool finish(PollRunLoop& loop, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (running() && std::chrono::steady_clock::now() < deadline) {
            drain();
            if (waitpid(pid, &status, WNOHANG) == pid) exited = true;
            if (!exited) loop.runFor(10);
        }
        drain();
        return exited;
    }
    bool succeeded() const { return exited && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

    std::string text;  // what it wrote

private:
    void drain() {
        char buffer[4096];
        for (ssize_t n; (n = read(output, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    }
    pid_t pid = -1;
    int output = -1;
    int status = 0;
    bool exited = false;
};

/// A key pressed with Ctrl (and Shift) held, through XTest.
void fakeChord(Display* display, unsigned long keysym, bool shift = false) {
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    fakeKey(display, keysym, shift);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XSync(display, False);
}

void fakeMiddleClick(Display* display, Window w, int x, int y) {
    fakeMotion(display, w, x, y);
    XTestFakeButtonEvent(display, 2, True, CurrentTime);
    XTestFakeButtonEvent(display, 2, False, CurrentTime);
    XSync(display, False);
}

class EntrySelectionWindow : public PluginWindowFixture {
protected:
    void SetUp() override {
        PluginWindowFixture::SetUp();
        if (IsSkipped()) return;
        clipboard = XInternAtom(display, "CLIPBOARD", False);
        utf8 = XInternAtom(display, "UTF8_STRING", False);
        plug = makePlug();
        view = makeView(*plug);
        open(*view);
        g = x11(*view).GetGraphics();
        child = x11(*view).GetWindow();
    }
    void closeEditor() {
        closeView();
        g = nullptr;
    }

    /// Runs the loop until the condition holds (5 s at most, for a loaded machine).
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            runLoop.runFor(10);
        }
        return true;
    }
    /// xclip owning a selection with the text, once the server says it does.
    std::unique_ptr<Child> xclipOwning(const char* selection, const std::string& text) {
        const Atom atom = XInternAtom(display, selection == std::string("primary") ? "PRIMARY" : "CLIPBOARD", False);
        const Window before = XGetSelectionOwner(display, atom);
        auto xclip =
            std::make_unique<Child>(std::vector<std::string>{"xclip", "-quiet", "-selection", selection}, text);
        EXPECT_TRUE(xclip->started()) << "xclip did not start";
        const bool owned = waitFor([&] {
            const Window owner = XGetSelectionOwner(display, atom);
            return owner != None && owner != before;
        });
        EXPECT_TRUE(owned) << "xclip never owned " << selection;
        return xclip;
    }
    /// What xclip reads from a selection (with a target, else its default UTF8_STRING); nullopt
    /// when it failed.
    std::optional<std::string> xclipRead(const char* selection, const char* target = nullptr) {
        std::vector<std::string> args{"xclip", "-o", "-selection", selection};
        if (target) args.insert(args.end(), {"-t", target});
        Child reader(args, "");
        EXPECT_TRUE(reader.started());
        EXPECT_TRUE(reader.finish(runLoop, 8000)) << "xclip -o did not end";
        if (!reader.succeeded()) return std::nullopt;
        return reader.text;
    }
    /// Opens "Save as" in the editor and waits for its entry.
    bool openSaveAs() {
        const IRECT r = presetBar(*g)->layout().saveAs;
        fakeClick(display, child, int(r.MW()), int(r.MH()));
        return waitFor([this] { return g->IsInTextEntry(); });
    }
    static fernhollow::controls::PresetBarControl* presetBar(IGraphics& g) {
        for (int i = 0; i < g.NControls(); ++i)
            if (auto* bar = dynamic_cast<fernhollow::controls::PresetBarControl*>(g.GetControl(i))) return bar;
        return nullptr;
    }
    static std::string entryText(IGraphics& g) { return g.GetTextEntry() ? g.GetTextEntry()->Text() : "<closed>"; }
    void removePreset(const std::string& name) {
        std::error_code ec;
        fs::remove(fernhollow::presets::presetPathForName(ombrevallis::offline::kPresetFormat,
                                                          plug->presetDirectory().string(), name),
                   ec);
    }

    Atom clipboard = 0;
    Atom utf8 = 0;
    IGraphics* g = nullptr;
    Window child = 0;
};

TEST_F(EntrySelectionWindow, CtrlVPastesWhatAnotherClientOwnsIntoSaveAsAndACaption) {
    // Copied from a terminal: with its line break, which is no part of the name.
    auto owner = xclipOwning("clipboard", "Night Drive (Master)\n");
    ASSERT_TRUE(openSaveAs());
    fakeChord(display, XK_v);  // the current name is selected: the paste replaces it
    EXPECT_TRUE(waitFor([&] { return entryText(*g) == "Night Drive (Master)"; })) << entryText(*g);
    fakeKey(display, XK_Return);
    EXPECT_TRUE(waitFor([&] { return plug->presetName() == "Night Drive (Master)"; })) << plug->presetName();
    removePreset("Night Drive (Master)");

    // A caption's entry: the value pasted, held to its 16 characters.
    owner = xclipOwning("clipboard", "-9,5 dB and a much longer tail");
    iplug::IParam* threshold = plug->GetParam(ombrevallis::plugin::kLimiterThreshold);
    fakeClick(display, child, 619, 515);  // the THRESHOLD caption
    ASSERT_TRUE(waitFor([this] { return g->IsInTextEntry(); }));
    fakeChord(display, XK_v);
    EXPECT_TRUE(waitFor([&] { return entryText(*g) == "-9,5 dB and a mu"; })) << entryText(*g);
    fakeKey(display, XK_Return);
    EXPECT_TRUE(waitFor([&] { return !g->IsInTextEntry(); }));
    EXPECT_DOUBLE_EQ(threshold->Value(), -9.5);
}

TEST_F(EntrySelectionWindow, WhatTheEntryCopiesAndSelectsIsReadBackByAnotherClient) {
    ASSERT_TRUE(openSaveAs());

    fakeText(display, "Copied Name");
    ASSERT_TRUE(waitFor([&] { return entryText(*g) == "Copied Name"; })) << entryText(*g);
    fakeChord(display, XK_a);
    fakeChord(display, XK_c);
    ASSERT_TRUE(waitFor([&] { return XGetSelectionOwner(display, clipboard) == child; }));
    EXPECT_EQ(xclipRead("clipboard"), "Copied Name");
    EXPECT_EQ(xclipRead("clipboard", "STRING"), "Copied Name");  // Latin-1
    const auto targets = xclipRead("clipboard", "TARGETS");
    ASSERT_TRUE(targets.has_value());
    for (const char* t : {"TARGETS", "UTF8_STRING", "STRING", "TEXT", "MULTIPLE", "TIMESTAMP"})
        EXPECT_NE(targets->find(t), std::string::npos) << t << " in " << *targets;

    // A text beyond Latin-1 (typed through the host's key path): UTF8_STRING has it, STRING is refused.
    fakeKey(display, XK_End);
    ASSERT_TRUE(waitFor([&] { return g->GetTextEntry() && !g->GetTextEntry()->HasSelection(); }));
    view->onKeyDown(0x2212, 0, 0);
    view->onKeyDown(0x00E9, 0, 0);
    ASSERT_TRUE(waitFor([&] { return entryText(*g) == "Copied Name\xE2\x88\x92\xC3\xA9"; })) << entryText(*g);
    fakeChord(display, XK_a);
    fakeChord(display, XK_x);  // cut: the entry empties, the clipboard has it
    ASSERT_TRUE(waitFor([&] { return entryText(*g).empty(); })) << entryText(*g);
    EXPECT_EQ(xclipRead("clipboard"), "Copied Name\xE2\x88\x92\xC3\xA9");
    EXPECT_EQ(xclipRead("clipboard", "STRING"), std::nullopt);

    // A selection made with Shift becomes PRIMARY.
    fakeText(display, "alpha beta");
    ASSERT_TRUE(waitFor([&] { return entryText(*g) == "alpha beta"; })) << entryText(*g);
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    fakeKey(display, XK_Left, true);  // Ctrl+Shift+Left: the last word
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(waitFor([&] { return XGetSelectionOwner(display, XA_PRIMARY) == child; }));
    EXPECT_EQ(xclipRead("primary"), "beta");
    fakeKey(display, XK_Home, true);
    ASSERT_TRUE(waitFor([&] { return g->GetTextEntry() && g->GetTextEntry()->Caret() == 0; }));
    EXPECT_EQ(xclipRead("primary"), "alpha beta");
    fakeKey(display, XK_Escape);
}

TEST_F(EntrySelectionWindow, TheMiddleButtonPastesPrimaryWhereItIsPressed) {
    auto owner = xclipOwning("primary", "Warm ");
    ASSERT_TRUE(openSaveAs());
    fakeText(display, "Mix");
    ASSERT_TRUE(waitFor([&] { return entryText(*g) == "Mix"; })) << entryText(*g);
    // Before the text's start: pasted at the start, the caret after it. A middle press outside the
    // entry does nothing.
    const IRECT entry = g->GetTextEntry()->Bounds();
    fakeMiddleClick(display, child, int(entry.L) + 2, int(entry.MH()));
    EXPECT_TRUE(waitFor([&] { return entryText(*g) == "Warm Mix"; })) << entryText(*g);
    fakeMiddleClick(display, child, 600, 300);
    fakeText(display, "X");
    EXPECT_TRUE(waitFor([&] { return entryText(*g) == "Warm XMix"; })) << entryText(*g);
    fakeKey(display, XK_Escape);
}

TEST_F(EntrySelectionWindow, OwnerProtocolAnswersMultipleAndRefusesUnknownTargets) {
    ASSERT_TRUE(openSaveAs());
    fakeText(display, "Multi");
    ASSERT_TRUE(waitFor([&] { return entryText(*g) == "Multi"; }));
    fakeChord(display, XK_a);
    fakeChord(display, XK_c);
    ASSERT_TRUE(waitFor([&] { return XGetSelectionOwner(display, clipboard) == child; }));

    // The test's own requester window.
    const Window requestor = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom multiple = XInternAtom(display, "MULTIPLE", False);
    const Atom atomPair = XInternAtom(display, "ATOM_PAIR", False);
    const Atom unknown = XInternAtom(display, "image/png", False);
    const Atom pairsProperty = XInternAtom(display, "TEST_PAIRS", False);
    const Atom p1 = XInternAtom(display, "TEST_P1", False);
    const Atom p2 = XInternAtom(display, "TEST_P2", False);
    const auto convert = [&](Atom target, Atom property) -> std::optional<Atom> {
        XConvertSelection(display, clipboard, target, property, requestor, CurrentTime);
        XFlush(display);
        XEvent e;
        bool got = false;
        waitFor([&] { return got = XCheckTypedWindowEvent(display, requestor, SelectionNotify, &e); });
        if (!got) return std::nullopt;
        return e.xselection.property;
    };
    const auto read = [&](Atom property, Atom& type) {
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::string s;
        if (XGetWindowProperty(display, requestor, property, 0, 1024, True, AnyPropertyType, &type, &format, &n, &after,
                               &data) == Success &&
            data)
            s.assign(reinterpret_cast<char*>(data), format == 32 ? n * sizeof(long) : n);
        if (data) XFree(data);
        return s;
    };
    EXPECT_EQ(convert(unknown, p1), std::optional<Atom>(None));

    const long pairs[] = {long(utf8), long(p1), long(unknown), long(p2)};
    XChangeProperty(display, requestor, pairsProperty, atomPair, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs), 4);
    ASSERT_EQ(convert(multiple, pairsProperty), std::optional<Atom>(pairsProperty));
    Atom type = None;
    EXPECT_EQ(read(p1, type), "Multi");
    EXPECT_EQ(type, utf8);
    const std::string answered = read(pairsProperty, type);
    ASSERT_EQ(answered.size(), 4 * sizeof(long));
    const long* back = reinterpret_cast<const long*>(answered.data());
    EXPECT_EQ(back[1], long(p1));
    EXPECT_EQ(back[3], long(None));  // the refused pair

    // The window's selections go with it when the editor closes.
    fakeKey(display, XK_Escape);
    closeEditor();
    EXPECT_TRUE(waitFor([&] { return XGetSelectionOwner(display, clipboard) == None; }));
    XDestroyWindow(display, requestor);
}

TEST_F(EntrySelectionWindow, AnOwnerThatDoesNotAnswerLeavesTheEntryWorkingAndItsLateAnswerIsDropped) {
    // The test's connection owns CLIPBOARD and answers only when told.
    const Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, clipboard, owner, CurrentTime);
    ASSERT_EQ(XGetSelectionOwner(display, clipboard), owner);
    const auto nextRequest = [&](XEvent& e) {
        return waitFor([&] { return XCheckTypedWindowEvent(display, owner, SelectionRequest, &e) == True; });
    };
    const auto answer = [&](const XEvent& request, const std::string& text) {
        const XSelectionRequestEvent& r = request.xselectionrequest;
        XChangeProperty(display, r.requestor, r.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.property = r.property;
        reply.xselection.time = r.time;
        XSendEvent(display, r.requestor, False, NoEventMask, &reply);
        XFlush(display);
    };

    ASSERT_TRUE(openSaveAs());
    fakeChord(display, XK_v);
    XEvent request;
    ASSERT_TRUE(nextRequest(request));
    EXPECT_EQ(request.xselectionrequest.target, utf8);
    answer(request, "On time");
    EXPECT_TRUE(waitFor([&] { return entryText(*g) == "On time"; })) << entryText(*g);

    fakeChord(display, XK_a);
    fakeChord(display, XK_v);
    ASSERT_TRUE(nextRequest(request));
    // While the paste waits, the editor goes on: typing lands at once.
    fakeText(display, "abc");
    EXPECT_TRUE(waitFor([&] { return entryText(*g) == "abc"; })) << entryText(*g);
    // Answered after the time limit: dropped. The key after the answer comes through the same
    // connection, so once it landed the answer was handled.
    runLoop.runFor(int(iplug::igraphics::X11Selection::kRequestTimeLimit.count()) + 300);
    answer(request, "Too late");
    fakeText(display, "d");
    EXPECT_TRUE(waitFor([&] { return entryText(*g) != "abc"; }));
    EXPECT_EQ(entryText(*g), "abcd");
    fakeKey(display, XK_Escape);
    XDestroyWindow(display, owner);
}

}  // namespace
}  // namespace ovtest
