// The document: globals and variables, the evaluation of expression texts
// with user units, the change protocol of PanelChanged and the update
// counter, the view offset and scale, and the machine-program trigger with
// the recording test machine, inline and on the worker thread.
#include "document/KelmDocs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <map>
#include <set>
#include <sstream>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "document/AlphaCAM.h"
#include "document/NvDXFUtils.h"
#include "geometry/BaseObjs.h"
#include "geometry/DxfDatei.h"
#include "geometry/GlobUtil.h"
#include "geometry/KL_Modules.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "geometry/LengUnits.h"
#include "geometry/Realwrld.h"
#include "items/ItemStartup.h"
#include "items/TypeBohr.h"
#include "items/TypeDIN.h"
#include "items/TypePock.h"
#include "items/Typedisp.h"
#include "items/Typeitem.h"
#include "items/UConsoleCups.h"
#include "items/TypeSaug.h"
#include "machine/JobThrd.h"
#include "machine/Maschine.h"
#include "machine/NC_Drill.h"
#include "machine/NC_Elements.h"
#include "machine/NC_Kontur.h"
#include "machine/NC_Pocket.h"
#include "machine/NC_Special.h"
#include "machine/NcGenThr.h"
#include "platform/MainThreadQueue.h"
#include "platform/EmfCanvas.h"
#include "platform/Extended10.h"
#include "platform/Paths.h"
#include "platform/RecordingCanvas.h"
#include "platform/SysUtils.h"
#include "script/ScriptEngine.h"
#include "script/ScriptValue.h"
#include "tests/items/ContourItems.h"
#include "tests/machine/NcTestKinds.h"
#include "tests/support/FakeDocument.h"
#include "tests/support/HangGuard.h"
#include "tests/support/Mutator.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWriter.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

std::string Str(const TVektor& V) { return TTestWriter::Arg(V); }

// A document on a fresh item model, with its configuration folder in a
// temporary directory.
class DocTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitObjectIdMap();
    RegisterKonturClasses();
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    InitItemSubsystem();
    Dir = MakeTempDir("kelmdoc");
    SavedConf = ConfDir;
    ConfDir = Dir.string();
    KnownUnits = std::make_unique<TStringList>();
  }
  void TearDown() override {
    KnownUnits.reset();
    ConfDir = SavedConf;
    DoneItemSubsystem();
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    fs::remove_all(Dir);
  }

  std::string WriteFile(const std::string& Name, const std::string& Text) {
    const fs::path P = Dir / Name;
    WriteBytes(P, Text);
    return P.string();
  }

  fs::path Dir;
  std::string SavedConf;
};

// ---------------------------------------------------------------------------
// Globals and variables

TEST_F(DocTest, GlobalsDefineVariablesAndLinkThePanelDimension) {
  SystemRec.GlobFile = WriteFile("KELMORA.GLB", "A := 5 // five\r\nB = A*2\r\nDX=1500\r\nQ\r\n");
  TKelmDoc Doc;
  Doc.ItemPanel()->Dim()->SetVektor(Vektor(600, 400, 19));
  Doc.PanelChanged();
  EXPECT_EQ(Doc.Variable("A"), 5);
  EXPECT_EQ(Doc.Variable("B"), 10);
  EXPECT_EQ(Doc.Variable("DX"), 1500);
  EXPECT_EQ(Doc.Variable("DY"), 400);
  EXPECT_EQ(Doc.Variable("DZ"), 19);
  for (const char* N : {"OX", "OY", "OZ"}) EXPECT_EQ(Doc.Variable(N), 0) << N;
  EXPECT_EQ(Doc.ItemPanel()->Dim()->X()->Expression(), "DX");
  EXPECT_EQ(Doc.ItemPanel()->DX(), 1500);
  EXPECT_EQ(Doc.VarExpr("A"), "5");
  EXPECT_EQ(Doc.VarExpr("B"), "10");
  EXPECT_EQ(Doc.VarExprs().IndexOfName("Q"), -1);
  EXPECT_EQ(Doc.Variables().IndexOf("Q"), -1);
}

TEST_F(DocTest, EveryFormOfTheAssignmentLinksThePanel) {
  for (const char* Line : {"DX=1500", "DX = 1500", "DX := 1500", " dx:=1500 // wide"}) {
    SystemRec.GlobFile = WriteFile("KELMORA.GLB", std::string(Line) + "\r\n");
    TKelmDoc Doc;
    Doc.PanelChanged();
    EXPECT_EQ(Doc.ItemPanel()->Dim()->X()->Expression(), "DX") << Line;
    EXPECT_EQ(Doc.ItemPanel()->DX(), 1500) << Line;
  }
}

TEST_F(DocTest, SplitGlobalLineFindsTheNameOnce) {
  struct Case {
    const char* Line;
    bool Ok;
    const char* Name;
    const char* Text;
  } Cases[] = {{"A := 5 // five", true, "A", "5"},
               {"B = A*2", true, "B", "A*2"},
               {"Rand = 12", true, "Rand", "12"},
               {"C:=X=1", true, "C", "X=1"},
               {"Q", false, "", ""},
               {"// X = 1", false, "", ""}};
  for (const Case& C : Cases) {
    std::string N, T;
    EXPECT_EQ(SplitGlobalLine(C.Line, N, T), C.Ok) << C.Line;
    if (C.Ok) {
      EXPECT_EQ(N, C.Name) << C.Line;
      EXPECT_EQ(T, C.Text) << C.Line;
    }
  }
}

TEST_F(DocTest, UpdateParamsAddsOnlyWhatNothingDefines) {
  SystemRec.GlobFile = WriteFile("KELMORA.GLB", "Rand = 12\r\n");
  TKelmDoc Doc;
  Doc.PanelChanged();
  Doc.SetVariable("Hoehe", 12.5);
  Doc.Params()->Add("Breite=3");
  Doc.SetVariable("Breite", 3);
  Doc.UpdateParams();
  Doc.UpdateParams();
  TStringList& P = *Doc.Params();
  EXPECT_EQ(P.IndexOfName("DX"), -1);
  EXPECT_EQ(P.IndexOfName("Rand"), -1);
  EXPECT_EQ(P.Values("Hoehe"), "12.500");
  EXPECT_EQ(P.Count(), 2) << P.Text();
  // A line spelled with blanks or ":=" (a file not written by the dialog)
  // gives its name: no second line freezes its value, and a text stays
  // the name's value text.
  P.Clear();
  for (const char* L : {"Kante = 'ABS'", "Tiefe := DX/2", "Breite = 3"}) P.Add(L);
  Doc.PanelChanged();
  Doc.UpdateParams();
  EXPECT_EQ(P.Count(), 4) << P.Text();  // Hoehe, still a variable
  EXPECT_EQ(P.IndexOfName("Hoehe"), 3) << P.Text();
  Doc.PanelChanged();
  EXPECT_EQ(Doc.VarExpr("Kante"), "ABS");
  EXPECT_EQ(Doc.Variables().IndexOf("Kante"), -1);
  Doc.ItemPanel()->Dim()->X()->SetValue(900);
  EXPECT_EQ(Doc.Variable("Tiefe"), 450);
  // A name the globals file defines gets no line, also while the globals in
  // memory do not have it yet: the file is what stands once it is read.
  Doc.SetVariable("H", 0);
  WriteFile("KELMORA.GLB", "Rand = 12\r\nH = 55 // neu\r\n");
  Doc.UpdateParams();
  EXPECT_EQ(P.IndexOfName("H"), -1) << P.Text();
}

