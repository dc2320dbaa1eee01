#pragma once
// The strip across the top of the editor: an optional label, previous / next arrows around a box
// with the current preset's name (a click lists every preset), "Save", "Save as", "Delete" (armed
// by a first click, "Sure?") and a three-bar button that opens the settings menu. It knows nothing
// of files: everything goes through its hooks. Main thread.

#include "framework/graphics/IControl.h"
#include "framework/graphics/IPopupMenu.h"

#include <functional>
#include <string>
#include <vector>

namespace fernhollow::controls {

/// What the bar asks of the plug-in. Any hook may be empty: names gives no names, current no
/// name, modified false, and the others do nothing.
struct PresetHooks {
    std::function<std::vector<std::string>()> names;  ///< preset names in listing order
    std::function<std::string()> current;             ///< the current preset's name, or empty
    std::function<void(const std::string&)> load;     ///< load the first preset of that name
    std::function<void(const std::string&)> save;     ///< save the sound under that name
    std::function<void(const std::string&)> remove;   ///< delete the first preset of that name
    std::function<bool()> modified;                   ///< the sound differs from the current preset
};

class PresetBarControl : public iplug::igraphics::IControl {
public:
    /// Colours (A, R, G, B) and sizes; the defaults are the editor's.
    struct Style {
        iplug::igraphics::IColor boxFill{255, 20, 20, 20};  ///< name box and buttons
        iplug::igraphics::IColor outline{77, 250, 250, 250};
        iplug::igraphics::IColor text{255, 250, 250, 250};     ///< normal text and arrows
        iplug::igraphics::IColor dimText{107, 250, 250, 250};  ///< "no preset", inactive items, label, idle menu
        iplug::igraphics::IColor hoverFill{20, 250, 250, 250};
        iplug::igraphics::IColor warning{255, 255, 157, 46};  ///< "Sure?" and its outline
        /// The bar's text and the "Save as" entry.
        iplug::igraphics::IText font{11.f,
                                     {255, 250, 250, 250},
                                     "Roboto-Regular",
                                     iplug::igraphics::EAlign::Center,
                                     iplug::igraphics::EVAlign::Middle,
                                     0.f,
                                     {255, 30, 30, 30},
                                     {255, 250, 250, 250}};
        float scale = 1.f;  ///< scales the label width (120), widest name box (210), narrowest entry (220)
        std::string label;  ///< optional text left of the arrows
        iplug::igraphics::IColor barFill{255, 17, 17, 17};
        iplug::igraphics::IColor bottomLine{26, 250, 250, 250};
        float leftInset = 28.f;
        float rightInset = 28.f;
    };

    /// Rectangles of the regions; menu is all zeros without openMenu.
    struct Layout {
        iplug::igraphics::IRECT previous, name, next, save, saveAs, remove, menu;
    };

    /// The regions as regionAt numbers them.
    enum Region { kNone = 0, kPrevious, kName, kNext, kSave, kSaveAs, kDelete, kMenu };

    PresetBarControl(const iplug::igraphics::IRECT& bounds, Style style, PresetHooks hooks,
                     std::function<void(const iplug::igraphics::IRECT&)> openMenu);

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOut() override;
    void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* menu, int valIdx) override;
    void OnTextEntryCompletion(const char* str, int valIdx) override;
    void Draw(iplug::igraphics::IGraphics& g) override;

    /// The first region containing the point (rectangles half-open), kNone when none.
    int regionAt(float x, float y) const;
    Layout layout() const;
    /// Loads the preset before (-1) or after (+1) the current one, wrapping around.
    void step(int direction);
    void openList();
    void promptForName();
    /// s cut at a whole UTF-8 character and followed by "…" until it fits maxWidth; cached by
    /// text and width.
    const std::string& fitted(iplug::igraphics::IGraphics& g, const iplug::igraphics::IText& style,
                              const std::string& s, float maxWidth);
    void drawHamburger(iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& r, bool hovered);

    Style style;
    PresetHooks hooks;
    std::function<void(const iplug::igraphics::IRECT&)> openMenu;
    iplug::igraphics::IPopupMenu listMenu;
    std::vector<std::string> listNames;  ///< names of the open list; a choice's index points here
    std::string armedName;               ///< preset armed for deletion; empty = disarmed
    std::vector<std::string> names;      ///< last result of the names hook
    bool hasPresets = false;
    bool namesLoaded = false;
    std::string fitSource;
    std::string fitResult;
    float fitWidth = -1.f;
    int hovered = kNone;

private:
    void refreshNames();
    std::string currentName() const;
    void disarm();
};

}  // namespace fernhollow::controls
