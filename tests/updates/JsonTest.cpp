// The JSON reader's grammar, its depth limit and string decoding, and quoting.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/CaseText.h"
#include "updates/Json.h"

namespace ovtest {

namespace {

using fernhollow::json::quote;
using fernhollow::json::read;
using fernhollow::json::Value;
using Kind = fernhollow::json::Value::Kind;

// Wraps inner in depth '[' and depth ']' characters: nested(3, "1") gives "[[[1]]]". The depth
// cases count a scalar inside as a level of its own, so nested(9, "") and nested(8, "1") are both
// nine levels and pass, while one bracket more fails.
std::string nested(int depth, const std::string& inner) {
    return std::string(static_cast<std::size_t>(depth), '[') + inner +
           std::string(static_cast<std::size_t>(depth), ']');
}

// The name becomes the gtest parameter name, so it has to be unique in the suite and made of
// letters, digits and underscores; valid says whether read must return a value.
struct DocumentCase {
    const char* name;
    std::string text;
    bool valid;
};

// gtest finds this through argument-dependent lookup and prints it for a failing parameter: the
// text as excerpt renders it, then the expected verdict.
void PrintTo(const DocumentCase& c, std::ostream* os) {
    *os << excerpt(c.text) << (c.valid ? " is valid" : " is refused");
}

class Documents : public ::testing::TestWithParam<DocumentCase> {};

// Only whether read returns a value is checked; what the value holds is left to the JsonValues
// tests.
TEST_P(Documents, AcceptOnlyTheGrammar) {
    const DocumentCase& c = GetParam();
    EXPECT_EQ(read(c.text).has_value(), c.valid) << c.text;
}

// Only space, tab, CR and LF count as whitespace, nothing may follow the one top-level value,
// numbers allow no leading zero, plus sign, bare point or bare exponent, literals are lower case
// and must end where the token ends, raw control bytes in strings are refused, and a high
// surrogate escape must be followed at once by a low one. The nesting depth is capped at nine
// levels for objects as for arrays.
INSTANTIATE_TEST_SUITE_P(
    Grammar, Documents,
    ::testing::Values(
        DocumentCase{"Empty", "", false}, DocumentCase{"OnlyWhitespace", " \t\r\n", false},
        DocumentCase{"EmptyObjectWithWhitespace", "{ \t\r\n }", true},
        DocumentCase{"EmptyArrayWithWhitespace", "[ \n ]", true},
        DocumentCase{"Surrounded", " \n{\"a\":[1,2]}\r\n", true}, DocumentCase{"ArrayTrailingComma", "[1,]", false},
        DocumentCase{"ObjectTrailingComma", "{\"a\":1,}", false}, DocumentCase{"MissingComma", "[1 2]", false},
        DocumentCase{"MissingColon", "{\"a\" 1}", false}, DocumentCase{"UnquotedKey", "{a:1}", false},
        DocumentCase{"Unclosed", "[1", false}, DocumentCase{"UnclosedObject", "{\"a\":1", false},
        DocumentCase{"SecondValue", "{} {}", false}, DocumentCase{"FormFeedIsNotWhitespace", "\f{}", false},
        DocumentCase{"Zero", "0", true}, DocumentCase{"MinusZero", "-0", true}, DocumentCase{"Twelve", "12", true},
        DocumentCase{"Fraction", "1.5", true}, DocumentCase{"ExponentPlus", "1E+2", true},
        DocumentCase{"ExponentMinus", "1e-3", true}, DocumentCase{"LeadingZero", "01", false},
        DocumentCase{"LoneMinus", "-", false}, DocumentCase{"PointWithoutDigits", "1.", false},
        DocumentCase{"LeadingPoint", ".5", false}, DocumentCase{"BareExponent", "1e", false},
        DocumentCase{"LeadingPlus", "+1", false}, DocumentCase{"Hexadecimal", "0x10", false},
        DocumentCase{"NaN", "NaN", false}, DocumentCase{"HighByteDigit", "\xd9\xa1", false},
        DocumentCase{"True", "true", true}, DocumentCase{"False", "false", true}, DocumentCase{"Null", "null", true},
        DocumentCase{"CapitalTrue", "True", false}, DocumentCase{"ShortNull", "nul", false},
        DocumentCase{"GluedLiterals", "truefalse", false}, DocumentCase{"GluedInArray", "[truex]", false},
        DocumentCase{"NineArraysEmptyInside", nested(9, ""), true},
        DocumentCase{"TenArraysEmptyInside", nested(10, ""), false},
        DocumentCase{"EightArraysAroundOne", nested(8, "1"), true},
        DocumentCase{"NineArraysAroundOne", nested(9, "1"), false},
        DocumentCase{"DeepObjects", "{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{}}}}}}}}}", true},
        DocumentCase{"TooDeepObjects", "{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":1}}}}}}}}}",
                     false},
        DocumentCase{"HugeNesting", nested(100000, ""), false}, DocumentCase{"RawTab", "\"a\tb\"", false},
        DocumentCase{"RawLineFeed", "\"a\nb\"", false}, DocumentCase{"UnknownEscape", "\"\\x\"", false},
        DocumentCase{"BackslashAtEnd", "\"\\", false}, DocumentCase{"Unterminated", "\"abc", false},
        DocumentCase{"HighSurrogateAlone", "\"\\uD83D\"", false},
        DocumentCase{"HighSurrogateThenText", "\"\\uD83Dxx\"", false},
        DocumentCase{"HighSurrogateThenHigh", "\"\\uD83D\\uD83D\"", false},
        DocumentCase{"LowSurrogateAlone", "\"\\uDE00\"", false}, DocumentCase{"ShortHex", "\"\\u12\"", false},
        DocumentCase{"BadHex", "\"\\u12g4\"", false}),
    [](const auto& param) { return std::string(param.param.name); });

