#pragma once

#include "framework/core/Config.h"
#include "framework/core/IEditorDelegate.h"
#include "framework/core/IParam.h"

#include <memory>
#include <vector>

namespace iplug {

class IByteChunk;

/// The parameter set and the state hooks. The parameters are made here (uninitialised; the
/// plug-in's constructor calls their Init functions) and live as long as the object.
class IPluginBase : public IEditorDelegate {
public:
    explicit IPluginBase(const Config& config);
    ~IPluginBase() override;

    IParam* GetParam(int paramIdx) override;
    const IParam* GetParam(int paramIdx) const override;
    int NParams() const override { return static_cast<int>(mParams.size()); }

    /// Appends the whole state; by default every parameter's value (SerializeParams).
    virtual bool SerializeState(IByteChunk& chunk) const;
    /// Reads the state from startPos; returns the position after it, or -1. By default
    /// UnserializeParams.
    virtual int UnserializeState(const IByteChunk& chunk, int startPos);

    /// Appends one float64 per parameter in index order.
    bool SerializeParams(IByteChunk& chunk) const;
    /// Reads one float64 per parameter in index order from startPos and sets each by the
    /// set-value rule (a value that is not finite sets the default); the other state is left
    /// alone. Nothing changes unless all values fit. Then every parameter is notified with
    /// kPresetRecall (OnParamChange, then OnParamChangeUI). Returns the position after the last
    /// value, or -1.
    int UnserializeParams(const IByteChunk& chunk, int startPos);

    const Config& GetConfig() const { return mConfig; }

private:
    Config mConfig;
    std::vector<std::unique_ptr<IParam>> mParams;
};

}  // namespace iplug
