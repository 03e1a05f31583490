/*
 * Exercises drillings and hole rows, from the records, display nodes and contours they draw to the
 * forms they are stored in. The drawing tests put items on a panel 600 long in X, 400 in Y and 19
 * thick, so the expected numbers follow from those sizes. The generation tests run items through
 * Generate and compare the resulting NC objects and calls. The legacy tests assemble old records
 * field by field and read them as documents, checking the converted values and the refusal of
 * damaged records. Globals such as MaxHoleCount and AllFacesView take effect when an item is
 * drawn, so they must be set before the Draw call.
 */
#include "items/TypeBohr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "geometry/Konturen.h"
#include "items/Typedisp.h"
#include "tests/items/ItemKinds.h"
#include "tests/support/Mutator.h"

namespace kl::test {
namespace {

// Supplies a drilling and a row with known values, of which each test changes a few. Both start on
// face 0 without mirroring, and the drilling points straight down along (0, 0, -1); the expected
// numbers rest on that state.
class TypeBohrTest : public ItemKindsTest {
protected:
  // A straight drilling at (X, Y) from the panel's low corner.
  TItemBohrung* Drilling(Double X, Double Y) {
    // The first argument of SetPosRef is the reference type. Type 0 measures from the low end, so
    // X and Y come back unchanged as panel coordinates.
    auto* D = Add<TItemBohrung>();
    D->Pos()->PosX()->SetPosRef(0, X, "");
    D->Pos()->PosY()->SetPosRef(0, Y, "");
    D->Depth()->SetValue(12);
    return D;
  }

  // A row along X from X = Start on one line at Y = 100.
  TItemLochreihe* Row(Double Start) {
    // With margin 50 and grid 96 a row starting at 50 may reach 600 - 50 = 550. That span of 500
    // holds five whole steps, which makes six holes, the last at 530.
    auto* R = Add<TItemLochreihe>();
    R->Pos()->PosX()->SetPosRef(0, Start, "");
    R->Pos()->PosY()->SetPosRef(0, 100, "");
    R->Margin()->SetValue(50);
    R->Grid()->SetValue(96);
    R->Depth()->SetValue(12);
    return R;
  }

