/*
 * Implements the test host declared in the header. It provides COM-style fakes for the run loop,
 * the host track functions, the host context, the component handler, the state stream and the
 * channel attribute list. None of these fakes counts references, so each one lives exactly as long
 * as its owner. Instance creates one plug-in, hands it the host context and handler, and sends
 * blocks through the VST3 process call built over the test's vectors. A gtest listener, registered
 * during static initialisation, gives every test its own home and data folders and restores the
 * environment afterwards.
 */
#include "PluginHarness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "framework/core/IPlugConstants.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"

using namespace Steinberg;

namespace ovtest {

namespace {

// Shared body of the fakes' queryInterface. It hands out self for the interface's own iid or for
// FUnknown, and otherwise nulls the out pointer and returns kNoInterface. It calls no addRef,
// since the fakes keep no count.
template <class Interface>
tresult answer(const TUID iid, void** obj, Interface* self) {
    if (FUnknownPrivate::iidEqual(iid, Interface::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// Only a read of P_NAME answers, and only while nameQueryAnswers is true; a set or any other
// attribute returns false. The track argument is cast back to the FakeReaper that getReaperParent
// hands out.
bool getSetMediaTrackInfoString(void* track, const char* attribute, char* text, bool set) {
    auto* reaper = static_cast<FakeReaper*>(track);
    if (set || std::strcmp(attribute, "P_NAME") != 0 || !reaper->track.nameQueryAnswers) return false;
    // Like REAPER, writes the whole name whatever the buffer's size.
    std::memcpy(text, reaper->track.name.c_str(), reaper->track.name.size() + 1);
    return true;
}

// Any attribute other than the track number or colour yields 0.0.
double getMediaTrackInfoValue(void* track, const char* attribute) {
    auto* reaper = static_cast<FakeReaper*>(track);
    if (std::strcmp(attribute, "IP_TRACKNUMBER") == 0) return reaper->track.number;
    if (std::strcmp(attribute, "I_CUSTOMCOLOR") == 0) return reaper->track.customColour;
    return 0.0;
}

// For example, 0x01336699 gives red 0x99, green 0x66 and blue 0x33. The 0x1000000 flag lies above
// every masked byte and so drops out.
void colorFromNative(int native, int* red, int* green, int* blue) {
    // Native colours are 0x00BBGGRR here.
    *red = native & 0xFF;
    *green = (native >> 8) & 0xFF;
    *blue = (native >> 16) & 0xFF;
}

}  // namespace

tresult PLUGIN_API FakeRunLoop::registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) { return kResultOk; }
tresult PLUGIN_API FakeRunLoop::unregisterEventHandler(Linux::IEventHandler*) { return kResultOk; }
// Only stores the handler and never calls it.
tresult PLUGIN_API FakeRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval) {
    timer = handler;
    return kResultOk;
}
// Clears the stored handler whichever handler is passed.
tresult PLUGIN_API FakeRunLoop::unregisterTimer(Linux::ITimerHandler*) {
    timer = nullptr;
    return kResultOk;
}
tresult PLUGIN_API FakeRunLoop::queryInterface(const TUID queried, void** obj) {
    return answer<Linux::IRunLoop>(queried, obj, this);
}

// Hands out the three file-local functions by their API names. Any other name gives nullptr.
void* PLUGIN_API FakeReaper::getReaperApi(CStringA name) {
    if (std::strcmp(name, "GetSetMediaTrackInfo_String") == 0)
        return reinterpret_cast<void*>(&getSetMediaTrackInfoString);
    if (std::strcmp(name, "GetMediaTrackInfo_Value") == 0) return reinterpret_cast<void*>(&getMediaTrackInfoValue);
    if (std::strcmp(name, "ColorFromNative") == 0) return reinterpret_cast<void*>(&colorFromNative);
    return nullptr;
}

// Only parent 1, and only while the track exists, resolves to this object. The track functions
// above rely on getting exactly this pointer.
void* PLUGIN_API FakeReaper::getReaperParent(uint32 w) { return w == 1 && track.exists ? this : nullptr; }

tresult PLUGIN_API FakeReaper::queryInterface(const TUID queried, void** obj) {
    return answer<IReaperHostApplication>(queried, obj, this);
}

// The run loop is always offered. The track interface is offered only when offerReaper is set, so
// Instance(false) is a host without it.
tresult PLUGIN_API FakeHostContext::queryInterface(const TUID queried, void** obj) {
    if (FUnknownPrivate::iidEqual(queried, Linux::IRunLoop::iid)) {
        *obj = &runLoop;
        return kResultOk;
    }
    if (offerReaper && FUnknownPrivate::iidEqual(queried, IReaperHostApplication::iid)) {
        *obj = &reaper;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// Only the latency flag is counted; other restart flags are accepted and ignored.
tresult PLUGIN_API RecordingComponentHandler::restartComponent(int32 flags) {
    if ((flags & Vst::kLatencyChanged) != 0) ++latencyRestarts;
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::queryInterface(const TUID queried, void** obj) {
    return answer<Vst::IComponentHandler>(queried, obj, this);
}

// Reads are clamped to what remains and always return kResultOk, so the end of the data shows only
// in numBytesRead. For example, with 10 bytes at position 8, a request for 4 reads 2 and leaves
// the position at 10. A position past the end or a negative count reads 0 bytes.
tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    const std::int64_t available = std::max<std::int64_t>(0, static_cast<std::int64_t>(data.size()) - position);
    const auto n = static_cast<int32>(std::min<std::int64_t>(std::max(numBytes, 0), available));
    if (n > 0) std::memcpy(buffer, data.data() + position, static_cast<std::size_t>(n));
    position += n;
    if (numBytesRead) *numBytesRead = n;
    return kResultOk;
}

// A write past the end first zero-fills the gap. A write inside the data inserts rather than
// overwrites, which shifts the later bytes. For example, with 4 bytes, a seek to 6 and a 2-byte
// write give 8 bytes, with zeros at 4 and 5.
tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (position > static_cast<std::int64_t>(data.size())) data.resize(static_cast<std::size_t>(position));
    data.insert(data.begin() + position, bytes, bytes + numBytes);
    position += numBytes;
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    // kIBSeekSet counts from 0 and kIBSeekCur from the position; any other mode counts from the
    // end. A negative target is refused and leaves the position unchanged.
    const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : static_cast<int64>(data.size());
    if (base + pos < 0) return kResultFalse;
    position = base + pos;
    if (result) *result = position;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos) {
    if (pos) *pos = position;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::queryInterface(const TUID queried, void** obj) {
    return answer<IBStream>(queried, obj, this);
}

tresult PLUGIN_API FakeAttributeList::getInt(AttrID id, int64& value) {
    // A negative index or colour counts as not sent and gives kResultFalse.
    if (std::strcmp(id, Vst::ChannelContext::kChannelIndexKey) == 0 && index >= 0) {
        value = index;
        return kResultOk;
    }
    if (std::strcmp(id, Vst::ChannelContext::kChannelColorKey) == 0 && colour >= 0) {
        value = colour;
        return kResultOk;
    }
    return kResultFalse;
}

tresult PLUGIN_API FakeAttributeList::getString(AttrID id, Vst::TChar* string, uint32 sizeInBytes) {
    if (std::strcmp(id, Vst::ChannelContext::kChannelNameKey) != 0 || name.empty()) return kResultFalse;
    // room is counted in TChar units. At most room - 1 characters are copied, followed by a
    // terminator, and each byte is widened on its own. For example, 8 bytes of 2-byte TChar hold 3
    // characters and the 0.
    const std::size_t room = sizeInBytes / sizeof(Vst::TChar);
    std::size_t i = 0;
    for (; i + 1 < room && i < name.size(); ++i) string[i] = static_cast<Vst::TChar>(name[i]);
    if (room > 0) string[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API FakeAttributeList::queryInterface(const TUID queried, void** obj) {
    return answer<Vst::IAttributeList>(queried, obj, this);
}

namespace {

// Keeps an unset variable apart from an empty one, so that restore can unset it again.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

// Registered before main runs, so that it brackets every test of the program.
[[maybe_unused]] UserFolders* const kUserFolders = [] {
    // gtest owns listeners appended to it, so this object is never deleted here.
    auto* folders = new UserFolders;
    ::testing::UnitTest::GetInstance()->listeners().Append(folders);
    return folders;
}();

}  // namespace

void UserFolders::OnTestStart(const ::testing::TestInfo&) {
    // The previous values are saved before anything is overwritten, for OnTestEnd to put back.
    previousHome = environment("HOME");
    previousData = environment("XDG_DATA_HOME");
    previousFeed = environment("FERNHOLLOW_UPDATES_URL");
    // A name of its own each time: a folder left by a crashed run is never reused.
    std::string pattern = (std::filesystem::temp_directory_path() / "ombrevallis-plugin-tests-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        // Running on would leave the test in the user's own folders.
        std::fprintf(stderr, "cannot create a folder for the test: %s\n", pattern.c_str());
        std::abort();
    }
    base = pattern;
    // The data folder is created before XDG_DATA_HOME is pointed at it.
    std::filesystem::create_directories(base / "data");
    ::setenv("HOME", base.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    ::setenv("FERNHOLLOW_UPDATES_URL", "http://127.0.0.1:9/updates.json", 1);
}

// The environment is restored first, then the folder is removed. Removal errors are ignored, so a
// leftover file cannot fail the end of a test.
void UserFolders::OnTestEnd(const ::testing::TestInfo&) {
    restore("HOME", previousHome);
    restore("XDG_DATA_HOME", previousData);
    restore("FERNHOLLOW_UPDATES_URL", previousFeed);
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    base.clear();
}

// offerReaper is set before initialize, which receives the host context.
Instance::Instance(bool inReaper) {
    host.offerReaper = inReaper;
    plug = iplug::MakePlug(iplug::InstanceInfo{});
    plug->initialize(&host);
    plug->setComponentHandler(&handler);
}

// Teardown runs in this order: processing is stopped, then terminate, then the final release.
Instance::~Instance() {
    plug->setProcessing(false);
    plug->terminate();
    plug->release();
}

void Instance::setup(double rate, bool offlineMode, int maxBlock) {
    // The sample size is always 64-bit. Blocks take their process mode from the offline member,
    // which this call does not change.
    Vst::ProcessSetup setup{offlineMode ? Vst::kOffline : Vst::kRealtime, Vst::kSample64, maxBlock, rate};
    plug->setupProcessing(setup);
    plug->setProcessing(true);
}

void Instance::process(const Channels& in, Channels& out) {
    // The frame count comes from the first input, else the first output, else 0. For example, no
    // inputs and two 64-sample outputs give 64.
    const int frames =
        in.empty() ? (out.empty() ? 0 : static_cast<int>(out[0].size())) : static_cast<int>(in[0].size());
    // Outputs are created only when the caller passes none, one per input.
    if (out.empty()) out.assign(in.size(), std::vector<double>(static_cast<std::size_t>(frames)));
    std::vector<double*> inPtrs, outPtrs;
    // The cast is needed because VST3 buffers are non-const pointers.
    for (auto& c : const_cast<Channels&>(in)) inPtrs.push_back(c.data());
    for (auto& c : out) outPtrs.push_back(c.data());
    Vst::AudioBusBuffers inBus{};
    inBus.numChannels = static_cast<int32>(in.size());
    inBus.channelBuffers64 = inPtrs.empty() ? nullptr : inPtrs.data();
    Vst::AudioBusBuffers outBus{};
    outBus.numChannels = static_cast<int32>(out.size());
    outBus.channelBuffers64 = outPtrs.empty() ? nullptr : outPtrs.data();
    Vst::ProcessData data{};
    data.processMode = offline ? Vst::kOffline : Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample64;
    data.numSamples = frames;
    // There is always one input and one output bus, even with no channels, in which case the
    // buffer pointer is null.
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    plug->process(data);
}

Channels Instance::processed(const Channels& in) {
    Channels out;
    process(in, out);
    return out;
}

Channels Instance::processSilence(int nIn, int nOut, int frames) {
    const Channels in(static_cast<std::size_t>(nIn), std::vector<double>(static_cast<std::size_t>(frames)));
    Channels out(static_cast<std::size_t>(nOut), std::vector<double>(static_cast<std::size_t>(frames)));
    process(in, out);
    return out;
}

std::vector<std::uint8_t> Instance::hostState() {
    MemoryStream stream;
    // The stream's bytes come back only when getState succeeds.
    return static_cast<Vst::IComponent&>(*plug).getState(&stream) == kResultOk ? stream.data
                                                                               : std::vector<std::uint8_t>{};
}

tresult Instance::setHostState(IBStream* stream) { return static_cast<Vst::IComponent&>(*plug).setState(stream); }

// The bypass is driven through its normalised value, 1.0 for on and 0.0 for off.
void Instance::setHostBypass(bool on) { plug->setParamNormalized(iplug::kBypassParamId, on ? 1.0 : 0.0); }

}  // namespace ovtest
