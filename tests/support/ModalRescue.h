// A GUI test that runs a modal window scripts it from a timer; when the
// script fails, nothing would close the window. The rescue hides every
// modal window once the run is truly stuck, so the test fails instead of
// waiting for ever.
#pragma once
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include "tests/support/WaitUntil.h"

namespace kl::test {

class TModalRescue {
public:
  TModalRescue() {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, [] {
      while (QWidget* W = QApplication::activeModalWidget()) W->hide();
    });
    FTimer.start(StuckAfterMs);
  }

private:
  QTimer FTimer;
};

}  // namespace kl::test
