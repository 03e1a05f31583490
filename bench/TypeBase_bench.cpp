// Building, reading, ungrouping and freeing panels of 12,500 to 50,000
// vertical drillings. Every item joins and leaves a list and its owner's
// list of dependants; both must take constant time, so each benchmark grows
// linearly with the number of drillings.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/StartDocuments.h"
#include "document/KelmDocs.h"
#include "items/TypeBase.h"
#include "items/TypeBohr.h"
#include "items/Typeitem.h"
#include "platform/Streams.h"
#include "tests/support/DrillPanels.h"

namespace {

using namespace kl;

// N drillings Ø8 × 12, 6 mm apart in 400 columns, added to Group one by one.
void AddDrillings(TItemGruppe& Group, int N) {
  for (int i = 0; i < N; ++i) {
    auto B = NewItem<TItemBohrung>(&Group);
    B->Pos()->PosX()->SetPosRef(0, 6.0 * (1 + i % 400), "");
    B->Pos()->PosY()->SetPosRef(0, 6.0 * (1 + i / 400), "");
    B->Depth()->SetValue(12);
    B->Diameter()->SetValue(8);
    Group.AddElement(B.release());
  }
}

// The item tree alone: a root gets the drillings, then is freed.
void BM_PanelBuildAndFree(benchmark::State& S) {
  StartDocuments();
  const int n = static_cast<int>(S.range(0));
  for (auto _ : S) {
    auto Root = NewItem<TItemPlatte>(nullptr);
    AddDrillings(*Root, n);
    Root.reset();
  }
  S.SetComplexityN(n);
}

// The document's way: each drilling added with AddItem and drawn, then the
// document freed.
void BM_DocumentBuildAndFree(benchmark::State& S) {
  StartDocuments();
  const int n = static_cast<int>(S.range(0));
  for (auto _ : S) {
    std::unique_ptr<TKelmDoc> Doc = DrillGridPanel(n, 400, 6);
    Doc.reset();
  }
  S.SetComplexityN(n);
}

// A stored panel read back from its record (as a document opens) and freed.
void BM_PanelReadAndFree(benchmark::State& S) {
  StartDocuments();
  const int n = static_cast<int>(S.range(0));
  TMemoryStream Record;
  {
    auto Root = NewItem<TItemPlatte>(nullptr);
    AddDrillings(*Root, n);
    WriteItemBase(Record, Root.get());
  }
  for (auto _ : S) {
    Record.SetPosition(0);
    std::unique_ptr<TItemBase> Root = ReadItemBase(Record, nullptr);
    Root.reset();
  }
  S.SetComplexityN(n);
}

// "Gruppe auflösen" of a group holding every drilling: each leaves the group
// from its front and joins the root; then the emptied group goes.
void BM_PanelUngroup(benchmark::State& S) {
  StartDocuments();
  const int n = static_cast<int>(S.range(0));
  for (auto _ : S) {
    S.PauseTiming();
    auto Root = NewItem<TItemPlatte>(nullptr);
    auto Group = NewItem<TItemGruppe>(Root.get());
    AddDrillings(*Group, n);
    TItemGruppe* G = Group.get();
    Root->AddElement(Group.release());
    S.ResumeTiming();
    Root->TakeElements(G, nullptr, nullptr);
    S.PauseTiming();
    Root->DeleteElement(G).reset();
    Root.reset();
    S.ResumeTiming();
  }
  S.SetComplexityN(n);
}

BENCHMARK(BM_PanelBuildAndFree)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_DocumentBuildAndFree)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_PanelReadAndFree)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_PanelUngroup)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
