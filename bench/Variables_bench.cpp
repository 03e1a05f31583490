// A recalculation of a panel's variables with N parameter lines in a chain,
// each reading the next: written top-down (each reads the line above it),
// bottom-up (each reads the line below it, which a pass in line order would
// need N passes for) and as one circle, whose lines are held after one look
// at what each reads; and N lines that give no number, each dividing the one
// before by 0, above N lines giving their names a number; and N lines that
// fail on a name no line gives (F=DX/U), half of those names read by a line
// giving a number beside them, so that every name read is made. Each grows
// linearly with N apart from the lookup of a variable by name.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/StartDocuments.h"
#include "document/KelmDocs.h"

namespace {

using namespace kl;

enum class TOrder { TopDown, BottomUp, Circle, Failing };

void Recalc(benchmark::State& State, TOrder Order) {
  StartDocuments();
  const int N = static_cast<int>(State.range(0));
  TKelmDoc Doc;
  TStringList& P = *Doc.Params();
  for (int i = 0; i < N; ++i) {
    const std::string Name = "V" + std::to_string(i);
    if (Order == TOrder::Failing) {
      const std::string Read = i ? "V" + std::to_string(i - 1) : std::string("DX");
      P.Add(Name + "=" + Read + "/0");
    } else if (Order == TOrder::TopDown)
      P.Add(Name + "=" + (i ? "V" + std::to_string(i - 1) : std::string("DX")) + "+1");
    else
      P.Add(Name + "=" + (i + 1 < N ? "V" + std::to_string(i + 1) : std::string(Order == TOrder::Circle ? "V0" : "DX")) + "+1");
  }
  if (Order == TOrder::Failing)
    for (int i = 0; i < N; ++i) P.Add("V" + std::to_string(i) + "=1");
  // The first recalculation after opening parses every formula; a keystroke
  // meets the ones after it.
  Doc.RecalcVariables();
  for (auto _ : State) Doc.RecalcVariables();
  State.SetComplexityN(N);
}

// The first recalculation of lines failing on names no line gives, where
// the names they read are made.
void BM_FirstRecalcFailingOnUnknown(benchmark::State& State) {
  StartDocuments();
  const int N = static_cast<int>(State.range(0));
  for (auto _ : State) {
    State.PauseTiming();
    auto Doc = std::make_unique<TKelmDoc>();
    TStringList& P = *Doc->Params();
    for (int i = 0; i < N; ++i) {
      const std::string Unknown = "U" + std::to_string(i);
      P.Add("F" + std::to_string(i) + "=DX/" + Unknown);
      if (i % 2 == 0) P.Add("V" + std::to_string(i) + "=" + Unknown + "+1");
    }
    State.ResumeTiming();
    Doc->RecalcVariables();
    State.PauseTiming();
    Doc.reset();
    State.ResumeTiming();
  }
  State.SetComplexityN(N);
}

void BM_RecalcTopDown(benchmark::State& State) { Recalc(State, TOrder::TopDown); }
void BM_RecalcBottomUp(benchmark::State& State) { Recalc(State, TOrder::BottomUp); }
void BM_RecalcCircle(benchmark::State& State) { Recalc(State, TOrder::Circle); }
void BM_RecalcFailing(benchmark::State& State) { Recalc(State, TOrder::Failing); }

void Lines(benchmark::internal::Benchmark* B) {
  B->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(BM_RecalcTopDown)->Apply(Lines);
BENCHMARK(BM_RecalcBottomUp)->Apply(Lines);
BENCHMARK(BM_RecalcCircle)->Apply(Lines);
BENCHMARK(BM_RecalcFailing)->Apply(Lines);
BENCHMARK(BM_FirstRecalcFailingOnUnknown)->Apply(Lines);

}  // namespace
