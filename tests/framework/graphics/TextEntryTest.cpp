// The text entry as a user knows it, on the offscreen surface: selection keys, word moves and
// erasing, clicks and drags, the clipboard and the primary selection (the offscreen stand-in),
// pasted text held to one line and the limit, and the initial text cut at a whole character.

#include "GraphicsFixture.h"

#include "framework/core/Utf8.h"
#include "framework/graphics/TextEntryOverlay.h"

#include <string>
#include <vector>

namespace ovtest {
namespace {

using Events = std::vector<std::string>;

IKeyPress key(int vk, const char* text = "", bool shift = false, bool ctrl = false) {
    IKeyPress k;
    k.VK = vk;
    k.utf8 = text;
    k.S = shift;
    k.C = ctrl;
    return k;
}
IKeyPress ctrl(const char* letter) { return key(kVK_NONE, letter, false, true); }
IKeyPress typed(const char* text) { return key(kVK_NONE, text); }
IKeyPress shifted(int vk) { return key(vk, "", true); }
IKeyPress chord(int vk, bool shift = false) { return key(vk, "", shift, true); }

std::size_t characters(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < s.size(); ++n) pos += iplug::DecodeUtf8Char(s, pos).length;
    return n;
}

struct TextEntry : ::testing::Test {
    TextEntry() : s(400, 100) {
        owner = new ProbeControl(IRECT(10, 10, 310, 30));
        s.g().AttachControl(owner);
    }
    void open(const std::string& initial, int limit = 80) {
        owner->ownEvents.clear();
        owner->SetTextEntryLength(limit);
        s.g().CreateTextEntry(*owner, style, box, initial.c_str(), 0);
    }
    const TextEntryOverlay& entry() { return *s.g().GetTextEntry(); }
    /// Commits the entry and returns the text its owner received.
    std::string commit() {
        s.key(kVK_RETURN);
        const std::string prefix = "entry ";
        if (owner->ownEvents.size() != 1 || owner->ownEvents[0].rfind(prefix, 0) != 0) return "<no commit>";
        const std::string& e = owner->ownEvents[0];
        return e.substr(prefix.size(), e.size() - prefix.size() - 3);  // without " v0"
    }
    /// The x of a character boundary of the entry's text (a text that fits starts at the inset).
    float xAt(std::size_t bytes) {
        IRECT r;
        return box.L + 3.f + s.g().MeasureText(style, entry().Text().substr(0, bytes).c_str(), r);
    }

