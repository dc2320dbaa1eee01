// Text in the finished editor: any script drawn as glyphs in the title, the name box, the preset
// list and the entry, with the bundle's fallback font and a CJK font or without one; message boxes
// with the editor's fonts; and a damaged CJK font passed over for the next candidate.

#include "LaidOutEditor.h"
#include "framework/graphics/ITextControl.h"
#include "tests/framework/graphics/DamagedFonts.h"
#include "editor/EditorTags.h"

#include <array>
#include <string>
#include <vector>

namespace ovtest {

namespace {

using namespace ombrevallis::editor;

using EditorText = Layout;

TEST_F(EditorText, TextInAnyScriptDrawsAsGlyphsInTheTitleNameBoxListAndEntry) {
    const std::string missing = "\xF4\x8F\xBF\xBD";  // U+10FFFD: in no font, drawn as the missing box
    const std::string note = "\xE2\x99\xAA", cjk = "\xE6\x97\xA5\xE6\x9C\xAC";
    const std::string rest =
        " \xCE\xA3\xCE\xAF\xCE\xB3\xCE\xBC\xCE\xB1 \xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB ";
    const std::string sample = note + rest + cjk;                    // "♪ Σίγμα Кирилл 日本"
    const std::string noteMissing = missing + rest + cjk;            // the note as the box
    const std::string cjkMissing = note + rest + missing + missing;  // each CJK character as the box
    using Pictures = std::array<std::vector<std::array<int, 3>>, 4>;
    const char* places[] = {"title", "name box", "list", "entry"};

    for (const bool withCjk : {false, true}) {
        SCOPED_TRACE(withCjk ? "with the CJK font" : "without a CJK font");
        LaidOutEditor editor(*instance, [withCjk](ig::IGraphics& g) {
            EXPECT_EQ(g.LoadFallbackFonts(withCjk ? std::vector<std::string>{OMBREVALLIS_TEST_CJK_FONT}
                                                  : std::vector<std::string>{}),
                      withCjk ? 2 : 1);  // the bundle's DejaVu Sans, and the CJK font
        });
        // A part of a new frame.
        const auto frame = [&](const ig::IRECT& r) {
            editor.render();
            return editor.region(r);
        };
        std::string previous;
        // The text as the track's name and as the only preset, its list open, and in "Save as".
        const auto picturesOf = [&](const std::string& text) {
            if (!previous.empty()) instance->removePresetNamed(previous);
            instance->savePresetNamed(text);
            previous = text;
            static_cast<ig::ITextControl*>(editor.ui->GetControlWithTag(kTitleTag))->SetStr(text.c_str());
            Pictures p;
            editor.render();
            p[0] = editor.region({28, 48, 716, 82});
            p[1] = editor.region({42, 5, 253, 27});
            editor.click(148, 16);
            EXPECT_TRUE(editor.ui->IsInPopupMenu());
            p[2] = frame({30, 27, 300, 60});
            editor.key(ig::kVK_ESCAPE);
            editor.click(391, 16);
            EXPECT_TRUE(editor.ui->IsInTextEntry());
            p[3] = frame({37, 5, 258, 27});
            editor.key(ig::kVK_ESCAPE);
            return p;
        };
        const Pictures drawn = picturesOf(sample);
        const Pictures withNoteMissing = picturesOf(noteMissing);
        const Pictures withCjkMissing = picturesOf(cjkMissing);
        instance->removePresetNamed(previous);  // the next editor starts with no preset
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            SCOPED_TRACE(places[i]);
            EXPECT_NE(drawn[i], withNoteMissing[i]);  // the note from the bundle's font
            if (withCjk)
                EXPECT_NE(drawn[i], withCjkMissing[i]);
            else
                EXPECT_EQ(drawn[i], withCjkMissing[i]);  // no CJK font: boxes, nothing worse
        }
    }
}

// A message box draws its text as the editor does: Roboto, then the editor's fallbacks in order.
TEST_F(EditorText, MessageBoxesDrawWithTheEditorsFontAndItsFallbacks) {
    const std::string missing = "\xF4\x8F\xBF\xBD";  // U+10FFFD: in no font, drawn as the missing box
    const std::string note = "\xE2\x99\xAA", cjk = "\xE6\x97\xA5\xE6\x9C\xAC";
    LaidOutEditor editor(*instance, [](ig::IGraphics& g) {
        EXPECT_EQ(g.LoadFallbackFonts({OMBREVALLIS_TEST_CJK_FONT}), 2);  // DejaVu Sans and the CJK font
    });
    // The box's first line of text, as it shows over the editor.
    const auto lineOf = [&](const std::string& text) {
        editor.ui->ShowMessageBox(("Could not load the preset: " + text).c_str(), "Load preset", ig::kMB_OK);
        editor.render();
        const ig::IRECT r = editor.ui->GetMessageBox()->Bounds();
        const float top = r.T + ig::MessageBoxOverlay::kPadding + ig::MessageBoxOverlay::kTitleHeight + 8.f;
        auto picture = editor.region({r.L + 16.f, top, r.R - 16.f, top + ig::MessageBoxOverlay::kLineHeight});
        editor.key(ig::kVK_ESCAPE);
        EXPECT_FALSE(editor.ui->IsInMessageBox());
        return picture;
    };
    const auto drawn = lineOf(note + " Warm " + cjk);
    EXPECT_NE(drawn, lineOf(missing + " Warm " + cjk));             // the note from the bundle's font
    EXPECT_NE(drawn, lineOf(note + " Warm " + missing + missing));  // CJK from the system's font
    EXPECT_EQ(drawn, lineOf(note + " Warm " + cjk));
}

// A damaged CJK font in the first candidate's place: the editor opens with the next candidate and
// draws as with it alone (its message boxes draw with the same fonts).
TEST_F(EditorText, ADamagedCjkFontIsPassedOverAndTheEditorDrawsWithTheNext) {
    const std::string cjk = OMBREVALLIS_TEST_CJK_FONT;
    const auto title = [&](const std::vector<std::string>& candidates) {
        LaidOutEditor editor(*instance, [&](ig::IGraphics& g) { EXPECT_EQ(g.LoadFallbackFonts(candidates), 2); });
        static_cast<ig::ITextControl*>(editor.ui->GetControlWithTag(kTitleTag))
            ->SetStr("\xE6\x97\xA5\xE6\x9C\xAC \xE2\x99\xAA");  // "日本 ♪"
        editor.render();
        return editor.region({28, 48, 716, 82});
    };
    const auto intact = title({cjk});
    const DamagedFonts damaged(cjk);
    for (const auto& copy : damaged.copies) {
        SCOPED_TRACE(copy.what);
        EXPECT_TRUE(title({copy.path, cjk}) == intact);
    }
}

}  // namespace

}  // namespace ovtest
