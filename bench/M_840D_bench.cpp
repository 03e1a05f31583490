// Generating the 840D program of a panel with 1,000 vertical drillings and
// 50 closed milled contours on the frozen demo installation (the machine the
// tests pin the programs of these panels for), inline, one benchmark per
// phase: build (the items draw their records onto the NC builder), check
// (prepare and tool check), order (step groups, tool selection, point order)
// and write (the program text); the whole generation of grids of 1,000 to
// 50,000 drillings; of grids whose drillings the machine cannot make; and of
// engraved texts of 20 to 2,000 characters.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "document/KelmDocs.h"
#include "geometry/Global.h"
#include "geometry/KL_Modules.h"
#include "items/ItemStartup.h"
#include "machine/Loadbase.h"
#include "machine/MachineStartup.h"
#include "machine/Maschine.h"
#include "machine/NC_Data.h"
#include "platform/MainThreadQueue.h"
#include "platform/Paths.h"
#include "postproc/PostStartup.h"
#include "tests/support/DrillPanels.h"
#include "tests/support/SamplePanels.h"

namespace {

using namespace kl;
namespace fs = std::filesystem;

// The frozen demo installation, started once.
void StartInstallation() {
  static const bool started = [] {
    const fs::path data = KL_FROZEN_DEMO_DIR;
    std::string tmpl = (fs::temp_directory_path() / "kl_840dbench_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw Exception("no temporary folder");
    const fs::path bin = fs::path(tmpl) / "bin";
    fs::create_directories(bin);
    fs::copy(data, bin, fs::copy_options::recursive);
    fs::copy_file(bin / "KELMORA.INI", bin / (fs::path(ProgramFileName()).stem().string() + ".INI"),
                  fs::copy_options::overwrite_existing);
    SetExePath(bin.string() + "/");
    InitGeometry();
    InitMachineSubsystem();
    InitItemSubsystem();
    InitModules();
    InitPostProcessors();
    InitKelmDocs();
    ReadMachineList();
    UseNcThreads = false;
    return true;
  }();
  (void)started;
}

// The panel of 1,000 drillings and 50 contours.
TKelmDoc& Panel() {
  static std::unique_ptr<TKelmDoc> doc = [] {
    StartInstallation();
    return DrillContourPanel();
  }();
  return *doc;
}

enum class TPhase { Build, Check, Order, Write };

// Runs the pipeline up to Phase with the timer paused and times Phase.
void RunPhase(benchmark::State& State, TPhase Phase) {
  TKelmDoc& doc = Panel();
  TMachine* m = CurrentMachine();
  std::size_t lines = 0;
  for (auto _ : State) {
    State.PauseTiming();
    TxNcGen gen;
    if (Phase == TPhase::Build) State.ResumeTiming();
    gen.SetJobName("BENCH");
    doc.ItemPlatte()->Draw(TDrawTarget(gen));
    if (Phase == TPhase::Build) State.PauseTiming();
    TNC_WP& wp = *gen.WorkPiece();
    if (Phase == TPhase::Check) State.ResumeTiming();
    m->ResetWorkpiece();
    m->SetWorkPiece(wp.GetWorkPiece(0));
    m->AfterWorkpieceSet();
    wp.Prepare();
    wp.ApplyMultiTools();
    if (m->CheckLeftRight()) wp.SplitLeftRight();
    wp.CheckObjects(m, -1);
    if (Phase == TPhase::Check) State.PauseTiming();
    if (Phase == TPhase::Order) State.ResumeTiming();
    wp.OrderSteps(m);
    wp.SelectTools(m);
    wp.OrderPoints(m);
    if (Phase == TPhase::Order) State.PauseTiming();
    if (Phase == TPhase::Write) State.ResumeTiming();
    wp.WriteProgram(m);
    if (Phase == TPhase::Write) State.PauseTiming();
    lines = static_cast<std::size_t>(m->ProgramLines().Count());
    State.ResumeTiming();
  }
  State.counters["lines"] = static_cast<double>(lines);
}

void BM_840D_Build(benchmark::State& S) { RunPhase(S, TPhase::Build); }
void BM_840D_Check(benchmark::State& S) { RunPhase(S, TPhase::Check); }
void BM_840D_Order(benchmark::State& S) { RunPhase(S, TPhase::Order); }
void BM_840D_Write(benchmark::State& S) { RunPhase(S, TPhase::Write); }

// The whole generation as the document runs it inline.
void BM_840D_Whole(benchmark::State& S) {
  TKelmDoc& doc = Panel();
  doc.SetNCFileName("BENCH");
  for (auto _ : S) doc.GenerateProgram();
}

// Grids of N vertical drillings (Arg), the whole generation as the document
// runs it inline; every drilling reaches the program. The step ordering and
// the point ordering must keep these near N log N.
void BM_840D_Grid(benchmark::State& S) {
  StartInstallation();
  const int n = static_cast<int>(S.range(0));
  std::unique_ptr<TKelmDoc> doc = n <= 15000 ? DrillGridPanel(n) : DrillGridPanel(n, 400, 6);
  doc->SetNCFileName("GRID");
  for (auto _ : S) {
    doc->GenerateProgram();
    PumpMainThreadQueue();
  }
  S.counters["lines"] = static_cast<double>(CurrentMachine()->ProgramLines().Count());
  S.SetComplexityN(n);
}

// Grids of N drillings (Arg) that the machine cannot make, the whole
// generation as the document runs it inline: each drilling is reported and
// marked with its error, and the program is written without it. Reporting
// must keep these near N log N too.
void ErrorGrid(benchmark::State& S, Double Diameter, Extended ShiftY) {
  StartInstallation();
  const int n = static_cast<int>(S.range(0));
  std::unique_ptr<TKelmDoc> doc = DrillGridPanel(n, 200, 12, Diameter, ShiftY);
  doc->SetNCFileName("ERRGRID");
  for (auto _ : S) {
    doc->GenerateProgram();
    PumpMainThreadQueue();
  }
  S.counters["lines"] = static_cast<double>(CurrentMachine()->ProgramLines().Count());
  S.SetComplexityN(n);
}

// 7 mm holes: no tool of the machine has that diameter.
void BM_840D_WrongDiameterGrid(benchmark::State& S) { ErrorGrid(S, 7, 0); }
// 8 mm holes on a grid so far back on a deep panel that all rows but the
// first lie beyond the machine's reach.
void BM_840D_OutOfReachGrid(benchmark::State& S) { ErrorGrid(S, 8, 1530); }

// The name plate sample with its text replaced by N characters (Arg), the
// alphabet over and over, the whole generation as the document runs it
// inline. Every glyph outline becomes a contour of its own; the glyphs
// beyond the machine's reach are reported. The cost must follow the
// length of the text.
void BM_840D_Text(benchmark::State& S) {
  StartInstallation();
  const int n = static_cast<int>(S.range(0));
  std::unique_ptr<TKelmDoc> doc = samples::Build(samples::Documents()[3]);
  auto* text = dynamic_cast<TItemText*>(doc->ItemPlatte()->First());
  if (!text) throw Exception("the name plate has no text");
  std::string chars;
  for (int i = 0; i < n; ++i) chars += static_cast<char>('A' + i % 26);
  text->Text()->SetValue(chars);
  doc->SetNCFileName("TEXT");
  for (auto _ : S) {
    doc->GenerateProgram();
    PumpMainThreadQueue();
  }
  S.counters["lines"] = static_cast<double>(CurrentMachine()->ProgramLines().Count());
  S.SetComplexityN(n);
}

BENCHMARK(BM_840D_Build)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_840D_Check)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_840D_Order)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_840D_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_840D_Whole)->Unit(benchmark::kMillisecond);
// Several generations per size: the first one in a process also pays for
// the memory the allocator fetches from the system.
BENCHMARK(BM_840D_Grid)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(15000)
    ->Arg(50000)
    ->MinTime(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

BENCHMARK(BM_840D_WrongDiameterGrid)
    ->Arg(1000)
    ->Arg(15000)
    ->MinTime(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_840D_OutOfReachGrid)
    ->Arg(1000)
    ->Arg(15000)
    ->MinTime(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// Several generations per size, as for the grids.
BENCHMARK(BM_840D_Text)
    ->Arg(20)
    ->Arg(200)
    ->Arg(2000)
    ->MinTime(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
