// The 840D writers' test installation: the demo machine with its shipped
// post-processor settings file (keys can be set per test), a recording
// simulator that logs the builder calls of a line classifier, and helpers
// that run a program and read its lines.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
#include "machine/Maschine.h"
#include "machine/SimBase.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"
#include "postproc/M_S840D.h"
#include "postproc/PostStartup.h"
#include "tests/support/MachineFolders.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace w840d {

namespace fs = std::filesystem;

// A simulator that records each builder call as one line; moves and tool
// changes update the position, so later relative moves start right. A
// call made while a trace is open is marked with a leading "~".
class TRecordingSimulator : public TAbstractSimulator {
public:
  std::vector<std::string> Log;

  void AddCorrection(Integer Flag) override { Note("Correction(" + IntToStr(Flag) + ")"); }
  void AddToolChange(const TPlaceRecord& Rec, const TVektor& Position, Extended) override {
    Note("ToolChange(" + IntToStr(Rec.PlaceNr) + "," + P(Position) + ")");
    SetPlaceData(Rec);
    SetPosition(Position);
  }
  void AddToolRot(Extended Angle) override { Note("ToolRot(" + N(Angle) + ")"); }
  void AddToolDyn(Extended Value) override { Note("ToolDyn(" + N(Value) + ")"); }
  void AddLine(const TVektor& Target, Integer Feed, Extended) override {
    Note("Line(" + P(Target) + "," + IntToStr(Feed) + ")");
    SetPosition(Target);
  }
  void AddMoveXY(Integer Feed, Extended X, Extended Y, Extended) override {
    Note("MoveXY(" + N(X) + ";" + N(Y) + "," + IntToStr(Feed) + ")");
    SetPosition(TVektor{X, Y, Position().z});
  }
  void AddMoveZ(Integer Feed, Extended Z, Extended) override {
    Note("MoveZ(" + N(Z) + "," + IntToStr(Feed) + ")");
    SetPosition(TVektor{Position().x, Position().y, Z});
  }
  void AddArc(bool, const TVektor& Target, const TVektor&, Extended, Integer, Integer) override {
    Note("Arc(" + P(Target) + ")");
    SetPosition(Target);
  }
  void AddRotation(Integer, Extended Angle) override { Note("Rotation(" + N(Angle) + ")"); }
  void AddDrillVer(Integer Feed, Extended Depth) override {
    Note("DrillVer(" + IntToStr(Feed) + "," + N(Depth) + ")");
  }
  void AddDrillHor(Integer Feed, Extended Depth) override {
    Note("DrillHor(" + IntToStr(Feed) + "," + N(Depth) + ")");
  }

  static std::string N(Extended V) { return FormatFloat("0.###", V); }
  static std::string P(const TVektor& V) { return N(V.x) + ";" + N(V.y) + ";" + N(V.z); }

private:
  void Note(const std::string& S) { Log.push_back((Trace() ? "~" : "") + S); }
};

// The demo machine written by the S840D writer (or another 840D class).
class Writer840D : public ::testing::Test {
protected:
  // Set before Make: (section, key, value) put in front of the shipped
  // settings file's keys.
  void Setting(const std::string& Section, const std::string& Key, const std::string& Value) {
    settings_.push_back({Section, Key, Value});
  }

  void Make(TMachineClass Class = MachineClassOf<TS840D>()) {
    root_ = MakeTempDir("w840d");
    SetExePath(root_.string() + "/");
    conf_ = root_ / "conf";
    fs::create_directories(conf_);
    CopyDemoMachine(conf_);
    std::string ini = ReadBytes(DemoDataDir() / "DEMO840D.INI");
    for (const auto& s : settings_) {
      const std::string head = "[" + s[0] + "]\r\n";
      const std::size_t at = ini.find(head);
      if (at == std::string::npos)
        ini += head + s[1] + "=" + s[2] + "\r\n";
      else
        ini.insert(at + head.size(), s[1] + "=" + s[2] + "\r\n");
    }
    WriteBytes(conf_ / "DEMO840D.INI", ini);
    WriteBytes(root_ / "KELMORA.INI",
               "[DEMO840D]\r\nPOSTPROCESSOR=16\r\nKennung=DEMO840D\r\nCFGNAME=DEMO840D\r\n"
               "NC-PATH=NC\r\nEXT=MPF\r\nTOOLS=DEMO840D.WKZ\r\nCONFIG=DEMO840D.BSL\r\n"
               "INI=DEMO840D.INI\r\n");
    folders_.PointAt(root_, conf_);
    savedVersion_ = VersionText;
    VersionText = "Kelmora test";
    Ini = std::make_unique<TMyIniFile>((root_ / "KELMORA.INI").string());
    InitMaschine();
    InitPostProcessors();
    machine_ = CreateMachine(Class, *Ini, "DEMO840D");
    w = dynamic_cast<TBase840D*>(machine_.get());
    ASSERT_NE(w, nullptr);
    panel_.Dim = TVektor{600, 400, 19};
    panel_.Anschlag = 1;
    panel_.Felder = "0";
    panel_.Fin = TVektor{0, 0, 100};
  }

  void TearDown() override {
    if (root_.empty()) return;
    machine_.reset();
    DoneMaschine();
    Ini.reset();
    folders_.Restore();
    VersionText = savedVersion_;
    SetExePath("");
    fs::remove_all(root_);
  }

  // Opens a program on the panel; returns the number of header lines.
  std::size_t Begin(const std::string& Name = "Platte1") {
    w->ResetWorkpiece();
    w->SetWorkPiece(&panel_);
    w->OpenOutput(Name);
    w->BeginProgram(Name);
    return static_cast<std::size_t>(w->ProgramLines().Count());
  }

  std::vector<std::string> Lines(std::size_t From = 0) const {
    std::vector<std::string> r;
    const TStringList& l = w->ProgramLines();
    for (Integer i = static_cast<Integer>(From); i < l.Count(); ++i) r.push_back(l[i]);
    return r;
  }

  fs::path root_, conf_;
  std::vector<std::array<std::string, 3>> settings_;
  TMachineFolders folders_;
  std::string savedVersion_;
  TWorkPieceData panel_;
  TMachinePtr machine_;
  TBase840D* w = nullptr;
};

}  // namespace w840d
}  // namespace kl
