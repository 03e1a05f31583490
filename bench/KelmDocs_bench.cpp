// Formulas of a document that call routines of its functions script: the
// interpreter runs the routines' loops and calls for every evaluation, as a
// field bound to such a formula does at each recalculation.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/StartDocuments.h"
#include "document/KelmDocs.h"

namespace {

using namespace kl;

const char* const Functions[] = {
    "function Teilung(L: Double; N: Integer): Double;",
    "var K: Integer; S: Double;",
    "begin",
    "  S := 0;",
    "  for K := 1 to N do S := S + L / K;",
    "  Result := S;",
    "end;",
    "function Stufen(L: Double): Integer;",
    "begin",
    "  Result := 0;",
    "  while L > 1 do begin L := L / 2; Result := Result + 1; end;",
    "end;",
    "function Rund(V: Double): Double; begin Result := Round(V * 10) / 10; end;",
};

void BM_EvaluateRoutineCall(benchmark::State& State) {
  StartDocuments();
  TKelmDoc Doc;
  TStringList Lines;
  for (const char* L : Functions) Lines.Add(L);
  Doc.SetFunctions(Lines);
  Doc.SetVariable("DX", 1200);
  const std::string Text = "Rund(Teilung(DX, 50)) + Stufen(DX) + Rund(DX / 3)";
  for (auto _ : State) benchmark::DoNotOptimize(Doc.Evaluate(Text));
  State.SetLabel(Doc.Evaluate(Text));
}
BENCHMARK(BM_EvaluateRoutineCall);

}  // namespace
