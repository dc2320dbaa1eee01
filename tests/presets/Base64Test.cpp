/*
 * Tests the Base64 encoder and decoder that the presets use: known vectors, round trips at every
 * length up to 300, and a decoder that accepts only padded standard-alphabet text in whole groups
 * of four. fromBase64 reports success as a bool and fills a byte vector that the caller owns.
 */
#include "presets/Base64.h"

#include <gtest/gtest.h>

#include <random>

namespace ovtest {

using fernhollow::presets::fromBase64;
using fernhollow::presets::toBase64;

namespace {

// Copies the characters of text as bytes, so a char such as "\xff" becomes the unsigned byte of
// the same value.
std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, KnownVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(toBase64(bytesOf(plain)), encoded);
        // Starts non-empty, so a decoder that appended instead of replacing would fail the
        // comparison below.
        std::vector<std::uint8_t> decoded{1, 2, 3};
        EXPECT_TRUE(fromBase64(encoded, decoded)) << encoded;
        EXPECT_EQ(decoded, bytesOf(plain)) << encoded;
    }
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
    const unsigned seed = 20261215;
    std::mt19937 random(seed);
    for (std::size_t length = 0; length <= 300; ++length) {
        std::vector<std::uint8_t> bytes(length);
        // Length 256 holds each byte value from 0 to 255 once. Other lengths draw their bytes from
        // the seeded generator, and the seed is printed on failure so the run can be replayed.
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = length == 256 ? static_cast<std::uint8_t>(i) : static_cast<std::uint8_t>(random());
        const std::string text = toBase64(bytes);
        // Each started group of three bytes takes four characters: a length of 4 gives (4 + 2) / 3
        // * 4 = 8.
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
        std::vector<std::uint8_t> decoded;
        ASSERT_TRUE(fromBase64(text, decoded)) << "seed " << seed << " length " << length;
        EXPECT_EQ(decoded, bytes) << "seed " << seed << " length " << length;
    }
}

TEST(Base64, UnusedLowBitsBeforePaddingAreNotChecked) {
    std::vector<std::uint8_t> decoded;
    // The second character carries low bits that the single decoded byte does not use, and the
    // decoder accepts them.
    EXPECT_TRUE(fromBase64("QR==", decoded));
    EXPECT_EQ(decoded, bytesOf("A"));
}

TEST(Base64, RejectsAnythingButStrictText) {
    const std::string_view cases[] = {
        "A",
        "AA",
        "AAA",
        "AAAAA",  // length not a multiple of four
        "=AAA",
        "A=AA",
        "==AA",
        "A===",
        "====",  // padding in the first or second place
        "AA=A",  // third "=" without a fourth
        "AA==AAAA",
        "AAA=AAAA",  // padding before the last group
        "AAA ",
        " AAA",
        "AA\nA",
        "AAA\r",  // spaces and line breaks
        "-AAA",
        "AA_A",  // the URL-safe alphabet
        std::string_view("AA\0A", 4),
    };
    for (std::string_view text : cases) {
        std::vector<std::uint8_t> decoded{9, 9, 9};
        EXPECT_FALSE(fromBase64(text, decoded)) << "'" << text << "'";
    }
    // On failure the output is emptied rather than left with its old contents.
    std::vector<std::uint8_t> decoded{9};
    EXPECT_FALSE(fromBase64("A", decoded));
    EXPECT_TRUE(decoded.empty());
}

}  // namespace

}  // namespace ovtest
