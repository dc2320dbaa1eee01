/*
 * Runs the plugin's editor off screen for tests. The constructor installs the editor, makes the
 * graphics, attaches an offscreen platform and a clock the test controls, then attaches and lays
 * out the UI. Helpers then send mouse and key events to it, draw it into a stored pixel buffer and
 * read colours back. Call render before at, region or brightest, since they read the pixels it
 * stored.
 */
#include "LaidOutEditor.h"

#include "editor/Editor.h"

namespace ovtest {

LaidOutEditor::LaidOutEditor(Ombrevallis& p, const std::function<void(ig::IGraphics&)>& beforeLayout) : plug(p) {
    ombrevallis::editor::installEditor();
    ui.reset(plug.CreateGraphics());
    ui->AddResourceFolder(OMBREVALLIS_BINARY_DIR "/Ombrevallis.vst3/Contents/Resources");
    // Event times come from nowMs, which only release moves forward.
    ui->SetEventClock([this] { return nowMs; });
    auto offscreen = std::make_unique<ig::OffscreenPlatform>();
    EXPECT_TRUE(offscreen->IsValid()) << offscreen->GetError();
    ui->AttachPlatform(std::move(offscreen));
    if (beforeLayout) beforeLayout(*ui);
    // Each parameter value sent to the UI is logged by index in sent and passed on to every
    // control bound to that parameter.
    plug.AttachUI(ui.get(), nullptr, [this](int i, double v) {
        sent.push_back(i);
        ui->ForControlWithParam(i, [v](ig::IControl* c) { c->SetValueFromDelegate(v); });
    });
    plug.LayoutUI(ui.get());
    plug.OnUIOpen();
}

void LaidOutEditor::key(int vk) {
    ig::IKeyPress k;
    k.VK = vk;
    ui->OnKeyDown(k);
}

std::vector<std::array<int, 3>> LaidOutEditor::region(const ig::IRECT& r) const {
    std::vector<std::array<int, 3>> out;
    for (int y = int(r.T); y < int(r.B); ++y)
        for (int x = int(r.L); x < int(r.R); ++x) out.push_back(at(float(x), float(y)));
    return out;
}

void LaidOutEditor::close() {
    // A second close does nothing, because ui is already empty.
    if (!ui) return;
    plug.OnUIClose();
    plug.DetachUI();
    ui.reset();
}

void LaidOutEditor::render() {
    ui->Draw();
    pixels = ui->ReadPixels(width, height);
}

std::array<int, 3> LaidOutEditor::at(float x, float y) const {
    // The buffer holds four bytes per pixel, row by row, and the fourth byte is not returned. For
    // example, x=2, y=1 at width 10 gives (10+2)*4 = 48.
    const std::size_t o = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4u;
    return {pixels[o], pixels[o + 1], pixels[o + 2]};
}

int LaidOutEditor::brightest(const ig::IRECT& r) const {
    int best = 0;
    for (int y = int(r.T); y < int(r.B); ++y)
        for (int x = int(r.L); x < int(r.R); ++x) {
            const auto p = at(float(x), float(y));
            // This scores a pixel as R+G+B, and the result stays 0 for an empty rectangle.
            best = std::max(best, p[0] + p[1] + p[2]);
        }
    return best;
}

void LaidOutEditor::press(float x, float y) { ui->OnMouseDown(x, y, ig::IMouseMod(true)); }

void LaidOutEditor::release(float x, float y) {
    ui->OnMouseUp(x, y, ig::IMouseMod(true));
    // Each release moves the clock on by one second, so the next click gets a later event time.
    nowMs += 1000.0;
}

void LaidOutEditor::click(float x, float y) {
    press(x, y);
    release(x, y);
}

void LaidOutEditor::type(const std::string& text) {
    for (char c : text) {
        ig::IKeyPress key;
        // Each byte goes in as its own key press, so a multibyte character is split across
        // presses.
        key.utf8 = std::string(1, c);
        ui->OnKeyDown(key);
    }
    ig::IKeyPress enter;
    enter.VK = ig::kVK_RETURN;
    ui->OnKeyDown(enter);
}

std::vector<ig::IControl*> LaidOutEditor::controls() const {
    std::vector<ig::IControl*> all;
    for (int i = 0; i < ui->NControls(); ++i) all.push_back(ui->GetControl(i));
    return all;
}

int LaidOutEditor::indexOf(const ig::IControl* c) const {
    const auto all = controls();
    // Returns the number of controls when c is not among them.
    return int(std::find(all.begin(), all.end(), c) - all.begin());
}

}  // namespace ovtest
