#pragma once
// The editor window's size rule: limits 660 × 471 to 1760 × 1256 (the upper ones grow with a
// platform scale above 1) and the fixed aspect 880 / 628.

namespace ombrevallis::plugin {

inline constexpr int kEditorBaseWidth = 880;
inline constexpr int kEditorBaseHeight = 628;
inline constexpr int kEditorMinWidth = 660;
inline constexpr int kEditorMinHeight = 471;
inline constexpr int kEditorMaxWidth = 1760;
inline constexpr int kEditorMaxHeight = 1256;
inline constexpr float kEditorAspect = float(kEditorBaseWidth) / float(kEditorBaseHeight);
inline constexpr float kEditorMinScale = float(kEditorMinWidth) / float(kEditorBaseWidth);  // 0.75
inline constexpr float kEditorMaxScale = float(kEditorMaxWidth) / float(kEditorBaseWidth);  // 2

struct EditorSize {
    int width = 0;
    int height = 0;
    bool operator==(const EditorSize&) const = default;
};

/// A window or platform scale that is not positive and finite counts as 1.
float sanitisedScale(float scale);

/// Single precision to the nearest integer, halves away from zero; saturates at the int range
/// and gives 0 for a value that is not a number, so no conversion is undefined.
int nearestInt(float x);

/// The upper window limits at a platform scale.
EditorSize editorMaxSize(float platformScale);

/// The draw scale of a window of `size` (host units) at a window scale: the smaller of its height over
/// 628 points and its width over 880, so the whole editor shows. The scale is taken as given (a zero one
/// divides to infinity).
float editorDrawScale(EditorSize size, float windowScale = 1.0f);

/// Fits a requested window size (host units, single precision) to the limits and the aspect.
/// The request is clamped before it becomes an integer, so any float is safe.
EditorSize fitEditorSize(float width, float height, float platformScale);

}  // namespace ombrevallis::plugin
