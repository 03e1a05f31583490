// A pool of timers behind integer handles: periodic timers, one-shot triggers
// and their removal. The pool has no clock of its own: the owner calls Tick
// (the GUI from a Qt timer, tests with an injected clock) and the pool fires
// whatever is due.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "platform/Types.h"

namespace kl {

class TTimerPool {
public:
  // Handle of the timer, its interval and the milliseconds since it was
  // started or last fired.
  using TTriggerEvent = std::function<void(Integer Handle, Cardinal Interval, Cardinal Elapsed)>;
  using TClockFunc = std::function<Cardinal()>;

  // Intervals below MinInterval are raised to it. The clock defaults to
  // GetTickCount.
  explicit TTimerPool(Cardinal MinInterval = 1, TClockFunc Clock = {});
  TTimerPool(const TTimerPool&) = delete;
  TTimerPool& operator=(const TTimerPool&) = delete;

  Cardinal MinInterval() const { return FMinInterval; }
  void SetClock(TClockFunc Clock);

  // A timer that fires every Interval ms until removed.
  Integer Add(TTriggerEvent Handler, Cardinal Interval);
  // A timer that fires once after Interval ms and then removes itself. A
  // pending one-shot under the same non-empty Key is removed first, so
  // repeated triggers of one handler collapse into the last one.
  Integer AddOneTime(TTriggerEvent Handler, Cardinal Interval, const std::string& Key = {});
  // False when Handle is not (or no longer) in the pool.
  bool Remove(Integer Handle);
  void Clear();
  bool Exists(Integer Handle) const;
  Integer Count() const { return static_cast<Integer>(FTimers.size()); }
  // Restarts a timer's interval from now; false for an unknown handle.
  bool ResetTimer(Integer Handle);

  // Fires every timer that is due at the clock's present time, in the order
  // of their due times. Handlers may add and remove timers (themselves
  // included). Returns how many fired.
  int Tick();
  // Milliseconds until the next timer is due (0 when one is overdue), -1
  // when the pool is empty.
  Int64 NextDue() const;

  // Called whenever the set of timers or their due times change, so that a
  // pump can reschedule itself.
  void SetOnScheduleChanged(std::function<void()> Handler) { FOnScheduleChanged = std::move(Handler); }

private:
  struct TTimer {
    Integer Handle;
    Cardinal Interval;
    Cardinal Started;  // clock at the start of the current interval
    bool OneShot;
    std::string Key;
    TTriggerEvent Handler;
  };
  Cardinal Now() const;
  TTimer* Find(Integer Handle);
  const TTimer* Find(Integer Handle) const;
  Integer Insert(TTriggerEvent Handler, Cardinal Interval, bool OneShot, const std::string& Key);
  void ScheduleChanged();

  Cardinal FMinInterval;
  TClockFunc FClock;
  std::vector<TTimer> FTimers;
  Integer FNextHandle = 1;
  std::function<void()> FOnScheduleChanged;
};

}  // namespace kl
