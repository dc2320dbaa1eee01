#pragma once
// A private data folder per test (the plug-in's preset folder lies inside it), an editor surface on
// the offscreen backend whose message boxes answer from a script, and a component handler that logs
// the host calls in order ("begin 3", "perform 3", "end 3"; the open editor's controls as
// "controls 3").

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "PluginHarness.h"
#include "editor/Editor.h"
#include "tests/support/TempFolder.h"
#include "framework/core/IByteChunk.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/MessageBoxOverlay.h"
#include "framework/graphics/OffscreenPlatform.h"

namespace ovtest {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class LoggingComponentHandler : public RecordingComponentHandler {
public:
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override {
        log.push_back("begin " + std::to_string(id));
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue) override {
        log.push_back("perform " + std::to_string(id));
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override {
        log.push_back("end " + std::to_string(id));
        return Steinberg::kResultOk;
    }

    /// What a host that tracks one gesture per parameter objects to in the log, in order: a value
    /// outside a gesture of its parameter, a gesture begun inside another of the same parameter, an
    /// end without a gesture, a gesture without a value, a gesture never ended.
    std::vector<std::string> gestureFaults() const {
        struct Gesture {
            bool open = false;
            bool performed = false;
        };
        std::map<std::string, Gesture> gestures;
        std::vector<std::string> faults;
        for (const std::string& entry : log) {
            const std::size_t space = entry.find(' ');
            const std::string kind = entry.substr(0, space);
            const std::string id = entry.substr(space + 1);
            Gesture& g = gestures[id];
            if (kind == "begin") {
                if (g.open) faults.push_back("nested begin " + id);
                g = {true, false};
            } else if (kind == "perform") {
                if (!g.open) faults.push_back("perform outside a gesture " + id);
                g.performed = true;
            } else if (kind == "end") {
                if (!g.open)
                    faults.push_back("end without begin " + id);
                else if (!g.performed)
                    faults.push_back("gesture without a value " + id);
                g = {};
            }
        }
        for (const auto& [id, g] : gestures)
            if (g.open) faults.push_back("gesture left open " + id);
        return faults;
    }

    std::vector<std::string> log;
};
#pragma GCC diagnostic pop

/// Files of a folder by name, with their bytes.
using FolderContents = std::map<std::string, std::string>;

using ovtest::readBytes;

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << file;
}

inline FolderContents contentsOf(const std::filesystem::path& folder) {
    FolderContents files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        files[entry.path().filename().string()] = entry.is_regular_file() ? readBytes(entry.path()) : "<folder>";
    return files;
}

/// Sets XDG_DATA_HOME to a fresh folder for the test's life and puts it back afterwards.
class DataFolder {
public:
    DataFolder() {
        if (const char* old = std::getenv("XDG_DATA_HOME")) previous = old;
        std::string pattern = (std::filesystem::temp_directory_path() / "ombrevallis-preset-ops.XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    }
    ~DataFolder() {
        ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    std::filesystem::path presets() const { return root / "Ombrevallis" / "Presets"; }

    std::filesystem::path root;
    std::string previous;
};

/// An open editor without a window: the surface on the offscreen backend, attached to the plug-in,
/// with every value sent to the controls logged into `log`.
class MessageBoxEditor {
public:
    MessageBoxEditor(Ombrevallis& p, std::vector<std::string>& log) : plug(p) {
        ombrevallis::editor::installSurface();
        ui.reset(iplug::igraphics::MakeGraphics(plug, 880, 628));
        auto offscreen = std::make_unique<iplug::igraphics::OffscreenPlatform>();
        platform = offscreen.get();
        EXPECT_TRUE(offscreen->IsValid()) << offscreen->GetError();
        ui->AttachPlatform(std::move(offscreen));
        plug.AttachUI(ui.get(), nullptr, [&log](int i, double) { log.push_back("controls " + std::to_string(i)); });
        if (plug.mLayoutFunc) plug.LayoutUI(ui.get());
    }
    ~MessageBoxEditor() { close(); }

    /// The editor closes; the surface stays so that a test can see nothing more was shown. A box
    /// still up takes its cancel answer, as when the editor view deletes the surface.
    void close() {
        if (plug.GetUI() != ui.get()) return;
        plug.DetachUI();
        ui->CancelMessageBoxes();
    }

    /// Answers the box that is up with one click on the button of that answer; false when no box
    /// with such a button is up.
    bool click(iplug::igraphics::EMsgBoxResult answer) {
        const iplug::igraphics::MessageBoxOverlay* box = ui->GetMessageBox();
        if (box == nullptr) return false;
        const auto& buttons = box->Buttons().buttons;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i].second != answer) continue;
            const iplug::igraphics::IRECT r = box->ButtonRect(static_cast<int>(i));
            ui->OnMouseDown(r.MW(), r.MH(), iplug::igraphics::IMouseMod(true));
            ui->OnMouseUp(r.MW(), r.MH(), iplug::igraphics::IMouseMod(true));
            return true;
        }
        return false;
    }
    void key(int vk) {
        iplug::igraphics::IKeyPress press;
        press.VK = vk;
        ui->OnKeyDown(press);
    }

    /// Messages shown, as "title|message".
    std::vector<std::string> messages() const {
        std::vector<std::string> shown;
        for (const auto& call : platform->GetMessageBoxCalls()) shown.push_back(call.title + "|" + call.message);
        return shown;
    }

    Ombrevallis& plug;
    std::unique_ptr<iplug::igraphics::IGraphics> ui;
    iplug::igraphics::OffscreenPlatform* platform = nullptr;
};

/// The plug-in's state chunk, as a preset stores it.
inline std::vector<std::uint8_t> stateOf(const Ombrevallis& plug) {
    iplug::IByteChunk chunk;
    EXPECT_TRUE(plug.SerializeState(chunk));
    return {chunk.GetData(), chunk.GetData() + chunk.Size()};
}

}  // namespace ovtest
