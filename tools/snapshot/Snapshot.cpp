/*
 * Renders the plug-in's editor to an RGBA image and saves it as PNG. `renderEditor` drives the
 * whole path: it loads the bundle through a `Host`, optionally patches an accent into the saved
 * state, sets parameters, then creates the editor view and attaches it through the offscreen
 * extension. It then sizes the view, optionally plays a test signal, fires one round of timers and
 * reads the frame. `writePng` stores that frame, and `writeReviewPictures` repeats both for a
 * fixed list of cases, each with its own freshly loaded host.
 */
#include "tools/snapshot/Snapshot.h"

#include "framework/graphics/linux/IOffscreenEditorView.h"
#include "plugin/EditorSize.h"
#include "plugin/Parameters.h"
#include "tools/vst3host/Host.h"
#include "tools/vst3host/Render.h"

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
    // Owned reference: set only from a call that already counted one (createView, queryInterface),
    // so the destructor's single release balances it.
    I* ptr = nullptr;
    ~Held() {
        if (ptr) ptr->release();
    }
};

}  // namespace

bool renderEditor(const Options& options, Image& image, std::string& error) {
    // Written as negated comparisons so that NaN, which fails every comparison, is rejected along
    // with zero and negatives.
    if (!(options.scale > 0.0f) || !(options.contentScale > 0.0f)) {
        error = "the scales must be positive";
        return false;
    }
    // The host is local, so each call loads the module and creates a new instance; its destructor
    // tears down instance, run loop leftovers and module in that order on every return below.
    vst3host::Host host;
    // The module stays mapped until the process ends, so a leak check at exit still sees its libraries.
    if (!host.open(options.bundle, true, error, vst3host::Module::Unload::AtExit)) return false;
    vst3host::Instance& instance = *host.instance;
    if (options.accent >= 0) {
        // The accent is the third int32 of the state chunk (little-endian).
        auto state = instance.saveState();
        // Bytes 8 to 11 are overwritten below, so a chunk shorter than 12 bytes cannot hold the
        // accent.
        if (!state || state->size() < 12) {
            error = "the plug-in gave no state to set the accent in";
            return false;
        }
        // Low byte first: accent 4 becomes 04 00 00 00 at offsets 8, 9, 10, 11; negative accents
        // never reach here.
        for (int i = 0; i < 4; ++i)
            (*state)[8 + std::size_t(i)] = static_cast<std::uint8_t>(static_cast<unsigned>(options.accent) >> (8 * i));
        if (instance.loadState(*state) != kResultOk) {
            error = "the plug-in refused the state with the accent";
            return false;
        }
    }
    // Set on the controller before the view exists; the result of each call is not looked at.
    for (const auto& [id, value] : options.settings) instance.setNormalized(id, value);

    // A null from createView is handled below; otherwise Held releases the view on every return.
    Held<IPlugView> view{host.instance->controller()->createView(Vst::ViewType::kEditor)};
    if (!view.ptr) {
        error = "the plug-in offers no editor view";
        return false;
    }
    // Only applied when the view offers the scaling interface; the size below multiplies by the
    // content scale either way.
    if (options.contentScale != 1.0f) {
        Held<IPlugViewContentScaleSupport> scaling;
        if (view.ptr->queryInterface(IPlugViewContentScaleSupport_iid, reinterpret_cast<void**>(&scaling.ptr)) ==
            kResultOk)
            scaling.ptr->setContentScaleFactor(options.contentScale);
    }
    // The `||` short-circuits, so attachOffscreen is called only after the query succeeded and
    // filled the pointer.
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
    // The view may adjust the rectangle in place; onSize receives the adjusted one, not the
    // requested one.
    view.ptr->checkSizeConstraint(&rect);
    view.ptr->onSize(&rect);
    // Runs after the editor is attached, and with the same parameter settings as the controller
    // got above.
    if (options.signalSeconds > 0.0) {
        // Played with the editor open, so that the plug-in publishes the spectrum and the meters.
        vst3host::RenderOptions render;
        render.settings.assign(options.settings.begin(), options.settings.end());
        const vst3host::Channels input = vst3host::testSignal(render.config.sampleRate, options.signalSeconds, 2, -1.0);
        vst3host::Channels output;
        vst3host::RenderReport report;
        // The rendering's own error text is passed straight to the caller.
        if (!vst3host::renderBuffers(instance, host.runLoop, input, output, render, report, error)) return false;
    }
    // One idle tick of the plug-in, as a host's run loop gives it: the status line gets its text.
    host.runLoop.fireTimers();

    int32 width = 0;
    int32 height = 0;
    // The first call passes no buffer and only asks for the frame size; a zero or negative size
    // counts as no frame.
    bool ok = offscreen.ptr->readFrame(nullptr, 0, &width, &height) == kResultOk && width > 0 && height > 0;
    if (ok) {
        image.width = width;
        image.height = height;
        // Multiplied in size_t so large frames do not overflow int: 1000 x 500 gives 2,000,000
        // zeroed bytes, four per pixel.
        image.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u, 0);
        ok = offscreen.ptr->readFrame(image.rgba.data(), static_cast<int32>(image.rgba.size()), &width, &height) ==
             kResultOk;
    }
    if (!ok) error = "the editor drew no frame";
    // Reached on both success and a failed read, before Held releases the offscreen interface and
    // the view.
    view.ptr->removed();
    return ok;
}

bool writePng(const Image& image, const std::string& path) {
    // An empty image is refused before stb sees it; the row stride is four bytes per pixel with no
    // padding.
    if (image.width <= 0 || image.height <= 0) return false;
    return stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) != 0;
}

// Stops at the first failure, so pictures already written stay in the folder; the folder itself is
// not created here.
bool writeReviewPictures(const std::string& bundle, const std::string& folder, std::string& error) {
    constexpr auto kBypassId = static_cast<unsigned int>(ombrevallis::plugin::kBypass);
    constexpr auto kSmootherActiveId = static_cast<unsigned int>(ombrevallis::plugin::kSmootherActive);
    struct Picture {
        const char* name;
        float scale;
        int accent;
        std::vector<std::pair<unsigned int, double>> settings;
    };
    // An accent of -1 leaves the state untouched, and an empty settings list leaves every
    // parameter as the new instance has it.
    const Picture pictures[] = {
        {"editor-1x", 1.0f, -1, {}},
        {"editor-2x", 2.0f, -1, {}},
        {"editor-accent", 1.0f, 4, {}},
        {"editor-smoother-off", 1.0f, -1, {{kSmootherActiveId, 0.0}}},
        {"editor-bypass", 1.0f, -1, {{kBypassId, 1.0}}},
    };
    for (const Picture& p : pictures) {
        Options options;
        options.bundle = bundle;
        options.scale = p.scale;
        options.accent = p.accent;
        options.settings = p.settings;
        // Every picture plays the same 1.5 seconds of signal, so the spectrum and meters are
        // filled alike.
        options.signalSeconds = 1.5;
        Image image;
        if (!renderEditor(options, image, error)) {
            // Prefixed with the picture's name so the caller can tell which case failed.
            error = std::string(p.name) + ": " + error;
            return false;
        }
        const std::string path = folder + "/" + p.name + ".png";
        if (!writePng(image, path)) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace ombrevallis::snapshot
