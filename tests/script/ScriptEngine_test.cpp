#include "script/ScriptEngine.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include "platform/SysUtils.h"
#include "script/ScriptBuiltins.h"
#include "script/ScriptParser.h"
#include "tests/support/HangGuard.h"
#include "tests/support/SmallStack.h"
#include "tests/support/TestFiles.h"

using namespace kl;

namespace {

// An engine with a user-variable table like a document's.
struct TEngineFixture {
  TScriptRegistry reg;
  TDCScripter eng{&reg};
  std::vector<std::pair<std::string, Extended>> vars;
  std::vector<std::string> errors;

  TEngineFixture() {
    eng.OnGetUserVarID = [this](const std::string& name, int& id) {
      for (size_t i = 0; i < vars.size(); ++i)
        if (SameText(vars[i].first, name)) {
          id = static_cast<int>(i);
          return;
        }
      vars.push_back({name, 0});
      id = static_cast<int>(vars.size() - 1);
    };
    eng.OnGetUserVar = [this](const std::string&, int id, TScriptValue& v) {
      if (id >= 0) v = TScriptValue(vars[id].second);
    };
    eng.OnSetUserVar = [this](const std::string&, int id, const TScriptValue& v) {
      if (id >= 0) vars[id].second = v.AsReal();
    };
  }
  void Set(const std::string& name, Extended v) {
    int id = -1;
    eng.OnGetUserVarID(name, id);
    vars[id].second = v;
  }
  Extended Get(const std::string& name) {
    for (auto& v : vars)
      if (SameText(v.first, name)) return v.second;
    return -999;
  }
  std::string Eval(const std::string& text) { return eng.Evaluate(text).AsString(); }
};

TEST(ScriptExpressions, TableOfTexts) {
  TEngineFixture f;
  f.Set("DX", 1200);
  f.Set("DY", 600);
  struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"2*DX", "2400"},
      {"(1+2)*3 div 2", "4"},
      {"7 mod 3", "1"},
      {"-7 mod 3", "-1"},
      {"-7 div 2", "-3"},
      {"DX>500", "1"},
      {"DX<500", "0"},
      {"Sqrt(16)+Round(2.5)", "6"},
      {"Round(3.5)", "4"},
      {"Round(-2.5)", "-2"},
      {"Trunc(-2.7)", "-2"},
      {"1/4", "0.25"},
      {"1/3", "0.333333333333333"},
      {"2+3*4", "14"},
      {"(2+3)*4", "20"},
      {"10-2-3", "5"},
      {"2*3 = 6", "1"},
      {"1 < 2", "1"},
      {"3 <> 3", "0"},
      {"not (1 > 2)", "1"},
      {"not 0", "-1"},
      {"5 and 3", "1"},
      {"5 or 3", "7"},
      {"5 xor 3", "6"},
      {"1 shl 4", "16"},
      {"256 shr 2", "64"},
      {"(1 < 2) and (3 < 4)", "1"},
      {"(1 > 2) or (3 > 4)", "0"},
      {"True xor False", "1"},
      {"'ab' + 'cd'", "abcd"},
      {"'It''s'", "It's"},
      {"'a' < 'b'", "1"},
      {"1.5e3", "1500"},
      {"2.5E-1 * 4", "1"},
      {"$FF", "255"},
      {"-DY + 100", "-500"},
      {"Abs(-3)", "3"},
      {"Abs(-2.5)", "2.5"},
      {"Sqr(3)", "9"},
      {"Max(2, 7) - Min(2.5, 1)", "6"},
      {"Power(2, 10)", "1024"},
      {"Int(-3.7) + Frac(1.25)", "-2.75"},
      {"Odd(3)", "1"},
      {"Ord('A')", "65"},
      {"Chr(66)", "B"},
      {"Length('hello')", "5"},
      {"Copy('Kelmora', 2, 3)", "elm"},
      {"Pos('mo', 'Kelmora')", "4"},
      {"UpperCase('abc') + LowerCase('DEF')", "ABCdef"},
      {"Trim('  x  ')", "x"},
      {"IntToStr(42) + '!'", "42!"},
      {"StrToInt('12') + 1", "13"},
      {"StrToFloat('1.5') * 2", "3"},
      {"StrToIntDef('zz', 7)", "7"},
      {"FloatToStr(0.1)", "0.1"},
      {"Format('%d-%s-%.2f', [3, 'x', 1.5])", "3-x-1.50"},
      {"Format('%2:s%1:s%0:s', ['a', 'b', 'c'])", "cba"},
      {"'5' + 3", "8"},
      {"ExP(0)", "1"},
      {"Ln(1)", "0"},
      {"Sin(0) + Cos(0)", "1"},
      {"ArcTan(1) * 4 = Pi", "1"},
      {"dx + dX", "2400"},
      {"H\xF6he * 2", "0"},
      {"UNKNOWNVAR + 1", "1"},
      {"2147483647 + 1", "2147483648"},
      {"VarToStr(nil)", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(f.Eval(c.text), c.result) << c.text;
}

// A cached expression gives the same value of the same kind on every
// evaluation, whether the first full evaluation or a later one of its
// compiled form; errors come back at the same place every time.
TEST(ScriptExpressions, RepeatedEvaluationKeepsValueKindAndErrors) {
  TEngineFixture f;
  f.Set("DX", 1200);
  f.Set("NEG", -7.5L);
  f.Set("BIG", 2147483647);
  const char* texts[] = {
      "(2*DX + DY) / 4 - 3", "2*DX + B/3 - (DY - 10) * 0.5", "7 div 2 + 7 mod 3", "-7 div 2",
      "-7 mod 3", "2147483647 + 1", "-2147483647 - 2", "65536 * 65536", "-(-2147483647 - 1)",
      "BIG + BIG", "+True", "-True", "True + 1", "True < 2", "1 = 1.0", "0.1 + 0.2 = 0.3",
      "NEG * NEG", "DX / 7", "1/3", "DX > 500", "DX <= 1199.999", "3 <> 3", "-NEG", "+(+NEG)",
      "2.5 * 4", "10 / 4", "1E308 * 10 * 0", "MaxInt", "'a' + 'b'", "1 and 3", "True or False",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    const TScriptValue first = f.eng.Evaluate(t);
    for (int i = 0; i < 3; ++i) {
      const TScriptValue again = f.eng.Evaluate(t);
      EXPECT_EQ(again.Kind(), first.Kind());
      EXPECT_EQ(again.AsString(), first.AsString());
    }
  }
  EXPECT_EQ(f.Eval("BIG + BIG"), "4294967294");
  EXPECT_EQ(f.Eval("2147483647 + 1"), "2147483648");
  EXPECT_EQ(f.eng.Evaluate("BIG + 1").Kind(), TScriptValueKind::Real);
  EXPECT_EQ(f.eng.Evaluate("True + 1").Kind(), TScriptValueKind::Integer);

  // A variable changed between evaluations is read anew.
  f.Set("V", 3);
  EXPECT_EQ(f.Eval("V * 2"), "6");
  f.Set("V", 4.5L);
  EXPECT_EQ(f.Eval("V * 2"), "9");
  const char* failing[] = {"DX / (DX - 1200)", "7 div (DX - 1200)", "DX mod 0", "(DX - 1200) / 0"};
  for (const char* t : failing) {
    SCOPED_TRACE(t);
    for (int i = 0; i < 3; ++i) {
      try {
        f.eng.Evaluate(t);
        ADD_FAILURE() << "no error";
      } catch (const EScriptError& e) {
        EXPECT_EQ(e.Line(), 1);
        EXPECT_GT(e.Column(), 1);
      }
    }
  }
}

// A hint of where a text was found serves only that text in that engine,
// and not after the engine dropped the texts it kept.
TEST(ScriptExpressions, AHintServesOnlyItsTextInItsEngine) {
  TEngineFixture f, g;
  f.Set("DX", 10);
  g.Set("DX", 20);
  TScriptExprHint Hint;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.eng.Evaluate("DX+1", &Hint).AsString(), "11");
  EXPECT_EQ(f.eng.Evaluate("DX+2", &Hint).AsString(), "12");  // another text
  EXPECT_EQ(g.eng.Evaluate("DX+2", &Hint).AsString(), "22");  // another engine
  EXPECT_EQ(f.eng.Evaluate("DX+2", &Hint).AsString(), "12");
  // More texts than the engine keeps: it drops them all, the hint's too.
  for (int i = 0; i < 5000; ++i) f.eng.Evaluate("DX+" + std::to_string(i + 3));
  EXPECT_EQ(f.eng.Evaluate("DX+2", &Hint).AsString(), "12");
  f.Set("DX", 30);
  EXPECT_EQ(f.eng.Evaluate("DX+2", &Hint).AsString(), "32");
}

