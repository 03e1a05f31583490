// Shared by the tests of the NC objects and their ordering: the demo
// machine written by a recording post-processor base, and NC object kinds
// that exist only for tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
#include "machine/MachX.h"
#include "machine/Maschine.h"
#include "machine/NC_Base.h"
#include "machine/NC_Kante.h"
#include "machine/Ncglobal.h"
#include "platform/IniFiles.h"
#include "platform/Paths.h"
#include "tests/support/MachineFolders.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace ncbtest {

namespace fs = std::filesystem;

// A post-processor base that notes every per-kind call and the places it
// was told to select, then does what the base does.
class TTestMachX : public TMachX {
public:
  std::string ClassName() const override { return "TTestMachX"; }
  std::vector<std::string> Log;

  void WriteGroove(TNC_Obj* O) override { Note("WriteGroove", [&] { TMachX::WriteGroove(O); }); }
  void WriteDrillingDB(TNC_Obj* O) override {
    Note("WriteDrillingDB", [&] { TMachX::WriteDrillingDB(O); });
  }
  void WriteHorizontalDrilling(TNC_Obj* O) override {
    Note("WriteHorizontalDrilling", [&] { TMachX::WriteHorizontalDrilling(O); });
  }
  void WriteVerticalDrilling(TNC_Obj* O) override {
    Note("WriteVerticalDrilling", [&] { TMachX::WriteVerticalDrilling(O); });
  }
  void WriteReservedA(TNC_Obj* O) override { Note("WriteReservedA", [&] { TMachX::WriteReservedA(O); }); }
  void WriteReservedB(TNC_Obj* O) override { Note("WriteReservedB", [&] { TMachX::WriteReservedB(O); }); }
  void WriteContour(TNC_Obj* O) override { Note("WriteContour", [&] { TMachX::WriteContour(O); }); }
  void WriteText(TNC_Obj* O) override { Note("WriteText", [&] { TMachX::WriteText(O); }); }
  void WriteProbe(TNC_Obj* O) override { Note("WriteProbe", [&] { TMachX::WriteProbe(O); }); }
  void WriteCirclePocket(TNC_Obj* O) override {
    Note("WriteCirclePocket", [&] { TMachX::WriteCirclePocket(O); });
  }
  void WriteRectPocket(TNC_Obj* O) override {
    Note("WriteRectPocket", [&] { TMachX::WriteRectPocket(O); });
  }
  void WriteOtherObject(TNC_Obj* O) override {
    Note("WriteOtherObject", [&] { TMachX::WriteOtherObject(O); });
  }
  void WriteEdgeBanding(TNC_Obj* O) override {
    Note("WriteEdgeBanding", [&] { TMachX::WriteEdgeBanding(O); });
  }
  void WriteEndTrim(TNC_Obj* O) override { Note("WriteEndTrim", [&] { TMachX::WriteEndTrim(O); }); }
  void WriteCornerRadius(TNC_Obj* O) override {
    Note("WriteCornerRadius", [&] { TMachX::WriteCornerRadius(O); });
  }
  void WriteSuctionCup(TNC_Obj* O) override {
    Note("WriteSuctionCup", [&] { TMachX::WriteSuctionCup(O); });
  }
  void SelectPlace(Integer Place, Integer Face) override {
    Log.push_back("SelectPlace(" + std::to_string(Place) + "," + std::to_string(Face) + ")");
    TMachX::SelectPlace(Place, Face);
  }

private:
  template <class F>
  void Note(const char* Name, F Inherited) {
    Log.push_back(Name);
    if (++FDepth > 8) throw Exception("per-kind writing recursed");
    try {
      Inherited();
    } catch (...) {
      --FDepth;
      throw;
    }
    --FDepth;
  }
  int FDepth = 0;
};

// An operation of a kind the tests make up. Its kind index, its own write
// operation and whether it compares diameters are chosen per object.
class TTestOp : public TNC_Obj {
public:
  using TWriteOp = void (TMachX::*)(TNC_Obj*);

