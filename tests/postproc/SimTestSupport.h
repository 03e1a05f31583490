// The simulator's test installation: the demo machine written by a writer
// whose lines are all motion and by a stub classifier, a fake NC view, a
// fake clock and a recording view.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/Global.h"
#include "geometry/Realwrld.h"
#include "machine/Ncglobal.h"
#include "platform/Paths.h"
#include "platform/RecordingCanvas.h"
#include "platform/SysUtils.h"
#include "postproc/simulate.h"
#include "tests/support/MachineFolders.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// A writer whose programs can be simulated; every line is motion.
class TMotionWriter : public TMachine {
public:
  static constexpr Integer Number = 97;
  std::string ClassName() const override { return "TMotionWriter"; }
  using TMachine::Create;
  void Create(const std::string& Kennung, const std::string& Section, const std::string& CfgName,
              const std::string& NcPath, const std::string& Ext, const std::string& UseCfg,
              const std::string& IniName, const std::string& Tools) override {
    TMachine::Create(Kennung, Section, CfgName, NcPath, Ext, UseCfg, IniName, Tools);
    SetCanSimulate(true);
  }
};

// A writer that classifies lines "@<code> KEY=value ...": it leaves the
// values in the machine (X, Y, Z last position, C last C angle, A drilling
// approach, D depth, F feed, FACE current face, P the place record of that
// place) and returns the code; every other line is motion.
class TStubWriter : public TMotionWriter {
public:
  static constexpr Integer Number = 98;
  std::string ClassName() const override { return "TStubWriter"; }
  Integer SimulateLine(TAbstractSimulator&, const std::string& Line) override {
    if (Line.empty() || Line[0] != '@') return 0;
    std::istringstream in(Line.substr(1));
    Integer code = 0;
    in >> code;
    std::string word;
    TVektor last = LastPos();
    while (in >> word) {
      const auto eq = word.find('=');
      const std::string key = word.substr(0, eq);
      const Extended v = StrToFloat(word.substr(eq + 1));
      if (key == "X") last.x = v;
      if (key == "Y") last.y = v;
      if (key == "Z") last.z = v;
      if (key == "C") SetLastC(v);
      if (key == "A") SetDrillApproach(v);
      if (key == "D") SetDrillDepth(v);
      if (key == "F") SetDrillFeed(v);
      if (key == "FACE") SetFace(static_cast<Integer>(v));
      if (key == "P") SetPlaceData(Definition()->GetPlaceData(static_cast<Integer>(v)));
    }
    SetLastPos(last);
    return code;
  }
};

class TFakeNcView : public TNcView {
public:
  std::vector<std::string> Lines;
  bool Open = true;
  std::vector<Integer> Selected;
  Integer Caret = 0;
  Integer LineCount() const override { return static_cast<Integer>(Lines.size()); }
  std::string Line(Integer N) const override { return Lines.at(static_cast<std::size_t>(N - 1)); }
  bool IsOpen() const override { return Open; }
  void SelectLine(Integer N) override { Selected.push_back(N); }
  void SetCaretLine(Integer N) override { Caret = N; }
};

const char* const SettingsText =
    "[Global]\r\n"
    "SafeZ=0\r\n"
    "[MOTION]\r\n"
    "POSTPROCESSOR=97\r\n"
    "Kennung=DEMO840D\r\n"
    "TOOLS=DEMO840D.WKZ\r\n"
    "CONFIG=DEMO840D.BSL\r\n"
    "[STUB]\r\n"
    "POSTPROCESSOR=98\r\n"
    "Kennung=DEMO840D\r\n"
    "TOOLS=DEMO840D.WKZ\r\n"
    "CONFIG=DEMO840D.BSL\r\n";

class SimulatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = MakeTempDir("simulate");
    SetExePath(root_.string() + "/");
    conf_ = root_ / "conf";
    fs::create_directories(conf_);
    CopyDemoMachine(conf_);
    WriteBytes(root_ / "KELMORA.INI", SettingsText);
    folders_.PointAt(root_, conf_);
    SystemRec = TSystemRec();
    Ini = std::make_unique<TMyIniFile>((root_ / "KELMORA.INI").string());
    InitMaschine();
    RegisterMachine(TMotionWriter::Number, MachineClassOf<TMotionWriter>());
    RegisterMachine(TStubWriter::Number, MachineClassOf<TStubWriter>());
    ApplicationIdleHandler = nullptr;
    ProcessMessagesHook = nullptr;
  }

  void TearDown() override {
    sim_.reset();
    machine_.reset();
    ApplicationIdleHandler = nullptr;
    ProcessMessagesHook = nullptr;
    DoneMaschine();
    Ini.reset();
    folders_.Restore();
    SystemRec = TSystemRec();
    SetExePath("");
    fs::remove_all(root_);
  }

  // Loads Lines through the writer of Section.
  TSimulator& Load(std::vector<std::string> Lines, const std::string& Section = "MOTION") {
    if (!machine_ || machine_->Section() != Section) {
      // The simulator lets go of a machine before it is freed.
      if (sim_) sim_->SetMachine(nullptr);
      machine_ = CreateMachine(FindMachineClass(Ini->ReadInteger(Section, "POSTPROCESSOR", 0)),
                               *Ini, Section);
    }
    if (!sim_) {
      sim_ = std::make_unique<TSimulator>();
      sim_->SetEditor(&nc_);
      sim_->Clock = [this] { return now_; };
    }
    nc_.Lines = std::move(Lines);
    sim_->LoadProgram(machine_.get());
    return *sim_;
  }

  // The elements in program order with the contours opened up; "[" and "]"
  // mark where a contour starts and ends.
  std::vector<TElement*> Flat() {
    std::vector<TElement*> out;
    for (auto& entry : sim_->GetElements()) {
      if (auto* k = dynamic_cast<TKontur*>(entry.get())) {
        for (TElement* e = k->Head(); e; e = e->Next()) out.push_back(e);
      } else {
        out.push_back(dynamic_cast<TElement*>(entry.get()));
      }
    }
    return out;
  }
  std::string Shape() {
    std::string s;
    for (auto& entry : sim_->GetElements()) {
      if (!s.empty()) s += " ";
      if (auto* k = dynamic_cast<TKontur*>(entry.get())) {
        s += "[";
        for (TElement* e = k->Head(); e; e = e->Next()) s += (e == k->Head() ? "" : " ") + e->ClassName();
        s += "]";
      } else {
        s += entry->ClassName();
      }
    }
    return s;
  }

  void AttachView() {
    view_.SetCanvas(&canvas_);
    view_.SetScreenRect(TRect{0, 0, 800, 600});
    view_.SetWorldLimits(MakeFRect(TVektor{-100, -100, 0}, TVektor{700, 500, 0}));
    if (sim_) sim_->SetRealWorld(&view_);
  }

  fs::path root_, conf_;
  TMachineFolders folders_;
  TMachinePtr machine_;
  std::unique_ptr<TSimulator> sim_;
  TFakeNcView nc_;
  Int64 now_ = 0;
  TRecordingCanvas canvas_{800, 600};
  TRealWorld view_{false, true};
};

inline void ExpectPoint(const TVektor& P, Extended X, Extended Y, Extended Z, double Tol = 1e-9) {
  EXPECT_NEAR(static_cast<double>(P.x), static_cast<double>(X), Tol);
  EXPECT_NEAR(static_cast<double>(P.y), static_cast<double>(Y), Tol);
  EXPECT_NEAR(static_cast<double>(P.z), static_cast<double>(Z), Tol);
}

}  // namespace
}  // namespace kl