TEST_F(DocTest, AddParamsFillsEmptyParametersOnly) {
  const struct {
    std::vector<const char*> Params, Inserted;
    const char* Result;
    std::vector<std::pair<const char*, double>> Values = {};
  } Cases[] = {
      // Every line of a name the parameters have no value for comes, in
      // order, the first in place of the empty line.
      {{"A=1", "B="}, {"A=9", "B=8", "C=7", "A=A+1", "C=C+1", "B=B*2"}, "A=1\r\nB=8\r\nC=7\r\nC=C+1\r\nB=B*2\r\n",
       {{"A", 1}, {"B", 16}, {"C", 8}}},
      // Any line with a value keeps the name's value, whatever stands first.
      {{"A=", "A=5"}, {"A=1", "A=2"}, "A=\r\nA=5\r\n", {{"A", 5}}},
      // Names are read as a recalculation reads them.
      {{"Kante = 32"}, {"Kante=5"}, "Kante = 32\r\n", {{"Kante", 32}}},
      {{"Kante=32"}, {"Kante := T*2", "T=32"}, "Kante=32\r\nT=32\r\n", {{"Kante", 32}}},
      {{"kante= // leer"}, {"KANTE = 7 // sieben", "Kante=Kante+1"}, "KANTE = 7 // sieben\r\nKante=Kante+1\r\n",
       {{"Kante", 8}}},
      // A line without a value brings nothing and takes nothing away.
      {{"Kante=", "B=1"}, {"Kante=", "// Kommentar", "B"}, "Kante=\r\nB=1\r\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Inserted[0]);
    TKelmDoc Doc;
    for (const char* L : C.Params) Doc.Params()->Add(L);
    TStringList L;
    for (const char* Line : C.Inserted) L.Add(Line);
    Doc.AddParams(L);
    EXPECT_EQ(Doc.Params()->Text(), C.Result);
    Doc.PanelChanged();
    for (const auto& [Name, Value] : C.Values) EXPECT_EQ(Doc.Variable(Name), Value) << Name;
  }
  TKelmDoc Doc;
  Doc.Params()->Add("A=1");
  Doc.ClearParams();
  EXPECT_EQ(Doc.Params()->Count(), 0);
  EXPECT_EQ(Doc.Variables().Count(), 0);
}

// A recalculation leaves the value texts as setting them line by line
// would, in the same order: a name whose line gives no text loses its line,
// and one given a text again after that comes at the end.
TEST_F(DocTest, ValueTextsAreLeftAsLineByLineWritesLeaveThem) {
  const std::vector<std::vector<std::pair<const char*, const char*>>> Edits = {
      // The line and the value text it gives.
      {{"A=1", "1"}, {"B='x'", "x"}, {"A=1/0", ""}, {"C=2", "2"}, {"A=3", "3"}, {"B=1/0", ""}, {"D=", ""}, {"B=4", "4"}},
      {{"C=1/0", ""}, {"E=5", "5"}, {"A='y'", "y"}, {"C=6", "6"}, {"B=", ""}},
      {{"E=1/0", ""}, {"a=7", "7"}},
  };
  TKelmDoc Doc;
  Doc.SetVarExpr("Z", "9");
  for (const auto& Lines : Edits) {
    TStringList Expected;
    Expected.Assign(Doc.VarExprs());
    Doc.Params()->Clear();
    for (const auto& [Line, Text] : Lines) Doc.Params()->Add(Line);
    Doc.PanelChanged();
    for (const char* Size : {"DX", "DY", "DZ", "OX", "OY", "OZ"}) Expected.SetValue(Size, Doc.VarExpr(Size));
    for (const auto& [Line, Text] : Lines) {
      std::string Name, Formula;
      ASSERT_TRUE(SplitGlobalLine(Line, Name, Formula));
      Expected.SetValue(Name, Text);
    }
    EXPECT_EQ(Doc.VarExprs().Text(), Expected.Text()) << Lines[0].first;
    EXPECT_EQ(Doc.VarExpr("Z"), "9");
  }
}

TEST_F(DocTest, ParameterLinesDefineVariablesAfterThePanel) {
  TKelmDoc Doc;
  Doc.Params()->Add("H = DY/2");
  Doc.PanelChanged();
  EXPECT_EQ(Doc.Variable("H"), 200);
}

// An integer parameter whose formula gives a number that is not whole takes
// it rounded, halves to even as a typed one is: a hole row counted by
// DX/100, a cycle and a percent feed follow every width, and the count the
// item stores is the rounded one. A text that is no number keeps the last.
TEST_F(DocTest, IntegerParametersTakeTheirFormulasValueRounded) {
  TKelmDoc Doc;
  Doc.ItemPanel()->Dim()->SetVektor(Vektor(716, 400, 19));
  auto Row = NewItem<TItemLochreihe>(Doc.ItemPlatte());
  Row->LoadFromIni("");
  TItemLochreihe* R = Row.get();
  Doc.AddItem(Row.release());
  R->Count()->SetExpression("DX/100");
  R->Cycle()->SetExpression("DX/200");
  R->Feed()->SetExpression("DX/10");
  ASSERT_TRUE(R->Count()->HasExpression());
  const struct {
    double Width;
    Integer Count, Cycle, Feed;
  } Cases[] = {{1000, 10, 5, 100}, {730, 7, 4, 73}, {880, 9, 4, 88}, {750, 8, 4, 75}, {716, 7, 4, 72}};
  for (const auto& C : Cases) {
    Doc.ItemPanel()->Dim()->X()->SetValue(C.Width);
    Doc.PanelChanged();
    EXPECT_EQ(R->Count()->Value(), C.Count) << C.Width;
    EXPECT_EQ(R->Cycle()->Value(), C.Cycle) << C.Width;
    EXPECT_EQ(R->Feed()->Value(), C.Feed) << C.Width;
  }
  for (const auto& [Formula, Count] : std::vector<std::pair<const char*, Integer>>{{"15/2", 8}, {"11/2", 6}, {"7", 7}}) {
    R->Count()->SetExpression(Formula);
    EXPECT_EQ(R->Count()->Value(), Count) << Formula;
  }
  // The stored value is the rounded one: it is what a save writes.
  R->Count()->SetExpression("DX/100");
  ASSERT_EQ(R->Count()->Value(), 7);
  TMemoryStream S;
  R->Count()->Store(S);
  S.SetPosition(0);
  TExpInteger Back;
  Back.Load(S);
  EXPECT_EQ(Back.Expression(), "DX/100");
  EXPECT_EQ(Back.Value(), 7);
  // Beyond 32 bits or no number at all: the last good value stays.
  for (const char* Formula : {"DX*1e10", "'sieben'"}) {
    TExpInteger I(R);
    I.SetValue(3);
    I.SetExpression(Formula);
    EXPECT_EQ(I.Value(), 3) << Formula;
  }
}

// A recalculation gives the values the definitions give, whatever the
// order of their lines: a line read before its own line, a panel size that
// names a parameter, a chain through the globals.
TEST_F(DocTest, ARecalculationGivesTheDefinitionsValuesAtOnce) {
  SystemRec.GlobFile = WriteFile("KELMORA.GLB", "G = C*2\r\nRand = 12\r\n");
  TKelmDoc Doc;
  Doc.ItemPanel()->Dim()->SetVektor(Vektor(716, 400, 19));
  TStringList& P = *Doc.Params();
  P.Add("A=B+1");
  P.Add("B=DX/2");
  P.Add("C=A+Rand");
  P.Add("Breite=800");
  Doc.PanelChanged();
  EXPECT_EQ(Doc.Variable("B"), 358);
  EXPECT_EQ(Doc.Variable("A"), 359);
  EXPECT_EQ(Doc.Variable("C"), 371);
  EXPECT_EQ(Doc.Variable("G"), 742);
  // The width names a parameter defined below it.
  Doc.ItemPanel()->Dim()->X()->SetExpression("Breite");
  EXPECT_EQ(Doc.ItemPanel()->DX(), 800);
  EXPECT_EQ(Doc.Variable("DX"), 800);
  EXPECT_EQ(Doc.Variable("A"), 401);
  EXPECT_EQ(Doc.Variable("G"), 826);
  // Another recalculation changes nothing.
  Doc.PanelChanged();
  EXPECT_EQ(Doc.Variable("A"), 401);
  // A name defined twice: the line below reads the line above it.
  P.Clear();
  P.Add("Rand=Rand+3");
  P.Add("D=Rand");
  for (int I = 0; I < 3; ++I) Doc.PanelChanged();
  EXPECT_EQ(Doc.Variable("Rand"), 15);
  EXPECT_EQ(Doc.Variable("D"), 15);
}

// Definitions that read themselves, directly or through other names, have
// no value: they are refused where a check is asked for, and where they
// stand (a file, a script) their values are held and the circle is told once.
TEST_F(DocTest, ACircleOfDefinitionsIsNamedAndHeldStill) {
  TKelmDoc Doc;
  std::vector<std::string> Told;
  Doc.OnVariableCircle = [&](TKelmDoc*, const std::string& M) { Told.push_back(M); };
  Doc.ItemPanel()->Dim()->SetVektor(Vektor(716, 400, 19));
  Doc.Params()->Add("B=DX/2");
  Doc.PanelChanged();
  // Checks before a change.
  const std::string Circle = TextLookup("circular_definition") + ": ";
  EXPECT_EQ(Doc.PanelFormulaCircle(0, "DX+10"), Circle + "DX -> DX");
  EXPECT_EQ(Doc.PanelFormulaCircle(0, "B*2"), Circle + "DX -> B -> DX");
  EXPECT_EQ(Doc.PanelFormulaCircle(1, "B*2"), "");
  EXPECT_EQ(Doc.PanelFormulaCircle(0, "DY+B"), Circle + "DX -> B -> DX");
  for (const char* Fine : {"800", "DY*2", "DX", ""}) EXPECT_EQ(Doc.PanelFormulaCircle(0, Fine), "") << Fine;
  TStringList Globals, Lines;
  Lines.Add("ZZ=YY+1");
  Lines.Add("A=1");
  Lines.Add("YY=ZZ*2");
  EXPECT_EQ(Doc.LinesCircle(Globals, Lines), Circle + "ZZ -> YY -> ZZ\nZZ=YY+1\nYY=ZZ*2");
  Lines.Clear();
  Lines.Add("Q = Q+1");
  EXPECT_EQ(Doc.LinesCircle(Globals, Lines), Circle + "Q -> Q\nQ=Q+1");
  // Through the globals: a globals line and a parameter line of that name.
  Globals.Add("Rand = 12");
  Lines.Clear();
  Lines.Add("Rand=Rand+3");
  EXPECT_EQ(Doc.LinesCircle(Globals, Lines), "");
  EXPECT_TRUE(Told.empty());

  // A circle that stands: its names keep their values at every
  // recalculation, and it is told once.
  Doc.SetVariable("ZZ", 4);
  Doc.Params()->Add("ZZ=YY+1");
  Doc.Params()->Add("YY=ZZ*2");
  Doc.Params()->Add("W=ZZ+1");
  for (int I = 0; I < 3; ++I) {
    Doc.PanelChanged();
    EXPECT_EQ(Doc.Variable("ZZ"), 4);
    EXPECT_EQ(Doc.Variable("YY"), 0);
    EXPECT_EQ(Doc.Variable("W"), 5);
  }
  ASSERT_EQ(Told.size(), 1u);
  EXPECT_EQ(Told[0], Circle + "ZZ -> YY -> ZZ\n" + TextLookup("circular_values_held"));
  // A width that reads itself keeps its stored value.
  Doc.ItemPanel()->Dim()->X()->SetExpression("DX+10");
  for (int I = 0; I < 3; ++I) {
    Doc.ItemPanel()->Dim()->Z()->SetValue(19 + I);
    EXPECT_EQ(Doc.ItemPanel()->DX(), 716);
    EXPECT_EQ(Doc.Variable("DX"), 716);
    EXPECT_EQ(Doc.Variable("B"), 358);
  }
  ASSERT_EQ(Told.size(), 2u);
  // Only the new circle is told.
  EXPECT_EQ(Told[1], Circle + "DX -> DX\n" + TextLookup("circular_values_held"));
  // Mended, the width follows its formula again.
  Doc.ItemPanel()->Dim()->X()->SetExpression("DY*2");
  EXPECT_EQ(Doc.ItemPanel()->DX(), 800);
  EXPECT_EQ(Doc.Variable("B"), 400);

  // A line that reads its own name makes it by that read, as any read does:
  // its row comes back at the next "Parameter".
  TKelmDoc Self;
  Told.clear();
  Self.OnVariableCircle = [&](TKelmDoc*, const std::string& M) { Told.push_back(M); };
  Self.Params()->Add("T=DX/T");
  for (int I = 0; I < 2; ++I) {
    Self.PanelChanged();
    EXPECT_GE(Self.Variables().IndexOf("T"), 0);
    EXPECT_EQ(Self.Variable("T"), 0);
  }
  ASSERT_EQ(Told.size(), 1u);
  EXPECT_EQ(Told[0], Circle + "T -> T\n" + TextLookup("circular_values_held"));
  Self.Params()->Clear();
  Self.PanelChanged();
  Self.UpdateParams();
  EXPECT_EQ(Self.Params()->Text(), "T=0.000\r\n");
}

// What a line reads is what its formula names, with what its evaluation
// reads besides: a division by a name still 0 reads the names after it, a
// routine of the functions script reads a line below, and a line that gives
// a number with the values it reads closes no circle.
TEST_F(DocTest, ALineReadsWhatItsFormulaNamesWhateverTheValuesBefore) {
  SystemRec.FuncFile = WriteFile("KelmFunc.PAS",
                                 "const Faktor = 2;\r\n"
                                 "function Halb(X: Extended): Extended;\r\n"
                                 "begin\r\n  Result := Breite / 2 * X;\r\nend;\r\n");
  const struct {
    const char* Globals;
    std::vector<const char*> Params;
    std::vector<std::pair<const char*, double>> Values;
    // Names no line gives a number and no formula reads: no variable.
    std::vector<const char*> Without = {};
  } Cases[] = {
      {"", {"N=DX / T + R", "T=32", "R=5"}, {{"N", 27.375}}},
      // P gives no number: it keeps what it had, nothing in a new document.
      {"Z=5\r\n", {"A=P+1", "N=DY", "Z=0", "P=50/N/Z"}, {{"P", 0}, {"A", 1}}},
      {"", {"T=4", "N=DX/T", "N=N+1"}, {{"N", 180}}},
      {"", {"H=Halb(1)", "Breite=800"}, {{"H", 400}}},
      // T=1/0 leaves T the 32 above it; N=DX/T fails only while T has none.
      {"", {"N=DX/T", "T=32", "T=1/0", "N=N+1"}, {{"N", 23.375}, {"T", 32}}},
      // B stands in an operand that the condition skips: A never reads it.
      {"", {"A=Ord((1 > 0) or (B > 0))", "B=A+1"}, {{"A", 1}, {"B", 2}}},
      // No line gives A a number: A keeps the value it had.
      {"", {"A=1/0", "B=A+1", "A='x'"}, {{"A", 0}, {"B", 1}}},
      // Lines without a number make no variable: an empty row, a text, a
      // typo, a division by 0, a syntax error in the globals.
      {"K = Wurzel(\r\n", {"Kante=", "Kante='ABS'", "Breite=80O", "Tiefe=DX/0", "M=2"}, {{"M", 2}},
       {"K", "Kante", "Breite", "Tiefe"}},
      {"", {"Kante = 'ABS'"}, {}, {"Kante"}},
      // Read, it is made with 0.
      {"", {"M=K+1", "K='x'"}, {{"M", 1}, {"K", 0}}},
      // The look at the circle A, B reads no B: the circle goes, and B's
      // line leaves no variable behind.
      {"", {"A=Ord((1 > 0) or (B > 0))", "B=A/0"}, {{"A", 1}}, {"B"}},
      // A formula that gives no number reads every variable it shows, each
      // made with 0; one that does not parse shows none, and what a routine
      // read on the way to the failure is not kept.
      {"", {"Teilung=DX/Anzahl"}, {{"Anzahl", 0}}, {"Teilung"}},
      {"", {"Tiefe=1/0+Q", "Tiefe=(DX+Rand)/0", "T=3 2"}, {{"Q", 0}, {"Rand", 0}}, {"Tiefe", "T"}},
      {"", {"H=Halb(1)/0"}, {}, {"H", "Breite"}},
      // A constant of the functions script is no variable.
      {"", {"T=(Faktor+Q)/0"}, {{"Q", 0}}, {"T", "Faktor"}},
      // An operand an evaluation that gives a number skips is not read.
      {"", {"A=Ord((1 > 0) or (Q > 0))"}, {{"A", 1}}, {"Q"}},
  };
  for (const auto& C : Cases) {
    SystemRec.GlobFile = WriteFile("KELMORA.GLB", C.Globals);
    TKelmDoc Doc;
    std::vector<std::string> Told;
    Doc.OnVariableCircle = [&](TKelmDoc*, const std::string& M) { Told.push_back(M); };
    Doc.ItemPanel()->Dim()->SetVektor(Vektor(716, 400, 19));
    TStringList Globals, Lines;
    Globals.SetText(C.Globals);
    for (const char* L : C.Params) Lines.Add(L);
    EXPECT_EQ(Doc.LinesCircle(Globals, Lines), "") << C.Params[0];
    Doc.Params()->Assign(Lines);
    for (int I = 0; I < 3; ++I) {
      Doc.PanelChanged();
      for (const auto& [Name, Value] : C.Values) {
        EXPECT_EQ(Doc.Variable(Name), Value) << C.Params[0] << " " << Name;
        EXPECT_GE(Doc.Variables().IndexOf(Name), 0) << C.Params[0] << " " << Name;
      }
      for (const char* Name : C.Without) EXPECT_EQ(Doc.Variables().IndexOf(Name), -1) << C.Params[0] << " " << Name;
    }
    EXPECT_TRUE(Told.empty()) << C.Params[0];
  }
  // Once the condition reads the operand, the lines read one another: the
  // circle is told at that recalculation and the values hold still.
  SystemRec.GlobFile = WriteFile("KELMORA.GLB", "");
  TKelmDoc Doc;
  std::vector<std::string> Told;
  Doc.OnVariableCircle = [&](TKelmDoc*, const std::string& M) { Told.push_back(M); };
  for (const char* L : {"A=Ord((C > 0) or (B > 0))", "B=A+1", "C=1"}) Doc.Params()->Add(L);
  Doc.PanelChanged();
  EXPECT_EQ(Doc.Variable("B"), 2);
  EXPECT_TRUE(Told.empty());
  Doc.Params()->SetString(2, "C=0");
  for (int I = 0; I < 2; ++I) {
    Doc.PanelChanged();
    EXPECT_EQ(Doc.Variable("A"), 1);
    EXPECT_EQ(Doc.Variable("B"), 2);
  }
  ASSERT_EQ(Told.size(), 1u);
  EXPECT_EQ(Told[0], TextLookup("circular_definition") + ": A -> B -> A\n" + TextLookup("circular_values_held"));
}

// A line of a circle keeps its value from one recalculation to the next,
// also where another line of its name outside the circle sets that name.
TEST_F(DocTest, ACircleBesideAnotherLineOfItsNameHoldsStill) {
  TKelmDoc Doc;
  int Told = 0;
  Doc.OnVariableCircle = [&](TKelmDoc*, const std::string&) { ++Told; };
  Doc.ItemPanel()->Dim()->SetVektor(Vektor(716, 400, 19));
  for (const char* L : {"A=B", "B=A", "A=A+1", "W=A*10"}) Doc.Params()->Add(L);
  for (int I = 0; I < 4; ++I) {
    Doc.ItemPanel()->Dim()->Z()->SetValue(20 + I);
    EXPECT_EQ(Doc.Variable("A"), 1);
    EXPECT_EQ(Doc.Variable("B"), 0);
    EXPECT_EQ(Doc.Variable("W"), 10);
  }
  EXPECT_EQ(Told, 1);
  // Mended, the lines give their values.
  Doc.Params()->SetString(1, "B=5");
  Doc.PanelChanged();
  EXPECT_EQ(Doc.Variable("A"), 6);
  EXPECT_EQ(Doc.Variable("W"), 60);
  // Lines put above and inside a circle move its lines; each keeps its
  // value.
  TKelmDoc Moved;
  for (const char* L : {"A=3", "B=4"}) Moved.Params()->Add(L);
  Moved.PanelChanged();
  Moved.Params()->SetString(0, "A=B");
  Moved.Params()->SetString(1, "B=A");
  for (const auto& [At, Line] : std::vector<std::pair<int, const char*>>{{-1, ""}, {0, "Q=7"}, {2, "R=1"}}) {
    if (At >= 0) Moved.Params()->Insert(At, Line);
    Moved.PanelChanged();
    EXPECT_EQ(Moved.Variable("A"), 3) << Line;
    EXPECT_EQ(Moved.Variable("B"), 4) << Line;
  }
}

// The panel is drawn and machined with the size its variable has: a size
// reads the values its names end with, and a line named like a size makes
// the size follow it, with or without blanks around "=".
TEST_F(DocTest, OnePanelHasOneSize) {
  const struct {
    const char* Globals;
    const char* Width;
    const char* Thickness;
    std::vector<const char*> Params;
    std::vector<std::pair<const char*, double>> Values;
  } Cases[] = {
      {"Staerke = 19\r\n", "716", "Staerke", {"Staerke = 22", "T=DZ+1"}, {{"DZ", 22}, {"T", 23}}},
      {"Rand = 12\r\n", "Rand*10", "19", {"Rand=Rand+3"}, {{"DX", 150}, {"Rand", 15}}},
      {"", "600", "19", {"B=DX/2", "DX=900"}, {{"DX", 900}, {"B", 450}}},
      {"", "600", "19", {"B=DX/2", "DX = 900"}, {{"DX", 900}, {"B", 450}}},
      {"", "600", "19", {"DX='x'", "H=DX/2"}, {{"DX", 600}, {"H", 300}}},
  };
  for (const auto& C : Cases) {
    SystemRec.GlobFile = WriteFile("KELMORA.GLB", C.Globals);
    TKelmDoc Doc;
    TItemPanel* P = Doc.ItemPanel();
    P->Dim()->SetVektor(Vektor(716, 400, 19));
    P->Dim()->X()->SetExpression(C.Width);
    P->Dim()->Z()->SetExpression(C.Thickness);
    for (const char* L : C.Params) Doc.Params()->Add(L);
    for (int I = 0; I < 3; ++I) {
      Doc.PanelChanged();
      for (const auto& [Name, Value] : C.Values) EXPECT_EQ(Doc.Variable(Name), Value) << C.Params[0] << " " << Name;
      EXPECT_EQ(P->DX(), Doc.Variable("DX")) << C.Params[0];
      EXPECT_EQ(P->DZ(), Doc.Variable("DZ")) << C.Params[0];
    }
  }
  // Without the line the size keeps the value it followed.
  TKelmDoc Doc;
  Doc.ItemPanel()->Dim()->X()->SetValue(600);
  Doc.Params()->Add("DX=900");
  Doc.PanelChanged();
  EXPECT_EQ(Doc.ItemPanel()->DX(), 900);
  Doc.Params()->Clear();
  Doc.PanelChanged();
  EXPECT_EQ(Doc.ItemPanel()->DX(), 900);
  EXPECT_EQ(Doc.Variable("DX"), 900);
  // A held size gives the value it keeps wherever its formula is shown.
  Doc.ItemPanel()->Dim()->X()->SetExpression("DX+10");
  EXPECT_EQ(Doc.ItemPanel()->DX(), 900);
  EXPECT_EQ(Doc.ItemPanel()->Dim()->X()->Evaluate("DX+10"), "900");
  EXPECT_EQ(Doc.ItemPanel()->Dim()->X()->Evaluate("DX+20"), "920");
}

// A check for a circle leaves the variables as they were, names and values;
// a circle found while nobody listens is told to the first who does.
TEST_F(DocTest, AChecksLeavesTheVariablesAndACircleIsToldToTheFirstWhoListens) {
  TKelmDoc Doc;
  Doc.ItemPanel()->Dim()->SetVektor(Vektor(716, 400, 19));
  Doc.Params()->Add("B=DX/2");
  Doc.PanelChanged();
  auto Variables = [&] {
    std::vector<std::pair<std::string, Extended>> V;
    for (int I = 0; I < Doc.Variables().Count(); ++I) V.emplace_back(Doc.Variables()[I], Doc.Variables().VarValue(I));
    return V;
  };
  const auto Before = Variables();
  TStringList Globals, Lines;
  Lines.Add("ZZ=YY+1");
  Lines.Add("YY=ZZ*2");
  Lines.Add("B=DX/4");
  EXPECT_NE(Doc.LinesCircle(Globals, Lines), "");
  EXPECT_NE(Doc.PanelFormulaCircle(0, "B*2+QQ"), "");
  EXPECT_EQ(Doc.PanelFormulaCircle(0, "DY+QQ"), "");
  EXPECT_EQ(Variables(), Before);

  int Told = 0;
  Doc.Params()->Add("ZZ=YY+1");
  Doc.Params()->Add("YY=ZZ*2");
  Doc.PanelChanged();
  Doc.OnVariableCircle = [&](TKelmDoc*, const std::string&) { ++Told; };
  Doc.PanelChanged();
  Doc.PanelChanged();
  EXPECT_EQ(Told, 1);
}

// Sets where the lines settle only after a round of the recalculation has
// shown what they give and read: at the first recalculation they give what
// line-order passes give, a circle is told only where lines read one
// another, and the values hold still.
TEST_F(DocTest, LinesSettledInRoundsGiveThePassesValuesAndHoldStill) {
  const struct {
    const char *Width, *Thickness, *Globals;
    std::vector<const char*> Params;
    bool Circle;
    // Names with a variable and its value, and names without one, at every
    // recalculation.
    std::vector<std::pair<const char*, const char*>> Values;
    std::vector<const char*> Without = {};
  } Cases[] = {
      // X=DX/Rand fails on the held value of a circle that a later round
      // finds to be none: linked to the line of X before it, it would close
      // a circle through Z.
      {"716", "19", "",
       {"C=27", "Rand=Ord((Rand > 2) or (B > 0)) + Rand", "X=Z", "B = DX / C + Rand", "X=DX/Rand", "Z=X+1",
        "Rand=23", "Rand='x'"},
       false, {{"X", "29.8333333333333"}, {"Z", "30.8333333333333"}, {"Rand", "23"}}},
      // A is read in-order with a value held by a circle found to be none
      // later: the read does not link it for good.
      {"B+100", "Rand", "B = \r\n",
       {"B=Ord((1 > 0) or (B > 0)) + Ord((0 > 1) and (B > 0))", "A=Ord((B < 1) and (A > 0))"},
       false, {{"A", "0"}, {"B", "1"}}},
      // Circles whose lines are looked at from the values they hold, so
      // that the same lines are in them at every recalculation.
      {"B+100", "Rand", "B = Ord((C < 1) and (A > 0))\r\nDZ = \r\n",
       {"C=DX/Rand", "A=C+Rand", "Rand=25", "Rand=1/0"},
       true, {{"A", "0"}, {"C", "0"}}},
      {"716", "Rand", "B = B*2\r\n",
       {"DZ=DX/4", "DX = Ord((C < 2) and (A > 0))", "A=DX/Rand", "C=DX/Rand", "C=DX/3", "Rand=28", "Rand=1/0"},
       true, {{"A", "0"}, {"C", "0"}, {"DZ", "179"}}},
      // C=DX/Rand gives no number in a round where Rand's line is in a
      // circle: B reads the value of the line of C above it, not one a
      // round before left.
      {"DX", "19", "C = 3 2\r\nRand = Ord((C < 2) and (A > 0))\r\n",
       {"C=DX/Rand", "C = DX/2", "B=Rand+C", "C = DX/2", "C=C+6", "A=DX/B", "Rand=12", "Rand=3 2"},
       false, {{"A", "2"}, {"B", "358"}, {"C", "364"}}},
      // Lines that fail before they read the names after the failure may
      // read them had they gone on: their circle stays.
      {"716", "Rand", "C = 50/B/B+B\r\nB = Ord((B > 2) or (Rand > 0)) + B\r\n",
       {"A=DX/Rand", "B = 50/B/B+C", "C=Ord((C > 1) or (C > 0)) + Rand", "Rand=38", "Rand=3 2"},
       true, {{"A", "18.8421052631579"}, {"Rand", "38"}}},
      {"Rand", "Rand", "A = DZ+B\r\nRand = 50/A/A+Rand\r\n",
       {"A=DX/A", "A=DX / Rand + A", "B=DX/1", "C = DX/4", "Rand = ", "A=4", "A='x'"},
       true, {{"A", "4"}}},
      // A round before the last gives Rand a number; in the last one Rand's
      // line fails on the value a circle holds: no variable is left behind.
      {"B+100", "19", "",
       {"A=DY+C", "A = 3 2", "B=DY+A", "C = Ord((A < 0) and (A > 0))", "Rand=DX/A", "A=2", "A=1/0"},
       true, {{"A", "2"}, {"B", "400"}}, {"Rand"}},
      // A line of a circle shows Rand: whether it fails or not, Rand is read
      // and made, from the first recalculation on.
      {"B+100", "19", "C = DX/B\r\n", {"C = 1/0", "B=DX/C", "C = DX / C + Rand", "C=13", "C='x'"},
       true, {{"C", "13"}, {"Rand", "0"}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Params[0]);
    SystemRec.GlobFile = WriteFile("KELMORA.GLB", C.Globals);
    PanelRec = TPanelRec();
    TKelmDoc Doc;
    Doc.ItemPanel()->Dim()->SetVektor(Vektor(716, 400, 19));
    Doc.ItemPanel()->Dim()->X()->SetExpression(C.Width);
    Doc.ItemPanel()->Dim()->Z()->SetExpression(C.Thickness);
    for (const char* L : C.Params) Doc.Params()->Add(L);
    int Told = 0;
    Doc.OnVariableCircle = [&](TKelmDoc*, const std::string&) { ++Told; };
    for (int I = 0; I < 3; ++I) {
      Doc.PanelChanged();
      for (const auto& [Name, Value] : C.Values) {
        EXPECT_EQ(FloatToStr(Doc.Variable(Name)), Value) << Name << " " << I;
        EXPECT_GE(Doc.Variables().IndexOf(Name), 0) << Name << " " << I;
      }
      for (const char* Name : C.Without) EXPECT_EQ(Doc.Variables().IndexOf(Name), -1) << Name << " " << I;
    }
    EXPECT_EQ(Told, C.Circle ? 1 : 0);
  }
}

TEST_F(DocTest, DefinitionsAreLinkedToTheLineThatGivesTheValueRead) {
  // Each read goes to the last definition of the name above the reader,
  // else to its last one of all.
  const std::vector<TVarDefinition> Defs = {
      {"A", "5", -1, {}},       {"B", "A*2", -1, {"a"}}, {"A", "B", -1, {"B"}},
      {"C", "D", -1, {"D"}},    {"D", "E+C", -1, {"E", "c"}}, {"E", "1", -1, {}},
      {"F", "F", -1, {"F"}},
  };
  const TVarLinks L = LinkDefinitions(Defs);
  const auto Uses = [&](std::size_t i) { return std::vector<int>(L.Uses[i].begin(), L.Uses[i].end()); };
  EXPECT_EQ(Uses(1), std::vector<int>{0});
  EXPECT_EQ(Uses(2), std::vector<int>{1});
  EXPECT_EQ(Uses(4), (std::vector<int>{5, 3}));
  EXPECT_EQ(L.Circles, (std::vector<std::vector<int>>{{3, 4}, {6}}));
  EXPECT_EQ(CirclePath(Defs, L, L.Circles[0], 4), "D -> C -> D");
  EXPECT_EQ(CirclePath(Defs, L, L.Circles[1], 6), "F -> F");
  // Every definition comes after the ones it reads.
  ASSERT_EQ(L.Order.size(), Defs.size());
  std::vector<int> At(Defs.size());
  for (std::size_t k = 0; k < L.Order.size(); ++k) At[static_cast<std::size_t>(L.Order[k])] = int(k);
  for (std::size_t i = 0; i < Defs.size(); ++i)
    for (int j : L.Uses[i]) {
      const auto J = static_cast<std::size_t>(j);
      if (!(L.InCircle[i] && L.InCircle[J])) {
        EXPECT_LT(At[J], At[i]) << i;
      }
    }
}

// Lines that give no number, and a size named by its own name beside a line
// of that name: each name has the value a pass in line order, repeated
// until nothing changes, leaves it.
TEST_F(DocTest, AFailingLineLeavesItsNameTheValueOfTheLineBeforeIt) {
  const struct {
    std::vector<const char*> Globals, Params;
    const char* Width;  // the panel's width formula, or a number
    std::vector<std::pair<const char*, double>> Values;
  } Cases[] = {
      {{}, {"A=Rand+6", "Rand=45", "Rand="}, "716", {{"Rand", 45}, {"A", 51}}},
      {{}, {"A=Rand+6", "Rand=45", "Rand='x'"}, "716", {{"Rand", 45}, {"A", 51}}},
      {{"C = DX+8"}, {"DX='x'"}, "716", {{"DX", 716}, {"C", 724}}},
      {{}, {"DX=800", "H=DX/2"}, "DX", {{"DX", 800}, {"H", 400}}},
  };
  for (const auto& C : Cases) {
    std::string Lines;
    for (const char* L : C.Globals) Lines += std::string(L) + "\r\n";
    SystemRec.GlobFile = WriteFile("KELMORA.GLB", Lines);
    TKelmDoc Doc;
    Doc.ItemPanel()->Dim()->SetVektor(Vektor(716, 400, 19));
    for (const char* L : C.Params) Doc.Params()->Add(L);
    Doc.ItemPanel()->Dim()->X()->SetExpression(C.Width);
    for (int I = 0; I < 2; ++I) {
      Doc.PanelChanged();
      for (const auto& [Name, Value] : C.Values) EXPECT_EQ(Doc.Variable(Name), Value) << C.Params[0] << " " << Name;
    }
    // The width drawn is the one its variable has.
    EXPECT_EQ(Doc.ItemPanel()->DX(), Doc.Variable("DX")) << C.Params[0];
  }
}

// Random definitions: one recalculation gives what a pass in line order
// gives once it is repeated until nothing changes, the panel drawn with the
// values its names end with, and a circle is told exactly where the passes
// do not settle or settle with lines that read one another. Names are given
// twice (the last line now and then giving no number), read below their
// lines, divided by, read in operands of "and" and "or" that the condition
// may skip, and given like a size; values hold still without an edit, also
// beside a circle.
TEST_F(DocTest, ARecalculationGivesWhatRepeatedPassesInLineOrderSettleOn) {
  const char* const Names[] = {"A", "B", "C", "Rand"};
  const char* const Widths[] = {"716", "A*10", "B+100", "DY*2", "Rand", "DX"};
  const char* const Thicknesses[] = {"19", "Rand", "C+1"};
  const char* const Sizes[] = {"DX", "DY", "DZ"};
  std::mt19937 Random(69);
  auto Pick = [&](int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); };
  // A formula that gives no number: a text, a division by 0, a syntax error.
  auto Failing = [&]() -> std::string {
    const char* const Texts[] = {"'x'", "1/0", "3 2"};
    return Texts[Pick(3)];
  };
  auto Formula = [&]() -> std::string {
    const std::string N1 = Names[Pick(4)], N2 = Names[Pick(4)], N3 = Names[Pick(4)];
    const std::string Limit = std::to_string(Pick(3));
    switch (Pick(14)) {
      case 0: return std::to_string(Pick(50));
      case 1: return N1 + "+" + std::to_string(Pick(9) + 1);
      case 2: return N1 + "*2";
      case 3: return Failing();
      case 4: return "";
      case 5: return N1 + "+" + N2;
      case 6: return "DX/" + std::to_string(Pick(4) + 1);
      case 7: return "DX / " + N1 + " + " + N2;
      case 8: return "50/" + N1 + "/" + N2 + "+" + N3;
      case 9: return "DX/" + N1;
      case 10: return "Ord((" + N1 + " > " + Limit + ") or (" + N2 + " > 0)) + " + N3;
      case 11: return "Ord((" + N1 + " < " + Limit + ") and (" + N2 + " > 0))";
      case 12: return "Ord((1 > 0) or (" + N1 + " > 0)) + Ord((0 > 1) and (" + N2 + " > 0))";
      default: return Sizes[Pick(3)] + std::string("+") + N1;
    }
  };
  // A line's name; now and then a size's.
  auto LineName = [&]() -> std::string { return Pick(12) == 0 ? Sizes[Pick(2) * 2] : Names[Pick(4)]; };
  int Compared = 0, Circles = 0, Unsettled = 0, ReadThemselves = 0;
  for (int Case = 0; Case < 1500; ++Case) {
    std::vector<std::string> Globals, Params;
    for (int I = Pick(3); I > 0; --I) Globals.push_back(LineName() + " = " + Formula());
    for (int I = Pick(5) + 1; I > 0; --I) Params.push_back(LineName() + (Pick(2) ? "=" : " = ") + Formula());
    // Now and then a line divides by a name given below it twice, the last
    // time without a number.
    if (Pick(4) == 0) {
      const std::string T = Names[Pick(4)];
      Params.insert(Params.begin() + Pick(static_cast<int>(Params.size()) + 1), Names[Pick(4)] + std::string("=DX/") + T);
      Params.push_back(T + "=" + std::to_string(Pick(40) + 1));
      Params.push_back(T + "=" + Failing());
    }
    const std::string Width = Widths[Pick(6)], Thickness = Thicknesses[Pick(3)];
    std::string GlobText;
    for (const std::string& L : Globals) GlobText += L + "\r\n";
    SystemRec.GlobFile = WriteFile("KELMORA.GLB", GlobText);
    auto Make = [&](TKelmDoc& D) {
      D.ItemPanel()->Dim()->SetVektor(Vektor(716, 400, 19));
      D.ItemPanel()->Dim()->X()->SetExpression(Width);
      D.ItemPanel()->Dim()->Z()->SetExpression(Thickness);
      for (const std::string& L : Params) D.Params()->Add(L);
    };
    std::string Shown = "width " + Width + ", thickness " + Thickness + "; globals:";
    for (const std::string& L : Globals) Shown += " " + L + ";";
    Shown += " lines:";
    for (const std::string& L : Params) Shown += " " + L + ";";
    PanelRec = TPanelRec();  // a new panel takes the last one's sizes
    TKelmDoc Doc;
    bool Circle = false;
    std::string CircleMsg;
    Make(Doc);
    // Listening once the lines stand: a panel size set before them may read
    // a globals line that reads itself.
    Doc.OnVariableCircle = [&](TKelmDoc*, const std::string& M) { Circle = true; CircleMsg += M; };
    Doc.PanelChanged();
    const bool ToldAtFirst = Circle;
    // What the panel, its variables and the names have: the same at every
    // recalculation without an edit, and one size for the panel and its
    // variable.
    auto Values = [&] {
      std::vector<Extended> V;
      for (const char* N : Names) V.push_back(Doc.Variable(N));
      // The panel keeps its sizes as Doubles.
      for (const char* N : Sizes) V.push_back(static_cast<Double>(Doc.Variable(N)));
      TItemPanel* P = Doc.ItemPanel();
      for (Double D : {P->DX(), P->DY(), P->DZ()}) V.push_back(D);
      // Which names have a variable.
      for (const char* N : Names) V.push_back(Doc.Variables().IndexOf(N) >= 0 ? 1 : 0);
      return V;
    };
    const std::vector<Extended> First = Values();
    std::vector<Extended> Exact;
    for (const char* N : Names) Exact.push_back(Doc.Variable(N));
    for (const char* N : Sizes) Exact.push_back(Doc.Variable(N));
    for (int I = 0; I < 3; ++I) {
      Doc.PanelChanged();
      EXPECT_EQ(Values(), First) << "recalculation " << I + 2 << ": " << Shown;
    }
    for (std::size_t K = 0; K < 3; ++K)
      EXPECT_EQ(First[4 + K], First[7 + K]) << Sizes[K] << " of the panel and of its variable: " << Shown;
    if (Circle) ++Circles;
    // Edited after two recalculations: a line put on top moves the others
    // and one line takes another formula. The document gives what a new one
    // with the same variables gives.
    if (!Circle) {
      PanelRec = TPanelRec();  // a new panel takes the last one's sizes
      TKelmDoc Again;
      Make(Again);
      Again.PanelChanged();
      Again.PanelChanged();
      std::vector<std::string> Edited = Params;
      Edited.insert(Edited.begin(), LineName() + "=" + Formula());
      Edited[static_cast<std::size_t>(Pick(static_cast<int>(Edited.size())))] = LineName() + "=" + Formula();
      PanelRec = TPanelRec();  // a new panel takes the last one's sizes
      TKelmDoc Twin;
      Make(Twin);
      for (int I = 0; I < Again.Variables().Count(); ++I)
        Twin.SetVariable(Again.Variables()[I], Again.Variables().VarValue(I));
      // A size a line gave follows its name still.
      for (TExpVektor* (TItemPanel::*Of)() const : {&TItemPanel::Dim, &TItemPanel::Ofs}) {
        TExpVektor* From = (Again.ItemPanel()->*Of)();
        TExpVektor* To = (Twin.ItemPanel()->*Of)();
        for (auto Size : {&TExpVektor::X, &TExpVektor::Y, &TExpVektor::Z}) {
          (To->*Size)()->SetValue((From->*Size)()->Stored());
          if ((From->*Size)()->HasExpression()) (To->*Size)()->SetExpression((From->*Size)()->Expression());
        }
      }
      bool Told[2] = {false, false};
      for (TKelmDoc* D : {&Again, &Twin}) {
        D->OnVariableCircle = [&Told, D, &Again](TKelmDoc*, const std::string&) { Told[D == &Again ? 0 : 1] = true; };
        D->Params()->Clear();
        for (const std::string& L : Edited) D->Params()->Add(L);
        D->PanelChanged();
      }
      std::string EditedShown = Shown + " edited:";
      for (const std::string& L : Edited) EditedShown += " " + L + ";";
      // A value text stays with a name no line gives any more.
      auto Given = [&](const char* N) {
        for (const auto* Lines : {&Globals, &Edited})
          for (const std::string& L : *Lines)
            if (std::string GN, GT; SplitGlobalLine(L, GN, GT) && SameText(GN, N)) return true;
        return false;
      };
      EXPECT_EQ(Told[0], Told[1]) << "a circle: " << EditedShown;
      if (!Told[0] && !Told[1])
        for (const char* N : Names) {
          EXPECT_EQ(Again.Variable(N), Twin.Variable(N)) << N << ": " << EditedShown;
          EXPECT_EQ(Again.Variables().IndexOf(N) >= 0, Twin.Variables().IndexOf(N) >= 0)
              << N << " has a variable in one of them: " << EditedShown;
          if (Given(N)) {
            EXPECT_EQ(Again.VarExpr(N), Twin.VarExpr(N)) << N << ": " << EditedShown;
          }
        }
    }
    // The reference: passes in line order until no value changes. A size
    // the globals or a line give follows that variable; the others read
    // the values the pass before left, with which the panel is drawn. The
    // last pass notes what each definition's evaluation read.
    PanelRec = TPanelRec();  // a new panel takes the last one's sizes
    TKelmDoc Ref;
    Make(Ref);
    // The names with a variable before the lines are read, as in the
    // document.
    std::set<std::string> HadVariable;
    for (const char* N : Names)
      if (Ref.Variables().IndexOf(N) >= 0) HadVariable.insert(AnsiUpperCase(N));
    auto Defines = [](const std::vector<std::string>& Lines, const char* N) {
      bool Found = false;
      for (const std::string& L : Lines) {
        std::string GN, GT;
        Found |= SplitGlobalLine(L, GN, GT) && SameText(GN, N);
      }
      return Found;
    };
    TExpVektor* Dim = Ref.ItemPanel()->Dim();
    TExpDouble* const SizeOf[] = {Dim->X(), Dim->Y(), Dim->Z()};
    bool Followed[3];
    for (std::size_t K = 0; K < 3; ++K) {
      Followed[K] = Defines(Globals, Sizes[K]) || Defines(Params, Sizes[K]);
      if (Followed[K]) {
        if (Ref.Variables().IndexOf(Sizes[K]) < 0) Ref.SetVariable(Sizes[K], SizeOf[K]->Value());
        SizeOf[K]->SetExpression(Sizes[K]);
      }
    }
    // The passes evaluate every size, also one this document's own
    // recalculation found in a circle.
    for (TExpDouble* Size : SizeOf) Size->SetHeld(false);
    // The definitions in the order of a pass: globals lines, the sizes that
    // follow no line, parameter lines; what each read, and whether it gave
    // a number.
    struct TRefDef {
      std::string Name, Text;
      int Size = -1;
      std::set<std::string> Read;
      bool Gave = true;
      bool GaveOnce = false;  // in any pass
    };
    std::vector<TRefDef> RefDefs;
    auto AddDefs = [&](const std::vector<std::string>& Lines) {
      for (const std::string& L : Lines)
        if (TRefDef D; SplitGlobalLine(L, D.Name, D.Text) && !D.Name.empty()) RefDefs.push_back(std::move(D));
    };
    AddDefs(Globals);
    for (int K = 0; K < 3; ++K)
      if (!Followed[K]) RefDefs.push_back({Sizes[K], SizeOf[K]->HasExpression() ? SizeOf[K]->Expression() : "", K, {}, true});
    AddDefs(Params);
    std::set<std::string>* Heard = nullptr;
    {
      TDCScripter& E = Ref.EvalScripter();
      auto Number = E.OnGetUserNumber;
      auto Var = E.OnGetUserVar;
      E.OnGetUserNumber = [&Heard, Number](const std::string& N, int Id, TScriptFastNum& V) {
        if (Heard && Id >= 0) Heard->insert(AnsiUpperCase(N));
        return Number(N, Id, V);
      };
      E.OnGetUserVar = [&Heard, Var](const std::string& N, int Id, TScriptValue& V) {
        if (Heard && Id >= 0) Heard->insert(AnsiUpperCase(N));
        Var(N, Id, V);
      };
    }
    // A formula that gives no number reads every name it shows: it may
    // have read any of them had it gone on, and each is made with 0.
    auto Shows = [&](const std::string& Text) {
      std::set<std::string> Found;
      std::string Word;
      for (const char Ch : Text + " ") {
        if (std::isalnum(static_cast<unsigned char>(Ch))) {
          Word += Ch;
          continue;
        }
        const auto Is = [&](const char* N) { return SameText(Word, N); };
        if (std::any_of(std::begin(Names), std::end(Names), Is) || std::any_of(std::begin(Sizes), std::end(Sizes), Is))
          Found.insert(AnsiUpperCase(Word));
        Word.clear();
      }
      return Found;
    };
    auto Pass = [&] {
      std::vector<std::optional<Extended>> Size(3);
      for (TRefDef& D : RefDefs) {
        D.Read.clear();
        if (D.Size < 0) continue;
        Heard = &D.Read;
        Size[static_cast<std::size_t>(D.Size)] = SizeOf[D.Size]->Value();
        Heard = nullptr;
        // A size named by its own name reads nothing: it keeps its value.
        if (SameText(Trim(D.Text), D.Name)) D.Read.clear();
      }
      for (TRefDef& D : RefDefs) {
        if (D.Size >= 0) {
          // The globals lines come before the sizes, the parameter lines after.
          Ref.SetVariable(D.Name, *Size[static_cast<std::size_t>(D.Size)]);
          continue;
        }
        Heard = &D.Read;
        const std::string R = Ref.Evaluate(D.Text);
        Heard = nullptr;
        Extended V;
        D.Gave = IsPlainNumber(R) && TextToReal(R, V);
        D.GaveOnce = D.GaveOnce || D.Gave;
        if (D.Gave) Ref.SetVariable(D.Name, V);
        for (const std::string& N : D.Gave ? std::set<std::string>() : Shows(D.Text))
          if (Ref.Variables().IndexOf(N) < 0) Ref.SetVariable(N, 0);
      }
    };
    std::vector<Extended> Was;
    bool Settled = false;
    for (int I = 0; I < 40 && !Settled; ++I) {
      Pass();
      std::vector<Extended> Now;
      for (const char* N : Names) Now.push_back(Ref.Variable(N));
      for (const char* N : Sizes) Now.push_back(Ref.Variable(N));
      Settled = Now == Was;
      Was = std::move(Now);
    }
    // What the last pass gave, and what its evaluations read: those that
    // gave a number on their way, the others every name they show.
    std::set<std::string> LastRead, LastGave;
    for (const TRefDef& D : RefDefs)
      if (D.Gave) {
        LastRead.insert(D.Read.begin(), D.Read.end());
        if (D.Size < 0) LastGave.insert(AnsiUpperCase(D.Name));
      } else {
        LastRead.merge(Shows(D.Text));
      }
    if (!Settled) {
      ++Unsettled;
      EXPECT_TRUE(ToldAtFirst) << "the passes do not settle and no circle is told: " << Shown;
      continue;
    }
    // Lines read one another where a name read leads back to the line: a
    // name a line reads is given by the last definition of it above the
    // line, else by its last one; a size reads the last one. One that gives
    // no number leaves the value of the one of its name before it.
    auto Giving = [&](const std::string& Name, std::size_t Reader) {
      int Above = -1, Last = -1;
      for (std::size_t J = 0; J < RefDefs.size(); ++J)
        if (SameText(RefDefs[J].Name, Name)) {
          Last = int(J);
          if (J < Reader) Above = int(J);
        }
      return RefDefs[Reader].Size < 0 && Above >= 0 ? Above : Last;
    };
    std::vector<std::vector<int>> Edges(RefDefs.size());
    std::vector<int> Leans(RefDefs.size(), -1);
    for (std::size_t J = 0; J < RefDefs.size(); ++J) {
      if (!RefDefs[J].Gave) RefDefs[J].Read.merge(Shows(RefDefs[J].Text));
      for (const std::string& N : RefDefs[J].Read)
        if (const int To = Giving(N, J); To >= 0) Edges[J].push_back(To);
      // Lines that only lean so on one another read nothing: the name
      // keeps the value it had.
      if (const int To = Giving(RefDefs[J].Name, J); !RefDefs[J].Gave && To != int(J)) Leans[J] = To;
    }
    // A line reads itself where a name it reads leads back to it.
    const std::size_t Count = RefDefs.size();
    std::vector<std::vector<bool>> Reaches(Count, std::vector<bool>(Count, false));
    for (std::size_t J = 0; J < Count; ++J) {
      for (const int To : Edges[J]) Reaches[J][static_cast<std::size_t>(To)] = true;
      if (Leans[J] >= 0) Reaches[J][static_cast<std::size_t>(Leans[J])] = true;
    }
    for (std::size_t K = 0; K < Count; ++K)
      for (std::size_t J = 0; J < Count; ++J)
        if (Reaches[J][K])
          for (std::size_t T = 0; T < Count; ++T) Reaches[J][T] = Reaches[J][T] || Reaches[K][T];
    bool ReadItself = false;
    for (std::size_t J = 0; J < Count; ++J)
      for (const int To : Edges[J]) ReadItself = ReadItself || To == int(J) || Reaches[static_cast<std::size_t>(To)][J];
    // The document's values are where passes stay.
    auto PassesStay = [&] {
      for (std::size_t K = 0; K < 4; ++K) Ref.SetVariable(Names[K], Exact[K]);
      for (std::size_t K = 0; K < 3; ++K) Ref.SetVariable(Sizes[K], Exact[4 + K]);
      Pass();
      for (std::size_t K = 0; K < 4; ++K) EXPECT_EQ(First[K], Ref.Variable(Names[K])) << Names[K] << " after a pass: " << Shown;
      for (std::size_t K = 0; K < 3; ++K)
        EXPECT_EQ(First[4 + K], static_cast<Double>(Ref.Variable(Sizes[K]))) << Sizes[K] << " after a pass: " << Shown;
    };
    // A line that gave a number in a pass and none in the last one leaves
    // its name a value of a pass in between: where the passes settle depends
    // on the way there, and the document's values are one place they stay.
    if (std::any_of(RefDefs.begin(), RefDefs.end(), [](const TRefDef& D) { return D.GaveOnce && !D.Gave; })) {
      if (!ToldAtFirst) PassesStay();
      continue;
    }
    if (ReadItself) {
      ++ReadThemselves;
      EXPECT_TRUE(ToldAtFirst) << "lines read one another and no circle is told: " << Shown;
      continue;
    }
    ++Compared;
    EXPECT_FALSE(ToldAtFirst) << "a circle where the passes settle: " << Shown << "\n" << CircleMsg;
    for (std::size_t K = 0; K < 4; ++K) EXPECT_EQ(First[K], Was[K]) << Names[K] << ": " << Shown;
    for (std::size_t K = 0; K < 3; ++K)
      EXPECT_EQ(First[4 + K], static_cast<Double>(Was[4 + K])) << Sizes[K] << ": " << Shown;
    // A name has a variable where it had one, where a line gives it a
    // number and where an evaluation reads it; never where the passes leave
    // it none (a line that gives no number makes none of its own name).
    for (std::size_t K = 0; K < 4; ++K) {
      const std::string U = AnsiUpperCase(Names[K]);
      const bool Has = First[10 + K] != 0;
      if (HadVariable.count(U) || LastGave.count(U) || LastRead.count(U)) {
        EXPECT_TRUE(Has) << Names[K] << " has no variable: " << Shown;
      }
      if (Has) {
        EXPECT_GE(Ref.Variables().IndexOf(Names[K]), 0) << Names[K] << " has a variable the passes leave none: " << Shown;
      }
    }
    PassesStay();
  }
  EXPECT_GT(Compared, 400);
  EXPECT_GT(Circles, 100);
  EXPECT_GT(Unsettled, 100);
  EXPECT_GT(ReadThemselves, 100);
}

TEST_F(DocTest, VariablesKeepValuesAndAddUnknownNames) {
  TVariables V;
  EXPECT_EQ(V.AddVar("a", 1), 0);
  EXPECT_EQ(V.AddVar("B", 2), 1);
  EXPECT_EQ(V.AddVar("A", 3), 0);
  EXPECT_EQ(V.Value("a"), 3);
  EXPECT_EQ(V.Value("nothing"), 0);
  V.SetVarValue(1, 4.5L);
  EXPECT_EQ(V.VarValue(1), 4.5L);
  V.Clear();
  EXPECT_EQ(V.Count(), 0);
}

// ---------------------------------------------------------------------------
// Evaluate

TEST_F(DocTest, PlainNumbersComeBackUnchanged) {
  TKelmDoc Doc;
  EXPECT_EQ(Doc.Evaluate("12.5"), "12.5");
  {
    SeparatorsGuard G(',', ';');
    EXPECT_EQ(Doc.Evaluate("12,5"), "12,5");
    EXPECT_EQ(Doc.Evaluate("12.5"), "12.5");
    // Computed values come back in the locale's form.
    EXPECT_EQ(Doc.Evaluate("5/2"), "2,5");
  }
  EXPECT_FALSE(IsPlainNumber(""));
  EXPECT_FALSE(IsPlainNumber("   "));
  EXPECT_TRUE(IsPlainNumber(" 12 "));
  EXPECT_FALSE(IsPlainNumber("12,5"));
}

TEST_F(DocTest, ExpressionsSeeTheVariables) {
  TKelmDoc Doc;
  Doc.SetVariable("DX", 1200);
  EXPECT_EQ(Doc.Evaluate("2*DX"), "2400");
  // Conditions written as comparisons give 1 or 0.
  EXPECT_EQ(Doc.Evaluate("DX > 1000"), "1");
  EXPECT_EQ(Doc.Evaluate("DX < 1000"), "0");
  EXPECT_EQ(Doc.Evaluate("1/3"), "0.333333333333333");
  // A name nothing defines is a variable of value 0, and stays.
  EXPECT_EQ(Doc.Evaluate("Unbekannt + 1"), "1");
  EXPECT_GE(Doc.Variables().IndexOf("Unbekannt"), 0);
}

TEST_F(DocTest, FailuresGiveTheEmptyText) {
  TKelmDoc Doc;
  for (const char* T : {"NoSuchFunction(1)", "2 *", "(", "'text' * 2"})
    EXPECT_EQ(Doc.Evaluate(T), "") << T;
}

TEST_F(DocTest, UnitsAreReplacedAfterANumberThatStandsAlone) {
  struct Case {
    const char* In;
    const char* Out;
  } Cases[] = {{"10 mm", "10 *1"},
               {"10mm+2", "10*1+2"},
               {"2.5mm", "2.5*1"},
               {"(3 mm)", "(3 *1)"},
               {"mm", "mm"},
               {"MM", "mm"},
               {"X2mm", "X2mm"},
               {"L1mm + 1", "L1mm + 1"},
               {"10 mmx", "10 mmx"}};
  for (const Case& C : Cases) EXPECT_EQ(SubstituteUnit(C.In, "mm", "1"), C.Out) << C.In;
  EXPECT_EQ(SubstituteUnit("2 in", "in", ""), "2 *in");
}

TEST_F(DocTest, UserUnitsComeFromUnitsDef) {
  WriteFile("UNITS.DEF", "zoll=25.4\r\ncm=10\r\n");
  KnownUnits.reset();
  const TLengUnitEvent SavedMain = nullptr;
  InitKelmDocs();
  ASSERT_EQ(KnownUnits->Count(), 2);
  {
    TKelmDoc Doc;
    EXPECT_EQ(Doc.Evaluate("2 zoll"), "50.8");
    EXPECT_EQ(Doc.Evaluate("1 zoll + 2cm"), "45.4");
    // The name alone is a variable.
    EXPECT_EQ(Doc.Evaluate("zoll"), "0");
    Doc.SetVariable("L1cm", 7);
    EXPECT_EQ(Doc.Evaluate("L1cm*2"), "14");
  }
  DoneKelmDocs();
  EXPECT_EQ(KnownUnits, nullptr);
  KnownUnits = std::make_unique<TStringList>();
}

TEST_F(DocTest, TheFunctionsScriptLendsItsRoutines) {
  SystemRec.FuncFile = WriteFile("KelmFunc.PAS",
                                 "function Doppelt(X: Extended): Extended;\r\n"
                                 "begin\r\n  Result := 2 * X;\r\nend;\r\n");
  TKelmDoc Doc;
  EXPECT_EQ(Doc.Evaluate("Doppelt(21)"), "42");
  TStringList Other;
  Other.Add("function Dreifach(X: Extended): Extended; begin Result := 3 * X; end;");
  Doc.SetFunctions(Other);
  EXPECT_EQ(Doc.Evaluate("Dreifach(2)"), "6");
  EXPECT_EQ(Doc.Evaluate("Doppelt(21)"), "");
}

// A routine of the functions script that a formula calls and that does not
// end is stopped: the formulas calling it give no number, as failing ones
// do, the stop is told once in a recalculation that meets it in several
// formulas, and then it fails at once until the functions are set again.
// Routines that end give their values as before.
TEST_F(DocTest, AnEndlessRoutineInAFormulaIsStoppedAndToldOnce) {
  test::THangGuard Guard("a formula calling an endless routine");
  TKelmDoc Doc;
  EXPECT_EQ(Doc.EvalScripter().RoutineTimeLimit(), std::chrono::seconds(kFormulaRoutineSeconds));
  // A shorter limit keeps the test short.
  const auto Limit = std::chrono::milliseconds(300);
  Doc.EvalScripter().SetRoutineTimeLimit(Limit);
  std::vector<std::string> Told;
  Doc.OnRoutineStopped = [&](TKelmDoc* Sender, const std::string& M) {
    EXPECT_EQ(Sender, &Doc);
    Told.push_back(M);
  };
  TStringList F;
  F.Add("function Endlos: Double; begin while True do ; Result := 800; end;");
  F.Add("function Breite(N: Integer): Double; var K: Integer;");
  F.Add("begin Result := 0; for K := 1 to N do Result := Result + 0.5; end;");
  Doc.SetFunctions(F);
  Doc.ItemPanel()->Dim()->SetVektor(Vektor(716, 400, 19));
  Doc.Params()->Add("A=Endlos/2");
  Doc.Params()->Add("B=Endlos+DX");
  Doc.Params()->Add("C=Breite(1600)");
  Doc.PanelChanged();
  ASSERT_EQ(Told.size(), 1u);
  EXPECT_EQ(Told[0], Format(TextLookup("routine_stopped"), {std::string("Endlos"), Int64(kFormulaRoutineSeconds)}));
  EXPECT_EQ(Doc.Variables().IndexOf("A"), -1);
  EXPECT_EQ(Doc.Variables().IndexOf("B"), -1);
  EXPECT_EQ(Doc.Variable("C"), 800);
  // Asked again, it fails at once, untold.
  const auto Again = std::chrono::steady_clock::now();
  EXPECT_EQ(Doc.Evaluate("Endlos"), "");
  EXPECT_LT(std::chrono::steady_clock::now() - Again, Limit);
  Doc.PanelChanged();
  EXPECT_EQ(Told.size(), 1u);
  EXPECT_EQ(Doc.Evaluate("Breite(2)"), "1");
  // Set again, the functions are tried again; mended, the routine gives its
  // value.
  Doc.SetFunctions(F);
  EXPECT_EQ(Doc.Evaluate("Endlos"), "");
  EXPECT_EQ(Told.size(), 2u);
  F.SetString(0, "function Endlos: Double; begin Result := 800; end;");
  Doc.SetFunctions(F);
  Doc.PanelChanged();
  EXPECT_EQ(Doc.Variable("A"), 400);
  EXPECT_EQ(Doc.Variable("B"), 1516);
  EXPECT_EQ(Told.size(), 2u);
}

TEST_F(DocTest, TheRootAndEditedItemsEvaluateThroughTheDocument) {
  TKelmDoc Doc;
  Doc.SetVariable("Tiefe", 12);
  auto* D = static_cast<TItemBohrung*>(Doc.CreateItem(TItemBohrung::ClassItemId()));
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(Doc.EdItem(), D);
  EXPECT_EQ(Doc.AktItem(), D);
  D->Depth()->SetExpression("Tiefe/2");
  EXPECT_EQ(D->Depth()->Value(), 6);
  Doc.AddItem(D);
  Doc.SetEdItem(nullptr);
  D->Depth()->SetExpression("Tiefe*2");
  EXPECT_EQ(D->Depth()->Value(), 24);
  EXPECT_EQ(Doc.CreateItem(9999), nullptr);
}

TEST_F(DocTest, MutatedGlobalsUnitsAndFunctionsNeverBreakTheDocument) {
  const std::string Globals = "A := 5 // five\r\nB = A*2\r\nDX=1500\r\nDY = B*40\r\nQ\r\n";
  const std::string Units = "mm=1\r\nzoll=25.4\r\ncm=10\r\n";
  const std::string Functions =
      "function Doppelt(X: Extended): Extended;\r\nbegin\r\n  Result := 2 * X;\r\nend;\r\n";
  test::TMutator M(25);
  auto Run = [&](const std::string& G, const std::string& U, const std::string& F) {
    SystemRec.GlobFile = WriteFile("KELMORA.GLB", G);
    SystemRec.FuncFile = WriteFile("KelmFunc.PAS", F);
    WriteFile("UNITS.DEF", U);
    KnownUnits.reset();
    InitKelmDocs();
    TKelmDoc Doc;
    Doc.PanelChanged();
    for (const char* T : {"2 zoll + 3cm", "Doppelt(A) + B", "DX*DY", "10mm"}) (void)Doc.Evaluate(T);
    Doc.UpdateParams();
    DoneKelmDocs();
  };
  for (int I = 0; I < 60; ++I) {
    test::ExpectCleanAnswer("globals", I, M.MutateText(Globals),
                            [&](const std::string& G) { Run(G, Units, Functions); });
    test::ExpectCleanAnswer("units", I, M.MutateText(Units),
                            [&](const std::string& U) { Run(Globals, U, Functions); });
    test::ExpectCleanAnswer("functions", I, M.MutateText(Functions),
                            [&](const std::string& F) { Run(Globals, Units, F); });
  }
  KnownUnits = std::make_unique<TStringList>();
}

// ---------------------------------------------------------------------------
// Change protocol, view and drawing

TEST_F(DocTest, PanelChangedRunsOnceAtTheOutermostEndWithModifiedKept) {
  TKelmDoc Doc;
  int Panels = 0, Displays = 0;
  Doc.OnPanelChanged = [&](TPersistent* S) {
    EXPECT_EQ(S, &Doc);
    ++Panels;
    Doc.PanelChanged();  // ignored while it runs
  };
  Doc.OnDisplayChanged = [&](TPersistent*) { ++Displays; };
  Doc.BeginUpdate();
  Doc.BeginUpdate();
  Doc.PanelChanged();
  Doc.DisplayChanged();
  Doc.EndUpdate();
  EXPECT_EQ(Panels, 0);
  EXPECT_FALSE(Doc.Modified());
  Doc.EndUpdate();
  EXPECT_EQ(Panels, 1);
  EXPECT_EQ(Displays, 1);
  EXPECT_FALSE(Doc.Modified());
  // A direct PanelChanged marks the document changed.
  Doc.PanelChanged();
  EXPECT_TRUE(Doc.Modified());
  // The display switches keep Modified as it was.
  Doc.SetModified(false);
  Doc.SetDoDrawOrigin(true);
  Doc.SetShowTraverse(false);
  Doc.SetShowSaugerPos(true);
  Doc.SetShowSauger(false);
  EXPECT_FALSE(Doc.Modified());
  EXPECT_EQ(Doc.ItemPanel()->DoDrawOrigin(), 1);
  EXPECT_EQ(Doc.ItemPlatte()->ShowTraverse, 0);
}

TEST_F(DocTest, EventsReachTheirHoldersWithTheRightSender) {
  TKelmDoc Doc;
  TSelectList* CountSender = nullptr;
  Doc.OnSelectedCountChanged = [&](TSelectList* S) { CountSender = S; };
  int Layers = 0, Structure = 0;
  Doc.OnLayersChanged = [&](TPersistent*) { ++Layers; };
  Doc.OnStructureChanged = [&](TPersistent*) { ++Structure; };
  auto D = NewItem<TItemBohrung>(nullptr);
  TItemBohrung* Raw = D.get();
  Doc.AddItem(D.release());
  Doc.SelectItem(Raw);
  EXPECT_EQ(CountSender, &Doc.SelectList());
  EXPECT_EQ(Doc.AktItem(), Raw);
  // Structure events fire inside an update too.
  Doc.BeginUpdate();
  Doc.StructureChanged();
  Doc.EndUpdate();
  EXPECT_EQ(Structure, 2);
  Doc.ClearData();
  EXPECT_EQ(Layers, 1);
  EXPECT_EQ(Doc.AktItem(), nullptr);
  EXPECT_EQ(Doc.ItemPlatte()->Count(), 0);
  EXPECT_FALSE(Doc.Modified());
}

TEST_F(DocTest, DisplayChangedIsSilentWhileDrawing) {
  TKelmDoc Doc;
  int Displays = 0;
  Doc.OnDisplayChanged = [&](TPersistent*) { ++Displays; };
  TRecordingCanvas Canvas;
  auto D = NewItem<TItemBohrung>(nullptr);
  TItemBohrung* Raw = D.get();
  Doc.AddItem(D.release());
  Displays = 0;
  Doc.OnDisplayChanged = [&](TPersistent*) {
    ++Displays;
    EXPECT_FALSE(Doc.Drawing());
  };
  Doc.SetEdItem(Raw);
  Doc.Draw(Canvas, 400, 300);
  EXPECT_FALSE(Doc.Drawing());
  EXPECT_EQ(Doc.RealWorld().ScreenWidth(), 400);
  EXPECT_GT(Canvas.Calls.size(), 0u);
  Doc.SetEdItem(nullptr);
}

TEST_F(DocTest, OffsetFollowsTheStopAndTheEdgeModes) {
  TKelmDoc Doc;
  DefPanelPos = Vektor(7, 8, 9);
  EXPECT_EQ(Str(Doc.CalcOffset()), Str(Vektor(7, 8, 9)));
  DefPanelPos = TVektor();
  Doc.ItemPanel()->Dim()->SetVektor(Vektor(600, 400, 19));
  Doc.ItemPanel()->Ofs()->SetVektor(Vektor(10, 20, 0));
  Doc.SetPosUseIt(true);
  Doc.SetPosVektor(Vektor(1000, 50, 3));
  struct Case {
    Integer X, Y;
    TVektor Want;
  } Cases[] = {{0, 0, Vektor(1010, 70, 3)},
               {1, 1, Vektor(1300, -150, 3)},
               {2, 2, Vektor(1000 - 10 - 600, 50 - 20 - 400, 3)},
               {5, 5, Vektor(1000, 50, 3)}};
  for (const Case& C : Cases) {
    Doc.ItemPanel()->SetPosEdgeX(C.X);
    Doc.ItemPanel()->SetPosEdgeY(C.Y);
    EXPECT_EQ(Str(Doc.CalcOffset()), Str(C.Want)) << C.X;
  }
}

TEST_F(DocTest, TheViewShowsTheProjectedPanelScaled) {
  TKelmDoc Doc;
  Doc.ItemPanel()->Dim()->SetVektor(Vektor(600, 400, 19));
  Doc.SetPosUseIt(true);
  Doc.SetPosVektor(Vektor(1000, 50, 0));
  SystemRec.Scaling = 80;
  Doc.CalcScale();
  TFRect L = Doc.RealWorld().WorldLimits();
  EXPECT_NEAR(static_cast<double>(L.Min.x), 923.8125, 1e-9);
  EXPECT_NEAR(static_cast<double>(L.Max.x), 1685.6875, 1e-9);
  EXPECT_NEAR(static_cast<double>(L.Min.y), -10.6875, 1e-9);
  EXPECT_NEAR(static_cast<double>(L.Max.y), 501.1875, 1e-9);
  SystemRec.Scaling = 100;
  Doc.CalcScale();
  L = Doc.RealWorld().WorldLimits();
  EXPECT_NEAR(static_cast<double>(L.Min.x), 1000, 1e-9);
  EXPECT_NEAR(static_cast<double>(L.Max.x), 1609.5, 1e-9);
  EXPECT_NEAR(static_cast<double>(L.Min.y), 40.5, 1e-9);
  EXPECT_NEAR(static_cast<double>(L.Max.y), 450, 1e-9);
  bool Asked = false;
  Doc.OnCalcScale = [&](TKelmDoc* S, TRealWorld* RW, const TFRect& R) {
    Asked = S == &Doc && RW == &Doc.RealWorld() && R.Max.x == 1600;
  };
  Doc.CalcScale();
  EXPECT_TRUE(Asked);
}

TEST_F(DocTest, NamesOfTheProgram) {
  TKelmDoc Doc;
  EXPECT_EQ(Doc.NCFileName(), "NoName");
  Doc.SetAktFile("C:\\Platten\\Tisch.LDF");
  EXPECT_EQ(Doc.NCFileName(), "Tisch");
  Doc.SetNCFileName("Eigen");
  EXPECT_EQ(Doc.NCFileName(), "Eigen");
}

TEST_F(DocTest, TheLengthUnitTellsItsObserversAfterStartUp) {
  InitKelmDocs();
  int Updates = 0;
  auto* Obs = new TUnitUpdateObj;
  Obs->OnUpdate = [&](TPersistent* S) {
    EXPECT_EQ(S, &MainLengUnit());
    ++Updates;
  };
  MainLengUnit().SetUnitId(1);
  EXPECT_EQ(Updates, 1);
  MainLengUnit().SetUnitId(0);
  EXPECT_EQ(Updates, 2);
  DoneKelmDocs();
  MainLengUnit().SetUnitId(1);
  EXPECT_EQ(Updates, 2);
  MainLengUnit().SetUnitId(0);
  delete Obs;
  KnownUnits = std::make_unique<TStringList>();
}

// ---------------------------------------------------------------------------
// Machine program

// The demo machine written by the test writer, the real NC kinds and items,
// the worker; a document of 600 x 400 x 19 placed inside the machine range.
class DocGenerationTest : public nctest::NcFixture {
protected:
  void SetUp() override {
    NcFixture::SetUp();
    InitObjectIdMap();
    RegisterKonturClasses();
    PanelRec = TPanelRec();
    ClearNcKinds();
    RegisterNcElementKinds();
    RegisterNcContourKinds();
    RegisterNcDrillKinds();
    RegisterNcSpecialKinds();
    RegisterNcPocketKinds();
    InitItemSubsystem();
    InitNcGenThr();
    PumpMainThreadQueue();
    SavedShow = ShowJobError;
    ShowJobError = [this](const std::string& M) { Shown.push_back(M); };
    TTestWriter::BeginProgramHook() = nullptr;
    Doc = std::make_unique<TKelmDoc>();
    Doc->ItemPanel()->Ofs()->SetVektor(Vektor(300, 300, 0));
    Doc->OnNotifyGeneration = [this](TKelmDoc*, bool On) {
      OnMain = OnMain && std::this_thread::get_id() == Main;
      Events.push_back(On ? "start" : "end");
      if (On) ++Runs;
    };
    Doc->OnNCCodeChanged = [this](TPersistent*) { Events.push_back("code"); };
    Doc->OnNCInvalid = [this](TPersistent*) { ++Invalids; };
  }
  void TearDown() override {
    // A test that stopped early (a failed assertion) leaves no run held:
    // the worker is joined below.
    Release = true;
    Doc.reset();
    PumpMainThreadQueue();
    DoneNcGenThr();
    TTestWriter::BeginProgramHook() = nullptr;
    PumpMainThreadQueue();
    DoneItemSubsystem();
    ShowJobError = SavedShow;
    PanelRec = TPanelRec();
    NcFixture::TearDown();
  }

  // A vertical drilling at (X, Y) of the diameter, 10 deep.
  TItemBohrung* Drill(Extended X, Extended Y, Extended Diameter) {
    auto D = NewItem<TItemBohrung>(nullptr);
    D->Pos()->PosX()->SetPosRef(0, static_cast<Double>(X), "");
    D->Pos()->PosY()->SetPosRef(0, static_cast<Double>(Y), "");
    D->Depth()->SetValue(10);
    D->Diameter()->SetValue(static_cast<Double>(Diameter));
    TItemBohrung* Raw = D.get();
    Doc->AddItem(D.release());
    return Raw;
  }

  void Contour() {
    TItemKontur* K = test::AddPath(*Doc->ItemPlatte());
    K->Tooltype()->SetValue(1);
    test::AddLine(*K, Vektor(100, 100, 5), Vektor(300, 100, 5));
    test::AddLine(*K, Vektor(300, 100, 5), Vektor(300, 200, 5));
    K->StartRef()->PosZ()->SetValue(5);
  }

  // Runs the main-thread queue until the document has no job.
  bool WaitIdle() {
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Doc->GeneratorJob() || (NcWorker() && NcWorker()->QueuedCount() > 0)) {
      PumpMainThreadQueue();
      if (std::chrono::steady_clock::now() > End) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PumpMainThreadQueue();
    return true;
  }

  // Holds every run of the demo machine at its start, on the thread that
  // writes it, until Leave answers true or Release is set.
  void HoldRuns(std::function<bool()> Leave = [] { return false; }) {
    TTestWriter::BeginProgramHook() = [this, Leave](TTestWriter& W) {
      if (W.Section() != "DEMO840D") return;
      ++Held;
      while (!Release && !Leave()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
  }
  // Runs the main-thread queue until a run is held.
  void WaitHeld() {
    while (Held.load() == 0) {
      PumpMainThreadQueue();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Leaves once a machine change waits for the worker, a little later, so
  // that the run goes on writing with its machine meanwhile.
  static bool ChangeWaits() {
    if (!NcStartsHeld()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
  }

  std::unique_ptr<TKelmDoc> Doc;
  std::atomic<int> Held{0};
  std::atomic<bool> Release{false};
  std::vector<std::string> Events;
  std::vector<std::string> Shown;
  std::function<void(const std::string&)> SavedShow;
  int Runs = 0;
  int Invalids = 0;
  bool OnMain = true;
  const std::thread::id Main = std::this_thread::get_id();
};

TEST_F(DocGenerationTest, TenChangesInOneUpdateGiveOneRun) {
  UseNcThreads = false;
  Doc->SetAutoGenerate(true);
  EXPECT_EQ(Runs, 1);
  Runs = 0;
  Doc->BeginUpdate();
  for (int I = 0; I < 10; ++I) {
    Drill(50 + I * 10, 100, 8);
    Doc->SetModified(true);
  }
  EXPECT_EQ(Runs, 0);
  Doc->EndUpdate();
  EXPECT_EQ(Runs, 1);
  EXPECT_FALSE(Doc->NcInvalid());
  EXPECT_TRUE(Doc->Modified());
}

TEST_F(DocGenerationTest, WithoutAutomaticGenerationOnlyTheInvalidNoticeFires) {
  UseNcThreads = false;
  Invalids = 0;
  Drill(50, 100, 8);
  Doc->SetModified(true);
  EXPECT_EQ(Runs, 0);
  EXPECT_GE(Invalids, 1);
  EXPECT_TRUE(Doc->NcInvalid());
  Doc->GenerateProgram();
  EXPECT_EQ(Runs, 1);
  EXPECT_FALSE(Doc->NcInvalid());
  EXPECT_EQ(Events, (std::vector<std::string>{"start", "end", "code"}));
}

TEST_F(DocGenerationTest, InlineAndOnTheWorkerTheProgramIsWrittenAndErrorsArriveInOrder) {
  for (bool Worker : {false, true}) {
    SCOPED_TRACE(Worker ? "worker" : "inline");
    Doc->ClearData();
    Doc->ItemPanel()->Ofs()->SetVektor(Vektor(300, 300, 0));
    UseNcThreads = Worker;
    Events.clear();
    TItemBohrung* Good = Drill(50, 100, 8);
    TItemBohrung* Bad = Drill(150, 100, 77);
    Contour();
    std::vector<std::string> Seen;
    Doc->OnDisplayChanged = nullptr;
    // The item error arrives before the completion, both in the main thread.
    Doc->OnNCCodeChanged = [&](TPersistent*) {
      Seen.push_back(Bad->ItemError() != 0 && std::this_thread::get_id() == Main ? "code after error"
                                                                                : "code");
    };
    Doc->SetNCFileName(Worker ? "WORKER" : "INLINE");
    Writer()->ClearCalls();
    Doc->GenerateProgram();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(OnMain);
    EXPECT_FALSE(Doc->Generating());
    EXPECT_EQ(Doc->ItemPanel()->ItemError(), 1);
    EXPECT_TRUE(Doc->HasErrors());
    EXPECT_EQ(Good->ItemError(), 0);
    EXPECT_NE(Bad->ItemError(), 0);
    EXPECT_EQ(Seen, std::vector<std::string>{"code after error"});
    EXPECT_EQ(fs::path(ResolvePath(Doc->LastNcTextName())).filename().string().substr(0, 6),
              Worker ? "WORKER" : "INLINE");
    EXPECT_TRUE(fs::exists(ResolvePath(Doc->LastNcTextName())));
    // Both drillings and the contour reached the machine; the one without a
    // tool was reported and left out.
    EXPECT_EQ(Writer()->CallsOf("BeginProgram").size(), 1u);
    EXPECT_FALSE(Writer()->CallsOf("WriteApproach").empty());
    // The next run starts with the errors cleared.
    Doc->GeneratorError(Bad->Id(), 0, 0);
    Doc->ClearErrors();
    EXPECT_EQ(Bad->ItemError(), 0);
    EXPECT_FALSE(Doc->HasErrors());
  }
}

TEST_F(DocGenerationTest, ErrorReportsForUnknownObjectsAreIgnored) {
  auto* Other = new TChangingObject;
  Doc->GeneratorError(0, 0, 4);
  Doc->GeneratorError(Other->Id(), 0, 4);
  Doc->GeneratorError(LastObjectId() + 1000, 0, 4);
  EXPECT_FALSE(Doc->HasErrors());
  delete Other;
}

TEST_F(DocGenerationTest, AChangeDuringARunGivesExactlyOneMore) {
  UseNcThreads = true;
  Drill(50, 100, 8);
  HoldRuns();
  Doc->SetAutoGenerate(true);
  WaitHeld();
  for (int I = 0; I < 3; ++I) Doc->SetModified(true);
  EXPECT_EQ(Runs, 1);
  Release = true;
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Runs, 2);
  EXPECT_FALSE(Doc->NcInvalid());
  EXPECT_EQ(Events, (std::vector<std::string>{"start", "end", "start", "end", "code"}));
}

// A refused run leaves the document without a program: the one an earlier
// run wrote under another name is no longer the document's program; it
// stays where it is, away from where the refused run was writing.
TEST_F(DocGenerationTest, AFailedRunStaysInvalidDropsTheOldProgramAndIsNotRepeated) {
  UseNcThreads = false;
  Drill(50, 100, 8);
  Doc->GenerateProgram();
  const std::string Old = Doc->LastNcTextName();
  ASSERT_FALSE(Old.empty());
  ASSERT_TRUE(FileExists(Old));
  Doc->SetNCFileName("FAILS");
  Runs = 0;
  TTestWriter::BeginProgramHook() = [](TTestWriter&) { throw ENcError("the control refuses"); };
  Doc->SetAutoGenerate(true);
  EXPECT_EQ(Runs, 1);
  EXPECT_TRUE(Doc->NcInvalid());
  EXPECT_EQ(Doc->LastNcTextName(), "");
  EXPECT_TRUE(FileExists(Old));
  EXPECT_FALSE(Shown.empty());
  TTestWriter::BeginProgramHook() = nullptr;
  PumpMainThreadQueue();
  EXPECT_EQ(Runs, 1);
  Doc->SetModified(true);
  EXPECT_EQ(Runs, 2);
  EXPECT_FALSE(Doc->NcInvalid());
  EXPECT_NE(Doc->LastNcTextName(), Old);
}

// The program of an earlier run under the same name, with its cup lines:
// a run refused on the way (the writer finds a feed of 0) removes the file
// and leaves the document without a program, inline and on the worker, and
// announces no new program (the job list would save the refused one). The
// next run that is not refused writes it again.
TEST_F(DocGenerationTest, ARefusedRunRemovesTheProgramAnEarlierRunLeftUnderItsName) {
  const std::string Refusal = "The feed of tool 18 \"H10 L\" on place 3 resolves to 0: no program is written";
  for (bool Worker : {false, true}) {
    SCOPED_TRACE(Worker ? "worker" : "inline");
    UseNcThreads = Worker;
    Doc->ClearData();
    Doc->ItemPanel()->Ofs()->SetVektor(Vektor(300, 300, 0));
    Drill(50, 100, 8);
    Doc->SetNCFileName("STALE");
    Doc->GenerateProgram();
    ASSERT_TRUE(WaitIdle());
    const std::string Old = Doc->LastNcTextName();
    ASSERT_TRUE(FileExists(Old)) << Old;
    Doc->SaugerPosProg().Add("CUP 100 200");

    Shown.clear();
    Events.clear();
    TTestWriter::BeginProgramHook() = [&](TTestWriter&) { throw ENcError(Refusal); };
    Doc->GenerateProgram();
    ASSERT_TRUE(WaitIdle());
    TTestWriter::BeginProgramHook() = nullptr;
    EXPECT_EQ(Shown, std::vector<std::string>{Refusal});
    EXPECT_EQ(Events, (std::vector<std::string>{"start", "end"}));
    EXPECT_EQ(Doc->LastNcTextName(), "");
    EXPECT_FALSE(FileExists(Old));
    EXPECT_EQ(Doc->SaugerPosProg().Count(), 0);

    Doc->GenerateProgram();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Doc->LastNcTextName(), Old);
    EXPECT_TRUE(FileExists(Old));
  }
}

TEST_F(DocGenerationTest, WithoutAMachineNothingRunsAndTheProgramStaysInvalid) {
  UseNcThreads = false;
  SelectMachine("");
  ASSERT_EQ(CurrentMachine(), nullptr);
  Doc->SetAutoGenerate(true);
  Doc->SetModified(true);
  EXPECT_EQ(Runs, 0);
  EXPECT_TRUE(Shown.empty());
  EXPECT_TRUE(Doc->NcInvalid());
  Doc->GenerateProgram();
  EXPECT_EQ(Runs, 0);
  EXPECT_EQ(Shown.size(), 1u);
  EXPECT_TRUE(Doc->NcInvalid());
}

TEST_F(DocGenerationTest, SelectingAnotherMachineStopsTheJobAndWaitsForTheWorker) {
  UseNcThreads = true;
  Drill(50, 100, 8);
  HoldRuns(ChangeWaits);
  Doc->SetAutoGenerate(true);
  WaitHeld();
  SelectMachine("NOPLACE");
  EXPECT_EQ(Doc->GeneratorJob(), nullptr);
  EXPECT_FALSE(Doc->Generating());
  EXPECT_TRUE(Doc->NcInvalid());
  EXPECT_EQ(Runs, 1);
  ASSERT_NE(Writer(), nullptr);
  EXPECT_EQ(Writer()->Section(), "NOPLACE");
  Writer()->ClearCalls();
  Doc->SetModified(true);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Runs, 2);
  EXPECT_FALSE(Writer()->CallsOf("BeginProgram").empty());
}

TEST_F(DocGenerationTest, ADestroyedDocumentHearsNothingFromItsJob) {
  UseNcThreads = true;
  Drill(50, 100, 8);
  HoldRuns();
  Doc->SetAutoGenerate(true);
  WaitHeld();
  Doc.reset();
  Release = true;
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (NcWorker()->QueuedCount() > 0 && std::chrono::steady_clock::now() < End) {
    PumpMainThreadQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  PumpMainThreadQueue();
  EXPECT_EQ(NcWorker()->QueuedCount(), 0u);
  EXPECT_EQ(Events, std::vector<std::string>{"start"});
}

TEST_F(DocGenerationTest, AJobFreedByTheWorkersShutDownIsForgotten) {
  UseNcThreads = true;
  Drill(50, 100, 8);
  HoldRuns();
  Doc->SetAutoGenerate(true);
  WaitHeld();
  ASSERT_NE(Doc->GeneratorJob(), nullptr);
  Release = true;
  DoneNcGenThr();
  EXPECT_EQ(Doc->GeneratorJob(), nullptr);
  Doc->StopGenerator();
  Doc.reset();
}

TEST_F(DocGenerationTest, ReloadingTheWorkListWaitsForTheRunningJob) {
  UseNcThreads = true;
  Drill(50, 100, 8);
  std::atomic<bool> Writing{true};
  HoldRuns([&] {
    if (!ChangeWaits()) return false;
    Writing = false;
    return true;
  });
  Doc->SetAutoGenerate(true);
  WaitHeld();
  ReloadMultiTools();
  EXPECT_FALSE(Writing.load());
  EXPECT_FALSE(CurrentMachine()->Busy());
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Runs, 1);
  EXPECT_FALSE(Doc->NcInvalid());
}


// ---------------------------------------------------------------------------
// Loading and saving by file kind

// Imports through the program-wide importer by a scripted answer.
class TScriptedImporter : public IImporter {
public:
  std::function<std::unique_ptr<TPersistent>(std::string&)> Answer;
  std::unique_ptr<TPersistent> Import(std::string& FileName) override { return Answer(FileName); }
};

// A panel of 600 x 400 x 19 with one drilling at (X, 50).
std::unique_ptr<TItemPlatte> PanelWithDrilling(Extended X) {
  auto P = NewItem<TItemPlatte>(nullptr);
  P->SetSize(600, 400, 19);
  auto D = NewItem<TItemBohrung>(P.get());
  D->Pos()->PosX()->SetPosRef(0, static_cast<Double>(X), "");
  D->Pos()->PosY()->SetPosRef(0, 50, "");
  D->Depth()->SetValue(10);
  P->AddElement(std::move(D));
  return P;
}

class DocFileTest : public DocTest {
protected:
  void SetUp() override {
    DocTest::SetUp();
    SavedImporter = Importer;
    SavedDxfType = FDxfType;
    SavedMinHeight = FDxfMinHeight;
    FDxfType = 0;
    FDxfMinHeight = 0;
    auto I = std::make_shared<TScriptedImporter>();
    I->Answer = [](std::string&) -> std::unique_ptr<TPersistent> { return PanelWithDrilling(70); };
    Wdx = I.get();
    Importer = I;
    InitAlphaCAM();
    // A panel document, a drawing and a machine-code file of one drilling.
    {
      TKelmDoc Src;
      Src.SetItemPlatte(PanelWithDrilling(50));
      Src.ItemPlatte()->Params().Add("L=1");
      Src.SaveToFile(Path("a.LDF"));
      Src.SaveToFile(Path("a.DXF"));
    }
    WriteFile("a.KLW", ";#panel x600 y400 z19\r\nG0 X0\r\n");
    WriteFile("a.WDX", "");
  }
  void TearDown() override {
    DoneAlphaCAM();
    Importer = SavedImporter;
    FDxfType = SavedDxfType;
    FDxfMinHeight = SavedMinHeight;
    DocTest::TearDown();
  }
  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }
  static int Elements(TKelmDoc& D) { return D.ItemPlatte()->Elements().Count(); }

  TScriptedImporter* Wdx = nullptr;
  std::shared_ptr<IImporter> SavedImporter;
  Integer SavedDxfType = 0;
  Extended SavedMinHeight = 0;
};

TEST_F(DocFileTest, EveryKindLoadsInsertsAndSavesAsListed) {
  struct Case {
    const char* Name;
    int LoadFilter;    // after LoadFromFile, 9 = unchanged
    bool Loads;        // the file replaces the document
    int InsertFilter;  // after InsertFromFile, 9 = unchanged, -1 raises
    int Inserted;      // elements the insert adds to a panel of one drilling
    int SaveFilter;    // after SaveToFile, -1 raises
  };
  const Case Cases[] = {
      {"a.LDF", 1, true, 1, 1, 1},   {"a.dxf", 2, true, 2, 1, 2},  {"a.WDX", 3, true, 3, 1, -1},
      {"a.KLW", 9, true, 9, 1, -1},  {"a.FLA", 4, false, -1, 0, -1}, {"a.CNC", 9, false, 5, 0, -1},
      {"a.CSV", 9, false, -1, 0, -1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TKelmDoc Doc;
    Doc.SetUseUndo(true);
    Doc.AddItem(NewItem<TItemBohrung>(nullptr).release());
    SystemRec.LastFilter = 9;
    Doc.LoadFromFile(Path(C.Name));
    EXPECT_EQ(SystemRec.LastFilter, C.LoadFilter);
    if (C.Loads) {
      EXPECT_EQ(Doc.AktFile().empty(), false);
      EXPECT_FALSE(Doc.Modified());
      EXPECT_TRUE(Doc.UndoList().IsEmpty());
      EXPECT_EQ(Doc.ItemPanel()->DX(), 600);
      EXPECT_EQ(Elements(Doc), 1);
    } else {
      EXPECT_EQ(Doc.AktFile(), "");
      EXPECT_EQ(Elements(Doc), 1);
    }

    TKelmDoc Ins;
    Ins.SetUseUndo(true);
    Ins.AddItem(NewItem<TItemBohrung>(nullptr).release());
    Ins.SetModified(false);
    SystemRec.LastFilter = 9;
    if (C.InsertFilter < 0) {
      EXPECT_THROW(Ins.InsertFromFile(Path(C.Name), false), EUnknownFileType);
    } else {
      Ins.InsertFromFile(Path(C.Name), false);
      EXPECT_EQ(SystemRec.LastFilter, C.InsertFilter);
    }
    // KLW always comes as a group.
    EXPECT_EQ(Elements(Ins), 1 + C.Inserted);
    EXPECT_EQ(Ins.Modified(), C.Inserted > 0);
    EXPECT_EQ(Ins.AktFile(), "");

    SystemRec.LastFilter = 9;
    const std::string Out = Path(std::string("out") + ExtractFileExt(C.Name));
    if (C.SaveFilter < 0) {
      EXPECT_THROW(Ins.SaveToFile(Out), EUnknownFileType);
      EXPECT_FALSE(FileExists(Out));
    } else {
      Ins.SaveToFile(Out);
      EXPECT_EQ(SystemRec.LastFilter, C.SaveFilter);
      EXPECT_TRUE(FileExists(Out));
    }
  }
}

TEST_F(DocFileTest, UnknownKindsRaiseAndLeaveTheDocument) {
  TKelmDoc Doc;
  Doc.LoadFromFile(Path("a.LDF"));
  const TItemPlatte* Root = Doc.ItemPlatte();
  for (const std::string N : {"a", "a.xyz"}) {
    try {
      Doc.LoadFromFile(Path(N));
      ADD_FAILURE() << N;
    } catch (const Exception& E) {
      EXPECT_STREQ(E.what(), "unknown_filetype");
    }
    EXPECT_THROW(Doc.InsertFromFile(Path(N), false), EUnknownFileType);
    EXPECT_THROW(Doc.SaveToFile(Path(N)), EUnknownFileType);
  }
  EXPECT_EQ(Doc.ItemPlatte(), Root);
  EXPECT_EQ(Elements(Doc), 1);
  EXPECT_FALSE(Doc.Modified());
  // The single kind adds the extension itself.
  TKelmDoc Other;
  Other.LoadLDFFile(Path("a"), false, false);
  EXPECT_EQ(Other.AktFile(), Path("a.LDF"));
  EXPECT_EQ(Elements(Other), 1);
  EXPECT_TRUE(TKelmDoc::CanPreview("x.ldf"));
  EXPECT_TRUE(TKelmDoc::CanPreview("x.DXF"));
  EXPECT_FALSE(TKelmDoc::CanPreview("x.WDX"));
}

TEST_F(DocFileTest, InsertsAreOneUndoStep) {
  for (const char* N : {"a.LDF", "a.KLW"}) {
    SCOPED_TRACE(N);
    TKelmDoc Doc;
    Doc.SetUseUndo(true);
    Doc.InsertFromFile(Path(N), false);
    EXPECT_TRUE(Doc.Modified());
    EXPECT_EQ(Elements(Doc), 1);
    EXPECT_EQ(Doc.UndoList().Count(), 1);
    Doc.Undo();
    EXPECT_EQ(Elements(Doc), 0);
  }
  // KLW comes as a group whatever NewGroup says.
  TKelmDoc Doc;
  Doc.InsertFromFile(Path("a.KLW"), false);
  auto* G = dynamic_cast<TItemGruppe*>(Doc.ItemPlatte()->Elements().First());
  ASSERT_NE(G, nullptr);
  EXPECT_NE(dynamic_cast<TItemDIN*>(G->Elements().First()), nullptr);
  // An inserted panel document keeps the panel's own size.
  Doc.ItemPanel()->Dim()->SetVektor(Vektor(800, 500, 16));
  Doc.InsertFromFile(Path("a.LDF"), true);
  EXPECT_EQ(Doc.ItemPanel()->DX(), 800);
}

// Every item of the tree has the group it is in as its owner, so nothing of
// an inserted drawing points at the panel it was read into, which is freed.
void ExpectOwnedByTheirGroups(TItemGruppe& G, int& Count) {
  for (const auto& E : G.Elements().Nodes()) {
    ++Count;
    EXPECT_EQ(E->TBaseObject::GetParent(), &G) << E->ClassName() << " in " << G.ClassName();
    if (auto* Sub = dynamic_cast<TItemGruppe*>(E.get())) ExpectOwnedByTheirGroups(*Sub, Count);
  }
}

// A drawing whose INSERT places a block of a start circle and the four lines
// of a closed contour (the panel import chains them into one contour item).
std::string BlockWithClosedContour() {
  std::string T;
  auto G = [&T](int Code, const std::string& V) { T += std::to_string(Code) + "\r\n" + V + "\r\n"; };
  auto Line = [&](double X0, double Y0, double X1, double Y1, int Color, const char* Thick) {
    G(0, "LINE"); G(8, "5"); G(62, std::to_string(Color)); G(39, Thick);
    G(10, std::to_string(X0)); G(20, std::to_string(Y0)); G(30, "0");
    G(11, std::to_string(X1)); G(21, std::to_string(Y1)); G(31, "0");
  };
  G(0, "SECTION"); G(2, "BLOCKS");
  G(0, "BLOCK"); G(2, "K"); G(10, "0"); G(20, "0"); G(30, "0");
  G(0, "CIRCLE"); G(8, "5"); G(62, "2"); G(39, "-6"); G(10, "10"); G(20, "10"); G(30, "0"); G(40, "5");
  Line(10, 10, 110, 10, 1, "-6");
  Line(110, 60, 110, 10, 1, "-6");  // drawn backwards
  Line(110, 60, 10, 60, 1, "-6");
  Line(10, 60, 10, 10, 1, "-6");
  G(0, "ENDBLK"); G(0, "ENDSEC");
  G(0, "SECTION"); G(2, "ENTITIES");
  Line(0, 0, 600, 0, 7, "-19");
  Line(600, 0, 600, 400, 7, "-19");
  Line(600, 400, 0, 400, 7, "-19");
  Line(0, 400, 0, 0, 7, "-19");
  G(0, "INSERT"); G(2, "K"); G(10, "100"); G(20, "100"); G(30, "0");
  G(0, "ENDSEC"); G(0, "EOF");
  return T;
}

TEST_F(DocFileTest, ABlockWithAClosedContourLoadsAndInserts) {
  const std::string Name = WriteFile("k.dxf", BlockWithClosedContour());
  enum { Load, Insert, InsertGroup };
  for (int Way : {Load, Insert, InsertGroup}) {
    SCOPED_TRACE(Way);
    auto Doc = std::make_unique<TKelmDoc>();
    Doc->SetUseUndo(true);
    Doc->AddItem(NewItem<TItemBohrung>(Doc->ItemPlatte()).release());
    if (Way == Load)
      Doc->LoadFromFile(Name);
    else
      Doc->InsertFromFile(Name, Way == InsertGroup);
    TItemGruppe* Target = Doc->ItemPlatte();
    ASSERT_EQ(Elements(*Doc), Way == Load ? 1 : 2);
    if (Way == InsertGroup) {
      Target = dynamic_cast<TItemGruppe*>(Target->Elements().Items(1));
      ASSERT_NE(Target, nullptr);
      ASSERT_EQ(Target->Count(), 1);
    }
    auto* K = dynamic_cast<TItemKontur*>(Target->Elements().Items(Target->Count() - 1));
    ASSERT_NE(K, nullptr);
    ASSERT_EQ(K->Count(), 4);
    EXPECT_EQ(K->Side(), 0);
    int Count = 0;
    ExpectOwnedByTheirGroups(*Doc->ItemPlatte(), Count);
    EXPECT_EQ(Count, Way == Load ? 5 : Way == Insert ? 6 : 7);
    // Changing, taking out and freeing the contour's elements reaches only
    // living owners.
    auto* L = dynamic_cast<TItemLine*>(K->Elements().Items(0));
    ASSERT_NE(L, nullptr);
    L->Feed()->SetValue(40);
    L->P1()->PosX()->SetPosRef(0, 120, "");
    std::unique_ptr<TItemBase> Taken = K->DeleteElement(K->Elements().Items(3));
    Taken->Changed();
    Taken.reset();
    EXPECT_EQ(K->Count(), 3);
    if (Way != Load) {
      Doc->Undo();
      EXPECT_EQ(Elements(*Doc), 1);
    }
    Doc.reset();
  }
}

// Drawings that are refused at once, naming the file: one whose block
// inserts itself twice, one whose block of a long polyline is inserted as a
// large array, and files without a single section. The document stays as it
// was.
TEST_F(DocFileTest, RefusedDrawingsChangeNothing) {
  std::string Polyline = "0\r\nSECTION\r\n2\r\nBLOCKS\r\n0\r\nBLOCK\r\n2\r\nP\r\n0\r\nPOLYLINE\r\n8\r\n15\r\n"
                         "62\r\n1\r\n39\r\n-5\r\n66\r\n1\r\n";
  for (int K = 0; K < 100; ++K)
    Polyline += "0\r\nVERTEX\r\n10\r\n" + std::to_string(K) + "\r\n20\r\n" + std::to_string(K % 2) + "\r\n";
  Polyline += "0\r\nSEQEND\r\n0\r\nENDBLK\r\n0\r\nENDSEC\r\n0\r\nSECTION\r\n2\r\nENTITIES\r\n"
              "0\r\nINSERT\r\n2\r\nP\r\n70\r\n99\r\n71\r\n100\r\n44\r\n200\r\n45\r\n3\r\n"
              "0\r\nENDSEC\r\n0\r\nEOF\r\n";
  const struct {
    std::string Name;
    const char* Says;
  } Cases[] = {
      {std::string(KL_TEST_DATA) + "/nvdxf/self_insert_twice.dxf", "at block \"A\""},
      {WriteFile("polyline.dxf", Polyline), "at block \"P\""},
      {WriteFile("empty.dxf", ""), "no SECTION"},
      {WriteFile("text.dxf", "This is no DXF file.\n"), "no SECTION"},
      {WriteFile("bytes.dxf", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\x01", 18)), "no SECTION"},
  };
  TKelmDoc Doc;
  Doc.SetUseUndo(true);
  Doc.LoadFromFile(Path("a.LDF"));
  const TItemPlatte* Root = Doc.ItemPlatte();
  for (const auto& C : Cases)
    for (int Insert = 0; Insert < 3; ++Insert) {
      SCOPED_TRACE(C.Name + " " + std::to_string(Insert));
      try {
        if (Insert == 0)
          Doc.LoadFromFile(C.Name);
        else
          Doc.InsertFromFile(C.Name, Insert == 2);
        ADD_FAILURE() << "not refused";
      } catch (const EDxfFileError& E) {
        EXPECT_NE(E.Message().find("\"" + C.Name + "\""), std::string::npos) << E.Message();
        EXPECT_NE(E.Message().find(C.Says), std::string::npos) << E.Message();
      }
      EXPECT_EQ(Doc.ItemPlatte(), Root);
      EXPECT_EQ(Elements(Doc), 1);
      EXPECT_EQ(Doc.AktFile(), Path("a.LDF"));
      EXPECT_FALSE(Doc.Modified());
      EXPECT_TRUE(Doc.UndoList().IsEmpty());
    }
}

void SetPoint(TPointRef* R, const TVektor& P) {
  R->PosX()->SetPosRef(0, static_cast<Double>(P.x), "");
  R->PosY()->SetPosRef(0, static_cast<Double>(P.y), "");
  R->PosZ()->SetPosRef(0, static_cast<Double>(P.z), "");
}

// One line per item of the tree: indentation, class and its main values.
std::string TreeText(TItemGruppe& G, const std::string& Indent = "") {
  std::string R;
  for (const auto& E : G.Elements().Nodes()) {
    R += Indent + E->ClassName();
    TVektor P;
    E->GetRefPoint(E->Ref(), P);
    if (auto* B = dynamic_cast<TItemBohrung*>(E.get())) {
      B->GetRefPoint(B->Pos(), P);
      R += " side " + IntToStr(B->Side()) + " at " + Str(P) + " d" + FloatToStr(B->Diameter()->Value()) +
           " depth " + FloatToStr(B->Depth()->Value());
    } else if (auto* N = dynamic_cast<TItemNut*>(E.get())) {
      TVektor Q;
      N->GetRefPoint(N->P0(), P);
      N->GetRefPoint(N->P1(), Q);
      R += " " + Str(P) + " " + Str(Q) + " w" + FloatToStr(N->Width()->Value()) + " slope " +
           FloatToStr(N->Slope()->Value());
    } else if (auto* K = dynamic_cast<TItemKontur*>(E.get())) {
      K->GetRefPoint(K->StartRef(), P);
      R += " at " + Str(P);
    } else if (auto* L = dynamic_cast<TItemKonturLine*>(E.get())) {
      TVektor Q;
      L->GetRefPoint(L->P0(), P);
      L->GetRefPoint(L->P1(), Q);
      R += " " + Str(P) + " " + Str(Q);
    } else if (auto* T = dynamic_cast<TItemTasche*>(E.get())) {
      T->GetRefPoint(T->Ref(), P);
      R += " at " + Str(P) + " depth " + FloatToStr(T->Depth()->Value());
    }
    R += "\n";
    if (auto* Sub = dynamic_cast<TItemGruppe*>(E.get())) R += TreeText(*Sub, Indent + "  ");
  }
  return R;
}

// A DXF written by the exporter opens again with every item that import
// dialect 0 reads: drillings, hole rows, milled lines and arcs, contours,
// grooves (with and without a width, flat and tilted) and both pockets.
TEST_F(DocFileTest, AnExportedDrawingOpensAgainWithItsItems) {
  TKelmDoc Doc;
  Doc.ItemPanel()->Dim()->SetVektor(Vektor(600, 400, 19));
  auto Add = [&](auto Item) {
    auto* Raw = Item.get();
    Doc.AddItem(Item.release());
    return Raw;
  };
  auto Make = [&](auto Tag) {
    auto I = NewItem<typename decltype(Tag)::type>(Doc.ItemPlatte());
    I->LoadFromIni("");
    return I;
  };
  auto* V = Add(Make(std::type_identity<TItemVert>{}));
  SetPoint(V->Pos(), {300, 200, 0});
  V->Diameter()->SetValue(8.0);
  V->Depth()->SetValue(12.0);
  auto* H = Add(Make(std::type_identity<TItemHori>{}));
  H->SetSide(1);
  SetPoint(H->Pos(), {0, 200, 9.5});
  H->Diameter()->SetValue(8.0);
  H->Depth()->SetValue(30.0);
  auto* Row = Add(Make(std::type_identity<TItemLochreihe>{}));
  SetPoint(Row->Pos(), {50, 350, 0});
  Row->Diameter()->SetValue(5.0);
  Row->Depth()->SetValue(10.0);
  Row->Count()->SetValue(3);
  Row->Grid()->SetValue(32.0);
  auto* Line = Add(Make(std::type_identity<TItemLine>{}));
  SetPoint(Line->P0(), {20, 20, 3});
  SetPoint(Line->P1(), {120, 70, 3});
  auto* Arc = Add(Make(std::type_identity<TItemArc>{}));
  Arc->SetData1({250, 300, 0}, {200, 300, 0}, 90, false);
  Arc->ArcDef()->Tiefe0()->SetValue(4.0);
  Arc->ArcDef()->Tiefe1()->SetValue(4.0);
  auto* K = Add(Make(std::type_identity<TItemKontur>{}));
  SetPoint(K->StartRef(), {400, 100, 6});
  const TVektor Way[] = {{400, 100, 6}, {500, 100, 6}, {500, 150, 6}, {400, 100, 6}};
  for (int I = 0; I < 3; ++I) {
    auto L = Make(std::type_identity<TItemLine>{});
    SetPoint(L->P0(), Way[I]);
    SetPoint(L->P1(), Way[I + 1]);
    K->AddElement(L.release());
  }
  const struct {
    TVektor P0, P1;
    Double Width, Slope;
    Integer Correct;
    bool Invert;
  } Grooves[] = {{{10, 300, 5}, {200, 300, 5}, 0, 0, 0, false},
                 {{10, 250, 5}, {200, 250, 5}, 8, 0, 0, false},
                 {{10, 200, 5}, {10, 100, 5}, 8, 30, 0, false},
                 {{30, 200, 5}, {30, 100, 5}, 8, 30, 0, true},
                 {{50, 200, 5}, {150, 100, 5}, 6, 0, 1, false},
                 {{60, 200, 5}, {160, 100, 5}, 6, 0, 2, false},
                 {{70, 20, 0}, {160, 20, 0}, 0, 0, 0, false},
                 {{70, 40, 2}, {160, 40, 6}, 0, 0, 0, false},
                 {{70, 60, 2}, {160, 60, 6}, 4, 0, 0, false},
                 {{300, 380, 5}, {500, 380, 5}, 8, 20, 0, false}};
  for (const auto& G : Grooves) {
    auto* N = Add(Make(std::type_identity<TItemNut>{}));
    SetPoint(N->P0(), G.P0);
    SetPoint(N->P1(), G.P1);
    N->Width()->SetValue(G.Width);
    N->Slope()->SetValue(G.Slope);
    N->Correct()->SetValue(G.Correct);
    N->SetSlopeInvert(G.Invert);
  }
  auto* KT = Add(Make(std::type_identity<TItemKT>{}));
  SetPoint(KT->Ref(), {500, 300, 0});
  KT->Diameter()->SetValue(40.0);
  KT->Depth()->SetValue(7.0);
  auto* RT = Add(Make(std::type_identity<TItemRT>{}));
  SetPoint(RT->Ref(), {300, 100, 0});
  RT->Width()->SetValue(100.0);
  RT->Height()->SetValue(50.0);
  RT->Depth()->SetValue(8.0);
  // What the dialect reads back of each groove: a groove with a width comes
  // as its outline's centre line (so a corrected one moves by half its
  // width) at the depth of its start.
  const std::string GroovesBack =
      "TItemNut (10;300;5) (200;300;5) w0 slope 0\n"
      "TItemNut (10;250;5) (200;250;5) w8 slope 0\n"
      "TItemNut (10;200;5) (10;100;5) w8 slope 30\n"
      "TItemNut (30;200;5) (30;100;5) w8 slope 30\n"
      "TItemNut (52.121;202.121;5) (152.121;102.121;5) w6 slope 0\n"
      "TItemNut (57.879;197.879;5) (157.879;97.879;5) w6 slope 0\n"
      "TItemNut (70;20;0) (160;20;0) w0 slope 0\n"
      "TItemNut (70;40;2) (160;40;6) w0 slope 0\n"
      "TItemNut (70;60;2) (160;60;2) w4 slope 0\n"
      "TItemNut (300;380;5) (500;380;5) w8 slope 20\n";
  for (bool Blocks : {false, true}) {
    SCOPED_TRACE(Blocks);
    FDxfUseBlocks = Blocks;
    Doc.SaveToFile(Path("trip.dxf"));
    TKelmDoc Back;
    Back.LoadFromFile(Path("trip.dxf"));
    EXPECT_EQ(Back.ItemPanel()->DX(), 600);
    EXPECT_EQ(Back.ItemPanel()->DZ(), 19);
    const std::string Tree = TreeText(*Back.ItemPlatte());
    std::map<std::string, int> Kinds;
    std::string Grooves;
    std::istringstream In(Tree);
    for (std::string L; std::getline(In, L);) {
      const std::string Item = L.substr(L.find_first_not_of(' '));
      ++Kinds[Item.substr(0, Item.find(' '))];
      if (Item.rfind("TItemNut", 0) == 0) Grooves += Item + "\n";
    }
    EXPECT_EQ(Grooves, GroovesBack) << Tree;
    // The drillings, the row's holes across the panel, the milled line and
    // the contour's three lines, the arc, both pockets; with blocks the row
    // is a group and the contour holds its lines.
    const std::map<std::string, int> Want = {
        {"TItemBohrung", 20}, {"TItemLine", 4},  {"TItemArc", 1}, {"TItemKontur", 1},
        {"TItemNut", 10},     {"TItemKT", 1},    {"TItemRT", 1}};
    std::map<std::string, int> WantHere = Want;
    if (Blocks) WantHere["TItemGruppe"] = 1;
    EXPECT_EQ(Kinds, WantHere) << Tree;
    EXPECT_NE(Tree.find(Blocks ? "TItemKontur at (400;100;6)\n  TItemLine (400;100;6) (500;100;6)\n"
                               : "TItemKontur at (400;100;6)\nTItemLine (400;100;6) (500;100;6)\n"),
              std::string::npos)
        << Tree;
    EXPECT_NE(Tree.find("TItemBohrung side 1 at (0;200;9.5) d8 depth 30\n"), std::string::npos) << Tree;
  }
  FDxfUseBlocks = false;
}

// A user button of kind -1 inserts the palette entry's file, named relative
// to the group folder, as a new group when the entry says so.
TEST_F(DocFileTest, AFileInsertEntryOfThePaletteInsertsItsFile) {
  struct TKeep {
    std::string Grp = GrpDir;
    std::unique_ptr<TMyIniFile> User = std::move(UserIni);
    ~TKeep() {
      GrpDir = Grp;
      UserIni = std::move(User);
    }
  } Keep;
  GrpDir = (Dir / "grp").string();
  fs::create_directories(Dir / "grp" / "sub");
  fs::copy_file(Dir / "a.LDF", Dir / "grp" / "sub" / "a.LDF");
  WriteFile("USER.PAL",
            "[Flat]\r\nItemtype=-1\r\nFileName=sub\\a.LDF\r\n"
            "[Grouped]\r\nItemtype=-1\r\nFileName=sub\\a.LDF\r\nGroup=1\r\n"
            "[NoFile]\r\nItemtype=-1\r\n");
  UserIni = std::make_unique<TMyIniFile>(Path("USER.PAL"));
  struct TCase {
    const char* Entry;
    int Elements;
    bool Group;
  };
  for (const TCase& C : {TCase{"Flat", 1, false}, TCase{"Grouped", 1, true},
                         TCase{"NoFile", 0, false}}) {
    SCOPED_TRACE(C.Entry);
    TKelmDoc Doc;
    Doc.CreateUserItem(C.Entry);
    ASSERT_EQ(Elements(Doc), C.Elements);
    if (C.Elements == 0) continue;
    TItemBase* First = Doc.ItemPlatte()->Elements().First();
    auto* G = dynamic_cast<TItemGruppe*>(First);
    EXPECT_EQ(G != nullptr, C.Group);
    TItemBase* Drill = G ? G->Elements().First() : First;
    EXPECT_NE(dynamic_cast<TItemBohrung*>(Drill), nullptr);
    // The file is added, not opened: the document keeps its own name.
    EXPECT_EQ(Doc.AktFile(), "");
  }
}

TEST_F(DocFileTest, ASavedPanelDocumentLoadsBackTheSameItems) {
  TKelmDoc Doc;
  Doc.SetItemPlatte(PanelWithDrilling(50));
  auto* D = static_cast<TItemBohrung*>(Doc.ItemPlatte()->Elements().First());
  D->Depth()->SetExpression("DZ-4");
  Doc.ItemPlatte()->Params().Add("L=1");
  Doc.SetModified(true);
  Doc.SaveToFile(Path("b.ldf"));
  EXPECT_EQ(Doc.AktFile(), Path("b.ldf"));
  EXPECT_FALSE(Doc.Modified());
  EXPECT_TRUE(Doc.NcInvalid());

  TKelmDoc Back;
  Back.LoadFromFile(Path("b.LDF"));
  ASSERT_EQ(Elements(Back), 1);
  auto* B = dynamic_cast<TItemBohrung*>(Back.ItemPlatte()->Elements().First());
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->Depth()->Expression(), "DZ-4");
  EXPECT_EQ(B->Depth()->Value(), D->Depth()->Value());
  EXPECT_EQ(B->Pos()->PosX()->Value(), D->Pos()->PosX()->Value());
  EXPECT_EQ(Back.ItemPlatte()->Params().Text(), Doc.ItemPlatte()->Params().Text());
  EXPECT_EQ(Back.ItemPanel()->DX(), 600);
}

TEST_F(DocFileTest, TheParameterSideFile) {
  TKelmDoc Doc;
  Doc.ItemPlatte()->Comment().Clear();
  Doc.ItemPlatte()->Comment().Add("a");
  Doc.ItemPlatte()->Comment().Add("b");
  Doc.ItemPlatte()->Params().Add("L=1");
  Doc.ItemPlatte()->Params().Add("M=2");
  Doc.SavePRMFile(Path("p.LDF"));
  EXPECT_EQ(ReadBytes(Dir / "p.PRM"), "[COMMENT]\r\na\r\nb\r\n\r\n[PARAMS]\r\nL=1\r\nM=2\r\n");
  SystemRec.AutoCreatePRM = true;
  Doc.SaveToFile(Path("q.LDF"));
  EXPECT_TRUE(fs::exists(Dir / "q.PRM"));
}

// A file without write permission stops the save with the file error naming
// it: the panel document, its parameter and picture side files, the drawing
// export (whose writer reports the file error as its own, the file's name
// appended). That file stays as it was, nothing is left beside it, and the
// document keeps its name and its changes.
TEST_F(DocFileTest, AReadOnlyFileStopsTheSaveAndKeepsTheFileAndTheChanges) {
  const struct {
    const char* Saved;
    const char* ReadOnly;
    bool Prm, Emf;                // the side files are written
    bool DrawingWriter;           // the error is the DXF writer's own
    std::set<std::string> Files;  // what the folder holds afterwards
  } Cases[] = {
      {"p.LDF", "p.LDF", false, false, false, {"p.LDF"}},
      {"p.LDF", "p.PRM", true, false, false, {"p.LDF", "p.PRM"}},
      {"p.LDF", "p.EMF", false, true, false, {"p.LDF", "p.EMF"}},
      {"p.DXF", "p.DXF", false, false, true, {"p.DXF"}},
  };
  const fs::perms ReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.ReadOnly);
    const fs::path Sub = Dir / ("ro" + std::to_string(&C - Cases));
    const fs::path Refused = Sub / C.ReadOnly;
    WriteBytes(Refused, "as it was");
    fs::permissions(Refused, ReadOnly);
    SystemRec.AutoCreatePRM = C.Prm;
    SystemRec.AutoCreateEMF = C.Emf;
    TKelmDoc Doc;
    Doc.LoadFromFile(Path("a.LDF"));
    Doc.AddItem(NewItem<TItemBohrung>(nullptr).release());
    try {
      Doc.SaveToFile((Sub / C.Saved).string());
      ADD_FAILURE() << "saved";
    } catch (const Exception& E) {
      const std::string Says = "Cannot create file \"" + Refused.string() + "\". The file is read-only";
      // The file is named once.
      EXPECT_EQ(E.Message(), Says);
      if (C.DrawingWriter)
        EXPECT_NE(dynamic_cast<const nvdxf::EDxfException*>(&E), nullptr);
      else
        EXPECT_NE(dynamic_cast<const EFOpenError*>(&E), nullptr);
    }
    EXPECT_EQ(ReadBytes(Refused), "as it was");
    EXPECT_EQ(fs::status(Refused).permissions(), ReadOnly);
    EXPECT_EQ(FolderNames(Sub), C.Files);
    EXPECT_TRUE(Doc.Modified());
    EXPECT_EQ(Doc.AktFile(), Path("a.LDF"));
    EXPECT_EQ(WaitCount(), 0);
  }
}

// The engines keep the ids the document gave its variables, while the list
// is emptied and filled again in another order: by ClearParams, by a panel
// parameter that is gone, by another document opened in the same window, or
// behind the document's back. Every expression then reads the variable of its
// name: compiled and fully evaluated ones, an item's measure, a routine of the
// functions script and its assignment.
TEST_F(DocFileTest, ExpressionsReadTheirVariablesByNameWhateverRebuildsTheList) {
  {
    TKelmDoc Other;
    Other.ItemPlatte()->Params().Add("Bb=5");
    Other.ItemPlatte()->Params().Add("Aa=9");
    Other.SaveToFile(Path("other.LDF"));
  }
  auto Lines = [](TKelmDoc& D, std::initializer_list<const char*> L) {
    for (const char* Line : L) D.ItemPlatte()->Params().Add(Line);
    D.PanelChanged();
  };
  struct {
    const char* What;
    std::function<void(TKelmDoc&)> Rebuild;
    Extended Aa, Bb;  // what they read afterwards (a name the list lost reads 0)
  } Rows[] = {
      {"ClearParams, then Bb and Aa",
       [](TKelmDoc& D) {
         D.ClearParams();
         D.SetVariable("Bb", 5);
         D.SetVariable("Aa", 9);
       },
       9, 5},
      {"ClearParams, then the parameter lines in the other order",
       [&](TKelmDoc& D) {
         D.ClearParams();
         Lines(D, {"Bb=5", "Aa=9"});
       },
       9, 5},
      {"a parameter deleted, the rest defined again",
       [&](TKelmDoc& D) {
         D.ClearParams();
         Lines(D, {"Bb=5"});
       },
       0, 5},
      {"another document opened in the same window",
       [&](TKelmDoc& D) { D.LoadFromFile(Path("other.LDF")); }, 9, 5},
      {"emptied and filled behind the document's back",
       [](TKelmDoc& D) {
         D.Variables().Clear();
         D.Variables().AddVar("Bb", 5);
         D.Variables().AddVar("Aa", 9);
       },
       9, 5},
      {"reordered behind its back",
       [](TKelmDoc& D) { D.Variables().Exchange(D.Variables().IndexOf("Aa"), D.Variables().IndexOf("Bb")); },
       1, 2},
      {"Aa deleted behind its back",
       [](TKelmDoc& D) { D.Variables().Delete(D.Variables().IndexOf("Aa")); }, 0, 2},
  };
  for (const auto& Row : Rows) {
    SCOPED_TRACE(Row.What);
    TKelmDoc Doc;
    TStringList F;
    F.Add("function Zehn: Extended; begin Result := Bb * 10; end;");
    F.Add("function Weiter: Extended; begin Bb := Bb + 1; Result := Bb; end;");
    Doc.SetFunctions(F);
    Lines(Doc, {"Aa=1", "Bb=2"});
    auto* D = static_cast<TItemBohrung*>(Doc.CreateItem(TItemBohrung::ClassItemId()));
    ASSERT_NE(D, nullptr);
    D->Depth()->SetExpression("Bb*10");
    Doc.AddItem(D);
    Doc.SetEdItem(nullptr);
    // Twice, so that the compiled forms run too.
    for (int I = 0; I < 2; ++I) {
      EXPECT_EQ(Doc.Evaluate("Bb*10"), "20");
      EXPECT_EQ(Doc.Evaluate("Aa + Bb*100"), "201");
      EXPECT_EQ(Doc.Evaluate("IntToStr(Round(Bb))"), "2");
      EXPECT_EQ(Doc.Evaluate("Zehn"), "20");
      EXPECT_EQ(D->Depth()->Value(), 20);
    }
    Row.Rebuild(Doc);
    const auto Num = [](Extended V) { return FloatToStr(V); };
    for (int I = 0; I < 3; ++I) {
      EXPECT_EQ(Doc.Evaluate("Bb*10"), Num(Row.Bb * 10));
      EXPECT_EQ(Doc.Evaluate("Aa + Bb*100"), Num(Row.Aa + Row.Bb * 100));
      EXPECT_EQ(Doc.Evaluate("IntToStr(Round(Bb))"), Num(Row.Bb));
      EXPECT_EQ(Doc.Evaluate("Zehn"), Num(Row.Bb * 10));
    }
    // A loaded document has items of its own.
    if (Doc.AktFile().empty()) {
      EXPECT_EQ(D->Depth()->Value(), Row.Bb * 10);
    }
    EXPECT_EQ(Doc.Evaluate("Weiter"), Num(Row.Bb + 1));
    EXPECT_EQ(Doc.Variable("Bb"), Row.Bb + 1);
    EXPECT_EQ(Doc.Variable("Aa"), Row.Aa);
  }
}

TEST_F(DocFileTest, SavedFilesKeepTheNameAsGivenAndSideFilesTakeTheirOwnExtension) {
  SystemRec.AutoCreatePRM = true;
  SystemRec.AutoCreateEMF = true;
  struct {
    const char* Name;
    std::set<std::string> Files;  // what the folder holds afterwards
    bool Own;                     // the document takes the name
  } const Cases[] = {
      {"b.ldf", {"b.ldf", "b.PRM", "b.EMF"}, true},
      {"Tuer links.Ldf", {"Tuer links.Ldf", "Tuer links.PRM", "Tuer links.EMF"}, true},
      {"c.LDF", {"c.LDF", "c.PRM", "c.EMF"}, true},
      {"d.dxf", {"d.dxf"}, false},
      {"E.Dxf", {"E.Dxf"}, false},
  };
  for (const auto& C : Cases) {
    const fs::path Sub = Dir / ("case" + std::to_string(&C - Cases));
    fs::create_directories(Sub);
    TKelmDoc Doc;
    Doc.SetItemPlatte(PanelWithDrilling(50));
    const std::string Name = (Sub / C.Name).string();
    Doc.SaveToFile(Name);
    std::set<std::string> Files;
    for (const auto& E : fs::directory_iterator(Sub)) Files.insert(E.path().filename().string());
    EXPECT_EQ(Files, C.Files) << C.Name;
    if (C.Own) {
      EXPECT_EQ(Doc.AktFile(), Name);
    }
  }
}

TEST_F(DocFileTest, FailedAndMissingFilesChangeNothing) {
  TKelmDoc Doc;
  Doc.SetUseUndo(true);
  Doc.LoadFromFile(Path("a.LDF"));
  Doc.AddItem(NewItem<TItemBohrung>(nullptr).release());
  const TItemPlatte* Root = Doc.ItemPlatte();
  const std::string Bytes = ReadBytes(Dir / "a.LDF");
  WriteFile("cut.LDF", Bytes.substr(0, Bytes.size() / 2));
  WriteFile("comma.KLW", ";#PANEL X600,5 Y400 Z19\r\nG0\r\n");
  WriteFile("short.KLW", ";#PANEL X600 Y400\r\nG0\r\n");
  WriteFile("huge.KLW", ";#PANEL X600 Y1e999 Z19\r\nG0\r\n");
  EXPECT_THROW(Doc.LoadFromFile(Path("cut.LDF")), Exception);
  EXPECT_THROW(Doc.InsertFromFile(Path("cut.LDF"), true), Exception);
  // An old horizontal drilling whose direction code names no face, and a
  // document with an old vertical hole row whose reference type names no
  // end of the panel.
  auto Int = [](Integer V) { return std::string(reinterpret_cast<const char*>(&V), 4); };
  WriteFile("side.LDF", Int(4097) + Int(6) + Int(0) + Int(0x7FFFFFFF) + std::string(67, '\0'));
  const std::string Data = std::string(KL_TEST_DATA) + "/ldf/";
  // Numbers that are no numbers: the depth and the X of a drilling (the two
  // reported files), a drilling's direction (10-byte reals), an old vertical
  // drilling's X and an old panel's width (doubles of fixed blocks).
  const auto Dbl = [](Double V) { return std::string(reinterpret_cast<const char*>(&V), 8); };
  const Double NaN = std::numeric_limits<Double>::quiet_NaN();
  const Double Inf = std::numeric_limits<Double>::infinity();
  {
    auto D = NewItem<TItemBohrung>(nullptr);
    D->SetDirection(Vektor(0, 0.25L, -1));
    TStreamer S;
    S.CreateMemory();
    S.WriteItem(D.get());
    std::string Plain = S.Stream()->Bytes();
    const TExtended10 Quarter = ExtendedToBytes(0.25L), Bad = ExtendedToBytes(NaN);
    const std::size_t At = Plain.find(std::string(Quarter.begin(), Quarter.end()));
    ASSERT_NE(At, std::string::npos);
    Plain.replace(At, 10, std::string(Bad.begin(), Bad.end()));
    WriteFile("direction.LDF", Plain);
  }
  WriteFile("vertical.LDF", Int(4097) + Int(2) + Int(0) + Int(0) + Dbl(-Inf) + std::string(43, '\0'));
  WriteFile("panel.LDF", Int(4097) + Int(1) + Int(0) + Int(5) + Dbl(600) + Dbl(NaN) + Dbl(19));
  const struct {
    std::string Name;
    const char* Says;  // part of the message after the file's name
  } Damaged[] = {
      {Path("side.LDF"), ""},
      {Data + "holerow-reference-type.LDF", "reference type"},
      {Data + "drilling-depth-nan.LDF", "is not finite (NAN)"},
      {Data + "drilling-x-nan.LDF", "is not finite (NAN)"},
      {Path("direction.LDF"), "is not finite (NAN)"},
      {Path("vertical.LDF"), "is not finite (-INF)"},
      {Path("panel.LDF"), "of an old record is not finite (NAN)"},
      // A document saved by an earlier build with a drilling's X typed as
      // 1e999: the Double it was stored in became an infinity.
      {Data + "saved-with-x-1e999.LDF", "is not finite (INF)"},
  };
  for (const auto& [Name, Says] : Damaged)
    for (bool Insert : {false, true}) {
      try {
        if (Insert)
          Doc.InsertFromFile(Name, true);
        else
          Doc.LoadFromFile(Name);
        ADD_FAILURE() << Name << " " << Insert;
      } catch (const EReadError& E) {
        const std::string M = E.what();
        EXPECT_EQ(M.find(ResolvePath(Name) + ": "), 0u) << M;
        EXPECT_NE(M.find(Says), std::string::npos) << M;
      }
    }
  for (const char* N : {"comma.KLW", "short.KLW", "huge.KLW"}) {
    try {
      Doc.LoadFromFile(Path(N));
      ADD_FAILURE() << N;
    } catch (const EConvertError& E) {
      EXPECT_NE(std::string(E.what()).find(N), std::string::npos) << E.what();
    }
  }
  // Missing files of every kind that reads one.
  for (const char* N : {"none.LDF", "none.DXF", "none.KLW"}) Doc.LoadFromFile(Path(N));
  FDxfType = 2;
  try {
    Doc.LoadFromFile(Path("a.DXF"));
    ADD_FAILURE();
  } catch (const EDxfLoaderType& E) {
    EXPECT_NE(std::string(E.what()).find("[DXF] Type 2"), std::string::npos) << E.what();
  }
  EXPECT_EQ(Doc.ItemPlatte(), Root);
  EXPECT_EQ(Elements(Doc), 2);
  EXPECT_EQ(Doc.AktFile(), Path("a.LDF"));
  EXPECT_TRUE(Doc.Modified());
  EXPECT_EQ(Doc.UndoList().Count(), 1);
  EXPECT_EQ(Doc.UpdateCount(), 0);
  EXPECT_EQ(WaitCount(), 0);
}

// What the program saves, it opens. A formula whose value the parameter
// cannot keep fails as 0/0 does and leaves the value as it was; the
// extremes that the stored numbers hold are saved and read back; and a
// number that is no finite number, forced into an item past every entry,
// stops the save with the item named and the file on disk as it was.
TEST_F(DocFileTest, WhatIsSavedOpens) {
  TKelmDoc Doc;
  Doc.SetItemPlatte(PanelWithDrilling(50));
  TItemPlatte* P = Doc.ItemPlatte();
  auto* D = static_cast<TItemBohrung*>(P->Elements().First());
  auto G = NewItem<TItemGruppe>(P);
  auto Inner = NewItem<TItemBohrung>(G.get());
  TItemBohrung* In = Inner.get();
  In->SetInfo("inner");
  G->AddElement(std::move(Inner));
  TItemGruppe* Group = G.get();
  P->AddElement(std::move(G));

  const Double Max = std::numeric_limits<Double>::max();
  for (const char* F : {"0/0", "1e999", "1e308*1e308", "-1e4000", "1e4000*1e4000", "1e99999"}) {
    SCOPED_TRACE(F);
    D->Pos()->PosX()->SetExpression("2*150");
    EXPECT_EQ(D->Pos()->PosX()->Value(), 300);
    D->Depth()->SetExpression(F);
    D->Pos()->PosX()->SetExpression(F);
    EXPECT_FALSE(D->Pos()->PosX()->HasExpression());
    EXPECT_EQ(D->Pos()->PosX()->Value(), 300);  // the last good value
    EXPECT_EQ(D->Depth()->Value(), 10);
    EXPECT_EQ(D->Pos()->PosX()->Evaluate(F), "");
  }
  EXPECT_EQ(Doc.Evaluate("1e4000*1e4000"), "");
  // The extremes that are numbers where they are stored.
  D->Pos()->PosX()->SetExpression("1e300");
  D->Pos()->PosY()->SetValue(Max);
  D->Pos()->PosZ()->SetValue(-Max);
  D->Diameter()->SetValue(4e-320);
  D->Depth()->SetExpression("DZ*1e300");
  Group->RotGrad()->SetExpression("1e999");  // an Extended keeps it
  In->Depth()->SetExpression("1e308*1e308 > 1e4000");
  In->Pos()->PosX()->SetExpression("-1e4000/1e3700");
  Doc.SaveToFile(Path("x.LDF"));
  {
    TKelmDoc Back;
    Back.LoadFromFile(Path("x.LDF"));
    ASSERT_EQ(Elements(Back), 2);
    auto* B = dynamic_cast<TItemBohrung*>(Back.ItemPlatte()->Elements().First());
    auto* BG = dynamic_cast<TItemGruppe*>(Back.ItemPlatte()->Elements().Items(1));
    ASSERT_TRUE(B && BG);
    auto* BI = dynamic_cast<TItemBohrung*>(BG->Elements().First());
    ASSERT_NE(BI, nullptr);
    EXPECT_EQ(B->Pos()->PosX()->Value(), static_cast<Double>(1e300L));
    EXPECT_EQ(B->Pos()->PosY()->Value(), Max);
    EXPECT_EQ(B->Pos()->PosZ()->Value(), -Max);
    EXPECT_EQ(B->Diameter()->Value(), 4e-320);
    EXPECT_EQ(B->Depth()->Expression(), "DZ*1e300");
    EXPECT_EQ(B->Depth()->Value(), D->Depth()->Value());
    EXPECT_EQ(BG->RotGrad()->Value(), 1e999L);
    EXPECT_EQ(BI->Depth()->Value(), 0);
    EXPECT_EQ(BI->Pos()->PosX()->Value(), static_cast<Double>(-1e300L));
  }

  // Past every entry: the values are set as they are.
  const std::string Before = ReadBytes(Dir / "x.LDF");
  const auto Files = [&] {
    std::set<std::string> N;
    for (const auto& E : fs::directory_iterator(Dir)) N.insert(E.path().filename().string());
    return N;
  };
  const std::set<std::string> Listed = Files();
  Doc.SetModified(true);
  const struct {
    const char* Name;
    TExpDouble* Number;
    TItemBase* Holder;
    Double Value;
    const char* Text;
  } Cases[] = {
      {"X of the drilling", D->Pos()->PosX(), D, std::numeric_limits<Double>::infinity(), "(INF)"},
      {"depth inside the group", In->Depth(), In, -std::numeric_limits<Double>::infinity(), "(-INF)"},
      {"Y inside the group", In->Pos()->PosY(), In, std::numeric_limits<Double>::quiet_NaN(), "(NAN)"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const Double Was = C.Number->Value();
    C.Number->SetValue(C.Value);
    const std::string Says = C.Holder->GetInfo() + ": number is not finite " + C.Text;
    try {
      Doc.SaveToFile(Path("x.LDF"));
      ADD_FAILURE() << "saved";
    } catch (const EItemNotFinite& E) {
      EXPECT_EQ(std::string(E.what()), ResolvePath(Path("x.LDF")) + ": " + Says);
    }
    EXPECT_EQ(ReadBytes(Dir / "x.LDF"), Before);
    EXPECT_EQ(Files(), Listed);
    EXPECT_TRUE(Doc.Modified());
    EXPECT_EQ(Doc.UpdateCount(), 0);
    EXPECT_EQ(WaitCount(), 0);
    // The copies of the item go through the same records.
    try {
      CloneItem(C.Holder);
      ADD_FAILURE() << "copied";
    } catch (const EItemNotFinite& E) {
      EXPECT_EQ(std::string(E.what()), Says);
    }
    EXPECT_THROW(C.Holder->SaveParams(), EItemNotFinite);
    C.Number->SetValue(Was);
  }
  Doc.SaveToFile(Path("x.LDF"));
  EXPECT_FALSE(Doc.Modified());
}

// Whatever fails inside the load frame, here the drawing of the new panel at
// its end, the document that was open stays as it was: its tree with the
// same items, its name, modified flag, undo steps and variables, drawn again;
// and the frame is closed.
TEST_F(DocFileTest, AFailureInsideTheLoadFrameLeavesTheOpenDocument) {
  for (const char* Name : {"a.LDF", "a.DXF", "a.KLW", "a.WDX"}) {
    SCOPED_TRACE(Name);
    TKelmDoc Doc;
    Doc.SetUseUndo(true);
    Doc.LoadFromFile(Path("a.LDF"));
    Doc.AddItem(NewItem<TItemBohrung>(nullptr).release());
    Doc.SetVariable("Q", 7);
    TItemPlatte* const Root = Doc.ItemPlatte();
    const std::vector<TItemBase*> Items = {Root->Elements().First(), Root->Elements().Last()};
    Doc.OnPanelChanged = [&](TPersistent*) {
      if (Doc.ItemPlatte() != Root) throw EMathError("Invalid floating point operation");
    };
    EXPECT_THROW(Doc.LoadFromFile(Path(Name)), EMathError);
    EXPECT_EQ(Doc.ItemPlatte(), Root);
    EXPECT_EQ(Elements(Doc), 2);
    EXPECT_EQ(Root->Elements().First(), Items[0]);
    EXPECT_EQ(Root->Elements().Last(), Items[1]);
    EXPECT_EQ(Doc.AktFile(), Path("a.LDF"));
    EXPECT_TRUE(Doc.Modified());
    EXPECT_EQ(Doc.Variable("Q"), 7);
    EXPECT_GT(Doc.DispList().Count(), 0);
    EXPECT_EQ(Doc.UpdateCount(), 0);
    EXPECT_EQ(WaitCount(), 0);
    // The undo steps are those of the tree that came back.
    ASSERT_EQ(Doc.UndoList().Count(), 1);
    Doc.Undo();
    EXPECT_EQ(Elements(Doc), 1);
    Doc.OnPanelChanged = nullptr;
  }
}

// The shipped sample panels with one real replaced (by a number that is
// none, or by an extreme) or their bytes damaged: each opens whole, or is
// refused naming the file and leaves the open document as it was.
TEST_F(DocFileTest, MutatedPanelDocumentsOpenOrLeaveTheOpenDocument) {
  // Plain images (version word, then the records) of the samples, and where
  // they hold reals: 8 or 10 bytes that read as a moderate number.
  struct Seed {
    std::string Bytes;
    std::vector<std::size_t> Doubles, Extendeds;
  };
  std::vector<Seed> Seeds;
  for (const char* N : {"Boden.LDF", "Seitenwand.LDF", "Tuer.LDF"}) {
    TStreamer S;
    S.OpenFile(std::string(KL_TEST_DATA) + "/../../data/" + N);
    Seed Sd{S.Stream()->Bytes().substr(4), {}, {}};
    auto Moderate = [](long double V) { return std::fabs(V) >= 0.01L && std::fabs(V) <= 1e5L; };
    for (std::size_t At = 0; At + 10 <= Sd.Bytes.size(); ++At) {
      Double D;
      std::memcpy(&D, Sd.Bytes.data() + At, 8);
      if (Moderate(D)) Sd.Doubles.push_back(At);
      if (Moderate(BytesToExtended(reinterpret_cast<const Byte*>(Sd.Bytes.data() + At))))
        Sd.Extendeds.push_back(At);
    }
    ASSERT_FALSE(Sd.Doubles.empty()) << N;
    ASSERT_FALSE(Sd.Extendeds.empty()) << N;
    Seeds.push_back(std::move(Sd));
  }
  const long double NaN = std::numeric_limits<long double>::quiet_NaN();
  const long double Inf = std::numeric_limits<long double>::infinity();
  const Double Doubles[] = {static_cast<Double>(NaN), static_cast<Double>(-NaN), static_cast<Double>(Inf),
                            static_cast<Double>(-Inf), 1e308, -1e308, 4e-320};
  const long double Extendeds[] = {NaN, -NaN, Inf, -Inf, 1e4000L, -1e4000L, 1e-4940L};
  TKelmDoc Doc;
  auto Open = [&] {
    Doc.LoadFromFile(Path("a.LDF"));
    Doc.AddItem(NewItem<TItemBohrung>(nullptr).release());
  };
  Open();
  test::TMutator M(6303);
  int Refused = 0;
  for (int Run = 0; Run < 400; ++Run) {
    const Seed& Sd = Seeds[static_cast<std::size_t>(Run) % Seeds.size()];
    std::string In = Sd.Bytes;
    switch (M.Below(3)) {
      case 0: {
        const Double D = Doubles[M.Below(std::size(Doubles))];
        In.replace(Sd.Doubles[M.Below(Sd.Doubles.size())], 8, reinterpret_cast<const char*>(&D), 8);
        break;
      }
      case 1: {
        const TExtended10 E = ExtendedToBytes(Extendeds[M.Below(std::size(Extendeds))]);
        In.replace(Sd.Extendeds[M.Below(Sd.Extendeds.size())], 10, std::string(E.begin(), E.end()));
        break;
      }
      default:
        In = M.MutateBytes(In);
        break;
    }
    const std::string File = WriteFile("m.LDF", In);
    TItemPlatte* const Root = Doc.ItemPlatte();
    try {
      Doc.LoadFromFile(File);
      EXPECT_EQ(Doc.AktFile(), File);
      Open();
    } catch (const Exception& E) {
      ++Refused;
      const std::string Msg = E.what();
      EXPECT_EQ(Msg.find(File + ": "), 0u) << "run " << Run << ": " << Msg;
      EXPECT_EQ(Doc.ItemPlatte(), Root) << "run " << Run << ": " << Msg;
      EXPECT_EQ(Doc.AktFile(), Path("a.LDF")) << "run " << Run << ": " << Msg;
      EXPECT_TRUE(Doc.Modified()) << "run " << Run << ": " << Msg;
      EXPECT_EQ(Elements(Doc), 2) << "run " << Run << ": " << Msg;
    } catch (const std::exception& E) {
      ADD_FAILURE() << "run " << Run << ": " << typeid(E).name() << " " << E.what();
      Open();
    }
    EXPECT_EQ(Doc.UpdateCount(), 0) << "run " << Run;
    EXPECT_EQ(WaitCount(), 0) << "run " << Run;
  }
  EXPECT_GT(Refused, 100);
}

TEST_F(DocFileTest, MachineCodeFiles) {
  // The header is upper-cased before the test; the code item holds it too.
  auto P = AlphaCAM_Importer->ImportFile(Path("a.KLW"));
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Panel()->DX(), 600);
  EXPECT_EQ(P->Panel()->DY(), 400);
  EXPECT_EQ(P->Panel()->DZ(), 19);
  ASSERT_EQ(P->Elements().Count(), 1);
  auto* Din = dynamic_cast<TItemDIN*>(P->Elements().First());
  ASSERT_NE(Din, nullptr);
  EXPECT_EQ(Din->Lines().Text(), ";#panel x600 y400 z19\r\nG0 X0\r\n");
  // A leading empty line is no panel: the load adds nothing.
  WriteFile("blank.KLW", "\r\n;#PANEL X600 Y400 Z19\r\n");
  EXPECT_EQ(AlphaCAM_Importer->ImportFile(Path("blank.KLW")), nullptr);
  TKelmDoc Doc;
  Doc.LoadFromFile(Path("a.LDF"));
  Doc.LoadFromFile(Path("blank.KLW"));
  EXPECT_EQ(Doc.AktFile(), Path("a.LDF"));
  EXPECT_EQ(Elements(Doc), 1);
  // Inserted, it leaves the empty group.
  Doc.InsertFromFile(Path("blank.KLW"), false);
  EXPECT_EQ(Elements(Doc), 2);
}

TEST_F(DocFileTest, MutatedMachineCodeFilesGiveCleanAnswers) {
  const std::string Seed = ";#PANEL X600.5 Y400 Z19 rest\r\nG0 X0\r\nG1 X10 Y10\r\n";
  test::TMutator M(4532);
  for (int Run = 0; Run < 300; ++Run) {
    const std::string Name = WriteFile("m.KLW", M.MutateText(Seed));
    test::ExpectCleanAnswer("KLW", static_cast<std::size_t>(Run), ReadBytes(Name),
                            [&] { (void)AlphaCAM_Importer->ImportFile(Name); });
  }
}

TEST_F(DocFileTest, AnImportedPanelIsNamedAfterItsPositionNumber) {
  struct Case {
    const char* PosNr;
    Integer Nr;
    const char* Name;
  };
  const Case Cases[] = {{"12.3:4", 0, "12_3_4.LDF"}, {"a/b\\c<d>|e?*\"f", 0, "a_b_c_d__e___f.LDF"},
                        {"", 7, "7.LDF"}};
  fs::create_directories(Dir / "F");
  WriteFile("F/K1.WDX", "");
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.PosNr);
    Wdx->Answer = [&](std::string&) -> std::unique_ptr<TPersistent> {
      auto P = PanelWithDrilling(70);
      P->PosNr = C.PosNr;
      P->Nr = C.Nr;
      return P;
    };
    TKelmDoc Doc;
    Doc.LoadFromFile(Path("F/K1.WDX"));
    const fs::path Want = Dir / "F" / "K1" / C.Name;
    EXPECT_EQ(fs::path(ResolvePath(Doc.AktFile())), Want);
    EXPECT_TRUE(fs::is_directory(Dir / "F" / "K1"));
    EXPECT_FALSE(Doc.Modified());
  }
  // Cancel, or anything but a panel, leaves the document untouched.
  for (int Kind = 0; Kind < 2; ++Kind) {
    Wdx->Answer = [&](std::string&) -> std::unique_ptr<TPersistent> {
      if (Kind == 0) return nullptr;
      return NewItem<TItemBohrung>(nullptr);
    };
    TKelmDoc Doc;
    Doc.SetUseUndo(true);
    Doc.AddItem(NewItem<TItemBohrung>(nullptr).release());
    Doc.LoadFromFile(Path("a.WDX"));
    EXPECT_EQ(Doc.AktFile(), "");
    EXPECT_EQ(Elements(Doc), 1);
    EXPECT_EQ(Doc.UndoList().Count(), 1);
  }
}

