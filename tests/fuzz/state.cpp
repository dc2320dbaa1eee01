// Fuzzes the state reader: the input as a host's state stream through setState, and as a chunk
// read by UnserializeState from a start position. A state that reads back must write the same
// bytes again, the editor size aside: the size rule may move a stored size by a point when it
// fits it to the aspect ratio.
#include "framework/core/IByteChunk.h"
#include "plugin/Ombrevallis.h"
#include "tools/vst3host/MemoryStream.h"

#include <pluginterfaces/vst/ivstcomponent.h>

#include <unistd.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace ovtest {
namespace {

using ombrevallis::vst3host::MemoryStream;
using Bytes = std::vector<std::uint8_t>;

Steinberg::Vst::IComponent* component(Ombrevallis& plug) { return static_cast<Steinberg::Vst::IComponent*>(&plug); }

Bytes saveState(Ombrevallis& plug) {
    MemoryStream stream;
    if (component(plug)->getState(&stream) != Steinberg::kResultOk) std::abort();
    return stream.bytes();
}

/// The bytes with the editor size (offsets 12..19 of the chunk) left out.
Bytes withoutEditorSize(Bytes bytes) {
    if (bytes.size() >= 20) std::fill(bytes.begin() + 12, bytes.begin() + 20, std::uint8_t{0});
    return bytes;
}

Steinberg::tresult loadState(Ombrevallis& plug, const Bytes& bytes) {
    MemoryStream stream(bytes);
    return component(plug)->setState(&stream);
}

/// One instance for the whole run; every input starts from its fresh state.
struct Fixture {
    Fixture() : plug(iplug::MakePlug(iplug::InstanceInfo{})) {
        plug->initialize(nullptr);
        fresh = saveState(*plug);
    }
    Ombrevallis* plug;
    Bytes fresh;
};

}  // namespace
}  // namespace ovtest

using namespace ovtest;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A data folder of its own and the update feed on loopback, whatever the caller's environment.
    const auto base = std::filesystem::temp_directory_path() / ("ombrevallis-fuzz-state-" + std::to_string(getpid()));
    std::filesystem::create_directories(base);
    setenv("HOME", base.c_str(), 1);
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    setenv("FERNHOLLOW_UPDATES_URL", "http://127.0.0.1:9/updates.json", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    auto& plug = *fixture.plug;
    if (loadState(plug, fixture.fresh) != Steinberg::kResultOk) std::abort();

    const Bytes input(data, data + size);
    if (loadState(plug, input) == Steinberg::kResultOk) {
        const Bytes written = saveState(plug);
        if (loadState(plug, written) != Steinberg::kResultOk ||
            withoutEditorSize(saveState(plug)) != withoutEditorSize(written))
            std::abort();  // what the plug-in writes it must read back unchanged
    }

    // The chunk reader on its own, from a start position taken from the first byte (-8..55).
    if (size > 0) {
        const iplug::IByteChunk chunk(data + 1, static_cast<int>(size - 1));
        plug.UnserializeState(chunk, static_cast<int>(data[0] % 64) - 8);
    }
    return 0;
}
