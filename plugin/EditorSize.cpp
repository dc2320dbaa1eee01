/*
 * Window size arithmetic: scales that are not positive and finite become 1, and floats are rounded
 * without overflow. The upper limits grow with the platform scale, and requests are fitted to the
 * limits and the aspect.
 */
#include "plugin/EditorSize.h"

#include <algorithm>
#include <cmath>

namespace ombrevallis::plugin {

float sanitisedScale(float scale) { return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f; }

int nearestInt(float x) {
    // x == x is false only for a NaN.
    if (!(x == x)) return 0;
    // The largest floats below 2^31 in magnitude.
    return static_cast<int>(std::round(std::fmax(std::fmin(x, 2147483520.0f), -2147483520.0f)));
}

EditorSize editorMaxSize(float platformScale) {
    const float s = sanitisedScale(platformScale);
    // The limits never shrink: at a scale of 1 or less they stay 1760 x 1256.
    if (s <= 1.0f) return {kEditorMaxWidth, kEditorMaxHeight};
    return {nearestInt(float(kEditorMaxWidth) * s), nearestInt(float(kEditorMaxHeight) * s)};
}

float editorDrawScale(EditorSize size, float windowScale) {
    return std::min(float(size.height) / (float(kEditorBaseHeight) * windowScale),
                    float(size.width) / (float(kEditorBaseWidth) * windowScale));
}

EditorSize fitEditorSize(float width, float height, float platformScale) {
    const EditorSize maxSize = editorMaxSize(platformScale);
    // A request that is not a number counts as too small.
    const auto clampTo = [](float v, int lo, int hi) {
        // The test is negated so that a NaN also takes the floor.
        if (!(v >= float(lo))) return lo;
        return v > float(hi) ? hi : nearestInt(v);
    };
    const int w = clampTo(width, kEditorMinWidth, maxSize.width);
    const int h = clampTo(height, kEditorMinHeight, maxSize.height);
    // A request that is too wide loses width, so 1000 x 600 gives 841 x 600. Otherwise the height
    // follows the width.
    if (float(w) / float(h) > kEditorAspect) return {nearestInt(float(h) * kEditorAspect), h};
    return {w, nearestInt(float(w) / kEditorAspect)};
}

}  // namespace ombrevallis::plugin