// EXPECT_EQ compares doubles with ==, and -0.0 == 0.0, so the "-0" case checks the value but not
// its sign. Out-of-range exponents are not refused: 1e999 reads as HUGE_VAL and 1e-999 as zero.
TEST(JsonValues, NumbersConvertToTheNearestDouble) {
    struct Case {
        const char* text;
        double value;
    };
    for (const Case& c : {Case{"0", 0.0}, Case{"-0", -0.0}, Case{"12", 12.0}, Case{"1.5", 1.5}, Case{"1E+2", 100.0},
                          Case{"1e-3", 0.001}, Case{"-2.25e1", -22.5}, Case{"1e999", HUGE_VAL},
                          Case{"-1e999", -HUGE_VAL}, Case{"1e-999", 0.0}}) {
        const auto value = read(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(value->kind, Kind::kNumber) << c.text;
        EXPECT_EQ(value->number, c.value) << c.text;
    }
}

// Members are kept as an ordered list of key and value pairs, so both "k" members stay, at index 0
// and 1, and six members are counted, not five.
TEST(JsonValues, TreeKeepsOrderKindsAndDuplicates) {
    const auto value = read(R"({"k":"a","k":"b","n":null,"t":true,"f":false,"list":[1,"x",{}]})");
    ASSERT_TRUE(value);
    ASSERT_EQ(value->kind, Kind::kObject);
    ASSERT_EQ(value->members.size(), 6u);
    EXPECT_EQ(value->members[0].second.text, "a");
    EXPECT_EQ(value->members[1].second.text, "b");
    EXPECT_EQ(value->members[2].second.kind, Kind::kNull);
    EXPECT_TRUE(value->members[3].second.boolean);
    EXPECT_EQ(value->members[4].second.kind, Kind::kBool);
    EXPECT_FALSE(value->members[4].second.boolean);
    const Value& list = value->members[5].second;
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[1].kind, Kind::kString);
    EXPECT_EQ(list.items[2].kind, Kind::kObject);
}

// string(key) looks only at the first member with that key: in {"k":1,"k":"b"} that one is a
// number, so the answer is empty although a later "k" holds a string. An array has no members, so
// it answers nothing.
TEST(JsonValues, StringMemberIsDecidedByTheFirstKey) {
    const auto twice = read(R"({"k":"a","k":"b"})");
    EXPECT_EQ(twice->string("k"), "a");
    EXPECT_FALSE(twice->string("missing"));
    const auto numberFirst = read(R"({"k":1,"k":"b"})");
    EXPECT_FALSE(numberFirst->string("k"));
    EXPECT_FALSE(read(R"(["k"])")->string("k"));
}

TEST(JsonValues, EscapesDecodeToUtf8Bytes) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    for (const Case& c : {Case{R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"}, Case{R"("\u00e9")", "\xC3\xA9"},
                          Case{R"("\u20AC")", "\xE2\x82\xAC"}, Case{R"("\u0041")", "A"}, Case{R"("\/")", "/"},
                          Case{R"("\"\\\b\f\n\r\t")", "\"\\\b\f\n\r\t"}, Case{R"("\u0000")", std::string(1, '\0')},
                          Case{"\"\xff\xfe raw\"", "\xff\xfe raw"}}) {
        const auto value = read(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(value->text, c.bytes) << c.text;
    }
}

TEST(JsonQuote, EscapesOnlyWhatJsonNeeds) {
    EXPECT_EQ(quote("\"\\\n\x01\xC3\xA9"), "\"\\\"\\\\\\n\\u0001\xC3\xA9\"");
    EXPECT_EQ(quote("\t\r\b\f\x1f/\x7f"), "\"\\t\\r\\u0008\\u000c\\u001f/\x7f\"");
    EXPECT_EQ(quote(""), "\"\"");
}

// Every byte value from 0 to 255, NUL and non-UTF-8 bytes included, must survive quote and then
// read unchanged.
TEST(JsonQuote, EveryByteReadsBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const auto value = read(quote(all));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text, all);
}

}  // namespace

}  // namespace ovtest
