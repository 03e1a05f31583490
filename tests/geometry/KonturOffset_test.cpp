#include "geometry/KonturOffset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace kl;

namespace {

TVektor V(Extended x, Extended y, Extended z = 0) { return TVektor{x, y, z}; }

double D(Extended x) { return static_cast<double>(x); }

void ExpectPoint(const TVektor& a, const TVektor& b, Extended eps = 1e-9L) {
  EXPECT_NEAR(D(a.x), D(b.x), D(eps));
  EXPECT_NEAR(D(a.y), D(b.y), D(eps));
  EXPECT_NEAR(D(a.z), D(b.z), D(eps));
}

std::unique_ptr<TGerade> Line(const TVektor& a, const TVektor& b, Integer Code = 0) {
  auto L = TGerade::Init(a, b, clNone, 0);
  L->Korrektur = Code;
  return L;
}

// A path through the points; Codes gives each line's correction code.
std::unique_ptr<TKontur> Path(const std::vector<TVektor>& Pts, const std::vector<Integer>& Codes = {},
                              bool Topology = true) {
  auto K = std::make_unique<TKontur>();
  for (size_t i = 0; i + 1 < Pts.size(); ++i)
    K->AddElement(Line(Pts[i], Pts[i + 1], i < Codes.size() ? Codes[i] : 0));
  if (Topology) K->GetTopology();
  return K;
}

// Counter-clockwise square with its lower left corner at the origin.
std::unique_ptr<TKontur> Square(Extended a) {
  return Path({V(0, 0), V(a, 0), V(a, a), V(0, a), V(0, 0)});
}

std::vector<TElement*> Elements(const TKontur& K) {
  std::vector<TElement*> R;
  for (TElement* e = K.Head(); e; e = e->Next()) R.push_back(e);
  return R;
}

// Every element starts where the one before it ends.
void ExpectChained(const TKontur& K) {
  for (TElement* e = K.Head(); e && e->Next(); e = e->Next())
    ExpectPoint(e->P1(), e->Next()->P0(), 1e-9L);
}

std::string Kinds(const TKontur& K) {
  std::string s;
  for (TElement* e = K.Head(); e; e = e->Next())
    s += dynamic_cast<TBogen*>(e) ? 'B' : dynamic_cast<TGerade*>(e) ? 'G' : '?';
  return s;
}

class KonturOffsetTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterGeobaseClasses();
    RegisterKonturClasses();
  }
};

}  // namespace

// ------------------------------------------------------------------ helpers

TEST_F(KonturOffsetTest, MergeBySideTakesThePlaneFromNewAndTheDepthFromOld) {
  const TVektor Old = V(1, 2, 3), New = V(7, 8, 9);
  ExpectPoint(MergeBySide(0, Old, New), V(7, 8, 3));
  ExpectPoint(MergeBySide(5, Old, New), V(7, 8, 3));
  ExpectPoint(MergeBySide(1, Old, New), V(1, 8, 9));
  ExpectPoint(MergeBySide(3, Old, New), V(1, 8, 9));
  ExpectPoint(MergeBySide(2, Old, New), V(7, 2, 9));
  ExpectPoint(MergeBySide(4, Old, New), V(7, 2, 9));
  ExpectPoint(MergeBySide(6, Old, New), Old);
  ExpectPoint(MergeBySide(-1, Old, New), Old);
}

TEST_F(KonturOffsetTest, HeadAndTailAreNeighbours) {
  auto K = Square(10);
  auto E = Elements(*K);
  ASSERT_EQ(E.size(), 4u);
  EXPECT_TRUE(IsAdjacent(*K, E[0], E[1]));
  EXPECT_TRUE(IsAdjacent(*K, E[1], E[0]));
  EXPECT_TRUE(IsAdjacent(*K, E[0], E[3]));
  EXPECT_TRUE(IsAdjacent(*K, E[3], E[0]));
  EXPECT_FALSE(IsAdjacent(*K, E[0], E[2]));
  EXPECT_FALSE(IsAdjacent(*K, E[1], E[3]));
}

