// Characters that the loaded fonts lack, drawn from the fallback fonts: which files make the list,
// which characters they cover, and that such a character is drawn as its glyph, not as the
// missing-character box, in every loaded font, with and without a CJK font.

#include "GraphicsFixture.h"

#include "framework/graphics/FallbackFonts.h"
#include "framework/graphics/ResourceLocator.h"

#include <gmock/gmock.h>
#include <stb_truetype.h>

#include <algorithm>

namespace ovtest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;

const std::string kFallbackDir = FRAMEWORK_TEST_FALLBACK_FONT_DIR;
const std::string kBundled = kFallbackDir + "/" + kBundledFallbackFont;
const std::string kCjk = FRAMEWORK_TEST_CJK_FONT;

// The characters of "♪ Σίγμα Кирилл 日本" that are not spaces.
const struct Sample {
    const char* utf8;
    int codePoint;
    bool cjk;
} kSample[] = {
    {"\xE2\x99\xAA", 0x266A, false}, {"\xCE\xA3", 0x3A3, false},     {"\xCE\xAF", 0x3AF, false},
    {"\xCE\xB3", 0x3B3, false},      {"\xCE\xBC", 0x3BC, false},     {"\xCE\xB1", 0x3B1, false},
    {"\xD0\x9A", 0x41A, false},      {"\xD0\xB8", 0x438, false},     {"\xD1\x80", 0x440, false},
    {"\xD0\xBB", 0x43B, false},      {"\xE6\x97\xA5", 0x65E5, true}, {"\xE6\x9C\xAC", 0x672C, true},
};
// U+10FFFD, a private-use character that none of the fonts has: it draws as the missing box.
constexpr const char* kMissing = "\xF4\x8F\xBF\xBD";
constexpr int kMissingCodePoint = 0x10FFFD;

struct FontFile {
    explicit FontFile(const std::string& path) {
        EXPECT_TRUE(ReadResourceFile(path, 64u << 20, data)) << path;
        ok = !data.empty() && stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0));
        EXPECT_TRUE(ok) << path;
    }
    bool has(int codePoint) const { return ok && stbtt_FindGlyphIndex(&info, codePoint) != 0; }
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    bool ok = false;
};

TEST(FallbackFontFiles, TheBundledFontThenTheFirstCjkCandidateThatIsAFile) {
    const struct {
        std::vector<std::string> folders;
        std::vector<std::string> candidates;
        std::vector<std::string> expected;
    } cases[] = {
        {{kFallbackDir}, {"/nonexistent/a.ttc", kCjk, kBundled}, {kBundled, kCjk}},
        {{"/nonexistent", kFallbackDir}, {kCjk}, {kBundled, kCjk}},
        // A folder, a missing file and an empty name are no fonts.
        {{kFallbackDir}, {"/usr/share/fonts", "/nonexistent.ttc", ""}, {kBundled}},
        {{}, {kCjk}, {kCjk}},
        {{"/nonexistent"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.folders) + " " + testing::PrintToString(c.candidates));
        EXPECT_THAT(FallbackFontFiles(c.folders, {}, c.candidates), ElementsAreArray(c.expected));
    }
    // The system's list knows where the CJK font that the tests install lives.
    EXPECT_THAT(SystemCjkFontCandidates(), Contains(kCjk));
}

TEST(FallbackFontFiles, CoverTheSampleExceptCjkWithoutTheCjkFont) {
    const FontFile roboto(RobotoDir() + "/RobotoTTF/Roboto-Regular.ttf");
    for (const bool withCjk : {false, true}) {
        SCOPED_TRACE(withCjk ? "with the CJK font" : "without a CJK font");
        std::vector<FontFile> files;
        for (const std::string& path :
             FallbackFontFiles({kFallbackDir}, {}, withCjk ? std::vector{kCjk} : std::vector<std::string>{}))
            files.emplace_back(path);
        const auto covered = [&](int codePoint) {
            return roboto.has(codePoint) ||
                   std::any_of(files.begin(), files.end(), [&](const FontFile& f) { return f.has(codePoint); });
        };
        for (const Sample& c : kSample) EXPECT_EQ(covered(c.codePoint), withCjk || !c.cjk) << c.utf8;
        EXPECT_FALSE(covered(kMissingCodePoint));
    }
}

TEST(FallbackFonts, CharactersDrawAsGlyphsNotAsTheMissingBoxInEveryFont) {
    for (const bool withCjk : {false, true}) {
        // Without the CJK font the fonts are loaded before there is a context, which makes them later.
        Surface s(80, 60, 1.f, withCjk);
        s.g().AddResourceFolder(kFallbackDir);  // where a bundle keeps the fallback font
        EXPECT_EQ(s.g().LoadFallbackFonts(withCjk ? std::vector{kCjk} : std::vector<std::string>{}), withCjk ? 2 : 1);
        EXPECT_EQ(s.g().LoadFallbackFonts({kCjk}), 0);  // the first call decides
        if (!withCjk) {
            EXPECT_TRUE(s.g().AttachPlatform(std::make_unique<OffscreenPlatform>()));
        }
        for (const char* font : {"Roboto-Regular", "RobotoCondensed-Bold"}) {
            SCOPED_TRACE(std::string(font) + (withCjk ? " with the CJK font" : " without a CJK font"));
            auto* text = new ITextControl(IRECT(0, 0, 80, 60), kMissing, IText(40.f, COLOR_WHITE, font));
            s.g().AttachControl(text);
            const auto picture = [&](const char* str) {
                text->SetStr(str);
                s.render();
                std::vector<int> red;
                for (int y = 0; y < s.pixelHeight(); ++y)
                    for (int x = 0; x < s.pixelWidth(); ++x) red.push_back(s.pixel(x, y)[0]);
                return red;
            };
            const std::vector<int> box = picture(kMissing);
            ASSERT_GT(*std::max_element(box.begin(), box.end()), 200);  // the box is drawn
            for (const Sample& c : kSample) {
                const std::vector<int> drawn = picture(c.utf8);
                EXPECT_GT(*std::max_element(drawn.begin(), drawn.end()), 200) << c.utf8;
                if (withCjk || !c.cjk)
                    EXPECT_NE(drawn, box) << c.utf8;
                else
                    EXPECT_EQ(drawn, box) << c.utf8;
            }
            s.g().RemoveAllControls();
        }
    }
}

}  // namespace
}  // namespace ovtest
