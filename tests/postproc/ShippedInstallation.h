// The shipped installation (data/ of the source tree) copied into a folder
// of its own and started like the program body starts it, with a document
// that generates through the real pipeline and writer of the demo machine.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "document/KelmDocs.h"
#include "geometry/Global.h"
#include "geometry/KL_Modules.h"
#include "items/ItemStartup.h"
#include "items/KlItemVisitorTypes.h"
#include "items/TypeBase.h"
#include "items/TypeBohr.h"
#include "items/TypeCnt0.h"
#include "items/TypePock.h"
#include "items/Typeitem.h"
#include "machine/JobThrd.h"
#include "machine/MachineStartup.h"
#include "machine/Maschine.h"
#include "platform/MainThreadQueue.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "postproc/PostStartup.h"
#include "postproc/simulate.h"
#include "tests/support/TestFiles.h"

namespace kl {

using Lines_t = std::vector<std::string>;

// An NC view over a program's lines.
class TLinesView : public TNcView {
public:
  explicit TLinesView(const Lines_t& L) : FLines(L) {}
  Integer LineCount() const override { return static_cast<Integer>(FLines.size()); }
  std::string Line(Integer N) const override { return FLines.at(static_cast<std::size_t>(N - 1)); }
  bool IsOpen() const override { return true; }
  void SelectLine(Integer) override {}
  void SetCaretLine(Integer) override {}

private:
  const Lines_t& FLines;
};

// One spindle's mark of a drilling element of the simulation, where the
// replay draws it: the element moved by the spindle's drawing offset.
struct TDrillMark {
  bool Vertical = true;
  TVektor From, To;
  Extended Diameter = 0;
};

// The drill marks of Program replayed by the simulator on Machine: every
// drilling element once per spindle of the tool change before it.
inline std::vector<TDrillMark> DrillMarks(TMachine& Machine, const Lines_t& Program) {
  TLinesView View(Program);
  TSimulator Sim;
  Sim.SetEditor(&View);
  Sim.LoadProgram(&Machine);
  std::vector<TDrillMark> Marks;
  const TToolChange* Change = nullptr;
  auto Take = [&](TElement* E) {
    if (auto* C = dynamic_cast<TToolChange*>(E)) Change = C;
    auto* B = dynamic_cast<TBohrung*>(E);
    if (!B || !Change) return;
    for (const auto& S : Change->Spindles) {
      const TVektor Offset = SubVektor(S->Position, S->ToolOffset);
      Marks.push_back(TDrillMark{dynamic_cast<TBohrungVer*>(B) != nullptr, AddVektor(B->P0(), Offset),
                                 AddVektor(B->P1(), Offset), S->Diameter});
    }
  };
  for (auto& Entry : Sim.GetElements()) {
    if (auto* K = dynamic_cast<TKontur*>(Entry.get())) {
      for (TElement* E = K->Head(); E; E = E->Next()) Take(E);
    } else {
      Take(dynamic_cast<TElement*>(Entry.get()));
    }
  }
  return Marks;
}

// The holes of a panel program as the item visitor breaks it down: face,
// entry point, diameter and depth.
class THoleCollector : public TItemVisitor {
public:
  struct THole {
    Integer Side;
    TVektor Entry;
    Extended Diameter, Depth;
  };
  std::vector<THole> Holes;
  void AddHole(TItemBase*, Integer Side, const TVektor& Position, const TVektor&, Integer,
               Extended Diameter, Extended Depth, bool) override {
    Holes.push_back(THole{Side, Position, Diameter, Depth});
  }
};

// What of the drill marks lies beside the holes of Doc's panel, one line
// per mark off every hole and per hole without a mark; empty when each mark
// lies on a hole of the same diameter, inside the panel, from the surface
// (top or edge) to the hole's bottom.
inline std::string MarksOffTheHoles(TKelmDoc& Doc, const std::vector<TDrillMark>& Marks) {
  THoleCollector Collector;
  Doc.ItemPlatte()->AcceptItemVisitor(Collector);
  const TVektor Dim = Doc.ItemPanel()->Dim()->Vektor();
  const Extended Tol = 0.01;
  // A vertical mark in space; a horizontal one in the plan, since its
  // spindle draws it at the height of its own place.
  auto Near = [&](bool Vertical, const TVektor& A, const TVektor& B) {
    return (Vertical ? Abstand3(A, B) : Abstand(A, B)) < Tol;
  };
  auto Inside = [&](const TVektor& P, Extended R) {
    return P.x - R > -Tol && P.x + R < Dim.x + Tol && P.y - R > -Tol && P.y + R < Dim.y + Tol;
  };
  std::vector<int> Hits(Collector.Holes.size(), 0);
  std::ostringstream Out;
  for (const auto& M : Marks) {
    bool On = false;
    for (std::size_t I = 0; I < Collector.Holes.size() && !On; ++I) {
      const auto& H = Collector.Holes[I];
      // Into the panel along the tool direction of the hole's face.
      const TVektor Bottom = AddVektor(H.Entry, MultVektor(H.Depth, VektorFromFace(H.Side)));
      On = (H.Side == 0) == M.Vertical && std::fabs(H.Diameter - M.Diameter) < Tol &&
           Near(M.Vertical, M.From, H.Entry) && Near(M.Vertical, M.To, Bottom) &&
           Inside(M.To, M.Vertical ? M.Diameter / 2 : 0);
      if (On) ++Hits[I];
    }
    if (!On)
      Out << (M.Vertical ? "vertical" : "horizontal") << " mark D" << M.Diameter << " from "
          << M.From.x << "/" << M.From.y << "/" << M.From.z << " to " << M.To.x << "/" << M.To.y
          << "/" << M.To.z << " lies on no hole\n";
  }
  for (std::size_t I = 0; I < Hits.size(); ++I) {
    const auto& H = Collector.Holes[I];
    if (Hits[I] == 0)
      Out << "hole D" << H.Diameter << " at " << H.Entry.x << "/" << H.Entry.y << "/" << H.Entry.z
          << " on face " << H.Side << " has no mark\n";
  }
  return Out.str();
}

// Copies the installation From into Bin, names its settings file after the
// running program and starts the subsystems as the program body does;
// answers the settings file.
inline std::filesystem::path StartInstallation(const std::filesystem::path& From,
                                               const std::filesystem::path& Bin) {
  std::filesystem::create_directories(Bin);
  std::filesystem::copy(From, Bin, std::filesystem::copy_options::recursive);
  const auto ini = Bin / (std::filesystem::path(ProgramFileName()).stem().string() + ".INI");
  std::filesystem::copy_file(Bin / "KELMORA.INI", ini, std::filesystem::copy_options::overwrite_existing);
  SetExePath(Bin.string() + "/");
  InitGeometry();
  InitMachineSubsystem();
  InitItemSubsystem();
  InitGenerationWorker();
  InitModules();
  InitPostProcessors();
  InitKelmDocs();
  ReadMachineList();
  return ini;
}

// Stops what StartInstallation started, in reverse.
inline void StopInstallation() {
  PumpMainThreadQueue();
  DoneKelmDocs();
  DoneModules();
  DoneItemSubsystem();
  DoneMachineSubsystem();
  DoneGeometry();
}

// The shipped installation in a folder of its own, started and stopped in
// the order of the program body.
class ShippedInstallation : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = MakeTempDir("poststart");
    savedThreads_ = UseNcThreads;
    ini_ = StartInstallation(DemoDataDir(), dir_ / "bin");
    before_ = ReadBytes(ini_);
    machineBefore_ = ReadBytes(dir_ / "bin" / "DEMO840D.INI");
    UseNcThreads = false;
  }

  void TearDown() override {
    doc_.reset();
    StopInstallation();
    UseNcThreads = savedThreads_;
    EXPECT_EQ(ReadBytes(ini_), before_);
    EXPECT_EQ(ReadBytes(dir_ / "bin" / "DEMO840D.INI"), machineBefore_);
    SetExePath("");
    std::filesystem::remove_all(dir_);
  }

  // The panel of the end-to-end test: vertical and horizontal drillings, a
  // closed milled contour, a circular pocket and a groove.
  void BuildPanel() {
    doc_ = std::make_unique<TKelmDoc>();
    doc_->BeginUpdate();
    doc_->ItemPanel()->Ofs()->SetVektor(Vektor(300, 300, 0));
    for (const Extended x : {100.0L, 132.0L}) {
      auto d = NewItem<TItemBohrung>(nullptr);
      d->Pos()->PosX()->SetPosRef(0, static_cast<Double>(x), "");
      d->Pos()->PosY()->SetPosRef(0, 50, "");
      d->Depth()->SetValue(12);
      d->Diameter()->SetValue(8);
      doc_->AddItem(d.release());
    }
    {
      auto h = NewItem<TItemBohrung>(nullptr);
      h->SetSide(1);
      h->Pos()->PosX()->SetPosRef(0, 200, "");
      h->Pos()->PosY()->SetPosRef(0, 9.5, "");
      h->Depth()->SetValue(30);
      h->Diameter()->SetValue(8);
      doc_->AddItem(h.release());
    }
    {
      TItemKontur* k = AddPath(*doc_->ItemPlatte());
      k->Tooltype()->SetValue(1);
      const TVektor c[4] = {{300, 100, 5}, {500, 100, 5}, {500, 300, 5}, {300, 300, 5}};
      for (int i = 0; i < 4; ++i) AddLine(*k, c[i], c[(i + 1) % 4]);
      k->StartRef()->PosZ()->SetValue(5);
    }
    {
      auto p = NewItem<TItemKT>(nullptr);
      p->P0()->SetRef(TVektor{150, 250, 0});
      p->Diameter()->SetValue(60);
      p->Depth()->SetValue(8);
      p->Tooltype()->SetValue(1);
      p->ToolDiam()->SetValue(20);
      doc_->AddItem(p.release());
    }
    {
      auto n = NewItem<TItemNut>(nullptr);
      n->P0()->SetRef(TVektor{50, 350, 0});
      n->P1()->SetRef(TVektor{550, 350, 0});
      n->Tooltype()->SetValue(1);
      n->Width()->SetValue(20);
      doc_->AddItem(n.release());
    }
    doc_->EndUpdate();
  }

  static TItemKontur* AddPath(TItemGruppe& Parent) {
    auto k = NewItem<TItemKontur>(nullptr);
    k->SetSide(0);
    TItemKontur* p = k.get();
    Parent.AddElement(std::move(k));
    return p;
  }
  static void AddLine(TItemGruppe& Path, const TVektor& A, const TVektor& B) {
    auto l = NewItem<TItemLine>(nullptr);
    l->SetSide(Path.Side());
    l->P0()->SetRef(A);
    l->P1()->SetRef(B);
    Path.AddElement(std::move(l));
  }

  // Generates the document's program under Name and returns its lines.
  Lines_t Generate(const std::string& Name) {
    doc_->SetNCFileName(Name);
    doc_->GenerateProgram();
    PumpMainThreadQueue();
    return ReadLines(ResolvePath(doc_->LastNcTextName()));
  }

  // The lines of a program file without their line ends.
  static Lines_t ReadLines(const std::string& File) {
    std::ifstream in(File, std::ios::binary);
    Lines_t lines;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  std::filesystem::path dir_, ini_;
  std::string before_, machineBefore_;
  Boolean savedThreads_ = true;
  std::unique_ptr<TKelmDoc> doc_;
};

}  // namespace kl
