#pragma once
// A small host for unit tests: one instance created through iplug::MakePlug, initialised with a
// host context that offers a run loop (so no idle tick runs behind the test's back; tests call
// OnIdle themselves) and, on request, a REAPER host interface with one fake track. Blocks go
// through the VST3 process call with 64-bit buffers.

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "plugin/Ombrevallis.h"

namespace ovtest {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// FUnknown plumbing for fakes that live on the stack or in a fixture: no reference counting.
#define TEST_FUNKNOWN_NO_REFCOUNT                                \
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; } \
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

class FakeRunLoop : public Steinberg::Linux::IRunLoop {
public:
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler*,
                                                       Steinberg::Linux::FileDescriptor) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler*) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    TEST_FUNKNOWN_NO_REFCOUNT

    Steinberg::Linux::ITimerHandler* timer = nullptr;
};

/// One REAPER track as the fake REAPER API reports it.
struct FakeTrack {
    std::string name;
    double number = 0.0;
    double customColour = 0.0;  // native colour with 0x1000000 set when the track has one
    bool nameQueryAnswers = true;
    bool exists = true;
};

class FakeReaper : public IReaperHostApplication {
public:
    void* PLUGIN_API getReaperApi(Steinberg::CStringA name) override;
    void* PLUGIN_API getReaperParent(Steinberg::uint32 w) override;
    void* PLUGIN_API reaperExtended(Steinberg::uint32, void*, void*, void*) override { return nullptr; }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    TEST_FUNKNOWN_NO_REFCOUNT

    FakeTrack track;
};

class FakeHostContext : public Steinberg::FUnknown {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    TEST_FUNKNOWN_NO_REFCOUNT

    FakeRunLoop runLoop;
    FakeReaper reaper;
    bool offerReaper = false;
};

/// Records what the plug-in tells the host.
class RecordingComponentHandler : public Steinberg::Vst::IComponentHandler {
public:
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    TEST_FUNKNOWN_NO_REFCOUNT

    int latencyRestarts = 0;
};

/// A host state stream in memory.
class MemoryStream : public Steinberg::IBStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : data(std::move(bytes)) {}
    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    TEST_FUNKNOWN_NO_REFCOUNT

    std::vector<std::uint8_t> data;
    std::int64_t position = 0;
};

/// The channel context a VST3 host sends: name, index and colour, each optional.
class FakeAttributeList : public Steinberg::Vst::IAttributeList {
public:
    Steinberg::tresult PLUGIN_API setInt(AttrID, Steinberg::int64) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& value) override;
    Steinberg::tresult PLUGIN_API setFloat(AttrID, double) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API getFloat(AttrID, double&) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API setString(AttrID, const Steinberg::Vst::TChar*) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string,
                                            Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API setBinary(AttrID, const void*, Steinberg::uint32) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getBinary(AttrID, const void*&, Steinberg::uint32&) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    TEST_FUNKNOWN_NO_REFCOUNT

    std::string name;              // ASCII; empty: not sent
    Steinberg::int64 index = -1;   // -1: not sent
    Steinberg::int64 colour = -1;  // 0xAARRGGBB; -1: not sent
};

#pragma GCC diagnostic pop

/// Channel buffers of one block.
using Channels = std::vector<std::vector<double>>;

class Instance {
public:
    explicit Instance(bool inReaper = false);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    Ombrevallis& operator*() { return *plug; }
    Ombrevallis* operator->() { return plug; }

    /// setupProcessing (which runs OnReset) and setProcessing(true).
    void setup(double rate, bool offlineMode = false, int maxBlock = 4096);
    /// One block through process(); outputs are sized like the inputs unless given.
    void process(const Channels& in, Channels& out);
    /// One block; returns the outputs (as many as inputs).
    Channels processed(const Channels& in);
    /// A block of `frames` samples of silence on `nIn` inputs into `nOut` outputs.
    Channels processSilence(int nIn, int nOut, int frames);
    void setParam(int index, double value) { plug->GetParam(index)->Set(value); }
    void setHostBypass(bool on);
    /// The host's setState.
    Steinberg::tresult setHostState(Steinberg::IBStream* stream);
    /// The host's getState stream, or empty when getState failed.
    std::vector<std::uint8_t> hostState();

    bool offline = false;  // process mode of the blocks
    FakeHostContext host;
    RecordingComponentHandler handler;
    Ombrevallis* plug = nullptr;
};

/// Gives every test a home and data folder of its own, a fresh one under the temporary folder, and
/// the update feed on loopback, from its start; when the test ends, passed or failed, the folder
/// goes with everything in it and the environment is as it was. Installed for every test program
/// that links the harness.
class UserFolders : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;

    /// The running test's folder (HOME); XDG_DATA_HOME is its "data" folder.
    const std::filesystem::path& folder() const { return base; }

private:
    std::filesystem::path base;
    std::optional<std::string> previousHome, previousData, previousFeed;
};

}  // namespace ovtest