    Surface s;
    ProbeControl* owner;
    const IRECT box{10, 40, 390, 60};
    const IText style{12.f, COLOR_WHITE, DEFAULT_FONT, EAlign::Near};
};

TEST_F(TextEntry, SelectionWordAndEditingKeys) {
    struct Case {
        const char* initial;
        std::vector<IKeyPress> keys;
        const char* result;
    };
    const Case cases[] = {
        // Select all, then type: the text is replaced.
        {"Old name", {key(kVK_HOME), ctrl("a"), typed("New")}, "New"},
        {"Old name", {key(kVK_END), ctrl("A"), key(kVK_BACK)}, ""},
        // Shift with the moves selects from where the caret was.
        {"abcd", {key(kVK_END), shifted(kVK_LEFT), shifted(kVK_LEFT), typed("X")}, "abX"},
        {"abcd", {key(kVK_HOME), shifted(kVK_RIGHT), shifted(kVK_RIGHT), typed("-")}, "-cd"},
        {"abcd", {key(kVK_END), key(kVK_LEFT), shifted(kVK_HOME), typed("Z")}, "Zd"},
        {"abcd", {key(kVK_HOME), key(kVK_RIGHT), shifted(kVK_END), key(kVK_BACK)}, "a"},
        {"a\xC3\xA9", {key(kVK_END), shifted(kVK_LEFT), key(kVK_BACK)}, "a"},  // a whole character
        // A plain move ends a selection at its side.
        {"abcd", {key(kVK_HOME), shifted(kVK_RIGHT), shifted(kVK_RIGHT), key(kVK_RIGHT), typed("|")}, "ab|cd"},
        // Word moves and word erasing.
        {"one two three", {key(kVK_END), chord(kVK_LEFT), typed("X")}, "one two Xthree"},
        {"one two three", {key(kVK_END), chord(kVK_LEFT), chord(kVK_LEFT), typed("X")}, "one Xtwo three"},
        {"one two three", {key(kVK_HOME), chord(kVK_RIGHT), typed("X")}, "oneX two three"},
        {"one two three", {key(kVK_HOME), chord(kVK_RIGHT), chord(kVK_RIGHT), typed("X")}, "one twoX three"},
        {"one two three", {key(kVK_END), chord(kVK_BACK)}, "one two "},
        {"one two  ", {key(kVK_END), chord(kVK_BACK)}, "one "},
        {"one, two", {key(kVK_END), chord(kVK_BACK), chord(kVK_BACK)}, ""},
        {"one two three", {key(kVK_HOME), chord(kVK_DELETE)}, " two three"},
        {"one two three", {key(kVK_END), chord(kVK_LEFT, true), key(kVK_BACK)}, "one two "},
        {"Gr\xC3\xB6\xC3\x9F"
         "e ma\xC3\x9F",
         {key(kVK_END), chord(kVK_LEFT), typed("X")},
         "Gr\xC3\xB6\xC3\x9F"
         "e Xma\xC3\x9F"},
        // Other chords type nothing.
        {"abc", {key(kVK_END), ctrl("q"), ctrl("z")}, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.initial << "\" -> \"" << c.result << "\"");
        open(c.initial);
        for (const IKeyPress& k : c.keys) s.g().OnKeyDown(k);
        EXPECT_EQ(commit(), c.result);
    }
}

TEST_F(TextEntry, CopyCutAndPasteThroughTheClipboard) {
    open("Preset A");
    s.g().OnKeyDown(ctrl("c"));  // the whole initial text is selected
    EXPECT_EQ(s.platform().GetSelectionText(ESelection::Clipboard), "Preset A");
    s.g().OnKeyDown(key(kVK_END));
    s.g().OnKeyDown(chord(kVK_LEFT, true));
    s.g().OnKeyDown(ctrl("x"));
    EXPECT_EQ(s.platform().GetSelectionText(ESelection::Clipboard), "A");
    EXPECT_EQ(entry().Text(), "Preset ");
    s.g().OnKeyDown(key(kVK_HOME));
    s.g().OnKeyDown(ctrl("v"));
    EXPECT_EQ(entry().Text(), "APreset ");
    // Copy without a selection keeps the clipboard as it was.
    s.g().OnKeyDown(ctrl("c"));
    EXPECT_EQ(s.platform().GetSelectionText(ESelection::Clipboard), "A");
    // A paste replaces the selection.
    s.g().OnKeyDown(ctrl("a"));
    s.platform().SetSelectionText(ESelection::Clipboard, "Bright Master");
    s.g().OnKeyDown(ctrl("V"));
    EXPECT_EQ(commit(), "Bright Master");
}

TEST_F(TextEntry, PastedTextIsOneLineOfAllowedCharactersHeldToTheLimit) {
    struct Case {
        const char* initial;
        int limit;
        std::string pasted;
        const char* result;
    };
    const Case cases[] = {
        {"", 80, "Bright Master\n", "Bright Master"},
        {"", 80, "line one\r\nline two\nthree\r\n\r\n", "line one line two three"},
        {"", 80, "tab\there", "tab here"},
        {"", 80, std::string("a\x01") + "b\x7F" + "c\x1B[0m" + "\xC2\x85" + "d", "abc[0md"},  // C0, DEL, C1
        {"", 80, "bad \xFF\xC3 bytes", "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"},                 // one U+FFFD each
        {"12345", 8, "abcdefgh", "12345abc"},
        {"", 4, "\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x8E\xB5xyz", "\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x8E\xB5x"},
        {"", 16, std::string(100000, 'z'), "zzzzzzzzzzzzzzzz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.initial << "\" limited to " << c.limit << " -> \"" << c.result
                                        << "\"");
        open(c.initial, c.limit);
        s.g().OnKeyDown(key(kVK_END));
        s.platform().SetSelectionText(ESelection::Clipboard, c.pasted);
        s.g().OnKeyDown(ctrl("v"));
        EXPECT_EQ(commit(), c.result);
    }
}

TEST_F(TextEntry, TheInitialTextIsCutToTheLimitAtAWholeCharacter) {
    // A long name of one-, two-, three- and four-byte characters, as a preset file may hold.
    std::string longName;
    while (longName.size() < 6000) longName += "A\xC3\x84\xE6\xBC\xA2\xF0\x9F\x8E\xB5";
    open(longName);
    EXPECT_EQ(characters(entry().Text()), 80u);
    EXPECT_EQ(longName.compare(0, entry().Text().size(), entry().Text()), 0);
    EXPECT_EQ(entry().Text().size(), 20u * 10u);  // twenty runs of 10 bytes
    EXPECT_EQ(commit(), longName.substr(0, 200));

    // Cut at a character, never inside one: the 80th character here is a malformed sequence.
    const std::string broken = std::string(79, 'a') + "\xE6\xBC" + "b";
    open(broken);
    EXPECT_EQ(entry().Text(), std::string(79, 'a') + "\xEF\xBF\xBD");
    s.key(kVK_ESCAPE);
    open("-3.5 dB and more than sixteen", 16);
    EXPECT_EQ(commit(), "-3.5 dB and more");
}

TEST_F(TextEntry, ASelectionMadeInTheEntryBecomesThePrimarySelection) {
    open("alpha beta gamma");
    EXPECT_EQ(s.platform().SelectionOffers(), 0);  // opening selects, but offers nothing
    s.g().OnKeyDown(key(kVK_END));
    s.g().OnKeyDown(chord(kVK_LEFT, true));
    EXPECT_EQ(s.platform().GetSelectionText(ESelection::Primary), "gamma");
    s.g().OnKeyDown(ctrl("a"));
    EXPECT_EQ(s.platform().GetSelectionText(ESelection::Primary), "alpha beta gamma");

    // A double click selects the word under it, a third click everything.
    const std::string& text = entry().Text();
    const float inBeta = 0.5f * (xAt(text.find("beta")) + xAt(text.find("beta") + 1));
    s.click(inBeta, 50);
    EXPECT_FALSE(entry().HasSelection());
    s.advance(100);
    s.click(inBeta, 50);
    EXPECT_EQ(entry().SelectedText(), "beta");
    EXPECT_EQ(s.platform().GetSelectionText(ESelection::Primary), "beta");
    s.advance(100);
    s.click(inBeta, 50);
    EXPECT_EQ(entry().SelectedText(), "alpha beta gamma");
    // A double click on the space between words takes the space.
    s.advance(1000);
    const float inSpace = 0.5f * (xAt(5) + xAt(6));
    s.click(inSpace, 50);
    s.click(inSpace, 50);
    EXPECT_EQ(entry().SelectedText(), " ");

    // A drag selects from the press to the pointer; the selection is offered on release.
    s.advance(1000);
    s.down(xAt(0), 50);
    s.move(xAt(3), 50, IMouseMod(true));
    s.move(xAt(5), 50, IMouseMod(true));
    EXPECT_EQ(entry().SelectedText(), "alpha");
    s.up(xAt(5), 50);
    EXPECT_EQ(s.platform().GetSelectionText(ESelection::Primary), "alpha");
    // Shift with a press extends it.
    s.advance(1000);
    s.down(xAt(10), 50, IMouseMod(true, false, true));
    s.up(xAt(10), 50, IMouseMod(true, false, true));
    EXPECT_EQ(entry().SelectedText(), "alpha beta");
    EXPECT_EQ(s.platform().GetSelectionText(ESelection::Primary), "alpha beta");
}

TEST_F(TextEntry, TheMiddleButtonPastesThePrimarySelectionWhereItIsPressed) {
    s.platform().SetSelectionText(ESelection::Primary, "warm ");
    open("Mix two");
    s.g().OnMiddleButtonDown(xAt(4) + 0.5f, 50);
    EXPECT_EQ(entry().Text(), "Mix warm two");
    // Outside the entry it does nothing, and the entry stays open.
    s.g().OnMiddleButtonDown(200, 90);
    EXPECT_TRUE(s.g().IsInTextEntry());
    EXPECT_EQ(commit(), "Mix warm two");
}

TEST_F(TextEntry, APasteThatArrivesAfterItsEntryClosedIsDropped) {
    s.platform().HoldSelectionRequests(true);
    s.platform().SetSelectionText(ESelection::Clipboard, "late");
    open("first");
    s.g().OnKeyDown(ctrl("v"));
    s.key(kVK_ESCAPE);
    open("second");
    s.platform().DeliverSelectionRequests();
    EXPECT_EQ(entry().Text(), "second");
    // One that arrives while its entry is open lands.
    s.g().OnKeyDown(ctrl("v"));
    s.platform().DeliverSelectionRequests();
    EXPECT_EQ(commit(), "late");
}

TEST_F(TextEntry, CaretPlacementFollowsTheMeasuredText) {
    // Every boundary of a text with wide and narrow, kerned and multi-byte characters: a click at
    // its x puts the caret there.
    open("AVA Wij \xC3\x84rger \xE6\xBC\xA2 To.");
    const std::string text = entry().Text();
    for (std::size_t pos = 0; pos <= text.size(); pos += iplug::DecodeUtf8Char(text, pos).length) {
        s.advance(1000);
        s.click(xAt(pos), 50);
        EXPECT_EQ(entry().Caret(), pos);
        if (pos == text.size()) break;
    }
}

}  // namespace
}  // namespace ovtest
