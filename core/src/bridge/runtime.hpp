#pragma once
// The async task runtime: worker threads for the asynchronous commands, and a separate pool for
// the blocking file work they hand over. Both are asio thread pools, each started when it is
// first needed, so that a start-up that runs no command starts no thread.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "bridge/result.hpp"

namespace turnpost {

// The text an asynchronous file operation answers when its background job does not complete.
inline constexpr const char* kBackgroundTaskFailed = "background task failed";

template <class T>
struct is_result : std::false_type {};
template <class T>
struct is_result<Result<T>> : std::true_type {};

class Runtime {
public:
    explicit Runtime(std::size_t workers = 0, std::size_t blocking_threads = 0);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();

    // Starts a task on a worker thread; nothing keeps a handle on it.
    void spawn(std::function<void()> task);

    // Runs `job` on the blocking pool and waits for it. A job that throws does not complete: the
    // answer is then the runtime's text naming the job and the failure. A job that returns a
    // Result gives that Result unchanged.
    template <class F>
    auto blocking(std::string_view what, F&& job) {
        using R = std::invoke_result_t<F&>;
        using Out = std::conditional_t<is_result<R>::value, R, Result<R>>;
        std::promise<Out> promise;
        auto future = promise.get_future();
        std::uint64_t id = ++next_job_;
        asio::post(pool(blocking_, blocking_once_, blocking_threads_), [&promise, &job] {
            try {
                if constexpr (std::is_void_v<R>) {
                    job();
                    promise.set_value(Out());
                } else {
                    promise.set_value(Out(job()));
                }
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
        });
        try {
            return future.get();
        } catch (const std::exception& e) {
            return Out(job_failed(id, what, e.what()));
        } catch (...) {
            return Out(job_failed(id, what, "unknown error"));
        }
    }

    // The same, for a file operation: a job that does not complete answers kBackgroundTaskFailed.
    template <class F>
    auto file_op(F&& job) {
        auto out = blocking("file operation", std::forward<F>(job));
        using Out = decltype(out);
        if (!out.ok() && out.error().rfind("background job ", 0) == 0) return Out(fail(kBackgroundTaskFailed));
        return out;
    }

private:
    static Error job_failed(std::uint64_t id, std::string_view what, std::string_view message);

    static asio::thread_pool& pool(std::unique_ptr<asio::thread_pool>& slot, std::once_flag& once, std::size_t threads);

    std::size_t worker_threads_;
    std::size_t blocking_threads_;
    std::once_flag workers_once_;
    std::once_flag blocking_once_;
    std::unique_ptr<asio::thread_pool> workers_;
    std::unique_ptr<asio::thread_pool> blocking_;
    std::atomic<std::uint64_t> next_job_{0};
};

}  // namespace turnpost