// Compiled evaluations give the very bits of the first, full evaluation,
// whether the host answers with plain numbers or with script values, reals
// or integers; errors keep their place.
TEST(ScriptExpressions, CompiledEvaluationGivesTheSameBits) {
  for (const bool numberAnswers : {true, false}) {
    SCOPED_TRACE(numberAnswers ? "number answers" : "value answers");
    TEngineFixture f;
    f.Set("DX", 1200.5L);
    f.Set("B", 600);
    f.Set("DY", 0.1L);
    f.Set("N", 0);
    // N is an integer variable of the host.
    int n = 0;
    int nId = -1;
    f.eng.OnGetUserVarID("N", nId);
    auto real = f.eng.OnGetUserVar;
    f.eng.OnGetUserVar = [&, real](const std::string& name, int id, TScriptValue& v) {
      if (id == nId)
        v = TScriptValue(n);
      else
        real(name, id, v);
    };
    int numberAsked = 0;
    if (numberAnswers)
      f.eng.OnGetUserNumber = [&](const std::string&, int id, TScriptFastNum& v) {
        ++numberAsked;
        if (id < 0) return false;
        if (id == nId) {
          v.Kind = TScriptFastNum::Int;
          v.I = n;
        } else {
          v.Kind = TScriptFastNum::Real;
          v.R = f.vars[static_cast<std::size_t>(id)].second;
        }
        return true;
      };
    const char* texts[] = {
        "2*DX + B/3 - (DY - 10) * 0.5", "DX / 7 * 3 - 0.1", "-(DX / 3) + 1/3", "+DX * 2.5",
        "(DX + 0.1) * (DY - 0.2) / (B + 0.3)", "DX*DX*DX/7", "((((DX/3)/3)/3)/3)", "DX - DY - B",
        "0.1 * 3 - DY * 3", "1/3 + 2/3 * DY", "-DY", "DY", "DX < B", "N * 2 + DX", "N + 1",
        "(N - 1) / 3 + DY", "-N", "N mod 7 + DX",
    };
    for (const int value : {5, 2147483647, -2147483647 - 1}) {
      n = value;
      for (const char* t : texts) {
        SCOPED_TRACE(t);
        f.eng.Reset();
        const TScriptValue first = f.eng.Evaluate(t);
        for (int i = 0; i < 3; ++i) {
          const TScriptValue again = f.eng.Evaluate(t);
          ASSERT_EQ(again.Kind(), first.Kind());
          if (first.Kind() == TScriptValueKind::Real) {
            const Extended a = first.RealRef(), b = again.RealRef();
            EXPECT_EQ(std::memcmp(&a, &b, 10), 0) << first.AsString() << " " << again.AsString();
          } else {
            EXPECT_EQ(again.AsString(), first.AsString());
          }
        }
      }
    }
    EXPECT_EQ(numberAsked > 0, numberAnswers);
    // The column of the error on line 1; 0 without one.
    auto errorColumn = [&f](const char* t) {
      try {
        f.eng.Evaluate(t);
      } catch (const EScriptError& e) {
        return e.Line() == 1 ? e.Column() : -1;
      }
      return 0;
    };
    for (const char* t : {"DX / (DY - DY)", "(DX + 1) / (B - 600) * 2", "N div (N - N)"})
      for (int i = 0; i < 3; ++i) EXPECT_GT(errorColumn(t), 1) << t;
  }
}

