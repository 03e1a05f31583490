/*
 * Checks how cups, consoles and carriers take each other up, bound their positions, draw
 * themselves and survive being saved and read back. Items are created in the panel the fixture
 * holds as Root; a simulated drag asks Root for a taker, moves the item and then snaps it in, and
 * the tests read back the resulting carrier and coordinates. Contour cups also depend on a
 * configuration file that is found through global names, so their fixture swaps those names and
 * puts them back. The number format is global too, and the test that changes it sets it back.
 */
#include "items/TypeSaug.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "geometry/Konturen.h"
#include "items/Typedisp.h"
#include "items/UConsoleCups.h"
#include "platform/SysUtils.h"
#include "tests/items/ItemKinds.h"
#include "tests/support/Mutator.h"
#include "tests/support/TestFiles.h"

namespace kl::test {
namespace {

namespace fs = std::filesystem;

// Lets EXPECT_EQ compare with plain numbers. The comparison is exact, so expected values should be
// ones that the arithmetic under test reaches without rounding.
double D(Extended V) { return static_cast<double>(V); }

class TypeSaugTest : public ItemKindsTest {
protected:
  template <class T>
  T* At(Extended X, Extended Y) {
    T* I = Add<T>();
    // The coordinates go straight into the position object. SetAktPosition, whose limits and
    // collisions are under test, is not involved in placing an item.
    I->GetPosition()->PosX()->SetPosRef(0, static_cast<Double>(X), "");
    I->GetPosition()->PosY()->SetPosRef(0, static_cast<Double>(Y), "");
    return I;
  }

  // A console at X reaching 50 to either side.
  TItemTraverse* Console(Extended X) {
    auto* C = At<TItemTraverse>(X, 0);
    // Both values are relative to the console's X: one at 300 covers 250 to 350.
    C->MinX = -50;
    C->MaxX = 50;
    return C;
  }

