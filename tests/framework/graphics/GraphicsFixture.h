#pragma once
// A headless drawing surface for tests: the offscreen backend, a delegate that records the host
// calls, a fake clock for double clicks, and helpers that inject events and read pixels.

#include "framework/graphics/ICaptionControl.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IPanelControl.h"
#include "framework/graphics/ISVGControl.h"
#include "framework/graphics/ITextControl.h"
#include "framework/graphics/IVKnobControl.h"
#include "framework/graphics/OffscreenPlatform.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ovtest {

using namespace iplug::igraphics;

/// Parameters are plain normalised values; display text is "%.2f" of the value unless a display
/// function is given. Every host call is logged as "begin 3", "perform 3 0.50", "end 3", ...
class RecordingDelegate : public iplug::IEditorDelegate {
public:
    struct Param {
        double value = 0.0;
        double defaultValue = 0.5;
        std::string label;
        std::function<std::string(double)> display;
    };

    explicit RecordingDelegate(int nParams = 4) : params(static_cast<std::size_t>(nParams)) {}

    iplug::IParam* GetParam(int) override { return nullptr; }
    const iplug::IParam* GetParam(int) const override { return nullptr; }
    int NParams() const override { return static_cast<int>(params.size()); }
    std::string GetParamDisplayText(int paramIdx, double normalized) const override;
    std::string GetParamLabel(int paramIdx) const override {
        return params.at(static_cast<std::size_t>(paramIdx)).label;
    }
    double GetParamDefaultNormalized(int paramIdx) const override {
        return params.at(static_cast<std::size_t>(paramIdx)).defaultValue;
    }
    void BeginInformHostOfParamChangeFromUI(int paramIdx) override {
        log.push_back("begin " + std::to_string(paramIdx));
    }
    void SendParameterValueFromUI(int paramIdx, double normalized) override;
    void EndInformHostOfParamChangeFromUI(int paramIdx) override { log.push_back("end " + std::to_string(paramIdx)); }
    bool PopupHostContextMenuForParam(int paramIdx, float x, float y) override;
    bool ConstrainEditorResize(int& width, int& height) const override;
    void EditorResizeFromUI(int width, int height) override {
        log.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
    }

    std::vector<Param> params;
    std::vector<std::string> log;
    bool hostHasContextMenu = true;
    /// When set, ConstrainEditorResize clamps the width to this many host units.
    int maxWidth = 0;
};

/// The surface with fonts loaded; base size 200 x 100 unless given.
class Surface {
public:
    explicit Surface(int width = 200, int height = 100, float scale = 1.f, bool withPlatform = true);

    IGraphics& g() { return *graphics; }
    OffscreenPlatform& platform() { return *offscreen; }

    void down(float x, float y, IMouseMod mod = IMouseMod(true)) { graphics->OnMouseDown(x, y, mod); }
    void up(float x, float y, IMouseMod mod = IMouseMod(true)) { graphics->OnMouseUp(x, y, mod); }
    void move(float x, float y, IMouseMod mod = IMouseMod()) { graphics->OnMouseMove(x, y, mod); }
    void click(float x, float y, IMouseMod mod = IMouseMod(true)) {
        down(x, y, mod);
        up(x, y, mod);
    }
    void key(int vk, const char* text = "") {
        IKeyPress k;
        k.VK = vk;
        k.utf8 = text;
        graphics->OnKeyDown(k);
    }
    void type(const char* text) { key(kVK_NONE, text); }
    void advance(double ms) { nowMs += ms; }

    /// Draws a frame and returns the pixel (RGBA) at base point (x, y).
    std::array<int, 4> pixelAt(float x, float y);
    /// Draws a frame and keeps its pixels for pixel().
    void render();
    std::array<int, 4> pixel(int px, int py) const;
    int pixelWidth() const { return width; }
    int pixelHeight() const { return height; }

    RecordingDelegate delegate;
    double nowMs = 1000.0;

private:
    std::unique_ptr<IGraphics> graphics;
    OffscreenPlatform* offscreen = nullptr;
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
};

/// A control that logs what reaches it and fills its rectangle in one colour.
class ProbeControl : public IControl {
public:
    explicit ProbeControl(const IRECT& r, int paramIdx = kNoParameter, IColor colour = COLOR_TRANSPARENT,
                          std::vector<std::string>* sink = nullptr)
        : IControl(r, paramIdx), fill(colour), events(sink ? sink : &ownEvents) {}

    void Draw(IGraphics& g) override { g.FillRect(fill, mRECT); }
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseUp(float, float, const IMouseMod&) override { log("up"); }
    void OnMouseDrag(float, float, float dX, float dY, const IMouseMod&) override;
    void OnMouseDblClick(float, float, const IMouseMod&) override { log("dbl"); }
    void OnMouseWheel(float, float, const IMouseMod&, float d) override;
    void OnMouseOver(float x, float y, const IMouseMod& mod) override {
        log("over");
        IControl::OnMouseOver(x, y, mod);
    }
    void OnMouseOut() override {
        log("out");
        IControl::OnMouseOut();
    }
    void OnPopupMenuSelection(IPopupMenu* menu, int valIdx) override;
    void OnTextEntryCompletion(const char* str, int valIdx) override;
    bool IsDirty() override {
        ++polls;
        return IControl::IsDirty();
    }
    bool OpensGestureOnPress(float, float, const IMouseMod&) const override { return pressOpensGesture; }
    bool OpensGestureOnWheel() const override { return wheelOpensGesture; }

    void log(const std::string& e) { events->push_back(name + e); }

    IColor fill;
    std::string name;  // prefix for a shared sink
    int polls = 0;
    bool pressOpensGesture = true;
    bool wheelOpensGesture = false;
    std::vector<std::string> ownEvents;
    std::vector<std::string>* events;
    std::function<void()> onDown;  // runs inside OnMouseDown
};

std::string RobotoDir();
std::string ResourcesDir();

}  // namespace ovtest
