// Mutated script and expression texts: reading and compiling end in success
// or a kl::Exception, never in another exception, a crash or a hang.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/ScriptEngine.h"
#include "script/ScriptParser.h"
#include "tests/support/Mutator.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

using test::ExpectCleanAnswer;
using test::TMutator;

const char* const kScript = R"(var
  Total: Integer;
  Names: string;
const
  Limit = 10;
  Half = Limit / 2;

function Square(X: Extended): Extended;
begin
  Result := X * X;
end;

procedure Collect(var Acc: Integer; N: Integer);
var
  I: Integer;
begin
  for I := 1 to N do
  begin
    if Odd(I) then Acc := Acc + I else Acc := Acc - 1;
  end;
  while Acc > 100 do Acc := Acc div 2;
  repeat
    Dec(Acc);
  until Acc < 50;
end;

function Describe(K: Integer): string;
begin
  case K of
    0: Result := 'none';
    1..3: Result := 'few';
    4, 5: Result := Format('%d items', [K]);
  else
    Result := 'many: ' + IntToStr(K);
  end;
end;

begin
  Total := 0;
  Collect(Total, Limit);
  try
    Names := Describe(Total) + Copy('abcdef', 2, 3);
    if (Total > 3) and not (Total = 7) or (Square(Half) >= 25.0) then
      raise Exception.Create('too big');
  except
    on E: Exception do ShowMessage(E.Message);
  end;
  try
    Total := StrToInt('12');
  finally
    Total := Total + Length(Names);
  end;
end.
)";

TEST(ScriptRobustness, MutatedScripts) {
  const std::string Seed = kScript;
  ASSERT_NO_THROW(ParseScript(Seed));
  TMutator M(50);
  for (int I = 0; I < 3000; ++I) {
    std::string In = M.MutateText(Seed);
    if (M.Below(3) == 0) In = M.MutateBytes(In);
    ExpectCleanAnswer("script", I, In, [&] { ParseScript(In); });
  }
  // Cut at every length.
  for (std::size_t N = 0; N < Seed.size(); ++N)
    ExpectCleanAnswer("script cut", static_cast<int>(N), Seed.substr(0, N),
                      [&] { ParseScript(Seed.substr(0, N)); });
}

TEST(ScriptRobustness, MutatedScriptsCompileThroughTheEngine) {
  TMutator M(51);
  TScriptRegistry Reg;
  for (int I = 0; I < 500; ++I) {
    std::string In = M.MutateText(kScript);
    ExpectCleanAnswer("compile", I, In, [&] {
      TDCScripter Eng(&Reg);
      Eng.SetScriptText(In);
      Eng.Compile();
    });
  }
}

TEST(ScriptRobustness, MutatedExpressions) {
  const std::vector<std::string> Seeds = {
      "2*DX+(DY-10)/3",
      "Format('%8.3f;%d;%s', [DX/7, Round(DY), 'x'])",
      "Copy('abcdef', 2, 3) + UpperCase('q') + IntToStr(Trunc(1e3))",
      "(DX > 100) and not (DY <= 5) or Odd(7)",
      "Max(Min(DX, DY), Power(2, 10)) - Sqrt(Abs(-16)) * Sin(Pi/2)",
      "StrToFloat('1.5') + StrToIntDef('x', 4) + Length('abc') + Ord('A')",
      "[1, 2, 3]",
  };
  TScriptRegistry Reg;
  TDCScripter Eng(&Reg);
  Eng.OnGetUserVarID = [](const std::string&, int& Id) { Id = 1; };
  Eng.OnGetUserVar = [](const std::string&, int, TScriptValue& V) { V = TScriptValue(Extended(1200)); };
  Eng.OnSetUserVar = [](const std::string&, int, const TScriptValue&) {};
  TMutator M(52);
  for (int I = 0; I < 4000; ++I) {
    std::string In = Seeds[M.Below(Seeds.size())];
    const std::size_t Steps = 1 + M.Below(3);
    for (std::size_t K = 0; K < Steps; ++K) {
      switch (M.Below(4)) {
        case 0: In = M.MutateBytes(In); break;
        case 1: In.insert(M.Below(In.size() + 1), M.RandomNumber()); break;
        case 2: {  // a random piece of another seed spliced in
          const std::string& O = Seeds[M.Below(Seeds.size())];
          const std::size_t A = M.Below(O.size());
          In.insert(M.Below(In.size() + 1), O.substr(A, M.Below(O.size() - A + 1)));
          break;
        }
        default:
          if (!In.empty()) In.erase(M.Below(In.size()), 1 + M.Below(4));
          break;
      }
    }
    ExpectCleanAnswer("expression", I, In, [&] {
      ParseScriptExpression(In);
      Eng.Evaluate(In);
    });
  }
}