  explicit TTestOp(bool Drilling = false) : FDrilling(Drilling) {
    Remove = false;
    KindIndex = 2;
  }
  std::string ClassName() const override { return "TTestOp"; }
  std::unique_ptr<TRefNode> Create() const override { return std::make_unique<TTestOp>(FDrilling); }
  // A drilling stands in for the vertical drilling class.
  bool InheritsFrom(const std::string& Name) const override {
    return Name == "TTestOp" || (FDrilling && Name == "TNC_VB") || TNC_Obj::InheritsFrom(Name);
  }
  bool CheckDiameter(TMachine* Machine) override {
    if (!CompareDiameters) return true;
    return std::fabs(Machine->PlaceRecord().Diameter - Diameter) <= Eps;
  }
  void Write(TMachine* Machine) override {
    auto* x = dynamic_cast<TMachX*>(Machine);
    if (x && WriteOp)
      (x->*WriteOp)(this);
    else
      TNC_Obj::Write(Machine);
  }
  void WriteTo(TMachine* Machine) override {
    ++WriteToCount;
    if (auto* t = dynamic_cast<TTestMachX*>(Machine)) t->Log.push_back("WriteTo");
    TNC_Obj::WriteTo(Machine);
    // A through drilling writes itself as a vertical drilling.
    if (ThroughAsVertical)
      if (auto* x = dynamic_cast<TMachX*>(Machine)) x->WriteVerticalDrilling(this);
  }

  bool CompareDiameters = false;
  TWriteOp WriteOp = nullptr;
  bool ThroughAsVertical = false;
  int WriteToCount = 0;

private:
  bool FDrilling;
};

// A tool position made by hand: place, head position and head.
inline TToolPos* AddPos(TNC_Obj& Obj, Integer Place, const TVektor& Start, Integer Head = 1,
                        Integer Score = 0) {
  auto pos = Obj.NewToolPos(Head, Place, Start, Start, 0, Head);
  pos->Score = Score;
  TToolPos* raw = pos.get();
  Obj.AddToolPos(std::move(pos));
  return raw;
}

inline fs::path DemoDir() { return DemoDataDir(); }

// The demo machine in a folder of its own. MachineIni holds the machine's
// own settings ([Global], [Priority]).
class DemoMachine : public ::testing::Test {
protected:
  void MakeMachine(const std::string& MachineIni = "") {
    root_ = MakeTempDir("ncbase");
    SetExePath(root_.string() + "/");
    const fs::path conf = root_ / "conf";
    fs::create_directories(conf);
    CopyDemoMachine(conf);
    WriteBytes(conf / "DEMOMACH.INI", MachineIni);
    WriteBytes(root_ / "KELMORA.INI",
               "[DEMO840D]\r\nKennung=DEMO840D\r\nCFGNAME=DEMO840D\r\nNC-PATH=NC\r\nEXT=MPF\r\n"
               "TOOLS=DEMO840D.WKZ\r\nCONFIG=DEMO840D.BSL\r\nINI=DEMOMACH\r\n");
    folders_.PointAt(root_, conf);
    Ini = std::make_unique<TMyIniFile>((root_ / "KELMORA.INI").string());
    machine_ = CreateMachine(MachineClassOf<TTestMachX>(), *Ini, "DEMO840D");
    m = static_cast<TTestMachX*>(machine_.get());
    panel_.Dim = TVektor{2000, 1000, 19};
    panel_.Anschlag = 1;
    panel_.Felder = "0";
    m->SetWorkPiece(&panel_);
  }

  void TearDown() override {
    if (root_.empty()) return;
    machine_.reset();
    Ini.reset();
    folders_.Restore();
    SetExePath("");
    fs::remove_all(root_);
  }

  fs::path root_;
  TMachineFolders folders_;
  TWorkPieceData panel_;
  TMachinePtr machine_;
  TTestMachX* m = nullptr;
};

// Runs Write and expects it to end in the item error Code of item ItemId,
// copy CopyNr.
inline void ExpectItemError(const std::function<void()>& Write, Cardinal ItemId, Integer CopyNr,
                            Integer Code) {
  try {
    Write();
    ADD_FAILURE() << "no item error";
  } catch (const ENcItemError& e) {
    EXPECT_EQ(e.ItemId, ItemId);
    EXPECT_EQ(e.CopyNr, CopyNr);
    EXPECT_EQ(e.Code, Code);
  }
}

}  // namespace ncbtest

// The demo-machine fixture for the NC tests of other units.
namespace nctest {
using ncbtest::DemoMachine;
}  // namespace nctest

}  // namespace kl
