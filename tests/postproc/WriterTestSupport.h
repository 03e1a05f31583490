// A small machine for the tests of the NUM and Morbi writers: a drilling
// head whose places hold tools 11, 12, 13 and 14, a panel, NC objects with
// tool positions made by hand, and the simulator over a fake NC view.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "geometry/Global.h"
#include "machine/Loadbase.h"
#include "machine/MachX.h"
#include "machine/NC_Drill.h"
#include "machine/NC_Elements.h"
#include "machine/NC_Special.h"
#include "machine/Ncglobal.h"
#include "platform/Paths.h"
#include "postproc/M_Morbi.h"
#include "postproc/M_Num.h"
#include "postproc/PostStartup.h"
#include "postproc/simulate.h"
#include "tests/postproc/SimTestSupport.h"
#include "tests/support/MachineFolders.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {
namespace wtest {

namespace fs = std::filesystem;

// The lines of a program text (CR LF or LF).
inline std::vector<std::string> ProgramLines(const std::string& Text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : Text) {
    if (c == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Places 1 to 4 on head 0, tool places 11 to 14, each with a tool of
// identifier 11 to 14; every
// tool turns at 18000 rpm, feeds 4.5 m/min (4000 mm/min into the panel)
// and has a security height of 5; the places' own is 2.
inline std::string MachineFile() {
  std::string s =
      "[Global]\r\nHeads=1\r\nMaxPlace=4\r\nEdgeCount=1\r\n"
      "[Range]\r\nMinPX=0\r\nMinPY=0\r\nMinPZ=-100\r\nMaxPX=3000\r\nMaxPY=1500\r\nMaxPZ=200\r\n"
      "MinC=0\r\nMaxC=360\r\n"
      "[Field1]\r\nName=A\r\nMaxX=1500\r\nMaxY=1500\r\n"
      "[Field2]\r\nName=B\r\nMinX=1500\r\nMaxX=3000\r\nMaxY=1500\r\n"
      "[Edge1]\r\nName=A\r\nEnabled=1\r\nFields=1\r\n"
      "[HEAD1]\r\nHeadType=1\r\n";
  for (int n = 1; n <= 4; ++n)
    s += "[Place" + std::to_string(n) + "]\r\nHeadNr=0\r\nValTools=0;1;\r\nTurnRight=1\r\n" +
         "ToolPlaceNr=" + std::to_string(10 + n) + "\r\nPositionX=" +
         std::to_string(32 * (n - 1)) + "\r\nSecurityZ=2\r\n";
  return s;
}

inline std::string ToolFile() {
  std::string s = "[Global]\r\nMaxTool=4\r\n";
  for (int n = 1; n <= 4; ++n)
    s += "[Tool" + std::to_string(n) + "]\r\nIdentifier=" + std::to_string(10 + n) +
         "\r\nTooltype=0\r\nTurnRight=1\r\nLength=70\r\nDiameter=8\r\nSecurityZ=5\r\n"
         "Speed=18000\r\nFeed=4.5\r\nFeed_Z=4\r\nOverlap=2\r\nSchneiden=2\r\n";
  return s;
}

inline std::string PlaceFile() {
  return "[System]\r\nVersion=1\r\n[Place]\r\nT1=1\r\nT2=2\r\nT3=3\r\nT4=4\r\n";
}

class WriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = MakeTempDir("writers");
    SetExePath(root_.string() + "/");
    conf_ = root_ / "conf";
    WriteBytes(conf_ / "TEST.MAS", MachineFile());
    WriteBytes(conf_ / "TEST.WKZ", ToolFile());
    WriteBytes(conf_ / "CONF1.BSL", PlaceFile());
    fs::create_directories(root_ / "nc");
    folders_.PointAt(root_, conf_);
    SystemRec = TSystemRec();
    VersionText = "Version 9.8.7";
    InitMaschine();
    InitPostProcessors();
    panel_.Dim = TVektor{600, 400, 19};
    panel_.Anschlag = 1;
    panel_.Felder = "AB";
  }

  void TearDown() override {
    sim_.reset();
    machine_.reset();
    DoneMaschine();
    Ini.reset();
    folders_.Restore();
    SystemRec = TSystemRec();
    VersionText.clear();
    SetExePath("");
    fs::remove_all(root_);
  }

  // The machine of section Section written by post-processor Number, with
  // its own settings file holding Settings; NcPath is its NC-PATH. The
  // panel is set.
  TMachX& Make(const std::string& Section, Integer Number, const std::string& Settings = "",
               const std::string& NcPath = "nc") {
    // The old settings objects write what they hold back when they go: they
    // go before the files are written anew.
    sim_.reset();
    machine_.reset();
    Ini.reset();
    WriteBytes(conf_ / (Section + "POST.INI"), Settings);
    WriteBytes(root_ / "KELMORA.INI",
               "[" + Section + "]\r\nPOSTPROCESSOR=" + std::to_string(Number) +
                   "\r\nKennung=TEST\r\nTOOLS=TEST.WKZ\r\nCONFIG=CONF1.BSL\r\nNC-PATH=" +
                   NcPath + "\r\nEXT=" + (Number == TNum::Number ? "NC" : "TXT") +
                   "\r\nINI=" + Section + "POST\r\n");
    // Settings files are shared by name in the process: read them anew.
    TMyIniFile((conf_ / (Section + "POST.INI")).string()).Reload();
    Ini = std::make_unique<TMyIniFile>((root_ / "KELMORA.INI").string());
    Ini->Reload();
    machine_ = CreateMachine(FindMachineClass(Number), *Ini, Section);
    machine_->SetWorkPiece(&panel_);
    return *static_cast<TMachX*>(machine_.get());
  }
  TNum& MakeNum(const std::string& Settings = "") {
    return static_cast<TNum&>(Make("NUM", TNum::Number, Settings));
  }
  TMorbi& MakeMorbi(const std::string& Settings = "", const std::string& NcPath = "nc") {
    return static_cast<TMorbi&>(Make("M1", TMorbi::Number, Settings, NcPath));
  }

  // A vertical drilling on face 0 at (X, Y) with its tool position on
  // place Place, working with exactly the places of Set.
  std::unique_ptr<TNC_VB> Drilling(Extended X, Extended Y, Extended Depth, Integer Place,
                                   const std::vector<Integer>& Set, Integer Feed = 100) {
    auto d = std::make_unique<TNC_VB>();
    d->Init(TVektor{X, Y, 0}, Feed, Depth, 8, 0);
    Position(*d, Place, Set, TVektor{X, Y, 0});
    return d;
  }

  static void Position(TNC_Obj& Obj, Integer Place, const std::vector<Integer>& Set,
                       const TVektor& Start) {
    auto pos = Obj.NewToolPos(0, Place, Start, Start, 0, 0);
    pos->PlaceSet.reset();
    for (Integer q : Set) pos->PlaceSet.set(static_cast<std::size_t>(q));
    TToolPos* raw = pos.get();
    Obj.AddToolPos(std::move(pos));
    Obj.SetCurrentToolPos(raw);
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    const TStringList& l = machine_->ProgramLines();
    for (int i = 0; i < l.Count(); ++i) out.push_back(l[i]);
    return out;
  }

  // The lines from the first one equal to From (all when From is empty).
  std::vector<std::string> LinesFrom(const std::string& From) const {
    std::vector<std::string> all = Lines(), out;
    bool on = From.empty();
    for (const std::string& l : all) {
      if (l == From) on = true;
      if (on) out.push_back(l);
    }
    return out;
  }

  // Replays Lines through the machine's classifier.
  TSimulator& Simulate(std::vector<std::string> Program) {
    if (!sim_) {
      sim_ = std::make_unique<TSimulator>();
      sim_->SetEditor(&nc_);
      sim_->Clock = [] { return Int64{0}; };
    }
    nc_.Lines = std::move(Program);
    sim_->LoadProgram(machine_.get());
    return *sim_;
  }

  // The path elements in program order with the contours opened up.
  std::vector<TElement*> Elements() {
    std::vector<TElement*> out;
    for (auto& entry : sim_->GetElements()) {
      if (auto* k = dynamic_cast<TKontur*>(entry.get())) {
        for (TElement* e = k->Head(); e; e = e->Next()) out.push_back(e);
      } else if (auto* e = dynamic_cast<TElement*>(entry.get())) {
        out.push_back(e);
      }
    }
    return out;
  }

  template <class T>
  std::vector<T*> ElementsOf() {
    std::vector<T*> out;
    for (TElement* e : Elements())
      if (auto* t = dynamic_cast<T*>(e)) out.push_back(t);
    return out;
  }

  fs::path root_, conf_;
  TMachineFolders folders_;
  TWorkPieceData panel_;
  TMachinePtr machine_;
  std::unique_ptr<TSimulator> sim_;
  TFakeNcView nc_;
};


// The demo machine written by the NUM or the Morbi writer: a panel with
// drillings and a block of raw text goes through the whole generation and
// is saved to <tmp>/NC.
class DemoPipeline : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = MakeTempDir("pipeline");
    SetExePath(root_.string() + "/");
    conf_ = root_ / "conf";
    fs::create_directories(conf_);
    CopyDemoMachine(conf_);
    fs::create_directories(root_ / "NC");
    folders_.PointAt(root_, conf_);
    SystemRec = TSystemRec();
    VersionText = "Version 1.0";
    InitMaschine();
    InitPostProcessors();
    ClearNcKinds();
    RegisterNcElementKinds();
    RegisterNcDrillKinds();
    RegisterNcSpecialKinds();
  }

  void TearDown() override {
    sim_.reset();
    ClearNcKinds();
    DoneMaschine();
    Ini.reset();
    folders_.Restore();
    SystemRec = TSystemRec();
    VersionText.clear();
    SetExePath("");
    fs::remove_all(root_);
  }

  // Makes the demo machine current under post-processor Number with its
  // own settings file holding Settings.
  void Select(Integer Number, const std::string& Settings) {
    WriteBytes(conf_ / "POST.INI", Settings);
    WriteBytes(root_ / "KELMORA.INI",
               "[DEMO840D]\r\nPOSTPROCESSOR=" + std::to_string(Number) +
                   "\r\nKennung=DEMO840D\r\nCFGNAME=DEMO840D\r\nNC-PATH=NC\r\nEXT=" +
                   (Number == TNum::Number ? "NC" : "TXT") +
                   "\r\nTOOLS=DEMO840D.WKZ\r\nCONFIG=DEMO840D.BSL\r\nINI=POST\r\n");
    TMyIniFile((conf_ / "POST.INI").string()).Reload();
    Ini = std::make_unique<TMyIniFile>((root_ / "KELMORA.INI").string());
    Ini->Reload();
    SelectMachine("DEMO840D");
  }

  static TxParRec Rec(Integer Kind, Cardinal Id, const TVektor& P0) {
    TxParRec r;
    r.Kind = Kind;
    r.ItemId = Id;
    r.SideNormal = VektorFromFace(0);
    r.P0 = P0;
    r.Feed = 100;
    r.Priority = 1;
    return r;
  }

  // Generates the program P%77 of the panel and returns the saved file.
  std::string Generate() {
    TxNcGen g;
    TxParRec panel = Rec(pkPanel, 1, TVektor{});
    panel.PanelDX = 600;
    panel.PanelDY = 400;
    panel.PanelDZ = 19;
    panel.SafetyDist[0] = 10;
    panel.UseFinX = panel.UseFinY = true;
    panel.P1 = TVektor{800, 50, 0};
    panel.SetFelder("1");
    g.AddRecord(panel);
    for (int i = 0; i < 3; ++i) {
      TxParRec d = Rec(pkDrilling, 10 + i, TVektor{100.0L + 150 * i, 200, 0});
      d.Diameter = 8;
      d.Depth = 12;
      d.Through = i == 2;
      g.AddRecord(d);
    }
    TxParRec text = Rec(pkCode, 20, TVektor{50, 60, 0});
    auto lines = std::make_shared<TStringList>();
    lines->Add("M5");
    text.Lines = lines;
    g.AddRecord(text);
    g.SetJobName("P%77");
    EXPECT_TRUE(g.Generate(CurrentMachine()));
    const std::string ext = CurrentMachine()->Ext();
    return ReadBytes(root_ / "NC" / ("P%77." + ext));
  }

  // How often Word occurs in Text.
  static std::size_t Count(const std::string& Text, const std::string& Word) {
    std::size_t n = 0;
    for (std::size_t at = Text.find(Word); at != std::string::npos; at = Text.find(Word, at + 1)) ++n;
    return n;
  }

  TSimulator& Simulate(const std::string& Program) {
    sim_ = std::make_unique<TSimulator>();
    sim_->SetEditor(&nc_);
    sim_->Clock = [] { return Int64{0}; };
    nc_.Lines = ProgramLines(Program);
    sim_->LoadProgram(CurrentMachine());
    return *sim_;
  }

  template <class T>
  std::vector<T*> ElementsOf() {
    std::vector<T*> out;
    for (auto& entry : sim_->GetElements()) {
      if (auto* k = dynamic_cast<TKontur*>(entry.get())) {
        for (TElement* e = k->Head(); e; e = e->Next())
          if (auto* t = dynamic_cast<T*>(e)) out.push_back(t);
      } else if (auto* t = dynamic_cast<T*>(entry.get())) {
        out.push_back(t);
      }
    }
    return out;
  }

  fs::path root_, conf_;
  TMachineFolders folders_;
  std::unique_ptr<TSimulator> sim_;
  TFakeNcView nc_;
};

}  // namespace wtest
}  // namespace
}  // namespace kl
