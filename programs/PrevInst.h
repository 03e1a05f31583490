// One running instance per program and user. The first start owns a lock
// file and a local server named "PREVINST:" + program name; a second start
// sends its command line there and ends before anything else is started,
// or runs on its own when no program takes it.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace kl {

// The forwarded text: the arguments from the program path on, joined by
// single blanks, cut to its first 1024 characters.
QString ForwardedCommandLine(const QStringList& Arguments);

class TPrevInstance : public QObject {
public:
  // Folder of the lock file and server: $XDG_RUNTIME_DIR, else "runtime-"
  // + user name in the temporary folder (made for the user alone when
  // missing); each only when it is absolute, not a link, the user's own and
  // closed to everyone else, and its name is UTF-8. Without such a folder
  // every start is a first one.
  explicit TPrevInstance(const QString& ProgramName);
  ~TPrevInstance() override;

  // True for the first instance, which then listens; a lock left by a
  // program that no longer runs does not count.
  bool IsFirstInstance() const { return FFirst; }
  // Second instance: sends the text to the first; false when none answered.
  bool Forward(const QString& Text);
  // Called in the first instance for every forwarded text (the default
  // brings the program to the front; the text itself is not evaluated).
  void SetOnForwarded(std::function<void(const QString&)> Handler) { FOnForwarded = std::move(Handler); }

private:
  void Receive();

  QString FServerName;
  std::unique_ptr<QLockFile> FLock;
  QLocalServer* FServer = nullptr;
  bool FFirst = false;
  std::function<void(const QString&)> FOnForwarded;
};

// Brings every open window of the program back as it was before it was
// minimised, then raises and activates an open modal dialog, else the
// window used last, else the editor.
void BringApplicationToFront();

}  // namespace kl
