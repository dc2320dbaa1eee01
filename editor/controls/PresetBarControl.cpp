/*
 * A one-line preset bar, laid out left to right: an optional label, the previous arrow, the name
 * box, the next arrow, Save, Save as, Delete, and a menu button when openMenu is set. layout()
 * derives every region from the bounds and style on each call, and both hit testing and drawing
 * use it, so the two always agree. Preset names are cached from hooks.names and refreshed when
 * stepping, opening the list, saving, deleting, and entering the regions from outside. The current
 * name is asked from its hook each time. Delete needs two clicks on the same preset, tracked in
 * armedName, and any other click, leaving Delete or leaving the control disarms it.
 */
#include "editor/controls/PresetBarControl.h"

#include "framework/core/Utf8.h"
#include "framework/graphics/FitText.h"
#include "framework/graphics/IGraphics.h"
#include "presets/PresetName.h"

#include <algorithm>
#include <cmath>

namespace fernhollow::controls {

using namespace iplug::igraphics;

namespace {

// The label's width, multiplied by style.scale.
constexpr float kLabelWidth = 120.f;  // at style scale 1
// The name box's greatest width, also multiplied by style.scale.
constexpr float kWidestNameBox = 210.f;
constexpr float kNarrowestEntry = 220.f;
// The longest name the Save-as entry accepts.
constexpr int kEntryCharacters = 80;

// Boxes and hover fills round their corners at a quarter of their height.
float cornerRadius(const IRECT& r) { return 0.25f * r.H(); }

// Space above and below the regions, and inside the name box beside its text.
float paddingOf(const IRECT& bounds) { return std::max(2.f, 0.18f * (bounds.B - bounds.T)); }

}  // namespace

PresetBarControl::PresetBarControl(const IRECT& bounds, Style style_, PresetHooks hooks_,
                                   std::function<void(const IRECT&)> openMenu_)
    : IControl(bounds), style(std::move(style_)), hooks(std::move(hooks_)), openMenu(std::move(openMenu_)) {}

// A missing names hook leaves an empty list. hasPresets, read in Draw, dims the arrows when the
// list is empty.
void PresetBarControl::refreshNames() {
    names = hooks.names ? hooks.names() : std::vector<std::string>{};
    hasPresets = !names.empty();
    namesLoaded = true;
}

// Without a current hook the name is empty, which disables Save and Delete.
std::string PresetBarControl::currentName() const { return hooks.current ? hooks.current() : std::string(); }

// Redraws only when something was armed.
void PresetBarControl::disarm() {
    if (armedName.empty()) return;
    armedName.clear();
    SetDirty(false);
}

// Every region has height d, the bounds minus padding above and below. At 40 points high, pad =
// max(2, 7.2) = 7.2 and d = 25.6.
PresetBarControl::Layout PresetBarControl::layout() const {
    const IRECT& b = GetRECT();
    const float pad = paddingOf(b);
    const float top = b.T + pad;
    const float bottom = b.B - pad;
    const float d = bottom - top;  // every region's height
    float right = b.R - style.rightInset;

    Layout l;
    if (openMenu) {
        // The menu region reaches g = 0.27·d past the right inset, so the hamburger's bars (0.46·d
        // wide, centred) end exactly at the inset. The name box's right limit then steps left by
        // the menu and half a d.
        const float g = 0.54f * d * 0.5f;
        l.menu = IRECT(right - d + g, top, right + g, bottom);
        right = right - d + g - 0.5f * d;
    }
    // Starting 0.28·d left of the inset puts the previous arrow's tip, 0.22·d left of the region's
    // centre, exactly on the inset.
    float x = b.L + style.leftInset - 0.56f * d * 0.5f;
    if (!style.label.empty()) x += kLabelWidth * style.scale;
    l.previous = IRECT(x, top, x + d, bottom);

    const float gap = 0.16f * d;
    const float button = 3.4f * d;
    // Everything between x and the buttons' end except the name box: both arrows, the half-d gap
    // after next, three buttons and two gaps. At d = 25.6 that is 333.3.
    const float fixed = 2.f * gap + 3.f * button + 2.5f * d;  // arrows, the gap after next, the buttons
    // The name box is at most 210·scale wide, shrinks to what is left before right, and never goes
    // below d. At that floor the buttons may run past the right edge.
    const float nameWidth = std::max(d, std::min(kWidestNameBox * style.scale + fixed, right - x) - fixed);
    l.name = IRECT(x + d, top, x + d + nameWidth, bottom);
    l.next = IRECT(l.name.R, top, l.name.R + d, bottom);
    l.save = IRECT(l.next.R + 0.5f * d, top, l.next.R + 0.5f * d + button, bottom);
    l.saveAs = IRECT(l.save.R + gap, top, l.save.R + gap + button, bottom);
    l.remove = IRECT(l.saveAs.R + gap, top, l.saveAs.R + gap + button, bottom);
    return l;
}

int PresetBarControl::regionAt(float x, float y) const {
    const Layout l = layout();
    // A region id is its index here plus one, so this order must follow the region constants.
    // Without openMenu the last entry is not tested.
    const IRECT* regions[] = {&l.previous, &l.name, &l.next, &l.save, &l.saveAs, &l.remove, &l.menu};
    const int count = openMenu ? kMenu : kDelete;
    for (int i = 0; i < count; ++i)
        if (regions[i]->Contains(x, y)) return i + 1;
    return kNone;
}

void PresetBarControl::OnMouseDown(float x, float y, const IMouseMod&) {
    const int region = regionAt(x, y);
    const std::string name = currentName();

    // Handled before disarm() below, which would otherwise clear the arming that the second click
    // needs.
    if (region == kDelete) {
        // Without a current preset "Delete" does nothing; a first click arms it, a second deletes.
        if (name.empty()) return;
        if (armedName == name) {
            armedName.clear();
            if (hooks.remove) hooks.remove(name);
            // The list is reloaded so that the arrows' dimming and the next list opening see the
            // removal.
            refreshNames();
        } else {
            armedName = name;
        }
        SetDirty(false);
        return;
    }

    // Any click outside Delete cancels a pending delete.
    disarm();
    switch (region) {
        case kPrevious:
            step(-1);
            break;
        case kName:
            openList();
            break;
        case kNext:
            step(+1);
            break;
        case kSave:
            // Save overwrites the preset under its current name; without a current name it does
            // nothing.
            if (!name.empty() && hooks.save) hooks.save(name);
            SetDirty(false);
            break;
        case kSaveAs:
            promptForName();
            break;
        case kMenu:
            openMenu(layout().menu);
            break;
        default:
            break;
    }
}

// Steps through the freshly loaded list with wraparound. With three names and the current one at
// index 0, stepping back loads index 2. If the current name is not in the list, back loads the
// last preset and forward loads the first.
void PresetBarControl::step(int direction) {
    refreshNames();
    if (names.empty()) return;
    const std::string name = currentName();
    const std::size_t n = names.size();
    const auto found = std::find(names.begin(), names.end(), name);
    std::size_t target = 0;
    if (found != names.end()) {
        const std::size_t i = static_cast<std::size_t>(found - names.begin());
        target = direction < 0 ? (i + n - 1) % n : (i + 1) % n;
    } else {
        target = direction < 0 ? n - 1 : 0;
    }
    // Also when the target is the current preset itself: it is loaded again.
    const std::string targetName = names[target];
    if (hooks.load) hooks.load(targetName);
    SetDirty(false);
}

void PresetBarControl::openList() {
    refreshNames();
    // The items are made again only when the names differ from the last list's; else only the
    // check mark moves.
    const bool sameNames = listNames == names && static_cast<std::size_t>(listMenu.NItems()) == names.size();
    if (!sameNames) listNames = names;
    // An empty list, or no surface, opens nothing.
    if (listNames.empty() || GetUI() == nullptr) return;
    const std::string name = currentName();
    if (!sameNames) {
        listMenu.Clear();
        // Items show a displayable form of each name, while listNames keeps the raw names, so a
        // selection loads the exact stored name.
        for (const std::string& entry : listNames) listMenu.AddItem(iplug::DisplayableUtf8(entry).c_str());
    }
    // Clears the earlier choice so that a stale index is not read as a new one.
    listMenu.SetChosenItemIdx(-1);
    // The list opens at the current preset (the first of its name), highlighted and in view.
    int current = -1;
    for (std::size_t i = 0; i < listNames.size(); ++i) {
        const bool isCurrent = listNames[i] == name;
        listMenu.GetItem(static_cast<int>(i))->SetChecked(isCurrent);
        // With duplicate names all are checked, but only the first becomes the current item.
        if (isCurrent && current < 0) current = static_cast<int>(i);
    }
    listMenu.SetCurrentItemIdx(current);
    GetUI()->CreatePopupMenu(*this, listMenu, layout().name, 0);
}

void PresetBarControl::OnPopupMenuSelection(IPopupMenu* menu, int) {
    if (menu == nullptr) return;
    const int index = menu->GetChosenItemIdx();
    // The index is checked against the names the list was built from, not against a later refresh.
    if (index < 0 || static_cast<std::size_t>(index) >= listNames.size()) return;
    const std::string name = listNames[static_cast<std::size_t>(index)];
    if (hooks.load) hooks.load(name);
    SetDirty(false);
}

void PresetBarControl::promptForName() {
    if (GetUI() == nullptr) return;
    const IRECT box = layout().name;
    // The entry is at least 220·scale wide and centred on the name box. A 150-point box at scale 1
    // gets a 220-point entry reaching 35 points past each side.
    const float width = std::max(kNarrowestEntry * style.scale, box.W());
    const IRECT entry(box.MW() - 0.5f * width, box.T, box.MW() + 0.5f * width, box.B);
    SetTextEntryLength(kEntryCharacters);
    // The entry starts with the current name, so Save as, left unchanged, writes over the current
    // preset.
    GetUI()->CreateTextEntry(*this, style.font, entry, iplug::DisplayableUtf8(currentName()).c_str(), 0);
}

void PresetBarControl::OnTextEntryCompletion(const char* str, int) {
    if (str == nullptr || !hooks.save) return;
    // A name that comes back empty from trimmedName saves nothing.
    const std::string name(fernhollow::presets::trimmedName(str));
    if (name.empty()) return;
    hooks.save(name);
    refreshNames();
    SetDirty(false);
}

void PresetBarControl::OnMouseOver(float x, float y, const IMouseMod& mod) {
    IControl::OnMouseOver(x, y, mod);
    const int region = regionAt(x, y);
    // Moves within one region cause no refresh or redraw.
    if (region == hovered) return;
    // Entering a region from outside the regions picks up presets saved elsewhere.
    if (hovered == kNone) refreshNames();
    // Leaving Delete cancels the arming, so the second click must follow without leaving the
    // button.
    if (hovered == kDelete && region != kDelete) armedName.clear();
    hovered = region;
    SetDirty(false);
}

void PresetBarControl::OnMouseOut() {
    IControl::OnMouseOut();
    // When nothing is hovered or armed, leaving needs no redraw.
    if (hovered == kNone && armedName.empty()) return;
    hovered = kNone;
    armedName.clear();
    SetDirty(false);
}

const std::string& PresetBarControl::fitted(IGraphics& g, const IText& text, const std::string& s, float maxWidth) {
    // The fit is cached for the same text and a width within half a point, so repeated draws
    // measure nothing new.
    if (s == fitSource && std::fabs(maxWidth - fitWidth) < 0.5f) return fitResult;
    fitSource = s;
    fitWidth = maxWidth;
    fitResult = iplug::igraphics::FitTextToWidth(g, text, s, maxWidth);
    return fitResult;
}

void PresetBarControl::drawHamburger(IGraphics& g, const IRECT& r, bool hoveredNow) {
    const IBlend& blend = GetBlend();
    if (hoveredNow) g.FillRoundRect(style.hoverFill, r, cornerRadius(r), &blend);
    const IColor& colour = hoveredNow ? style.text : style.dimText;
    // Three bars 0.46 of the width long and at least 1 point thick, spaced 0.21 of the height
    // apart around the centre.
    const float w = 0.46f * r.W();
    const float th = std::max(1.f, 0.085f * r.H());
    const float spacing = 0.21f * r.H();
    for (const float y : {r.MH() - spacing, r.MH(), r.MH() + spacing})
        g.FillRoundRect(colour, IRECT(r.MW() - 0.5f * w, y - 0.5f * th, r.MW() + 0.5f * w, y + 0.5f * th), 0.5f * th,
                        &blend);
}

void PresetBarControl::Draw(IGraphics& g) {
    // The first draw loads the names if no event has loaded them yet.
    if (!namesLoaded) refreshNames();
    const std::string name = currentName();
    const Layout l = layout();
    const IRECT& b = GetRECT();
    const IBlend& blend = GetBlend();
    const float pad = paddingOf(b);
    const IText normal = style.font.WithFGColor(style.text);
    const IText dim = style.font.WithFGColor(style.dimText);

    g.FillRect(style.barFill, b, &blend);
    g.FillRect(style.bottomLine, IRECT(b.L, b.B - 1.f, b.R, b.B), &blend);

    if (!style.label.empty()) {
        const IRECT labelRect(b.L + style.leftInset, b.T, l.previous.L - pad, b.B);
        if (labelRect.W() > 0.f) g.DrawText(dim.WithAlign(EAlign::Near), style.label.c_str(), labelRect);
    }

    // A box with its optional hover fill and its outline.
    const auto box = [&](const IRECT& r, bool hoverFill, const IColor& outline) {
        g.FillRoundRect(style.boxFill, r, cornerRadius(r), &blend);
        if (hoverFill) g.FillRoundRect(style.hoverFill, r, cornerRadius(r), &blend);
        g.DrawRoundRect(outline, r, cornerRadius(r), &blend, 1.f);
    };

    // The name, cut to fit, with the modified mark after it so that the mark always shows.
    box(l.name, hovered == kName, style.outline);
    // The name's text keeps pad clear of each side of its box.
    const IRECT textRect = l.name.GetPadded(pad, 0.f, -pad, 0.f);
    if (name.empty()) {
        g.DrawText(dim, "no preset", textRect);
    } else {
        const char* mark = hooks.modified && hooks.modified() ? "*" : "";
        IRECT markBounds = textRect;
        // The mark's width is taken from the room first, so a cut name still leaves space for "*".
        const float markWidth = *mark != '\0' ? g.MeasureText(normal, mark, markBounds) : 0.f;
        const std::string shown = fitted(g, normal, iplug::DisplayableUtf8(name), textRect.W() - markWidth) + mark;
        g.DrawText(normal, shown.c_str(), textRect);
    }

    // Arrows without a box, pointing left and right.
    const IColor& arrow = hasPresets ? style.text : style.dimText;
    for (const int region : {kPrevious, kNext}) {
        const IRECT& r = region == kPrevious ? l.previous : l.next;
        if (hovered == region && hasPresets) g.FillRoundRect(style.hoverFill, r, cornerRadius(r), &blend);
        const float cx = r.MW(), cy = r.MH(), hw = 0.22f * r.W(), hh = 0.26f * r.H();
        // The triangle's flat side is 0.22 of the width behind the centre and its tip the same
        // distance ahead.
        const float back = region == kPrevious ? cx + hw : cx - hw;
        const float tip = region == kPrevious ? cx - hw : cx + hw;
        g.FillTriangle(arrow, back, cy - hh, back, cy + hh, tip, cy, &blend);
    }

    box(l.save, hovered == kSave && !name.empty(), style.outline);
    g.DrawText(name.empty() ? dim : normal, "Save", l.save);

    box(l.saveAs, hovered == kSaveAs, style.outline);
    g.DrawText(normal, "Save as", l.saveAs);

    // Armed only while the armed name is still the current one. If the preset changes, the button
    // reads Delete again, and a click arms the new one.
    const bool armed = !name.empty() && armedName == name;
    box(l.remove, hovered == kDelete && !name.empty(), armed ? style.warning : style.outline);
    g.DrawText(name.empty() ? dim
               : armed      ? style.font.WithFGColor(style.warning)
                            : normal,
               armed ? "Sure?" : "Delete", l.remove);

    // The menu button is drawn only when there is a menu to open, matching the region test.
    if (openMenu) drawHamburger(g, l.menu, hovered == kMenu);
}

}  // namespace fernhollow::controls