TEST_F(DocGenerationTest, ALoadStartsExactlyOneGeneration) {
  const fs::path Dir = MakeTempDir("kelmdocload");
  Drill(100, 100, 8);
  const std::string Name = (Dir / "g.LDF").string();
  Doc->SaveToFile(Name);
  ASSERT_TRUE(WaitIdle());
  Doc->SetAutoGenerate(true);
  ASSERT_TRUE(WaitIdle());
  Runs = 0;
  Doc->LoadFromFile(Name);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Runs, 1);
  EXPECT_FALSE(Doc->Modified());
  fs::remove_all(Dir);
}

TEST_F(DocFileTest, ThePreviewPictureReadsBack) {
  TKelmDoc Doc;
  Doc.SetItemPlatte(PanelWithDrilling(50));
  Doc.CalcScale();
  Doc.SaveEMFFile(Path("e.LDF"));
  const std::string Bytes = ReadBytes(Dir / "e.EMF");

  // What the panel draws in that view, straight onto a recording canvas.
  TRealWorld World(false, true);
  World.SetWorldOffset(Doc.RealWorld().WorldOffset());
  World.SetWorldLimits(Doc.RealWorld().WorldLimits());
  TRecordingCanvas Direct(640, 480);
  World.SetCanvas(&Direct);
  World.SetScreenSize(640, 480);
  World.ZoomAll();
  Direct.Brush.Style = bsClear;
  Doc.ItemPlatte()->Draw(TDrawTarget(World));
  ASSERT_GT(Direct.Count("LineTo") + Direct.Count("Polygon") + Direct.Count("Polyline"), 0);

  TRecordingCanvas Back(640, 480);
  const std::optional<TMetafileInfo> Info = DrawMetafile(Bytes, Back);
  ASSERT_TRUE(Info.has_value());
  EXPECT_EQ(Info->Width, 640);
  EXPECT_EQ(Info->Height, 480);
  EXPECT_EQ(Info->Creator, "Kelmora " + VersionText);
  EXPECT_EQ(Info->Description, Path("e.LDF"));
  ASSERT_FALSE(Back.Calls.empty());
  EXPECT_EQ(Back.Calls[0].Str(), "FillRect(0,0,640,480)");
  EXPECT_EQ(Back.Calls[0].Brush.Color, 12632256);
  std::vector<std::string> Drawn = Back.Strings();
  Drawn.erase(Drawn.begin());
  EXPECT_EQ(Drawn, Direct.Strings());
  for (std::size_t i = 1; i < Back.Calls.size() && i - 1 < Direct.Calls.size(); ++i)
    EXPECT_EQ(Back.Calls[i].Pen.Color, Direct.Calls[i - 1].Pen.Color) << i;

  // A cut picture gives nothing, and no error.
  for (std::size_t N : {std::size_t(0), std::size_t(50), Bytes.size() / 2, Bytes.size() - 4}) {
    TRecordingCanvas Cut;
    EXPECT_FALSE(DrawMetafile(Bytes.substr(0, N), Cut).has_value()) << N;
    EXPECT_TRUE(Cut.Calls.empty()) << N;
  }
  TRecordingCanvas None;
  EXPECT_FALSE(DrawMetafileFile((Dir / "none.EMF").string(), None).has_value());
  test::TMutator M(4531);
  for (int Run = 0; Run < 300; ++Run) {
    TRecordingCanvas C;
    (void)DrawMetafile(M.MutateBytes(M.MutateBytes(Bytes)), C);
  }

  // The saved document writes the picture when the setting asks for it.
  SystemRec.AutoCreateEMF = true;
  Doc.SaveToFile(Path("f.LDF"));
  EXPECT_EQ(ReadBytes(Dir / "f.EMF").size(), Bytes.size());
}

