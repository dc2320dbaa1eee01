// What the finished editor shows of the audio thread: the meters' peaks, published only while an
// editor is open, and the Width stage's status readout of what it decided.

#include "LaidOutEditor.h"
#include "editor/panels/limiter/OutputMeterControl.h"
#include "editor/panels/limiter/ReductionMeterControl.h"
#include "editor/panels/width/WidthStatusTexts.h"
#include "editor/EditorTags.h"

#include <cstdint>
#include <vector>

namespace ovtest {

namespace {

using namespace ombrevallis::plugin;
using namespace ombrevallis::editor;
using fernhollow::controls::limiter_panel::OutputMeterControl;
using fernhollow::controls::limiter_panel::ReductionMeterControl;

using EditorMeters = Layout;

TEST_F(EditorMeters, PublishingRunsOnlyWhileAnEditorIsOpenAndTheMetersShowALoudRender) {
    instance.setup(48000);
    const Channels loud(2, std::vector<double>(512, 1.4));
    // Forty blocks of 512 samples at a constant 1.4, past full scale, with no editor open yet.
    // Nothing may be published.
    for (int i = 0; i < 40; ++i) instance.processed(loud);  // several analysis frames
    EXPECT_EQ(instance->publishedFrame, 0u);
    EXPECT_EQ(instance->uiReductionPeak.load(), 0.0f);
    EXPECT_EQ(instance->uiOutputPeak.load(), 0.0f);

    // Opening the editor is what turns publishing on for the same instance.
    LaidOutEditor editor(*instance);
    for (int i = 0; i < 40; ++i) instance.processed(loud);
    EXPECT_GT(instance->publishedFrame, 0u);
    const float reduction = instance->uiReductionPeak.load();
    // With 1.4 on every sample the limiter must cut, so the published reduction peak must be well
    // above zero.
    EXPECT_GT(reduction, 2.0f);
    // OnIdle hands the published peaks to the meters and clears them. That is why both meter
    // values equal the peak read above and the stored peaks read zero afterwards.
    instance->OnIdle();
    auto* gr = static_cast<ReductionMeterControl*>(editor.ui->GetControlWithTag(kReductionMeterTag));
    auto* out = static_cast<OutputMeterControl*>(editor.ui->GetControlWithTag(kOutputMeterTag));
    EXPECT_FLOAT_EQ(gr->level, reduction);
    EXPECT_FLOAT_EQ(gr->held, reduction);
    EXPECT_GT(out->level, -1.0f);
    EXPECT_EQ(instance->uiReductionPeak.load(), 0.0f);  // taken
    EXPECT_EQ(instance->uiOutputPeak.load(), 0.0f);

    // Closed again: the peaks are no longer raised.
    editor.close();
    // The frame counter is kept so the blocks after closing can be shown to leave it unchanged.
    const std::uint64_t frame = instance->publishedFrame;
    for (int i = 0; i < 40; ++i) instance.processed(loud);
    EXPECT_EQ(instance->publishedFrame, frame);
    EXPECT_EQ(instance->uiReductionPeak.load(), 0.0f);
}

TEST_F(EditorMeters, WidthStatusSaysWhatTheStageDecided) {
    // Each case gives the output channel count, the Width Mode parameter, the mode the stage
    // decided as the audio thread would store it, and the two texts expected.
    const struct {
        int channels, mode, decided;
        const char* first;
        const char* second;
    } cases[] = {
        {1, 2, 2, "mono track:", "inert"}, {1, 0, 0, "mono track:", "inert"}, {2, 0, 0, "listening", ""},
        {2, 0, 1, "chose", "STEREO"},      {2, 0, 2, "chose", "MONO"},        {2, 2, 2, "from mono", ""},
        {2, 1, 1, "narrow or wide", ""},   {2, 2, 0, "narrow or wide", ""},
    };
    // For example, two channels, mode 0 and decided 1 must give "chose" and "STEREO". With one
    // channel the texts are the same whatever the mode or decision.
    for (const auto& c : cases) {
        instance->outputChannels.store(c.channels);
        // Both atomics are stored before the parameter is set, so widthReadout sees the whole case
        // at once.
        instance->decidedWidthMode.store(c.decided);
        instance.setParam(kWidthMode, c.mode);
        const auto texts = width_panel::widthStatusTexts(instance->widthReadout());
        // The failure message names the case by its three numbers.
        EXPECT_EQ(texts.first, c.first) << c.channels << " " << c.mode << " " << c.decided;
        EXPECT_EQ(texts.second, c.second) << c.channels << " " << c.mode << " " << c.decided;
    }
}

}  // namespace

}  // namespace ovtest