  // What the editor does while dragging and on the drop (the Z of the
  // dragged item stays).
  void Drag(TItemBase* Item, Extended X, Extended Y) {
    TVektor P = Vektor(X, Y, 0);
    // The taker is looked up for the requested point before the item moves, because SetAktPosition
    // may settle on a different one. At this moment P.z is still 0; the item's own Z goes in
    // afterwards.
    TItemBase* Taker = Root->CanSnapIn(Item, P);
    P.z = Item->GetAktPositionZ();
    Item->SetAktPosition(P);
    // Snapping comes last, so it works on the position the drag ended at. Without a taker the item
    // just stays there.
    if (Taker) Taker->SnapIn(Item);
  }
};

TEST_F(TypeSaugTest, ClassesAreRegisteredAfterTheTextItem) {
  const TItemRegistry& R = GetItemRegistry();
  const Integer Text = R.IndexOf("21");
  // The text item's index is the base for the loop below, so the test stops here if that class is
  // not registered. With the text at index n, "24" must be at n + 1 and "30" at n + 5.
  ASSERT_GE(Text, 0);
  const char* Ids[] = {"24", "25", "28", "29", "30"};
  for (int I = 0; I < 5; ++I) EXPECT_EQ(R.IndexOf(Ids[I]), Text + 1 + I) << Ids[I];
  EXPECT_EQ(R.GetItemClass(24)->GetItemName(), "TItemSaugerKreis");
  EXPECT_EQ(R.GetItemClass(25)->GetItemCaption(25), "2.1.4|Sauger eckig");
  EXPECT_EQ(R.GetItemClass(28)->GetItemCaption(28), "");
  EXPECT_EQ(R.GetItemClass(29)->GetItemCaption(29), "2.1.1|Konsole");
  EXPECT_EQ(R.GetItemClass(30)->GetItemCaption(30), "2.1.2|Sauger");
}

TEST_F(TypeSaugTest, ACupDroppedOnAConsoleSnapsOntoItsLine) {
  TItemTraverse* C = Console(300);
  auto* Cup = At<TItemSaugerKreis>(100, 200);
  Drag(Cup, 295, 150);
  ASSERT_EQ(Cup->Traeger(), C);
  EXPECT_EQ(C->Count(), 1);
  // The drop at 295 is within 50 of the console's X, so the cup is taken and its X is pulled to
  // 300, while the Y of 150 is kept.
  EXPECT_EQ(D(Cup->GetAktPositionX()), 300);
  EXPECT_EQ(D(Cup->GetAktPositionY()), 150);
  // On the console a drag changes Y only.
  Drag(Cup, 900, 180);
  EXPECT_EQ(Cup->Traeger(), C);
  EXPECT_EQ(D(Cup->GetAktPositionX()), 300);
  EXPECT_EQ(D(Cup->GetAktPositionY()), 180);
  // Dropped beside the console, a free cup stays free.
  auto* Other = At<TItemSaugerKreis>(100, 200);
  // 360 is 60 away from the console's line, more than its reach of 50.
  Drag(Other, 360, 150);
  EXPECT_EQ(Other->Traeger(), nullptr);
  EXPECT_EQ(D(Other->GetAktPositionX()), 360);
}

TEST_F(TypeSaugTest, ACupOnAConsoleKeepsWithinItsYLimits) {
  TItemTraverse* C = Console(300);
  auto* Cup = At<TItemSaugerKreis>(100, 200);
  // Attaches the cup without a drag, so only the Y limits decide the results below.
  Cup->SetTraeger(C);
  ASSERT_EQ(Cup->Traeger(), C);
  Cup->PosMinY = 50;
  Cup->PosMaxY = 250;
  // The X of 0 is of no interest here. A Y of 10 is raised to the lower limit 50, and further down
  // 300 is cut to the upper limit 250.
  Cup->SetAktPosition(Vektor(0, 10, 0));
  EXPECT_EQ(D(Cup->GetAktPositionY()), 50);
  Cup->SetAktPosition(Vektor(0, 300, 0));
  EXPECT_EQ(D(Cup->GetAktPositionY()), 250);
  // No carrier changes nothing.
  Cup->SetTraeger(nullptr);
  EXPECT_EQ(Cup->Traeger(), C);
}

TEST_F(TypeSaugTest, ConsolesCannotBeDraggedIntoEachOther) {
  TItemTraverse* First = Console(300);
  TItemTraverse* Second = Console(600);
  Drag(Second, 320, 0);
  // The drag asks for 320, where the two would overlap. The second is pushed right until its left
  // edge meets the first's right edge: 300 + 50 + 50 = 400.
  EXPECT_EQ(D(Second->GetAktPositionX()), 300 + 50 - (-50));
  EXPECT_EQ(D(First->GetAktPositionX()), 300);
  // From the left the first stops at the second's X plus its GetMinX minus
  // the first's GetMaxX.
  Drag(First, 380, 0);
  // The second console now stands at 400, not at 600, so the request for 380 is cut to 300.
  EXPECT_EQ(D(First->GetAktPositionX()), 400 - 50 - 50);
}

TEST_F(TypeSaugTest, AFixedConsoleStaysUnderTheMouse) {
  // A panel offset other than 0 makes the check meaningful: a fixed console set to 500 must read
  // back as 500, without the 120 showing up in it.
  Root->Panel()->SetOX(120);
  TItemTraverse* C = Console(300);
  C->SetFixedX(1);
  C->SetAktPosition(Vektor(500, 0, 0));
  EXPECT_EQ(D(C->GetAktPositionX()), 500);
  // X is fixed already; with Y fixed as well there is no direction left to drag in.
  C->SetFixedY(1);
  EXPECT_EQ(C->IsDragable(), 0);
  // A carrier keeps a fixed X while it is dragged.
  auto* T = At<TItemSaugerTraeger>(200, 0);
  T->SetFixedX(1);
  // Read after SetFixedX and not assumed to be 200, so the test depends only on the drag leaving X
  // alone, not on what fixing does under the panel offset.
  const Extended X = T->GetAktPositionX();
  T->SetAktPosition(Vektor(700, 0, 0));
  EXPECT_EQ(D(T->GetAktPositionX()), D(X));
}

TEST_F(TypeSaugTest, ACarrierTakesCupsDroppedWithinItsWidth) {
  auto* T = At<TItemSaugerTraeger>(200, 0);
  // The width comes from the carrier's defaults; nothing was set. With X at 200 the reach ends at
  // 275, so the drop at 270 is taken and the one at 280 is not.
  EXPECT_EQ(D(T->GetMaxX()), 75);
  auto* In = At<TItemSaugerKreis>(0, 100);
  auto* Out = At<TItemSaugerKreis>(0, 100);
  Drag(In, 270, 100);
  Drag(Out, 280, 100);
  EXPECT_EQ(In->Traeger(), T);
  EXPECT_EQ(D(In->GetAktPositionX()), 200);
  EXPECT_EQ(Out->Traeger(), nullptr);
  // On face 0 its cups send their records; turned away, nothing at all.
  const auto Recs = RecordsOf(*T);
  // One record although two cups exist: Out was not taken, so the carrier does not send it. The
  // position in the record is the snapped X of 200, not the 270 of the drop.
  ASSERT_EQ(Recs.size(), 1u);
  EXPECT_EQ(V(Recs[0].P0).x, 200);
  EXPECT_EQ(V(Recs[0].P0).y, 100);
  // The side is changed on the carrier alone, yet the records of the cup it holds must stop too.
  T->SetSide(2);
  EXPECT_TRUE(RecordsOf(*T).empty());
  TDispList L;
  T->Draw(L);
  EXPECT_EQ(L.Count(), 0);
}

TEST_F(TypeSaugTest, ACircularCupSendsOneRecordOnTheTopFaceOnly) {
  auto* Cup = At<TItemSaugerKreis>(100, 200);
  Cup->SetPriority(4);
  auto Recs = RecordsOf(*Cup);
  ASSERT_EQ(Recs.size(), 1u);
  EXPECT_EQ(Recs[0].Kind, pkCup);
  EXPECT_EQ(Recs[0].ItemId, Cup->Id());
  EXPECT_EQ(Recs[0].Priority, 4);
  EXPECT_EQ(V(Recs[0].P0).x, 100);
  EXPECT_EQ(V(Recs[0].P0).y, 200);
  EXPECT_EQ(V(Recs[0].SideNormal).z, -1);
  // Draw is overloaded on its target. A display list receives the three circles, a TKontur the two
  // elements counted below.
  TDispList L;
  Cup->Draw(L);
  ASSERT_EQ(L.Count(), 3);
  std::vector<double> Radii;
  // The cast is to a reference, so a node that is not a circle throws std::bad_cast and fails the
  // test. The order of the radii is part of the expectation.
  for (const auto& N : L.Nodes()) Radii.push_back(D(dynamic_cast<TDispCir&>(*N).Radius));
  EXPECT_EQ(Radii, (std::vector<double>{50, 60, 5}));
  TKontur K;
  Cup->Draw(K);
  EXPECT_EQ(K.Size(), 2);

  // On another face all three outputs must be empty: records, display and contour. The contour cup
  // behaves differently, it is still displayed there.
  Cup->SetSide(1);
  EXPECT_TRUE(RecordsOf(*Cup).empty());
  TDispList None;
  Cup->Draw(None);
  EXPECT_EQ(None.Count(), 0);
  TKontur Empty;
  Cup->Draw(Empty);
  EXPECT_EQ(Empty.Size(), 0);
}

TEST_F(TypeSaugTest, CupsAndConsolesKeepTheirLayerPositions) {
  TItemTraverse* C = Console(300);
  C->SetFixedX(1);
  C->LayerPosition(2)->PosX()->SetPosRef(0, 444, "");
  auto* Cup = At<TItemSaugerRechteck>(100, 200);
  Cup->LayerPosition(3)->PosY()->SetPosRef(0, 77, "");
  // Asking for layer 3 was enough to create the layers up to it. Layer 1 was not written, so it
  // shows the Y of 200 the cup had before.
  EXPECT_EQ(Cup->LayerCount(), 3);
  EXPECT_EQ(D(Cup->LayerPosition(1)->PosY()->Value()), 200);
  C->AddElement(Cup);
  C->SetFixedY(1);
  // Nothing else of these items needs more than version 49.
  EXPECT_GE(C->GetMaxVersion(), 50);

  // Back owns the item that was read; B and BC only borrow from it and must not be used after it
  // is gone.
  auto Back = ReadBack(*C);
  auto* B = dynamic_cast<TItemTraverse*>(Back.get());
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->LayerCount(), 2);
  EXPECT_EQ(D(B->LayerPosition(2)->PosX()->Value()), 444);
  // IsDragable serves as the check that both fixed flags came through the record.
  EXPECT_EQ(B->IsDragable(), 0);
  ASSERT_EQ(B->Count(), 1);
  auto* BC = dynamic_cast<TItemSaugerRechteck*>(B->Elements().Items(0));
  ASSERT_NE(BC, nullptr);
  EXPECT_EQ(BC->LayerCount(), 3);
  EXPECT_EQ(D(BC->LayerPosition(3)->PosY()->Value()), 77);
  // Each layer shows its own position.
  BC->SetSelectedLayer(3);
  EXPECT_EQ(BC->GetPosition(), BC->LayerPosition(3));
  // A negative layer must throw and not create layers the way a high number does.
  EXPECT_THROW(BC->LayerPosition(-1), ERangeError);
  BC->SetLayerCount(0);
  EXPECT_EQ(BC->LayerCount(), 0);
}

TEST_F(TypeSaugTest, SetConsoleGivesRangeExtentsAndOutline) {
  TConsoleConfig Config;
  Config.SetTableCount(1);
  // The table allows 0 to 2000, wider than the console's own limits of 100 to 1500 set below, so
  // the narrower pair decides the range.
  Config.Tables[0].MinConsolePos = 0;
  Config.Tables[0].MaxConsolePos = 2000;
  auto Made = std::make_unique<TConsole>(&Config, 1, 0, 1000, 100);
  Made->MinLimit = 100;
  Made->MaxLimit = 1500;
  Made->MinX = 60;
  Made->MaxX = 70;
  auto K = std::make_unique<TKontur>();
  K->AddElement(TGerade::Init(Vektor(-60, 0, 0), Vektor(70, 0, 0), clNone, 0));
  Made->SetKontur(std::move(K));
  // Kept because Made is empty after the move into Config. M is valid only as long as Config holds
  // the console.
  TConsole* M = Made.get();
  Config.Add(std::move(Made));
  Config.ResetPositions(0, 0);

  TItemTraverse* C = Console(300);
  EXPECT_FALSE(C->SetConsole(nullptr, NullVektor, NullVektor));
  EXPECT_EQ(C->ConsoleKontur(), nullptr);
  EXPECT_TRUE(C->SetConsole(M, Vektor(0, 10, 0), Vektor(100, 0, 0)));
  // The X of the third argument is subtracted from the limits: 100 - 100 = 0 and 1500 - 100 =
  // 1400.
  EXPECT_EQ(D(C->PosMinX), 0);
  EXPECT_EQ(D(C->PosMaxX), 1400);
  // The console gives its left reach as a positive 60, the item as -60 relative to its X.
  EXPECT_EQ(D(C->GetMinX()), -60);
  EXPECT_EQ(D(C->GetMaxX()), 70);
  TKontur* Disp = C->DoGetKontur();
  ASSERT_EQ(Disp->Size(), 1);
  // The outline is placed at the item: 300 - 60 = 240 in X, and the second argument adds 10 in Y.
  EXPECT_EQ(D(Disp->Head()->P0().x), 240);
  EXPECT_EQ(D(Disp->Head()->P0().y), 10);
  EXPECT_EQ(Disp->Head()->Feed, 0);
  // Half a unit beyond the range still counts as in it; two do not.
  C->SetAktPosition(Vektor(1400.5, 0, 0));
  // The marking in Feed, 0 within the range and -1 outside, is read after the outline has been
  // recalculated for the new position.
  C->RecalcKontur();
  EXPECT_EQ(C->DoGetKontur()->Head()->Feed, 0);
  C->SetAktPosition(Vektor(1402, 0, 0));
  C->RecalcKontur();
  EXPECT_EQ(C->DoGetKontur()->Head()->Feed, -1);
  EXPECT_FALSE(C->SetConsole(M, NullVektor, Vektor(100, 0, 0)));
  // Equal limits of its own: that position, without the table's limits.
  M->MinLimit = M->MaxLimit = 2500;
  C->SetConsole(M, NullVektor, Vektor(100, 0, 0));
  // 2500 - 100 = 2400. If the table still counted, its end of 2000 would hold the position at
  // 1900.
  EXPECT_EQ(D(C->PosMinX), 2400);
  EXPECT_EQ(D(C->PosMaxX), 2400);
}

TEST_F(TypeSaugTest, TurnsAndMirrorsMoveConsolesAsTheirFlagsSay) {
  TItemTraverse* C = Console(100);
  // No mirror or turn flag is set, so these are the defaults. Codes 3 and 11 leave X alone, while
  // 12 moves it from 100 to 500, as a reflection about 300 does.
  C->TurnAround(3);
  EXPECT_EQ(D(C->GetAktPositionX()), 100);
  C->TurnAround(11);
  EXPECT_EQ(D(C->GetAktPositionX()), 100);
  C->TurnAround(12);
  EXPECT_EQ(D(C->GetAktPositionX()), 500);
}

TEST_F(TypeSaugTest, PositionLinesAndLabels) {
  // The setting is global, hence the reset further down. The comma shows that the position lines
  // write a point whatever the separator is.
  FormatSettings().DecimalSeparator = ',';
  TItemTraverse* C = Console(300);
  auto* Cup = At<TItemSaugerKreis>(100.4, 50.6);
  TStringList L;
  Root->AddSaugerPos(L, Vektor(10, 20, 0));
  ASSERT_EQ(L.Count(), 1);
  // The offset is written as two further numbers and not added to the cup's position.
  EXPECT_EQ(L[0], std::to_string(Cup->Id()) + "=100.40 50.60 10.00 20.00");
  // The line carries its item as the attached object, so a caller need not parse the id.
  EXPECT_EQ(L.Objects(0), Cup);
  EXPECT_EQ(Cup->FormatDispPosition(), "100,51");
  Cup->SetTraeger(C);
  // On a console X is given by the console, so the label shrinks to the rounded Y.
  EXPECT_EQ(Cup->FormatDispPosition(), "51");
  L.Clear();
  Root->AddTraversenPos(L, Vektor(12.5, 0, 0));
  ASSERT_EQ(L.Count(), 1);
  // Here the offset is added, 300 + 12.5 = 312.5, and the number is padded with zeros to nine
  // characters.
  EXPECT_EQ(L[0], "00312.500");
  EXPECT_EQ(L.Objects(0), C);
  FormatSettings().DecimalSeparator = '.';
  // Halves round to even.
  auto* Half = At<TItemSaugerKreis>(100.5, 50.5);
  EXPECT_EQ(Half->FormatDispPosition(), "100,50");
}

TEST_F(TypeSaugTest, RectangularCupReadsTheNewerAngleKey) {
  TMemIniFile Ini("");
  Ini.WriteString("Item", "Grad", "30");
  Ini.WriteString("Item", "Deg", "45");
  auto A = NewItem<TItemSaugerRechteck>(nullptr);
  A->LoadFromIni(Ini, "Item");
  // Both keys are present, and "Deg" with 45 wins over "Grad" with 30. Once "Deg" is deleted the
  // older key is used, so settings that have only "Grad" still load.
  EXPECT_EQ(D(A->Drehung()->Value()), 45);
  Ini.DeleteKey("Item", "Deg");
  A->LoadFromIni(Ini, "Item");
  EXPECT_EQ(D(A->Drehung()->Value()), 30);
}

// Gives contour cups a configuration of their own in a temporary directory. It holds a section for
// type 3 only, which lets the tests also try a type without one.
class ContourCupTest : public TypeSaugTest {
protected:
  void SetUp() override {
    TypeSaugTest::SetUp();
    dir_ = MakeTempDir("cups");
    // The two globals are saved before they are overwritten; TearDown restores them, so later
    // tests do not look into the deleted directory.
    SavedConf_ = ConfDir;
    SavedName_ = TraversenName;
    ConfDir = dir_.string();
    TraversenName = "T.ini";
    WriteBytes(dir_ / "T.ini",
               "[Sauger3]\r\nAsymY=1\r\nNcOffsetX=5\r\nNcOffsetY=7\r\nNcOffsetZ=2\r\n"
               "DispOffsetX=1\r\nDimMaxX=40\r\nLaserXMin=10\r\n");
  }
  void TearDown() override {
    ConfDir = SavedConf_;
    TraversenName = SavedName_;
    fs::remove_all(dir_);
    TypeSaugTest::TearDown();
  }
  fs::path dir_;
  std::string SavedConf_, SavedName_;
};

TEST_F(ContourCupTest, OffsetsChangeSignWhenAnAsymmetricCupIsMirrored) {
  auto* Cup = At<TItemSaugerKontur>(100, 200);
  // The type number selects the section, here [Sauger3].
  Cup->Typ()->SetValue(3);
  TVektor N = Cup->NcPosition();
  // The offsets are added to the cup's place: 100 + 5 and 200 + 7.
  EXPECT_EQ(D(N.x), 105);
  EXPECT_EQ(D(N.y), 207);
  EXPECT_EQ(D(N.z), 2);
  EXPECT_EQ(D(Cup->MaxX), 40);
  EXPECT_EQ(Cup->AsymY(), 1);
  EXPECT_EQ(D(Cup->DispOffset().x), 1);
  Cup->TurnAround(11);
  EXPECT_EQ(Cup->Swapped(), 1);
  N = Cup->NcPosition();
  // The mirror may move the cup itself, so from here on the offsets are measured from its present
  // position.
  const TVektor P = Cup->GetAbsolutePosition();
  EXPECT_EQ(D(N.x - P.x), -5);
  EXPECT_EQ(D(N.y - P.y), -7);
  EXPECT_EQ(D(N.z - P.z), 2);
  EXPECT_EQ(D(Cup->DispOffset().x), -1);
  // The laser cross takes the arms exchanged.
  TKontur K;
  Cup->Draw(K);
  ASSERT_EQ(K.Size(), 2);
  K.GetMinMax();
  // LaserXMin=10 describes the arm towards smaller X. Mirrored, the 10 lies on the larger side,
  // and the arm that has no entry, 22 long, lies on the smaller side.
  EXPECT_EQ(D(K.Max().x - N.x), 10);
  EXPECT_EQ(D(N.x - K.Min().x), 22);
}

TEST_F(ContourCupTest, ACupTypeWithoutSectionHasAnEmptyOutlineAndArmsOf22) {
  auto* Cup = At<TItemSaugerKontur>(100, 200);
  Cup->Typ()->SetValue(4);
  EXPECT_EQ(Cup->DoGetKontur()->Size(), 0);
  TKontur K;
  Cup->Draw(K);
  ASSERT_EQ(K.Size(), 2);
  K.GetMinMax();
  // Neither arm has an entry, so both are 22 long: 22 + 22 = 44.
  EXPECT_EQ(D(K.Max().x - K.Min().x), 44);
  // On another face it is still displayed, but sends and marks nothing.
  Cup->SetSide(1);
  TDispList L;
  Cup->Draw(L);
  EXPECT_EQ(L.Count(), 1);
  EXPECT_TRUE(RecordsOf(*Cup).empty());
  TKontur None;
  Cup->Draw(None);
  EXPECT_EQ(None.Size(), 0);
}

TEST_F(TypeSaugTest, PaletteFormsKeepTheParameters) {
  TMemIniFile Ini("");
  auto* Cup = At<TItemSaugerKreis>(10, 20);
  Cup->Diameter()->SetValue(80.0);
  auto* Col = Add<TItemSaugerKreis>();
  Col->CollisionDistance()->SetValue(4.0);
  // The distance is handed over from a second cup's parameter. The value read back must be that
  // cup's 4.
  Cup->SetCollisionDistance(Col->CollisionDistance());
  auto Back = IniRoundTrip<TItemSaugerKreis>(*Cup, Ini);
  EXPECT_EQ(D(Back->Diameter()->Value()), 80);
  EXPECT_EQ(D(Back->CollisionDistance()->Value()), 4);
  EXPECT_EQ(D(Back->GetAktPositionY()), 20);

  auto* T = At<TItemSaugerTraeger>(10, 20);
  T->Leng()->SetValue(900.0);
  T->SetFixedX(1);
  T->SetFixedY(1);
  T->CanMirrorX = 0;
  auto BackT = IniRoundTrip<TItemSaugerTraeger>(*T, Ini);
  EXPECT_EQ(D(BackT->Leng()->Value()), 900);
  EXPECT_EQ(BackT->FixedX(), 1);
  EXPECT_EQ(BackT->CanMirrorX, 0);
  EXPECT_EQ(BackT->IsDragable(), 0);

  auto* K = Add<TItemSaugerKontur>();
  K->Typ()->SetValue(7);
  // Swaps the cup without a mirror, which tests the saved flag by itself.
  K->Swap();
  auto BackK = IniRoundTrip<TItemSaugerKontur>(*K, Ini);
  EXPECT_EQ(BackK->Typ()->Value(), 7);
  EXPECT_EQ(BackK->Swapped(), 1);
}

// Damaged records of consoles and cups end in an item or a clean error.
TEST_F(TypeSaugTest, DamagedRecordsAnswerCleanly) {
  TItemTraverse* C = Console(300);
  // Called for its side effect: it creates a layer, so that the seed record contains layer data to
  // damage. The cup gets two for the same reason.
  C->LayerPosition(1);
  auto* Cup = At<TItemSaugerKontur>(100, 200);
  Cup->LayerPosition(2);
  C->AddElement(Cup);
  const std::string Seed = RecordBytes(C);
  FuzzBinary("console record", Seed, 41, 600, [](const std::string& Bytes) {
    TMemoryStream S(Bytes);
    ReadItemBase(S, nullptr);
  });
}

// The visitor interfaces of the cup and console classes.
class TSaugVisits : public IItemSaugerKreisVisitor, public IItemTraverseVisitor,
                    public IItemSaugerTraegerVisitor, public IItemSaugerKonturVisitor {
public:
  // Names are kept in call order, so a missing, additional or misdirected visit changes the list.
  std::vector<std::string> Seen;
  void VisitSaugerKreis(TItemSaugerKreis*) override { Seen.push_back("Kreis"); }
  void VisitTraverse(TItemTraverse*) override { Seen.push_back("Traverse"); }
  void VisitSaugerTraeger(TItemSaugerTraeger*) override { Seen.push_back("Traeger"); }
  void VisitSaugerKontur(TItemSaugerKontur*) override { Seen.push_back("Kontur"); }
};

TEST_F(TypeSaugTest, EachClassCallsItsOwnVisit) {
  TSaugVisits V;
  Add<TItemSaugerKreis>()->AcceptItemVisitor(V);
  Add<TItemTraverse>()->AcceptItemVisitor(V);
  Add<TItemSaugerTraeger>()->AcceptItemVisitor(V);
  Add<TItemSaugerKontur>()->AcceptItemVisitor(V);
  EXPECT_EQ(V.Seen, (std::vector<std::string>{"Kreis", "Traverse", "Traeger", "Kontur"}));
}

}  // namespace
}  // namespace kl::test