// ---------------------------------------------------------------- Parallele

TEST_F(KonturOffsetTest, SquareOutwardsWithArcs) {
  auto K = Square(10);
  ASSERT_TRUE(K->Closed());
  ASSERT_FALSE(K->Clockwise());
  K->UseBogen = true;
  K->Parallele(1, false);

  ASSERT_EQ(Kinds(*K), "GBGBGBGB");
  EXPECT_TRUE(K->Closed());
  EXPECT_FALSE(K->Clockwise());
  EXPECT_NEAR(D(K->Flaeche()), D(100 + 40 + Pi), 1e-9);
  EXPECT_NEAR(D(K->Laenge()), D(40 + 2 * Pi), 1e-9);
  ExpectChained(*K);
  ExpectPoint(K->Tail()->P1(), K->Head()->P0());

  const TVektor Corners[4] = {V(10, 0), V(10, 10), V(0, 10), V(0, 0)};
  int Arc = 0;
  for (TElement* e : Elements(*K)) {
    if (auto* B = dynamic_cast<TBogen*>(e)) {
      EXPECT_NEAR(D(B->Radius()), 1, 1e-9);
      EXPECT_NEAR(D(B->Phi()), D(Pi05), 1e-9);
      EXPECT_EQ(B->Tag, 0);
      ExpectPoint(B->PM(), Corners[Arc++]);
    } else {
      EXPECT_NEAR(D(e->Laenge()), 10, 1e-9);
      // Each side lies at distance 1 outside the square.
      const TVektor M = MidPoint(e->P0(), e->P1());
      EXPECT_NEAR(D(std::min({std::fabs(M.x - 10), std::fabs(M.x), std::fabs(M.y - 10),
                              std::fabs(M.y)})),
                  1, 1e-9);
      EXPECT_TRUE(M.x < 0 || M.x > 10 || M.y < 0 || M.y > 10);
    }
  }
  EXPECT_EQ(Arc, 4);
}

TEST_F(KonturOffsetTest, ClockwiseSquareAlsoGrowsOutwards) {
  auto K = Path({V(0, 0), V(0, 10), V(10, 10), V(10, 0), V(0, 0)});
  ASSERT_TRUE(K->Clockwise());
  K->Parallele(1, false);
  // Right angles are trimmed to their corner without arcs.
  ASSERT_EQ(Kinds(*K), "GGGG");
  EXPECT_TRUE(K->Clockwise());
  EXPECT_NEAR(D(K->Flaeche()), 144, 1e-9);
  EXPECT_NEAR(D(K->Min().x), -1, 1e-9);
  EXPECT_NEAR(D(K->Max().y), 11, 1e-9);
}

TEST_F(KonturOffsetTest, SquareInwards) {
  auto K = Square(10);
  K->UseBogen = true;
  K->Parallele(-2, false);
  ASSERT_EQ(Kinds(*K), "GGGG");
  EXPECT_NEAR(D(K->Flaeche()), 36, 1e-9);
  ExpectPoint(K->Min(), V(2, 2));
  ExpectPoint(K->Max(), V(8, 8));
}

TEST_F(KonturOffsetTest, ZeroDistanceEmptiesTheContour) {
  auto K = Square(10);
  K->Parallele(0, false);
  EXPECT_EQ(K->Size(), 0);
  auto P = Path({V(0, 0), V(10, 0), V(10, 10)});
  P->Parallele(0.001L, false);
  EXPECT_EQ(P->Size(), 0);
}

