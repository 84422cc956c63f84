#pragma once

#include <functional>

namespace shelvex::manager::internal {

// Runs `work` on a thread of its own and returns once it has ended, while the window's thread goes
// on handling its events (painting, timers, the status texts the work sends), so that a command
// that waits on a slow server never freezes the window. Disable the window first (BusyWindow): the
// user's input must not start anything meanwhile. What `work` throws is thrown here again. Call it
// on the window's thread.
void RunOffThread(const std::function<void()>& work);

}  // namespace shelvex::manager::internal
