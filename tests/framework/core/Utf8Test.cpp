/*
 * Checks the UTF-8 helpers from three sides: DisplayableUtf8 must pass well-formed text through
 * byte for byte and turn each malformed piece into kFFFD, DecodeUtf8Char must step through text by
 * the length it reports for each code point, and AppendUtf8 must encode code points of every
 * length and replace the ones UTF-8 cannot hold.
 */
#include "framework/core/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each malformed piece in the expected outputs below becomes one copy of this string.
const std::string kFFFD = "\xEF\xBF\xBD";

struct DisplayCase {
    const char* what;
    std::string in;
    std::string shown;
};

TEST(Utf8, EachMalformedSequenceShowsAsOneReplacementAndTheRestAsItIs) {
    const DisplayCase cases[] = {
        {"plain", "Mastering 2", "Mastering 2"},
        {"well-formed, all lengths", "\xC3\xA9\xE2\x99\xAA\xF0\x9F\x8E\xB5", "\xC3\xA9\xE2\x99\xAA\xF0\x9F\x8E\xB5"},
        {"overlong NUL", std::string("nul\xC0\x80inside"), "nul" + kFFFD + kFFFD + "inside"},
        {"overlong three-byte slash", "a\xE0\x80\xAFz", "a" + kFFFD + kFFFD + kFFFD + "z"},
        {"lone continuation", "a\x80z", "a" + kFFFD + "z"},
        {"surrogate", "a\xED\xA0\x80z", "a" + kFFFD + kFFFD + kFFFD + "z"},
        {"above U+10FFFF", "a\xF4\x90\x80\x80z", "a" + kFFFD + kFFFD + kFFFD + kFFFD + "z"},
        {"F5 lead", "a\xF5z", "a" + kFFFD + "z"},
        {"cut three-byte sequence", "a\xE2\x99z", "a" + kFFFD + "z"},
        {"cut at the end", "a\xF0\x9F\x8E", "a" + kFFFD},
        {"NUL", std::string("nul\0inside", 10), "nul" + kFFFD + "inside"},
        {"only invalid bytes", "\xFF\xFE", kFFFD + kFFFD},
        {"a replacement character stays one", kFFFD, kFFFD},
    };
    // The case's label is streamed into the failure message, so a mismatch names the case that
    // failed.
    for (const auto& c : cases) EXPECT_EQ(iplug::DisplayableUtf8(c.in), c.shown) << c.what;
}

TEST(Utf8, DecodesCodePointsAndLengths) {
    const std::string text = "A\xC3\xA9\xE2\x99\xAA\xF0\x9F\x8E\xB5";
    const char32_t expected[] = {U'A', 0xE9, 0x266A, 0x1F3B5};
    // pos moves only by the decoded length; a wrong length would misalign every later code point
    // and the final size check.
    std::size_t pos = 0;
    for (const char32_t cp : expected) {
        const auto c = iplug::DecodeUtf8Char(text, pos);
        EXPECT_EQ(c.codePoint, cp);
        pos += c.length;
    }
    EXPECT_EQ(pos, text.size());
    // At the end of the text the decoder reports length 0, which is what stops a loop that
    // advances by length.
    EXPECT_EQ(iplug::DecodeUtf8Char(text, pos).length, 0u);
}

TEST(Utf8, AppendsEveryLengthAndReplacesWhatUtf8CannotHold) {
    std::string out;
    for (const char32_t cp :
         {char32_t(0x41), char32_t(0xE9), char32_t(0x266A), char32_t(0x1F3B5), char32_t(0xD800), char32_t(0x110000)})
        iplug::AppendUtf8(out, cp);
    // The surrogate 0xD800 and 0x110000, which is past the Unicode range, each append exactly one
    // kFFFD.
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x99\xAA\xF0\x9F\x8E\xB5" + kFFFD + kFFFD);
}

}  // namespace
