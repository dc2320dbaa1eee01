#pragma once
// What the tests of the finished editor share: the plug-in's editor on the offscreen backend,
// opened as the editor view opens it, with the clicks, keys and pixels the tests read, and a
// fixture that gives each test a plug-in in REAPER with a component handler that logs its calls.

#include "PresetFolder.h"
#include "framework/graphics/IGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ovtest {

namespace ig = iplug::igraphics;

// The plug-in's editor as the view opens it: surface, layout, every value, the open mark.
struct LaidOutEditor {
    /// beforeLayout runs on the surface just before the layout.
    explicit LaidOutEditor(Ombrevallis& p, const std::function<void(ig::IGraphics&)>& beforeLayout = {});
    void key(int vk);
    /// The pixels of a rectangle of the last frame.
    std::vector<std::array<int, 3>> region(const ig::IRECT& r) const;
    ~LaidOutEditor() { close(); }

    void close();

    void render();
    std::array<int, 3> at(float x, float y) const;
    /// The largest sum of the three channels inside a rectangle of the last frame.
    int brightest(const ig::IRECT& r) const;
    void press(float x, float y);
    void release(float x, float y);
    void click(float x, float y);
    void type(const std::string& text);
    std::vector<ig::IControl*> controls() const;
    template <class C>
    C* find() const {
        for (ig::IControl* c : controls())
            if (auto* found = dynamic_cast<C*>(c)) return found;
        return nullptr;
    }
    int indexOf(const ig::IControl* c) const;

    Ombrevallis& plug;
    std::unique_ptr<ig::IGraphics> ui;
    std::vector<int> sent;
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    double nowMs = 1000.0;
};

class Layout : public ::testing::Test {
protected:
    void SetUp() override { instance->setComponentHandler(&handler); }
    void TearDown() override { instance->setComponentHandler(nullptr); }

    Instance instance{true};
    LoggingComponentHandler handler;
};

}  // namespace ovtest