  // Reduces records to their X positions in drawing order. The order is kept on purpose, because
  // the tests also check whether a row runs forwards or backwards.
  static std::vector<double> Xs(const std::vector<TxParRec>& Recs) {
    std::vector<double> X;
    for (const TxParRec& R : Recs) X.push_back(static_cast<double>(V(R.P0).x));
    return X;
  }
};

// Gives each field a different value, so that two fields swapped on the way into the record would
// show up.
TEST_F(TypeBohrTest, DrillingHandsOneRecordWithItsFields) {
  TItemBohrung* D = Drilling(50, 60);
  D->Diameter()->SetValue(8);
  D->Cycle()->SetValue(3);
  D->Tooltype()->SetValue(2);
  D->Feed()->SetValue(70);
  D->SetPriority(4);
  const auto Recs = RecordsOf(*D);
  ASSERT_EQ(Recs.size(), 1u);
  const TxParRec& R = Recs[0];
  // The record is packed: its unaligned fields are read by value.
  EXPECT_EQ(R.Kind, pkDrilling);
  EXPECT_EQ(R.ItemId, D->Id());
  EXPECT_EQ(R.CopyNr, 0);
  EXPECT_EQ(FaceOfNormal(V(R.SideNormal)), 0);
  EXPECT_EQ(Integer(R.Priority), 4);
  EXPECT_EQ(V(R.P0).x, 50);
  EXPECT_EQ(V(R.P0).y, 60);
  EXPECT_EQ(Double(R.Depth), 12);
  EXPECT_EQ(Double(R.Diameter), 8);
  EXPECT_EQ(R.Cycle, 3);
  EXPECT_EQ(Integer(R.ToolType), 2);
  EXPECT_EQ(R.Feed, 70);
  EXPECT_FALSE(R.Through);
  EXPECT_NEAR(R.Angle, 0, 1e-9);
  EXPECT_NEAR(R.Angle2, 180, 1e-9);
  // A through hole is as deep as the panel is thick.
  D->SetThrough(true);
  // The stored depth is still 12; the flag alone makes the record carry the panel thickness of 19.
  EXPECT_EQ(Double(RecordsOf(*D)[0].Depth), 19);
  EXPECT_TRUE(RecordsOf(*D)[0].Through);
}

// Copy number 4 X + 2 Y + 1 Z, in the order the mirrorings are applied.
TEST_F(TypeBohrTest, EveryMirroringGivesEightCopies) {
  TItemBohrung* D = Drilling(50, 60);
  D->Pos()->PosZ()->SetPosRef(0, 0, "");
  D->SetMirX(true);
  D->SetMirY(true);
  D->SetMirZ(true);
  const auto Recs = RecordsOf(*D);
  ASSERT_EQ(Recs.size(), 8u);
  // Each copy is followed at once by the copies that add a later axis, in the order X, Y, Z. From
  // 0 the X copy 4 leads to 6 and then 7, then 5 adds Z to X alone; after that come 2 with 3, and
  // last 1.
  const Integer Copies[8] = {0, 4, 6, 7, 5, 2, 3, 1};
  for (std::size_t I = 0; I < 8; ++I) {
    const TxParRec& R = Recs[I];
    const Integer N = R.CopyNr;
    EXPECT_EQ(N, Copies[I]);
    // A mirrored coordinate is the panel size less the original: 600 - 50 = 550, 400 - 60 = 340
    // and 19 - 0 = 19.
    EXPECT_EQ(V(R.P0).x, (N & 4) ? 550 : 50) << N;
    EXPECT_EQ(V(R.P0).y, (N & 2) ? 340 : 60) << N;
    EXPECT_EQ(V(R.P0).z, (N & 1) ? 19 : 0) << N;
    // A copy mirrored in Z drills up from the bottom face.
    EXPECT_EQ(FaceOfNormal(V(R.SideNormal)), (N & 1) ? 5 : 0) << N;
  }
}

// Covers the three alignments, 0 forwards from the start, 1 centred on it and 2 backwards, each
// with a count derived from grid and margin or with a fixed count.
TEST_F(TypeBohrTest, RowOnA600PanelHasSixHoles) {
  TItemLochreihe* R = Row(50);
  EXPECT_EQ(R->HoleCount(50), 6);
  EXPECT_EQ(Xs(RecordsOf(*R)), (std::vector<double>{50, 146, 242, 338, 434, 530}));

  // Adj is the alignment and Fixed selects the given Count over the derived one. When Fixed is
  // false, Count has no effect on the result.
  struct TCase {
    const char* Name;
    Integer Adj;
    Double Start, Grid;
    bool Fixed;
    Integer Count;
    std::vector<double> X;
  };
  // Backwards from 300 the holes are 300, 204 and 108; the next at 12 would fall below the margin
  // of 50. Centred on 400, 150 is free on the shorter side, so 300 in all takes three steps of 96
  // and the first hole is at 400 - 144 = 256. Four fixed holes at grid 10 span 30 and start at 300
  // - 15 = 285. A grid of 0 gives just the start hole instead of a division by zero.
  const TCase Cases[] = {
      {"no grid", 0, 50, 0, false, 0, {50}},
      {"backwards", 2, 300, 96, false, 0, {300, 204, 108}},
      // Past the middle the distance to the far end counts: a = 600-400-50.
      {"centred", 1, 400, 96, false, 0, {256, 352, 448, 544}},
      {"fixed count centred", 1, 300, 10, true, 4, {285, 295, 305, 315}},
      {"fixed count backwards", 2, 300, 10, true, 3, {300, 290, 280}},
      {"no holes", 0, 50, 96, true, 0, {}},
  };
  // One row serves all cases, so each pass must set every varied field or the previous case would
  // leak into the next.
  for (const TCase& C : Cases) {
    R->SetAdjType(C.Adj);
    R->Pos()->PosX()->SetValue(C.Start);
    R->Grid()->SetValue(C.Grid);
    R->SetC_Count(C.Fixed);
    R->Count()->SetValue(C.Count);
    EXPECT_EQ(Xs(RecordsOf(*R)), C.X) << C.Name;
  }
}

// A hole is dropped only when it lies wholly outside the panel, and the others do not move up to
// fill its place.
TEST_F(TypeBohrTest, HolesOutsideThePanelKeepTheirPlace) {
  TItemLochreihe* R = Row(-200);
  R->SetC_Count(true);
  R->Count()->SetValue(4);
  R->Grid()->SetValue(100);
  R->Diameter()->SetValue(10);
  // -200 and -100 lie beyond the radius; 0 touches the edge.
  EXPECT_EQ(Xs(RecordsOf(*R)), (std::vector<double>{0, 100}));
  // The holes are at -205, -105, -5 and 95. With radius 5 the one at -5 just touches the edge and
  // is kept.
  R->Pos()->PosX()->SetValue(-205);
  EXPECT_EQ(Xs(RecordsOf(*R)), (std::vector<double>{-5, 95}));
  // Half a unit further out the third hole is at -5.5, more than its radius of 5 beyond the edge,
  // so only the fourth remains.
  R->Pos()->PosX()->SetValue(-205.5);
  EXPECT_EQ(Xs(RecordsOf(*R)), (std::vector<double>{94.5}));
}

TEST_F(TypeBohrTest, ThreeLinesTakeTheirCrossPositions) {
  TItemLochreihe* R = Row(50);
  R->SetC_Count(true);
  R->Count()->SetValue(2);
  R->SetChkA(1, true);
  R->SetChkA(3, true);
  R->PosA(1)->SetPosRef(0, 30, "");
  // Reference type 2 measures back from the high end, so 30 becomes 400 - 30 = 370.
  R->PosA(3)->SetPosRef(2, 30, "");
  std::vector<std::pair<double, double>> Got;
  for (const TxParRec& Rec : RecordsOf(*R))
    Got.push_back({static_cast<double>(V(Rec.P0).x), static_cast<double>(V(Rec.P0).y)});
  EXPECT_EQ(Got, (std::vector<std::pair<double, double>>{{50, 30}, {146, 30}, {50, 370}, {146, 370}}));
}

// A row of millions of holes is refused before anything is drawn.
TEST_F(TypeBohrTest, RowBeyondTheHoleLimitDrawsNothingAndSaysSo) {
  TItemLochreihe* R = Row(50);
  // The span of 500 divided by 0.03125 gives 16000 steps and so 16001 holes, the number the
  // message has to name. The grid is 1/32, which binary floating point holds exactly, so the count
  // cannot slip by one through rounding.
  R->Grid()->SetValue(0.03125);
  R->SetInfo("Rueckwand");
  TRecordTarget Nc;
  try {
    R->Draw(Nc);
    FAIL() << "no error";
  } catch (const ERangeError& E) {
    const std::string M = E.what();
    EXPECT_NE(M.find("Rueckwand"), std::string::npos) << M;
    EXPECT_NE(M.find("16001"), std::string::npos) << M;
  }
  // The check has to come before the first hole is handed out. A target left partly filled by the
  // throw would pass for a complete, shorter row.
  EXPECT_TRUE(Nc.Records.empty());
  TDispList L;
  EXPECT_THROW(R->Draw(L), ERangeError);
  EXPECT_EQ(L.Count(), 0);
  TKontur K;
  EXPECT_THROW(R->Draw(K), ERangeError);
  EXPECT_EQ(K.Size(), 0);

  R->SetC_Count(true);
  // A fixed count is held against the limit as it stands, before the holes outside the panel are
  // sorted out.
  R->Count()->SetValue(2000000000);
  EXPECT_THROW(R->Draw(Nc), ERangeError);
  // At the limit the row is drawn; holes beyond the panel are skipped.
  R->Count()->SetValue(MaxHoleCount);
  // With a fixed count the margin does not end the row. The seventh hole would be at 626, beyond
  // the panel, so six records remain.
  R->Grid()->SetValue(96);
  EXPECT_EQ(RecordsOf(*R).size(), 6u);
}

// Drawing and direct access treat a bad value differently: a row with an unknown direction or
// alignment draws nothing, while Start and the accessors of the cross lines throw.
TEST_F(TypeBohrTest, DirectionOrAlignmentOutOfRangeDrawsNoHoles) {
  TItemLochreihe* R = Row(50);
  R->SetRichtung(3);
  EXPECT_TRUE(RecordsOf(*R).empty());
  EXPECT_THROW(R->Start(), Exception);
  // The check above already proves the throw; this block only reads the message.
  try {
    R->Start();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "invalid direction of row");
  }
  // Direction 1 runs along Y, so the start of the row is its Y position.
  R->SetRichtung(1);
  EXPECT_EQ(R->Start(), R->Pos()->PosY());
  R->SetRichtung(0);
  R->SetAdjType(-1);
  EXPECT_TRUE(RecordsOf(*R).empty());
  // The cross lines are numbered from 1 to 3, so 0 and 4 are the nearest numbers outside.
  for (Integer I : {0, 4}) {
    EXPECT_THROW(R->ChkA(I), ERangeError);
    EXPECT_THROW(R->SetChkA(I, true), ERangeError);
    EXPECT_THROW(R->PosA(I), ERangeError);
  }
  try {
    R->PosA(4);
  } catch (const ERangeError& E) {
    EXPECT_STREQ(E.what(), "Index ausserhalb Bereich");
  }
}

TEST_F(TypeBohrTest, DirectionChangesOnlyBeyondItsTolerance) {
  TItemBohrung* D = Drilling(50, 60);
  int Changes = 0;
  auto* Obs = new TUpdateObj;
  Obs->OnUpdate = [&](TPersistent*) { ++Changes; };
  D->AddUpdate(Obs);
  // Zeroed after the observer is registered, so that only the calls below are counted.
  Changes = 0;
  // A deviation of 5e-9 counts as the same direction and must not notify observers, whereas 2e-8
  // is a real change. The tolerance lies between the two.
  D->SetDirection(Vektor(5e-9, 0, -1));
  EXPECT_EQ(Changes, 0);
  D->SetDirection(Vektor(2e-8, 0, -1));
  EXPECT_EQ(Changes, 1);
}

// The two angles are relative to the face, so a change of face has to turn the direction vector
// along with it if they are to stay the same.
TEST_F(TypeBohrTest, ChangingTheFaceKeepsTheAngles) {
  TItemBohrung* D = Drilling(50, 60);
  EXPECT_NEAR(static_cast<double>(D->Neigung()), 180, 1e-9);
  D->SetSide(2);
  D->SetDrehung(30);
  D->SetNeigung(20);
  // Starting from face 2, the loop visits the five other faces. Small errors could add up from one
  // change to the next, and the tolerance applies to the angles after each of them.
  for (Integer F : {3, 0, 5, 4, 1}) {
    D->SetSide(F);
    EXPECT_NEAR(static_cast<double>(D->Drehung()), 30, 1e-9) << F;
    EXPECT_NEAR(static_cast<double>(D->Neigung()), 20, 1e-9) << F;
  }
  // A straight face-0 drilling ends with its new face's outward normal.
  auto* S = Drilling(0, 60);
  // This is the exception to keeping the angles: the inclination goes from 180 to 0 and the
  // direction becomes (-1, 0, 0).
  S->SetSide(1);
  EXPECT_NEAR(static_cast<double>(S->Direction().x), -1, 1e-12);
  EXPECT_NEAR(static_cast<double>(S->Neigung()), 0, 1e-9);
}

// A quarter turn has to carry face, mirror flags and direction together. Turn 1 exchanges Y with
// Z, so the flag for mirroring in Y becomes the one for Z.
TEST_F(TypeBohrTest, TurnsExchangeMirrorsAndTurnTheDirection) {
  TItemBohrung* D = Drilling(50, 60);
  D->SetMirY(true);
  D->TurnAround(1);
  EXPECT_EQ(D->Side(), 4);
  EXPECT_FALSE(D->MirY());
  EXPECT_TRUE(D->MirZ());
  const TVektor Expected = TurnVektor(1, Vektor(0, 0, -1));
  EXPECT_NEAR(static_cast<double>(D->Direction().x), static_cast<double>(Expected.x), 1e-15);
  EXPECT_NEAR(static_cast<double>(D->Direction().y), static_cast<double>(Expected.y), 1e-15);
  EXPECT_NEAR(static_cast<double>(D->Direction().z), static_cast<double>(Expected.z), 1e-15);
  // Four quarter turns give the drilling back.
  auto* E = Drilling(50, 60);
  E->SetNeigung(150);
  const std::string Before = RecordBytes(E);
  // The comparison is by stored bytes, without tolerance, so the four turns must not leave even a
  // rounding error in the direction.
  for (int I = 0; I < 4; ++I) E->TurnAround(3);
  EXPECT_EQ(RecordBytes(E), Before);

  auto* R = Row(50);
  // Turn 3 exchanges X and Y, so a row along X runs along Y afterwards, and turn -3 takes that
  // back.
  R->TurnAround(3);
  EXPECT_EQ(R->Richtung(), 1);
  R->TurnAround(-3);
  EXPECT_EQ(R->Richtung(), 0);
  // This turn reverses the run of the row: the alignment changes from 0, forwards from the start,
  // to 2, backwards.
  R->TurnAround(12);
  EXPECT_EQ(R->AdjType(), 2);
}

TEST_F(TypeBohrTest, ContourTakesFaceZeroHolesThatReachTheTop) {
  TItemBohrung* D = Drilling(50, 60);
  D->Pos()->PosZ()->SetPosRef(0, 0, "");
  // The contour is not emptied between the draws, so each expected size is a running total; an
  // unchanged size means the drilling was left out.
  TKontur K;
  // The depth of 19 plus a direction Z of 0 just reaches the panel top at 19. With depth 10 it
  // falls short, unless the through flag makes the hole as deep as the panel.
  D->Depth()->SetValue(19);
  D->SetDirection(Vektor(0, 0, 0));  // depth + Z of the direction against the top
  D->Draw(K);
  EXPECT_EQ(K.Size(), 1);
  D->Depth()->SetValue(10);
  D->Draw(K);
  EXPECT_EQ(K.Size(), 1);
  D->SetThrough(true);
  D->Draw(K);
  EXPECT_EQ(K.Size(), 2);
  D->SetSide(2);
  D->Draw(K);
  EXPECT_EQ(K.Size(), 2);
}

// Mirroring in Y doubles the six holes to twelve, but the priority label belongs to the item and
// appears once, not once per copy.
TEST_F(TypeBohrTest, DisplayShowsEachHoleAndThePriority) {
  TItemLochreihe* R = Row(50);
  R->SetMirY(true);
  SystemRec.ShowPriority = true;
  TDispList L;
  R->Draw(L);
  int Holes = 0, Labels = 0;
  for (const auto& N : L.Nodes()) {
    if (dynamic_cast<TDispBohrung*>(N.get())) ++Holes;
    if (dynamic_cast<TDispPriority*>(N.get())) ++Labels;
  }
  EXPECT_EQ(Holes, 12);
  EXPECT_EQ(Labels, 1);
}

// A hole on the left side face, 9.5 above the bottom: aslant its mouth
// moves by (z/2, -z/2), from above it lies at its X and Y.
TEST_F(TypeBohrTest, TheAllFacesViewShowsAHoleWhereItLiesFromAbove) {
  // Puts the global view flag back when the test ends, also when an exception leaves it early, so
  // that later tests do not inherit the view.
  struct TAllFaces {
    bool Saved = AllFacesView;
    ~TAllFaces() { AllFacesView = Saved; }
  } Keep;
  TItemBohrung* D = Drilling(100, 50);
  D->SetSide(1);
  D->Pos()->PosZ()->SetPosRef(0, 9.5, "");
  // Draws into a new list on each call, because the view flag is applied while drawing. If the
  // list does not hold exactly one drilling, the result (-1, -1, -1) matches none of the expected
  // positions, so the test fails instead of following a null pointer.
  auto Centre = [&] {
    TDispList L;
    D->Draw(L);
    auto* B = L.Count() == 1 ? dynamic_cast<TDispBohrung*>(L.Nodes().front().get()) : nullptr;
    return B ? B->Centre : Vektor(-1, -1, -1);
  };
  AllFacesView = true;
  const TVektor Above = Centre();
  AllFacesView = false;
  const TVektor Aslant = Centre();
  EXPECT_NEAR(static_cast<double>(Above.x), 100, 1e-9);
  EXPECT_NEAR(static_cast<double>(Above.y), 50, 1e-9);
  // With Z = 9.5 the shift is 4.75, which gives 100 + 4.75 and 50 - 4.75.
  EXPECT_NEAR(static_cast<double>(Aslant.x), 104.75, 1e-9);
  EXPECT_NEAR(static_cast<double>(Aslant.y), 45.25, 1e-9);
}

// Stores each item, reads it back and stores it again. Equal bytes mean that every stored field
// survived, including the expressions, without listing them one by one.
TEST_F(TypeBohrTest, EveryKindSurvivesTheDocumentForm) {
  TItemBohrung* D = Drilling(50, 60);
  D->Pos()->PosX()->SetExpression("DX/2");
  D->SetMirX(true);
  D->SetThrough(true);
  D->SetDrehung(20);
  D->SetNeigung(170);
  D->Feed()->SetValue(40);
  TItemLochreihe* R = Row(50);
  R->SetRichtung(1);
  R->SetAdjType(2);
  R->SetC_Count(true);
  R->Count()->SetExpression("3");
  R->Grid()->SetExpression("DY/10");
  R->SetChkA(2, true);
  R->PosA(2)->SetPosRef(1, -5, "");
  for (TItemBase* I : {static_cast<TItemBase*>(D), static_cast<TItemBase*>(R)}) {
    const std::string Bytes = RecordBytes(I);
    auto Back = ReadBack(*I);
    ASSERT_TRUE(Back);
    EXPECT_EQ(Back->ClassName(), I->ClassName());
    EXPECT_EQ(RecordBytes(Back.get()), Bytes);
  }
}

// The old classes read into the current ones and store themselves so.
TEST_F(TypeBohrTest, OldClassesAreStoredAsTheCurrentOnes) {
  const TItemClass* Vert = GetItemRegistry().GetItemClass(2);
  ASSERT_TRUE(Vert);
  auto Item = Vert->Create(nullptr);
  EXPECT_EQ(Item->ClassName(), "TItemVert");
  EXPECT_EQ(Item->GetItemId(), 19);
  EXPECT_EQ(ReadBack(*Item)->ClassName(), "TItemBohrung");
  for (Integer Id : {3, 7}) {
    auto Old = GetItemRegistry().GetItemClass(Id)->Create(nullptr);
    EXPECT_EQ(Old->GetItemId(), 20);
    EXPECT_EQ(ReadBack(*Old)->ClassName(), "TItemLochreihe");
  }
  EXPECT_EQ(GetItemRegistry().GetItemClass(6)->Create(nullptr)->ClassName(), "TItemHori");
  // These numbers have no class, and the lookup answers with a null pointer instead of throwing.
  for (Integer Id : {4, 5, 9}) EXPECT_EQ(GetItemRegistry().GetItemClass(Id), nullptr) << Id;
  auto Row = NewItem<TItemLochreihe>(nullptr);
  // The form of a row depends on its face: 3 on face 0, 7 on side face 2, and -1, no form, on the
  // bottom face 5.
  EXPECT_EQ(Row->GetFormId(), 3);
  Row->SetSide(2);
  EXPECT_EQ(Row->GetFormId(), 7);
  Row->SetSide(5);
  EXPECT_EQ(Row->GetFormId(), -1);
}

// The palette form is written under named keys, unlike the binary document form, so each field is
// compared by itself. The angles get a tolerance, the other values have to match exactly.
TEST_F(TypeBohrTest, PaletteFormGivesBackItsFields) {
  TMemIniFile Ini("");
  TItemBohrung* D = Drilling(70, 80);
  D->SetSide(2);
  D->Diameter()->SetExpression("DZ/2");
  D->SetMirY(true);
  D->SetDrehung(25);
  D->SetNeigung(-10);
  D->Cycle()->SetValue(4);
  auto B = IniRoundTrip<TItemBohrung>(*D, Ini);
  EXPECT_EQ(B->Side(), 2);
  EXPECT_EQ(B->Pos()->PosX()->Value(), 70);
  EXPECT_EQ(B->Diameter()->Expression(), "DZ/2");
  EXPECT_TRUE(B->MirY());
  EXPECT_EQ(B->Cycle()->Value(), 4);
  EXPECT_NEAR(static_cast<double>(B->Drehung()), 25, 1e-9);
  EXPECT_NEAR(static_cast<double>(B->Neigung()), -10, 1e-9);

  TItemLochreihe* R = Row(50);
  R->SetRichtung(1);
  R->SetAdjType(1);
  R->Grid()->SetValue(32);
  R->SetChkA(1, false);
  R->SetChkA(2, true);
  R->PosA(2)->SetPosRef(1, 7, "");
  auto RB = IniRoundTrip<TItemLochreihe>(*R, Ini);
  EXPECT_EQ(RB->Richtung(), 1);
  EXPECT_EQ(RB->AdjType(), 1);
  EXPECT_EQ(RB->Grid()->Value(), 32);
  EXPECT_FALSE(RB->ChkA(1));
  EXPECT_TRUE(RB->ChkA(2));
  EXPECT_EQ(RB->PosA(2)->Value(), 7);
  EXPECT_EQ(RB->PosA(2)->RefType(), 1);
}

// Margin, count and grid of a hole row are parameters in the palette form:
// their expressions come back with their values, and the plain number stays
// under the bare key for older readers.
TEST_F(TypeBohrTest, PaletteFormKeepsTheRowExpressions) {
  TMemIniFile Ini("");
  TItemLochreihe* R = Row(50);
  R->Margin()->SetValue(60);
  // The expressions agree with the values on this panel: 600/10 = 60, 400/100 = 4 and 600/20 = 30.
  R->Margin()->SetExpression("DX/10");
  R->Count()->SetValue(4);
  R->Count()->SetExpression("DY/100");
  R->Grid()->SetValue(30);
  R->Grid()->SetExpression("DX/20");
  auto B = IniRoundTrip<TItemLochreihe>(*R, Ini);
  // The base pointer serves for the expression only. The value is read beforehand from the typed
  // parameter, as the count is converted to Extended to share one column with the others.
  struct TCase {
    const char* Key;
    TExpBase* Param;
    Extended Value, Expected;
    const char* Expression;
  };
  const TCase Cases[] = {
      {"Margin", B->Margin(), B->Margin()->Value(), 60, "DX/10"},
      {"Count", B->Count(), static_cast<Extended>(B->Count()->Value()), 4, "DY/100"},
      {"Grid", B->Grid(), B->Grid()->Value(), 30, "DX/20"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Key);
    EXPECT_EQ(C.Param->Expression(), C.Expression);
    EXPECT_EQ(C.Value, C.Expected);
    // The default of 0 differs from every expected value, so a missing key fails here.
    EXPECT_EQ(Ini.ReadFloat("Item", C.Key, 0), C.Expected);
  }
}

// The old forms have no face of their own. Direction 1 becomes face 2, the item is put on that
// face's edge at Y = 0, and a row runs along X with its three cross lines switched off.
TEST_F(TypeBohrTest, OldHorizontalFormsTakeTheirFaceFromTheDirection) {
  TMemIniFile Ini("");
  Ini.WriteInteger("Item", "Direction", 1);
  auto H = NewItem<TItemHori>(nullptr);
  H->LoadFromIni(Ini, "Item");
  EXPECT_EQ(H->Side(), 2);
  EXPECT_EQ(H->Pos()->PosY()->RefType(), 0);
  EXPECT_EQ(H->Pos()->PosY()->Value(), 0);
  auto LR = NewItem<TItemLrHori>(nullptr);
  LR->LoadFromIni(Ini, "Item");
  EXPECT_EQ(LR->Side(), 2);
  EXPECT_EQ(LR->Richtung(), 0);
  for (Integer I = 1; I <= 3; ++I) EXPECT_FALSE(LR->ChkA(I));
}

TEST_F(TypeBohrTest, HoleLimitComesFromTheSettings) {
  TMemIniFile Ini("");
  Ini.WriteInteger("System", "MaxHoleCount", 5);
  LoadHoleRowLimit(Ini);
  EXPECT_EQ(MaxHoleCount, 5);
  TItemLochreihe* R = Row(50);
  // The row has six holes against a limit of five. Draw is handed a named object through the
  // pointer, which lives until the end of the statement.
  EXPECT_THROW(R->Draw(*std::make_unique<TRecordTarget>()), ERangeError);
  // A setting of 0 is no usable limit and selects the default, which is also the value the global
  // is left with.
  Ini.WriteInteger("System", "MaxHoleCount", 0);
  LoadHoleRowLimit(Ini);
  EXPECT_EQ(MaxHoleCount, DefaultMaxHoleCount);
}

}  // namespace
}  // namespace kl::test

