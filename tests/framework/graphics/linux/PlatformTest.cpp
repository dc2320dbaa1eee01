// The display-free parts of the host window backend: key translation, the message box's text, the
// URL check and the way helper programs are started.

#include "framework/graphics/linux/UrlLauncher.h"
#include "framework/graphics/linux/X11Keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

// Last: Xlib's macros would clash with the headers above.
#include <X11/X.h>
#include <X11/keysym.h>

namespace ovtest {
namespace {

using namespace iplug::igraphics;

TEST(X11Keys, TranslatesEditingKeysTextAndModifiers) {
    struct Case {
        unsigned long keysym;
        const char* typed;
        unsigned int state;
        bool used;
        int vk;
        const char* utf8;
    };
    // Each case gives the keysym, the text typed for it, and the modifier mask, followed by
    // whether the key is used, the expected virtual key and the expected text.
    const Case cases[] = {
        {XK_Return, "\r", 0, true, kVK_RETURN, ""},
        {XK_KP_Enter, "", 0, true, kVK_RETURN, ""},
        {XK_Escape, "\x1b", 0, true, kVK_ESCAPE, ""},
        {XK_BackSpace, "\b", 0, true, kVK_BACK, ""},
        {XK_Delete, "", 0, true, kVK_DELETE, ""},
        {XK_Left, "", ShiftMask, true, kVK_LEFT, ""},
        {XK_Home, "", 0, true, kVK_HOME, ""},
        {XK_End, "", 0, true, kVK_END, ""},
        {XK_Page_Up, "", 0, true, kVK_PRIOR, ""},
        {XK_KP_Page_Down, "", 0, true, kVK_NEXT, ""},
        {XK_a, "a", 0, true, kVK_NONE, "a"},
        {XK_eacute, "\xC3\xA9", 0, true, kVK_NONE, "\xC3\xA9"},  // from the input method
        {XK_eacute, "", 0, true, kVK_NONE, "\xC3\xA9"},          // without one: the keysym's character
        {0x1002212, "", 0, true, kVK_NONE, "\xE2\x88\x92"},      // the Unicode keysym of U+2212
        {XK_KP_5, "", 0, true, kVK_NONE, "5"},
        {XK_KP_Decimal, "", 0, true, kVK_NONE, "."},
        // Ctrl chords reach the surface named by their key, not by the control code typed.
        {XK_a, "\x01", ControlMask, true, kVK_NONE, "a"},
        {XK_V, "\x16", ControlMask | ShiftMask, true, kVK_NONE, "V"},
        {XK_BackSpace, "\b", ControlMask, true, kVK_BACK, ""},
        {XK_Control_L, "", ControlMask, false, kVK_NONE, ""},
        {XK_Shift_L, "", 0, false, kVK_NONE, ""},
        {NoSymbol, "\xE2\x82\xAC", 0, true, kVK_NONE, "\xE2\x82\xAC"},  // composed text with no keysym
    };
    // Modifier keys pressed alone come back unused, and a Ctrl chord yields the key's letter, not
    // the control code typed.
    for (const Case& c : cases) {
        IKeyPress key;
        EXPECT_EQ(x11KeyPress(c.keysym, c.typed, c.state, key), c.used) << std::hex << c.keysym;
        EXPECT_EQ(key.VK, c.vk) << std::hex << c.keysym;
        EXPECT_EQ(key.utf8, c.utf8) << std::hex << c.keysym;
    }
    // The flags come from the state mask: Shift sets S and Mod1 sets A. The same key object is
    // reused, so the second call shows C set from ControlMask.
    IKeyPress key;
    x11KeyPress(XK_a, "A", ShiftMask | Mod1Mask, key);
    EXPECT_TRUE(key.S);
    EXPECT_TRUE(key.A);
    EXPECT_FALSE(key.C);
    x11KeyPress(XK_c, "\x03", ControlMask, key);
    EXPECT_TRUE(key.C);
}

TEST(X11Keys, EncodesCodePointsAsUtf8) {
    EXPECT_EQ(utf8Of(0x41), "A");
    EXPECT_EQ(utf8Of(0xE9), "\xC3\xA9");
    EXPECT_EQ(utf8Of(0x2212), "\xE2\x88\x92");
    EXPECT_EQ(utf8Of(0x1F600), "\xF0\x9F\x98\x80");
    // Surrogate code points and values above U+10FFFF encode to an empty string.
    EXPECT_EQ(utf8Of(0xD800), "");
    EXPECT_EQ(utf8Of(0x110000), "");
}

TEST(UrlLauncher, OpensOnlyWebAddresses) {
    // Only http and https addresses with something after the scheme pass, in either letter case.
    // Other schemes, a leading dash, embedded spaces or newlines, and the empty string all fail.
    const std::pair<const char*, bool> cases[] = {
        {"https://www.example.invalid/plug", true},
        {"HTTP://example.invalid/", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"--help", false},
        {"javascript:alert(1)", false},
        {"https://example.invalid/a b", false},
        {"https://example.invalid/\n--x", false},
        {"", false},
    };
    for (const auto& [url, ok] : cases) EXPECT_EQ(isOpenableUrl(url), ok) << url;
    // Opening fails for a null address and for one the check rejects.
    EXPECT_FALSE(openUrlInBrowser(nullptr));
    EXPECT_FALSE(openUrlInBrowser("file:///etc/passwd"));
}

// Waits until the process is gone; a child nobody waited for would stay behind as a zombie.
bool reapedWithin(int pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        // Signal 0 sends nothing and only tests whether the process exists. A zombie still exists,
        // so a failure here means the child has been reaped. The loop polls every 5 ms until the
        // limit.
        if (kill(pid, 0) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(UrlLauncher, HelperInheritsNoDescriptorsAndIsReaped) {
    namespace fs = std::filesystem;
    const fs::path out = fs::temp_directory_path() / ("framework-test-spawn-" + std::to_string(getpid()));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);  // without close-on-exec, as a careless host might leave them
    // Copies the pipe ends to the fixed numbers 50 and 51 so the child's descriptor listing can be
    // searched for them.
    ASSERT_EQ(dup2(fds[0], 50), 50);
    ASSERT_EQ(dup2(fds[1], 51), 51);
    // The script writes where its stdin and stderr point, then lists its open descriptors, into
    // the file passed as $1.
    const std::string script = "{ readlink /proc/self/fd/0 /proc/self/fd/2; ls /proc/self/fd; } > \"$1\"";
    const std::string target = out.string();
    // The second "sh" becomes $0, so the target path lands in $1.
    const char* const argv[] = {"sh", "-c", script.c_str(), "sh", target.c_str(), nullptr};
    const int pid = spawnDetached("sh", argv);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(reapedWithin(pid, std::chrono::seconds(5)));

    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 2u);
    // Both stdin and stderr of the helper point at /dev/null.
    EXPECT_EQ(lines[0], "/dev/null");
    EXPECT_EQ(lines[1], "/dev/null");
    // The remaining lines are descriptor numbers, and neither inherited copy may appear among
    // them.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        EXPECT_NE(lines[i], "50");
        EXPECT_NE(lines[i], "51");
    }
    for (int fd : {fds[0], fds[1], 50, 51}) close(fd);
    fs::remove(out);

    const char* const missing[] = {"framework-test-no-such-program", nullptr};
    // A program that cannot be found gives -1 instead of a process id.
    EXPECT_EQ(spawnDetached(missing[0], missing), -1);
}

}  // namespace
}  // namespace ovtest