TEST_F(KonturOffsetTest, OffsetThatSwallowsAClosedOutlineLeavesItEmpty) {
  // Inwards by more than half the side the outline turns over.
  auto K = Square(10);
  K->Parallele(-6, false);
  EXPECT_EQ(K->Size(), 0);
  // A circle shrunk to nothing.
  auto C = std::make_unique<TKontur>();
  C->AddElement(TKreis::CreateRadius(V(0, 0), 2, clNone, 0));
  C->GetTopology();
  ASSERT_TRUE(C->Closed());
  C->Parallele(-2, false);
  EXPECT_EQ(C->Size(), 0);
  // Outwards it just grows.
  auto G = std::make_unique<TKontur>();
  G->AddElement(TKreis::CreateRadius(V(0, 0), 2, clNone, 0));
  G->GetTopology();
  G->Parallele(1, false);
  ASSERT_EQ(G->Size(), 1);
  EXPECT_NEAR(D(dynamic_cast<TBogen*>(G->Head())->Radius()), 3, 1e-9);
  EXPECT_NEAR(D(G->Flaeche()), D(9 * Pi), 1e-9);
}

TEST_F(KonturOffsetTest, OpenPathIsKept) {
  // An open contour has no area; it must still be offset.
  auto K = Path({V(0, 0), V(10, 0), V(10, 10)});
  K->Parallele(1, false);
  ASSERT_EQ(Kinds(*K), "GG");
  ExpectPoint(K->Head()->P0(), V(0, 1));
  ExpectPoint(K->Head()->P1(), V(9, 1));
  ExpectPoint(K->Tail()->P1(), V(9, 10));
  ExpectPoint(K->PStart(), V(0, 1));
  ExpectPoint(K->PEnd(), V(9, 10));
  EXPECT_FALSE(K->Closed());
}

TEST_F(KonturOffsetTest, CornerJoinDependsOnTheTurn) {
  struct Case {
    Extended TurnDegrees;
    bool UseBogen;
    const char* Kinds;
  };
  const Case Cases[] = {
      {60, false, "GG"},   // trimmed to the crossing of the offset lines
      {120, false, "GBG"}, // bridged by an arc about the old corner
      {60, true, "GBG"},   // arcs always
      {90, false, "GG"},   // a right angle is not more than a quarter turn
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.TurnDegrees);
    // Turning right by the angle: the outer side of the corner is on the left.
    const Extended a = -c.TurnDegrees * GradPi;
    auto K = Path({V(0, 0), V(10, 0), V(10 + 10 * std::cos(a), 10 * std::sin(a))});
    K->UseBogen = c.UseBogen;
    K->Parallele(1, false);
    EXPECT_EQ(Kinds(*K), c.Kinds);
    ExpectChained(*K);
    if (auto* B = dynamic_cast<TBogen*>(K->Head()->Next())) {
      ExpectPoint(B->PM(), V(10, 0));
      EXPECT_NEAR(D(B->Radius()), 1, 1e-9);
      // Clockwise round the outside of a right turn.
      EXPECT_NEAR(D(B->Phi()), D(a), 1e-9);
    } else {
      // Both offset lines keep distance 1 to the old ones and meet there.
      const TVektor S = K->Head()->P1();
      EXPECT_NEAR(D(S.y), 1, 1e-9);
      const Extended Across = (S.x - 10) * std::sin(a) - S.y * std::cos(a);
      EXPECT_NEAR(D(std::fabs(Across)), 1, 1e-9);
    }
  }
}

TEST_F(KonturOffsetTest, CollinearLinesThatStillMeetAreNotTrimmed) {
  auto K = Path({V(0, 0), V(5, 0), V(10, 0)});
  K->UseBogen = true;
  K->Parallele(1, false);
  ASSERT_EQ(Kinds(*K), "GG");
  ExpectPoint(K->Head()->P0(), V(0, 1));
  ExpectPoint(K->Head()->P1(), V(5, 1));
  ExpectPoint(K->Tail()->P1(), V(10, 1));
}

