// Restores arbitrary bytes as the host's state stream, then checks that whatever state results
// writes a chunk that reads back to the position of its own host-bypass field.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "framework/core/IByteChunk.h"
#include "pluginterfaces/base/ibstream.h"
#include "plugin/Ombrevallis.h"

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Read-only stream over the fuzz input. Reads past the end report zero bytes and still succeed,
// writes are refused, and seeks may go past the end. The reference count is fixed at 1, so the
// stack object is never freed through release.
class ReadStream : public Steinberg::IBStream {
public:
    ReadStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(static_cast<std::int64_t>(size)) {}
    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override {
        // Copies what is left, but no more than asked; a negative request or a position past the
        // end gives 0. Example: 10 bytes, position 8, 4 asked gives n = 2.
        const auto n = static_cast<Steinberg::int32>(
            std::clamp<std::int64_t>(size_ - position_, 0, std::max<Steinberg::int32>(numBytes, 0)));
        if (n > 0) std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(n));
        // Reads advance only by what was copied, so a read never moves the position past the size.
        position_ += n;
        if (numBytesRead) *numBytesRead = n;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API write(void*, Steinberg::int32, Steinberg::int32*) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override {
        // Any mode other than set or current counts from the end. Example: seek(-4) from the end
        // of 10 bytes lands at 6.
        const std::int64_t base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position_ : size_;
        // Only a negative target is refused, and the position is then left as it was.
        if (base + pos < 0) return Steinberg::kResultFalse;
        position_ = base + pos;
        if (result) *result = position_;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override {
        if (pos) *pos = position_;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    const std::uint8_t* data_;
    std::int64_t size_;
    std::int64_t position_ = 0;
};

#pragma GCC diagnostic pop

// One instance is made once and serves every input, so each input's state is restored over
// whatever earlier inputs left.
Ombrevallis* plug = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A data folder of its own and an update feed on loopback.
    const auto base = std::filesystem::temp_directory_path() / ("ombrevallis-fuzz-" + std::to_string(::getpid()));
    // The process id in the folder name keeps parallel fuzzing processes apart.
    std::filesystem::create_directories(base);
    ::setenv("HOME", base.c_str(), 1);
    ::setenv("XDG_DATA_HOME", base.c_str(), 1);
    ::setenv("FERNHOLLOW_UPDATES_URL", "http://127.0.0.1:9/updates.json", 1);
    plug = iplug::MakePlug(iplug::InstanceInfo{});
    plug->initialize(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReadStream stream(data, size);
    // The result is ignored: rejected or partial input is allowed, and the round trip below is
    // checked on whatever state results.
    static_cast<Steinberg::Vst::IComponent&>(*plug).setState(&stream);

    iplug::IByteChunk chunk;
    if (!plug->SerializeState(chunk)) std::abort();
    // Reading back from position 0 must stop 4 bytes before the end. Example: a 100-byte chunk
    // must return 96.
    if (plug->UnserializeState(chunk, 0) != chunk.Size() - 4) std::abort();
    return 0;
}
