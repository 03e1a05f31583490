/*
 * Each timeout ticks the pool and arms the next shot, and a change in the pool's schedule arms it
 * afresh.
 */
#include "editor/TimerPump.h"
#include <QTimer>
#include <algorithm>

namespace kl {

TTimerPump::TTimerPump(TTimerPool& Pool, QObject* Parent)
    : QObject(Parent), FPool(Pool), FTimer(new QTimer(this)) {
  FTimer->setSingleShot(true);
  FTimer->setTimerType(Qt::PreciseTimer);
  connect(FTimer, &QTimer::timeout, this, [this] {
    FPool.Tick();
    Reschedule();
  });
  FPool.SetOnScheduleChanged([this] { Reschedule(); });
  Reschedule();
}

TTimerPump::~TTimerPump() { FPool.SetOnScheduleChanged(nullptr); }

void TTimerPump::Reschedule() {
  const Int64 due = FPool.NextDue();
  if (due < 0) {
    FTimer->stop();
    return;
  }
  // The cap of 86400000 ms, one day, keeps the value within int; a longer wait wakes early and is
  // rescheduled.
  FTimer->start(static_cast<int>(std::min<Int64>(due, 24 * 3600 * 1000)));
}

bool TTimerPump::Active() const { return FTimer->isActive(); }

}  // namespace kl
