#pragma once
// What the editor's window tests share: the editor and its view installed as the module does, over
// a data folder of the test program's own, and the plug-in they open.

#include "tests/support/EditorTestData.h"
#include "editor/Editor.h"
#include "framework/graphics/linux/EditorViewX11.h"
#include "plugin/Ombrevallis.h"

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

}  // namespace ovtest
