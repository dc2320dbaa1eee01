/*
 * Checks how the plug-in reads the host. It builds the track label from REAPER or the VST3 channel
 * context and takes the track colour from REAPER when a custom colour and ColorFromNative exist,
 * otherwise from the context. It also checks accent index limits, the gain reduction query, and
 * how queryInterface and the shared reference count behave. The fakes in the harness stand in for
 * REAPER's track and the host's attribute list.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "PluginHarness.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace ovtest {

using namespace ombrevallis::plugin;
using namespace Steinberg;

TEST(HostExtras, TrackLabelFromReaper) {
    struct Case {
        const char* what;
        FakeTrack track;
        bool offerColour;
        std::string label;
    };
    // 4000 characters, well past the 560 the label keeps.
    const std::string longName(4000, 'x');
    // Built member by member: GCC 12 at -O3 misreads the nested aggregate initialisers of the strings.
    const auto track = [](std::string name, double number, bool nameQueryAnswers, bool exists) {
        FakeTrack t;
        t.name = std::move(name);
        t.number = number;
        t.nameQueryAnswers = nameQueryAnswers;
        t.exists = exists;
        return t;
    };
    const Case cases[] = {
        {"named track", track("Drums", 3, true, true), true, "#3: Drums"},
        {"unnamed track", track("", 3, true, true), true, "#3"},
        {"track number cut toward zero", track("Keys", 7.9, true, true), true, "#7: Keys"},
        {"number out of the int range", track("Keys", 1e300, true, true), true, "#2147483647: Keys"},
        {"name query refused", track("Drums", 3, false, true), true, ""},
        {"no track", track("Drums", 3, true, false), true, ""},
        // REAPER writes names of any length: the label stays at 560 characters.
        {"very long name", track(longName, 3, true, true), true, ("#3: " + longName).substr(0, 560)},
    };
    for (const Case& c : cases) {
        // Passing true makes the harness offer REAPER's functions; each case gets a fresh
        // instance.
        Instance instance(true);
        instance.host.reaper.track = c.track;
        WDL_String label;
        instance->trackLabel(label);
        EXPECT_EQ(label.Get(), c.label) << c.what;
    }
}

TEST(HostExtras, TrackLabelAndColourFromTheChannelContext) {
    Instance instance;
    WDL_String label;
    int r = -1, g = -1, b = -1;
    // With neither REAPER nor a channel context there is no label and no colour.
    instance->trackLabel(label);
    EXPECT_STREQ(label.Get(), "");
    EXPECT_FALSE(instance->trackColour(r, g, b));

    FakeAttributeList context;
    context.name = "Bass";
    context.index = 2;
    // The top byte acts as alpha and the rest is read as red, green and blue: 0xFF102030 gives
    // 0x10, 0x20, 0x30.
    context.colour = 0xFF102030;
    ASSERT_EQ(instance->setChannelContextInfos(&context), kResultOk);
    instance->trackLabel(label);
    EXPECT_STREQ(label.Get(), "#2: Bass");
    ASSERT_TRUE(instance->trackColour(r, g, b));
    EXPECT_EQ(r, 0x10);
    EXPECT_EQ(g, 0x20);
    EXPECT_EQ(b, 0x30);

    // Alpha 0: no colour, and "DAW color" falls back to Green.
    context.colour = 0x00FF0000;
    instance->setChannelContextInfos(&context);
    EXPECT_FALSE(instance->trackColour(r, g, b));
    instance->setAccentIndex(kDawColourAccent);
    EXPECT_EQ(instance->resolvedAccentRgb(), (Rgb{21, 232, 121}));
}

TEST(HostExtras, TrackColourFromReaperOrElseTheChannelContext) {
    Instance instance(true);
    // The third field is the custom colour: with the 0x1000000 bit set, 0x00FFFFFF is white. The
    // DAW accent turns white into 200, as index 5 does in accentColour.
    instance.host.reaper.track = {"Drums", 3, double(0x1000000 | 0x00FFFFFF), true, true};
    int r = 0, g = 0, b = 0;
    ASSERT_TRUE(instance->trackColour(r, g, b));
    EXPECT_EQ((Rgb{r, g, b}), (Rgb{255, 255, 255}));
    instance->setAccentIndex(kDawColourAccent);
    EXPECT_EQ(instance->resolvedAccentRgb(), (Rgb{200, 200, 200}));

    // No custom colour on the track: the channel context decides.
    instance.host.reaper.track.customColour = double(0x00FFFFFF);
    EXPECT_FALSE(instance->trackColour(r, g, b));
    FakeAttributeList context;
    context.colour = 0xFF0000FF;
    instance->setChannelContextInfos(&context);
    ASSERT_TRUE(instance->trackColour(r, g, b));
    EXPECT_EQ((Rgb{r, g, b}), (Rgb{0, 0, 255}));

    // A REAPER that does not offer ColorFromNative: the channel context decides.
    Instance partial(true);
    partial.host.reaper.track = {"Drums", 3, double(0x1000000 | 0x00FFFFFF), true, true};
    // Without ColorFromNative the REAPER colour is not used, and this instance has no context, so
    // there is no colour.
    partial->colorFromNative = nullptr;
    EXPECT_FALSE(partial->trackColour(r, g, b));
}

TEST(HostExtras, SetAccentIndexKeepsItInTheTable) {
    Instance instance;
    struct Case {
        int before, given, after;
        bool relayout;
    };
    // An index outside the table becomes 0, and a relayout is requested only when the stored index
    // actually changes: 5 to 7 gives 0 with a relayout, while 0 to 7 gives 0 without one.
    for (const Case c : {Case{5, 7, 0, true}, Case{0, 7, 0, false}, Case{5, 3, 3, true}, Case{3, 3, 3, false}}) {
        instance->accentIndex.store(c.before);
        instance->relayoutRequested.store(false);
        instance->setAccentIndex(c.given);
        EXPECT_EQ(instance->accentIndex.load(), c.after);
        EXPECT_EQ(instance->relayoutRequested.load(), c.relayout) << c.before << " -> " << c.given;
    }
    instance->setAccentIndex(3);
    EXPECT_EQ(instance->resolvedAccentRgb(), (Rgb{0, 184, 255}));
}

TEST(HostExtras, GainReductionQuery) {
    Instance instance;
    instance.setup(48000);
    Presonus::IGainReductionInfo* info = nullptr;
    ASSERT_EQ(instance->queryInterface(Presonus::IGainReductionInfo::iid, reinterpret_cast<void**>(&info)), kResultOk);
    // The interface returned is the plug-in object itself, seen through IGainReductionInfo.
    ASSERT_EQ(static_cast<void*>(info), static_cast<void*>(static_cast<Presonus::IGainReductionInfo*>(instance.plug)));

    instance->hostReductionPeak.store(6.0f);
    instance->blockReduction.store(2.0f);
    // A query returns the stored peak, then the next one falls back to the latest block's
    // reduction. Both are negated into decibels of cut.
    EXPECT_EQ(info->getGainReductionValueInDb(), -6.0);  // the largest since the last query
    EXPECT_EQ(info->getGainReductionValueInDb(), -2.0);  // then the latest block's

    instance->hostReductionPeak.store(6.0f);
    instance.setParam(kBypass, 1);
    // Either the bypass parameter or host bypass makes the answer 0. Host bypass also leaves the
    // stored peak untouched.
    EXPECT_EQ(info->getGainReductionValueInDb(), 0.0);
    instance.setParam(kBypass, 0);
    instance.setHostBypass(true);
    EXPECT_EQ(info->getGainReductionValueInDb(), 0.0);
    EXPECT_EQ(instance->hostReductionPeak.load(), 6.0f);  // untouched while bypassed
    info->release();
}

TEST(HostExtras, EveryInterfaceSharesOneReferenceCount) {
    Instance instance;
    const TUID* ids[] = {&Presonus::IGainReductionInfo::iid.toTUID(),
                         &Vst::IMidiMapping::iid.toTUID(),
                         &Vst::ChannelContext::IInfoListener::iid.toTUID(),
                         &Vst::IAudioProcessor::iid.toTUID(),
                         &Vst::IEditController::iid.toTUID(),
                         &Vst::IComponent::iid.toTUID()};
    for (const TUID* id : ids) {
        FUnknown* obj = nullptr;
        ASSERT_EQ(instance->queryInterface(*id, reinterpret_cast<void**>(&obj)), kResultOk);
        ASSERT_NE(obj, nullptr);
        const uint32 withQuery = obj->addRef();
        // Releasing through the instance must return one less than the count just taken through
        // the queried interface, so all interfaces share one count.
        EXPECT_EQ(instance->release(), withQuery - 1);  // the same count through another interface
        obj->release();
    }
    FUnknown* none = nullptr;
    // An id that matches none of the interfaces, so the query must fail.
    const TUID unknown = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_NE(instance->queryInterface(unknown, reinterpret_cast<void**>(&none)), kResultOk);
}

// A query without an out pointer is refused, whatever it asks for, and takes no reference.
TEST(HostExtras, AQueryWithoutAnOutPointerIsAnInvalidArgument) {
    Instance instance;
    const TUID unknown = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const TUID* ids[] = {&Presonus::IGainReductionInfo::iid.toTUID(),
                         &Vst::IMidiMapping::iid.toTUID(),
                         &Vst::ChannelContext::IInfoListener::iid.toTUID(),
                         &Vst::IAudioProcessor::iid.toTUID(),
                         &Vst::IEditController::iid.toTUID(),
                         &FUnknown::iid.toTUID(),
                         &unknown};
    const uint32 held = instance->addRef();
    // Every id is refused with kInvalidArgument, including FUnknown and an unknown id.
    for (const TUID* id : ids) EXPECT_EQ(instance->queryInterface(*id, nullptr), kInvalidArgument);
    // The count is back where it was, so no failed query took a reference.
    EXPECT_EQ(instance->release(), held - 1);
}

}  // namespace ovtest
