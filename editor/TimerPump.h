// Drives a timer pool from the Qt event loop: a single-shot Qt timer that is
// always set to the pool's next due time.
#pragma once
#include <QObject>
#include "platform/TimerPool.h"

class QTimer;

namespace kl {

class TTimerPump : public QObject {
public:
  // The pool must outlive the pump; the pump takes the pool's schedule hook.
  explicit TTimerPump(TTimerPool& Pool, QObject* Parent = nullptr);
  ~TTimerPump() override;

  // Sets the Qt timer to the pool's next due time (stopped for an empty
  // pool).
  void Reschedule();
  bool Active() const;

private:
  TTimerPool& FPool;
  QTimer* FTimer;
};

}  // namespace kl
