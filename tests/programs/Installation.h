// The whole program started on a scratch copy of the default installation
// (settings, language files, demo machine), with the message boxes recorded
// instead of shown.
#pragma once
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "editor/UiServices.h"
#include "geometry/Global.h"
#include "platform/Paths.h"
#include "programs/AppMain.h"
#include "tests/programs/ProgramsTest.h"
#include "tests/support/TestFiles.h"

namespace kl::test {

class Installation : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    namespace fs = std::filesystem;
    // The installation in a folder of its own: the program writes its NC
    // programs beside that folder, so they stay in this test's temporary
    // folder and apart from those of the test processes running beside it.
    Root = MakeTempDir("Installation");
    Dir = Root / "bin";
    fs::create_directory(Dir);
    const fs::path data = fs::path(KL_TEST_DATA).parent_path().parent_path() / "data";
    for (const auto& e : fs::directory_iterator(data)) {
      const std::string name = e.path().filename().string();
      // The settings file is named after the program that reads it.
      const fs::path to = name == "KELMORA.INI"
                              ? Dir / (fs::read_symlink("/proc/self/exe").filename().string() + ".INI")
                              : Dir / name;
      fs::copy(e.path(), to, fs::copy_options::recursive);
    }
    SetExePath(Dir.string());
    SetUiServices(std::make_unique<RecordingUi>(Shown));
    Shell = std::make_unique<TApplicationShell>(TEdition{"Kelmora", "", nullptr});
    Shell->Start();
  }
  void TearDown() override {
    Shell->Stop();
    Shell.reset();
    SetUiServices(nullptr);
    SetExePath("");
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    std::filesystem::remove_all(Root);
  }

  // Answers the boxes and dialogs with a stand-in of class U, which records
  // the messages into Shown.
  template <class U>
  U* Answering() {
    auto ui = std::make_unique<U>(Shown);
    U* raw = ui.get();
    SetUiServices(std::move(ui));
    return raw;
  }

  std::filesystem::path Root;
  std::filesystem::path Dir;  // the installation's program folder
  std::vector<std::string> Shown;
  std::unique_ptr<TApplicationShell> Shell;

private:
  KeepCurrentFolder KeepCwd;
};

}  // namespace kl::test
