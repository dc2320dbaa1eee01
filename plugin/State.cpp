// The state chunk: accent, editor size, preset name and mark, the 45 values, host bypass.

#include <cmath>
#include <new>

#include "framework/core/IByteChunk.h"

#include "plugin/EditorSize.h"
#include "plugin/Ombrevallis.h"
#include "plugin/StateChunk.h"

using namespace ombrevallis::plugin;

bool Ombrevallis::SerializeState(iplug::IByteChunk& chunk) const {
    try {
        std::vector<std::uint8_t> bytes;
        appendInt32(bytes, kStateTag);
        appendInt32(bytes, kStateVersion);
        appendInt32(bytes, accentIndex.load());
        const EditorSize size = storedEditorSizeInPoints();
        appendInt32(bytes, size.width);
        appendInt32(bytes, size.height);
        std::string name;
        {
            std::lock_guard lock(presetMutex);
            name = currentPresetName.c_str();  // up to the first zero byte
        }
        appendInt32(bytes, static_cast<std::int32_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        appendInt32(bytes, modifiedSinceSnapshot || modifiedBase ? 1 : 0);
        appendInt32(bytes, kParameterCount);
        for (int i = 0; i < kParameterCount; ++i) appendFloat64(bytes, param(i));
        appendInt32(bytes, GetBypassed() ? 1 : 0);
        return chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size())) > 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int Ombrevallis::UnserializeState(const iplug::IByteChunk& chunk, int startPos) {
    const auto header = readStateHeader(chunk.GetData(), chunk.Size(), startPos);
    if (!header) {
        // A chunk of bare values is read only when the bypass flag after them is there as well,
        // so that a cut chunk changes nothing.
        if (!chunk.Fits(startPos, 8 * std::int64_t{kParameterCount} + 4)) return -1;
        return UnserializeParams(chunk, startPos);
    }
    // A chunk cut inside its values changes nothing.
    if (!stateValuesFit(*header, chunk.Size())) return -1;

    setAccentIndex(header->accent);

    int width = header->width;
    int height = header->height;
    if (width > 0 && height > 0 && std::fabs(float(width) / float(height) - kEditorAspect) > 0.01f) {
        width = kEditorBaseWidth;
        height = kEditorBaseHeight;
    }
    storedEditorWidth = width;
    if (GetUI() == nullptr && width > 0 && height > 0) {
        // The next editor opens at this size; the open editor is not resized here.
        const float scale = sanitisedScale(windowScale);
        const EditorSize fitted = fitEditorSize(float(width) * scale, float(height) * scale, scale);
        SetEditorSize(fitted.width, fitted.height);
    }

    for (int i = 0; i < kParameterCount; ++i) GetParam(i)->SetToDefault();
    const std::uint8_t* values = chunk.GetData() + header->valuesStart;
    for (int i = 0; i < std::min(header->count, kParameterCount); ++i) {
        // A value that is not finite leaves its parameter at the default.
        const double v = readFloat64(values + 8 * i);
        if (std::isfinite(v)) GetParam(i)->Set(v);
    }

    {
        std::lock_guard lock(presetMutex);
        currentPresetName = header->name;
    }
    modifiedBase = header->modified;
    presetSnapshot.clear();
    modifiedSinceSnapshot = false;
    retakeSnapshot.store(true);

    for (int i = 0; i < kParameterCount; ++i) {
        OnParamChange(i, iplug::kPresetRecall, -1);
        OnParamChangeUI(i, iplug::kPresetRecall);
    }
    return static_cast<int>(header->valuesStart + 8 * std::int64_t{header->count});
}
