/*
 * Runs a tick on its own thread after a first delay, then once per period, until stop or
 * destruction; updateTickHook builds the tick for one update check.
 */
#include "updates/UpdateWorker.h"

#include <utility>

#include "updates/UpdateCheck.h"

namespace fernhollow::updates {

UpdateWorker::~UpdateWorker() { stop(); }

void UpdateWorker::start(std::function<void()> work, std::chrono::milliseconds firstDelay,
                         std::chrono::milliseconds period) {
    // Joins any running thread first, so at most one exists.
    stop();
    tick = std::move(work);
    stopping = false;
    thread = std::thread([this, firstDelay, period] { run(firstDelay, period); });
}

void UpdateWorker::stop() {
    if (!thread.joinable()) return;
    {
        std::lock_guard lock(mutex);
        // Set under the lock so the waiting thread cannot miss it between its check and its wait.
        stopping = true;
    }
    wake.notify_all();
    thread.join();
    tick = nullptr;  // drops what the tick holds, the update check included
}

void UpdateWorker::run(std::chrono::milliseconds firstDelay, std::chrono::milliseconds period) {
    std::chrono::milliseconds delay = firstDelay;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            // True only when stopping; a stop during a tick makes the next wait return at once.
            if (wake.wait_for(lock, delay, [this] { return stopping; })) return;
        }
        tick();
        delay = period;
    }
}

std::function<void()> updateTickHook(std::shared_ptr<UpdateCheck> check) {
    return [check = std::move(check)] {
        check->checkIfDue();
        check->reload();
    };
}

}  // namespace fernhollow::updates
