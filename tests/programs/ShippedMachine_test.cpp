// Generation on the installation that ships with the programs: the demo
// machine with its real post-processor.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "document/KelmDocs.h"
#include "editor/UiServices.h"
#include "geometry/Global.h"
#include "items/TypeBohr.h"
#include "machine/JobThrd.h"
#include "platform/MainThreadQueue.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "programs/AppMain.h"
#include "tests/programs/ProgramsTest.h"
#include "tests/support/TestFiles.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

class ShippedMachine : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    Dir = MakeTempDir("Shipped");
    for (const auto& e : fs::directory_iterator(DemoDataDir())) fs::copy(e.path(), Dir / e.path().filename());
    fs::copy_file(Dir / "KELMORA.INI", Dir / (fs::path(ProgramFileName()).stem().string() + ".INI"));
    SetExePath(Dir.string() + "/");
    SetUiServices(nullptr);
  }
  void TearDown() override {
    SetExePath("");
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    fs::remove_all(Dir);
  }
  fs::path Dir;
};

// The editor links the item forms beside the step ordering; a vertical
// drilling that finds its tool goes through the step ordering in that
// program as in any other.
TEST_F(ShippedMachine, AVerticalDrillingIsWrittenByTheProgramThatLinksTheEditor) {
  TApplicationShell shell(TEdition{"Kelmora", "", nullptr});
  shell.Start();
  UseNcThreads = false;
  TKelmDoc* Doc = StartupKelmDoc;
  auto D = NewItem<TItemVert>(nullptr);
  D->Pos()->PosX()->SetPosRef(0, 300, "");
  D->Pos()->PosY()->SetPosRef(0, 200, "");
  D->Diameter()->SetValue(8);
  D->Depth()->SetValue(12);
  TItemVert* Drill = D.get();
  Doc->AddItem(D.release());
  Doc->GenerateProgram();
  PumpMainThreadQueue();
  EXPECT_EQ(Drill->ItemError(), 0);
  std::ifstream f(ResolvePath(Doc->LastNcTextName()));
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_NE(s.str().find("BORINGVER("), std::string::npos) << s.str();
  shell.Stop();
}

}  // namespace
}  // namespace kl::test
