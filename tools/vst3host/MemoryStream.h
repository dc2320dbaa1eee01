/*
 * Holds a byte vector and a signed 64-bit cursor and exposes them through the IBStream read,
 * write, seek and tell calls and the sizeable-stream size calls, so that plug-in state can be
 * saved into memory and read back. Writes grow the vector to cover the cursor's new end, and reads
 * copy only what lies between the cursor and the end. The cursor may sit past the end. `bytes`,
 * `tellPosition`, `rewind` and `reserve` let host code inspect or reuse the buffer without going
 * through the interface.
 */
#pragma once

#include "tools/vst3host/HostObject.h"

#include <pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace ombrevallis::vst3host {

/// A growable in-memory IBStream for state transfers (main thread). Header-only so that the
/// fuzz targets can use it without the host library.
class MemoryStream final : public HostObject<Steinberg::IBStream, Steinberg::ISizeableStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> initial) : data(std::move(initial)) {}

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) override {
        if (numBytesRead != nullptr) *numBytesRead = 0;
        if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return Steinberg::kInvalidArgument;
        // A cursor at or past the end leaves no bytes available, so the read succeeds with nothing
        // copied. For example, with size 10, position 8 and a request for 5, two bytes are copied
        // and the cursor moves to 10.
        const std::int64_t available = std::max<std::int64_t>(0, size() - position);
        const std::int64_t n = std::min<std::int64_t>(numBytes, available);
        if (n > 0) std::memcpy(buffer, data.data() + position, static_cast<std::size_t>(n));
        position += n;
        if (numBytesRead != nullptr) *numBytesRead = static_cast<Steinberg::int32>(n);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override {
        if (numBytesWritten != nullptr) *numBytesWritten = 0;
        if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return Steinberg::kInvalidArgument;
        const std::int64_t end = position + numBytes;
        if (end > static_cast<std::int64_t>(data.max_size())) return Steinberg::kOutOfMemory;
        // Writing at a cursor beyond the end first resizes the vector, which fills the gap with
        // zeros. For example, with size 4, position 6 and 3 bytes, the vector grows to 9 and bytes
        // 4 and 5 are zero.
        if (end > size()) data.resize(static_cast<std::size_t>(end));
        if (numBytes > 0) std::memcpy(data.data() + position, buffer, static_cast<std::size_t>(numBytes));
        position = end;
        if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }

    // Resolves the offset against one of three bases. For example, with size 100, kIBSeekEnd with
    // pos -10 lands at 90, while pos -120 is refused and leaves the cursor where it was.
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override {
        std::int64_t base = 0;
        switch (mode) {
            case kIBSeekSet:
                base = 0;
                break;
            case kIBSeekCur:
                base = position;
                break;
            case kIBSeekEnd:
                base = size();
                break;
            default:
                return Steinberg::kInvalidArgument;
        }
        // Out-of-range positions are refused, not clamped: a reader must not land inside the data.
        if ((pos > 0 && base > std::numeric_limits<std::int64_t>::max() - pos) || base + pos < 0)
            return Steinberg::kInvalidArgument;
        position = base + pos;
        if (result != nullptr) *result = position;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override {
        if (pos == nullptr) return Steinberg::kInvalidArgument;
        *pos = position;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API getStreamSize(Steinberg::int64& streamSize) override {
        streamSize = size();
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API setStreamSize(Steinberg::int64 streamSize) override {
        if (streamSize < 0 || streamSize > static_cast<std::int64_t>(data.max_size()))
            return Steinberg::kInvalidArgument;
        // Shrinking below the cursor leaves the cursor unchanged, so a later read returns nothing
        // and a later write zero-fills up to the cursor.
        data.resize(static_cast<std::size_t>(streamSize));
        return Steinberg::kResultOk;
    }

    const std::vector<std::uint8_t>& bytes() const { return data; }
    std::int64_t tellPosition() const { return position; }
    void rewind() { position = 0; }
    /// Makes room so that writes up to `bytes` in total do not allocate.
    void reserve(std::size_t bytes) { data.reserve(bytes); }

private:
    std::int64_t size() const { return static_cast<std::int64_t>(data.size()); }

    std::vector<std::uint8_t> data;
    // Signed, so that the seek arithmetic and its negative check work directly in the stream's
    // int64 terms.
    std::int64_t position = 0;
};

}  // namespace ombrevallis::vst3host
