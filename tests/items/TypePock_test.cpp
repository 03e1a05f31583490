/*
 * Checks circular pockets, rectangular pockets and grooves from their parameters to records,
 * outlines, display nodes, stored forms and generated operations. Circle, Rect and Groove build
 * items with fixed sizes; the tests change what they look at and derive the expected numbers from
 * the rest. Drawing is checked through two overloads of Draw, one filling a display list and one a
 * contour. The legacy tests build old records value by value and read them into the present
 * classes, and the fuzz tests feed changed copies of such documents to the same reader.
 */
#include "items/TypePock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/Konturen.h"
#include "items/TypeBohr.h"
#include "items/Typedisp.h"
#include "tests/items/ItemKinds.h"
#include "tests/support/Mutator.h"

namespace kl::test {
namespace {

class TypePockTest : public ItemKindsTest {
protected:
  TItemKT* Circle() {
    auto* K = Add<TItemKT>();
    K->Ref()->PosX()->SetPosRef(0, 100, "");
    K->Ref()->PosY()->SetPosRef(0, 80, "");
    K->Diameter()->SetValue(40);
    K->Depth()->SetValue(5);
    K->ToolDiam()->SetValue(12);
    K->DeltaCount()->SetValue(2);
    K->DeltaDepth()->SetValue(2.5);
    K->Tooltype()->SetValue(3);
    K->Feed()->SetValue(60);
    K->Pocket()->SetValue(true);
    return K;
  }

  TItemRT* Rect() {
    auto* R = Add<TItemRT>();
    R->Ref()->PosX()->SetPosRef(0, 200, "");
    R->Ref()->PosY()->SetPosRef(0, 150, "");
    R->Width()->SetValue(100);
    R->Height()->SetValue(40);
    // At 90 degrees the width of 100 runs along Y and the height of 40 along X, so a mix-up of the
    // two shows in the corners.
    R->Angle()->SetValue(90);
    R->Radius()->SetValue(5);
    R->Depth()->SetValue(8);
    R->ToolDiam()->SetValue(10);
    R->Option()->SetValue(1);
    return R;
  }

  // A groove on the top face from (X0, Y0) to (X1, Y1).
  TItemNut* Groove(Double X0, Double Y0, Double X1, Double Y1) {
    auto* N = Add<TItemNut>();
    N->P0()->PosX()->SetPosRef(0, X0, "");
    N->P0()->PosY()->SetPosRef(0, Y0, "");
    // Reference 2 with offset 0 puts the end on the top face, which the record test sees as Z 19.
    // A pocket record, in contrast, has Z 0 there.
    N->P0()->PosZ()->SetPosRef(2, 0, "");
    N->P1()->PosX()->SetPosRef(0, X1, "");
    N->P1()->PosY()->SetPosRef(0, Y1, "");
    N->P1()->PosZ()->SetPosRef(2, 0, "");
    N->Width()->SetValue(10);
    return N;
  }

