// Test-only NC kinds for the builder and the generation pipeline, and a
// fixture with the demo machine written by the test writer.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
#include "machine/Loadbase.h"
#include "machine/Maschine.h"
#include "machine/MultiTool.h"
#include "machine/NC_Base.h"
#include "machine/Ncglobal.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "tests/support/MachineFolders.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWriter.h"

namespace kl {
namespace nctest {

namespace fs = std::filesystem;

// Tool types with a fixed outcome of the check.
constexpr Integer FailingType = 90;  // no place, worst error 4
constexpr Integer NoPlaceType = 91;  // no place, no error
constexpr Integer ThrowingType = 66;  // raises while it is written
constexpr Integer RealCheckType = 77;  // the object base's own check

// Called while an object is written (a test may stop the generation there).
inline std::function<void(TNC_Obj&)>& WriteHook() {
  static std::function<void(TNC_Obj&)> hook;
  return hook;
}

inline std::string Num(Extended V) { return FormatFloat("0.###", V); }

// An operation that records which kind the builder asked for.
class TTestOp : public TNC_Obj {
public:
  TTestOp() {
    Remove = false;
    KindIndex = 0;
  }
  std::string ClassName() const override { return "TTestOp"; }
  std::unique_ptr<TRefNode> Create() const override { return std::make_unique<TTestOp>(); }

  TNcKind Kind = TNcKind::Probe;
  std::vector<std::string> Lines;

  void MakeToolPositions(TMachine* Machine) override {
    if (ToolType == RealCheckType) return TNC_Obj::MakeToolPositions(Machine);
    WorstError = 0;
    if (ToolType == FailingType) {
      WorstError = 4;
      return;
    }
    if (ToolType == NoPlaceType) return;
    AddToolPos(NewToolPos(1, 1, Position, Position, 0, 1));
  }

  void WriteTo(TMachine* Machine) override {
    TNC_Obj::WriteTo(Machine);
    if (WriteHook()) WriteHook()(*this);
    if (ToolType == ThrowingType) throw ENcError("test object refuses to be written");
    Machine->AddLine(Text());
    for (const std::string& l : Lines) Machine->AddLine(l);
  }

  virtual std::string Text() const {
    return Format("OP %d id=%d copy=%d face=%d type=%d at %s %s %s",
                  {static_cast<Integer>(Kind), static_cast<Integer>(SourceId), CopyNr,
                   static_cast<Integer>(Face), ToolType, Num(Position.x), Num(Position.y),
                   Num(Position.z)});
  }

protected:
  void AssignTo(TPersistent* Dest) const override {
    TNC_Obj::AssignTo(Dest);
    if (auto* d = dynamic_cast<TTestOp*>(Dest)) {
      d->Kind = Kind;
      d->Lines = Lines;
    }
  }
};

class TTestElement : public TK_Element {
public:
  std::string ClassName() const override { return "TTestElement"; }
  std::unique_ptr<TRefNode> Create() const override { return std::make_unique<TTestElement>(); }
  TNcKind Kind = TNcKind::Line;
};

class TTestContour : public TK_Gruppe {
public:
  TTestContour() {
    Remove = false;
    KindIndex = 0;
  }
  std::string ClassName() const override { return "TTestContour"; }
  std::unique_ptr<TRefNode> Create() const override { return std::make_unique<TTestContour>(); }

  TNcKind Kind = TNcKind::Contour;
  TxEdgeData Edge{};

