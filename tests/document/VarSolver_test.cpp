// The solver driven by a few lines of fake evaluation: a formula is
// numbers and names joined by "+", and "?" gives no number.
#include "document/VarSolver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "geometry/BaseObjs.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

namespace kl {
namespace {

// Variables live in a plain vector, and their index is the handle that passes between solver and
// host. New ones go to the end, so the order in Listed shows which variable was made first. An
// index stays good until DropVars closes the gaps.
class TFakeHost : public TVarSolverHost {
public:
  std::vector<std::pair<std::string, Extended>> Vars;
  std::map<std::string, std::string> Texts;  // by upper-case name
  std::vector<std::string> Told;

  bool PanelFormula(int, std::string&) const override { return false; }
  Extended PanelStored(int) const override { return 0; }
  void HoldPanel(int, bool) override {}
  std::string EngineText(const std::string& Text) override { return Text; }
  // Gives the names in the order of the text, repeats included: "A+2+B+A" yields A, B, A. Numbers
  // and "?" fall out because they don't begin with a letter.
  std::vector<std::string> NamesIn(const std::string& Text) override {
    std::vector<std::string> Names;
    for (const std::string& T : Terms(Text))
      if (IsName(T)) Names.push_back(T);
    return Names;
  }
  // Adds the terms from left to right; an empty result means "no number". With A holding 1, "A+2"
  // returns "3". Names read before a failing term have already been made and noted: "Q+?" leaves Q
  // behind, while "?+Q" stops before reaching it.
  std::string EvaluateLine(const std::string& Text, TScriptExprHint&, TEvalNotes& Notes) override {
    Extended Sum = 0;
    for (const std::string& T : Terms(Text)) {
      if (T == "?") return {};
      Extended V = 0;
      if (IsName(T)) {
        // As the engine does: a name read gets a variable.
        const int At = VarOrMade(T);
        Notes.Read.push_back(T);
        Notes.Use(At);
        // Read by index only now, since VarOrMade may have grown the vector and moved its
        // elements.
        V = Vars[static_cast<std::size_t>(At)].second;
      } else if (!TextToReal(T, V)) {
        return {};
      }
      Sum += V;
    }
    return FloatToStr(Sum);
  }
  std::string EvaluatePanel(int, const std::string&, TEvalNotes&) override { return {}; }
  // Makes the variables without evaluating. For "? + Q" the evaluation stops at "?", so this call
  // is what gives Q its variable with the value 0.
  void MakeVariablesShown(const std::string& Text, TEvalNotes& Notes) override {
    for (const std::string& T : NamesIn(Text)) Notes.Use(VarOrMade(T));
  }
  int VarCount() const override { return static_cast<int>(Vars.size()); }
  const std::string& VarName(int At) const override { return Vars[static_cast<std::size_t>(At)].first; }
  // Ignores case and returns the first match. The -1 for "not found" is what VarOrMade tests for.
  int FindVar(const std::string& Name) const override {
    for (std::size_t i = 0; i < Vars.size(); ++i)
      if (SameText(Vars[i].first, Name)) return static_cast<int>(i);
    return -1;
  }
  Extended VarValue(int At) const override { return Vars[static_cast<std::size_t>(At)].second; }
  void SetVarValue(int At, Extended V) override { Vars[static_cast<std::size_t>(At)].second = V; }
  // Appends without looking for the name; a caller that wants no duplicates asks FindVar first.
  int AddVar(const std::string& Name, Extended V) override {
    Vars.emplace_back(Name, V);
    return VarCount() - 1;
  }
  // Keep counts from From, not from the start of the list. With four variables, From 2 and Keep
  // {false, true}, the variable at 3 survives and moves to 2. Keep needs an entry for each
  // variable from From on.
  void DropVars(int From, const std::vector<bool>& Keep) override {
    std::vector<std::pair<std::string, Extended>> Kept(Vars.begin(), Vars.begin() + From);
    for (std::size_t i = static_cast<std::size_t>(From); i < Vars.size(); ++i)
      if (Keep[i - static_cast<std::size_t>(From)]) Kept.push_back(Vars[i]);
    Vars = std::move(Kept);
  }
  // An empty text removes the entry, so a name found in Texts has a text that isn't empty. Names
  // missing from Lines keep what they had.
  void SetValueTexts(const std::vector<TValueText>& Lines) override {
    for (const TValueText& L : Lines)
      if (L.Text.empty())
        Texts.erase(AnsiUpperCase(L.Name));
      else
        Texts[AnsiUpperCase(L.Name)] = L.Text;
  }
  bool HearsCircles() const override { return true; }
  void TellCircles(const std::string& Message) override { Told.push_back(Message); }

