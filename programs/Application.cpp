/*
 * Catches exceptions as they leave an event handler, logs them and queues their display on the
 * event loop. One atomic flag, set when a display is queued and cleared once it has ended, keeps
 * it to one message at a time.
 */
#include "programs/Application.h"

#include <QMessageBox>
#include <QMetaObject>
#include "platform/ExceptLog.h"
#include "platform/SysUtils.h"

namespace kl {

TApplication::TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

TApplication::~TApplication() = default;

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& E) {
    HandleException(E);
  }
  return false;
}

void TApplication::HandleException(const std::exception& E) {
  const std::string Message = E.what();
  LogException(Message);
  if (FShowing.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this, Message] {
        try {
          ShowException(Message);
        } catch (const std::exception& Again) {
          // The display failed itself: the log has both.
          LogException(Again.what());
        }
        // Reached after a failed display too, because the catch above ends that exception here;
        // with the flag still set, later messages would only be logged.
        FShowing = false;
      },
      Qt::QueuedConnection);
}

void TApplication::ShowException(const std::string& Message) {
  if (OnException) {
    OnException(Message);
    return;
  }
  QMessageBox::critical(activeWindow(), applicationDisplayName(),
                        QString::fromStdString(Win1252ToUtf8(Message)));
}

TApplication* Application() { return dynamic_cast<TApplication*>(QCoreApplication::instance()); }

}  // namespace kl
