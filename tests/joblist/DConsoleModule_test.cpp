// The console module: the own console description of the configuration
// file, index continuation between the tables, the simple placement in its
// three modes and the positioner path.
#include "joblist/DConsoleModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/Konturen.h"
#include "geometry/Realwrld.h"
#include "platform/RecordingCanvas.h"
#include "tests/support/Mutator.h"
#include "items/UConsoleCups.h"
#include "joblist/JobListRows.h"
#include "tests/joblist/JobListFixture.h"

namespace kl {
namespace {

// A console picture 80 wide, from -40 to 40 in X.
const char* const ConsoleDxf =
    "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n8\r\n0\r\n10\r\n-40\r\n20\r\n0\r\n"
    "11\r\n40\r\n21\r\n0\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n";

class ConsoleTest : public test::JobListFixture {
protected:
  void SetUp() override {
    JobListFixture::SetUp();
    WriteBytes(Conf / "kons.dxf", ConsoleDxf);
    CreateConsoleModule();
    M = ConsoleModule();
  }
  void TearDown() override {
    Rows.reset();
    FreeConsoleModule();
    JobListFixture::TearDown();
  }

  // Four consoles on table 1 (positions 100..400), none on table 2.
  void WriteDescription(const std::string& Table1 = "RefEdge=0\r\n") {
    WriteBytes(Conf / "Traversen.ini",
                     "[Global]\r\nNewOptimizer=0\r\n"
                     "[Table1]\r\n" + Table1 +
                         "Count=4\r\n1=K1\r\n2=K2\r\n3=K3\r\n4=K4\r\n"
                         "[Table2]\r\nCount=0\r\n"
                         "[K1]\r\nTyp=1\r\nDefPosX=100\r\n[K2]\r\nTyp=1\r\nDefPosX=200\r\n"
                         "[K3]\r\nTyp=1\r\nDefPosX=300\r\n[K4]\r\nTyp=1\r\nDefPosX=400\r\n"
                         "[Edge1]\r\nTyp1=Kons\r\n[Edge2]\r\nTyp1=Kons\r\n"
                         "[Kons]\r\nImage=kons.dxf\r\n"
                         "[Default]\r\nLeft=50\r\nRight=50\r\nMin3=300\r\nMin4=400\r\n");
  }

  // The rows of the demo machine with the module attached.
  void MakeRows() {
    Rows = std::make_unique<TJobListRows>();
    M->SetDocumentList(Rows.get());
    Rows->SetupMachine(false);
  }

  std::vector<Extended> Positions(Integer Table) {
    std::vector<Extended> P;
    for (Integer I = 1; I <= M->GetConsoleCount(Table); ++I) P.push_back(M->GetConsole(Table, I)->X);
    return P;
  }