// A host's plain-number answer that it cannot give leaves the variable to
// its script-value answer.
TEST(ScriptExpressions, NumberAnswerFallsBackToTheValueAnswer) {
  TEngineFixture f;
  f.Set("A", 2.5L);
  f.Set("S", 0);
  int sId = -1;
  f.eng.OnGetUserVarID("S", sId);
  auto real = f.eng.OnGetUserVar;
  f.eng.OnGetUserVar = [&, real](const std::string& name, int id, TScriptValue& v) {
    if (id == sId)
      v = TScriptValue(std::string("4"));
    else
      real(name, id, v);
  };
  // Declines S; answers A with an integer outside 32 bits, which no script
  // integer holds, so the value answer (2.5) counts.
  f.eng.OnGetUserNumber = [&](const std::string&, int id, TScriptFastNum& v) {
    if (id == sId) return false;
    v.Kind = TScriptFastNum::Int;
    v.I = 1LL << 40;
    return true;
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f.Eval("A * 2"), "5");
    EXPECT_EQ(f.Eval("S + A"), f.Eval("S + A"));
  }
  EXPECT_EQ(f.Eval("A * 2 + 1"), "6");
}

// The host is asked for a variable's id once per cached expression, not on
// every evaluation.
TEST(ScriptExpressions, UserVariableIdsAreAskedOnce) {
  TEngineFixture f;
  f.Set("DX", 10);
  int asked = 0;
  auto inner = f.eng.OnGetUserVarID;
  f.eng.OnGetUserVarID = [&](const std::string& name, int& id) {
    ++asked;
    inner(name, id);
  };
  EXPECT_EQ(f.Eval("DX * 2 + DX"), "30");
  const int first = asked;
  EXPECT_GE(first, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f.Eval("DX * 2 + DX"), "30");
  EXPECT_EQ(asked, first);
  // Until the engine is reset.
  f.eng.Reset();
  EXPECT_EQ(f.Eval("DX * 2 + DX"), "30");
  EXPECT_GT(asked, first);
  // Or the host's list changes: asked again once, then kept.
  const int afterReset = asked;
  f.eng.UserVarsChanged();
  EXPECT_EQ(f.Eval("DX * 2 + DX"), "30");
  EXPECT_GT(asked, afterReset);
  const int afterChange = asked;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.Eval("DX * 2 + DX"), "30");
  EXPECT_EQ(asked, afterChange);
}

