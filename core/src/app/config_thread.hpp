#pragma once
// A short-lived thread with a stack of a given size, joined at once.
#include <cstddef>
#include <functional>

#include "bridge/result.hpp"

namespace turnpost::app {

inline constexpr std::size_t kConfigStackBytes = 8u * 1024u * 1024u;

// Runs `job` on a new thread named `name` with a stack of `stack_bytes` and waits for it to end.
// When the thread cannot be created, answers the system's error text and `job` does not run.
Status run_on_own_thread(std::size_t stack_bytes, const char* name, std::function<void()> job);

}  // namespace turnpost::app
