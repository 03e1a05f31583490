#include "items/UConsoleCups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "machine/Cfgtypes.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"
#include "tests/support/Mutator.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

double D(Extended V) { return static_cast<double>(V); }

std::string Crlf(const std::string& Text) {
  std::string R;
  for (char C : Text) {
    if (C == '\n') R += '\r';
    R += C;
  }
  return R;
}

// One table from 0 to 2000 with two consoles (300 and 1500, each reaching
// 50 to either side, at least 10 apart) of two cups each (100 .. 1000, at
// least 200 apart).
const char* const TwoConsoles = R"([Global]
NewOptimizer=1
TableCount=1

[Table1]
MinConsolePos=0
MaxConsolePos=2000
MinConsoleDist=10
DefConType=KT
DefCupCount=2
DefMinCupPos=100
DefMaxCupPos=1000
DefMinCupDist=200
Count=2
1=K2
2=K1

[K1]
DefPosX=300

[K2]
DefPosX=1500

[KT]
MinX=50
MaxX=50

[Default]
Left=100
Right=100
Min2=600
Precision=0
)";

class ConsoleCupsTest : public ::testing::Test {
protected:
  void SetUp() override { dir_ = MakeTempDir("consoles"); }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& Name, const std::string& Text) {
    WriteBytes(dir_ / Name, Crlf(Text));
    return (dir_ / Name).string();
  }

  // A panel of 800 x 600 whose edge lies at (200, 100) of the table.
  TWorkPanel* AddPanel(Integer Number, Extended EdgeX, Extended EdgeY, Extended DX = 800,
                       Extended DY = 600) {
    auto E = std::make_unique<TTableEdge>();
    E->OriginX = EdgeX;
    E->OriginY = EdgeY;
    TTableEdge* Edge = P.AddTableEdge(std::move(E));
    auto W = std::make_unique<TWorkPanel>();
    W->DX = DX;
    W->DY = DY;
    W->TableEdge = Edge;
    W->Number = Number;
    return P.AddWorkPanel(std::move(W));
  }

  void Demand(TWorkPanel* W, Integer Number, Extended X, Extended Y) {
    P.AddCupPos(std::make_unique<TCupPosObj>(W, Number, X, Y, P.GetCupDef()));
  }

  std::vector<std::string> Lines(const TStringList& L) {
    std::vector<std::string> R;
    for (int I = 0; I < L.Count(); ++I) R.push_back(L[I]);
    return R;
  }

  fs::path dir_;
  TConsolePositioner P;
};

TEST_F(ConsoleCupsTest, LoadsConsolesInOrderOfTheirDefaultPosition) {
  P.LoadConfig(Write("T.ini", TwoConsoles), nullptr);
  TConsoleConfig& C = P.Config();
  ASSERT_TRUE(P.GetNewOptimizer());
  ASSERT_EQ(C.Count(), 2);
  EXPECT_EQ(C.TableCount(), 1);
  EXPECT_EQ(D(C.GetConsole(0)->DefPosX), 300);
  EXPECT_EQ(D(C.GetConsole(1)->DefPosX), 1500);
  EXPECT_EQ(D(C.GetConsole(0)->MinX), 50);
  EXPECT_EQ(C.GetCupCount(0), 2);
  EXPECT_EQ(D(C.GetCup(0, 0)->DefPos), 800);
  EXPECT_EQ(D(C.GetCup(0, 1)->DefPos), 1000);
  // Without pictures the consoles and the footprint have empty outlines.
  EXPECT_EQ(C.GetConsole(0)->Kontur()->Size(), 0);
  ASSERT_NE(P.GetCupDef(), nullptr);
  EXPECT_EQ(D(P.GetCupDef()->PlusX), 0);
  EXPECT_EQ(C.Defaults.size(), 3u);
  EXPECT_EQ(D(C.GetDefault(2)), 600);
  EXPECT_EQ(D(C.PanelMargins()->MinusX), 100);
  EXPECT_EQ(D(C.PanelMargins()->PlusY), 0.5);
  EXPECT_THROW(C.GetTable(0), ERangeError);
  EXPECT_THROW(C.GetTable(2), ERangeError);
}