  void MakeToolPositions(TMachine*) override {
    WorstError = 0;
    AddToolPos(NewToolPos(1, 2, Position, Position, 0, 1));
  }
  void WriteTo(TMachine* Machine) override {
    TNC_Obj::WriteTo(Machine);
    Machine->AddLine(Format("CONTOUR %d id=%d elements=%d",
                            {static_cast<Integer>(Kind), static_cast<Integer>(SourceId),
                             ElementCount()}));
    for (TRefNode* n = Elements.Head(); n; n = n->Next()) {
      auto* e = static_cast<TK_Element*>(n);
      Machine->AddLine("  " + Num(e->StartPoint.x) + "," + Num(e->StartPoint.y) + " -> " +
                       Num(e->EndPoint.x) + "," + Num(e->EndPoint.y));
    }
  }
};

inline std::unique_ptr<TGeoElement> MakeOp(const TNcBuildArgs& A, TNcKind Kind) {
  auto o = std::make_unique<TTestOp>();
  o->Init(A.Rec.P0, A.Rec.Feed, A.Rec.Depth, A.Rec.ToolType);
  o->Kind = Kind;
  if (A.Rec.Lines)
    for (int i = 0; i < A.Rec.Lines->Count(); ++i) o->Lines.push_back((*A.Rec.Lines)[i]);
  return o;
}

inline std::unique_ptr<TGeoElement> MakeElement(const TNcBuildArgs& A, TNcKind Kind) {
  auto e = std::make_unique<TTestElement>();
  e->SetFace(A.Face);
  e->StartPoint = A.Rec.P0;
  e->EndPoint = Kind == TNcKind::Line || Kind == TNcKind::Arc ? TVektor(A.Rec.P1) : TVektor(A.Rec.P0);
  e->Kind = Kind;
  return e;
}

inline std::unique_ptr<TGeoElement> MakeContour(const TNcBuildArgs& A, TNcKind Kind) {
  auto c = std::make_unique<TTestContour>();
  c->Init(A.Rec.P0, A.Rec.Feed, A.Rec.Depth, A.Rec.ToolType);
  c->Kind = Kind;
  c->Edge = A.EdgeData;
  return c;
}

// Every kind made by a test class.
inline void RegisterTestKinds() {
  for (TNcKind k : {TNcKind::Probe, TNcKind::VertDrilling, TNcKind::ThroughDrilling,
                    TNcKind::HorDrilling, TNcKind::Groove, TNcKind::CirclePocket,
                    TNcKind::RectPocket, TNcKind::Text, TNcKind::Cup})
    RegisterNcKind(k, [k](const TNcBuildArgs& A) { return MakeOp(A, k); });
  for (TNcKind k : {TNcKind::Line, TNcKind::Arc, TNcKind::Circle, TNcKind::Point})
    RegisterNcKind(k, [k](const TNcBuildArgs& A) { return MakeElement(A, k); });
  for (TNcKind k : {TNcKind::Contour, TNcKind::EdgeContour})
    RegisterNcKind(k, [k](const TNcBuildArgs& A) { return MakeContour(A, k); });
}

// Records as the items write them.
inline TxParRec Record(Integer Kind, Cardinal Id, Integer Face, const TVektor& P0,
                       Integer ToolType = 1) {
  TxParRec r;
  r.Kind = Kind;
  r.ItemId = Id;
  r.SideNormal = VektorFromFace(Face);
  r.P0 = P0;
  r.ToolType = ToolType;
  r.Feed = 100;
  r.Priority = 1;
  return r;
}

inline TxParRec PanelRecord(Extended DX, Extended DY, Extended DZ) {
  TxParRec r;
  r.Kind = pkPanel;
  r.ItemId = 1;
  r.SideNormal = VektorFromFace(0);
  r.PanelDX = static_cast<Double>(DX);
  r.PanelDY = static_cast<Double>(DY);
  r.PanelDZ = static_cast<Double>(DZ);
  r.P0 = TVektor{10, 20, 0};
  r.SafetyDist[0] = 5;
  r.SetFelder("12");
  return r;
}

inline TxParRec LineRecord(Cardinal Id, const TVektor& A, const TVektor& B) {
  TxParRec r = Record(pkLine, Id, 0, A, 0);
  r.P1 = B;
  return r;
}

// The demo machine, written by the test writer into <tmp>/NC, made current;
// the test kinds registered.
class NcFixture : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = MakeTempDir("ncgen");
    SetExePath(root_.string() + "/");
    conf_ = root_ / "conf";
    fs::create_directories(conf_);
    CopyDemoMachine(conf_);
    std::string mas = ReadBytes(conf_ / "DEMO840D.MAS");
    // A second definition without any tool place.
    const std::string key = "MaxPlace=12";
    mas.replace(mas.find(key), key.size(), "MaxPlace=0");
    WriteBytes(conf_ / "NOPLACE.MAS", mas);
    fs::copy_file(conf_ / "DEMO840D.WKZ", conf_ / "NOPLACE.WKZ");
    WriteBytes(root_ / "KELMORA.INI",
               "[NC-MODUL]\r\nMASCHINE=DEMO840D\r\n"
               "[MACHINES]\r\nCOUNT=2\r\nM1=DEMO840D\r\nM2=NOPLACE\r\n"
               "[DEMO840D]\r\nPOSTPROCESSOR=99\r\nKennung=DEMO840D\r\nCFGNAME=DEMO840D\r\n"
               "NC-PATH=NC\r\nEXT=mpf\r\nTOOLS=DEMO840D.WKZ\r\nCONFIG=DEMO840D.BSL\r\n"
               "[NOPLACE]\r\nPOSTPROCESSOR=99\r\nKennung=NOPLACE\r\nCFGNAME=NOPLACE\r\n"
               "NC-PATH=NC\r\nEXT=mpf\r\nTOOLS=NOPLACE.WKZ\r\n");
    folders_.PointAt(root_, conf_);
    savedThreads_ = UseNcThreads;
    SystemRec = TSystemRec();
    Ini = std::make_unique<TMyIniFile>((root_ / "KELMORA.INI").string());
    InitMaschine();
    TTestWriter::Register();
    SelectMachine("DEMO840D");
    ClearNcKinds();
    RegisterTestKinds();
    WriteHook() = nullptr;
    MultiToolFile.reset();
  }

  void TearDown() override {
    WriteHook() = nullptr;
    ClearNcKinds();
    MultiToolFile.reset();
    DoneMaschine();
    Ini.reset();
    folders_.Restore();
    UseNcThreads = savedThreads_;
    SystemRec = TSystemRec();
    SetExePath("");
    fs::remove_all(root_);
  }

  TTestWriter* Writer() { return dynamic_cast<TTestWriter*>(CurrentMachine()); }

  // The program file of a job name.
  fs::path ProgramFile(const std::string& Name) { return root_ / "NC" / (Name + ".MPF"); }

  fs::path root_, conf_;
  TMachineFolders folders_;
  bool savedThreads_ = true;
};

}  // namespace nctest
}  // namespace kl
