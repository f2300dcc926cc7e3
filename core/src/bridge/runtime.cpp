#include "bridge/runtime.hpp"

#include <algorithm>
#include <thread>

namespace turnpost {

namespace {
std::size_t default_workers() { return std::max(1u, std::thread::hardware_concurrency()); }
}  // namespace

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads)
    : workers_(workers ? workers : default_workers()),
      blocking_(blocking_threads ? blocking_threads : std::max<std::size_t>(16, 2 * default_workers())) {}

Runtime::~Runtime() {
    workers_.join();
    blocking_.join();
}

void Runtime::spawn(std::function<void()> task) { asio::post(workers_, std::move(task)); }

Error Runtime::job_failed(std::uint64_t id, std::string_view what, std::string_view message) {
    return fail("background job " + std::to_string(id) + " (" + std::string(what) + ") failed: " +
                std::string(message));
}

}  // namespace turnpost
