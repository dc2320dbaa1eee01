// The message box's text with damaged font files among its fonts, and with malformed UTF-8.

#include "../DamagedFonts.h"

#include "framework/graphics/linux/MessageBoxText.h"

#include <gtest/gtest.h>

namespace ovtest {
namespace {

using iplug::igraphics::MessageBoxCanvas;
using iplug::igraphics::MessageBoxText;

const std::string kRoboto = FRAMEWORK_TEST_FONT_DIR "/RobotoTTF/Roboto-Regular.ttf";
const std::string kFallback = FRAMEWORK_TEST_FALLBACK_FONT;
const std::string kCjk = FRAMEWORK_TEST_CJK_FONT;

// Draws the text in white on a fresh 160 x 30 black canvas and returns its pixels, so two drawings
// can be compared pixel for pixel.
std::vector<std::uint32_t> ink(const MessageBoxText& text, const std::string& utf8) {
    MessageBoxCanvas canvas(160, 30, 0x000000);
    text.draw(utf8, 2.f, 20, 0xffffff, canvas);
    return canvas.pixels;
}

TEST(MessageBoxText, DamagedFontFilesAreLeftOutAndTheRestDraw) {
    const std::string sample = "Ab\xE6\x97\xA5";  // "Ab日"
    const MessageBoxText intact({kRoboto, kCjk}, 14.f);
    ASSERT_EQ(intact.fontCount(), 2u);
    const auto drawn = ink(intact, sample);
    // Without the CJK font the pixels change, which shows that the third character is drawn by the
    // second font.
    ASSERT_NE(drawn, ink(MessageBoxText({kRoboto}, 14.f), sample));  // the CJK font draws 日

    // Each damaged copy is placed next to the intact files. The count stays at 2, so the damaged
    // file was dropped, while the pixels and the width still match the intact pair.
    for (const std::string& font : {kRoboto, kCjk}) {
        const DamagedFonts damaged(font);
        for (const auto& copy : damaged.copies) {
            SCOPED_TRACE(font + ": " + copy.what);
            const MessageBoxText text(
                font == kRoboto ? std::vector{copy.path, kRoboto, kCjk} : std::vector{kRoboto, copy.path, kCjk}, 14.f);
            EXPECT_EQ(text.fontCount(), 2u);
            EXPECT_EQ(ink(text, sample), drawn);
            EXPECT_EQ(text.width(sample), intact.width(sample));
        }
    }
}

// Each malformed sequence shows as one U+FFFD, and what follows it shows as it is.
TEST(MessageBoxText, MalformedUtf8DrawsAsReplacementCharacters) {
    const MessageBoxText text({kRoboto, kFallback}, 14.f);
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const struct {
        const char* what;
        std::string in;
        std::string shown;
    } cases[] = {
        {"overlong NUL", "nul\xC0\x80inside", "nul" + r + r + "inside"},
        {"lone continuation byte", "a\x80z", "a" + r + "z"},
        {"surrogate", "s\xED\xA0\x80z", "s" + r + r + r + "z"},
        {"above U+10FFFF", "h\xF4\x90\x80\x80z", "h" + r + r + r + r + "z"},
        {"cut short", "c\xE6\x97", "c" + r},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The input is compared with a string that spells out its U+FFFD characters, in both
        // pixels and width. The cases show that the bytes of a rejected sequence can each give
        // their own replacement: two for the overlong NUL and three for the surrogate.
        EXPECT_EQ(ink(text, c.in), ink(text, c.shown));
        EXPECT_EQ(text.width(c.in), text.width(c.shown));
    }
}

}  // namespace
}  // namespace ovtest