  TConsoleModule* M = nullptr;
  std::unique_ptr<TJobListRows> Rows;
};

TEST_F(ConsoleTest, OwnDescriptionDefaultPositionsPerTable) {
  WriteDescription();
  MakeRows();
  ASSERT_FALSE(M->HasPositionerConfig());
  ASSERT_EQ(M->GetConsoleCount(1), 4);
  EXPECT_EQ(M->GetConsoleCount(2), 0);
  EXPECT_EQ(Positions(1), (std::vector<Extended>{100, 200, 300, 400}));
  Extended MinX = M->GetConsoleOutline(1, 1)->Min().x, MaxX = M->GetConsoleOutline(1, 1)->Max().x;
  EXPECT_NEAR(MinX, -40, 1e-9);
  EXPECT_NEAR(MaxX, 40, 1e-9);

  // A 1000 mm panel at the first stop of table 1 (X0 = 0): both ends
  // inside Left/Right, then Min3 and Min4 give two more between them.
  Rows->SetRowDocument(1, Rows->LoadDocument(MakePanel("p.ldf", 1000, 400, 19)));
  TKelmDoc* Doc = Rows->GetRowDocument(1);
  ASSERT_NE(Doc, nullptr);
  EXPECT_NEAR(Doc->CalcOffset().x, 0, 1e-9);
  EXPECT_EQ(M->DocumentPositions(*Doc),
            (std::vector<std::string>{"00050.000", "00950.000", "00350.000", "00650.000"}));
  EXPECT_EQ(M->PlacementMode(), TConsoleModule::pmPerTable);
  EXPECT_EQ(Positions(1), (std::vector<Extended>{50, 350, 650, 950}));

  // Emptying the row puts the consoles back at their default places.
  Rows->SetRowDocument(1, nullptr);
  EXPECT_EQ(Positions(1), (std::vector<Extended>{100, 200, 300, 400}));
}

TEST_F(ConsoleTest, MinKeysEndAtZeroOrBeyondThePanel) {
  WriteDescription();
  MakeRows();
  struct Case {
    Double Length;
    std::vector<std::string> Expected;
  };
  // Min4 = 400 lies beyond a 350 mm panel; Min3 = 300 not.
  for (const Case& C : {Case{350, {"00050.000", "00300.000", "00175.000"}},
                        Case{250, {"00050.000", "00200.000"}}}) {
    Rows->SetRowDocument(1, Rows->LoadDocument(MakePanel("q.ldf", C.Length, 400, 19)));
    EXPECT_EQ(M->DocumentPositions(*Rows->GetRowDocument(1)), C.Expected) << C.Length;
  }
}

TEST_F(ConsoleTest, RefEdgeZeroUsesTheFirstEdge) {
  struct Case {
    std::string Key;
    Extended RefX;
    Integer EdgeX;
    Extended FirstX;  // default X of console 1 (DefPosX 100)
  };
  for (const Case& C : {Case{"RefEdge=0\r\n", 0, 0, 100}, Case{"", 0, 0, 100},
                        Case{"RefEdge=1\r\n", 0, 0, 100},
                        // "A rechts": from the right, so the positions run backwards.
                        Case{"RefEdge=2\r\n", 1550, 2, 1450}}) {
    WriteDescription(C.Key);
    MakeRows();
    EXPECT_EQ(M->GetTableRefPos(1).x, C.RefX) << C.Key;
    EXPECT_EQ(M->GetTableEdgeX(1), C.EdgeX) << C.Key;
    EXPECT_EQ(M->GetConsole(1, 1)->DefaultX, C.FirstX) << C.Key;
  }
}

TEST_F(ConsoleTest, BrokenDescriptionsNameTheFile) {
  for (const char* Table1 : {"RefEdge=9\r\n", "RefEdge=0\r\nCount=100000\r\n"}) {
    WriteBytes(Conf / "Traversen.ini", std::string("[Table1]\r\n") + Table1);
    try {
      M->LoadConfiguration();
      ADD_FAILURE() << Table1;
    } catch (const Exception& E) {
      EXPECT_NE(std::string(E.what()).find("Traversen.ini"), std::string::npos) << E.what();
    }
  }
}

TEST_F(ConsoleTest, IndexesContinueInTheOtherTableBackwards) {
  M->SetConsoleCount(1, 3);
  M->SetConsoleCount(2, 2);
  for (Integer T = 1; T <= 2; ++T)
    for (Integer I = 1; I <= M->GetConsoleCount(T); ++I) M->GetConsole(T, I)->DefaultX = T * 10 + I;
  struct Case {
    Integer Table, Index;
    Extended Id;
  };
  for (const Case& C : {Case{1, 1, 11}, Case{1, 3, 13}, Case{1, 4, 22}, Case{1, 5, 21},
                        Case{2, 2, 22}, Case{2, 3, 13}, Case{2, 5, 11}})
    EXPECT_EQ(M->GetConsole(C.Table, C.Index)->DefaultX, C.Id) << C.Table << "/" << C.Index;
  for (const auto& [T, I] : std::vector<std::pair<Integer, Integer>>{{1, 0}, {1, 6}, {2, 6}, {3, 1}}) {
    try {
      M->GetConsole(T, I);
      ADD_FAILURE() << T << "/" << I;
    } catch (const ERangeError& E) {
      EXPECT_STREQ(E.what(), "index out of range");
    }
  }
  EXPECT_EQ(M->GetConsoleCount(0), 0);
  EXPECT_EQ(M->GetConsoleCount(3), 0);
  EXPECT_EQ(M->GetTotalConsoleCount(), 5);
  M->SetConsoleCount(1, 1);
  EXPECT_EQ(M->GetConsole(1, 1)->DefaultX, 11);
  EXPECT_EQ(M->GetTotalConsoleCount(), 3);
}

TEST_F(ConsoleTest, PositionsAreTakenInGeometricOrder) {
  WriteDescription();
  MakeRows();
  struct Case {
    std::vector<std::string> Positions;
    Integer EdgeX;
    std::vector<Extended> Expected;
  };
  for (const Case& C : {
           // As text "1000" would come first and console 1 would sit behind console 2.
           Case{{"1000", "200"}, 0, {200, 1000, 300, 400}},
           // 100 + 40 > 150 - 40: 150 is skipped, the second console takes 300.
           Case{{"100", "150", "300"}, 0, {100, 300, 300, 400}},
           // From the far side the walk starts at the largest position:
           // 150 - 40 < 100 + 40, so 100 finds no console.
           Case{{"100", "150", "300", "500"}, 2, {500, 300, 150, 400}},
           Case{{" 00050.000", "00950.000 "}, 0, {50, 950, 300, 400}},
       }) {
    for (Integer I = 1; I <= 4; ++I) M->GetConsole(1, I)->X = M->GetConsole(1, I)->DefaultX;
    M->SetTableEdgeX(1, C.EdgeX);
    M->AssignPositions(C.Positions, 1);
    EXPECT_EQ(Positions(1), C.Expected) << C.Positions[0] << " " << C.EdgeX;
  }
  EXPECT_THROW(M->AssignPositions({"12", "abc"}, 1), EConvertError);
}

TEST_F(ConsoleTest, ADocumentsOwnPositionsComeFirst) {
  WriteDescription();
  MakeRows();
  std::unique_ptr<TKelmDoc> Doc(Rows->LoadDocument(MakePanel("p.ldf", 1200, 400, 19)));
  Doc->TraversenPositionen().Add("1000");
  Doc->TraversenPositionen().Add("200");
  const auto P = M->DocumentPositions(*Doc);
  EXPECT_EQ(P, (std::vector<std::string>{"1000", "200"}));
  M->AssignPositions(P, 1);
  EXPECT_EQ(Positions(1), (std::vector<Extended>{200, 1000, 300, 400}));
}

TEST_F(ConsoleTest, AllTablesTogetherReachTableTwoFromItsLastConsole) {
  Rows = std::make_unique<TJobListRows>();
  M->SetDocumentList(Rows.get());
  Rows->SetupMachine(false);  // no description: no console, no default keys
  M->SetConsoleCount(1, 1);
  M->SetConsoleCount(2, 2);
  M->SetPlacementMode(TConsoleModule::pmAllTables);
  // Default positions: both ends of each panel.
  Rows->SetRowDocument(1, Rows->LoadDocument(MakePanel("a.ldf", 600, 400, 19)));  // table 1 at 0
  Rows->SetRowDocument(3, Rows->LoadDocument(MakePanel("b.ldf", 600, 400, 19)));  // table 2 at 1650
  EXPECT_EQ(M->GetConsole(1, 1)->X, 0);
  EXPECT_EQ(M->GetConsole(2, 2)->X, 600);
  EXPECT_EQ(M->GetConsole(2, 1)->X, 1650);
  for (Integer I = 1; I <= 2; ++I) EXPECT_EQ(M->GetConsole(2, I)->Table, 1);

  // Per row each document starts again with the first console of its
  // table; table 1's second position goes on to table 2's last console,
  // which table 2's own row then takes back.
  M->SetPlacementMode(TConsoleModule::pmPerRow);
  ASSERT_TRUE(M->PlaceConsoles(nullptr));
  EXPECT_EQ(M->GetConsole(1, 1)->X, 0);
  EXPECT_EQ(M->GetConsole(2, 1)->X, 1650);
  EXPECT_EQ(M->GetConsole(2, 2)->X, 2250);
  EXPECT_EQ(M->GetConsole(2, 2)->Table, 2);
}

TEST_F(ConsoleTest, EachConsoleIsDrawnAtItsPlace) {
  WriteDescription();
  MakeRows();
  TRecordingCanvas Canvas(800, 600);
  TRealWorld View;
  View.SetCanvas(&Canvas);
  View.SetScreenRect(TRect{0, 0, 800, 600});
  View.SetWorldLimits(TFRect{Vektor(0, -100), Vektor(600, 100)});
  M->GetConsole(1, 4)->X = 500;
  M->DrawConsoles(View, false);
  std::vector<Integer> Xs;
  for (const TCanvasCall& C : Canvas.Calls)
    for (std::size_t I = 0; I + 1 < C.Args.size(); I += 2) Xs.push_back(C.Args[I]);
  for (const Extended X : {60.0L, 140.0L, 160.0L, 340.0L, 460.0L, 540.0L}) {
    TPoint P;
    View.WorldToScreen(Vektor(X, 0), P);
    EXPECT_NE(std::find(Xs.begin(), Xs.end(), P.X), Xs.end()) << X;
  }
  // Console 4 is drawn at 500, not at its default place 400.
  TPoint Old;
  View.WorldToScreen(Vektor(440, 0), Old);
  EXPECT_EQ(std::find(Xs.begin(), Xs.end(), Old.X), Xs.end());
}

TEST_F(ConsoleTest, DamagedDescriptionsAreHarmless) {
  WriteDescription();
  const std::string Good = ReadBytes(Conf / "Traversen.ini");
  MakeRows();
  test::TMutator Mut(815);
  for (int I = 0; I < 200; ++I) {
    WriteBytes(Conf / "Traversen.ini", Mut.MutateText(Good));
    try {
      M->LoadConfiguration();
      M->PlaceConsoles(nullptr);
    } catch (const Exception&) {
    }
    EXPECT_LE(M->GetTotalConsoleCount(), 2 * TConsoleModule::MaxConsoles);
  }
}

TEST_F(ConsoleTest, WithoutAListNothingIsPlaced) {
  EXPECT_FALSE(M->PlaceConsoles(nullptr));
}

TEST_F(ConsoleTest, ThePositionerTakesOverWhenTheConfigurationEnablesIt) {
  std::filesystem::copy_file(DemoDataDir() / "Traversen.ini", Conf / "Traversen.ini");
  MakeRows();
  ASSERT_TRUE(M->HasPositionerConfig());
  EXPECT_EQ(M->GetConsoleCount(1), 0);  // the own description is not read
  // Table 2 is measured from "B rechts".
  EXPECT_EQ(M->GetTableEdgeX(2), M->Positioner().Config().GetTable(2).EdgeX);
  Rows->SetRowDocument(1, Rows->LoadDocument(MakePanel("p.ldf", 800, 600, 19)));
  TKelmDoc* Doc = Rows->GetRowDocument(1);
  // The module draws the cups itself.
  EXPECT_FALSE(Doc->ShowSauger());
  TStringList Lines;
  EXPECT_TRUE(M->PlaceConsoles(&Lines));
  EXPECT_GT(Lines.Count(), 0);
  EXPECT_EQ(M->Positioner().WorkPanelCount(), 1);
}

}  // namespace
}  // namespace kl
