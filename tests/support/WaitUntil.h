// Waiting in the GUI tests for a state that the event loop brings about: a
// generation on the worker thread, a replay that the idle pump drives, a
// task posted to the main thread, a timer, a folder read on a thread of
// Qt's own. The loop turns until the state holds, however long a loaded
// machine takes; the bound only ends a wait that is truly stuck.
// Header-only: QtCore alone, for every test program that runs an event loop.
#pragma once
#include <QCoreApplication>
#include <QtCore/qtestsupport_core.h>
#include <utility>

namespace kl::test {

// Far beyond what any of these states takes, even beside builds and other
// test programs; reached only when the state never comes.
inline constexpr int StuckAfterMs = 60000;

// Turns the event loop until Holds() is true; false when the bound ended
// the wait. Holds is asked first, so a state already reached costs no turn.
template <class State>
[[nodiscard]] bool WaitUntil(State&& Holds, int BoundMs = StuckAfterMs) {
  return QTest::qWaitFor(std::forward<State>(Holds), BoundMs);
}

// Lets what a click or a show posted run: layouts, paints, deferred slots.
inline void Settle() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

}  // namespace kl::test
