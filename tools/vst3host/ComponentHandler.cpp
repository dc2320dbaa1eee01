/*
 * Records the controller's edit gestures and restart requests so the host can inspect them
 * afterwards, and forwards each restart to an optional callback. `Instance` sets that callback to
 * its own restart handling.
 */
#include "tools/vst3host/ComponentHandler.h"

namespace ombrevallis::vst3host {

using namespace Steinberg;

tresult PLUGIN_API ComponentHandler::beginEdit(Vst::ParamID id) {
    edits.push_back({EditKind::Begin, id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue valueNormalized) {
    edits.push_back({EditKind::Perform, id, valueNormalized});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(Vst::ParamID id) {
    edits.push_back({EditKind::End, id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
    // Recorded before the callback runs, so the list holds the request even if the callback reacts
    // to it.
    restarts.push_back(flags);
    if (onRestart) onRestart(flags);
    return kResultOk;
}

}  // namespace ombrevallis::vst3host