  static void ExpectPoint(const TxVec& P, double X, double Y, double Z) {
    const TVektor Q = V(P);
    // EXPECT_NEAR takes doubles, so the coordinates are narrowed first; the bound of 1e-12 leaves
    // room for rounding in the turned corners.
    EXPECT_NEAR(static_cast<double>(Q.x), X, 1e-12);
    EXPECT_NEAR(static_cast<double>(Q.y), Y, 1e-12);
    EXPECT_NEAR(static_cast<double>(Q.z), Z, 1e-12);
  }
};

TEST_F(TypePockTest, CircularPocketHandsKindFive) {
  TItemKT* K = Circle();
  K->SetPriority(2);
  const auto Recs = RecordsOf(*K);
  ASSERT_EQ(Recs.size(), 1u);
  const TxParRec& R = Recs[0];
  // The record is packed: its unaligned fields are read by value.
  EXPECT_EQ(R.Kind, pkCirclePocket);
  EXPECT_EQ(R.ItemId, K->Id());
  EXPECT_EQ(Integer(R.Priority), 2);
  EXPECT_EQ(FaceOfNormal(V(R.SideNormal)), 0);
  ExpectPoint(R.P0, 100, 80, 0);
  EXPECT_EQ(Double(R.Depth), 5);
  EXPECT_EQ(Integer(R.DeltaCount), 2);
  EXPECT_EQ(Double(R.DeltaDepth), 2.5);
  // The record holds the pocket's size as a radius, so the diameter of 40 becomes 20. The record's
  // Diameter is the tool's, here 12.
  EXPECT_EQ(Double(R.Radius), 20);
  EXPECT_EQ(Double(R.Diameter), 12);
  EXPECT_EQ(Integer(R.ToolType), 3);
  EXPECT_EQ(R.Feed, 60);
  // The item has one feed, and its value of 60 fills both feed fields of the record.
  EXPECT_EQ(R.Feed2, 60);
  EXPECT_TRUE(R.NoOption);
  EXPECT_EQ(Cardinal(R.Flags), pfPocket);
  // Circle leaves the option unset, which gave NoOption above; a value of 4 has to clear it.
  // Records are taken anew below, since the earlier one keeps the state of its own call.
  K->Option()->SetValue(4);
  K->Pocket()->SetValue(false);
  EXPECT_FALSE(RecordsOf(*K)[0].NoOption);
  EXPECT_EQ(Cardinal(RecordsOf(*K)[0].Flags), 0u);
}

TEST_F(TypePockTest, RectangularPocketHandsKindSixWithItsCorners) {
  TItemRT* P = Rect();
  // The angle of a face-0 pocket gives its width direction.
  EXPECT_NEAR(static_cast<double>(P->AngleV().x), 0, 1e-18);
  EXPECT_EQ(P->AngleV().y, 1);
  EXPECT_EQ(P->AngleV().z, 2);
  const auto Recs = RecordsOf(*P);
  ASSERT_EQ(Recs.size(), 1u);
  const TxParRec& R = Recs[0];
  // The record is packed: its unaligned fields are read by value.
  EXPECT_EQ(R.Kind, pkRectPocket);
  ExpectPoint(R.P0, 200, 150, 0);
  // (-W/2, -H/2), (+W/2, -H/2), (+W/2, +H/2), (-W/2, +H/2) turned by 90 degrees.
  ExpectPoint(R.P1, 220, 100, 0);
  ExpectPoint(R.P2, 220, 200, 0);
  ExpectPoint(R.P3, 180, 200, 0);
  ExpectPoint(R.P4, 180, 100, 0);
  EXPECT_EQ(Double(R.Width), 100);
  EXPECT_EQ(Double(R.Height), 40);
  EXPECT_EQ(Double(R.Radius), 5);
  EXPECT_EQ(Double(R.Depth), 8);
  // The pocket's angle is handed on in radians, so 90 degrees arrive as Pi / 2. The groove's slope
  // uses the same field but stays in degrees.
  EXPECT_NEAR(R.Angle, Pi / 2, 1e-15);
  EXPECT_EQ(Double(R.Diameter), 10);
  EXPECT_FALSE(R.NoOption);
  // Rect sets no feed, so this 100 is the value the item starts with.
  EXPECT_EQ(R.Feed, 100);
}

TEST_F(TypePockTest, GrooveHandsKindFourOnTheTopFaceOnly) {
  TItemNut* N = Groove(100, 50, 300, 50);
  N->Correct()->SetValue(1);
  N->Option()->SetValue(2);
  N->CorrP0()->SetValue(1);
  N->CorrP1()->SetValue(2);
  N->Slope()->SetValue(15);
  N->Tooltype()->SetValue(4);
  N->Feed()->SetValue(80);
  auto Recs = RecordsOf(*N);
  ASSERT_EQ(Recs.size(), 1u);
  const TxParRec& R = Recs[0];
  // The record is packed: its unaligned fields are read by value.
  EXPECT_EQ(R.Kind, pkGroove);
  ExpectPoint(R.P0, 100, 50, 19);
  ExpectPoint(R.P1, 300, 50, 19);
  EXPECT_EQ(Integer(R.ToolType), 4);
  EXPECT_EQ(R.Feed, 80);
  EXPECT_EQ(R.Feed2, 80);
  EXPECT_EQ(Double(R.Width), 10);
  EXPECT_EQ(Integer(R.Correct), 1);
  EXPECT_EQ(Integer(R.Option), 2);
  EXPECT_EQ(Integer(R.CorrP0), 1);
  EXPECT_EQ(Integer(R.CorrP1), 2);
  EXPECT_EQ(Double(R.Angle), 15);
  N->SetSlopeInvert(true);
  // The flag leaves the slope itself at 15 and shows up as the sign of the angle in the record.
  EXPECT_EQ(Double(RecordsOf(*N)[0].Angle), -15);
  N->SetSide(2);
  EXPECT_TRUE(RecordsOf(*N).empty());
}

TEST_F(TypePockTest, DegenerateSizesGiveNothingAnywhere) {
  TItemKT* K = Circle();
  // Each item is made too small in one measure only: a diameter of 0.0009, a height of -0.0005 and
  // a run of about 0.0007. The other sizes stay normal, so one tiny measure has to be enough to
  // drop the item.
  K->Diameter()->SetValue(0.0009);
  TItemRT* R = Rect();
  R->Height()->SetValue(-0.0005);
  TItemNut* N = Groove(100, 50, 100.0005, 50.0005);
  for (TItemBase* I : {static_cast<TItemBase*>(K), static_cast<TItemBase*>(R),
                       static_cast<TItemBase*>(N)}) {
    EXPECT_TRUE(RecordsOf(*I).empty()) << I->ClassName();
    TDispList L;
    I->Draw(L);
    EXPECT_EQ(L.Count(), 0) << I->ClassName();
    TKontur C;
    I->Draw(C);
    EXPECT_EQ(C.Size(), 0) << I->ClassName();
  }
}

TEST_F(TypePockTest, GrooveOutlineFollowsTheCorrection) {
  struct TCase {
    Integer Correct;
    double Low, High;
  };
  // Parallele shifts along the line's normal, which for a line along +X
  // points to -Y.
  TItemNut* N = Groove(0, 0, 100, 0);
  // Holds the lowest and highest Y of the outline for corrections 0, 1 and 2, in that order, so
  // the index is the correction.
  std::vector<std::pair<double, double>> Spans;
  for (Integer C : {0, 1, 2}) {
    N->Correct()->SetValue(C);
    TKontur K;
    N->Draw(K);
    ASSERT_EQ(K.Size(), 4);
    Spans.push_back({static_cast<double>(K.Min().y), static_cast<double>(K.Max().y)});
  }
  EXPECT_NEAR(Spans[0].first, -5, 1e-12);
  EXPECT_NEAR(Spans[0].second, 5, 1e-12);
  EXPECT_NEAR(Spans[1].second - Spans[1].first, 10, 1e-12);
  // Corrections 1 and 2 have to mirror each other at the line: if one spans -10 to 0, the other
  // spans 0 to 10. Correction 0 is centred, from -5 to 5.
  EXPECT_NEAR(Spans[1].first, -Spans[2].second, 1e-12);
  EXPECT_NEAR(Spans[1].second, -Spans[2].first, 1e-12);
  // One edge has to lie on the line itself. Together with the width of 10 this fixes the span
  // without saying which side it is on.
  EXPECT_TRUE(Spans[1].first == 0 || Spans[1].second == 0);
  // Below the top face the groove adds nothing.
  N->P0()->PosZ()->SetValue(1);
  N->P1()->PosZ()->SetValue(1);
  TKontur K;
  N->Draw(K);
  EXPECT_EQ(K.Size(), 0);
}

TEST_F(TypePockTest, OutlineCornersOfGrooveAndRectangularPocket) {
  TItemNut* N = Groove(0, 0, 100, 0);
  for (Integer C : {0, 1, 2}) {
    N->Correct()->SetValue(C);
    TKontur K;
    N->Draw(K);
    const auto Corners = GetNutCorners(*N);
    // The same outline as the drawn one, first edge along the run.
    Extended MinY = Corners[0].y, MaxY = Corners[0].y;
    for (const TVektor& P : Corners) {
      MinY = std::min(MinY, P.y);
      MaxY = std::max(MaxY, P.y);
    }
    EXPECT_NEAR(static_cast<double>(MinY), static_cast<double>(K.Min().y), 1e-12) << C;
    EXPECT_NEAR(static_cast<double>(MaxY), static_cast<double>(K.Max().y), 1e-12) << C;
    // Lowest and highest Y would also match with the corners in another order, so the first edge
    // is checked by itself: from x 0 to x 100 at one y.
    EXPECT_NEAR(static_cast<double>(Corners[0].x), 0, 1e-12);
    EXPECT_NEAR(static_cast<double>(Corners[1].x), 100, 1e-12);
    EXPECT_NEAR(static_cast<double>(Corners[1].y), static_cast<double>(Corners[0].y), 1e-12);
  }
  TItemRT* R = Rect();
  // This replaces the 90 degrees from Rect, so the width now lies along X and the limits can be
  // read straight from the half sizes.
  R->SetAngleV(Vektor(1, 0, 0));
  for (bool Shift : {false, true}) {
    const auto C = GetRTCorners(*R, Shift);
    // The shift pulls each side in by 5 about the same centre: 50 becomes 45 and 20 becomes 15, so
    // X runs from 155 to 245 instead of 150 to 250.
    const double HalfW = Shift ? 45 : 50, HalfH = Shift ? 15 : 20;
    double MinX = 1e9, MaxX = -1e9, MinY = 1e9, MaxY = -1e9;
    for (const TVektor& P : C) {
      MinX = std::min(MinX, static_cast<double>(P.x));
      MaxX = std::max(MaxX, static_cast<double>(P.x));
      MinY = std::min(MinY, static_cast<double>(P.y));
      MaxY = std::max(MaxY, static_cast<double>(P.y));
    }
    EXPECT_NEAR(MinX, 200 - HalfW, 1e-9) << Shift;
    EXPECT_NEAR(MaxX, 200 + HalfW, 1e-9) << Shift;
    EXPECT_NEAR(MinY, 150 - HalfH, 1e-9) << Shift;
    EXPECT_NEAR(MaxY, 150 + HalfH, 1e-9) << Shift;
  }
}

TEST_F(TypePockTest, SwapAndTurnsOfTheGroove) {
  TItemNut* N = Groove(10, 20, 30, 40);
  N->Correct()->SetValue(1);
  N->Swap();
  // Swapping the ends reverses the run. The correction has to change from 1 to 2 and the slope has
  // to be inverted for the groove to keep its place and lean.
  EXPECT_EQ(N->Correct()->Value(), 2);
  EXPECT_TRUE(N->SlopeInvert());
  EXPECT_EQ(N->P0()->PosX()->Value(), 30);
  EXPECT_EQ(N->P1()->PosY()->Value(), 20);
  // This turn flips the correction and the slope flag once more, back to 1 and false, whereas the
  // turn by 3 below leaves the flag alone.
  N->TurnAround(11);
  EXPECT_EQ(N->Correct()->Value(), 1);
  EXPECT_FALSE(N->SlopeInvert());
  N->TurnAround(3);
  EXPECT_FALSE(N->SlopeInvert());
}

TEST_F(TypePockTest, GrooveVersionFollowsItsSlope) {
  TItemNut* N = Groove(10, 20, 30, 40);
  EXPECT_EQ(N->GetMaxVersion(), 49);
  N->Slope()->SetExpression("DZ/10");
  EXPECT_EQ(N->GetMaxVersion(), 51);
  // Expression and value are both cleared, so the 52 below comes from the bottom reference alone
  // and not from a slope.
  N->Slope()->SetExpression("");
  N->Slope()->SetValue(0);
  N->SetSlopeRefBottom(true);
  EXPECT_EQ(N->GetMaxVersion(), 52);
}

TEST_F(TypePockTest, QuarterTurnKeepsTheAngleWithItsDirection) {
  TItemRT* R = Rect();
  R->Angle()->SetValue(30);
  R->TurnAround(3);
  EXPECT_EQ(R->Side(), 0);
  EXPECT_NEAR(R->Angle()->Value(), static_cast<double>(VektorToGrad(R->AngleV())), 1e-12);
  // The turn may go either way. The remainder brings the difference into -180 to 180, so 120 gives
  // 90 and 300 gives -90, and both pass once the sign is dropped.
  EXPECT_NEAR(std::fabs(std::remainder(R->Angle()->Value() - 30, 360)), 90, 1e-9);
}

TEST_F(TypePockTest, DisplayShowsWallsAndAreas) {
  TItemRT* R = Rect();
  R->Pocket()->SetValue(true);
  TDispList L;
  R->Draw(L);
  int Lines = 0, Areas = 0;
  // Nodes are counted by type, so other kinds of node in the list would not disturb the two
  // counts.
  for (const auto& N : L.Nodes()) {
    if (dynamic_cast<TDispLine*>(N.get())) ++Lines;
    if (dynamic_cast<TDispRT*>(N.get())) ++Areas;
  }
  EXPECT_EQ(Lines, 4);
  EXPECT_EQ(Areas, 1);
  // Faces that look away show only in the transparent mode.
  TItemKT* K = Circle();
  K->SetSide(4);
  TDispList Hidden;
  K->Draw(Hidden);
  EXPECT_EQ(Hidden.Count(), 0);
  SystemRec.Transparent = true;
  // The list can be used again because the first call left it empty; the one node counted below
  // comes from this call.
  K->Draw(Hidden);
  EXPECT_EQ(Hidden.Count(), 1);
}

TEST_F(TypePockTest, EveryKindSurvivesTheDocumentForm) {
  TItemKT* K = Circle();
  K->Diameter()->SetExpression("DY/4");
  TItemRT* R = Rect();
  R->Width()->SetExpression("DX/3");
  TItemNut* N = Groove(10, 20, 30, 40);
  // A groove without a slope is stored in a shorter layout, so slope and flags are set to take the
  // longer one through the round trip.
  N->Slope()->SetValue(12);
  N->SetSlopeInvert(true);
  N->SetSlopeRefBottom(true);
  for (TItemBase* I : {static_cast<TItemBase*>(K), static_cast<TItemBase*>(R),
                       static_cast<TItemBase*>(N)}) {
    const std::string Bytes = RecordBytes(I);
    auto Back = ReadBack(*I);
    ASSERT_TRUE(Back);
    EXPECT_EQ(Back->ClassName(), I->ClassName());
    EXPECT_EQ(RecordBytes(Back.get()), Bytes) << I->ClassName();
  }
  // The release hands the object over to this test, which is why it is deleted at the end.
  auto* B = dynamic_cast<TItemNut*>(ReadBack(*N).release());
  ASSERT_TRUE(B);
  EXPECT_TRUE(B->SlopeRefBottom());
  delete B;
}

// The palette form keeps the expressions of the pocket sizes and still
// writes the plain values that older readers take.
TEST_F(TypePockTest, PaletteFormKeepsTheSizeExpressions) {
  // The three kinds are written to the same section of this one ini in turn, so the keys of each
  // are checked before the next is written.
  TMemIniFile Ini("");
  TItemKT* K = Circle();
  K->Diameter()->SetExpression("DY/4");
  auto KB = IniRoundTrip<TItemKT>(*K, Ini);
  EXPECT_EQ(KB->Diameter()->Expression(), "DY/4");
  EXPECT_TRUE(Ini.ValueExists("Item", "KTDiameter"));
  EXPECT_EQ(Ini.ReadString("Item", "KTDiameterExp", ""), "DY/4");
  EXPECT_EQ(KB->ToolDiam()->Value(), 12);
  EXPECT_EQ(KB->DeltaDepth()->Value(), 2.5);
  EXPECT_TRUE(KB->Pocket()->Value());

  TItemRT* R = Rect();
  R->Width()->SetExpression("DX/3");
  R->Height()->SetExpression("DY/8");
  // This expression names no variable, yet it has to come back as the text "2+3" and not as its
  // result 5.
  R->Radius()->SetExpression("2+3");
  R->Angle()->SetExpression("45+0");
  auto RB = IniRoundTrip<TItemRT>(*R, Ini);
  for (const char* Key : {"Width", "Height", "Radius", "Angle"})
    EXPECT_TRUE(Ini.ValueExists("Item", Key)) << Key;
  EXPECT_EQ(RB->Width()->Expression(), "DX/3");
  EXPECT_EQ(RB->Height()->Expression(), "DY/8");
  EXPECT_EQ(RB->Radius()->Expression(), "2+3");
  EXPECT_EQ(RB->Angle()->Expression(), "45+0");

  TItemNut* N = Groove(10, 20, 30, 40);
  N->Width()->SetExpression("DZ/2");
  N->SetSlopeInvert(true);
  N->CorrP1()->SetValue(2);
  auto NB = IniRoundTrip<TItemNut>(*N, Ini);
  EXPECT_EQ(NB->Width()->Expression(), "DZ/2");
  EXPECT_TRUE(NB->SlopeInvert());
  EXPECT_EQ(NB->CorrP1()->Value(), 2);
  EXPECT_EQ(NB->P1()->PosY()->Value(), 40);
}

TEST_F(TypePockTest, MenuCaptionsAndFormIds) {
  EXPECT_EQ(GetItemRegistry().GetItemClass(10)->GetItemCaption(10), "1.2.3|Kreistasche");
  EXPECT_EQ(GetItemRegistry().GetItemClass(11)->GetItemCaption(11), "1.2.2|Rechtecktasche");
  EXPECT_EQ(GetItemRegistry().GetItemClass(13)->GetItemCaption(13), "1.2.1|Nut");
  TItemKT* K = Circle();
  EXPECT_EQ(K->GetFormId(), 10);
  K->SetSide(1);
  // On face 0 the form id equals the registry id 10; on side 1 the pocket has no such form and
  // answers -1.
  EXPECT_EQ(K->GetFormId(), -1);
}

}  // namespace
}  // namespace kl::test

