#pragma once
// What the editor's window tests share: the editor and its view installed as the module does, over
// a data folder of the test program's own, the plug-in they open, and the fixtures that set this up
// and take it down again.

#include "tests/support/EditorTestData.h"
#include "tests/framework/graphics/linux/X11TestHost.h"
#include "editor/Editor.h"
#include "framework/graphics/linux/EditorViewX11.h"
#include "framework/graphics/linux/FramePacer.h"
#include "plugin/Ombrevallis.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>

namespace ovtest {

inline void prepareEnvironment() {
    useEditorTestDataForTheProgram("ombrevallis-window-test");
    ombrevallis::editor::installEditor();
    iplug::InstallEditorViewX11();
}

struct PlugRelease {
    void operator()(Ombrevallis* p) const { p->release(); }
};
using PlugPtr = std::unique_ptr<Ombrevallis, PlugRelease>;

inline PlugPtr makePlug() {
    PlugPtr plug(iplug::MakePlug(iplug::InstanceInfo{}));
    static_cast<Steinberg::Vst::IComponent*>(plug.get())->initialize(nullptr);
    return plug;
}

inline iplug::EditorViewX11& x11(Steinberg::IPlugView& view) { return static_cast<iplug::EditorViewX11&>(view); }

/// Runs the loop until the editors' frames rest no longer (a slow frame makes the next one wait as
/// long as it took) and a tick has come since, so that a frame due has been drawn (at most 5 s).
inline void runUntilFramesRest(PollRunLoop& runLoop) {
    using Clock = iplug::igraphics::FramePacer::Clock;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
    do runLoop.runFor(20);
    while (iplug::igraphics::FramePacer::Shared().RestUntil() + std::chrono::milliseconds(20) > Clock::now() &&
           Clock::now() < end);
}

/// A window test with the editor and its view installed (skipped without a display).
class EditorWindowFixture : public X11WindowTest {
protected:
    void SetUp() override {
        X11WindowTest::SetUp();
        if (!IsSkipped()) prepareEnvironment();
    }
};

/// A window test that keeps one plug-in and the view it opens; at the end the view is closed, the
/// plug-in's saved presets removed from the data folder and the plug-in released.
class PluginWindowFixture : public EditorWindowFixture {
protected:
    void TearDown() override {
        releasePlugin();
        X11WindowTest::TearDown();
    }
    /// Removes the view from its window and releases it.
    void closeView() {
        if (!view) return;
        view->removed();
        view->setFrame(nullptr);
        view.reset();
    }
    /// Closes the view, removes the presets the plug-in saved and releases the plug-in.
    void releasePlugin() {
        closeView();
        if (plug)
            for (const auto& preset : plug->savedPresets()) std::filesystem::remove(preset.path);
        plug.reset();
    }

    PlugPtr plug;
    ViewPtr view;
};

}  // namespace ovtest
