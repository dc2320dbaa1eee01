// The 20 ms idle tick on the main thread: the work the audio thread and host calls only request.

#include <cstring>
#include <string>

#include "ombrevallis/Identity.h"
#include "plugin/Ombrevallis.h"

using namespace ombrevallis::plugin;

void Ombrevallis::OnIdle() {
    IGraphics* ui = openSurface();
    // A scale that is not positive and finite counts as 1: the editor's sizes divide by it.
    if (ui != nullptr) windowScale = sanitisedScale(surfaceCalls().platformScale(*ui));

    // "DAW color" follows the track colour: a change rebuilds the editor.
    if (accentIndex.load() == kDawColourAccent) {
        int red = 0, green = 0, blue = 0;
        const int colour = trackColour(red, green, blue) ? red * 65536 + green * 256 + blue : -1;
        if (colour != lastTrackColour) {
            lastTrackColour = colour;
            relayoutRequested.store(true);
        }
    }

    // Without an editor a relayout request is dropped: the next opening builds the controls anyway.
    // While a text entry or menu is open or a drag is under way it waits for a later tick, so no
    // control is deleted under the user's hands.
    const bool editorBusy = ui != nullptr && surfaceCalls().busy(*ui);
    if (!editorBusy && relayoutRequested.exchange(false) && ui != nullptr) {
        surfaceCalls().removeControls(*ui);
        if (mLayoutFunc) mLayoutFunc(ui);
        sendValuesToEditor();
        surfaceCalls().redraw(*ui);
    }

    WDL_String label;
    trackLabel(label);
    if (std::strcmp(label.Get(), shownTrackLabel.Get()) != 0) {
        shownTrackLabel.Set(label.Get());
        if (ui != nullptr && editorHooks().showTrackLabel != nullptr) editorHooks().showTrackLabel(*ui, label.Get());
    }

    runPendingSave();
    trackPresetModified();

    // While the host bypasses, the first block afterwards starts from cleared engines.
    if (GetBypassed()) resetRequested.store(true);

    // The flag is taken only when the latencies agree, so a tick that reports a change leaves a
    // pending flag and the next tick reports once more.
    const int wanted = wantedLatency();
    if (wanted != GetLatency() || latencyChanged.exchange(false)) {
        IPlugProcessor::SetLatency(wanted);
        IPlugVST3::SetLatency(wanted);
    }

    if (ui == nullptr) return;

    // Status line: product, version and latency (a middle dot between them, in UTF-8), amber while
    // there is a latency. An editor without a status line records nothing, so a status line built
    // later still receives the text.
    const int latency = GetLatency();
    const std::string status = std::string(ombrevallis::kProductName) + " " + kVersion + " \xC2\xB7 " +
                               std::to_string(latency) + " samples latency";
    if (status != statusText && editorHooks().showStatus != nullptr &&
        editorHooks().showStatus(*ui, status, latency >= 1))
        statusText = status;

    if (editorHooks().feedMeters != nullptr) editorHooks().feedMeters(*this, *ui);
}
