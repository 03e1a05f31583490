#include <benchmark/benchmark.h>
#include <string>
#include <vector>
#include "platform/SysUtils.h"
#include "script/ScriptEngine.h"

using namespace kl;

namespace {

// A document-like engine: user variables looked up by name, answered as
// script values and, unless NumberAnswers is false, as plain numbers too;
// like the document, an answer checks that the id still names the variable.
struct TDocumentLike {
  TScriptRegistry reg;
  TDCScripter eng{&reg};
  std::vector<std::pair<std::string, Extended>> vars;
  explicit TDocumentLike(std::vector<std::pair<std::string, Extended>> v, bool NumberAnswers = true)
      : vars(std::move(v)) {
    eng.OnGetUserVarID = [this](const std::string& name, int& id) {
      for (size_t i = 0; i < vars.size(); ++i)
        if (SameText(vars[i].first, name)) {
          id = static_cast<int>(i);
          return;
        }
      vars.push_back({name, 0});
      id = static_cast<int>(vars.size() - 1);
    };
    eng.OnGetUserVar = [this](const std::string& name, int id, TScriptValue& v) {
      if (id >= 0) v = TScriptValue(vars[Entry(name, id)].second);
    };
    if (NumberAnswers)
      eng.OnGetUserNumber = [this](const std::string& name, int id, TScriptFastNum& n) {
        if (id < 0) return false;
        n.Kind = TScriptFastNum::Real;
        n.R = vars[Entry(name, id)].second;
        return true;
      };
  }
  std::size_t Entry(const std::string& name, int id) {
    const auto i = static_cast<std::size_t>(id);
    if (i < vars.size() && (vars[i].first == name || SameText(vars[i].first, name))) return i;
    eng.OnGetUserVarID(name, id);
    eng.UserVarsChanged();
    return static_cast<std::size_t>(id);
  }
};

void BM_EvaluateCachedExpression(benchmark::State& state) {
  TDocumentLike doc({{"DX", 1200}, {"DY", 600}});
  const std::string text = "(2*DX + DY) / 4 - 3";
  for (auto _ : state) benchmark::DoNotOptimize(doc.eng.Evaluate(text));
}
BENCHMARK(BM_EvaluateCachedExpression);

// The expression that bench/compare.sh also hands to Lua 5.4, with the same
// three values as globals there.
void BM_EvaluateThreeVariables(benchmark::State& state) {
  TDocumentLike doc({{"DX", 1200}, {"B", 600}, {"DY", 300}});
  const std::string text = "2*DX + B/3 - (DY - 10) * 0.5";
  for (auto _ : state) benchmark::DoNotOptimize(doc.eng.Evaluate(text));
  state.SetLabel(doc.eng.Evaluate(text).AsString());
}
BENCHMARK(BM_EvaluateThreeVariables);

// The same with a host that answers user variables only as script values.
void BM_EvaluateThreeVariablesValueAnswers(benchmark::State& state) {
  TDocumentLike doc({{"DX", 1200}, {"B", 600}, {"DY", 300}}, false);
  const std::string text = "2*DX + B/3 - (DY - 10) * 0.5";
  for (auto _ : state) benchmark::DoNotOptimize(doc.eng.Evaluate(text));
}
BENCHMARK(BM_EvaluateThreeVariablesValueAnswers);

std::string FunctionsScript(int lines) {
  std::string s;
  int n = 0;
  while (n < lines) {
    std::string i = std::to_string(n);
    s += "function F" + i + "(A: Integer; var B: Double): Double;\n"
         "var K: Integer;\n"
         "begin\n"
         "  Result := 0;\n"
         "  for K := 1 to A do\n"
         "    if (K mod 2 = 0) and (B > 1.5) then Result := Result + K * B else Result := Result - 1;\n"
         "  B := Sqrt(Abs(Result)) + Round(B * 2.5);\n"
         "end;\n";
    n += 8;
  }
  return s;
}

void BM_ParseFunctionsScript(benchmark::State& state) {
  const std::string text = FunctionsScript(1000);
  for (auto _ : state) benchmark::DoNotOptimize(ParseScript(text));
}
BENCHMARK(BM_ParseFunctionsScript)->Unit(benchmark::kMillisecond);

}  // namespace
