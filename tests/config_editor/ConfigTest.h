// Shared set-up of the configuration editor's tests: one application
// object, a copy of the demo machine in a folder of its own with the folders
// and settings pointed at it, and scripted message boxes and file dialogs.
#pragma once
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "editor/UiServices.h"
#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
#include "platform/Paths.h"
#include "tests/support/MachineFolders.h"
#include "tests/support/TestFiles.h"

namespace kl::test {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "config_editor_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Message boxes answer from a queue (Yes when it is empty); file dialogs
// give the queued names (Cancel when none is left).
class TScriptedUi : public IUiServices {
public:
  std::deque<Integer> Answers;
  std::vector<std::string> Messages;
  std::deque<std::string> Files;
  Integer FileDialogs = 0;
  Integer MessageDlg(const std::string& Msg, TMsgDlgType, TMsgDlgButtons, Integer) override {
    Messages.push_back(Msg);
    if (Answers.empty()) return mrYes;
    const Integer a = Answers.front();
    Answers.pop_front();
    return a;
  }
  bool NextFile(TFileDialogParams& P) {
    ++FileDialogs;
    if (Files.empty()) return false;
    P.FileName = Files.front();
    Files.pop_front();
    return true;
  }
  bool OpenFileDialog(TFileDialogParams& P) override { return NextFile(P); }
  bool SaveFileDialog(TFileDialogParams& P) override { return NextFile(P); }
  bool ColorDialog(Integer&, std::vector<Integer>*) override { return false; }
  bool FontDialog(TFontSpec&) override { return false; }
  bool PrintDialog(TPrintParams&) override { return false; }
};

// The demo machine in a temporary installation.
class ConfigFixture : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    root_ = MakeTempDir("cfged");
    conf_ = root_ / "conf";
    std::filesystem::create_directories(conf_);
    CopyDemoMachine(conf_);
    WriteBytes(root_ / "KELMORA.INI", SettingsText);
    SetExePath(root_.string() + "/");
    folders_.PointAt(root_, conf_);
    savedWkz_ = WkzBmpDir;
    WkzBmpDir = conf_.string();
    SystemRec = TSystemRec();
    Ini = std::make_unique<TMyIniFile>((root_ / "KELMORA.INI").string());
    auto ui = std::make_unique<TScriptedUi>();
    ui_ = ui.get();
    SetUiServices(std::move(ui));
  }
  void TearDown() override {
    SetUiServices(nullptr);
    def_.reset();
    Ini.reset();
    WkzBmpDir = savedWkz_;
    folders_.Restore();
    SystemRec = TSystemRec();
    SetExePath("");
    std::filesystem::remove_all(root_);
  }
  TMaschDef& Demo() {
    if (!def_) {
      def_ = std::make_unique<TMaschDef>("DEMO840D", "DEMO840D");
      def_->LoadPlaces("DEMO840D");
    }
    return *def_;
  }
  // Runs Action once the next modal window is up.
  static void WhenModal(std::function<void(QWidget*)> Action) {
    QTimer::singleShot(0, [Action = std::move(Action)] {
      QWidget* w = QApplication::activeModalWidget();
      if (w) Action(w);
    });
  }

  // The program settings file of the installation.
  std::string SettingsText = "[System]\r\nMaxToolBtn=10\r\n";
  std::filesystem::path root_, conf_;
  TMachineFolders folders_;
  std::string savedWkz_;
  TScriptedUi* ui_ = nullptr;
  std::unique_ptr<TMaschDef> def_;
};

}  // namespace kl::test
