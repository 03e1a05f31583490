// Work handed to the main thread: post from any thread, pumped by the owner
// (the Qt event loop, or a test).
#pragma once
#include <functional>

namespace kl {

using TMainThreadTask = std::function<void()>;

// Appends a task; thread-safe. Tasks run in the order posted; an empty task
// is ignored.
void PostToMainThread(TMainThreadTask task);
// Runs every task posted so far (and those they post) on the calling thread;
// returns how many ran. When a task raises, the exception leaves the pump and
// the tasks behind it stay queued for the next pump.
int PumpMainThreadQueue();
// Number of tasks waiting.
int PendingMainThreadTasks();
// Called whenever a task is posted (the GUI wakes its event loop with it), on
// the posting thread and outside the queue's lock.
void SetMainThreadWakeup(std::function<void()> wakeup);

}  // namespace kl