TEST_F(ConsoleCupsTest, WithoutDemandsEveryConsoleAndCupStandsAtItsDefault) {
  P.LoadConfig(Write("T.ini", TwoConsoles), nullptr);
  TStringList L;
  // The lines keep "." whatever the locale's separator.
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(P.Calculate(true, &L), 0);
  FormatSettings().DecimalSeparator = '.';
  EXPECT_EQ(Lines(L), (std::vector<std::string>{"1.1=300.00 800.00", "1.2=300.00 1000.00",
                                                 "2.1=1500.00 800.00", "2.2=1500.00 1000.00"}));
}

TEST_F(ConsoleCupsTest, OneDemandPlacesAConsoleAndACupUnderIt) {
  P.LoadConfig(Write("T.ini", TwoConsoles), nullptr);
  Demand(AddPanel(1, 200, 100), 1, 400, 300);  // table point (600, 400)
  TStringList L;
  ASSERT_EQ(P.Calculate(true, &L), 0);
  // The console takes the demand's X, its upper cup the Y; the other
  // console goes to the far end, the free cups pack from the start.
  EXPECT_EQ(Lines(L), (std::vector<std::string>{"1.1=600.00 100.00", "1.2=600.00 400.00*",
                                                 "2.1=2000.00 100.00", "2.2=2000.00 300.00"}));
  // Without lines the list stays empty.
  EXPECT_EQ(P.Calculate(false, &L), 0);
  EXPECT_EQ(L.Count(), 0);
  EXPECT_THROW(P.Calculate(true, nullptr), EAssertionFailed);
}

TEST_F(ConsoleCupsTest, APassZeroDemandJoinsAConsoleWithinOne) {
  P.LoadConfig(Write("T.ini", TwoConsoles), nullptr);
  TWorkPanel* W = AddPanel(1, 200, 100);
  Demand(W, 1, 400, 300);
  Demand(W, 2, 400.5, 100);
  TStringList L;
  ASSERT_EQ(P.Calculate(true, &L), 0);
  TConsole* C = P.Config().GetConsole(0);
  EXPECT_EQ(D(C->Position), 600);
  EXPECT_EQ(C->GetCupPosCount(), 2);
  EXPECT_EQ(Lines(L)[0], "1.1=600.00 200.00*");
  EXPECT_EQ(Lines(L)[1], "1.2=600.00 400.00*");
}

TEST_F(ConsoleCupsTest, DemandsOfOnePanelMoreThanOneApartNeverShareAConsole) {
  P.LoadConfig(Write("T.ini", TwoConsoles), nullptr);
  TWorkPanel* W = AddPanel(1, 200, 100);
  Demand(W, 1, 400, 300);
  Demand(W, 2, 401.5, 100);
  TStringList L;
  // The second console cannot come within 110 of the first.
  EXPECT_EQ(P.Calculate(true, &L), -1);
  EXPECT_EQ(Lines(L), std::vector<std::string>{"<no solution>"});
  // Consoles packed towards the far end, cups towards the start.
  EXPECT_EQ(D(P.Config().GetConsole(0)->Position), 1890);
  EXPECT_EQ(D(P.Config().GetConsole(1)->Position), 2000);
  EXPECT_EQ(D(P.Config().GetCup(0, 1)->Position), 300);
  EXPECT_EQ(P.Config().GetConsole(0)->GetCupPosCount(), 0);
}

TEST_F(ConsoleCupsTest, ADemandOutsideEveryTableIsDroppedAndReported) {
  P.LoadConfig(Write("T.ini", TwoConsoles), nullptr);
  Demand(AddPanel(1, 200, 100), 1, 400, 300);
  Demand(AddPanel(2, -1000, 100), 1, 100, 300);  // table X -900
  TStringList L;
  // The reachable demand is placed and listed; the answer says that not
  // every demand found a cup.
  EXPECT_EQ(P.Calculate(true, &L), -1);
  EXPECT_EQ(P.CupPosList().GetCount(), 1);
  EXPECT_EQ(Lines(L), (std::vector<std::string>{"1.1=600.00 100.00", "1.2=600.00 400.00*",
                                                 "2.1=2000.00 100.00", "2.2=2000.00 300.00"}));
}

