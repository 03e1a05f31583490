// The application object of every program: it delivers the events of the
// event loop and is the last handler of an exception that a slot, timer or
// event handler lets through. Such an exception is written to EXCEPT.TXT and
// shown, and the program goes on: ending it would lose the user's work.
#pragma once
#include <QApplication>
#include <atomic>
#include <exception>
#include <functional>
#include <string>

namespace kl {

class TApplication : public QApplication {
public:
  TApplication(int& Argc, char** Argv);
  ~TApplication() override;

  // Delivers Event; an exception that leaves the receiver goes to
  // HandleException and the event counts as not handled.
  bool notify(QObject* Receiver, QEvent* Event) override;

  // Logs the message at once and shows it when the event loop is back, out
  // of whatever the failing handler was doing (a paint, a drag). While one
  // message waits or is shown, further ones are only logged, so that a
  // handler that fails again on every tick cannot stack up boxes.
  void HandleException(const std::exception& E);

  // Shows the message of an exception (bytes as the exception holds them);
  // none: a plain message box.
  std::function<void(const std::string& Message)> OnException;

private:
  void ShowException(const std::string& Message);

  std::atomic<bool> FShowing{false};
};

// The running program's application object; none while a plain
// QApplication runs (a test of a single window).
TApplication* Application();

}  // namespace kl
