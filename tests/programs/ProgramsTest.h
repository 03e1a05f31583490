// The one application object of the program-shell tests, and the boxes
// they answer without showing them.
#pragma once
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <deque>
#include <string>
#include <vector>
#include "editor/UiServices.h"
#include "programs/Application.h"

namespace kl::test {

// The programs' own application object, with its last handler of
// exceptions.
inline TApplication& App() {
  static int argc = 1;
  static char name[] = "programs_tests";
  static char* argv[] = {name, nullptr};
  static TApplication* app = new TApplication(argc, argv);
  return *app;
}

// XDG_RUNTIME_DIR names a folder of the test's own while this lives; the
// variable is then put back as it was (or unset).
class ScopedRuntimeFolder {
public:
  ScopedRuntimeFolder() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Folder.path())); }
  ~ScopedRuntimeFolder() { Had ? qputenv("XDG_RUNTIME_DIR", Value) : qunsetenv("XDG_RUNTIME_DIR"); }
  ScopedRuntimeFolder(const ScopedRuntimeFolder&) = delete;
  ScopedRuntimeFolder& operator=(const ScopedRuntimeFolder&) = delete;
  bool IsValid() const { return Folder.isValid(); }
  QString Path() const { return Folder.path(); }

private:
  const bool Had = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
  const QByteArray Value = qgetenv("XDG_RUNTIME_DIR");
  QTemporaryDir Folder;
};

// Keys on the focused widget, as typed: characters, or Qt's key codes.
inline void Keys(const std::vector<int>& Typed) {
  for (int Key : Typed) {
    QWidget* W = QApplication::focusWidget();
    if (!W) return;
    if (Key >= ' ' && Key <= '~')
      QTest::keyClick(W, static_cast<char>(Key));
    else
      QTest::keyClick(W, static_cast<Qt::Key>(Key));
  }
}

// Records the boxes instead of showing them.
class RecordingUi : public IUiServices {
public:
  explicit RecordingUi(std::vector<std::string>& Shown) : FShown(Shown) {}
  Integer MessageDlg(const std::string& Msg, TMsgDlgType, TMsgDlgButtons Buttons, Integer) override {
    FShown.push_back(Msg);
    return (Buttons & mbYes) ? mrYes : mrOk;
  }
  bool OpenFileDialog(TFileDialogParams&) override { return false; }
  bool SaveFileDialog(TFileDialogParams&) override { return false; }
  bool ColorDialog(Integer&, std::vector<Integer>*) override { return false; }
  bool FontDialog(TFontSpec&) override { return false; }
  bool PrintDialog(TPrintParams&) override { return false; }

private:
  std::vector<std::string>& FShown;
};

// The open and the save dialog give the queued names (Cancel when none is
// left); the questions take the queued answers (Yes when none is left).
class OpeningUi : public RecordingUi {
public:
  using RecordingUi::RecordingUi;
  std::deque<std::string> Files;
  std::deque<std::string> SaveFiles;
  std::deque<Integer> Answers;
  bool OpenFileDialog(TFileDialogParams& P) override { return Take(Files, P); }
  bool SaveFileDialog(TFileDialogParams& P) override { return Take(SaveFiles, P); }
  Integer MessageDlg(const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons, Integer Help) override {
    const Integer Scripted = RecordingUi::MessageDlg(Msg, Type, Buttons, Help);
    if (Answers.empty()) return Scripted;
    const Integer A = Answers.front();
    Answers.pop_front();
    return A;
  }

private:
  static bool Take(std::deque<std::string>& Names, TFileDialogParams& P) {
    if (Names.empty()) return false;
    P.FileName = Names.front();
    Names.pop_front();
    return true;
  }
};

}  // namespace kl::test