  // "Name=Value" for every variable, in the list's order.
  std::string Listed() const {
    std::string S;
    for (const auto& [Name, Value] : Vars) S += (S.empty() ? "" : " ") + Name + "=" + FloatToStr(Value);
    return S;
  }

private:
  int VarOrMade(const std::string& Name) {
    const int At = FindVar(Name);
    return At >= 0 ? At : AddVar(Name, 0);
  }
  // Starts with one empty term so that back() is valid from the first character. "? + Q" gives "?"
  // and "Q"; empty text gives a single empty term.
  static std::vector<std::string> Terms(const std::string& Text) {
    std::vector<std::string> T{""};
    for (const char C : Text)
      if (C == '+')
        T.emplace_back();
      else if (C != ' ')
        T.back() += C;
    return T;
  }
  static bool IsName(const std::string& T) {
    return !T.empty() && ((T[0] >= 'A' && T[0] <= 'Z') || (T[0] >= 'a' && T[0] <= 'z'));
  }
};

TStringList LinesOf(const std::vector<std::string>& Lines) {
  TStringList L;
  for (const std::string& S : Lines) L.Add(S);
  return L;
}

struct TCase {
  const char* Rule;
  std::vector<std::string> Params;
  const char* Variables;  // after one recalculation
  std::size_t CirclesTold;
};

// The expected text fixes the order as well as the values. In "A=B+1", "B=2" the variable B comes
// before A, because A's line needs it first.
TEST(VarSolver, EachRuleOnAFakeEvaluation) {
  const TCase Cases[] = {
      {"a line reads a line below it", {"A=B+1", "B=2"}, "B=2 A=3", 0},
      {"a name read has the value of its last line above", {"B=1", "A=B", "B=5"}, "B=5 A=1", 0},
      {"without one above, that of its last line of all", {"A=B", "B=3", "B=4"}, "B=4 A=4", 0},
      {"a line without a number leaves the value before", {"A=1", "A=?", "C=A"}, "A=1 C=1", 0},
      {"a line without a number makes no variable", {"Z=?"}, "", 0},
      {"a failing line still makes what it shows", {"Z=? + Q"}, "Q=0", 0},
      {"a circle holds still and is told once", {"A=B+1", "B=A"}, "B=0 A=0", 1},
      {"a name only read gets a variable", {"A=R+1"}, "R=0 A=1", 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Rule);
    // A new host for each case keeps variables and told circles apart. The two recalculations
    // share it on purpose, so the second one meets what the first left behind.
    TFakeHost Host;
    TVarSolver Solver(Host);
    Solver.Recalculate(TStringList(), LinesOf(C.Params));
    EXPECT_EQ(Host.Listed(), C.Variables);
    EXPECT_EQ(Host.Told.size(), C.CirclesTold);
    // A second recalculation gives the same and tells nothing again.
    Solver.Recalculate(TStringList(), LinesOf(C.Params));
    EXPECT_EQ(Host.Listed(), C.Variables);
    EXPECT_EQ(Host.Told.size(), C.CirclesTold);
  }
}

TEST(VarSolver, ALineWithoutANumberLeavesItsValueTextEmpty) {
  TFakeHost Host;
  TVarSolver Solver(Host);
  Solver.Recalculate(TStringList(), LinesOf({"A=2", "B=A+1", "A=?"}));
  // Asked with count, since the index operator would itself insert an entry for A.
  EXPECT_EQ(Host.Texts.count("A"), 0u);
  EXPECT_EQ(Host.Texts["B"], "3");
}

TEST(VarSolver, ALinesCircleIsNamedWithItsLinesAndNotTold) {
  TFakeHost Host;
  TVarSolver Solver(Host);
  // G comes from the first list and takes no part in the circle, so the path names just A and B
  // and closes at the name it began with.
  const std::string M = Solver.LinesCircle(LinesOf({"G=1"}), LinesOf({"A=B", "B=A+G"}));
  EXPECT_NE(M.find("A -> B -> A"), std::string::npos) << M;
  EXPECT_NE(M.find("\nA=B\nB=A+G"), std::string::npos) << M;
  EXPECT_TRUE(Solver.LinesCircle(TStringList(), LinesOf({"A=B", "B=1"})).empty());
  EXPECT_TRUE(Host.Told.empty());
}

}  // namespace
}  // namespace kl