// A host whose variable list is rebuilt in another order (emptied and filled
// again, reordered, shortened, another document's list). Either it answers by
// the id it gave and tells the engine, which asks the ids again; or it tells
// nothing and answers by the name, checking the id it is handed (and may then
// tell the engine from within its answer). Compiled expressions, the full
// evaluation, routines of the script and assignments all reach the variable
// of their name.
TEST(ScriptExpressions, UserVariablesAreReadByNameAfterTheHostRebuildsItsList) {
  using TVars = std::vector<std::pair<std::string, Extended>>;
  enum TMode { ByIdTold, ByNameUntold, ByNameTellsWhenStale };
  struct THost {
    TScriptRegistry reg;
    TDCScripter eng{&reg};
    TVars vars;
    TMode mode;
    // The entry for the engine's id; -1: none (a host by id trusts the id).
    int Entry(const std::string& name, int id) {
      if (mode == ByIdTold) return id >= 0 && id < static_cast<int>(vars.size()) ? id : -1;
      if (id >= 0 && id < static_cast<int>(vars.size()) && SameText(vars[id].first, name)) return id;
      int fresh = -1;
      eng.OnGetUserVarID(name, fresh);
      if (mode == ByNameTellsWhenStale) eng.UserVarsChanged();
      return fresh;
    }
    THost(TMode m, bool numberAnswers) : mode(m) {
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
        const int i = Entry(name, id);
        if (i >= 0) v = TScriptValue(vars[i].second);
      };
      eng.OnSetUserVar = [this](const std::string& name, int id, const TScriptValue& v) {
        const int i = Entry(name, id);
        if (i >= 0) vars[i].second = v.AsReal();
      };
      if (numberAnswers)
        eng.OnGetUserNumber = [this](const std::string& name, int id, TScriptFastNum& n) {
          const int i = Entry(name, id);
          if (i < 0) return false;
          n.Kind = TScriptFastNum::Real;
          n.R = vars[i].second;
          return true;
        };
      eng.SetScriptText(
          "function Zehn: Extended; begin Result := Bb * 10; end;\n"
          "function Weiter: Extended; begin Bb := Bb + 1; Result := Bb; end;\n");
    }
    void Rebuild(TVars v) {
      vars = std::move(v);
      if (mode == ByIdTold) eng.UserVarsChanged();
    }
    Extended Get(const std::string& name) const {
      for (const auto& v : vars)
        if (SameText(v.first, name)) return v.second;
      return -999;
    }
  };
  struct {
    const char* what;
    TVars after;
    Extended aa, bb;  // what Aa and Bb read afterwards (a name the list lost reads 0)
  } rows[] = {
      {"emptied, then Bb and Aa", {{"Bb", 5}, {"Aa", 9}}, 9, 5},
      {"reordered", {{"Cc", 3}, {"Bb", 2}, {"Aa", 1}}, 1, 2},
      {"Aa deleted", {{"Bb", 2}, {"Cc", 3}}, 0, 2},
      {"shortened to Bb alone", {{"Bb", 4}}, 0, 4},
      {"another document's list", {{"DX", 600}, {"DY", 400}, {"aa", 7}, {"BB", 8}}, 7, 8},
      {"emptied", {}, 0, 0},
  };
  const char* modes[] = {"by id, told", "by name, untold", "by name, tells when stale"};
  for (const TMode mode : {ByIdTold, ByNameUntold, ByNameTellsWhenStale})
    for (const bool numberAnswers : {true, false})
      for (const auto& row : rows) {
        SCOPED_TRACE(std::string(modes[mode]) + (numberAnswers ? ", number answers: " : ", value answers: ") +
                     row.what);
        THost h(mode, numberAnswers);
        h.vars = {{"Aa", 1}, {"Bb", 2}, {"Cc", 3}};
        auto eval = [&h](const std::string& t) { return h.eng.Evaluate(t).AsString(); };
        // Each text twice before, so that its compiled form runs too.
        for (int i = 0; i < 2; ++i) {
          EXPECT_EQ(eval("Bb*10"), "20");
          EXPECT_EQ(eval("Aa + Bb*100"), "201");
          EXPECT_EQ(eval("IntToStr(Round(Bb))"), "2");
          EXPECT_EQ(eval("Zehn"), "20");
        }
        h.Rebuild(row.after);
        auto num = [](Extended v) { return TScriptValue(v).AsString(); };
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(eval("Bb*10"), num(row.bb * 10));
          EXPECT_EQ(eval("Aa + Bb*100"), num(row.aa + row.bb * 100));
          EXPECT_EQ(eval("IntToStr(Round(Bb))"), num(row.bb));
          EXPECT_EQ(eval("Zehn"), num(row.bb * 10));
        }
        EXPECT_EQ(eval("Weiter"), num(row.bb + 1));
        EXPECT_EQ(h.Get("Bb"), row.bb + 1);
        EXPECT_EQ(h.Get("Aa"), row.aa);
      }
}

TEST(ScriptExpressions, NumberTextFollowsTheDecimalSeparator) {
  TEngineFixture f;
  char saved = FormatSettings().DecimalSeparator;
  FormatSettings().DecimalSeparator = ',';
  // Script text always writes ".", results use the locale's separator.
  std::string a = f.Eval("1.25*2");
  std::string b = f.Eval("StrToFloat('1,5') + 1");
  FormatSettings().DecimalSeparator = saved;
  EXPECT_EQ(a, "2,5");
  EXPECT_EQ(b, "2,5");
}

TEST(ScriptExpressions, ShortCircuitGuards) {
  TEngineFixture f;
  f.Set("N", 0);
  EXPECT_EQ(f.Eval("(N = 0) or (10 div N > 1)"), "1");
  EXPECT_EQ(f.Eval("(N <> 0) and (10 div N > 1)"), "0");
  EXPECT_THROW(f.Eval("(N = 0) and (10 div N > 1)"), EScriptError);
}

TEST(ScriptExpressions, ErrorsCarryPosition) {
  TEngineFixture f;
  std::string msg;
  int line = -1, col = -1;
  f.eng.OnError = [&](const std::string& m, int l, int c, bool& handled) {
    msg = m;
    line = l;
    col = c;
    handled = false;
  };
  try {
    f.eng.Evaluate("1 + NoSuchFunc(3)");
    FAIL() << "no error";
  } catch (const EScriptError& e) {
    EXPECT_EQ(e.Line(), 1);
    EXPECT_EQ(e.Column(), 5);
  }
  EXPECT_NE(msg.find("NoSuchFunc"), std::string::npos);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(col, 5);
  // The unknown function must not have become a user variable.
  EXPECT_EQ(f.Get("NoSuchFunc"), -999);

  // A handled error is not raised; the result is empty.
  f.eng.OnError = [&](const std::string&, int, int, bool&) {};
  EXPECT_TRUE(f.eng.Evaluate("1 +").IsEmpty());
  EXPECT_TRUE(f.eng.Evaluate("'abc' * 2").IsEmpty());
}