TEST_F(ConsoleCupsTest, DefaultDemandsFollowThePanelLength) {
  P.LoadConfig(Write("T.ini", TwoConsoles), nullptr);
  // Shorter than Min2: one demand at half the length, at least Left in.
  TWorkPanel* Short = AddPanel(1, 200, 100, 150, 400);
  P.AddDefaultCupPositions(Short);
  ASSERT_EQ(P.CupPosList().GetCount(), 1);
  TCupPosObj* O = P.CupPosList().GetItem(0);
  EXPECT_EQ(D(O->X), 300);
  EXPECT_EQ(D(O->Y), 300);
  // Long enough for two: at Left and at the length less Right.
  TWorkPanel* Long = AddPanel(2, 200, 100, 1000, 400);
  P.AddDefaultCupPositions(Long);
  ASSERT_EQ(P.CupPosList().GetCount(), 3);
  EXPECT_EQ(D(P.CupPosList().GetItem(1)->X), 300);
  EXPECT_EQ(D(P.CupPosList().GetItem(2)->X), 1100);
  EXPECT_EQ(P.CupPosList().GetItem(2)->Number(), 2);
  // A mirrored edge limits the single demand from the other end.
  TWorkPanel* Mirrored = AddPanel(3, 1900, 100, 150, 400);
  Mirrored->TableEdge->MirrorX = true;
  P.AddDefaultCupPositions(Mirrored);
  EXPECT_EQ(D(P.CupPosList().GetItem(3)->X), 1750 + 50);
}

TEST_F(ConsoleCupsTest, ADemandOfTheSamePanelAndNumberReplacesTheOld) {
  P.LoadConfig(Write("T.ini", TwoConsoles), nullptr);
  TWorkPanel* W = AddPanel(1, 200, 100);
  Demand(W, 1, 400, 300);
  TStringList L;
  ASSERT_EQ(P.Calculate(true, &L), 0);
  TConsole* C = P.CupPosList().GetItem(0)->Console();
  ASSERT_NE(C, nullptr);
  Demand(W, 1, 410, 300);
  ASSERT_EQ(P.CupPosList().GetCount(), 1);
  EXPECT_EQ(P.CupPosList().GetItem(0)->Console(), C);
  EXPECT_EQ(C->GetCupPosCount(), 1);
  EXPECT_EQ(D(C->GetCupPosObj(0)->X), 610);
  EXPECT_THROW(P.AddCupPos(nullptr), EAssertionFailed);
  EXPECT_THROW(TCupPosObj(nullptr, 1, 0, 0, nullptr), EAssertionFailed);
}

TEST_F(ConsoleCupsTest, ATypeWithoutPictureGetsAnEmptyOutline) {
  std::string Text = TwoConsoles;
  Text.replace(Text.find("NewOptimizer=1"), 14, "NewOptimizer=1\nStaticCups=1");
  P.LoadConfig(Write("T.ini", Text), nullptr);
  ASSERT_EQ(P.Config().Count(), 2);
  EXPECT_TRUE(P.GetStaticCups());
  EXPECT_EQ(P.Config().GetCup(0, 0)->Kontur()->Size(), 0);
  EXPECT_EQ(D(P.GetCupDef()->MinusY), 0);
}

TEST_F(ConsoleCupsTest, WithoutTheNewOptimizerNothingIsRead) {
  P.LoadConfig(Write("T.ini", "[Global]\nTableCount=1\n"), nullptr);
  EXPECT_FALSE(P.GetNewOptimizer());
  EXPECT_EQ(P.Config().Count(), 0);
  P.LoadConfig((dir_ / "missing.ini").string(), nullptr);
  EXPECT_EQ(P.Config().Count(), 0);
}