namespace kl::test {
namespace {

class PockGenerationTest : public ItemGenerationTest {};

// Each item becomes the machine layer's object of its kind, at its place.
TEST_F(PockGenerationTest, PocketsAndGrooveBecomeTheirOperations) {
  auto* K = Add<TItemKT>();
  K->Ref()->PosX()->SetPosRef(0, 300, "");
  K->Ref()->PosY()->SetPosRef(0, 200, "");
  K->Diameter()->SetValue(30);
  K->Depth()->SetValue(5);
  K->ToolDiam()->SetValue(20);
  auto* R = Add<TItemRT>();
  R->Ref()->PosX()->SetPosRef(0, 150, "");
  R->Ref()->PosY()->SetPosRef(0, 100, "");
  R->Width()->SetValue(80);
  R->Height()->SetValue(60);
  R->Depth()->SetValue(5);
  R->ToolDiam()->SetValue(20);
  auto* N = Add<TItemNut>();
  N->P0()->PosX()->SetPosRef(0, 100, "");
  N->P0()->PosY()->SetPosRef(0, 300, "");
  N->P1()->PosX()->SetPosRef(0, 500, "");
  N->P1()->PosY()->SetPosRef(0, 300, "");
  // Reference 0 takes the 14 as it stands, and it appears unchanged as the Z of the groove's
  // expected operation.
  N->P0()->PosZ()->SetPosRef(0, 14, "");
  N->P1()->PosZ()->SetPosRef(0, 14, "");
  N->Width()->SetValue(0);      // the blade's own width
  N->Tooltype()->SetValue(2);  // the saw blade
  auto* Side = Add<TItemNut>();
  // A groove on this side hands out no record, so the result has to hold three operations for four
  // items and no error.
  Side->SetSide(2);
  Side->P1()->PosX()->SetPosRef(0, 100, "");
  Generate("POCKETS", false);
  for (auto& E : Errors) ADD_FAILURE() << E;
  std::vector<std::string> Got = Objects;
  // Sorting frees the comparison from the order in which the operations are made.
  std::sort(Got.begin(), Got.end());
  EXPECT_EQ(Got, (std::vector<std::string>{"TNC_KT (300;200;0) 0", "TNC_NT (100;300;14) 0",
                                           "TNC_RT (150;100;0) 0"}));
}

}  // namespace
}  // namespace kl::test

