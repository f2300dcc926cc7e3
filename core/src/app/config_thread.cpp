/*
 * Runs a job on a new thread with a chosen stack size and blocks until it ends. Set-up errors come
 * back as a failed Status.
 */
#include "app/config_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

namespace turnpost::app {

namespace {

struct Start {
    const char* name;
    std::function<void()>* job;
};

// The job must catch its own exceptions; one that escapes a thread ends the process.
void* thread_main(void* arg) {
    auto* start = static_cast<Start*>(arg);
    pthread_setname_np(pthread_self(), start->name);
    (*start->job)();
    return nullptr;
}

}  // namespace

Status run_on_own_thread(std::size_t stack_bytes, const char* name, std::function<void()> job) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return fail(std::strerror(rc));
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    // Lives on the caller's stack, which holds only because pthread_join comes before the return.
    Start start{name, &job};
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &start);
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail(std::strerror(rc) + std::string(" (os error ") + std::to_string(rc) + ")");
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace turnpost::app