namespace kl::test {
namespace {

// Adds nothing of its own; it gives the drilling tests their own name over the Generate, Errors
// and Objects of the base.
class BohrGenerationTest : public ItemGenerationTest {};

// The written program selects the drilling place once per hole: each hole
// is one NC object, written once.
std::vector<std::string> WrittenPlaces(const std::vector<std::string>& Calls) {
  std::vector<std::string> Out;
  // Set only between BeginProgram and EndProgram. Places selected outside the program do not
  // belong to the written result and are left out.
  bool In = false;
  for (const std::string& C : Calls) {
    if (C.rfind("BeginProgram", 0) == 0) In = true;
    if (C.rfind("EndProgram", 0) == 0) In = false;
    if (In && C.rfind("SelectPlace(", 0) == 0) Out.push_back(C);
  }
  return Out;
}

TEST_F(BohrGenerationTest, RowProgramDrillsEachHoleOnce) {
  auto* R = Add<TItemLochreihe>();
  R->Pos()->PosX()->SetPosRef(0, 50, "");
  R->Pos()->PosY()->SetPosRef(0, 100, "");
  R->Margin()->SetValue(50);
  R->Grid()->SetValue(96);
  R->Depth()->SetValue(12);
  R->Diameter()->SetValue(8);
  const auto Calls = Generate("ROW", false);
  EXPECT_TRUE(Errors.empty());
  std::vector<std::string> Expected;
  // The last number in each object text is the copy number, 0 for a row without mirroring.
  for (int X : {50, 146, 242, 338, 434, 530})
    Expected.push_back("TNC_VB (" + std::to_string(X) + ";100;0) 0");
  std::vector<std::string> Got = Objects;
  // Sorts by the number after the eight characters of "TNC_VB (", where stoi stops at the
  // semicolon. Sorted as plain text, 50 would come after 434.
  std::sort(Got.begin(), Got.end(), [](const std::string& A, const std::string& B) {
    return std::stoi(A.substr(8)) < std::stoi(B.substr(8));
  });
  EXPECT_EQ(Got, Expected);
  // Six selections for six holes: a hole written twice would show here even if the list of objects
  // were right.
  EXPECT_EQ(WrittenPlaces(Calls), std::vector<std::string>(6, "SelectPlace(1,0)"));
}

TEST_F(BohrGenerationTest, MirroredDrillingGeneratesEveryCopy) {
  auto* D = Add<TItemBohrung>();
  D->Pos()->PosX()->SetPosRef(0, 100, "");
  D->Pos()->PosY()->SetPosRef(0, 100, "");
  D->Depth()->SetValue(12);
  D->Diameter()->SetValue(8);
  D->SetMirX(true);
  D->SetMirY(true);
  Generate("MIRROR", false);
  std::vector<std::string> Got = Objects;
  // Plain text order is enough here, since all coordinates that decide it have three digits. The
  // closing numbers 0, 2, 4 and 6 are the copy numbers for none, Y, X, and X with Y.
  std::sort(Got.begin(), Got.end());
  EXPECT_EQ(Got, (std::vector<std::string>{"TNC_VB (100;100;0) 0", "TNC_VB (100;300;0) 2",
                                           "TNC_VB (500;100;0) 4", "TNC_VB (500;300;0) 6"}));
}

}  // namespace
}  // namespace kl::test

