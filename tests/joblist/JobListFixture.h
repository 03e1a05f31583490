// A job-list installation for the tests: the demo machine (its four stops
// enabled unless a test changes that) made current, the item model, a panel
// folder and a temporary folder, all in a fresh temporary directory.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "document/KelmDocs.h"
#include "geometry/BaseObjs.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "geometry/LengUnits.h"
#include "items/ItemStartup.h"
#include "items/Typeitem.h"
#include "machine/Maschine.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "tests/support/MachineFolders.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWriter.h"

namespace kl::test {

namespace fs = std::filesystem;

class JobListFixture : public ::testing::Test {
protected:
  void SetUp() override {
    InitObjectIdMap();
    RegisterKonturClasses();
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    InitItemSubsystem();
    KnownUnits = std::make_unique<TStringList>();
    Root = MakeTempDir("joblist");
    SetExePath(Root.string() + "/");
    Conf = Root / "conf";
    fs::create_directories(Conf);
    fs::create_directories(Root / "ldf");
    fs::create_directories(Root / "tmp");
    CopyDemoMachine(Conf);
    PrepareMachine();
    WriteBytes(Root / "KELMORA.INI",
               "[NC-MODUL]\r\nMASCHINE=DEMO840D\r\n"
               "[MACHINES]\r\nCOUNT=1\r\nM1=DEMO840D\r\n"
               "[DEMO840D]\r\nPOSTPROCESSOR=99\r\nKennung=DEMO840D\r\nCFGNAME=DEMO840D\r\n"
               "NC-PATH=NC\r\nEXT=mpf\r\nTOOLS=DEMO840D.WKZ\r\nCONFIG=DEMO840D.BSL\r\n" +
                   ExtraSettings());
    Folders.PointAt(Root, Conf);
    SavedLdf = LdfDir;
    SavedTemp = TempDir;
    LdfDir = (Root / "ldf").string();
    TempDir = (Root / "tmp").string();
    Ini = std::make_unique<TMyIniFile>((Root / "KELMORA.INI").string());
    InitMaschine();
    TTestWriter::Register();
    SelectMachine("DEMO840D");
    MainLengUnit().SetUnitId(0);
  }

  void TearDown() override {
    MainLengUnit().SetUnitId(0);
    DoneMaschine();
    Ini.reset();
    LdfDir = SavedLdf;
    TempDir = SavedTemp;
    Folders.Restore();
    KnownUnits.reset();
    DoneItemSubsystem();
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    SetExePath("");
    fs::remove_all(Root);
  }

  // Runs before the machine is read: a test may change the copied files.
  virtual void PrepareMachine() {}
  // Lines added to the settings file.
  virtual std::string ExtraSettings() { return ""; }

  // Switches stop N of the copied definition on or off.
  void EnableEdge(Integer N, bool On) {
    std::string Mas = ReadBytes(Conf / "DEMO840D.MAS");
    const std::string Section = "[Edge" + std::to_string(N) + "]";
    const auto S = Mas.find(Section);
    const auto E = Mas.find("Enabled=", S);
    Mas[E + 8] = On ? '1' : '0';
    WriteBytes(Conf / "DEMO840D.MAS", Mas);
  }

  // A panel file DX x DY x DZ in the panel folder with a comment line.
  std::string MakePanel(const std::string& Name, Double DX, Double DY, Double DZ,
                        const std::string& Comment = "") {
    TKelmDoc Doc;
    Doc.ItemPanel()->SetDX(DX);
    Doc.ItemPanel()->SetDY(DY);
    Doc.ItemPanel()->SetDZ(DZ);
    if (!Comment.empty()) Doc.ItemPlatte()->SetShortComment(Comment);
    const std::string File = (Root / "ldf" / Name).string();
    Doc.SaveToFile(File);
    return File;
  }

  // A panel whose lines cannot settle (the only line of a divisor a typo):
  // it holds its values and tells the circle N -> N -> N.
  std::string MakeCirclePanel(const std::string& Name) {
    TKelmDoc Doc;
    Doc.ItemPanel()->SetDX(716);
    for (const char* L : {"N=DX/T", "T=3 2", "N=N+1"}) Doc.Params()->Add(L);
    const std::string File = (Root / "ldf" / Name).string();
    Doc.SaveToFile(File);
    return File;
  }

  fs::path Root, Conf;
  TMachineFolders Folders;
  std::string SavedLdf, SavedTemp;
};

}  // namespace kl::test
