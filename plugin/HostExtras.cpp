// Host extras: REAPER's track name, number and colour, the VST3 channel context, the PreSonus
// gain-reduction query, and the accent colour.

#include <cmath>
#include <cstdint>

#include "plugin/Ombrevallis.h"

using namespace ombrevallis::plugin;
using namespace Steinberg;

namespace {

// REAPER answers numbers as doubles; a value outside the int range (or not a number) must not
// reach an undefined conversion.
int truncatedInt(double v) {
    // NaN is the only value that compares unequal to itself, so NaN gives 0.
    if (!(v == v)) return 0;
    // Values at or beyond the limits are clamped, so 3e9 gives 2147483647. Values inside the range
    // truncate toward zero, so -2.7 gives -2.
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

// REAPER writes the track name without a size limit: ask into a generous zeroed buffer.
constexpr int kTrackNameBytes = 4096;

}  // namespace

// When the host offers REAPER's interface, the three REAPER functions are looked up by name, and
// any of them may come back null. Each caller checks the pointers it needs. The framework's
// initialize runs in every case.
tresult PLUGIN_API Ombrevallis::initialize(FUnknown* context) {
    if (context != nullptr) {
        void* found = nullptr;
        if (context->queryInterface(IReaperHostApplication::iid, &found) == kResultOk && found != nullptr) {
            reaperHost = static_cast<IReaperHostApplication*>(found);
            getSetMediaTrackInfoString = reinterpret_cast<reaper::GetSetMediaTrackInfoStringFn>(
                reaperHost->getReaperApi("GetSetMediaTrackInfo_String"));
            getMediaTrackInfoValue =
                reinterpret_cast<reaper::GetMediaTrackInfoValueFn>(reaperHost->getReaperApi("GetMediaTrackInfo_Value"));
            colorFromNative = reinterpret_cast<reaper::ColorFromNativeFn>(reaperHost->getReaperApi("ColorFromNative"));
        }
    }
    return IPlugVST3::initialize(context);
}

// Each of the three extra interfaces takes a reference before its pointer is handed out. Every
// other id goes to the base class, which shares the one count through addRef and release.
tresult PLUGIN_API Ombrevallis::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, Presonus::IGainReductionInfo::iid)) {
        addRef();
        *obj = static_cast<Presonus::IGainReductionInfo*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Vst::IMidiMapping::iid)) {
        addRef();
        *obj = static_cast<Vst::IMidiMapping*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Vst::ChannelContext::IInfoListener::iid)) {
        addRef();
        *obj = static_cast<Vst::ChannelContext::IInfoListener*>(this);
        return kResultOk;
    }
    return SingleComponentEffect::queryInterface(iid, obj);
}

uint32 PLUGIN_API Ombrevallis::addRef() { return SingleComponentEffect::addRef(); }

uint32 PLUGIN_API Ombrevallis::release() { return SingleComponentEffect::release(); }

double PLUGIN_API Ombrevallis::getGainReductionValueInDb() {
    // While bypassed the answer is 0 and the stored peak is not taken.
    if (GetBypassed() || param(kBypass) >= 0.5) return 0.0;
    // The largest reduction since the previous query; the next peak starts from the latest block's.
    const float peak = hostReductionPeak.exchange(blockReduction.load(std::memory_order_relaxed));
    // The peak holds reduction as a positive dB amount and the host expects a negative gain, so
    // 3.5 becomes -3.5.
    return -static_cast<double>(peak);
}

void* Ombrevallis::reaperTrack() const { return reaperHost != nullptr ? reaperHost->getReaperParent(1) : nullptr; }

// REAPER's own name and number come first: track 3 named "Vox" gives "#3: Vox" and an unnamed
// track 3 gives "#3". When REAPER is absent or the name query fails, the channel context's name is
// used, and without one the label stays empty.
void Ombrevallis::trackLabel(WDL_String& out) const {
    out.Set("");
    if (reaperHost != nullptr && getSetMediaTrackInfoString != nullptr && getMediaTrackInfoValue != nullptr) {
        if (void* track = reaperTrack()) {
            char name[kTrackNameBytes] = {};
            if (getSetMediaTrackInfoString(track, "P_NAME", name, false)) {
                // The host may fill the whole buffer, so the last byte is forced to a terminator
                // before the name is formatted.
                name[kTrackNameBytes - 1] = '\0';
                const int number = truncatedInt(getMediaTrackInfoValue(track, "IP_TRACKNUMBER"));
                if (name[0] == '\0')
                    out.SetFormatted(32, "#%d", number);
                else
                    out.SetFormatted(560, "#%d: %s", number, name);
                return;
            }
        }
    }
    if (GetChannelName()[0] != '\0') out.SetFormatted(560, "#%d: %s", GetChannelIndex(), GetChannelName());
}

bool Ombrevallis::trackColour(int& red, int& green, int& blue) const {
    if (reaperHost != nullptr && getMediaTrackInfoValue != nullptr && colorFromNative != nullptr) {
        if (void* track = reaperTrack()) {
            const int colour = truncatedInt(getMediaTrackInfoValue(track, "I_CUSTOMCOLOR"));
            // REAPER sets this bit only when the track has a custom colour. The low 24 bits are
            // its native value, which ColorFromNative splits into red, green and blue.
            if ((colour & 0x1000000) != 0) {
                colorFromNative(colour & 0xFFFFFF, &red, &green, &blue);
                return true;
            }
        }
    }
    // The channel context's 0xAARRGGBB; alpha 0 means no colour.
    const auto channel = static_cast<std::uint32_t>(GetChannelColor());
    // Any non-zero alpha counts as a colour, so 0xFF3366CC gives red 51, green 102 and blue 204.
    if (channel >= 0x1000000u) {
        red = static_cast<int>((channel >> 16) & 0xFF);
        green = static_cast<int>((channel >> 8) & 0xFF);
        blue = static_cast<int>(channel & 0xFF);
        return true;
    }
    return false;
}

// The track colour is asked for only while the accent follows the DAW. Without one, accentColour
// receives an empty optional.
Rgb Ombrevallis::resolvedAccentRgb() const {
    const int index = accentIndex.load();
    std::optional<Rgb> track;
    if (index == kDawColourAccent) {
        Rgb c;
        if (trackColour(c.r, c.g, c.b)) track = c;
    }
    return accentColour(index, track);
}

void Ombrevallis::setAccentIndex(int index) {
    // The index is validated before it is stored. A relayout is requested only when the stored
    // value actually changes, so setting the same accent twice rebuilds nothing.
    if (accentIndex.exchange(validAccentIndex(index)) != validAccentIndex(index)) relayoutRequested.store(true);
}