TEST_F(KonturOffsetTest, ArcsChangeRadiusAndJoinLines) {
  // Slot: two lines joined by half circles, counter-clockwise.
  auto K = std::make_unique<TKontur>();
  K->AddElement(Line(V(0, 0), V(10, 0)));
  K->AddElement(TBogen::Init(V(10, 2), V(10, 0), Pi, clNone, 0));
  K->AddElement(Line(V(10, 4), V(0, 4)));
  K->AddElement(TBogen::Init(V(0, 2), V(0, 4), Pi, clNone, 0));
  K->GetTopology();
  ASSERT_TRUE(K->Closed());
  K->Parallele(1, false);
  ASSERT_EQ(Kinds(*K), "GBGB");
  ExpectChained(*K);
  EXPECT_NEAR(D(dynamic_cast<TBogen*>(K->Head()->Next())->Radius()), 3, 1e-9);
  EXPECT_NEAR(D(K->Flaeche()), D(60 + 9 * Pi), 1e-9);
}

TEST_F(KonturOffsetTest, InnerCornerDropsAnElementThatVanishes) {
  // The short chamfer inside the corner disappears in the offset.
  auto K = Path({V(0, 0), V(10, 0), V(11, 1), V(11, 10)});
  K->Parallele(2, false);
  ASSERT_EQ(Kinds(*K), "GG");
  ExpectChained(*K);
  ExpectPoint(K->Head()->P0(), V(0, 2));
  ExpectPoint(K->Head()->P1(), V(9, 2));
  ExpectPoint(K->Tail()->P1(), V(9, 10));
}

TEST_F(KonturOffsetTest, ParalleleArrAppliesDistancesInTurn) {
  auto K = Path({V(0, 0), V(10, 0), V(10, 10), V(0, 10)});
  const Extended Dist[] = {1, 2, 99};
  K->ParalleleArr(2, Dist, 1.0L, false);  // only the first two are used
  ASSERT_EQ(Kinds(*K), "GGG");
  ExpectPoint(K->Head()->P0(), V(0, 1));
  ExpectPoint(K->Head()->P1(), V(8, 1));
  ExpectPoint(K->Head()->Next()->P1(), V(8, 9));
  ExpectPoint(K->Tail()->P1(), V(0, 9));
  // The factor scales every distance; no distance leaves everything as it is.
  auto L = Path({V(0, 0), V(10, 0)});
  L->ParalleleArr(1, Dist, -3.0L, false);
  ExpectPoint(L->Head()->P0(), V(0, -3));
  L->ParalleleArr(0, Dist, 1.0L, false);
  ExpectPoint(L->Head()->P0(), V(0, -3));
  L->ParalleleArr(std::numeric_limits<Integer>::min(), Dist, 1.0L, false);
  ExpectPoint(L->Head()->P0(), V(0, -3));
  L->ParalleleArr(1, std::span<const Extended>(), 1.0L, false);
  EXPECT_EQ(L->Size(), 1);
}

// ------------------------------------------------------------------ Trimm

TEST_F(KonturOffsetTest, TrimmUsesTheCarrierCrossingOffTheElements) {
  // The lines do not reach each other; their carriers cross at (10, 0).
  auto K = std::make_unique<TKontur>();
  K->NoSort = true;
  K->AddElement(Line(V(0, 0), V(8, 0)));
  K->AddElement(Line(V(10, 3), V(10, 10)));
  TElement* A = K->Head();
  TElement* B = A->Next();
  K->Trimm(A, B);
  EXPECT_EQ(K->Size(), 2);
  ExpectPoint(K->Head()->P1(), V(10, 0));
  ExpectPoint(K->Tail()->P0(), V(10, 0));
  EXPECT_EQ(A, K->Tail());
  EXPECT_EQ(B, nullptr);

  // A line and an arc (120 to 210 degrees) whose carriers cross twice, off
  // the line: the crossing nearer the arc's start is taken.
  auto L = std::make_unique<TKontur>();
  L->NoSort = true;
  L->AddElement(Line(V(-20, 0), V(-8, 0)));
  L->AddElement(TBogen::Init(V(0, 0), Polar2Kart(5, 120 * GradPi), Pi05, clNone, 0));
  A = L->Head();
  B = A->Next();
  L->Trimm(A, B);
  ExpectPoint(L->Head()->P1(), V(-5, 0));
  ExpectPoint(L->Tail()->P0(), V(-5, 0));
  ExpectPoint(L->Tail()->P1(), Polar2Kart(5, 210 * GradPi));
  EXPECT_NEAR(D(dynamic_cast<TBogen*>(L->Tail())->Phi()), D(Pi / 6), 1e-9);
}

