#pragma once
// An offscreen drawing surface over real parameters, with a delegate that logs the host calls
// ("begin 2", "perform 2 0.500", "end 2") and stores what is sent.

#include "framework/core/IParam.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/OffscreenPlatform.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ovtest {

using namespace iplug::igraphics;

class ParamDelegate : public iplug::IEditorDelegate {
public:
    /// Appends an uninitialised parameter; the test calls its Init function.
    iplug::IParam& add();

    iplug::IParam* GetParam(int paramIdx) override;
    const iplug::IParam* GetParam(int paramIdx) const override;
    int NParams() const override { return static_cast<int>(params.size()); }
    std::string GetParamDisplayText(int paramIdx, double normalized) const override;
    std::string GetParamLabel(int paramIdx) const override;
    void BeginInformHostOfParamChangeFromUI(int paramIdx) override {
        log.push_back("begin " + std::to_string(paramIdx));
    }
    void SendParameterValueFromUI(int paramIdx, double normalized) override;
    void EndInformHostOfParamChangeFromUI(int paramIdx) override { log.push_back("end " + std::to_string(paramIdx)); }
    void EditorResizeFromUI(int width, int height) override {
        log.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
    }

    std::vector<std::unique_ptr<iplug::IParam>> params;
    std::vector<std::string> log;
};

/// The surface with both fonts loaded on the offscreen backend.
class EditorSurface {
public:
    explicit EditorSurface(int width = 200, int height = 100, float scale = 1.f);

    IGraphics& g() { return *graphics; }
    template <class C>
    C* attach(C* control) {
        graphics->AttachControl(control);
        return control;
    }

    void click(float x, float y, IMouseMod mod = IMouseMod(true)) {
        graphics->OnMouseDown(x, y, mod);
        graphics->OnMouseUp(x, y, mod);
        nowMs += 1000.0;  // never a double click unless a test wants one
    }
    void key(int vk, const char* text = "") {
        IKeyPress k;
        k.VK = vk;
        k.utf8 = text;
        graphics->OnKeyDown(k);
    }

    /// Draws a frame and keeps its pixels.
    void render();
    /// RGBA of the device pixel under base point (x, y) in the last render.
    std::array<int, 4> at(float x, float y) const;
    /// The largest value of channel c (0 R, 1 G, 2 B) inside a base rectangle in the last render.
    int maxChannel(const IRECT& r, int c) const;

    ParamDelegate delegate;
    double nowMs = 1000.0;

private:
    std::unique_ptr<IGraphics> graphics;
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
};

}  // namespace ovtest
