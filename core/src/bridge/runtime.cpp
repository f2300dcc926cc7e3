/*
 * Sizes the two thread pools, creates each on first use and waits for them at the end.
 */
#include "bridge/runtime.hpp"

#include <algorithm>
#include <thread>

namespace turnpost {

namespace {
// hardware_concurrency() may return 0 when the count is unknown.
std::size_t default_workers() { return std::max(1u, std::thread::hardware_concurrency()); }
}  // namespace

// Zero selects the default: 4 hardware threads give 4 workers and 16 blocking threads, 12 give 12
// and 24.
Runtime::Runtime(std::size_t workers, std::size_t blocking_threads)
    : worker_threads_(workers ? workers : default_workers()),
      blocking_threads_(blocking_threads ? blocking_threads : std::max<std::size_t>(16, 2 * default_workers())) {}

// Workers are joined first, since their tasks may still post to the blocking pool and wait for it.
Runtime::~Runtime() {
    if (workers_) workers_->join();
    if (blocking_) blocking_->join();
}

asio::thread_pool& Runtime::pool(std::unique_ptr<asio::thread_pool>& slot, std::once_flag& once, std::size_t threads) {
    std::call_once(once, [&] { slot = std::make_unique<asio::thread_pool>(threads); });
    return *slot;
}

void Runtime::spawn(std::function<void()> task) {
    asio::post(pool(workers_, workers_once_, worker_threads_), std::move(task));
}

Error Runtime::job_failed(std::uint64_t id, std::string_view what, std::string_view message) {
    return fail("background job " + std::to_string(id) + " (" + std::string(what) + ") failed: " +
                std::string(message));
}

}  // namespace turnpost
