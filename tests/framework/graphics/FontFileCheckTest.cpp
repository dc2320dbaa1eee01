// Damaged font files: refused by the check before the rasteriser reads them, by the surface's font
// loading, and as the CJK fallback, where the next candidate stands in and draws as the intact font.

#include "DamagedFonts.h"
#include "GraphicsFixture.h"

#include "framework/graphics/FallbackFonts.h"
#include "framework/graphics/FontFileCheck.h"
#include "framework/graphics/ResourceLocator.h"

#include <gmock/gmock.h>
#include <stb_truetype.h>

namespace ovtest {
namespace {

using ::testing::ElementsAre;

const std::string kFallbackDir = FRAMEWORK_TEST_FALLBACK_FONT_DIR;
const std::string kBundled = kFallbackDir + "/" + kBundledFallbackFont;
const std::string kCjk = FRAMEWORK_TEST_CJK_FONT;

TEST(FontFileCheck, RealFontsPassAndTheirDamagedCopiesDoNot) {
    Surface s(10, 10, 1.f, false);
    for (const std::string& font : {RobotoDir() + "/RobotoTTF/Roboto-Regular.ttf", kBundled, kCjk}) {
        SCOPED_TRACE(font);
        std::vector<unsigned char> data;
        ASSERT_TRUE(ReadResourceFile(font, kMaxFontFileBytes, data));
        const int offset = CheckedFontOffset(data.data(), data.size());
        EXPECT_GE(offset, 0);
        EXPECT_EQ(offset, stbtt_GetFontOffsetForIndex(data.data(), 0));
        EXPECT_EQ(ReadCheckedFontFile(font, data), offset);
        EXPECT_FALSE(data.empty());

        const DamagedFonts damaged(font);
        for (const auto& copy : damaged.copies) {
            SCOPED_TRACE(copy.what);
            data.assign(3, 0);
            EXPECT_EQ(ReadCheckedFontFile(copy.path, data), -1);
            EXPECT_TRUE(data.empty());
            EXPECT_FALSE(s.g().LoadFont(("damaged " + copy.path).c_str(), copy.path.c_str()));
        }
    }
}

TEST(FallbackFonts, ADamagedCjkFontIsPassedOverForTheNextCandidate) {
    // "日本 ♪", drawn with the fallbacks as a surface loads them from these CJK candidates.
    const auto picture = [](const std::vector<std::string>& candidates, int loaded) {
        Surface s(120, 60);
        s.g().AddResourceFolder(kFallbackDir);
        EXPECT_EQ(s.g().LoadFallbackFonts(candidates), loaded);
        s.g().AttachControl(new ITextControl(IRECT(0, 0, 120, 60), "\xE6\x97\xA5\xE6\x9C\xAC \xE2\x99\xAA",
                                             IText(32.f, COLOR_WHITE, "Roboto-Regular")));
        s.render();
        std::vector<int> red;
        for (int y = 0; y < s.pixelHeight(); ++y)
            for (int x = 0; x < s.pixelWidth(); ++x) red.push_back(s.pixel(x, y)[0]);
        return red;
    };
    const auto intact = picture({kCjk}, 2);
    const auto without = picture({}, 1);
    ASSERT_NE(intact, without);  // the CJK font draws what the boxes do not

    const DamagedFonts damaged(kCjk);
    for (const auto& copy : damaged.copies) {
        SCOPED_TRACE(copy.what);
        EXPECT_THAT(FallbackFontFiles({kFallbackDir}, {}, {copy.path, kCjk}), ElementsAre(kBundled, kCjk));
        EXPECT_THAT(FallbackFontFiles({}, {}, {copy.path}), ElementsAre());
        // The next candidate draws as it does alone; with none, the boxes as without a CJK font.
        EXPECT_EQ(picture({copy.path, kCjk}, 2), intact);
        EXPECT_EQ(picture({copy.path}, 1), without);
    }
}

}  // namespace
}  // namespace ovtest
