/*
 * Counts, per thread, the heap allocations and mutex locks made while an AllocationProbe is open.
 * It replaces the global new and delete operators, pthread_mutex_lock and trylock and, outside
 * sanitizer builds, the C allocation functions; each one bumps a thread-local counter when a probe
 * is open on the calling thread, then passes on to the real function. A probe snapshots the
 * counters when it is made, and allocations() and locks() return how far they have moved since.
 * Under a sanitizer the C allocation functions are not replaced.
 */
#include "tests/bundle/AllocationProbe.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define OMBREVALLIS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OMBREVALLIS_SANITIZED 1
#endif

namespace ovtest {
namespace {

// Per thread, so that the plug-in's own worker threads do not count. Constant-initialised
// thread-locals need no allocation of their own.
thread_local int probesOpen = 0;
// Running totals that are never reset, so a probe only ever compares against its own snapshot.
thread_local long allocationCount = 0;
thread_local long lockCount = 0;

void noteAllocation() {
    if (probesOpen > 0) ++allocationCount;
}

void noteLock() {
    if (probesOpen > 0) ++lockCount;
}

// Looks up the next definition of a symbol once and caches it. Threads that race on the first call
// all get the same address, so relaxed order suffices. It aborts when the symbol is missing,
// because there is no other function to call.
template <class F>
F nextSymbol(std::atomic<F>& cache, const char* name) {
    F f = cache.load(std::memory_order_relaxed);
    if (f == nullptr) {
        f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        if (f == nullptr) std::abort();
        cache.store(f, std::memory_order_relaxed);
    }
    return f;
}

using LockFunction = int (*)(pthread_mutex_t*);
std::atomic<LockFunction> realLock{nullptr};
std::atomic<LockFunction> realTryLock{nullptr};

void* allocate(std::size_t size, std::size_t alignment = 0) {
    noteAllocation();
    // A zero-size request still needs a distinct non-null pointer, so it asks for one byte.
    if (size == 0) size = 1;
    // The default alignment of 0, or any alignment malloc already meets, takes plain malloc; a
    // larger one needs posix_memalign. All of these are released by std::free in the delete
    // operators below.
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment = 0) {
    if (void* p = allocate(size, alignment)) return p;
    throw std::bad_alloc();
}

}  // namespace

// The snapshot is taken before probesOpen is raised. Because the counters are thread-local, a
// probe must be read on the thread that made it. Nested probes each count from their own start.
AllocationProbe::AllocationProbe() : allocationsAtStart(allocationCount), locksAtStart(lockCount) { ++probesOpen; }

AllocationProbe::~AllocationProbe() { --probesOpen; }

long AllocationProbe::allocations() const { return allocationCount - allocationsAtStart; }

long AllocationProbe::locks() const { return lockCount - locksAtStart; }

// False under a sanitizer, where the C allocation functions are not replaced and so are not
// counted.
bool AllocationProbe::countsMalloc() {
#ifdef OMBREVALLIS_SANITIZED
    return false;
#else
    return true;
#endif
}

}  // namespace ovtest

// The allocation and lock functions below count through the probes' state.
using namespace ovtest;

// The global allocation functions.
void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

extern "C" {

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    noteLock();
    return nextSymbol(realLock, "pthread_mutex_lock")(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    noteLock();
    return nextSymbol(realTryLock, "pthread_mutex_trylock")(mutex);
}

#ifndef OMBREVALLIS_SANITIZED
// The C allocation functions, passed on to the C library's own allocator (free stays its own).
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) {
    noteAllocation();
    return __libc_realloc(p, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    noteAllocation();
    // A valid alignment is a power of two that is also a multiple of the pointer size. With 8-byte
    // pointers, 12 fails the first test and 24 fails the second (24 & 23 = 16), while 32 passes.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
#endif

}  // extern "C"