TEST_F(DocFileTest, AnIndependentReaderAcceptsThePicture) {
  if (std::system("command -v emf2svg-conv >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "emf2svg-conv is not installed (scripts/deps.sh)";
  TKelmDoc Doc;
  Doc.SetItemPlatte(PanelWithDrilling(50));
  Doc.CalcScale();
  Doc.SaveEMFFile(Path("e.LDF"));
  const std::string Cmd = "emf2svg-conv -i '" + Path("e.EMF") + "' -o '" + Path("e.svg") + "' 2>'" +
                          Path("err.txt") + "'";
  ASSERT_EQ(std::system(Cmd.c_str()), 0) << ReadBytes(Dir / "err.txt");
  const std::string Svg = ReadBytes(Dir / "e.svg");
  EXPECT_NE(Svg.find("<svg"), std::string::npos);
  // The background and the panel's outline (its lines are paths).
  EXPECT_NE(Svg.find("<rect x=\"0.0000\" y=\"0.0000\" width=\"641.0000\" height=\"481.0000\"  fill=\"#C0C0C0\""),
            std::string::npos)
      << Svg.substr(0, 600);
  EXPECT_NE(Svg.find("<path d=\"M "), std::string::npos);
}

// ---------------------------------------------------------------------------
// Consoles and cups on the demo machine

TEST_F(DocGenerationTest, ConsolesAndCupsArePlacedForThePanelAtItsStop) {
  fs::copy_file(DemoDataDir() / "Traversen.ini", fs::path(ConfDir) / "Traversen.ini");
  Doc->ReloadMachineData();
  ASSERT_EQ(Doc->ConsolePositioner()->Config().Count(), 6);
  Doc->ItemPanel()->Dim()->SetVektor(Vektor(600, 400, 19));
  std::vector<TItemTraverse*> Consoles;
  for (Extended X : {450.0L, 100.0L}) {
    auto C = NewItem<TItemTraverse>(nullptr);
    C->GetPosition()->PosX()->SetPosRef(0, static_cast<Double>(X), "");
    Consoles.push_back(C.get());
    Doc->AddItem(C.release());
  }
  for (Integer Stop : {1, 2, 9}) {
    Doc->SetAnschlag(Stop);
    Doc->PanelChanged();
    EXPECT_EQ(Doc->TraversenPositionen().Count(), 2) << Stop;
    for (TItemTraverse* C : Consoles) EXPECT_NE(C->ConsoleKontur(), nullptr) << Stop;
    // Cups for the panel: the default demands, solved and listed.
    TConsolePositioner P;
    P.LoadConfig((fs::path(ConfDir) / "Traversen.ini").string());
    Doc->AddTraversen(&P);
    ASSERT_EQ(P.WorkPanelCount(), 1) << Stop;
    EXPECT_GT(P.CupPosList().GetCount(), 0) << Stop;
    TStringList Lines;
    P.Calculate(true, &Lines);
    EXPECT_GT(Lines.Count(), 0) << Stop;
    EXPECT_EQ(Lines.IndexOf("<no solution>"), -1) << Stop;
  }
}

// A new document reads the machine's data before its globals and
// functions: a console configuration that cannot be read stops it before
// the functions script is run.
TEST_F(DocGenerationTest, ANewDocumentReadsTheMachineDataBeforeItsFunctions) {
  ASSERT_NE(CurrentMachine(), nullptr);
  const std::string SavedFunc = SystemRec.FuncFile;
  SystemRec.FuncFile = (root_ / "KelmFunc.PAS").string();
  WriteBytes(SystemRec.FuncFile, "function Doppelt(X: Extended): Extended;\r\nbegin\r\n  Result := 2 * ;\r\nend;\r\n");
  const fs::path Consoles = fs::path(ConfDir) / "Traversen.ini";
  WriteBytes(Consoles, "[Global]\r\nNewOptimizer=1\r\nTableCount=1000\r\n");
  fs::remove(root_ / "EXCEPT.TXT");
  EXPECT_THROW(TKelmDoc(), Exception);
  EXPECT_FALSE(fs::exists(root_ / "EXCEPT.TXT")) << ReadBytes(root_ / "EXCEPT.TXT");
  // With a readable configuration the script runs and its fault is logged.
  fs::copy_file(DemoDataDir() / "Traversen.ini", Consoles, fs::copy_options::overwrite_existing);
  { TKelmDoc Readable; }
  EXPECT_TRUE(fs::exists(root_ / "EXCEPT.TXT"));
  SystemRec.FuncFile = SavedFunc;
}

// Consoles are matched to the machine's consoles before the cups are
// collected: whatever the matching reports of its consoles, the cup list
// is taken after it.
TEST_F(DocGenerationTest, ConsolesAreMatchedBeforeTheCupsAreListed) {
  fs::copy_file(DemoDataDir() / "Traversen.ini", fs::path(ConfDir) / "Traversen.ini");
  Doc->ReloadMachineData();
  auto C = NewItem<TItemTraverse>(nullptr);
  C->GetPosition()->PosX()->SetPosRef(0, 100, "");
  TItemTraverse* Console = C.get();
  Doc->AddItem(C.release());
  auto Cup = NewItem<TItemSaugerKreis>(nullptr);
  Cup->GetPosition()->PosX()->SetPosRef(0, 100, "");
  Doc->AddItem(Cup.release());
  Doc->SetAnschlag(1);
  // Consoles and cups listed whenever the view is told to repaint.
  std::vector<std::pair<int, int>> Seen;
  Doc->OnDisplayChanged = [&](TPersistent*) {
    Seen.emplace_back(Doc->TraversenPositionen().Count(), Doc->SaugerPositionen().Count());
  };
  Doc->PanelChanged();
  ASSERT_NE(Console->ConsoleKontur(), nullptr);
  // The matched console changed while the consoles were listed and the cups
  // not yet.
  EXPECT_NE(std::find(Seen.begin(), Seen.end(), std::make_pair(1, 0)), Seen.end())
      << testing::PrintToString(Seen);
  ASSERT_FALSE(Seen.empty());
  EXPECT_EQ(Seen.back(), std::make_pair(1, 1));
}

TEST_F(DocGenerationTest, ConsolesAreMatchedInTheOrderOfTheirPositions) {
  fs::copy_file(DemoDataDir() / "Traversen.ini", fs::path(ConfDir) / "Traversen.ini");
  Doc->ReloadMachineData();
  // Two consoles left of every machine console: the first in X order is
  // offered every machine console in turn, takes the last one it was
  // offered, and leaves none for the second. As text "-0050.000" would
  // come before "-0100.000".
  TItemTraverse* Far = nullptr;
  TItemTraverse* Near = nullptr;
  for (Extended X : {-50.0L, -100.0L}) {
    auto C = NewItem<TItemTraverse>(nullptr);
    C->GetPosition()->PosX()->SetPosRef(0, static_cast<Double>(X), "");
    (X < -75 ? Far : Near) = C.get();
    Doc->AddItem(C.release());
  }
  Doc->SetAnschlag(1);
  Doc->PanelChanged();
  ASSERT_EQ(Doc->TraversenPositionen().Count(), 2);
  EXPECT_NE(Far->ConsoleKontur(), nullptr);
  EXPECT_EQ(Near->ConsoleKontur(), nullptr);
}

// The stop the panel lies against: 0 when there is none to lie against,
// else the panel's own when the machine has it, else [Panel] DefEdge, else 1.
TEST_F(DocGenerationTest, TheValidStopFallsBackOrIsNone) {
  // The second machine of the fixture, here without any stop.
  std::string Mas = ReadBytes(conf_ / "NOPLACE.MAS");
  const std::string Key = "EdgeCount=4";
  ASSERT_NE(Mas.find(Key), std::string::npos);
  Mas.replace(Mas.find(Key), Key.size(), "EdgeCount=0");
  WriteBytes(conf_ / "NOPLACE.MAS", Mas);
  struct TCase {
    const char* Machine;
    Integer Stop, DefEdge, Expected;
  };
  const TCase Cases[] = {
      {"DEMO840D", 3, 2, 3}, {"DEMO840D", 7, 2, 2}, {"DEMO840D", 7, 9, 1},
      {"DEMO840D", 0, 0, 1}, {"NOPLACE", 1, 1, 0}, {"", 3, 2, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Machine) + " stop " + std::to_string(C.Stop) + " default " +
                 std::to_string(C.DefEdge));
    SelectMachine(C.Machine);
    ASSERT_EQ(CurrentMachine() != nullptr, *C.Machine != 0);
    Doc->SetAnschlag(C.Stop);
    // After the stop: the panel hands its own stop to the default.
    PanelRec.DefEdge = C.DefEdge;
    EXPECT_EQ(Doc->ValidAnschlag(), C.Expected);
  }
  // The panel's own stop counts, also when it was set on the panel itself.
  SelectMachine("DEMO840D");
  Doc->ItemPanel()->Anschlag()->SetValue(4);
  EXPECT_EQ(Doc->ValidAnschlag(), 4);
}

TEST_F(DocGenerationTest, AStopWithoutItsOwnZOffsetGivesThePanelDefault) {
  PanelRec.DefOfsZ = 7;
  Doc->ItemPanel()->SetUseDefOfsZ(0);
  EXPECT_FALSE(Doc->UseDefOfsZ());
  Doc->SetUseDefOfsZ(true);  // the demo machine's stops hold -1000
  EXPECT_TRUE(Doc->UseDefOfsZ());
  EXPECT_EQ(Doc->ItemPlatte()->OZ(), 7);
  PanelRec.DefOfsZ = 3;
  Doc->SetAnschlag(9);
  EXPECT_EQ(Doc->ItemPanel()->Anschlag()->Value(), 9);
  EXPECT_EQ(Doc->ItemPlatte()->OZ(), 3);
}

// ---------------------------------------------------------------------------
// Editing operations and undo

// The record image of the whole tree.
std::string RootImage(TKelmDoc& Doc) {
  TMemoryStream S;
  WriteItemBase(S, Doc.ItemPlatte());
  return S.Bytes();
}

// The editor lets go of a document with its undo switched off and takes it
// again with it on; whatever UseUndo was while the document was emptied or
// another panel came in, no record of the items that went may survive: a
// record replayed later would put a deleted drilling into the new panel or
// look for a parent that is gone.
TEST_F(DocFileTest, ClearingOrLoadingLeavesNothingToUndoWhateverUseUndoWas) {
  struct Case {
    const char* Name;
    std::function<void(TKelmDoc&)> Do;
  };
  const Case Cases[] = {
      {"ClearData", [](TKelmDoc& D) { D.ClearData(); }},
      {"a.LDF", [this](TKelmDoc& D) { D.LoadFromFile(Path("a.LDF")); }},
      {"a.DXF", [this](TKelmDoc& D) { D.LoadFromFile(Path("a.DXF")); }},
      {"a.KLW", [this](TKelmDoc& D) { D.LoadFromFile(Path("a.KLW")); }},
      {"a.WDX", [this](TKelmDoc& D) { D.LoadFromFile(Path("a.WDX")); }},
      {"a new root", [](TKelmDoc& D) { D.SetItemPlatte(PanelWithDrilling(80)); }},
  };
  for (const Case& C : Cases)
    for (bool UndoOn : {false, true})
      for (bool InGroup : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) + (UndoOn ? ", undo on" : ", undo off") +
                     (InGroup ? ", inside an open group" : ""));
        TKelmDoc Doc;
        Doc.SetUseUndo(true);
        bool Offered = false;
        Doc.OnUndoChanged = [&](TPersistent*) { Offered = !Doc.UndoList().IsEmpty(); };
        Doc.AddItem(NewItem<TItemBohrung>(nullptr).release());
        Doc.SelectItem(Doc.ItemPlatte()->First());
        Doc.DeleteSelected();
        if (InGroup) {
          Doc.UndoStart();
          Doc.AddItem(NewItem<TItemBohrung>(nullptr).release());
        }
        ASSERT_TRUE(Offered);
        Doc.SetUseUndo(UndoOn);
        C.Do(Doc);
        Doc.SetUseUndo(true);
        if (InGroup) Doc.UndoEnd();
        EXPECT_TRUE(Doc.UndoList().IsEmpty());
        if (UndoOn) {
          EXPECT_FALSE(Offered);
        }
        const std::string Image = RootImage(Doc);
        EXPECT_NO_THROW(Doc.Undo());
        EXPECT_EQ(RootImage(Doc), Image);
      }
}