TEST_F(KonturOffsetTest, TrimmIgnoresMissingOrForeignElements) {
  auto K = Path({V(0, 0), V(10, 0), V(10, 10)});
  auto Other = Path({V(0, 0), V(1, 0)});
  TElement* A = K->Head();
  TElement* B = nullptr;
  K->Trimm(A, B);
  EXPECT_EQ(A, K->Head());
  TElement* F = Other->Head();
  K->Trimm(A, F);
  EXPECT_EQ(K->Size(), 2);
  EXPECT_EQ(Other->Size(), 1);
  ExpectPoint(Other->Head()->P0(), V(0, 0));
}

// -------------------------------------------------------------- PairCheck

TEST_F(KonturOffsetTest, PairCheckCutsOutALoop) {
  auto K = Path({V(0, 0), V(10, 0), V(10, 5), V(5, 5), V(5, -5), V(15, -5)});
  ASSERT_EQ(K->Size(), 5);
  K->PairCheck();
  ASSERT_EQ(K->Size(), 3);
  ExpectPoint(K->Head()->P1(), V(5, 0));
  ExpectPoint(K->Head()->Next()->P0(), V(5, 0));
  ExpectPoint(K->Head()->Next()->P1(), V(5, -5));
  ExpectPoint(K->Tail()->P1(), V(15, -5));
  // A closed square has no crossing besides its corners.
  auto S = Square(10);
  S->PairCheck();
  EXPECT_EQ(S->Size(), 4);
}

TEST_F(KonturOffsetTest, OffsetZigZagIsCutAtItsCrossing) {
  // The path crosses itself; so does its offset, which PairCheck cuts.
  const std::vector<TVektor> Pts = {V(0, 0), V(10, 0), V(10, 3), V(4, 3), V(4, -3), V(20, -3)};
  auto K = Path(Pts);
  auto Loop = Path(Pts);
  K->Parallele(1, true);
  Loop->Parallele(1, false);
  EXPECT_EQ(Loop->Size(), 5);
  ASSERT_EQ(K->Size(), 3);
  ExpectPoint(K->Head()->P1(), V(5, 1));
  ExpectPoint(K->Head()->Next()->P1(), V(5, -2));
  ExpectChained(*K);
  // Nothing of the path crosses itself any more.
  for (TElement* a = K->Head(); a; a = a->Next())
    for (TElement* b = a->Next() ? a->Next()->Next() : nullptr; b; b = b->Next()) {
      TVektor S1, S2;
      EXPECT_LT(a->SchnittReal(b, S1, S2, false), 1);
    }
  ExpectPoint(K->Head()->P0(), V(0, 1));
  ExpectPoint(K->Tail()->P1(), V(20, -2));
}

// ------------------------------------------------------------- correction

namespace {

// Approach (code), two sides (-1), a vertical move (-1), departure (0).
std::unique_ptr<TKontur> CorrectionPath(Integer Code) {
  auto K = std::make_unique<TKontur>();
  K->AddElement(Line(V(0, -5), V(0, 0), Code));
  K->AddElement(Line(V(0, 0), V(10, 0), -1));
  K->AddElement(Line(V(10, 0), V(10, 10), -1));
  K->AddElement(Line(V(10, 10), V(10, 10, -3), -1));
  K->AddElement(Line(V(10, 10, -3), V(15, 10, -3), 0));
  K->GetTopology();
  return K;
}

void ExpectSamePath(const TKontur& A, const TKontur& B) {
  ASSERT_EQ(A.Size(), B.Size());
  ASSERT_EQ(Kinds(A), Kinds(B));
  for (TElement *a = A.Head(), *b = B.Head(); a && b; a = a->Next(), b = b->Next()) {
    ExpectPoint(a->P0(), b->P0(), 1e-12L);
    ExpectPoint(a->P1(), b->P1(), 1e-12L);
    if (auto* ab = dynamic_cast<TBogen*>(a)) {
      auto* bb = dynamic_cast<TBogen*>(b);
      ExpectPoint(ab->PM(), bb->PM(), 1e-12L);
      EXPECT_NEAR(D(ab->Phi()), D(bb->Phi()), 1e-12);
    }
  }
}

}  // namespace

