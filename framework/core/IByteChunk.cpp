/*
 * Appends and reads raw bytes for the chunk. A failed append empties the chunk and returns 0; a
 * failed read returns -1. Neither throws.
 */
#include "framework/core/IByteChunk.h"

#include <climits>
#include <new>

namespace iplug {

int IByteChunk::PutBytes(const void* data, int size) {
    // A negative size, a null source with bytes to copy, or a total past INT_MAX empties the
    // chunk, so Size() stays a valid int.
    if (size < 0 || (size > 0 && !data) || static_cast<std::int64_t>(Size()) + size > INT_MAX) {
        mData.clear();
        return 0;
    }
    try {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        mData.insert(mData.end(), bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        mData.clear();
        mData.shrink_to_fit();
        return 0;
    }
    return Size();
}

int IByteChunk::GetBytes(void* out, int size, int startPos) const {
    if (!Fits(startPos, size) || (size > 0 && !out)) return -1;
    if (size > 0) std::memcpy(out, mData.data() + startPos, static_cast<std::size_t>(size));
    return startPos + size;
}

}  // namespace iplug
