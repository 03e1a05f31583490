// The shipped installation (data/ of the source tree) copied into a folder
// of its own and started like the program body starts it, with a document
// that generates through the real pipeline and writer of the demo machine.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/KelmDocs.h"
#include "geometry/Global.h"
#include "geometry/KL_Modules.h"
#include "items/ItemStartup.h"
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
#include "tests/support/TestFiles.h"

namespace kl {

using Lines_t = std::vector<std::string>;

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
