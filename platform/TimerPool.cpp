/*
 * Keeps a list of periodic and one-time timers that run only when the owner calls Tick; nothing
 * here starts a thread or waits. Changes to the list or to start times call the schedule callback,
 * so that the owner can ask NextDue how long it may sleep before the next Tick. Time is a wrapping
 * counter from the settable clock, and a timer is due once the ticks since its start reach its
 * interval.
 */
#include "platform/TimerPool.h"
#include <algorithm>
#include "platform/Clock.h"

namespace kl {

TTimerPool::TTimerPool(Cardinal MinInterval, TClockFunc Clock)
    : FMinInterval(std::max<Cardinal>(MinInterval, 1)), FClock(std::move(Clock)) {}

void TTimerPool::SetClock(TClockFunc Clock) {
  FClock = std::move(Clock);
  const Cardinal now = Now();
  // Start times read from the old clock mean nothing on the new one, so each timer begins its full
  // interval again.
  for (auto& t : FTimers) t.Started = now;
  ScheduleChanged();
}

Cardinal TTimerPool::Now() const { return FClock ? FClock() : GetTickCount(); }

TTimerPool::TTimer* TTimerPool::Find(Integer Handle) {
  for (auto& t : FTimers)
    if (t.Handle == Handle) return &t;
  return nullptr;
}

const TTimerPool::TTimer* TTimerPool::Find(Integer Handle) const {
  for (auto& t : FTimers)
    if (t.Handle == Handle) return &t;
  return nullptr;
}

void TTimerPool::ScheduleChanged() {
  if (FOnScheduleChanged) FOnScheduleChanged();
}

Integer TTimerPool::Insert(TTriggerEvent Handler, Cardinal Interval, bool OneShot,
                           const std::string& Key) {
  // Handles stay positive and unique even after a wrap of the counter.
  Integer h = FNextHandle;
  while (Find(h)) h = h == INT32_MAX ? 1 : h + 1;
  FNextHandle = h == INT32_MAX ? 1 : h + 1;
  FTimers.push_back({h, std::max(Interval, FMinInterval), Now(), OneShot, Key, std::move(Handler)});
  ScheduleChanged();
  return h;
}

Integer TTimerPool::Add(TTriggerEvent Handler, Cardinal Interval) {
  return Insert(std::move(Handler), Interval, false, {});
}

// A non-empty key allows one pending one-time timer: adding again drops the earlier one and
// restarts the wait.
Integer TTimerPool::AddOneTime(TTriggerEvent Handler, Cardinal Interval, const std::string& Key) {
  if (!Key.empty())
    std::erase_if(FTimers, [&](const TTimer& t) { return t.OneShot && t.Key == Key; });
  return Insert(std::move(Handler), Interval, true, Key);
}

bool TTimerPool::Remove(Integer Handle) {
  const auto n = std::erase_if(FTimers, [&](const TTimer& t) { return t.Handle == Handle; });
  if (n) ScheduleChanged();
  return n != 0;
}

void TTimerPool::Clear() {
  FTimers.clear();
  ScheduleChanged();
}

bool TTimerPool::Exists(Integer Handle) const { return Find(Handle) != nullptr; }

bool TTimerPool::ResetTimer(Integer Handle) {
  TTimer* t = Find(Handle);
  if (!t) return false;
  t->Started = Now();
  ScheduleChanged();
  return true;
}

int TTimerPool::Tick() {
  const Cardinal now = Now();
  // The due set is taken once, so a periodic timer fires at most once per
  // tick and timers added by a handler wait for the next tick.
  struct TDue {
    Integer Handle;
    Cardinal Elapsed;
    Cardinal Overdue;
  };
  std::vector<TDue> due;
  for (const auto& t : FTimers) {
    const Cardinal elapsed = now - t.Started;  // wraps as the tick counter does
    if (elapsed >= t.Interval) due.push_back({t.Handle, elapsed, elapsed - t.Interval});
  }
  // Most overdue first; equally late timers keep their order in the list.
  std::stable_sort(due.begin(), due.end(),
                   [](const TDue& a, const TDue& b) { return a.Overdue > b.Overdue; });
  int fired = 0;
  for (const auto& d : due) {
    // Looked up again by handle, since a handler may add or remove timers and so move the
    // elements.
    TTimer* t = Find(d.Handle);
    if (!t) continue;  // removed by an earlier handler of this tick
    // Copied because the erase below, or the handler itself, can destroy the timer.
    TTriggerEvent handler = t->Handler;
    const Cardinal interval = t->Interval;
    // A one-time timer is gone before its handler runs. A periodic one restarts from this tick:
    // interval 100 fired at 130 is next due at 230.
    if (t->OneShot)
      std::erase_if(FTimers, [&](const TTimer& x) { return x.Handle == d.Handle; });
    else
      t->Started = now;
    ++fired;
    if (handler) handler(d.Handle, interval, d.Elapsed);
  }
  if (fired) ScheduleChanged();
  return fired;
}

// Ticks until the earliest timer is due: 0 when one is already due, -1 when there are none.
Int64 TTimerPool::NextDue() const {
  if (FTimers.empty()) return -1;
  const Cardinal now = Now();
  Int64 best = INT64_MAX;
  for (const auto& t : FTimers) {
    const Cardinal elapsed = now - t.Started;
    const Int64 left = elapsed >= t.Interval ? 0 : Int64(t.Interval) - elapsed;
    best = std::min(best, left);
  }
  return best;
}

}  // namespace kl