TEST_F(KonturOffsetTest, KorrekturMovesTheRunLeftAndConnectsApproachAndDeparture) {
  auto K = CorrectionPath(1);
  K->Korrektur(1);
  auto E = Elements(*K);
  ASSERT_EQ(E.size(), 5u);
  ExpectPoint(E[0]->P0(), V(0, -5));
  ExpectPoint(E[0]->P1(), V(0, 1));
  ExpectPoint(E[1]->P0(), V(0, 1));
  ExpectPoint(E[1]->P1(), V(9, 1));
  ExpectPoint(E[2]->P0(), V(9, 1));
  ExpectPoint(E[2]->P1(), V(9, 10));
  ExpectPoint(E[3]->P0(), V(9, 10));
  ExpectPoint(E[3]->P1(), V(9, 10, -3));
  ExpectPoint(E[4]->P0(), V(9, 10, -3));
  ExpectPoint(E[4]->P1(), V(15, 10, -3));
  ExpectPoint(K->PStart(), V(0, -5));
  ExpectPoint(K->PEnd(), V(15, 10, -3));
}

TEST_F(KonturOffsetTest, KorrekturRightTrimsOrBridgesTheOuterCorner) {
  auto T = CorrectionPath(2);
  T->Korrektur(1);
  // Right of the path the corner at (10, 0) is outside; a right angle is
  // trimmed to the crossing of the offset lines.
  ASSERT_EQ(Kinds(*T), "GGGGG");
  ExpectChained(*T);
  auto F = Elements(*T);
  ExpectPoint(F[0]->P1(), V(0, -1));
  ExpectPoint(F[1]->P1(), V(11, -1));
  ExpectPoint(F[2]->P1(), V(11, 10));
  ExpectPoint(F[4]->P0(), V(11, 10, -3));

  // The contour's choice of arcs carries over to the correction.
  auto K = CorrectionPath(2);
  K->UseBogen = true;
  K->Korrektur(1);
  ASSERT_EQ(Kinds(*K), "GGBGGG");
  ExpectChained(*K);
  auto E = Elements(*K);
  ExpectPoint(E[0]->P1(), V(0, -1));
  ExpectPoint(E[1]->P1(), V(10, -1));
  auto* B = dynamic_cast<TBogen*>(E[2]);
  ExpectPoint(B->PM(), V(10, 0));
  EXPECT_NEAR(D(B->Phi()), D(Pi05), 1e-9);
  ExpectPoint(E[3]->P0(), V(11, 0));
  ExpectPoint(E[3]->P1(), V(11, 10));
  ExpectPoint(E[4]->P0(), V(11, 10));
  ExpectPoint(E[5]->P0(), V(11, 10, -3));
}

TEST_F(KonturOffsetTest, KorrekturWithRadiusZeroOrNoCodeChangesNothing) {
  for (Integer Code : {1, 0}) {
    SCOPED_TRACE(Code);
    auto K = CorrectionPath(Code);
    auto Org = CorrectionPath(Code);
    K->Korrektur(Code ? 0 : 5);
    ExpectSamePath(*K, *Org);
    auto P = CorrectionPath(Code);
    P->KorrekturPrim(Code ? 0 : 5);
    ExpectSamePath(*P, *Org);
  }
}

