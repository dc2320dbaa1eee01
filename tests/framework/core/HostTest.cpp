// The plug-in as a VST3 host meets it: parameter list, controller-side values and texts, host
// gestures, the idle tick on the host's run loop (or at host calls without one), latency
// reports, channel context, interfaces and the factory.
#include "TestPlug.h"

#include "framework/core/vst3/PluginFactory.h"
#include "framework/core/vst3/Utf16.h"
#include "framework/graphics/IGEditorDelegate.h"

#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

namespace ovtest {

namespace V = Steinberg::Vst;
using Steinberg::kResultOk;

namespace {

// Converts a host string of at most 128 UTF-16 units, the size of String128, to UTF-8 so it can be
// compared with literals.
std::string utf8(const V::TChar* text) { return iplug::vst3::Utf16ToUtf8(text, 128); }

// Builds the entry that is compared against handler.calls for a restart request. For example,
// restart(V::kLatencyChanged) gives "restart " followed by the flag's number.
std::string restart(int flags) { return "restart " + std::to_string(flags); }

}  // namespace

TEST(Host, SeesTheBypassFirstThenTheParametersWithTheirSteps) {
    auto plug = make();
    setUp(*plug);
    auto* edit = controller(*plug);
    // Bypass comes in addition to the plug-in's own parameters, so the host sees one more
    // parameter than kNumParams.
    ASSERT_EQ(edit->getParameterCount(), 1 + kNumParams);
    struct Expected {
        V::ParamID id;
        const char* title;
        Steinberg::int32 steps;
        bool list;
    };
    // Bypass is at host index 0, and the parameters follow in their own index order. A two-state
    // parameter has 1 step, three list entries give 2 steps, and a continuous parameter has 0
    // steps. The loop reads one row per host parameter, so adding a parameter needs a new row
    // here.
    const Expected expected[] = {
        {iplug::kBypassParamId, "Bypass", 1, true},
        {kGainOn, "Gain", 1, false},
        {kMode, "Mode", 2, true},
        {kAttack, "Attack", 0, false},
        {kWidth, "Width", 0, false},
    };
    for (int i = 0; i < edit->getParameterCount(); ++i) {
        V::ParameterInfo info{};
        ASSERT_EQ(edit->getParameterInfo(i, info), kResultOk);
        const Expected& e = expected[i];
        EXPECT_EQ(info.id, e.id);
        EXPECT_EQ(utf8(info.title), e.title);
        EXPECT_EQ(utf8(info.units), "");
        EXPECT_EQ(info.stepCount, e.steps) << e.title;
        EXPECT_EQ((info.flags & V::ParameterInfo::kIsList) != 0, e.list) << e.title;
        EXPECT_NE(info.flags & V::ParameterInfo::kCanAutomate, 0);
        EXPECT_EQ((info.flags & V::ParameterInfo::kIsBypass) != 0, e.id == iplug::kBypassParamId);
    }
    V::ParameterInfo attack{};
    // The host index is 1 + kAttack because bypass takes index 0. Comparing against the
    // parameter's own ToNormalized avoids a hand-computed constant.
    edit->getParameterInfo(1 + kAttack, attack);
    EXPECT_DOUBLE_EQ(attack.defaultNormalizedValue, plug->GetParam(kAttack)->ToNormalized(44.79999923706055));
}

TEST(Host, ControllerValuesTextsAndChangesGoThroughTheSharedParameters) {
    auto plug = make();
    setUp(*plug);
    auto* edit = controller(*plug);
    V::String128 text{};
    // 0.5 is the middle of Mode's three entries, so the text is the second entry.
    ASSERT_EQ(edit->getParamStringByValue(kMode, 0.5, text), kResultOk);
    EXPECT_EQ(utf8(text), "STEREO");
    edit->getParamStringByValue(iplug::kBypassParamId, 1.0, text);
    EXPECT_EQ(utf8(text), "on");
    // These values are consistent with a linear Width range of -100 to 100: 0.75 gives -100 + 0.75
    // × 200 = 50.
    edit->getParamStringByValue(kWidth, 0.75, text);
    EXPECT_EQ(utf8(text), "50");

    V::TChar typed[16];
    // Lower-case "mono" matches the entry MONO. As the last of three entries, it is normalized to
    // 1.0.
    iplug::vst3::Utf8ToUtf16("mono", typed, 16);
    V::ParamValue n = 0.0;
    ASSERT_EQ(edit->getParamValueByString(kMode, typed, n), kResultOk);
    EXPECT_EQ(n, 1.0);
    EXPECT_EQ(edit->normalizedParamToPlain(kWidth, 0.25), -50.0);
    EXPECT_EQ(edit->plainParamToNormalized(kWidth, 50.0), 0.75);

    // Controller-side changes set the shared value and reach OnParamChangeUI with kHost.
    ASSERT_EQ(edit->setParamNormalized(kWidth, 0.25), kResultOk);
    // The controller writes the same parameter object that the plug-in reads, so the new value is
    // visible at once, with no second copy to keep in sync.
    EXPECT_EQ(plug->GetParam(kWidth)->Value(), -50.0);
    ASSERT_EQ(plug->uiChanges.size(), 1u);
    EXPECT_EQ(plug->uiChanges[0], std::make_pair(static_cast<int>(kWidth), iplug::kHost));
    // The host reads what the audio thread applied as well.
    plug->GetParam(kWidth)->Set(100.0);
    // A value set on the plug-in's side is read back through the controller, because both sides
    // share the parameters.
    EXPECT_EQ(edit->getParamNormalized(kWidth), 1.0);
    // An id that belongs to no parameter is refused with kResultFalse rather than being ignored.
    EXPECT_EQ(edit->setParamNormalized(12345, 0.5), Steinberg::kResultFalse);
}

TEST(Host, EditorGesturesReachTheComponentHandlerInOrder) {
    auto plug = make();
    setUp(*plug);
    // Without a handler only the local value changes.
    plug->SendParameterValueFromUI(kWidth, 1.0);
    // A normalized 1.0 gives Width's top value of 100.
    EXPECT_EQ(plug->GetParam(kWidth)->Value(), 100.0);

    fakes::ComponentHandler handler;
    controller(*plug)->setComponentHandler(&handler);
    plug->uiChanges.clear();
    // One parameter's gesture with another's nested inside it, as a linked pair does.
    plug->BeginInformHostOfParamChangeFromUI(kWidth);
    plug->SendParameterValueFromUI(kWidth, 0.5);
    plug->BeginInformHostOfParamChange(kMode);
    plug->SendParameterValueFromUI(kMode, 1.0);
    plug->EndInformHostOfParamChange(kMode);
    plug->EndInformHostOfParamChangeFromUI(kWidth);
    const std::vector<std::string> expected = {"begin 3", "perform 3 0.5", "begin 1", "perform 1 1", "end 1", "end 3"};
    EXPECT_EQ(handler.calls, expected);
    EXPECT_EQ(plug->GetParam(kWidth)->Value(), 0.0);
    EXPECT_EQ(plug->GetParam(kMode)->Value(), 2.0);
    // Both changes come from the editor side, so the first is tagged kUI, unlike the kHost tag
    // that a controller change carries.
    ASSERT_EQ(plug->uiChanges.size(), 2u);
    EXPECT_EQ(plug->uiChanges[0].second, iplug::kUI);
    // The handler is declared after the plug-in, so it is destroyed first. Clearing it here keeps
    // the plug-in from holding a dangling pointer while it is destroyed.
    controller(*plug)->setComponentHandler(nullptr);
}

TEST(Host, IdleTicksOnTheHostRunLoopAndReportsLatencyThere) {
    fakes::RunLoop loop;
    fakes::HostContext context(&loop);
    fakes::ComponentHandler handler;
    {
        auto plug = make();
        setUp(*plug, &context);
        ASSERT_EQ(loop.timers.size(), 1u);
        // The instance registers exactly one timer, with an interval of 20, on the run loop it
        // gets from the host context.
        EXPECT_EQ(loop.timers[0].second, 20u);
        controller(*plug)->setComponentHandler(&handler);

        // No idle work outside the ticks while a run loop drives them.
        processor(*plug)->setProcessing(false);
        EXPECT_EQ(plug->idles, 0);

        // The latency is picked up during the tick, stored for getLatencySamples, and reported
        // with a single kLatencyChanged restart.
        plug->wantedLatency = 72;
        loop.tick();
        EXPECT_EQ(plug->idles, 1);
        EXPECT_EQ(processor(*plug)->getLatencySamples(), 72u);
        EXPECT_EQ(handler.calls, std::vector<std::string>{restart(V::kLatencyChanged)});
        loop.tick();
        EXPECT_EQ(handler.calls.size(), 1u) << "an unchanged latency is not reported again";
        controller(*plug)->setComponentHandler(nullptr);
        // Terminating removes the timer. The enclosing block releases the plug-in before the
        // handler, context and loop it points to are destroyed.
        component(*plug)->terminate();
        EXPECT_TRUE(loop.timers.empty());
    }
}

TEST(Host, WithoutARunLoopIdleWorkRunsAtTheNextMainThreadCall) {
    auto plug = make();
    setUp(*plug);
    const int afterSetUp = plug->idles;
    EXPECT_GE(afterSetUp, 1);
    // 25 is longer than the 20 interval, so idle work is due at the next main-thread call. The
    // second call comes before the next interval and adds no idle.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    controller(*plug)->setParamNormalized(kWidth, 0.5);
    EXPECT_EQ(plug->idles, afterSetUp + 1);
    controller(*plug)->setParamNormalized(kWidth, 0.6);
    EXPECT_EQ(plug->idles, afterSetUp + 1) << "at most once per idle interval";

    // Never from another thread (a host may call setProcessing on its audio thread).
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // Even with the interval elapsed again, a call on another thread must not run idle work. The
    // next call on the main thread, createView, runs it.
    std::thread other([&] { processor(*plug)->setProcessing(false); });
    other.join();
    EXPECT_EQ(plug->idles, afterSetUp + 1);
    EXPECT_EQ(controller(*plug)->createView("editor"), nullptr);
    EXPECT_EQ(plug->idles, afterSetUp + 2);
}

TEST(Host, WithoutARunLoopUrgentIdleWorkRunsAtTheEndOfTheCall) {
    auto plug = make();
    setUp(*plug);
    fakes::ComponentHandler handler;
    controller(*plug)->setComponentHandler(&handler);
    // Urgent idle work runs at the end of the call, after the call's own change.
    plug->wantedLatency = 72;
    const int before = plug->idles;
    // The call first sets Width to 50 (from 0.75), and the idle work runs afterwards; widthAtIdle
    // shows that order. The pending latency change makes the work urgent.
    controller(*plug)->setParamNormalized(kWidth, 0.75);
    EXPECT_EQ(plug->idles, before + 1);
    EXPECT_EQ(plug->widthAtIdle, 50.0);
    EXPECT_EQ(handler.calls, std::vector<std::string>{restart(V::kLatencyChanged)});
    EXPECT_EQ(processor(*plug)->getLatencySamples(), 72u);
    // And again right away: urgent work does not wait for the interval.
    plug->wantedLatency = 0;
    controller(*plug)->setParamNormalized(kWidth, 0.5);
    EXPECT_EQ(plug->idles, before + 2);
    EXPECT_EQ(plug->widthAtIdle, 0.0);
    EXPECT_EQ(processor(*plug)->getLatencySamples(), 0u);
    controller(*plug)->setComponentHandler(nullptr);
}

TEST(Host, TheFactoryHostContextCanBringTheRunLoop) {
    fakes::RunLoop loop;
    fakes::HostContext factoryContext(&loop);
    // The factory is installed as gPluginFactory so the instance can find the factory's host
    // context. The instance's own context has no run loop, so the timer goes on the factory's
    // loop.
    auto* factory = new iplug::vst3::PluginFactory(Steinberg::PFactoryInfo("Maker", "", "", 16));
    iplug::vst3::gPluginFactory = factory;
    factory->setHostContext(&factoryContext);
    {
        fakes::HostContext bare;  // outlives the instance, as a host's context does
        auto plug = make();
        setUp(*plug, &bare);
        EXPECT_EQ(loop.timers.size(), 1u);
    }
    // The timer is removed when the instance is destroyed, even though terminate was never called.
    EXPECT_TRUE(loop.timers.empty()) << "the timer goes with the instance";
    factory->release();
    // Releasing the last reference to the factory clears gPluginFactory.
    EXPECT_EQ(iplug::vst3::gPluginFactory, nullptr);
}

TEST(Host, ChannelContextKeepsEarlierValuesForMissingKeys) {
    auto plug = make();
    setUp(*plug);
    // The channel name is empty until the host sends channel information.
    EXPECT_STREQ(plug->GetChannelName(), "");
    fakes::AttributeList list;
    list.setString(V::ChannelContext::kChannelNameKey, reinterpret_cast<const V::TChar*>(u"Bass \u00e9"));
    list.setInt(V::ChannelContext::kChannelIndexKey, 2);
    list.setInt(V::ChannelContext::kChannelColorKey, static_cast<Steinberg::int64>(0xFF102030u));
    V::ChannelContext::IInfoListener* listener = plug.get();
    ASSERT_EQ(listener->setChannelContextInfos(&list), Steinberg::kResultTrue);
    // The UTF-16 name arrives converted to UTF-8: é becomes the two bytes C3 A9.
    EXPECT_STREQ(plug->GetChannelName(), "Bass \xc3\xa9");
    EXPECT_EQ(plug->GetChannelIndex(), 2);
    EXPECT_EQ(plug->GetChannelColor(), 0xFF102030u);

    fakes::AttributeList onlyIndex;
    onlyIndex.setInt(V::ChannelContext::kChannelIndexKey, 5);
    // A list that carries only the index updates the index alone. The name and colour keep their
    // earlier values and are not reset.
    listener->setChannelContextInfos(&onlyIndex);
    EXPECT_STREQ(plug->GetChannelName(), "Bass \xc3\xa9");
    EXPECT_EQ(plug->GetChannelIndex(), 5);
    EXPECT_EQ(plug->GetChannelColor(), 0xFF102030u);
}

TEST(Host, EveryInterfaceSharesOneObjectAndOneReferenceCount) {
    auto plug = make();
    Steinberg::FUnknown* asProcessor = processor(*plug);
    // Every interface the plug-in exposes must come from one object. Each is checked by querying
    // it for FUnknown and comparing with the FUnknown got directly.
    const Steinberg::TUID* iids[] = {&V::IComponent::iid.toTUID(),
                                     &V::IAudioProcessor::iid.toTUID(),
                                     &V::IEditController::iid.toTUID(),
                                     &V::IMidiMapping::iid.toTUID(),
                                     &V::ChannelContext::IInfoListener::iid.toTUID(),
                                     &V::IConnectionPoint::iid.toTUID()};
    void* unknownA = nullptr;
    ASSERT_EQ(asProcessor->queryInterface(Steinberg::FUnknown::iid, &unknownA), kResultOk);
    for (const Steinberg::TUID* iid : iids) {
        void* obj = nullptr;
        ASSERT_EQ(asProcessor->queryInterface(*iid, &obj), kResultOk);
        void* unknownB = nullptr;
        static_cast<Steinberg::FUnknown*>(obj)->queryInterface(Steinberg::FUnknown::iid, &unknownB);
        EXPECT_EQ(unknownA, unknownB);
        // Each successful queryInterface adds a reference, so both pointers are released to keep
        // the count where it started.
        static_cast<Steinberg::FUnknown*>(unknownB)->release();
        static_cast<Steinberg::FUnknown*>(obj)->release();
    }
    static_cast<Steinberg::FUnknown*>(unknownA)->release();
    // After the balanced queries, the count is the one held by plug plus this addRef. Releasing
    // through the controller interface gives 1, which shows that all interfaces share one count.
    EXPECT_EQ(asProcessor->addRef(), 2u);
    EXPECT_EQ(controller(*plug)->release(), 1u);
    V::ParamID id = 0;
    V::IMidiMapping* midi = plug.get();
    // With no MIDI controller mapped, the query for controller 7 on bus 0, channel 0 is refused.
    EXPECT_EQ(midi->getMidiControllerAssignment(0, 0, 7, id), Steinberg::kResultFalse);
}

namespace {

// Uses the same cast as the bundle's entry, so the returned FUnknown is reached through
// IAudioProcessor.
Steinberg::FUnknown* createTestPlug(void*) { return static_cast<V::IAudioProcessor*>(new TestPlug); }

// Always throws, so the factory's handling of a constructor that fails can be checked.
Steinberg::FUnknown* createThrowing(void*) { throw std::bad_alloc(); }

}  // namespace

TEST(Factory, ListsItsClassAndCreatesInstances) {
    auto* factory = new iplug::vst3::PluginFactory(Steinberg::PFactoryInfo("Maker", "https://maker.invalid", "", 16));
    const Steinberg::TUID cid = INLINE_UID(0xF2AEE70D, 0x00DE4F4E, 0x46686C77, 0x46684F76);
    const Steinberg::PClassInfo2 info(cid, Steinberg::PClassInfo::kManyInstances, "Audio Module Class", "Test", 2,
                                      "Fx|Mastering", "", "0.4.11", "VST 3.8.1");
    EXPECT_TRUE(factory->registerClass(info, createTestPlug));
    // Registering the same class id a second time is refused, and the class count stays at 1.
    EXPECT_FALSE(factory->registerClass(info, createTestPlug)) << "one registration per class id";
    EXPECT_EQ(factory->countClasses(), 1);

    Steinberg::PClassInfoW wide{};
    ASSERT_EQ(factory->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(utf8(wide.name), "Test");
    // The name is converted to UTF-16, but the sub-categories stay as 8-bit text.
    EXPECT_STREQ(wide.subCategories, "Fx|Mastering");
    EXPECT_EQ(wide.classFlags, 2u);
    // Index 1 is past the only class, so the call returns kInvalidArgument.
    EXPECT_EQ(factory->getClassInfo2(1, nullptr), Steinberg::kInvalidArgument);

    void* obj = nullptr;
    ASSERT_EQ(factory->createInstance(cid, V::IComponent::iid, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(static_cast<V::IComponent*>(obj)->release(), 0u);
    const Steinberg::TUID other = INLINE_UID(1, 2, 3, 4);
    // An unknown class id gives kNoInterface, and the out-pointer is set to nullptr.
    EXPECT_EQ(factory->createInstance(other, V::IComponent::iid, &obj), Steinberg::kNoInterface);
    EXPECT_EQ(obj, nullptr);

    // A construction that throws is reported to the host as a failure, never thrown at it.
    const Steinberg::TUID throwingId = INLINE_UID(5, 6, 7, 8);
    Steinberg::PClassInfo2 throwing = info;
    // cid is a byte array, so the copied class info gets its new id by memcpy.
    std::memcpy(throwing.cid, throwingId, sizeof(Steinberg::TUID));
    ASSERT_TRUE(factory->registerClass(throwing, createThrowing));
    Steinberg::tresult thrown = kResultOk;
    EXPECT_NO_THROW(thrown = factory->createInstance(throwingId, V::IComponent::iid, &obj));
    // The bad_alloc is caught inside the factory and turned into kOutOfMemory.
    EXPECT_EQ(thrown, Steinberg::kOutOfMemory);
    EXPECT_EQ(obj, nullptr);

    // Every factory interface and FUnknown give the one object with a reference; others nothing.
    for (const Steinberg::TUID* iid :
         {&Steinberg::IPluginFactory::iid.toTUID(), &Steinberg::IPluginFactory2::iid.toTUID(),
          &Steinberg::IPluginFactory3::iid.toTUID(), &Steinberg::FUnknown::iid.toTUID()}) {
        // Every factory interface gives the IPluginFactory3 pointer and adds a reference.
        // Releasing it each time returns the count to 1.
        ASSERT_EQ(factory->queryInterface(*iid, &obj), kResultOk);
        EXPECT_EQ(obj, static_cast<Steinberg::IPluginFactory3*>(factory));
        EXPECT_EQ(factory->release(), 1u);
    }
    // obj is set to a non-null value first, so the check below shows that a failed query writes
    // nullptr.
    obj = factory;
    EXPECT_EQ(factory->queryInterface(V::IComponent::iid, &obj), Steinberg::kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // This releases the reference taken by new, so the count reaches 0.
    EXPECT_EQ(factory->release(), 0u);
}

TEST(Host, ValuesReachAnOpenEditorsControlsWithoutWritingParameters) {
    // The plug-in with the drawing layer's side, as a plug-in with an editor is made.
    using EditorPlug = iplug::igraphics::WithEditorGraphics<TestPlug>;
    // Release is the deleter, so the unique_ptr drops a reference instead of calling delete.
    std::unique_ptr<EditorPlug, Release> plug(new EditorPlug);
    setUp(*plug);
    std::vector<std::pair<int, double>> sent;
    // Without an editor nothing is sent anywhere.
    plug->SendParameterValueFromDelegate(kWidth, 0.5, true);

    // The core never looks inside the surface; any non-null pointer stands for it here.
    int surface = 0;
    auto* ui = reinterpret_cast<iplug::igraphics::IGraphics*>(&surface);
    plug->AttachUI(ui, nullptr, [&](int idx, double normalized) { sent.emplace_back(idx, normalized); });
    EXPECT_EQ(plug->GetUI(), ui);

    // 0.4 × 2 = 0.8, which rounds to entry 1. The control therefore receives 1 / 2 = 0.5.
    controller(*plug)->setParamNormalized(kMode, 0.4);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::make_pair(static_cast<int>(kMode), 0.5)) << "the control gets the snapped value";

    sent.clear();
    plug->GetParam(kAttack)->Set(44.79999923706055);
    // false marks 50 as a plain value. It is sent to the control as 0.75, while Width keeps its
    // 0.0.
    plug->SendParameterValueFromDelegate(kWidth, 50.0, false);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, 0.75);
    EXPECT_EQ(plug->GetParam(kWidth)->Value(), 0.0) << "the parameter itself is not written";

    // A restored state sends every parameter's value.
    sent.clear();
    fakes::MemoryStream state(savedState(*plug));
    // The restore sends one value per parameter, kNumParams in all. Bypass is not among them.
    ASSERT_EQ(component(*plug)->setState(&state), kResultOk);
    EXPECT_EQ(sent.size(), static_cast<size_t>(kNumParams));
    EXPECT_EQ(plug->GetParam(kAttack)->Value(), 44.79999923706055);

    plug->DetachUI();
    EXPECT_EQ(plug->GetUI(), nullptr);
    sent.clear();
    // Once the editor is detached, parameter changes go nowhere.
    controller(*plug)->setParamNormalized(kMode, 1.0);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(plug->PopupHostContextMenuForParam(kMode, 1.0f, 1.0f));
}

namespace {

// An idle tick that pumps the run loop itself (as a modal message box does) and may throw.
class NestingPlug : public TestPlug {
public:
    // The loop is pumped inside the tick, as a modal dialog's own event loop would do, so the tick
    // may be entered again while it is running. The throw is armed for one tick only.
    void OnIdle() override {
        ++idles;
        if (loop) loop->tick();
        if (throwNext) {
            throwNext = false;
            throw std::runtime_error("idle work failed");
        }
    }
    fakes::RunLoop* loop = nullptr;
    bool throwNext = false;
};

}  // namespace

TEST(Host, IdleTickIsNeverReenteredAndSurvivesAThrow) {
    fakes::RunLoop loop;
    fakes::HostContext context(&loop);
    auto* nesting = new NestingPlug;
    PlugPtr plug(nesting);
    setUp(*plug, &context);
    nesting->loop = &loop;
    // The nested tick inside OnIdle is skipped, so only one idle is counted.
    loop.tick();
    EXPECT_EQ(plug->idles, 1) << "the nested pump does not enter the tick again";
    nesting->throwNext = true;
    // The exception from idle work does not leave the tick. The tick after it still runs, which
    // brings the idle count to 3.
    EXPECT_NO_THROW(loop.tick());
    loop.tick();
    EXPECT_EQ(plug->idles, 3);
}

}  // namespace ovtest