// The shipped configuration of the demo machine, against its definition.
TEST_F(ConsoleCupsTest, TheShippedConfigurationFitsTheDemoMachine) {
  const std::string SavedConf = ConfDir, SavedDxf = ConfDXFDir;
  ConfDir = dir_.string();
  ConfDXFDir = dir_.string();
  CopyDemoMachine(dir_);
  {
    TMaschDef Def("DEMO840D", "DEMO840D");
    ASSERT_EQ(Def.Traversen, "Traversen.ini");
    P.LoadConfig((DemoDataDir() / Def.Traversen).string(), &Def);
  }
  ConfDir = SavedConf;
  ConfDXFDir = SavedDxf;
  TConsoleConfig& C = P.Config();
  ASSERT_EQ(C.TableCount(), 2);
  EXPECT_EQ(D(C.RefPoint.x), 0);
  ASSERT_EQ(C.Count(), 6);
  const double Expected[] = {150, 750, 1350, 1850, 2450, 3050};
  for (int I = 0; I < 6; ++I) {
    EXPECT_EQ(D(C.GetConsole(I)->DefPosX), Expected[I]) << I;
    EXPECT_EQ(C.GetConsole(I)->TableNr, I < 3 ? 1 : 2) << I;
  }
  // Table B is measured from its right stop: the stored range turns round.
  EXPECT_EQ(D(C.GetTable(2).MinConsolePos), 1710);
  EXPECT_EQ(D(C.GetTable(2).MaxConsolePos), 3140);
  EXPECT_EQ(C.GetTable(2).EdgeX, 2);
  EXPECT_EQ(C.GetCupCount(4), 3);
  TStringList L;
  EXPECT_EQ(P.Calculate(true, &L), 0);
  EXPECT_EQ(L.Count(), 14);
  EXPECT_EQ(L[0], "1.1=150.00 1260.00");
}

// A console measured from a stop on the far side: its stored range and
// default position run the other way.
TEST_F(ConsoleCupsTest, AMirroredReferenceEdgeTurnsTheStoredValues) {
  const std::string SavedConf = ConfDir, SavedDxf = ConfDXFDir;
  ConfDir = dir_.string();
  ConfDXFDir = dir_.string();
  CopyDemoMachine(dir_);
  {
    TMaschDef Def("DEMO840D", "DEMO840D");
    P.LoadConfig(Write("M.ini", R"([Global]
NewOptimizer=1
TableCount=2

[Table1]
RefEdge=3
Count=1
1=K

[Table2]
Count=1
1=R

[K]
RefEdge=4
DefPosX=200
RangeXMin=100
RangeXMax=500

[R]
DefPosX=-100
)"),
                 &Def);
  }
  ConfDir = SavedConf;
  ConfDXFDir = SavedDxf;
  TConsoleConfig& C = P.Config();
  ASSERT_EQ(C.Count(), 2);
  // Table 1 lies at its edge (1650); positions are measured from there.
  EXPECT_EQ(D(C.RefPoint.x), 1650);
  TConsole* K = C.GetConsole(1);
  EXPECT_EQ(D(K->MinLimit), 3200 - 500 - 1650);
  EXPECT_EQ(D(K->MaxLimit), 3200 - 100 - 1650);
  EXPECT_EQ(D(K->DefPosX), 3200 - 200 - 1650);
  // A table without an edge starts at the reference point; the default
  // position is kept inside the table.
  TConsole* R = C.GetConsole(0);
  EXPECT_EQ(R->TableNr, 2);
  EXPECT_EQ(D(R->DefPosX), -100);
  EXPECT_EQ(D(C.GetTable(2).RefPoint.x), 0);
  EXPECT_EQ(C.GetTable(2).EdgeX, 0);
}

TEST_F(ConsoleCupsTest, DamagedConfigurationsAnswerCleanly) {
  const std::string Name = (dir_ / "F.ini").string();
  test::TMutator M(77);
  for (int I = 0; I < 400; ++I) {
    const std::string In = M.MutateText(Crlf(TwoConsoles));
    WriteBytes(Name, In);
    test::ExpectCleanAnswer("console configuration", static_cast<std::size_t>(I), In, [&] {
      TConsolePositioner Q;
      Q.LoadConfig(Name, nullptr);
      auto E = std::make_unique<TTableEdge>();
      auto W = std::make_unique<TWorkPanel>();
      W->DX = 800;
      W->DY = 600;
      W->TableEdge = Q.AddTableEdge(std::move(E));
      TWorkPanel* WP = Q.AddWorkPanel(std::move(W));
      Q.AddDefaultCupPositions(WP);
      TStringList L;
      Q.Calculate(true, &L);
    });
  }
  WriteBytes(Name, "[Global]\r\nNewOptimizer=1\r\nTableCount=2000000000\r\n");
  try {
    P.LoadConfig(Name, nullptr);
    ADD_FAILURE();
  } catch (const Exception& E) {
    EXPECT_NE(std::string(E.what()).find("F.ini"), std::string::npos) << E.what();
  }
}

}  // namespace
}  // namespace kl