TEST(ScriptExpressions, BadTexts) {
  TEngineFixture f;
  const char* bad[] = {"1 +", "(1", "1)", "'open", "2 ** 3", "{ open", "1 div 0",
                       "1/0", "'x' - 1", "Sqrt(-1)", "Copy('a')", "Chr(300)", "#999"};
  for (const char* t : bad) EXPECT_THROW(f.eng.Evaluate(t), EScriptError) << t;
  std::string deep(1000, '(');
  EXPECT_THROW(f.eng.Evaluate(deep + "1" + std::string(1000, ')')), EScriptError);
}

// A flat formula of many terms is no nesting: it is read and run in a loop,
// keeps left associativity and the short circuit of and/or, and reports an
// operator's error at that operator.
TEST(ScriptExpressions, LongFlatChains) {
  TEngineFixture f;
  f.Set("N", 0);
  auto join = [](const std::string& first, const std::string& part, int n) {
    std::string r = first;
    for (int i = 0; i < n; ++i) r += part;
    return r;
  };
  std::string alternating = "1";  // 1-2+3-4+...-5000
  for (int i = 2; i <= 5000; ++i) alternating += (i % 2 ? "+" : "-") + std::to_string(i);
  std::string halving = "1";  // (((1 shl 20) div 2) div 2)... and back up
  for (int i = 0; i < 20; ++i) halving += " shl 1";
  for (int i = 0; i < 3000; ++i) halving += " div 2 * 2";
  for (int i = 0; i < 20; ++i) halving += " div 2";
  struct {
    std::string text, result;
  } cases[] = {
      {join("1", "+1", 9999), "10000"},
      {alternating, "-2500"},
      {join("100", "-1", 4999), "-4899"},
      {halving, "1"},
      {join("'", "a' + '", 3000) + "a'", std::string(3001, 'a')},
      {join("(N <> 0)", " and (10 div N > 1)", 5000), "0"},
      {join("(N = 0)", " or (10 div N > 1)", 5000), "1"},
      {join("(N = 0) and (N = 0)", " or (10 div N > 1) and (N = 0)", 3000), "1"},
      {join("1 < 2", " = True", 3000), "1"},
      {join("1", "+1", 100100), "100101"},
      {"1" + join("+(1", "+1", 9999) + ")", "10001"},
  };
  for (const auto& c : cases) EXPECT_EQ(f.Eval(c.text), c.result) << c.text.substr(0, 40);

  // An error far down the chain names its own operator.
  std::string bad = join("1", "+1", 3000) + "-'x'" + join("", "+1", 3000);
  try {
    f.eng.Evaluate(bad);
    FAIL() << "no error";
  } catch (const EScriptError& e) {
    EXPECT_EQ(e.Line(), 1);
    EXPECT_EQ(e.Column(), 6002);
  }
  // A short circuit skips exactly the operand it cannot change.
  EXPECT_THROW(f.Eval(join("(N = 0)", " and (N = 0)", 3000) + " and (10 div N > 1)"),
               EScriptError);

  // In a script too, and on a small stack.
  f.eng.SetScriptText("function Total: Integer;\nbegin\n  Result := " + join("2", " + 2", 9999) +
                      ";\nend;");
  EXPECT_EQ(f.Eval("Total"), "20000");
  std::string got;
  OnStackOf(128 * 1024, [&] {
    TEngineFixture g;
    got = g.Eval(join("1", "+1", 9999));
  });
  EXPECT_EQ(got, "10000");
}

TEST(ScriptExpressions, UserVariablesAreAssignedThroughCallbacks) {
  TEngineFixture f;
  f.eng.SetScriptText(
      "procedure SetIt;\n"
      "begin\n"
      "  Hoehe := 12.5;\n"
      "  Breite := Hoehe * 2;\n"
      "end;\n");
  f.eng.CallNoParamsMethod("SetIt");
  EXPECT_DOUBLE_EQ(static_cast<double>(f.Get("Hoehe")), 12.5);
  EXPECT_DOUBLE_EQ(static_cast<double>(f.Get("Breite")), 25.0);
}

TEST(ScriptExpressions, NoUserVariablesWithoutHandler) {
  TScriptRegistry reg;
  TDCScripter eng(&reg);
  EXPECT_THROW(eng.Evaluate("X + 1"), EScriptError);
}

TEST(ScriptRoutines, FunctionsScript) {
  TEngineFixture f;
  f.eng.SetScript({
      "const Faktor = 3;",
      "var Zaehler: Integer;",
      "function MyFunc(A: Integer): Integer;",
      "begin",
      "  Result := A * Faktor;",
      "end;",
      "procedure Swap(var A, B: Integer);",
      "var T: Integer;",
      "begin",
      "  T := A; A := B; B := T;",
      "end;",
      "procedure Zaehle;",
      "begin",
      "  Inc(Zaehler);",
      "  Ergebnis := Zaehler;",
      "end;",
      "function Fak(N: Integer): Integer;",
      "begin",
      "  if N <= 1 then Fak := 1 else Fak := N * Fak(N - 1);",
      "end;",
      "function TestSwap: string;",
      "var X, Y: Integer;",
      "begin",
      "  X := 1; Y := 2;",
      "  Swap(X, Y);",
      "  Result := IntToStr(X) + IntToStr(Y);",
      "end;",
      "begin",
      "  Zaehler := 10;",
      "end.",
  });
  ASSERT_TRUE(f.eng.Run());
  EXPECT_EQ(f.Eval("MyFunc(3)"), "9");
  EXPECT_EQ(f.Eval("myfunc(2) + 1"), "7");
  EXPECT_EQ(f.Eval("Fak(5)"), "120");
  EXPECT_EQ(f.Eval("TestSwap"), "21");
  f.eng.CallNoParamsMethod("Zaehle");
  f.eng.CallNoParamsMethod("zaehle");
  EXPECT_EQ(f.Get("Ergebnis"), 12);
  EXPECT_THROW(f.eng.CallNoParamsMethod("Missing"), EScriptError);
  EXPECT_THROW(f.eng.CallNoParamsMethod("MyFunc"), EScriptError);  // needs an argument
}