namespace kl::test {
namespace {

// Builds documents from raw fields, because the current classes store themselves only in the
// current form. The order and width of the fields make up the old format, so a changed call here
// describes a different record.
class BohrLegacyTest : public ItemKindsTest {
protected:
  // Yields the stored bytes of a live object, for embedding positions in a hand-built record.
  static std::string Stored(TBaseObject& O) {
    TMemoryStream S;
    O.Store(S);
    return S.Bytes();
  }

  // An old horizontal drilling of format 0 with its direction code, 8 wide
  // and 22 deep, mirrored in X.
  static void Hori(TBytes& Doc, Integer Code) {
    // Class number and format come first, then the direction code. After diameter and depth, the
    // feed is stored as 3 and is read as 30.
    Doc.I(6).I(0).I(Code).Pos(0, 30).Pos(0, 0).Pos(0, -9.5).B(1).B(0).D(8).D(22).I(3).I(1);
    Doc.B(0).I(2);
  }
  // An old horizontal hole row of format 0 with its direction code.
  static void LrHori(TBytes& Doc, Integer Code) {
    // The count is stored here as the floating value 4.4 and is read as the whole number 4.
    Doc.I(7).I(0).I(0).I(2).B(1).B(0).I(Code).D(32).D(4.4).D(32);
    Doc.Pos(0, 37).Pos(0, 9.5).Pos(0, 0).B(0).B(0).D(5).D(13).I(2).I(1).B(0).I(0);
  }

