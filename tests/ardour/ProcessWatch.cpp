// Preloaded into Ardour's exports by run-session-test.sh: stands between Ardour's VST3 host and its
// call of the plug-in's process (Ardour's own exported Steinberg::VST3PI::process, which it calls
// through its symbol table) and looks at what each call leaves in the output buffers. The first
// sample that is not finite or lies above +6 dBFS goes to the file named by OMBREVALLIS_PROCESS_WATCH
// with its call and place, so that a bad sample in an export can be told to have come out of our
// process call or not. The session's one plug-in has two outputs.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Process = void (*)(void*, float**, float**, std::uint32_t);

std::atomic<std::uint64_t> calls{0};
std::atomic<std::uint32_t> largestBlock{0};
std::atomic<bool> reported{false};

void note(const char* text) {
    const char* path = std::getenv("OMBREVALLIS_PROCESS_WATCH");
    if (path == nullptr) return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    for (std::size_t done = 0, size = std::strlen(text); done < size;) {
        const ssize_t n = write(fd, text + done, size - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    close(fd);
}

struct Summary {
    ~Summary() {
        if (calls.load() == 0) return;  // a process of the tool's that ran no plug-in
        char line[160];
        std::snprintf(line, sizeof line, "process calls %llu, largest block %u\n",
                      static_cast<unsigned long long>(calls.load()), largestBlock.load());
        note(line);
    }
} summary;

}  // namespace

// Ardour's void Steinberg::VST3PI::process(float** ins, float** outs, uint32_t n_samples), by its name.
void watchedProcess(void* self, float** ins, float** outs,
                    std::uint32_t frames) asm("_ZN9Steinberg6VST3PI7processEPPfS2_j");

void watchedProcess(void* self, float** ins, float** outs, std::uint32_t frames) {
    static const auto real = reinterpret_cast<Process>(dlsym(RTLD_NEXT, "_ZN9Steinberg6VST3PI7processEPPfS2_j"));
    real(self, ins, outs, frames);
    const std::uint64_t call = calls.fetch_add(1);
    if (frames > largestBlock.load()) largestBlock.store(frames);
    if (outs == nullptr || reported.load()) return;
    const float kLimit = std::pow(10.0f, 6.0f / 20.0f);
    for (int c = 0; c < 2; ++c) {
        if (outs[c] == nullptr) continue;
        for (std::uint32_t i = 0; i < frames; ++i) {
            const float x = outs[c][i];
            if (std::isfinite(x) && std::fabs(x) <= kLimit) continue;
            if (reported.exchange(true)) return;
            char line[200];
            std::snprintf(line, sizeof line,
                          "bad sample %.9g out of process call %llu (%u frames) at frame %u, channel %d\n", double(x),
                          static_cast<unsigned long long>(call), frames, i, c);
            note(line);
            return;
        }
    }
}