namespace kl::test {
namespace {

class PockLegacyTest : public ItemKindsTest {
protected:
  static std::string LegacyDocument() {
    TBytes Doc;
    // The calls below spell out the old layouts value by value. A value dropped or moved would
    // shift everything read after it, in the later records as well.
    Doc.I(4097);
    // A circular pocket of format 2 with a negative diameter.
    Doc.I(10).I(2).I(0).I(0).Pos(0, 100).Pos(0, 80).Pos(0, 0).D(-40).B(1).I(3).D(12).I(6);
    Doc.I(1).I(0).D(5).D(2.5).I(2);
    // A rectangular pocket of format 0: no sizes yet.
    Doc.I(11).I(0).I(0).I(0).Pos(0, 200).Pos(0, 100).Pos(0, 0).D(0).D(0).D(30).B(0).I(0);
    Doc.D(10).I(0).I(0).I(0);
    // A groove of format 1.
    Doc.I(13).I(1).I(4).I(0).Pos(0, 10).Pos(0, 20).Pos(0, 0).Pos(0, 110).Pos(0, 20).Pos(0, 0);
    Doc.D(10).I(0).I(4).I(2).I(0).I(1).I(0);
    return Doc.S;
  }
};

TEST_F(PockLegacyTest, OldRecordsReadIntoTheirClasses) {
  std::vector<std::string> Seen;
  ReadDocument(LegacyDocument(), [&](TItemBase& Item) {
    Seen.push_back(Item.ClassName());
    if (auto* K = dynamic_cast<TItemKT*>(&Item)) {
      // The record holds -40, and the reader has to give the size without its sign.
      EXPECT_EQ(K->Diameter()->Value(), 40);
      EXPECT_TRUE(K->Pocket()->Value());
      EXPECT_EQ(K->Tooltype()->Value(), 3);
      EXPECT_EQ(K->ToolDiam()->Value(), 12);
      // The old record holds a 6 where the item has a feed of 60, so the reader has to scale it.
      EXPECT_EQ(K->Feed()->Value(), 60);
      EXPECT_EQ(K->Correct()->Value(), 1);
      EXPECT_EQ(K->Depth()->Value(), 5);
      EXPECT_EQ(K->DeltaDepth()->Value(), 2.5);
      EXPECT_EQ(K->DeltaCount()->Value(), 2);
      EXPECT_EQ(K->Ref()->PosX()->Value(), 100);
    } else if (auto* R = dynamic_cast<TItemRT*>(&Item)) {
      EXPECT_EQ(R->Width()->Value(), 0);
      EXPECT_EQ(R->Height()->Value(), 0);
      EXPECT_EQ(R->Depth()->Value(), 0);
      EXPECT_NEAR(static_cast<double>(VektorToGrad(R->AngleV())), 30, 1e-12);
      // Width and height are 0 in this format, so the pocket counts as degenerate: it reads well
      // but gives neither a record nor a node.
      EXPECT_TRUE(RecordsOf(*R).empty());
      TDispList L;
      R->Draw(L);
      EXPECT_EQ(L.Count(), 0);
    } else if (auto* N = dynamic_cast<TItemNut*>(&Item)) {
      EXPECT_EQ(N->Priority(), 4);
      EXPECT_EQ(N->P1()->PosX()->Value(), 110);
      EXPECT_EQ(N->Width()->Value(), 10);
      // The old groove record contains no 100, so this feed is filled in and not read.
      EXPECT_EQ(N->Feed()->Value(), 100);
      EXPECT_EQ(N->Tooltype()->Value(), 4);
      EXPECT_EQ(N->Correct()->Value(), 2);
      EXPECT_EQ(N->CorrP0()->Value(), 1);
    }
  });
  // The checks above run inside the callback and would pass unnoticed if it were never called.
  // This list proves that each record arrived, in order and in its class.
  EXPECT_EQ(Seen, (std::vector<std::string>{"TItemKT", "TItemRT", "TItemNut"}));
}

TEST_F(PockLegacyTest, MutatedRecordsReadOrFailCleanly) {
  FuzzBinary("old pockets", LegacyDocument(), 51, 800, [](const std::string& B) { ReadDocument(B); });
  TBytes Doc;
  // This document starts with 4098 and holds records as they are written now, whereas the seed
  // above starts with 4097 and holds the old ones.
  Doc.I(4098);
  auto* K = Add<TItemKT>();
  K->Diameter()->SetValue(30);
  auto* R = Add<TItemRT>();
  R->Radius()->SetValue(3);
  auto* N = Add<TItemNut>();
  N->Slope()->SetValue(10);
  N->SetSlopeRefBottom(true);
  Doc.Add(RecordBytes(K)).Add(RecordBytes(R)).Add(RecordBytes(N));
  FuzzBinary("pockets", Doc.S, 52, 800, [](const std::string& B) { ReadDocument(B); });
}

TEST_F(TypePockTest, UndoOfASlopeGivenToAPlainGrooveTakesItBack) {
  // The snapshot of a groove without a slope is the short layout; restoring
  // it must still clear the slope and its flags.
  TItemNut* N = Groove(10, 20, 30, 40);
  // The snapshot has to be taken before the edits, because one taken later would already hold the
  // slope of 5.
  N->SaveParams();
  TUndoChange Undo(N);
  N->Slope()->SetValue(5);
  N->SetSlopeInvert(true);
  N->SetSlopeRefBottom(true);
  Undo.Restore();
  EXPECT_EQ(N->Slope()->Value(), 0);
  EXPECT_FALSE(N->SlopeInvert());
  EXPECT_FALSE(N->SlopeRefBottom());
  // This is the version of a plain groove, so neither the slope nor the bottom reference is left
  // over to raise it to 51 or 52.
  EXPECT_EQ(N->GetMaxVersion(), 49);
}

}  // namespace
}  // namespace kl::test
