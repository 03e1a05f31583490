// Point ordering of drillings on the demo machine: the time of one ordering
// and the travel it leaves, against the travel of the order the drillings
// came in ("travel_ratio" below 1 is shorter).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
#include "machine/MachX.h"
#include "machine/Maschine.h"
#include "machine/NC_Base.h"
#include "machine/Ncglobal.h"
#include "machine/Optimize.h"
#include "platform/IniFiles.h"
#include "platform/Paths.h"

namespace {

using namespace kl;
namespace fs = std::filesystem;

class TBenchMachine : public TMachX {};

// The demo machine from the installation's data folder, built once.
TMachine& Demo() {
  static TMachinePtr machine = [] {
    const fs::path data = fs::path(__FILE__).parent_path().parent_path() / "data";
    std::string tmpl = (fs::temp_directory_path() / "kl_optbench_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw Exception("no temporary folder");
    const fs::path root = tmpl;
    SetExePath(root.string() + "/");
    for (const char* f : {"DEMO840D.MAS", "DEMO840D.WKZ", "DEMO840D.BSL"})
      fs::copy_file(data / f, root / f);
    std::ofstream(root / "KELMORA.INI", std::ios::binary)
        << "[DEMO840D]\r\nKennung=DEMO840D\r\nCFGNAME=DEMO840D\r\nNC-PATH=NC\r\nEXT=MPF\r\n"
           "TOOLS=DEMO840D.WKZ\r\nCONFIG=DEMO840D.BSL\r\n";
    BaseDir = root.string();
    ConfDir = root.string();
    ConfDXFDir = root.string();
    Ini = std::make_unique<TMyIniFile>((root / "KELMORA.INI").string());
    TMachinePtr m = CreateMachine([]() -> std::unique_ptr<TMachine> {
      return std::make_unique<TBenchMachine>();
    }, *Ini, "DEMO840D");
    fs::remove_all(root);
    return m;
  }();
  return *machine;
}

// Drillings spread over a 2800 x 2070 panel. RunLength drillings share one
// order key (one item priority), so the run lengths decide which optimiser
// works: 50 and more the nearest-start walk, below 16 the branch and bound.
struct TDrilling {
  TVektor At;
  Integer Key;
};

std::vector<TDrilling> Drillings(int N, int RunLength) {
  std::mt19937 rng(20261214);
  std::uniform_real_distribution<double> x(0, 2800), y(0, 2070);
  std::vector<TDrilling> d;
  for (int i = 0; i < N; ++i) d.push_back({TVektor{x(rng), y(rng), 0}, 2 + 100 * (i / RunLength)});
  return d;
}

void Fill(TRefList& List, const std::vector<TDrilling>& D) {
  for (const TDrilling& d : D) {
    auto* o = new TNC_Obj;
    o->Remove = false;
    o->KindIndex = 2;
    o->Init(d.At, 100, 10, 0);
    o->OrderKey = d.Key;
    auto pos = o->NewToolPos(1, 1, d.At, d.At, 0, 1);
    o->SetCurrentToolPos(pos.get());
    o->AddToolPos(std::move(pos));
    List.Append(o);
  }
}

Extended Travel(TMachine& M, const TRefList& List) {
  TVektor pos = M.GetEndPosition();
  Extended sum = 0;
  for (TRefNode* n = List.Head(); n; n = n->Next()) {
    auto* o = static_cast<TNC_Obj*>(n);
    sum += Abstand(pos, o->ToolPosStart());
    pos = o->ToolPosEnd();
  }
  return sum;
}

void BM_OrderPoints(benchmark::State& State) {
  TMachine& m = Demo();
  const auto d = Drillings(static_cast<int>(State.range(0)), static_cast<int>(State.range(1)));
  Extended input = 0, output = 0;
  for (auto _ : State) {
    State.PauseTiming();
    TRefList list;
    Fill(list, d);
    input = Travel(m, list);
    State.ResumeTiming();
    OrderPointObjects(list, m);
    State.PauseTiming();
    output = Travel(m, list);
    list.Clear();
    State.ResumeTiming();
  }
  State.counters["input_travel"] = static_cast<double>(input);
  State.counters["travel"] = static_cast<double>(output);
  State.counters["travel_ratio"] = static_cast<double>(output / input);
}

// Drillings, drillings per order key.
BENCHMARK(BM_OrderPoints)
    ->ArgNames({"drillings", "run"})
    ->Args({100, 100000})
    ->Args({1000, 100000})
    ->Args({5000, 100000})
    ->Args({100, 12})
    ->Args({1000, 12})
    ->Args({5000, 12})
    ->Args({1000, 40})
    ->Unit(benchmark::kMillisecond);

}  // namespace
