/*
 * Implements the test fixture. RecordingDelegate answers editor host calls from its params vector
 * and appends each call to log as a formatted string. Surface builds the graphics over that
 * delegate and points its event clock at nowMs, so tests set double-click timing with advance().
 * It then adds the font folders and loads the two Roboto faces. render() draws a frame and keeps
 * its pixels, which pixel() and pixelAt() read. ProbeControl formats mouse, menu and text-entry
 * events into its event log.
 */
#include "GraphicsFixture.h"

#include <cstdio>

namespace ovtest {

std::string RobotoDir() { return FRAMEWORK_TEST_FONT_DIR; }
std::string ResourcesDir() { return FRAMEWORK_TEST_RESOURCES_DIR; }

// Without a display function the value shows with two decimals, so 0.5 reads "0.50"; at() throws
// on an index outside params.
std::string RecordingDelegate::GetParamDisplayText(int paramIdx, double normalized) const {
    const Param& p = params.at(static_cast<std::size_t>(paramIdx));
    if (p.display) return p.display(normalized);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", normalized);
    return buf;
}

void RecordingDelegate::SendParameterValueFromUI(int paramIdx, double normalized) {
    params.at(static_cast<std::size_t>(paramIdx)).value = normalized;
    char buf[64];
    std::snprintf(buf, sizeof buf, "perform %d %.2f", paramIdx, normalized);
    log.emplace_back(buf);
}

bool RecordingDelegate::PopupHostContextMenuForParam(int paramIdx, float x, float y) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "context %d %.0f %.0f", paramIdx, static_cast<double>(x), static_cast<double>(y));
    log.emplace_back(buf);
    return hostHasContextMenu;
}

// Only the width is clamped, and only when maxWidth is positive; false reports that the request
// changed, e.g. 900 with maxWidth 800 becomes 800, while the height is never touched.
bool RecordingDelegate::ConstrainEditorResize(int& w, int& h) const {
    if (maxWidth > 0 && w > maxWidth) {
        w = maxWidth;
        return false;
    }
    (void)h;
    return true;
}

// The resource folders are added before LoadFont so the bare file names resolve in them; without a
// platform, offscreen stays null and platform() must not be called.
Surface::Surface(int w, int h, float scale, bool withPlatform) : graphics(MakeGraphics(delegate, w, h, 60, scale)) {
    graphics->SetEventClock([this] { return nowMs; });
    graphics->AddResourceFolder(RobotoDir());
    graphics->AddResourceFolder(RobotoDir() + "/RobotoTTF");  // Debian keeps the regular faces here
    graphics->AddResourceFolder(ResourcesDir());
    if (withPlatform) {
        auto p = std::make_unique<OffscreenPlatform>();
        offscreen = p.get();
        EXPECT_TRUE(p->IsValid()) << p->GetError();
        EXPECT_TRUE(graphics->AttachPlatform(std::move(p)));
    }
    EXPECT_TRUE(graphics->LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
    EXPECT_TRUE(graphics->LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf"));
}

void Surface::render() {
    graphics->Draw();
    pixels = graphics->ReadPixels(width, height);
}

std::array<int, 4> Surface::pixel(int px, int py) const {
    // Out-of-range coordinates give -1 in every channel instead of reading past the buffer; pixels
    // are row-major RGBA, so (2, 1) at width 10 starts at (1*10+2)*4 = 48.
    if (px < 0 || py < 0 || px >= width || py >= height) return {-1, -1, -1, -1};
    const std::size_t o =
        (static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px)) * 4u;
    return {pixels[o], pixels[o + 1], pixels[o + 2], pixels[o + 3]};
}

// Base points are scaled to device pixels and truncated, e.g. (10.7, 4) at scale 2 reads pixel
// (21, 8).
std::array<int, 4> Surface::pixelAt(float x, float y) {
    render();
    const float s = graphics->GetTotalScale();
    return pixel(static_cast<int>(x * s), static_cast<int>(y * s));
}

void ProbeControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "down %.0f %.0f%s", static_cast<double>(x), static_cast<double>(y),
                  mod.R ? " R" : "");
    log(buf);
    if (onDown) onDown();
}

void ProbeControl::OnMouseDrag(float, float, float dX, float dY, const IMouseMod&) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "drag %.1f %.1f", static_cast<double>(dX), static_cast<double>(dY));
    log(buf);
}

void ProbeControl::OnMouseWheel(float, float, const IMouseMod&, float d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "wheel %.0f", static_cast<double>(d));
    log(buf);
}

// A null menu is logged as "dismissed"; otherwise the chosen item index and valIdx, as "chose 5
// v0".
void ProbeControl::OnPopupMenuSelection(IPopupMenu* menu, int valIdx) {
    log(menu ? "chose " + std::to_string(menu->GetChosenItemIdx()) + " v" + std::to_string(valIdx) : "dismissed");
}

void ProbeControl::OnTextEntryCompletion(const char* str, int valIdx) {
    log(std::string("entry ") + (str ? str : "(null)") + " v" + std::to_string(valIdx));
}

}  // namespace ovtest
