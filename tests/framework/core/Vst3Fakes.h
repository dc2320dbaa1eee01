/*
 * The fakes plug into each other the way a host's objects do: HostContext answers a query for
 * IRunLoop with its RunLoop, the RunLoop keeps the timers a plug-in registers until the test calls
 * tick, ParameterChanges owns one ValueQueue per add call, and MemoryStream carries state in both
 * directions. Each fake's queryInterface goes through answer, so a query for any interface other
 * than its own or FUnknown gets nullptr.
 */
#pragma once
// Small host-side stand-ins for driving a plug-in through its VST3 interfaces in tests: a memory
// stream, parameter change queues, a run loop, a component handler, an attribute list and a host
// context. They live on the stack; their reference counts never delete them.

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace ovtest::fakes {

using namespace Steinberg;

// queryInterface for an object that offers interface I (and FUnknown).
template <class I>
tresult answer(I* self, const TUID queried, void** obj) {
    // Any other interface ID yields nullptr and kNoInterface, so a plug-in that probes a fake for
    // an extra interface sees it as absent.
    if (FUnknownPrivate::iidEqual(queried, I::iid) || FUnknownPrivate::iidEqual(queried, FUnknown::iid)) {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// Expands inside a class that derives from I, so answer<I> receives this already converted to I*;
// addRef and release return the same constant on every call.
#define FAKE_UNKNOWN(I)                                                          \
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override { \
        return answer<I>(this, queried, obj);                                    \
    }                                                                            \
    uint32 PLUGIN_API addRef() override { return 1000; }                         \
    uint32 PLUGIN_API release() override { return 1000; }

/// A memory stream; `maxRead` caps the bytes one read hands out, `failSeek` refuses seeks,
/// `shortReadFails` reports a read that hands out fewer bytes than asked as kResultFalse.
class MemoryStream final : public IBStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<char> bytes) : data(std::move(bytes)) {}
    FAKE_UNKNOWN(IBStream)

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        ++reads;
        const int64 left = static_cast<int64>(data.size()) - pos;
        // n is the smallest of the request, the bytes left and maxRead, floored at 0, so a
        // negative request or a position past the end reads nothing; e.g. 10 bytes, pos 8, ask 4,
        // maxRead 3 gives left 2 and n 2.
        const int32 n = static_cast<int32>(std::max<int64>(0, std::min<int64>({numBytes, left, maxRead})));
        if (n > 0) std::memcpy(buffer, data.data() + pos, static_cast<size_t>(n));
        pos += n;
        if (numBytesRead) *numBytesRead = n;
        // Unless shortReadFails is set, even a read that hands out 0 bytes at the end returns
        // kResultOk, and the caller has to check numBytesRead.
        return shortReadFails && n < numBytes ? kResultFalse : kResultOk;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
        if (numBytes < 0) return kInvalidArgument;
        // A write that runs past the end grows the buffer; after a seek beyond the end, the gap is
        // zero-filled by resize.
        if (static_cast<size_t>(pos) + static_cast<size_t>(numBytes) > data.size())
            data.resize(static_cast<size_t>(pos) + static_cast<size_t>(numBytes));
        std::memcpy(data.data() + pos, buffer, static_cast<size_t>(numBytes));
        pos += numBytes;
        if (numBytesWritten) *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64 to, int32 mode, int64* result) override {
        if (failSeek) return kResultFalse;
        // Any mode other than kIBSeekSet or kIBSeekCur is measured from the end of the data.
        const int64 base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? pos : static_cast<int64>(data.size()));
        // Only a negative target is refused; seeking past the end succeeds, and reads there then
        // return 0 bytes.
        if (base + to < 0) return kResultFalse;
        pos = base + to;
        if (result) *result = pos;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* p) override {
        if (p) *p = pos;
        return kResultOk;
    }

    std::vector<char> data;
    int64 pos = 0;
    // This default is large enough that reads are never capped in practice unless a test lowers
    // it.
    int32 maxRead = 1 << 30;
    bool failSeek = false;
    bool shortReadFails = false;
    // Counts every call to read, including calls that hand out nothing.
    int reads = 0;
};

/// One parameter's queue of points.
class ValueQueue final : public Vst::IParamValueQueue {
public:
    ValueQueue(Vst::ParamID paramId, std::vector<std::pair<int32, double>> pts) : id(paramId), points(std::move(pts)) {}
    FAKE_UNKNOWN(Vst::IParamValueQueue)

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) override {
        // An out-of-range index leaves sampleOffset and value untouched.
        if (index < 0 || index >= getPointCount()) return kResultFalse;
        sampleOffset = points[static_cast<size_t>(index)].first;
        value = points[static_cast<size_t>(index)].second;
        return kResultOk;
    }
    // The queue is read-only: points come only from the constructor.
    tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    Vst::ParamID id;
    std::vector<std::pair<int32, double>> points;
};

class ParameterChanges final : public Vst::IParameterChanges {
public:
    FAKE_UNKNOWN(Vst::IParameterChanges)

