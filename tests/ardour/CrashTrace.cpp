// Preloaded into Ardour's tools by run-session-test.sh: on a fatal signal it appends the crashing
// thread's stack to the file named by OMBREVALLIS_CRASH_TRACE, one frame a line with the shared
// object that holds it, then lets the signal end the process as it would have. The test reads the
// objects to tell a crash in our module from one in Ardour's own code.
//
// The handler formats with its own digits and writes with write(2); backtrace() is loaded once at
// start, so the handler does not load it while the heap may be broken.

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE};
constexpr int kMaxFrames = 128;

char tracePath[4096];
std::atomic<bool> tracing{false};

void put(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= std::size_t(n);
    }
}

void putNumber(int fd, std::uintptr_t value, int base) {
    char digits[32];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % std::uintptr_t(base)];
        value /= std::uintptr_t(base);
    } while (value != 0 && n < 32);
    char out[36];
    int k = 0;
    if (base == 16) {
        out[k++] = '0';
        out[k++] = 'x';
    }
    while (n > 0) out[k++] = digits[--n];
    out[k] = '\0';
    put(fd, out);
}

void onFatalSignal(int signal, siginfo_t*, void*) {
    // One stack: a second thread that crashes meanwhile waits until the first one ends the process.
    if (tracing.exchange(true))
        for (;;) pause();
    const int fd = open(tracePath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        put(fd, "signal ");
        putNumber(fd, std::uintptr_t(signal), 10);
        put(fd, " (");
        put(fd, sigabbrev_np(signal) != nullptr ? sigabbrev_np(signal) : "?");
        put(fd, ") in thread ");
        putNumber(fd, std::uintptr_t(syscall(SYS_gettid)), 10);
        put(fd, "\n");
        void* frames[kMaxFrames];
        const int count = backtrace(frames, kMaxFrames);
        for (int i = 0; i < count; ++i) {
            Dl_info info{};
            const auto pc = reinterpret_cast<std::uintptr_t>(frames[i]);
            put(fd, "#");
            putNumber(fd, std::uintptr_t(i), 10);
            put(fd, " ");
            putNumber(fd, pc, 16);
            if (dladdr(frames[i], &info) != 0 && info.dli_fname != nullptr) {
                if (info.dli_sname != nullptr) {
                    put(fd, " ");
                    put(fd, info.dli_sname);
                    put(fd, "+");
                    putNumber(fd, pc - reinterpret_cast<std::uintptr_t>(info.dli_saddr), 16);
                }
                put(fd, " in ");
                put(fd, info.dli_fname);
                put(fd, " +");
                putNumber(fd, pc - reinterpret_cast<std::uintptr_t>(info.dli_fbase), 16);
            } else {
                put(fd, " in ?");
            }
            put(fd, "\n");
        }
        put(fd, "end of stack\n");
        close(fd);
    }
    // Ends the process as the signal would have.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

__attribute__((constructor)) void installCrashTrace() {
    const char* path = std::getenv("OMBREVALLIS_CRASH_TRACE");
    if (path == nullptr || std::strlen(path) >= sizeof tracePath) return;
    std::strcpy(tracePath, path);
    void* warmUp[2];
    backtrace(warmUp, 2);
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

}  // namespace
