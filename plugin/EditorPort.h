#pragma once
// The editor's one way to the plug-in: what its controls read, take and set, and nothing else.
// Parameter gestures go through the framework's editor delegate, as every control's do; the rest of
// what the editor asks and tells goes through here. The plug-in class implements it. The other way,
// the editor library installs its hooks once: what the plug-in tells an editor, and the calls the
// plug-in makes on an open editor's drawing surface. Main thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dsp/Width.h"
#include "plugin/Accents.h"
#include "plugin/EditorSize.h"
#include "plugin/SmootherAnalyzerReading.h"

namespace iplug {
class IEditorDelegate;
}

namespace iplug::igraphics {
class IGraphics;
}

namespace fernhollow::updates {
class UpdateCheck;
}

namespace ombrevallis::plugin {

/// What the Width panel's status pair is made from.
struct WidthReadoutState {
    int outputChannels = 2;
    fernhollow::dsp::Width::Mode chosen = fernhollow::dsp::Width::Mode::kAuto;  // the Width Mode parameter
    fernhollow::dsp::Width::Decision decided = fernhollow::dsp::Width::Decision::kUndecided;
};

class EditorPort {
public:
    /// The delegate the editor's surface and controls talk to for parameters and gestures.
    virtual iplug::IEditorDelegate& editorDelegate() = 0;
    /// The open editor's surface, null while none is open.
    virtual iplug::igraphics::IGraphics* editorSurface() const = 0;

    /// A parameter's current real value.
    virtual double param(int index) const = 0;

    /// The analyzer's bands and the Smoother's cut, for the smoother display.
    virtual SmootherAnalyzerReading analyzerReading() const = 0;
    /// Changes whenever analyzerReading may give something new.
    virtual std::uint64_t analyzerReadingKey() const = 0;

    /// The gain reduction (dB) and the output peak (linear) raised since the last take, reset to 0.
    virtual float takeReductionPeak() = 0;
    virtual float takeOutputPeak() = 0;

    // The Smoother panel: the DELTA latch, the max cut readout (dB), the node its controls share.
    virtual bool deltaListening() const = 0;
    virtual void setDeltaListening(bool on) = 0;
    virtual float maxCut() const = 0;
    /// The selected node, one for every node control of the plug-in's editors.
    virtual int& nodeSelection() = 0;

    // The preset bar: names in listing order, and load, save and delete by name.
    virtual std::vector<std::string> presetNames() const = 0;
    virtual std::string presetName() const = 0;
    virtual bool presetModified() const = 0;
    virtual void loadPresetNamed(const std::string& name) = 0;
    virtual void savePresetNamed(const std::string& name) = 0;
    virtual void removePresetNamed(const std::string& name) = 0;

    // Accent.
    /// The current accent colour ("DAW color" follows the track).
    virtual Rgb resolvedAccentRgb() const = 0;
    virtual int accentChoice() const = 0;
    /// Takes another accent (kept inside the table); the editor is rebuilt at the next idle tick.
    virtual void setAccentIndex(int index) = 0;

    // Scale.
    /// The current editor scale (1 = 880 x 628 points).
    virtual float editorScale() const = 0;
    /// Resizes an open editor to a scale; without an editor nothing changes.
    virtual void applyEditorScale(float scale) = 0;
    /// The stored editor size (host units) and the last window scale seen, for a new editor's scale.
    virtual EditorSize storedEditorSize() const = 0;
    virtual float lastWindowScale() const = 0;

    /// The track label the header title shows (empty: the product's name).
    virtual const char* trackLabelShown() const = 0;
    /// The update check the update pill shows; it outlives every editor of the instance.
    virtual fernhollow::updates::UpdateCheck* updates() const = 0;
    /// What the Width panel's status pair is made from.
    virtual WidthReadoutState widthReadout() const = 0;

protected:
    ~EditorPort() = default;
};

/// The editor's side: the plug-in says what changed and the editor updates its own controls. A hook
/// left empty does nothing; without any an instance has no editor.
struct EditorHooks {
    using IGraphics = iplug::igraphics::IGraphics;
    /// The drawing surface at the stored size's scale (owned by the framework).
    IGraphics* (*makeGraphics)(EditorPort&) = nullptr;
    /// Attaches the whole editor to an empty surface.
    void (*layout)(EditorPort&, IGraphics&) = nullptr;
    /// The header title shows the track's label (empty: the product's name).
    void (*showTrackLabel)(IGraphics&, const char* label) = nullptr;
    /// The status line shows the text, amber while there is a latency; false without a status line.
    bool (*showStatus)(IGraphics&, const std::string& text, bool latency) = nullptr;
    /// The meters take the peaks the audio thread raised since the last tick.
    void (*feedMeters)(EditorPort&, IGraphics&) = nullptr;
    /// A parameter changed: the LOOKAHEAD pill and its hint, the shades over the stages.
    void (*parameterChanged)(EditorPort&, IGraphics&, int paramIdx) = nullptr;
};

/// What the plug-in asks of an open editor's drawing surface. Until every call is installed no
/// surface counts as open.
struct SurfaceCalls {
    using IGraphics = iplug::igraphics::IGraphics;
    float (*platformScale)(const IGraphics&) = nullptr;
    float (*drawScale)(const IGraphics&) = nullptr;
    /// The surface's size in points at draw scale 1.
    EditorSize (*size)(const IGraphics&) = nullptr;
    /// The base size drawn at a scale; `toHost` also asks the host for the window's new size.
    void (*resize)(IGraphics&, float drawScale, bool toHost) = nullptr;
    /// A text entry or menu is open, or a control holds the mouse.
    bool (*busy)(const IGraphics&) = nullptr;
    void (*removeControls)(IGraphics&) = nullptr;
    /// Every control draws again.
    void (*redraw)(IGraphics&) = nullptr;
    /// An OK box; a Yes/No box whose Yes runs `onYes` when it is answered.
    void (*tell)(IGraphics&, const char* message, const char* title) = nullptr;
    void (*ask)(IGraphics&, const char* message, const char* title, std::function<void()> onYes) = nullptr;

    bool complete() const {
        return platformScale && drawScale && size && resize && busy && removeControls && redraw && tell && ask;
    }
};

/// For every instance, before any editor opens.
void installEditorHooks(const EditorHooks& hooks);
void installSurfaceCalls(const SurfaceCalls& calls);
const EditorHooks& editorHooks();
const SurfaceCalls& surfaceCalls();

}  // namespace ombrevallis::plugin
