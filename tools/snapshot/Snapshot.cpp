#include "tools/snapshot/Snapshot.h"

#include "framework/graphics/linux/IOffscreenEditorView.h"
#include "plugin/EditorSize.h"
#include "tools/vst3host/Host.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cmath>

namespace ombrevallis::snapshot {

using namespace Steinberg;
using ombrevallis::plugin::kEditorBaseHeight;
using ombrevallis::plugin::kEditorBaseWidth;

namespace {

// Releases an interface when it goes out of scope.
template <class I>
struct Held {
    I* ptr = nullptr;
    ~Held() {
        if (ptr) ptr->release();
    }
};

}  // namespace

bool renderEditor(const Options& options, Image& image, std::string& error) {
    if (!(options.scale > 0.0f) || !(options.contentScale > 0.0f)) {
        error = "the scales must be positive";
        return false;
    }
    vst3host::Host host;
    // The module stays mapped until the process ends, so a leak check at exit still sees its libraries.
    if (!host.open(options.bundle, true, error, vst3host::Module::Unload::AtExit)) return false;

    Held<IPlugView> view{host.instance->controller()->createView(Vst::ViewType::kEditor)};
    if (!view.ptr) {
        error = "the plug-in offers no editor view";
        return false;
    }
    if (options.contentScale != 1.0f) {
        Held<IPlugViewContentScaleSupport> scaling;
        if (view.ptr->queryInterface(IPlugViewContentScaleSupport_iid, reinterpret_cast<void**>(&scaling.ptr)) ==
            kResultOk)
            scaling.ptr->setContentScaleFactor(options.contentScale);
    }
    Held<iplug::IOffscreenEditorView> offscreen;
    if (view.ptr->queryInterface(iplug::IOffscreenEditorView_iid, reinterpret_cast<void**>(&offscreen.ptr)) !=
            kResultOk ||
        offscreen.ptr->attachOffscreen() != kResultOk) {
        error = "the editor cannot open offscreen";
        return false;
    }

    // The host resizes the editor's window to the wanted scale, after asking what fits.
    ViewRect rect(0, 0, static_cast<int32>(std::lround(float(kEditorBaseWidth) * options.scale * options.contentScale)),
                  static_cast<int32>(std::lround(float(kEditorBaseHeight) * options.scale * options.contentScale)));
    view.ptr->checkSizeConstraint(&rect);
    view.ptr->onSize(&rect);
    // One idle tick of the plug-in, as a host's run loop gives it: the status line gets its text.
    host.runLoop.fireTimers();

    int32 width = 0;
    int32 height = 0;
    bool ok = offscreen.ptr->readFrame(nullptr, 0, &width, &height) == kResultOk && width > 0 && height > 0;
    if (ok) {
        image.width = width;
        image.height = height;
        image.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u, 0);
        ok = offscreen.ptr->readFrame(image.rgba.data(), static_cast<int32>(image.rgba.size()), &width, &height) ==
             kResultOk;
    }
    if (!ok) error = "the editor drew no frame";
    view.ptr->removed();
    return ok;
}

bool writePng(const Image& image, const std::string& path) {
    if (image.width <= 0 || image.height <= 0) return false;
    return stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) != 0;
}

}  // namespace ombrevallis::snapshot
