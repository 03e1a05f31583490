// The document: globals and variables, the evaluation of expression texts
// with user units, the change protocol of PanelChanged and the update
// counter, the view offset and scale, and the machine-program trigger with
// the recording test machine, inline and on the worker thread.
#include "document/KelmDocs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "geometry/BaseObjs.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "geometry/LengUnits.h"
#include "geometry/Realwrld.h"
#include "items/ItemStartup.h"
#include "items/TypeBohr.h"
#include "items/Typedisp.h"
#include "items/Typeitem.h"
#include "machine/JobThrd.h"
#include "machine/Maschine.h"
#include "machine/NC_Drill.h"
#include "machine/NC_Elements.h"
#include "machine/NC_Kontur.h"
#include "machine/NC_Pocket.h"
#include "machine/NC_Special.h"
#include "machine/NcGenThr.h"
#include "platform/MainThreadQueue.h"
#include "platform/Paths.h"
#include "platform/RecordingCanvas.h"
#include "platform/SysUtils.h"
#include "script/ScriptValue.h"
#include "tests/items/ContourItems.h"
#include "tests/machine/NcTestKinds.h"
#include "tests/support/FakeDocument.h"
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
}

TEST_F(DocTest, AddParamsFillsEmptyParametersOnly) {
  TKelmDoc Doc;
  Doc.Params()->Add("A=1");
  Doc.Params()->Add("B=");
  TStringList L;
  L.Add("A=9");
  L.Add("B=8");
  L.Add("C=7");
  Doc.AddParams(L);
  EXPECT_EQ(Doc.Params()->Values("A"), "1");
  EXPECT_EQ(Doc.Params()->Values("B"), "8");
  EXPECT_EQ(Doc.Params()->Values("C"), "7");
  Doc.ClearParams();
  EXPECT_EQ(Doc.Params()->Count(), 0);
  EXPECT_EQ(Doc.Variables().Count(), 0);
}

TEST_F(DocTest, ParameterLinesDefineVariablesAfterThePanel) {
  TKelmDoc Doc;
  Doc.Params()->Add("H = DY/2");
  Doc.PanelChanged();
  EXPECT_EQ(Doc.Variable("H"), 200);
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
  Doc.SetStopPosition(Vektor(1000, 50, 3));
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
  Doc.SetStopPosition(Vektor(1000, 50, 0));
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
    TTestWriter::BeginProgramHook() = nullptr;
    Doc.reset();
    PumpMainThreadQueue();
    DoneNcGenThr();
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
  // writes it, until Leave answers true.
  void HoldRuns(std::function<bool()> Leave) {
    TTestWriter::BeginProgramHook() = [this, Leave](TTestWriter& W) {
      if (W.Section() != "DEMO840D") return;
      ++Held;
      while (!Leave()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
  std::atomic<bool> Release{false};
  HoldRuns([&] { return Release.load(); });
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

TEST_F(DocGenerationTest, AFailedRunStaysInvalidKeepsTheOldProgramAndIsNotRepeated) {
  UseNcThreads = false;
  Drill(50, 100, 8);
  Doc->GenerateProgram();
  const std::string Old = Doc->LastNcTextName();
  ASSERT_FALSE(Old.empty());
  Doc->SetNCFileName("FAILS");
  Runs = 0;
  TTestWriter::BeginProgramHook() = [](TTestWriter&) { throw ENcError("the control refuses"); };
  Doc->SetAutoGenerate(true);
  EXPECT_EQ(Runs, 1);
  EXPECT_TRUE(Doc->NcInvalid());
  EXPECT_EQ(Doc->LastNcTextName(), Old);
  EXPECT_FALSE(Shown.empty());
  TTestWriter::BeginProgramHook() = nullptr;
  PumpMainThreadQueue();
  EXPECT_EQ(Runs, 1);
  Doc->SetModified(true);
  EXPECT_EQ(Runs, 2);
  EXPECT_FALSE(Doc->NcInvalid());
  EXPECT_NE(Doc->LastNcTextName(), Old);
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
  std::atomic<bool> Release{false};
  HoldRuns([&] { return Release.load(); });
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
  std::atomic<bool> Leave{false};
  HoldRuns([&] { return Leave.load(); });
  Doc->SetAutoGenerate(true);
  WaitHeld();
  ASSERT_NE(Doc->GeneratorJob(), nullptr);
  Leave = true;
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

}  // namespace
}  // namespace kl