    void add(Vst::ParamID id, std::vector<std::pair<int32, double>> points) {
        // Adding the same ID twice gives two separate queues; nothing is merged.
        queues.emplace_back(id, std::move(points));
    }
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
        // The returned pointer points into queues, so a later add that reallocates the vector
        // moves the queue it points to.
        return index >= 0 && index < getParameterCount() ? &queues[static_cast<size_t>(index)] : nullptr;
    }
    // Output parameter changes are not supported: a plug-in asking for a queue to write into gets
    // nullptr.
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32&) override { return nullptr; }

    std::vector<ValueQueue> queues;
};

/// A run loop whose timers the test fires by hand.
class RunLoop final : public Linux::IRunLoop {
public:
    FAKE_UNKNOWN(Linux::IRunLoop)

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override { return kResultOk; }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler*) override { return kResultOk; }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override {
        // This addRef is matched by the release in unregisterTimer.
        handler->addRef();
        timers.emplace_back(handler, ms);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override {
        // Only the first entry for the handler is removed; an unknown handler gets kResultFalse
        // and no release.
        for (auto it = timers.begin(); it != timers.end(); ++it) {
            if (it->first == handler) {
                timers.erase(it);
                handler->release();
                return kResultOk;
            }
        }
        return kResultFalse;
    }
    void tick() {
        // Iterating a copy lets a handler register or unregister timers inside onTimer without
        // invalidating the loop; those changes take effect from the next tick. Intervals are
        // ignored, so each tick fires every registered timer once.
        for (auto& timer : std::vector<std::pair<Linux::ITimerHandler*, Linux::TimerInterval>>(timers))
            timer.first->onTimer();
    }

    std::vector<std::pair<Linux::ITimerHandler*, Linux::TimerInterval>> timers;
};

/// A host context that offers a run loop (or nothing, when runLoop is null).
class HostContext final : public FUnknown {
public:
    explicit HostContext(RunLoop* loop = nullptr) : runLoop(loop) {}
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override {
        // IRunLoop is offered only when a loop was given; with none, the context answers only
        // FUnknown.
        if (runLoop && FUnknownPrivate::iidEqual(queried, Linux::IRunLoop::iid)) {
            *obj = static_cast<Linux::IRunLoop*>(runLoop);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual(queried, FUnknown::iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }

    RunLoop* runLoop;
};

/// Records the calls a plug-in makes on its host's component handler, as "begin 3", "perform 3
/// 0.5", "end 3", "restart 8".
class ComponentHandler final : public Vst::IComponentHandler {
public:
    FAKE_UNKNOWN(Vst::IComponentHandler)

    tresult PLUGIN_API beginEdit(Vst::ParamID id) override { return record("begin " + std::to_string(id)); }
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue value) override {
        char text[64];
        // %g prints the value in its shortest form, e.g. 0.5 gives "perform 3 0.5".
        std::snprintf(text, sizeof(text), "perform %u %g", id, value);
        return record(text);
    }
    tresult PLUGIN_API endEdit(Vst::ParamID id) override { return record("end " + std::to_string(id)); }
    tresult PLUGIN_API restartComponent(int32 flags) override { return record("restart " + std::to_string(flags)); }

    tresult record(const std::string& call) {
        calls.push_back(call);
        return kResultOk;
    }
    std::vector<std::string> calls;
};

/// Integer and string attributes.
class AttributeList final : public Vst::IAttributeList {
public:
    FAKE_UNKNOWN(Vst::IAttributeList)

    tresult PLUGIN_API setInt(AttrID id, int64 value) override {
        ints[id] = value;
        // Setting an ID again overwrites the earlier value.
        return kResultTrue;
    }
    tresult PLUGIN_API getInt(AttrID id, int64& value) override {
        auto it = ints.find(id);
        if (it == ints.end()) return kResultFalse;
        value = it->second;
        return kResultTrue;
    }
    // Float and binary attributes are refused both ways, so code relying on them sees
    // kResultFalse.
    tresult PLUGIN_API setFloat(AttrID, double) override { return kResultFalse; }
    tresult PLUGIN_API getFloat(AttrID, double&) override { return kResultFalse; }
    tresult PLUGIN_API setString(AttrID id, const Vst::TChar* string) override {
        std::u16string s;
        // The copy stops at the terminating zero, which is not stored.
        for (; *string; ++string) s.push_back(static_cast<char16_t>(*string));
        strings[id] = s;
        return kResultTrue;
    }
    tresult PLUGIN_API getString(AttrID id, Vst::TChar* string, uint32 sizeInBytes) override {
        auto it = strings.find(id);
        // A buffer smaller than one TChar has no room even for the terminator, so it is refused
        // rather than written.
        if (it == strings.end() || sizeInBytes < sizeof(Vst::TChar)) return kResultFalse;
        // Leaves one unit for the terminator and truncates silently: with two-byte TChar, 8 bytes
        // hold 3 units and the zero.
        const size_t units = std::min<size_t>(it->second.size(), sizeInBytes / sizeof(Vst::TChar) - 1);
        for (size_t i = 0; i < units; ++i) string[i] = static_cast<Vst::TChar>(it->second[i]);
        string[units] = 0;
        return kResultTrue;
    }
    tresult PLUGIN_API setBinary(AttrID, const void*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }

    // Keys are copied into std::string, so lookups compare the ID text, not the pointer.
    std::map<std::string, int64> ints;
    std::map<std::string, std::u16string> strings;
};

#undef FAKE_UNKNOWN

}  // namespace ovtest::fakes

#pragma GCC diagnostic pop
