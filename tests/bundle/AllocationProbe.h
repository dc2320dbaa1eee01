#pragma once

namespace ovtest {

/// Counts heap allocations and mutex locks made on the calling thread while it exists, also
/// inside the dlopened plug-in: the test executable exports its own allocation functions and
/// pthread_mutex_lock, and the plug-in's calls bind to them.
class AllocationProbe {
public:
    AllocationProbe();
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    long allocations() const;
    long locks() const;

    /// Whether malloc itself is counted (not under sanitizers, which own malloc).
    static bool countsMalloc();

private:
    long allocationsAtStart;
    long locksAtStart;
};

}  // namespace ovtest
