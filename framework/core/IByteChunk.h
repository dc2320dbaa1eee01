#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace iplug {

/// A growable byte buffer for state: values are appended and read in little-endian form,
/// whatever the machine's byte order. Sizes and positions are ints; every read checks that
/// the bytes fit, in 64-bit arithmetic. A failed growth empties the chunk (Put* returns 0),
/// so a writer can tell; nothing throws. Main thread.
class IByteChunk {
public:
    IByteChunk() = default;
    /// A chunk holding a copy of `size` bytes.
    IByteChunk(const void* data, int size) { PutBytes(data, size); }

    /// Appends `size` bytes; returns the new size, or 0 (and an empty chunk) when it cannot grow.
    int PutBytes(const void* data, int size);
    /// Appends one value; returns the new size, or 0 when the chunk could not grow.
    template <class T>
    int Put(const T* value) {
        static_assert(std::is_arithmetic_v<T>, "only numbers go into a chunk");
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, value, sizeof(T));
        toLittleEndian(bytes, sizeof(T));
        return PutBytes(bytes, static_cast<int>(sizeof(T)));
    }

    /// Copies `size` bytes from `startPos` into `out`; returns the position after them, or -1
    /// (and `out` untouched) when they do not all fit.
    int GetBytes(void* out, int size, int startPos) const;
    /// Reads one value at `startPos`; returns the next position, or -1 when it does not fit.
    template <class T>
    int Get(T* value, int startPos) const {
        static_assert(std::is_arithmetic_v<T>, "only numbers come out of a chunk");
        unsigned char bytes[sizeof(T)];
        const int next = GetBytes(bytes, static_cast<int>(sizeof(T)), startPos);
        if (next < 0) return -1;
        toLittleEndian(bytes, sizeof(T));
        std::memcpy(value, bytes, sizeof(T));
        return next;
    }

    /// True when `size` bytes from `startPos` lie inside the chunk.
    bool Fits(int startPos, std::int64_t size) const {
        return startPos >= 0 && size >= 0 && static_cast<std::int64_t>(startPos) + size <= Size();
    }

    int Size() const { return static_cast<int>(mData.size()); }
    const std::uint8_t* GetData() const { return mData.data(); }
    std::uint8_t* GetData() { return mData.data(); }

private:
    // Swaps in place on a big-endian machine; a no-op on little-endian ones.
    static void toLittleEndian(unsigned char* bytes, std::size_t n) {
        if constexpr (std::endian::native == std::endian::big) {
            for (std::size_t i = 0; i < n / 2; ++i) {
                const unsigned char t = bytes[i];
                bytes[i] = bytes[n - 1 - i];
                bytes[n - 1 - i] = t;
            }
        } else {
            (void)bytes;
            (void)n;
        }
    }

    std::vector<std::uint8_t> mData;
};

}  // namespace iplug
