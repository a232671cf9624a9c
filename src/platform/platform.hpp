#pragma once
// Operating-system services of the host, one implementation per OS.
#include <cstddef>

#include "core/host_environment.hpp"

namespace kovari::platform {

/** The real environment: process variables, temporary folder, default-application launching. */
HostEnvironment system_environment();

/** Runs `task` on a new thread with the given stack size and waits for it; false when the thread cannot be made. */
bool run_on_thread_with_stack(std::size_t stack_bytes, void (*task)(void*), void* argument);

}  // namespace kovari::platform