TEST(ScriptStatements, TableOfScripts) {
  struct {
    const char* name;
    const char* body;  // body of function F: string
    const char* result;
  } cases[] = {
      {"for to", "var i, s: Integer; begin s := 0; for i := 1 to 10 do s := s + i; Result := IntToStr(s); end;", "55"},
      {"for downto", "var i: Integer; begin Result := ''; for i := 3 downto 1 do Result := Result + IntToStr(i); end;", "321"},
      {"for empty", "var i: Integer; begin Result := 'x'; for i := 5 to 1 do Result := 'y'; end;", "x"},
      {"while", "var i: Integer; begin i := 1; while i < 100 do i := i * 2; Result := IntToStr(i); end;", "128"},
      {"repeat", "var i: Integer; begin i := 0; repeat i := i + 3 until i > 10; Result := IntToStr(i); end;", "12"},
      {"break continue", "var i, s: Integer; begin s := 0; for i := 1 to 10 do begin if i = 3 then continue; if i = 6 then break; s := s + i; end; Result := IntToStr(s); end;", "12"},
      {"exit", "begin Result := 'a'; if True then exit; Result := 'b'; end;", "a"},
      {"exit value", "begin Exit('v'); Result := 'b'; end;", "v"},
      {"case", "var i: Integer; begin Result := ''; for i := 1 to 6 do case i of 1: Result := Result + 'a'; 2, 3: Result := Result + 'b'; 4..5: Result := Result + 'c' else Result := Result + 'z' end; end;", "abbccz"},
      {"case string", "begin case 'x' of 'y': Result := '1'; 'x': Result := '2'; end; end;", "2"},
      {"if else chain", "var x: Integer; begin x := 5; if x < 3 then Result := 'lt' else if x < 10 then Result := 'mid' else Result := 'gt'; end;", "mid"},
      {"try except", "begin try Result := 'a'; raise Exception.Create('boom'); Result := 'b'; except Result := Result + 'c'; end; end;", "ac"},
      {"on E", "begin try StrToInt('zz'); except on E: Exception do Result := E.ClassName + ':' + E.Message; end; end;", "EConvertError:'zz' is not a valid integer value"},
      {"on class", "begin try raise Exception.Create('m'); except on E: EConvertError do Result := 'conv'; on E: Exception do Result := 'any'; end; end;", "any"},
      {"finally", "var s: string; begin s := ''; try try s := s + 'a'; raise Exception.Create('x'); finally s := s + 'f'; end; except s := s + 'e'; end; Result := s; end;", "afe"},
      {"finally exit", "begin Result := ''; try Result := 'a'; exit; finally Result := Result + 'f'; end; end;", "af"},
      {"reraise", "begin try try raise Exception.Create('inner'); except raise; end; except on E: Exception do Result := E.Message; end; end;", "inner"},
      {"raise string", "begin try raise 'plain'; except on E: Exception do Result := E.Message; end; end;", "plain"},
      {"div by zero caught", "var z: Integer; begin z := 0; try Result := IntToStr(1 div z); except on E: EDivByZero do Result := 'dz'; end; end;", "dz"},
      {"nested blocks", "var a: Integer; begin a := 1; begin a := a + 1; begin a := a * 10; end; end; Result := IntToStr(a); end;", "20"},
      {"comments", "{ a } (* b *) // c\n begin Result := 'ok'; end;", "ok"},
      {"local const", "const K = 2; begin Result := IntToStr(K * 21); end;", "42"},
      {"string index", "var s: string; begin s := 'abc'; Result := s[2]; end;", "b"},
      {"chars", "begin Result := 'a' + #65 + #13#10; end;", "aA\r\n"},
      {"inc dec", "var i: Integer; begin i := 5; Inc(i); Inc(i, 10); Dec(i, 2); Dec(i); Result := IntToStr(i); end;", "13"},
      {"typed init", "var s: string; n: Integer; b: Boolean; begin Result := s + IntToStr(n) + VarToStr(b); end;", "00"},
      {"real loop var", "var r: Double; i: Integer; begin r := 0; for i := 1 to 4 do r := r + 0.25; Result := FloatToStr(r); end;", "1"},
  };
  for (const auto& c : cases) {
    TEngineFixture f;
    f.eng.SetScriptText(std::string("function F: string;\n") + c.body + "\n");
    EXPECT_EQ(f.eng.CallNoParamsMethod("F").AsString(), c.result) << c.name;
  }
}

TEST(ScriptStatements, MainBlockAndGlobals) {
  TEngineFixture f;
  f.eng.SetScriptText(
      "program Test;\n"
      "uses Classes;\n"
      "var A: Integer = 5;\n"
      "    B;\n"
      "const C = 'c';\n"
      "begin\n"
      "  B := A * 2;\n"
      "  Out := B;\n"
      "end.\n");
  ASSERT_TRUE(f.eng.Run());
  EXPECT_EQ(f.Get("Out"), 10);
  EXPECT_EQ(f.Eval("B + A"), "15");
  EXPECT_EQ(f.Eval("C"), "c");
  // Reset drops the compiled globals.
  f.eng.Reset();
  f.eng.SetScript({});
  EXPECT_EQ(f.Eval("B"), "0");  // now a user variable
}

