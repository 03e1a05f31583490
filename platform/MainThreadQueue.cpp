#include "platform/MainThreadQueue.h"

#include <deque>
#include <mutex>

namespace kl {

namespace {

std::mutex queueMutex;
std::deque<TMainThreadTask> queue;
std::function<void()> wakeupHandler;

}  // namespace

void PostToMainThread(TMainThreadTask task) {
  if (!task) return;
  std::function<void()> wakeup;
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    queue.push_back(std::move(task));
    wakeup = wakeupHandler;
  }
  if (wakeup) wakeup();
}

int PumpMainThreadQueue() {
  // One task at a time and outside the lock: a task may post further tasks,
  // and when a task raises, those behind it stay queued for the next pump.
  int ran = 0;
  for (;;) {
    TMainThreadTask task;
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      if (queue.empty()) break;
      task = std::move(queue.front());
      queue.pop_front();
    }
    ++ran;
    task();
  }
  return ran;
}

int PendingMainThreadTasks() {
  std::lock_guard<std::mutex> lock(queueMutex);
  return static_cast<int>(queue.size());
}

void SetMainThreadWakeup(std::function<void()> wakeup) {
  std::lock_guard<std::mutex> lock(queueMutex);
  wakeupHandler = std::move(wakeup);
}

}  // namespace kl
