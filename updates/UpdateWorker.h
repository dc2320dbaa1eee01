#pragma once
// The update check's own thread: a first tick a few seconds after start, then one per period,
// until stopped. Holding the tick keeps whatever it captures (the update check) alive.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace fernhollow::updates {

class UpdateCheck;

class UpdateWorker {
public:
    static constexpr std::chrono::milliseconds kFirstDelay{3000};
    static constexpr std::chrono::milliseconds kPeriod{60000};

    UpdateWorker() = default;
    UpdateWorker(const UpdateWorker&) = delete;
    UpdateWorker& operator=(const UpdateWorker&) = delete;
    ~UpdateWorker();

    /// Main thread. Starts the thread (stopping one that runs); tick runs on it.
    void start(std::function<void()> tick, std::chrono::milliseconds firstDelay = kFirstDelay,
               std::chrono::milliseconds period = kPeriod);
    /// Main thread. Wakes the thread from any wait and joins it; a running tick finishes first.
    /// Harmless when nothing runs.
    void stop();

private:
    void run(std::chrono::milliseconds firstDelay, std::chrono::milliseconds period);

    std::function<void()> tick;  // worker thread while it runs
    std::mutex mutex;            // guards stopping
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};

/// The worker's tick for one update check: fetch when due, then publish what the files say.
/// Holds its own shared pointer to the check.
std::function<void()> updateTickHook(std::shared_ptr<UpdateCheck> check);

}  // namespace fernhollow::updates