TEST(ScriptErrors, SyntaxErrorsCarryLineAndColumn) {
  struct {
    const char* text;
    int line;
    int col;
  } cases[] = {
      {"begin\n  x := ;\nend.", 2, 8},
      {"procedure P;\nbegin\n  if 1 then\nend;\nbegin end. x", 5, 12},
      {"function F: Integer;\nbegin\n  Result := 1\n  Result := 2;\nend;", 4, 3},
      {"begin\n  x := 'abc\nend.", 2, 8},
      {"var a;\nvar a;", 2, 5},
      {"begin\n  with x do y;\nend.", 2, 3},
  };
  for (const auto& c : cases) {
    TEngineFixture f;
    f.eng.SetScriptText(c.text);
    try {
      f.eng.Run();
      ADD_FAILURE() << "no error: " << c.text;
    } catch (const EScriptError& e) {
      EXPECT_EQ(e.Line(), c.line) << c.text << ": " << e.what();
      EXPECT_EQ(e.Column(), c.col) << c.text << ": " << e.what();
    }
  }
}

TEST(ScriptErrors, RunTimeErrorsAndOnError) {
  TEngineFixture f;
  f.eng.SetScriptText(
      "procedure P;\n"
      "var z: Integer;\n"
      "begin\n"
      "  z := 0;\n"
      "  z := 5 div z;\n"
      "end;\n");
  int line = 0, col = 0;
  std::string msg;
  f.eng.OnError = [&](const std::string& m, int l, int c, bool& handled) {
    msg = m;
    line = l;
    col = c;
    handled = true;
  };
  EXPECT_TRUE(f.eng.CallNoParamsMethod("P").IsEmpty());
  EXPECT_EQ(msg, "Division by zero");
  EXPECT_EQ(line, 5);
  EXPECT_EQ(col, 10);

  // A failed compile leaves an empty script: expressions keep working and
  // the error is reported once.
  int reports = 0;
  f.eng.OnError = [&](const std::string&, int, int, bool& handled) {
    ++reports;
    handled = true;
  };
  f.eng.SetScriptText("procedure P; begin x := ; end;");
  EXPECT_FALSE(f.eng.Run());
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(f.Eval("1+1"), "2");
  EXPECT_EQ(reports, 1);
}

TEST(ScriptErrors, RunawayRecursionIsAnError) {
  TEngineFixture f;
  f.eng.SetScriptText("function R(N: Integer): Integer; begin Result := R(N + 1); end;");
  try {
    f.eng.Evaluate("R(1)");
    FAIL();
  } catch (const EScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("Stack overflow"), std::string::npos);
  }
  // The engine is usable afterwards.
  EXPECT_EQ(f.Eval("2+2"), "4");
}

TEST(ScriptErrors, DeepNestingOnSmallStacksIsAnErrorNotACrash) {
  // The deepest texts the reader takes, and a deep script recursion: on any
  // stack they give their value or a script error.
  std::string rightNested;
  for (int i = 0; i < 60; ++i) rightNested += "1+(";
  rightNested += "1" + std::string(60, ')');
  std::string chain = "1";
  for (int i = 0; i < 190; ++i) chain += "*1";
  struct {
    std::string text, result;
  } cases[] = {{std::string(190, '-') + "7", "7"},
               {std::string(95, '(') + "2" + std::string(95, ')'), "2"},
               {rightNested, "61"},
               {chain, "1"},
               {"R(200)", "200"}};
  const char* script =
      "function R(N: Integer): Integer; begin if N = 0 then Result := 0 else Result := R(N - 1) + 1; end;";
  {
    TEngineFixture f;
    f.eng.SetScriptText(script);
    for (const auto& c : cases) EXPECT_EQ(f.Eval(c.text), c.result) << c.text.substr(0, 20);
  }
  for (size_t kib : {48, 64, 128, 256, 512}) {
    std::vector<std::string> got;
    OnStackOf(kib * 1024, [&] {
      TEngineFixture f;
      f.eng.SetScriptText(script);
      for (const auto& c : cases) {
        try {
          got.push_back(f.Eval(c.text));
        } catch (const EScriptError& e) {
          got.push_back(std::string("error: ") + e.what());
        }
      }
    });
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i] != cases[i].result) {
        EXPECT_EQ(got[i].rfind("error: ", 0), 0u) << kib << " KiB: " << got[i];
      }
    }
    // The smallest stack cannot hold the recursion: a guard ends it.
    if (kib == 48) {
      EXPECT_NE(got.back(), cases[std::size(cases) - 1].result);
    }
  }
}

TEST(ScriptErrors, AnErrorOnAThreadOfItsOwnReachesItsTest) {
  const std::string deep = std::string(1000, '(') + "1" + std::string(1000, ')');
  EXPECT_THROW(OnStackOf(128 * 1024, [&] { ParseScriptExpression(deep); }), EScriptError);
}