class DocEditTest : public DocTest {
protected:
  void SetUp() override {
    DocTest::SetUp();
    Doc = std::make_unique<TKelmDoc>();
    Doc->ItemPanel()->Dim()->SetVektor(Vektor(600, 400, 19));
    Doc->SetUseUndo(true);
  }
  void TearDown() override {
    Doc.reset();
    DocTest::TearDown();
  }
  // A drilling posted at (X, Y).
  TItemBase* Drill(Extended X, Extended Y) {
    TItemBase* D = Doc->CreateItem(TItemBohrung::ClassItemId());
    EXPECT_NE(D, nullptr);
    D->GetPosition()->SetRef(Vektor(X, Y, 0));
    Doc->PostEdItem();
    return D;
  }
  // A posted contour of one straight line.
  TItemKontur* Straight(const TVektor& A, const TVektor& B) {
    TItemKontur* K = test::AddPath(*Doc->ItemPlatte());
    test::AddLine(*K, A, B);
    return K;
  }
  std::unique_ptr<TKelmDoc> Doc;
};

TEST_F(DocEditTest, EachStructuralOperationIsUndoneByOneUndo) {
  const std::string Empty = RootImage(*Doc);
  TItemBase* A = Drill(100, 100);
  EXPECT_EQ(A->GetParentItem(), Doc->ItemPlatte());
  EXPECT_EQ(Doc->UndoList().Count(), 1);
  Doc->Undo();
  EXPECT_EQ(RootImage(*Doc), Empty) << "create and post";

  A = Drill(100, 100);
  TItemBase* B = Drill(200, 100);
  const std::string Two = RootImage(*Doc);
  Doc->SelectItem(A);
  Doc->EditAktItem();
  EXPECT_EQ(Doc->EdItem(), A);
  A->GetPosition()->SetRef(Vektor(150, 150, 0));
  Doc->PostEdItem();
  EXPECT_NE(RootImage(*Doc), Two);
  Doc->Undo();
  EXPECT_EQ(RootImage(*Doc), Two) << "edit and post";

  Doc->SelectItem(A);
  Doc->SelectItem(B);
  Doc->DeleteSelected();
  EXPECT_EQ(Doc->ItemPlatte()->Count(), 0);
  Doc->Undo();
  EXPECT_EQ(RootImage(*Doc), Two) << "delete";

  auto GroupBoth = [&] {
    TItemBase* First = Doc->ItemPlatte()->First();
    TItemBase* Second = Doc->ItemPlatte()->Next();
    Doc->SelectItem(First);
    Doc->SelectItem(Second);
    Doc->Gruppieren();
  };
  GroupBoth();
  ASSERT_EQ(Doc->ItemPlatte()->Count(), 1);
  auto* G = dynamic_cast<TItemGruppe*>(Doc->AktItem());
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(G->Count(), 2);
  Doc->Undo();
  EXPECT_EQ(RootImage(*Doc), Two) << "group";

  GroupBoth();
  const std::string Grouped2 = RootImage(*Doc);
  Doc->SelectItem(nullptr);
  Doc->SelectItem(Doc->ItemPlatte()->First());
  Doc->GruppeAufloesen();
  EXPECT_EQ(Doc->ItemPlatte()->Count(), 2);
  Doc->Undo();
  EXPECT_EQ(RootImage(*Doc), Grouped2) << "ungroup";
}

