// The in-editor message box: the wrapping of its text, its buttons, how it takes the surface's
// clicks and keys while it is up, boxes in turn, a closing editor, and how it draws.

#include "GraphicsFixture.h"

#include "framework/graphics/MessageBoxOverlay.h"
#include "framework/graphics/WrapText.h"

#include <gmock/gmock.h>

#include <memory>

namespace ovtest {
namespace {

using ::testing::ElementsAre;

// One point per byte: the cases read as counts of characters.
float bytes(std::string_view s) { return static_cast<float>(s.size()); }

TEST(WrapText, BreaksAtSpacesAndSeparatorsAndInsideAWordOnlyWhenItIsWiderThanTheLine) {
    const struct {
        std::string text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"short", 10, {"short"}},
        {"one two three", 10, {"one two", "three"}},
        {"first\n\nsecond", 10, {"first", "", "second"}},
        {"/home/user/presets/x.ovpreset", 12, {"/home/user/", "presets/", "x.ovpreset"}},
        {"C:\\Presets\\Warm.ovpreset", 11, {"C:\\Presets\\", "Warm.ovpres", "et"}},
        // A word wider than the line: cut inside itself, the rest going on with the next word.
        {"a abcdefghijklmnopqrstuvwxyz b", 10, {"a", "abcdefghij", "klmnopqrst", "uvwxyz b"}},
        // A path piece wider than the line, after a word.
        {"write /averyveryverylongfolder/x", 8, {"write /", "averyver", "yverylon", "gfolder/", "x"}},
        // Whole characters only: two-byte "é", and malformed bytes one at a time.
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 4, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
        {"\xFF\xFF\xFF", 2, {"\xFF\xFF", "\xFF"}},
        // Narrower than one character: one character a line.
        {"abc", 0.5f, {"a", "b", "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(WrapText(c.text, c.width, bytes), c.lines) << c.text;
}

TEST(MessageBoxButtons, QuestionsCancelToNoAndNoticesToOk) {
    const MessageBoxButtons question = MessageBoxButtonsFor(kMB_YESNO);
    ASSERT_EQ(question.buttons.size(), 2u);
    EXPECT_STREQ(question.buttons[0].first, "Yes");
    EXPECT_EQ(question.buttons[0].second, kYES);
    EXPECT_STREQ(question.buttons[1].first, "No");
    EXPECT_EQ(question.cancelAnswer, kNO);
    const MessageBoxButtons notice = MessageBoxButtonsFor(kMB_OK);
    ASSERT_EQ(notice.buttons.size(), 1u);
    EXPECT_STREQ(notice.buttons[0].first, "OK");
    EXPECT_EQ(notice.cancelAnswer, kOK);
}

struct MessageBoxes : ::testing::Test {
    MessageBoxes() : s(880, 628) {
        under = new ProbeControl(IRECT(0, 0, 880, 628), 1, COLOR_WHITE);
        s.g().AttachControl(under);
    }
    IMsgBoxCompletionHandlerFunc record(const std::string& name) {
        return [this, name](EMsgBoxResult r) { answers.push_back(name + " " + std::to_string(r)); };
    }
    IRECT button(int i) { return s.g().GetMessageBox()->ButtonRect(i); }
    void click(const IRECT& r) { s.click(r.MW(), r.MH()); }

    Surface s;
    ProbeControl* under;
    std::vector<std::string> answers;
};

TEST_F(MessageBoxes, ShowReturnsAtOnceAndOnlyOneClickOnAButtonAnswers) {
    // A press on the control under the box opened a gesture: the box ends it.
    under->pressOpensGesture = true;
    s.down(500, 600);
    s.g().ShowMessageBox("Replace it?", "Save preset", kMB_YESNO, record("q"));
    EXPECT_THAT(s.delegate.log, ElementsAre("begin 1", "end 1"));
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(s.g().IsInMessageBox());
    ASSERT_EQ(s.platform().GetMessageBoxCalls().size(), 1u);
    EXPECT_EQ(s.platform().GetMessageBoxCalls()[0].answer, kNoResult);
    EXPECT_TRUE(s.platform().HasKeyboardFocus());
    under->ownEvents.clear();

    // Outside the box, on the box but off its buttons, moves, the wheel: nothing.
    const IRECT box = s.g().GetMessageBox()->Bounds();
    s.up(500, 600);
    s.click(20, 20);
    s.click(box.L + 4, box.T + 4);
    s.move(30, 30);
    s.g().OnMouseWheel(30, 30, IMouseMod(), 1.f);
    EXPECT_TRUE(under->ownEvents.empty());
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(s.g().IsInMessageBox());

    click(button(1));
    EXPECT_THAT(answers, ElementsAre("q 7"));  // No
    EXPECT_FALSE(s.g().IsInMessageBox());
    EXPECT_FALSE(s.platform().HasKeyboardFocus());
    EXPECT_EQ(s.platform().GetMessageBoxCalls()[0].answer, kNO);
    EXPECT_EQ(s.platform().GetMessageBoxCalls()[0].message, "Replace it?");
    EXPECT_EQ(s.platform().GetMessageBoxCalls()[0].title, "Save preset");
    EXPECT_FALSE(s.g().AnswerMessageBox(kYES));  // none up
    EXPECT_THAT(answers, ElementsAre("q 7"));
}

TEST_F(MessageBoxes, ReturnTakesTheFocusedButtonEscapeTheCancelAnswerAndTabMovesTheFocus) {
    const struct {
        EMsgBoxType type;
        std::vector<IKeyPress> keys;
        EMsgBoxResult answer;
    } cases[] = {
        {kMB_YESNO, {{"", kVK_RETURN}}, kYES},
        {kMB_YESNO, {{"", kVK_TAB}, {"", kVK_RETURN}}, kNO},
        {kMB_YESNO, {{"", kVK_TAB}, {"", kVK_TAB}, {"", kVK_RETURN}}, kYES},
        {kMB_YESNO, {{"", kVK_TAB, true}, {"", kVK_RETURN}}, kNO},
        {kMB_YESNO, {{"a", kVK_NONE}, {"", kVK_ESCAPE}}, kNO},
        {kMB_OK, {{"", kVK_ESCAPE}}, kOK},
        {kMB_OK, {{"", kVK_TAB}, {"", kVK_RETURN}}, kOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " after " << c.keys.size() << " keys");
        EMsgBoxResult answer = kNoResult;
        int calls = 0;
        s.g().ShowMessageBox("?", "t", c.type, [&](EMsgBoxResult r) {
            answer = r;
            ++calls;
        });
        for (const IKeyPress& key : c.keys) {
            ASSERT_TRUE(s.g().IsInMessageBox());
            // Only the box's own keys count as used: the host keeps its shortcuts.
            EXPECT_EQ(s.g().OnKeyDown(key), key.VK != kVK_NONE);
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(s.g().IsInMessageBox());
    }
    EXPECT_TRUE(under->ownEvents.empty());
}

TEST_F(MessageBoxes, BoxesShowOneAtATimeInTheOrderAskedAndAClosingEditorAnswersCancelOnce) {
    s.g().ShowMessageBox("first", "A", kMB_OK, [&](EMsgBoxResult r) {
        answers.push_back("first " + std::to_string(r));
        // Asked for by an answer: after the one already waiting.
        s.g().ShowMessageBox("third", "C", kMB_OK, record("third"));
    });
    s.g().ShowMessageBox("second", "B", kMB_YESNO, record("second"));
    ASSERT_EQ(s.platform().GetMessageBoxCalls().size(), 1u);
    s.key(kVK_RETURN);
    ASSERT_TRUE(s.g().IsInMessageBox());
    EXPECT_EQ(s.g().GetMessageBox()->Message(), "second");
    s.key(kVK_ESCAPE);
    EXPECT_EQ(s.g().GetMessageBox()->Message(), "third");
    click(button(0));
    EXPECT_THAT(answers, ElementsAre("first 1", "second 7", "third 1"));
    std::vector<std::string> shown;
    for (const auto& call : s.platform().GetMessageBoxCalls())
        shown.push_back(call.title + std::to_string(call.answer));
    EXPECT_THAT(shown, ElementsAre("A1", "B7", "C1"));

    // The editor closes with one box up and one waiting: each takes its cancel answer once, and a
    // box their answers ask for is answered at once.
    answers.clear();
    auto closing = std::make_unique<Surface>(400, 300);
    IGraphics& g = closing->g();
    g.ShowMessageBox("up", "t", kMB_YESNO, [&](EMsgBoxResult r) {
        answers.push_back("up " + std::to_string(r));
        g.ShowMessageBox("late", "t", kMB_YESNO, record("late"));
    });
    g.ShowMessageBox("waiting", "t", kMB_OK, record("waiting"));
    closing.reset();
    EXPECT_THAT(answers, ElementsAre("up 7", "late 7", "waiting 1"));

    // CancelMessageBoxes answers as the deletion does, once.
    answers.clear();
    s.g().ShowMessageBox("q", "t", kMB_YESNO, record("q"));
    s.g().CancelMessageBoxes();
    s.g().CancelMessageBoxes();
    EXPECT_THAT(answers, ElementsAre("q 7"));

    // Without a backend nobody can answer: the cancel answer at once.
    answers.clear();
    Surface bare(10, 10, 1.f, false);
    bare.g().ShowMessageBox("?", "t", kMB_YESNO, record("q"));
    bare.g().ShowMessageBox("!", "t", kMB_OK, record("n"));
    EXPECT_FALSE(bare.g().IsInMessageBox());
    EXPECT_THAT(answers, ElementsAre("q 7", "n 1"));
}

TEST_F(MessageBoxes, AConfirmedUrlOpensOnlyAfterYes) {
    EXPECT_TRUE(s.g().OpenURL("https://example.invalid/a", nullptr, "Open the page?"));
    EXPECT_TRUE(s.platform().GetOpenedURLs().empty());
    s.g().AnswerMessageBox(kNO);
    EXPECT_TRUE(s.g().OpenURL("https://example.invalid/b", nullptr, "Open the page?"));
    s.g().AnswerMessageBox(kYES);
    EXPECT_EQ(s.platform().GetOpenedURLs(), std::vector<std::string>{"https://example.invalid/b"});
}

// Pixels that are lighter than `level` in a rectangle of device pixels.
int inkIn(Surface& s, const IRECT& points, float scale, int level = 128) {
    int ink = 0;
    for (int y = int(points.T * scale); y < int(points.B * scale); ++y)
        for (int x = int(points.L * scale); x < int(points.R * scale); ++x) ink += s.pixel(x, y)[0] > level;
    return ink;
}

TEST(MessageBoxLook, DrawsOverTheDimmedEditorWithItsFontsAtItsScale) {
    std::vector<int> inks;
    for (const float scale : {1.f, 2.f}) {
        SCOPED_TRACE(scale);
        Surface s(880, 628, scale);
        s.g().AttachControl(new ProbeControl(IRECT(0, 0, 880, 628), kNoParameter, COLOR_WHITE));
        s.g().ShowMessageBox("Could not load the preset: its state is damaged.", "Load preset", kMB_OK);
        s.render();
        ASSERT_EQ(s.pixelWidth(), int(880 * scale));
        const MessageBoxOverlay& box = *s.g().GetMessageBox();
        const IRECT r = box.Bounds();
        EXPECT_EQ(r.W(), MessageBoxOverlay::kWidth);
        EXPECT_NEAR(r.MW(), 440.f, 1.f);
        EXPECT_NEAR(r.MH(), 314.f, 1.f);
        ASSERT_EQ(box.Lines().size(), 1u);
        // The editor under a dark veil, everywhere outside the box.
        for (const auto& [x, y] : {std::pair{5.f, 5.f}, {875.f, 620.f}, {r.L - 4.f, r.MH()}}) {
            const auto p = s.pixel(int(x * scale), int(y * scale));
            EXPECT_NEAR(p[0], 105, 3) << x << "," << y;
            EXPECT_EQ(p[0], p[2]);
        }
        // The box's fill, the text line and the button's label drawn in the surface's font.
        EXPECT_EQ(s.pixel(int((r.L + 6.f) * scale), int((r.B - 6.f) * scale))[0], 20);
        const float lineTop = r.T + MessageBoxOverlay::kPadding + MessageBoxOverlay::kTitleHeight + 8.f;
        const IRECT line(r.L + MessageBoxOverlay::kPadding, lineTop, r.R - MessageBoxOverlay::kPadding,
                         lineTop + MessageBoxOverlay::kLineHeight);
        inks.push_back(inkIn(s, line, scale));
        EXPECT_GT(inkIn(s, box.ButtonRect(0).GetPadded(-3.f), scale), 0);
    }
    // Twice the scale, four times the ink: the box is drawn at the editor's scale, not at a fixed size.
    ASSERT_EQ(inks.size(), 2u);
    EXPECT_GT(inks[0], 100);
    EXPECT_NEAR(double(inks[1]) / double(inks[0]), 4.0, 1.0);

    // A character Roboto lacks comes from the surface's fallback font, as in the rest of the editor.
    const auto noteInk = [](bool fallbacks) {
        Surface s(880, 628);
        if (fallbacks) {
            s.g().AddResourceFolder(FRAMEWORK_TEST_FALLBACK_FONT_DIR);
            EXPECT_EQ(s.g().LoadFallbackFonts({}), 1);
        }
        s.g().ShowMessageBox("\xE2\x99\xAA\xE2\x99\xAA\xE2\x99\xAA", "", kMB_OK);
        s.render();
        const IRECT r = s.g().GetMessageBox()->Bounds();
        const float lineTop = r.T + MessageBoxOverlay::kPadding + MessageBoxOverlay::kTitleHeight + 8.f;
        std::vector<std::array<int, 4>> line;
        for (int y = int(lineTop); y < int(lineTop + MessageBoxOverlay::kLineHeight); ++y)
            for (int x = int(r.L + 16.f); x < int(r.L + 80.f); ++x) line.push_back(s.pixel(x, y));
        return line;
    };
    EXPECT_NE(noteInk(true), noteInk(false));  // the note, not Roboto's missing-glyph box
}

TEST(MessageBoxLook, TextTallerThanTheEditorEndsInAnEllipsisAndWrapsInsideTheBox) {
    Surface s(880, 628);
    std::string message = "Could not save the preset: could not write /home/user/.local/share/";
    for (int i = 0; i < 200; ++i) message += "folder" + std::to_string(i) + "/";
    message += std::string(300, 'x');
    s.g().ShowMessageBox(message.c_str(), "Save preset", kMB_OK);
    const MessageBoxOverlay& box = *s.g().GetMessageBox();
    EXPECT_GE(box.Bounds().T, MessageBoxOverlay::kMargin);
    EXPECT_LE(box.Bounds().B, 628.f - MessageBoxOverlay::kMargin);
    ASSERT_GT(box.Lines().size(), 3u);
    const IText style(MessageBoxOverlay::kTextSize, COLOR_WHITE, DEFAULT_FONT, EAlign::Near);
    for (const std::string& line : box.Lines()) {
        IRECT bounds;
        EXPECT_LE(s.g().MeasureText(style, line.c_str(), bounds), box.Bounds().W() - 2.f * MessageBoxOverlay::kPadding)
            << line;
    }
    EXPECT_THAT(box.Lines()[0], ::testing::StartsWith("Could not save the preset: could not write /"));
    EXPECT_THAT(box.Lines().back(), ::testing::EndsWith("\xE2\x80\xA6"));
}

}  // namespace
}  // namespace ovtest
