#pragma once
// Our own extension of the editor view for tools (the snapshot tool): the same view, opened on the
// offscreen backend instead of a host window, so that no display is needed. A tool asks the view
// for it with queryInterface(IOffscreenEditorView_iid).

#include "pluginterfaces/base/funknown.h"

namespace iplug {

#pragma GCC diagnostic push
// VST3 interfaces end their life through release(), not through a virtual destructor.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class IOffscreenEditorView : public Steinberg::FUnknown {
public:
    /// Opens the editor as attached() does, drawing offscreen. removed() closes it.
    virtual Steinberg::tresult PLUGIN_API attachOffscreen() = 0;
    /// Draws a frame and gives its size in pixels; copies its pixels (RGBA, top row first) into rgba
    /// when capacity (bytes) holds them all.
    virtual Steinberg::tresult PLUGIN_API readFrame(Steinberg::uint8* rgba, Steinberg::int32 capacity,
                                                    Steinberg::int32* width, Steinberg::int32* height) = 0;
    static const Steinberg::FUID iid;
};
DECLARE_CLASS_IID(IOffscreenEditorView, 0x4F564564, 0x69746F72, 0x4F666673, 0x63726565)

#pragma GCC diagnostic pop

}  // namespace iplug
