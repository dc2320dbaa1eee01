/*
 * Gives editor tests an IGraphics over real parameters without a window, and records what the
 * editor sends to the host. ParamDelegate owns the parameters and appends a text line to log for
 * each begin, perform, end and resize call. EditorSurface builds its graphics over that delegate
 * on the offscreen platform, with resource folders and both Roboto fonts, and an event clock that
 * reads nowMs. render draws a frame and copies its pixels. at and maxChannel read only that copy,
 * so they need a render first; before it both width and height are zero.
 */
#include "EditorFixture.h"

#include <cstdio>

namespace ovtest {

iplug::IParam& ParamDelegate::add() {
    params.push_back(std::make_unique<iplug::IParam>());
    return *params.back();
}

iplug::IParam* ParamDelegate::GetParam(int paramIdx) {
    // An index out of range gives nullptr here, while the text, label and send methods below use
    // at() and throw std::out_of_range instead.
    return paramIdx >= 0 && paramIdx < NParams() ? params[static_cast<std::size_t>(paramIdx)].get() : nullptr;
}

const iplug::IParam* ParamDelegate::GetParam(int paramIdx) const {
    return paramIdx >= 0 && paramIdx < NParams() ? params[static_cast<std::size_t>(paramIdx)].get() : nullptr;
}

std::string ParamDelegate::GetParamDisplayText(int paramIdx, double normalized) const {
    WDL_String text;
    params.at(static_cast<std::size_t>(paramIdx))->GetDisplay(normalized, true, text);
    return text.Get();
}

std::string ParamDelegate::GetParamLabel(int paramIdx) const {
    return params.at(static_cast<std::size_t>(paramIdx))->GetLabel();
}

void ParamDelegate::SendParameterValueFromUI(int paramIdx, double normalized) {
    // The parameter takes the value before the line is logged, so a test can check both after one
    // call.
    params.at(static_cast<std::size_t>(paramIdx))->SetNormalized(normalized);
    char buf[64];
    // %.3f rounds to three places: index 2 at 0.5 logs "perform 2 0.500".
    std::snprintf(buf, sizeof buf, "perform %d %.3f", paramIdx, normalized);
    log.emplace_back(buf);
}

EditorSurface::EditorSurface(int w, int h, float scale) : graphics(MakeGraphics(delegate, w, h, 60, scale)) {
    // The lambda captures this, so the surface must stay where it was built. Tests move time by
    // changing nowMs.
    graphics->SetEventClock([this] { return nowMs; });
    graphics->AddResourceFolder(OMBREVALLIS_ROBOTO_DIR);
    graphics->AddResourceFolder(std::string(OMBREVALLIS_ROBOTO_DIR) + "/RobotoTTF");
    auto platform = std::make_unique<OffscreenPlatform>();
    // EXPECT rather than ASSERT: a failed step is reported and construction goes on.
    EXPECT_TRUE(platform->IsValid()) << platform->GetError();
    EXPECT_TRUE(graphics->AttachPlatform(std::move(platform)));
    EXPECT_TRUE(graphics->LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
    EXPECT_TRUE(graphics->LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf"));
}

void EditorSurface::render() {
    graphics->Draw();
    // ReadPixels sets width and height to the frame's size in device pixels.
    pixels = graphics->ReadPixels(width, height);
}

std::array<int, 4> EditorSurface::at(float x, float y) const {
    const float s = graphics->GetTotalScale();
    const int px = static_cast<int>(x * s);
    const int py = static_cast<int>(y * s);
    // Off the frame, or before any render, every channel is -1.
    if (px < 0 || py < 0 || px >= width || py >= height) return {-1, -1, -1, -1};
    // Four bytes per pixel, row by row: at scale 2, base point (3, 2) on a 200-wide frame is
    // device pixel (6, 4), offset (4*200+6)*4 = 3224.
    const std::size_t o =
        (static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px)) * 4u;
    return {pixels[o], pixels[o + 1], pixels[o + 2], pixels[o + 3]};
}

int EditorSurface::maxChannel(const IRECT& r, int c) const {
    const float s = graphics->GetTotalScale();
    int best = 0;
    // Edges are scaled and truncated, with R and B exclusive. Pixels outside the frame are
    // skipped, so a rectangle wholly off the frame gives 0.
    for (int py = static_cast<int>(r.T * s); py < static_cast<int>(r.B * s); ++py)
        for (int px = static_cast<int>(r.L * s); px < static_cast<int>(r.R * s); ++px)
            if (px >= 0 && py >= 0 && px < width && py < height)
                best = std::max(
                    best, static_cast<int>(pixels[(static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                                                   static_cast<std::size_t>(px)) *
                                                      4u +
                                                  static_cast<std::size_t>(c)]));
    return best;
}

}  // namespace ovtest
