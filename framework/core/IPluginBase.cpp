/*
 * Makes one parameter per configured count and saves or restores their values as float64s in index
 * order. SerializeState and UnserializeState are the overridable entry points and by default just
 * forward to SerializeParams and UnserializeParams.
 */
#include "framework/core/IPluginBase.h"

#include "framework/core/IByteChunk.h"

#include <cmath>

namespace iplug {

IPluginBase::IPluginBase(const Config& config) : mConfig(config) {
    // A negative nParams makes no parameters instead of reaching reserve as a huge size.
    const int n = config.nParams > 0 ? config.nParams : 0;
    mParams.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) mParams.push_back(std::make_unique<IParam>());
    SetEditorSize(config.plugWidth, config.plugHeight);
}

IPluginBase::~IPluginBase() = default;

IParam* IPluginBase::GetParam(int paramIdx) {
    // A negative or too-large index gives null rather than reading outside the vector.
    return paramIdx >= 0 && paramIdx < NParams() ? mParams[static_cast<std::size_t>(paramIdx)].get() : nullptr;
}

const IParam* IPluginBase::GetParam(int paramIdx) const {
    return paramIdx >= 0 && paramIdx < NParams() ? mParams[static_cast<std::size_t>(paramIdx)].get() : nullptr;
}

bool IPluginBase::SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }

int IPluginBase::UnserializeState(const IByteChunk& chunk, int startPos) { return UnserializeParams(chunk, startPos); }

bool IPluginBase::SerializeParams(IByteChunk& chunk) const {
    for (const auto& param : mParams) {
        const double value = param->Value();
        if (chunk.Put(&value) == 0) return false;
    }
    // With no parameters, an empty chunk still counts as success.
    return chunk.Size() > 0 || mParams.empty();
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos) {
    // All values must fit before any is applied: a cut chunk changes nothing.
    if (!chunk.Fits(startPos, static_cast<std::int64_t>(sizeof(double)) * NParams())) return -1;
    int pos = startPos;
    for (const auto& param : mParams) {
        double value = 0.0;
        pos = chunk.Get(&value, pos);
        // A NaN or infinite stored value falls back to the parameter's default.
        if (std::isfinite(value))
            param->Set(value);
        else
            param->SetToDefault();
    }
    // Notifications come only after every value is set, so a handler never sees a half-recalled
    // set.
    for (int i = 0; i < NParams(); ++i) {
        OnParamChange(i, kPresetRecall, -1);
        OnParamChangeUI(i, kPresetRecall);
    }
    return pos;
}

}  // namespace iplug