TEST_F(KonturOffsetTest, KorrekturHandlesSuccessiveRuns) {
  // Left along the bottom, then right along the top after a change of code.
  auto K = std::make_unique<TKontur>();
  K->AddElement(Line(V(0, -5), V(0, 0), 1));
  K->AddElement(Line(V(0, 0), V(10, 0), -1));
  K->AddElement(Line(V(10, 0), V(10, 10), 2));
  K->AddElement(Line(V(10, 10), V(20, 10), -1));
  K->AddElement(Line(V(20, 10), V(20, 20), 0));
  K->GetTopology();
  auto P = std::make_unique<TKontur>();
  P->Assign(K.get());
  K->Korrektur(1);
  ExpectChained(*K);
  auto E = Elements(*K);
  ASSERT_EQ(E.size(), 5u);
  ExpectPoint(E[1]->P0(), V(0, 1));
  ExpectPoint(E[1]->P1(), V(9, 1));
  // The change of side runs from the left offset to the right one.
  ExpectPoint(E[2]->P0(), V(9, 1));
  ExpectPoint(E[2]->P1(), V(10, 9));
  ExpectPoint(E[3]->P0(), V(10, 9));
  ExpectPoint(E[3]->P1(), V(20, 9));
  ExpectPoint(E[4]->P0(), V(20, 9));
  ExpectPoint(E[4]->P1(), V(20, 20));

  P->KorrekturPrim(1);
  ExpectSamePath(*P, *K);
}

TEST_F(KonturOffsetTest, KorrekturCollapsesAPieceWhoseOffsetVanishes) {
  // The chamfer inside the corner has no room at radius 2; the path must
  // stay connected.
  auto Make = [] {
    auto K = std::make_unique<TKontur>();
    K->AddElement(Line(V(0, -5), V(0, 0), 1));
    K->AddElement(Line(V(0, 0), V(10, 0), -1));
    K->AddElement(Line(V(10, 0), V(11, 1), -1));
    K->AddElement(Line(V(11, 1), V(11, 10), -1));
    K->AddElement(Line(V(11, 10), V(16, 10), 0));
    K->GetTopology();
    return K;
  };
  auto K = Make();
  K->Korrektur(2);
  ASSERT_EQ(K->Size(), 5);
  ExpectChained(*K);
  auto E = Elements(*K);
  ExpectPoint(E[1]->P1(), V(9, 2));
  ExpectPoint(E[2]->P0(), V(9, 2));
  ExpectPoint(E[2]->P1(), V(9, 2));
  ExpectPoint(E[3]->P1(), V(9, 10));
  ExpectPoint(E[4]->P1(), V(16, 10));
  auto P = Make();
  P->KorrekturPrim(2);
  ExpectSamePath(*P, *K);
}

TEST_F(KonturOffsetTest, KorrekturPrimGivesTheSamePathAsKorrektur) {
  struct Case {
    const char* Name;
    std::function<std::unique_ptr<TKontur>()> Make;
    Extended Radius;
  };
  auto Star = [] {
    // Approach, a zig-zag with sharp and flat corners, an arc, departure.
    auto K = std::make_unique<TKontur>();
    K->AddElement(Line(V(-5, 0), V(0, 0), 1));
    K->AddElement(Line(V(0, 0), V(10, 0), -1));
    K->AddElement(Line(V(10, 0), V(12, 8), -1));
    K->AddElement(Line(V(12, 8), V(12, 8, -2), -1));
    K->AddElement(Line(V(12, 8, -2), V(20, 2, -2), -1));
    K->AddElement(TBogen::Init(V(20, 6, -2), V(20, 2, -2), Pi05, clNone, 0));
    K->Tail()->Korrektur = -1;
    K->AddElement(Line(V(24, 6, -2), V(24, 12, -2), 1));
    K->AddElement(Line(V(24, 12, -2), V(30, 12, -2), 0));
    K->GetTopology();
    return K;
  };
  const Case Cases[] = {
      {"left", [] { return CorrectionPath(1); }, 1},
      {"right", [] { return CorrectionPath(2); }, 1},
      {"star", Star, 0.5L},
      {"star wide", Star, 1.5L},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    auto K = c.Make();
    auto P = c.Make();
    K->Korrektur(c.Radius);
    P->KorrekturPrim(c.Radius);
    ExpectSamePath(*P, *K);
    ExpectChained(*K);
  }
}
