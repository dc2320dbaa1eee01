// A fault in our module, for the session test's own check that it tells such a fault from one of
// Ardour's: preloaded into an Ardour tool, this stands in for the C++ library's steady clock, which
// the plug-in reads in every audio block. The first read that Ombrevallis.so makes inside a call
// from Ardour on one of Ardour's working threads (an audio block, not the plug-in's load on the
// first thread nor the plug-in's own threads) writes through a null pointer, or with
// OMBREVALLIS_FAULT=stall never returns. Either way the thread's stack holds our module. Every other
// read gets the real clock. Nothing of this goes into the bundle.

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

int* volatile nowhere = nullptr;
std::atomic<bool> struck{false};

const char* objectOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
    return info.dli_fname;
}

bool isOurModule(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : path, "Ombrevallis.so") == 0;
}

/// Called from our module, on a thread of Ardour's that is not the first one, within Ardour's code.
bool inABlockOfOurs(const void* returnAddress) {
    if (gettid() == getpid() || !isOurModule(objectOf(returnAddress))) return false;
    void* frames[64];
    const int count = backtrace(frames, 64);
    for (int i = 1; i < count; ++i)
        if (std::strstr(objectOf(frames[i]), "/ardour7/") != nullptr) return true;
    return false;
}

}  // namespace

namespace std::chrono::_V2 {

steady_clock::time_point steady_clock::now() noexcept {
    using Now = steady_clock::time_point (*)();
    static const auto real = reinterpret_cast<Now>(dlsym(RTLD_NEXT, "_ZNSt6chrono3_V212steady_clock3nowEv"));
    if (!struck.load() && inABlockOfOurs(__builtin_return_address(0)) && !struck.exchange(true)) {
        const char* fault = std::getenv("OMBREVALLIS_FAULT");
        if (fault != nullptr && std::strcmp(fault, "stall") == 0)
            for (;;) pause();
        *nowhere = 1;
    }
    return real();
}

}  // namespace std::chrono::_V2