TEST(ScriptErrors, Languages) {
  TEngineFixture f;
  f.eng.SetLanguage("VBScript");
  f.eng.SetScriptText("MsgBox \"x\"");
  try {
    f.eng.Run();
    FAIL();
  } catch (const EScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("VBScript"), std::string::npos);
  }
  f.eng.SetLanguage("");
  f.eng.SetScriptFile("macro.vbs");
  EXPECT_THROW(f.eng.Run(), EScriptError);
  f.eng.SetScriptFile("/no/such/macro.pas");
  try {
    f.eng.Run();
    FAIL();
  } catch (const EScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("macro.pas"), std::string::npos);
  }
}

TEST(ScriptEngineTest, ScriptFileChoosesTheLanguageByExtension) {
  std::string name = ::testing::TempDir() + "kl_script_macro.PAS";
  WriteBytes(name, "var N: Integer;\r\nbegin\r\n  N := 6 * 7;\r\n  Answer := N;\r\nend.\r\n");
  TEngineFixture f;
  f.eng.SetLanguage("");
  f.eng.SetModalRun(true);
  f.eng.SetScriptFile(name);
  EXPECT_TRUE(f.eng.Run());
  EXPECT_EQ(f.Get("Answer"), 42);
  std::remove(name.c_str());
}

TEST(ScriptBuiltinsTest, ShowMessageGoesToTheHook) {
  std::vector<std::string> shown;
  SetScriptShowMessageHook([&](const std::string& s) { shown.push_back(s); });
  TEngineFixture f;
  f.eng.SetScriptText("begin ShowMessage('Hallo ' + IntToStr(3)); end.");
  f.eng.Run();
  SetScriptShowMessageHook(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Hallo 3");
}

TEST(ScriptEngineTest, ExpressionCacheFollowsScriptChanges) {
  TEngineFixture f;
  f.eng.SetScriptText("function G: Integer; begin Result := 1; end;");
  EXPECT_EQ(f.Eval("G + 1"), "2");
  f.eng.SetScriptText("function G: Integer; begin Result := 10; end;");
  EXPECT_EQ(f.Eval("G + 1"), "11");
  f.eng.SetScriptText("");
  f.Set("G", 5);
  EXPECT_EQ(f.Eval("G + 1"), "6");
}

// A routine that an expression calls and that does not end is stopped at the
// time limit wherever it loops: in each kind of loop, in a loop whose
// try-except would hold any other error, in calls that fan out without end,
// one routine further down. The expression gives no value, the stop is told
// once, and the routine then fails at once, untold, until the script is set
// again. Routines that end give their values throughout.
TEST(ScriptTimeLimit, AnEndlessRoutineIsStoppedAndFailsAtOnceUntilTheScriptChanges) {
  test::THangGuard guard("an expression calling an endless routine");
  const std::string script =
      "function Schleife: Double; begin while True do ; Result := 800; end;\n"
      "function Wiederholt: Double; begin repeat until False; end;\n"
      "function Zaehlt: Double; var K: Integer; begin for K := 1 to 2147483647 do Result := K; end;\n"
      "function Faengt: Double; begin repeat try while True do ; except end; until False; end;\n"
      "function Verzweigt(N: Integer): Integer;\n"
      "begin if N = 0 then Result := 0 else Result := Verzweigt(N - 1) + Verzweigt(N - 1); end;\n"
      "function Innen: Double; begin while 1 > 0 do ; end;\n"
      "function Aussen: Double; begin Result := Innen; end;\n"
      "function Endet(N: Integer): Double; var K: Integer;\n"
      "begin Result := 0; for K := 1 to N do Result := Result + 0.5; end;\n";
  TEngineFixture f;
  std::vector<std::string> stopped, errors;
  f.eng.OnRoutineStopped = [&](const std::string& r) { stopped.push_back(r); };
  f.eng.OnError = [&](const std::string& msg, int, int, bool& handled) {
    errors.push_back(msg);
    handled = true;
  };
  f.eng.SetScriptText(script);
  EXPECT_EQ(f.eng.RoutineTimeLimit().count(), 0);
  f.eng.SetRoutineTimeLimit(std::chrono::milliseconds(100));
  const struct {
    const char* text;
    const char* routine;
  } cases[] = {{"Schleife", "Schleife"},   {"Wiederholt + 1", "Wiederholt"},
               {"Zaehlt", "Zaehlt"},       {"Faengt", "Faengt"},
               {"Verzweigt(40)", "Verzweigt"}, {"2 * Aussen", "Aussen"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    stopped.clear();
    errors.clear();
    EXPECT_TRUE(f.eng.Evaluate(c.text).IsEmpty());
    EXPECT_EQ(stopped, std::vector<std::string>{c.routine});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(std::string("The routine '") + c.routine + "' ran longer than 100 ms and was stopped"),
              std::string::npos)
        << errors[0];
    stopped.clear();
    errors.clear();
    EXPECT_TRUE(f.eng.Evaluate(c.text).IsEmpty());
    EXPECT_TRUE(stopped.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(std::string("The routine '") + c.routine + "' was stopped at the time limit"),
              std::string::npos)
        << errors[0];
    EXPECT_EQ(f.Eval("Endet(1600)"), "800");
  }
  // Set again, the script's routines are tried again; one that now ends
  // gives its value.
  stopped.clear();
  f.eng.SetScriptText(script);
  EXPECT_TRUE(f.eng.Evaluate("Schleife").IsEmpty());
  EXPECT_EQ(stopped, std::vector<std::string>{"Schleife"});
  f.eng.SetScriptText("function Schleife: Double; begin Result := 800; end;");
  EXPECT_EQ(f.Eval("Schleife"), "800");
  EXPECT_EQ(stopped.size(), 1u);
}

}  // namespace