  // A document of version 4097 with one record of each drilling class.
  std::string LegacyDocument() {
    // The records follow each other directly. Each begins with its class number and format, and
    // the format decides which fields the reader expects.
    TBytes Doc;
    Doc.I(4097);
    // A drilling of format 12: old face 3, mirrored in X and Z.
    Doc.I(19).I(12).I(0).I(3).Pos(0, 50).Pos(0, 60).Pos(0, 0).B(1).B(0).B(1);
    Doc.D(8).D(12).I(3).I(2).B(0).I(1).Zero(30);
    // An old vertical drilling of format 1 on the bottom face.
    Doc.I(2).I(1).Pos(0, 100).Pos(1, -20).B(0).B(1).D(5).D(10).I(0).I(1).B(1).I(0).B(1);
    // An old horizontal drilling entering the right face.
    Hori(Doc, 2);
    // An old horizontal hole row entering the front face.
    LrHori(Doc, 1);
    // A hole row of format 16.
    TPointRef P;
    P.PosX()->SetPosRef(0, 40, "");
    // These become cross positions 1 to 3 in the order they are added below, measured from the low
    // end, the centre and the high end.
    TPosRef A(nullptr, 0, 30, ""), B(nullptr, 1, 0, ""), C(nullptr, 2, 30, "");
    Doc.I(20).I(16).I(5).Add(Stored(P)).B(0).B(0).B(0).D(8).D(12).I(0).I(1).B(0).I(0);
    Doc.I(0).I(1).B(0).D(50).I(3).D(32).B(1).B(0).B(1).I(3);
    Doc.Add(Stored(A)).Add(Stored(B)).Add(Stored(C));
    return Doc.S;
  }
};

TEST_F(BohrLegacyTest, OldRecordsReadIntoTheCurrentClasses) {
  // Collects the classes in reading order. A record read too short or too long would shift the
  // start of the next one, so the complete list also shows that the record lengths are right.
  std::vector<std::string> Seen;
  ReadDocument(LegacyDocument(), [&](TItemBase& Item) {
    Seen.push_back(Item.ClassName());
    if (Item.ClassName() == "TItemBohrung") {
      // The cast is unchecked, so the exact class name has to be compared first.
      auto& D = static_cast<TItemBohrung&>(Item);
      EXPECT_EQ(D.Side(), 3);
      EXPECT_NEAR(static_cast<double>(D.Direction().x), 1, 1e-12);  // its face's direction
      EXPECT_EQ(D.Pos()->PosX()->Value(), 50);
      EXPECT_EQ(D.Pos()->PosY()->RefType(), 2);  // stored mirrored
      EXPECT_TRUE(D.MirX());
      EXPECT_FALSE(D.MirY());
      EXPECT_TRUE(D.MirZ());
      EXPECT_EQ(D.Diameter()->Value(), 8);
      EXPECT_EQ(D.Depth()->Value(), 12);
      EXPECT_EQ(D.Feed()->Value(), 30);
      EXPECT_EQ(D.Cycle()->Value(), 2);
      EXPECT_EQ(D.Tooltype()->Value(), 1);
    } else if (Item.ClassName() == "TItemVert") {
      auto& D = static_cast<TItemVert&>(Item);
      EXPECT_TRUE(D.Bottom());
      EXPECT_EQ(D.Pos()->PosX()->Value(), 100);
      EXPECT_EQ(D.Pos()->PosY()->RefType(), 1);  // read as stored
      EXPECT_EQ(D.Pos()->PosY()->Value(), -20);
      EXPECT_TRUE(D.MirY());
      EXPECT_TRUE(D.Through());
      EXPECT_EQ(D.Diameter()->Value(), 5);
      // A stored feed of 0 is read as 100.
      EXPECT_EQ(D.Feed()->Value(), 100);
      EXPECT_EQ(D.GetItemId(), 19);
    } else if (Item.ClassName() == "TItemHori") {
      auto& D = static_cast<TItemHori&>(Item);
      EXPECT_EQ(D.Side(), 3);
      EXPECT_TRUE(D.MirX());
      EXPECT_FALSE(D.MirY());
      EXPECT_EQ(D.Diameter()->Value(), 8);
      EXPECT_EQ(D.Depth()->Value(), 22);
      EXPECT_EQ(D.Feed()->Value(), 30);
      EXPECT_EQ(D.Cycle()->Value(), 1);
      EXPECT_EQ(D.Tooltype()->Value(), 2);
      EXPECT_EQ(D.GetItemId(), 19);
    } else if (Item.ClassName() == "TItemLrHori") {
      auto& R = static_cast<TItemLrHori&>(Item);
      EXPECT_EQ(R.Side(), 2);
      EXPECT_EQ(R.AdjType(), 2);
      EXPECT_TRUE(R.C_Count());
      EXPECT_EQ(R.Count()->Value(), 4);
      EXPECT_EQ(R.Grid()->Value(), 32);
      EXPECT_EQ(R.Richtung(), 0);
      EXPECT_EQ(R.Pos()->PosY()->Value(), 0);  // on its edge
      for (Integer I = 1; I <= 3; ++I) EXPECT_FALSE(R.ChkA(I));
      EXPECT_EQ(R.Depth()->Value(), 13);
      EXPECT_EQ(R.GetItemId(), 20);
    } else if (Item.ClassName() == "TItemLochreihe") {
      auto& R = static_cast<TItemLochreihe&>(Item);
      EXPECT_EQ(R.Priority(), 5);
      EXPECT_EQ(R.AdjType(), 1);
      EXPECT_EQ(R.Count()->Value(), 3);
      EXPECT_TRUE(R.ChkA(1));
      EXPECT_FALSE(R.ChkA(2));
      EXPECT_EQ(R.PosA(3)->RefType(), 2);
      EXPECT_EQ(R.PosA(3)->Value(), 30);
      EXPECT_EQ(R.Pos()->PosX()->Value(), 40);
    }
  });
  EXPECT_EQ(Seen, (std::vector<std::string>{"TItemBohrung", "TItemVert", "TItemHori",
                                            "TItemLrHori", "TItemLochreihe"}));
}

// The face of an old horizontal record is its direction code + 1; a code
// that names no face is a damaged record, refused with the file's name.
TEST_F(BohrLegacyTest, OldHorizontalRecordsRefuseADirectionThatNamesNoFace) {
  // Codes 5 and -2 are the nearest ones outside the faces 0 to 5, as they would give 6 and -1. The
  // largest integer would overflow when 1 is added, so the code has to be checked before the
  // addition.
  const Integer Codes[] = {std::numeric_limits<Integer>::max(), std::numeric_limits<Integer>::min(),
                           5, -2};
  for (Integer Code : Codes)
    for (bool Row : {false, true}) {
      SCOPED_TRACE(std::to_string(Code) + (Row ? " hole row" : " drilling"));
      TBytes Doc;
      Doc.I(4097);
      if (Row)
        LrHori(Doc, Code);
      else
        Hori(Doc, Code);
      try {
        ReadDocument(Doc.S);
        // Records the failure without leaving the test, so the remaining codes are still tried.
        ADD_FAILURE() << "read";
      } catch (const EReadError& E) {
        EXPECT_NE(std::string(E.what()).find("test.ldf"), std::string::npos) << E.what();
      }
    }
  // The codes of the faces 0 and 5 are read.
  for (Integer Code : {-1, 4}) {
    TBytes Doc;
    Doc.I(4097);
    Hori(Doc, Code);
    // Starts at a value that is no face, so the comparison also fails if no item is read.
    Integer Face = -1;
    ReadDocument(Doc.S, [&](TItemBase& Item) { Face = Item.Side(); });
    EXPECT_EQ(Face, Code + 1);
  }
}

// An old vertical hole row of format 0 running along Richtung, with the
// reference types of its start and of its three cross positions.
void LRVert(TBytes& Doc, Integer Richtung, Integer StartRef, Integer CrossRef) {
  // Only the start and the first cross position take their type from the caller; the other two
  // stay at 1 and 2, so a damaged value sits in a known place.
  Doc.I(3).I(0).I(Richtung).D(5).D(13).I(2).I(1).B(0).I(0).I(0).B(0).B(0).Pos(StartRef, 37);
  Doc.D(50).D(3).D(32).B(1).B(0).B(1).Pos(CrossRef, 9.5).Pos(1, 0).Pos(2, 9.5);
}

// The reference types of an old hole row name the low end, the centre or
// the high end (0, 1, 2); a row runs along X with its cross positions
// mirrored and along Y with its start mirrored. Any other number is a
// damaged record, refused with the file's name, as the file of a damaged
// row shows.
TEST_F(BohrLegacyTest, OldHoleRowsRefuseAReferenceTypeThatNamesNoEnd) {
  for (Integer Richtung : {0, 1})
    for (Integer Ref : {0, 1, 2}) {
      SCOPED_TRACE(std::to_string(Richtung) + " " + std::to_string(Ref));
      TBytes Doc;
      Doc.I(4097);
      LRVert(Doc, Richtung, Ref, Ref);
      // Counts the items, since the checks inside the callback would pass unnoticed if it were not
      // called at all.
      int Rows = 0;
      ReadDocument(Doc.S, [&](TItemBase& Item) {
        auto& R = static_cast<TItemLochreihe&>(Item);
        ++Rows;
        // The start lies on the axis the row runs along, X for direction 0 and Y for direction 1.
        TPosRef* Start = Richtung == 0 ? R.Pos()->PosX() : R.Pos()->PosY();
        // Mirroring replaces a type by 2 less the type: 0 and 2 change places and the centre 1
        // stays. Along Y a start stored as 0 is therefore read as 2.
        EXPECT_EQ(Start->RefType(), Richtung == 0 ? Ref : 2 - Ref);
        EXPECT_EQ(Start->Value(), 37);
        EXPECT_EQ(R.PosA(1)->RefType(), Richtung == 0 ? 2 - Ref : Ref);
        EXPECT_EQ(R.PosA(2)->RefType(), 1);
        // Stored as 2, this type becomes 0 in a row along X and stays 2 in a row along Y.
        EXPECT_EQ(R.PosA(3)->RefType(), Richtung == 0 ? 0 : 2);
      });
      EXPECT_EQ(Rows, 1);
    }
  // The values -1 and 3 are the nearest outside the range. For the smallest integer 2 less the
  // type would overflow, so the check has to precede the mirroring.
  const Integer Bad[] = {std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max(), -1, 3};
  for (Integer Richtung : {0, 1})
    for (Integer Ref : Bad)
      for (bool AtStart : {false, true}) {
        SCOPED_TRACE(std::to_string(Richtung) + " " + std::to_string(Ref) + (AtStart ? " start" : " cross"));
        TBytes Doc;
        Doc.I(4097);
        // One place gets the bad type and the other a valid 0, so each place has to be refused by
        // its own check.
        LRVert(Doc, Richtung, AtStart ? Ref : 0, AtStart ? 0 : Ref);
        try {
          ReadDocument(Doc.S);
          ADD_FAILURE() << "read";
        } catch (const EReadError& E) {
          EXPECT_NE(std::string(E.what()).find("test.ldf"), std::string::npos) << E.what();
          // The message has to quote the number as stored. For -1 the mirrored value would be 3,
          // which would mislead anyone looking for it in the file.
          EXPECT_NE(std::string(E.what()).find("reference type " + std::to_string(Ref)), std::string::npos)
              << E.what();
        }
      }
}

TEST_F(BohrLegacyTest, MutatedRecordsReadOrFailCleanly) {
  // Feeds altered copies of the legacy document to the reader, which reaches the conversion code
  // of the old formats.
  FuzzBinary("old drillings", LegacyDocument(), 41, 800, [](const std::string& B) { ReadDocument(B); });
  TBytes Doc;
  // The second document carries version 4098 and records stored by the live classes, so the
  // altered bytes hit the current reading code as well.
  Doc.I(4098);
  auto* D = Add<TItemBohrung>();
  D->SetMirX(true);
  auto* R = Add<TItemLochreihe>();
  R->SetChkA(2, true);
  Doc.Add(RecordBytes(D)).Add(RecordBytes(R));
  FuzzBinary("drillings", Doc.S, 42, 800, [](const std::string& B) { ReadDocument(B); });
}

}  // namespace
}  // namespace kl::test