// Numbers at the edges of what the builtins and operators take.
TEST(ScriptRobustness, EdgeNumbersInExpressions) {
  const char* const Texts[] = {
      "Sqr(-2147483647-1)", "Abs(-2147483647-1)", "-(-2147483647-1)", "2147483647+1",
      "(-2147483647-1) div -1", "(-2147483647-1) mod -1", "5 div 0", "5 mod 0", "5/0",
      "Odd(1e30)", "IntToStr(1e300)", "Chr(1e30)", "Chr(-1e30)", "Ord(1e300)",
      "Copy('abc', 1e30, 1e30)", "Copy('abc', -1e30, 2)", "Copy('abc', 2, -2147483647-1)",
      "Round(1e300)", "Trunc(-1e300)", "Round(0/0)", "Power(-8, 1/3)", "Power(10, 1e6)",
      "Min(1e4000, -1e4000)", "StrToInt('99999999999')", "StrToIntDef('1', 1e30)",
      "Format('%*d', [2147483647, 1])", "Format('%.*f', [2147483647, 1.5])",
      "Format('%2147483647d', [1])", "Format('%d %d %d', [1])", "Format('%s', [[1, 2]])",
      "Format('%x', [-1e30])", "Format('%e', [1e4000])", "FloatToStr(1e4000)",
      "1e4000 * 0", "Int(1e4000)", "Frac(1e4000)", "Sqrt(1e4000)", "Ln(0)", "Exp(1e30)",
      "[1, 2][1e30]", "'abc'[0]", "'abc'[2147483647]", "'abc'[-2147483647-1]",
      "DX div 0", "Inc(DX, 1e30)", "Dec(DX, -2147483647-1)",
      "2147483647 * 2147483647 * 2147483647 * 2147483647",
      "(-2147483647-1) * -1", "9223372036854775807 + 1", "-9223372036854775808 div -1",
  };
  TScriptRegistry Reg;
  TDCScripter Eng(&Reg);
  Eng.OnGetUserVarID = [](const std::string&, int& Id) { Id = 1; };
  Eng.OnGetUserVar = [](const std::string&, int, TScriptValue& V) { V = TScriptValue(Extended(1200)); };
  Eng.OnSetUserVar = [](const std::string&, int, const TScriptValue&) {};
  int Run = 0;
  for (const char* T : Texts) ExpectCleanAnswer("edge", Run++, T, [&] { Eng.Evaluate(T); });
}

// Lexical edges: unterminated strings and comments, odd literals.
TEST(ScriptRobustness, LexicalEdges) {
  const std::string Texts[] = {
      "'abc", "{ no end", "(* no end", "// only a comment", "#", "#999999", "#$FFFFFFFFFF",
      "$", "$FFFFFFFFFFFFFFFFFFFFFFFF", "1e99999", "1e-99999", "1.", ".5", "1..2", "99999999999999999999999",
      "'a'#0'b'", std::string("'a\0b'", 5), std::string(1, '\0'), "\xFF\xFE", std::string(100000, 'A'),
      "begin end", "end.", "begin", "var", "function", "procedure P(", "case of end",
      "if then else", "for := to do", "try except end", "try finally", "raise", "@", "@@@",
      "a.b.c.d[1][2](3)(4)", "[", "]", "()", "(,)", "f(,)", "1 2", ":=", "x :=", "not", "- -",
  };
  TScriptRegistry Reg;
  TDCScripter Eng(&Reg);
  int Run = 0;
  for (const std::string& T : Texts) {
    ExpectCleanAnswer("lexical script", Run, T, [&] { ParseScript(T); });
    ExpectCleanAnswer("lexical expression", Run, T, [&] {
      ParseScriptExpression(T);
      Eng.Evaluate(T);
    });
    ++Run;
  }
}

// Nesting far beyond what a person writes is refused, not a stack overflow.
TEST(ScriptRobustness, DeepNestingIsRefused) {
  const std::string Deep[] = {std::string(100000, '(') + "1" + std::string(100000, ')'),
                              std::string(100000, '-') + "1", std::string(50000, '[')};
  for (const std::string& T : Deep) EXPECT_THROW(ParseScriptExpression(T), Exception);
  auto Repeat = [](const std::string& Part, int N) {
    std::string R;
    for (int I = 0; I < N; ++I) R += Part;
    return R;
  };
  for (const char* Part : {"not ", "f(", "a[", "x.y(", "@", "+"})
    EXPECT_THROW(ParseScriptExpression(Repeat(Part, 50000) + "1"), Exception) << Part;
  for (const char* Part : {"begin if 1 then ", "while 1 do ", "repeat ", "try ", "case 1 of 1: ",
                           "for i := 1 to 2 do ", "if 1 then x := 1 else "})
    EXPECT_THROW(ParseScript(Repeat(Part, 20000)), Exception) << Part;
}

}  // namespace
}  // namespace kl