TEST_F(DocEditTest, TwoParallelContoursBecomeAGrooveUndoneInTwoSteps) {
  Straight(Vektor(100, 100, 0), Vektor(400, 100, 0));
  Straight(Vektor(100, 110, 0), Vektor(400, 110, 0));
  const std::string Before = RootImage(*Doc);
  Doc->SelectItem(Doc->ItemPlatte()->First());
  Doc->SelectItem(Doc->ItemPlatte()->Next());
  Doc->Gruppieren();
  ASSERT_EQ(Doc->ItemPlatte()->Count(), 1);
  auto* Nut = dynamic_cast<TItemNut*>(Doc->ItemPlatte()->First());
  ASSERT_NE(Nut, nullptr);
  EXPECT_EQ(Nut->Width()->Value(), 10);
  EXPECT_EQ(Nut->Correct()->Value(), 1);  // the second line lies on the left
  EXPECT_EQ(Str(Nut->P0()->Ref()), Str(Vektor(100, 100, 0)));
  EXPECT_EQ(Str(Nut->P1()->Ref()), Str(Vektor(400, 100, 0)));
  Doc->Undo();
  EXPECT_EQ(Doc->ItemPlatte()->Count(), 0);
  Doc->Undo();
  EXPECT_EQ(RootImage(*Doc), Before);
}

// Two selected straight contours: a groove from the first line at the depth
// of the first contour's start point when the lines are parallel within
// 0.001, else a group of both.
TEST_F(DocEditTest, TwoContoursBecomeAGrooveOnlyWhenTheirLinesAreParallel) {
  struct TCase {
    const char* Name;
    TVektor R, S;  // the second line
    bool Groove;
    Extended Width;
    Integer Correct;
  };
  const TCase Cases[] = {
      {"parallel on the left", Vektor(100, 110, 0), Vektor(400, 110, 0), true, 10, 1},
      {"parallel on the right", Vektor(100, 90, 0), Vektor(400, 90, 0), true, 10, 2},
      {"in line", Vektor(500, 100, 0), Vektor(800, 100, 0), true, 100, 1},
      {"parallel within 0.001", Vektor(100, 110, 0), Vektor(400, 110.0005L, 0), true, 10, 1},
      {"not parallel", Vektor(100, 110, 0), Vektor(400, 111, 0), false, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Doc = std::make_unique<TKelmDoc>();
    Doc->ItemPanel()->Dim()->SetVektor(Vektor(600, 400, 19));
    TItemKontur* K1 = Straight(Vektor(100, 100, 0), Vektor(400, 100, 0));
    TItemKontur* K2 = Straight(C.R, C.S);
    K1->StartRef()->PosZ()->SetPosRef(2, 7, "DZ-12");
    K2->StartRef()->PosZ()->SetPosRef(0, 3, "");
    Doc->SelectItem(nullptr);
    Doc->SelectItem(K1);
    Doc->SelectItem(K2);
    Doc->Gruppieren();
    ASSERT_EQ(Doc->ItemPlatte()->Count(), 1);
    TItemBase* Made = Doc->ItemPlatte()->First();
    auto* Nut = dynamic_cast<TItemNut*>(Made);
    if (!C.Groove) {
      EXPECT_EQ(Nut, nullptr);
      auto* G = dynamic_cast<TItemGruppe*>(Made);
      ASSERT_NE(G, nullptr);
      EXPECT_EQ(G->Count(), 2);
      continue;
    }
    ASSERT_NE(Nut, nullptr);
    EXPECT_NEAR(double(Nut->Width()->Value()), double(C.Width), 1e-6);
    EXPECT_EQ(Nut->Correct()->Value(), C.Correct);
    for (TPointRef* P : {Nut->P0(), Nut->P1()}) {
      EXPECT_EQ(P->PosZ()->RefType(), 2);
      EXPECT_EQ(P->PosZ()->Expression(), "DZ-12");
      EXPECT_EQ(P->PosZ()->Value(), 7);
    }
    EXPECT_EQ(Str(Nut->P0()->Ref()), Str(Vektor(100, 100, Nut->P0()->Ref().z)));
    EXPECT_EQ(Str(Nut->P1()->Ref()), Str(Vektor(400, 100, Nut->P1()->Ref().z)));
  }
}

TEST_F(DocEditTest, EnablingTurningAndLayersRecordNoStep) {
  Doc->AddLayer("");
  const std::string Empty = RootImage(*Doc);
  TItemBase* A = Drill(100, 100);
  Doc->SelectItem(A);
  Doc->EnableSelected(false);
  EXPECT_EQ(A->Enabled(), 0);
  Doc->TurnAround(11);
  Doc->MoveSelectedToLayer(1);
  Doc->ChangePriority(1);
  EXPECT_EQ(Doc->UndoList().Count(), 1);
  Doc->Undo();  // takes the creation back
  EXPECT_EQ(RootImage(*Doc), Empty);
}

TEST_F(DocEditTest, UndoBracketsNestAndEmptyOnesLeaveNothing) {
  Doc->UndoStart();
  Doc->UndoEnd();
  EXPECT_EQ(Doc->UndoList().Count(), 0);
  TItemBase* A = Drill(1, 1);
  TItemBase* B = Drill(2, 2);
  Doc->UndoReset();
  Doc->UndoStart();
  Doc->UndoStart();
  Doc->UndoAdd(A);
  Doc->UndoAdd(B);
  Doc->UndoEnd();
  EXPECT_EQ(&Doc->UndoList(), &Doc->UndoList());
  Doc->UndoEnd();
  EXPECT_EQ(Doc->UndoList().Count(), 1);
  // Undo while editing only cancels the edit.
  Doc->SelectItem(A);
  Doc->EditAktItem();
  Doc->Undo();
  EXPECT_EQ(Doc->EdItem(), nullptr);
  EXPECT_EQ(Doc->UndoList().Count(), 1);
}

// An undone step changes the panel as any edit does, also when a save lies
// between, so closing asks and the file does not keep what the user undid.
// Nothing to undo leaves Modified as it was; an undo while an item is edited
// only ends the edit and leaves it as it was too.
TEST_F(DocEditTest, AnUndoAfterASaveCountsAsAChange) {
  const std::string File = (Dir / "undo.LDF").string();
  struct TCase {
    const char* Name;
    std::function<void(TItemBase* A)> Before;  // the step, the save, ...
    bool Modified;                              // after the undo
    Integer Items;                              // after the undo
    bool Restores;                              // one step taken off the list
  };
  const TCase Cases[] = {
      {"delete, save, undo",
       [&](TItemBase* A) {
         Doc->SelectItem(A);
         Doc->DeleteSelected();
         Doc->SaveToFile(File);
       },
       true, 2, true},
      {"add, save, undo",
       [&](TItemBase*) {
         Drill(300, 100);
         Doc->SaveToFile(File);
       },
       true, 2, true},
      {"nothing to undo, saved",
       [&](TItemBase*) {
         Doc->UndoReset();
         Doc->SaveToFile(File);
       },
       false, 2, false},
      {"nothing to undo, changed",
       [&](TItemBase*) {
         Doc->SaveToFile(File);
         Doc->UndoReset();
         Doc->SetModified(true);
       },
       true, 2, false},
      {"save, then undo while editing",
       [&](TItemBase* A) {
         Doc->SaveToFile(File);
         Doc->SelectItem(A);
         Doc->EditAktItem();
         A->GetPosition()->SetRef(Vektor(150, 150, 0));
       },
       false, 2, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Doc = std::make_unique<TKelmDoc>();
    Doc->ItemPanel()->Dim()->SetVektor(Vektor(600, 400, 19));
    Doc->SetUseUndo(true);
    TItemBase* A = Drill(100, 100);
    Drill(200, 100);
    C.Before(A);
    const Integer Steps = Doc->UndoList().Count();
    Doc->Undo();
    EXPECT_EQ(Doc->Modified(), C.Modified);
    EXPECT_EQ(Doc->ItemPlatte()->Count(), C.Items);
    EXPECT_EQ(Doc->UndoList().Count(), Steps - (C.Restores ? 1 : 0));
    EXPECT_EQ(Doc->EdItem(), nullptr);
    // A deleted item comes back as a new object in its old place.
    EXPECT_EQ(Str(Doc->ItemPlatte()->First()->GetPosition()->Ref()), Str(Vektor(100, 100, 0)));
  }
}

TEST_F(DocEditTest, TheEditFollowsTheCurrentItem) {
  TItemBase* A = Drill(100, 100);
  TItemBase* B = Drill(200, 100);
  Doc->UndoReset();
  for (bool Post : {false, true}) {
    SystemRec.PostOnEdItemChange = Post;
    Doc->SelectItem(nullptr);
    Doc->SelectItem(A);
    Doc->EditAktItem();
    const TVektor Was = A->GetPosition()->Ref();
    A->GetPosition()->SetRef(Vektor(Was.x + 5, 100, 0));
    Doc->SetAktItem(B);
    EXPECT_EQ(Doc->EdItem(), B) << Post;
    EXPECT_EQ(A->GetPosition()->Ref().x, Post ? Was.x + 5 : Was.x) << Post;
    EXPECT_EQ(Doc->UndoList().Count(), Post ? 1 : 0) << Post;
    Doc->CancelEdItem();
  }
}

// A new item handed straight to AddItem (not through PostEdItem) is posted
// all the same: the edit ends, and one undo takes the item away without
// leaving the document holding it.
TEST_F(DocEditTest, ACreatedItemAddedDirectlyIsPostedAndUndoneCleanly) {
  TItemBase* D = Doc->CreateItem(TItemBohrung::ClassItemId());
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(Doc->EdItem(), D);
  D->GetPosition()->SetRef(Vektor(100, 100, 0));
  Doc->AddItem(D);
  EXPECT_EQ(Doc->EdItem(), nullptr);
  EXPECT_EQ(Doc->AktItem(), nullptr);
  ASSERT_EQ(Doc->ItemPlatte()->Count(), 1);
  EXPECT_EQ(Doc->UndoList().Count(), 1);
  Doc->Undo();
  EXPECT_EQ(Doc->ItemPlatte()->Count(), 0);
  EXPECT_EQ(Doc->EdItem(), nullptr);
  EXPECT_EQ(Doc->AktItem(), nullptr);
  // The document goes on working and is freed without touching the item.
  Drill(50, 50);
  EXPECT_EQ(Doc->ItemPlatte()->Count(), 1);
  Doc.reset();
}

TEST_F(DocEditTest, PickingIntoTheSelectionEndsTheEditWithItsRecord) {
  TItemBase* A = Drill(100, 100);
  TItemBase* B = Drill(200, 100);
  Doc->UndoReset();
  Doc->SetModified(false);
  SystemRec.PostOnEdItemChange = true;
  Doc->SelectItem(A);
  Doc->EditAktItem();
  A->GetPosition()->SetRef(Vektor(120, 100, 0));
  TDispPick Disp(Vektor(0, 0, 0), 0, 0);
  Disp.SetParentItem(B);
  Doc->PickItem(&Disp, false, true);
  EXPECT_EQ(Doc->EdItem(), nullptr);
  EXPECT_EQ(Doc->UndoList().Count(), 1);
  EXPECT_TRUE(Doc->Modified());
  EXPECT_TRUE(B->Selected());
  // Without posting the edit is taken back.
  SystemRec.PostOnEdItemChange = false;
  Doc->SelectItem(nullptr);
  Doc->SelectItem(A);
  Doc->EditAktItem();
  A->GetPosition()->SetRef(Vektor(130, 100, 0));
  Doc->PickItem(&Disp, false, true);
  EXPECT_EQ(A->GetPosition()->Ref().x, 120);
}

// Whatever frees the item being edited ends the edit first: the item's form
// hears its remove event and lets go of it, and the document names neither
// an edited nor a current item that is gone.
TEST_F(DocEditTest, AnItemThatGoesEndsItsEditAndItsFormFirst) {
  struct Case {
    const char* Name;
    // Returns the item it edits, then frees it in Free.
    std::function<TItemBase*()> Edit;
    std::function<void()> Free;
  };
  // A script edits an item through the document's properties, without
  // making it the current item.
  auto ScriptEdit = [&](TItemBase* Item) {
    Doc->SetEdItem(Item);
    Item->SaveParams();
  };
  TItemBase* Group = nullptr;
  const Case Cases[] = {
      {"deleting the selection while its form is open",
       [&] {
         TItemBase* D = Drill(100, 100);
         Doc->SelectItem(D);
         Doc->EditAktItem();
         return D;
       },
       [&] { Doc->DeleteSelected(); }},
      {"deleting the group of an item a script edits",
       [&] {
         Drill(100, 100);
         Drill(200, 100);
         Doc->SelectItem(Doc->ItemPlatte()->First());
         Doc->SelectItem(Doc->ItemPlatte()->Next());
         Doc->Gruppieren();
         Group = Doc->AktItem();
         TItemBase* D = static_cast<TItemGruppe*>(Group)->First();
         ScriptEdit(D);
         return D;
       },
       [&] {
         Doc->SelectItem(nullptr);
         Doc->SelectItem(Group);
         Doc->DeleteSelected();
       }},
      {"emptying the document while a script edits an item",
       [&] {
         TItemBase* D = Drill(100, 100);
         ScriptEdit(D);
         return D;
       },
       [&] { Doc->ClearData(); }},
      {"a new panel item while a script edits the old one",
       [&] {
         ScriptEdit(Doc->ItemPanel());
         return static_cast<TItemBase*>(Doc->ItemPanel());
       },
       [&] { Doc->SetItemPanel(NewItem<TItemPanel>(Doc->ItemPlatte())); }},
      {"a new root while an item is edited",
       [&] {
         TItemBase* D = Drill(100, 100);
         Doc->SelectItem(D);
         Doc->EditAktItem();
         return D;
       },
       [&] { Doc->SetItemPlatte(NewItem<TItemPlatte>(nullptr)); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Doc->ClearData();
    TItemBase* Edited = C.Edit();
    ASSERT_EQ(Doc->EdItem(), Edited);
    int Released = 0;
    int EdItemEvents = 0;
    Edited->OnRemove = [&](TItemBase*) { ++Released; };
    Doc->OnEdItemChanged = [&](TPersistent*) { ++EdItemEvents; };
    C.Free();
    Doc->OnEdItemChanged = nullptr;
    EXPECT_EQ(Released, 1);
    EXPECT_GE(EdItemEvents, 1);
    EXPECT_EQ(Doc->EdItem(), nullptr);
    EXPECT_EQ(Doc->AktItem(), nullptr);
    EXPECT_EQ(Doc->SelectList().Count(), 0);
  }
  // The deleted item comes back with one undo.
  TItemBase* D = Drill(100, 100);
  Doc->UndoReset();
  Doc->SelectItem(D);
  Doc->EditAktItem();
  Doc->DeleteSelected();
  EXPECT_EQ(Doc->ItemPlatte()->Count(), 0);
  Doc->Undo();
  EXPECT_EQ(Doc->ItemPlatte()->Count(), 1);
  EXPECT_EQ(Doc->EdItem(), nullptr);
}

TEST_F(DocEditTest, CloningKeepsTheEditedItemAndAddsTheEdit) {
  TItemBase* A = Drill(100, 100);
  Doc->SelectItem(A);
  Doc->EditAktItem();
  A->GetPosition()->SetRef(Vektor(300, 100, 0));
  Doc->CloneEdItem();
  EXPECT_EQ(A->GetPosition()->Ref().x, 100);
  ASSERT_EQ(Doc->ItemPlatte()->Count(), 2);
  EXPECT_EQ(Doc->ItemPlatte()->Last()->GetPosition()->Ref().x, 300);
}

TEST_F(DocEditTest, ShapeOperationsMarkTheDocumentChangedDisplaySwitchesDoNot) {
  Straight(Vektor(100, 100, 0), Vektor(400, 100, 0));
  TItemBase* D1 = Drill(10, 10);
  TItemBase* D2 = Drill(20, 10);
  struct Op {
    const char* Name;
    std::function<void()> Run;
  } Ops[] = {
      {"TurnAround", [&] { Doc->TurnAround(11); }},
      {"ReverseItem",
       [&] {
         Doc->SelectItem(nullptr);
         Doc->SelectItem(Doc->ItemPlatte()->First());
         Doc->ReverseItem();
       }},
      {"Gruppieren",
       [&] {
         Doc->SelectItem(nullptr);
         Doc->SelectItem(D1);
         Doc->SelectItem(D2);
         Doc->Gruppieren();
       }},
      {"GruppeAufloesen",
       [&] {
         Doc->SelectItem(nullptr);
         Doc->SelectItem(D1->GetParentItem());
         Doc->GruppeAufloesen();
       }},
      {"MoveSelectedToLayer",
       [&] {
         Doc->SelectItem(nullptr);
         Doc->SelectItem(D1);
         Doc->MoveSelectedToLayer(0);
       }},
  };
  for (const Op& O : Ops) {
    Doc->SetModified(false);
    Doc->SetNcInvalid(false);
    O.Run();
    EXPECT_TRUE(Doc->Modified()) << O.Name;
    EXPECT_TRUE(Doc->NcInvalid()) << O.Name;
  }
  Doc->SetModified(false);
  Doc->SetShowTraverse(false);
  Doc->SetDoDrawOrigin(true);
  EXPECT_FALSE(Doc->Modified());
  Doc->SetModified(true);
  Doc->SetShowTraverse(true);
  Doc->SetDoDrawOrigin(false);
  EXPECT_TRUE(Doc->Modified());
}

TEST_F(DocEditTest, AddLayerNamesAnEmptyNameByTheCount) {
  TStringList& L = *Doc->Layers();
  while (L.Count() > 3) L.Delete(L.Count() - 1);
  while (L.Count() < 3) L.Add("x");
  const Integer I = Doc->AddLayer("");
  EXPECT_EQ(I, 3);
  EXPECT_EQ(L[3], "Layer 4");
}

// ---------------------------------------------------------------------------
// Stop and table position

TEST_F(DocTest, ThePanelIsPlacedAtItsStop) {
  TKelmDoc Doc;
  Doc.ItemPanel()->Dim()->SetVektor(Vektor(600, 400, 19));
  SystemRec.Scaling = 80;
  Doc.SetPosVektor(Vektor(1000, 50, 0));
  Doc.SetPosUseIt(true);
  Doc.SetPosEdgeX(0);
  Doc.SetPosEdgeY(0);
  Doc.CalcScale();
  EXPECT_EQ(Str(Doc.RealWorld().WorldOffset()), Str(Vektor(1000, 50, 0)));
  const TFRect L = Doc.RealWorld().WorldLimits();
  EXPECT_NEAR(static_cast<double>(L.Min.x), 923.8125, 1e-9);
  EXPECT_NEAR(static_cast<double>(L.Max.x), 1685.6875, 1e-9);
  EXPECT_NEAR(static_cast<double>(L.Min.y), -10.6875, 1e-9);
  EXPECT_NEAR(static_cast<double>(L.Max.y), 501.1875, 1e-9);
  Doc.SetPosEdgeX(1);
  Doc.SetPosEdgeY(1);
  EXPECT_EQ(Str(Doc.RealWorld().WorldOffset()), Str(Vektor(1300, -150, 0)));
  // Only X and Y count, within 0.001.
  Doc.SetNcInvalid(false);
  Doc.SetPosVektor(Vektor(1000.0005L, 50, 7));
  EXPECT_FALSE(Doc.NcInvalid());
  EXPECT_EQ(Doc.StopPosition().z, 0);
}

TEST_F(DocTest, MirroringAtTheStopIsTakenBackAndKeepsModified) {
  TKelmDoc Doc;
  Doc.ItemPanel()->Dim()->SetVektor(Vektor(600, 400, 19));
  test::AddLine(*test::AddPath(*Doc.ItemPlatte()), Vektor(10, 20, 0), Vektor(100, 50, 0));
  Doc.PanelChanged();
  Doc.SetPosEdgeX(2);
  const std::string Before = RootImage(Doc);
  Doc.SetModified(false);
  Doc.SetPosMirrorX(true);
  EXPECT_NE(RootImage(Doc), Before);
  EXPECT_EQ(Doc.PosEdgeX(), 2);
  EXPECT_FALSE(Doc.Modified());
  Doc.SetPosMirrorX(false);
  EXPECT_EQ(RootImage(Doc), Before);
  EXPECT_FALSE(Doc.Modified());
}

TEST(Anschlag, MakeRectFollowsTheEdgeModes) {
  TEdgeRec E;
  E.Pos = Vektor(1000, 50, 0);
  struct Case {
    Integer X, Y;
    TVektor Min, Max;
  } Cases[] = {{2, 0, Vektor(390, 50, 0), Vektor(990, 450, 0)},
               {1, 1, Vektor(695, -150, 0), Vektor(1295, 250, 0)},
               {0, 2, Vektor(1010, -350, 0), Vektor(1610, 50, 0)},
               {7, 7, Vektor(1000, 50, 0), Vektor(1600, 450, 0)}};
  for (const Case& C : Cases) {
    E.EdgeX = C.X;
    E.EdgeY = C.Y;
    const TAnschlag A(E);
    const TFRect R = A.MakeRect(10, 0, 600, 400);
    EXPECT_EQ(Str(R.Min), Str(C.Min)) << C.X;
    EXPECT_EQ(Str(R.Max), Str(C.Max)) << C.X;
  }
}

TEST(Anschlag, PanelsBelongToThePlacement) {
  TEdgeRec E;
  E.MirrorY = true;
  TAnschlag A(E);
  EXPECT_FALSE(A.MirrorX);
  EXPECT_TRUE(A.MirrorY);
  EXPECT_EQ(A.PlatteCount(), 1);
  EXPECT_EQ(A.Platte(1), nullptr);
  EXPECT_THROW((void)A.Platte(0), ERangeError);
  EXPECT_EQ(A.Platte(-1), nullptr);
  EXPECT_EQ(A.Platte(2), nullptr);
  auto P = std::make_unique<TPersistent>();
  TPersistent* Raw = P.get();
  EXPECT_EQ(A.SetPlatte(3, std::move(P)), nullptr);
  EXPECT_EQ(A.PlatteCount(), 3);
  EXPECT_EQ(A.Platte(2), nullptr);
  EXPECT_EQ(A.Platte(3), Raw);
  std::unique_ptr<TPersistent> Back = A.SetPlatte(3, std::make_unique<TPersistent>());
  EXPECT_EQ(Back.get(), Raw);
  A.SetPlatteCount(1);
  EXPECT_EQ(A.Platte(3), nullptr);
}

}  // namespace
}  // namespace kl
