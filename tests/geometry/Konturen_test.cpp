#include "geometry/Konturen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geometry/Realwrld.h"
#include "platform/RecordingCanvas.h"
#include "platform/Streams.h"

using namespace kl;

namespace {

constexpr Extended kEps = 1e-9L;

TVektor V(Extended x, Extended y, Extended z = 0) { return TVektor{x, y, z}; }

void ExpectNear(const TVektor& a, const TVektor& b, Extended eps = 1e-9L) {
  EXPECT_NEAR(static_cast<double>(a.x), static_cast<double>(b.x), static_cast<double>(eps));
  EXPECT_NEAR(static_cast<double>(a.y), static_cast<double>(b.y), static_cast<double>(eps));
  EXPECT_NEAR(static_cast<double>(a.z), static_cast<double>(b.z), static_cast<double>(eps));
}

std::unique_ptr<TGerade> Line(Extended x0, Extended y0, Extended x1, Extended y1) {
  return TGerade::Init(V(x0, y0), V(x1, y1), clNone, 0);
}

// Counter-clockwise square with its lower left corner at (x, y).
std::unique_ptr<TKontur> Square(Extended x, Extended y, Extended a) {
  auto K = std::make_unique<TKontur>();
  K->AddElement(Line(x, y, x + a, y));
  K->AddElement(Line(x + a, y, x + a, y + a));
  K->AddElement(Line(x + a, y + a, x, y + a));
  K->AddElement(Line(x, y + a, x, y));
  K->GetTopology();
  return K;
}

// Arc (1,0) -> (-1,0) about the origin, closed by the diameter.
std::unique_ptr<TKontur> HalfDisc() {
  auto K = std::make_unique<TKontur>();
  K->AddElement(TBogen::Init(V(0, 0), V(1, 0), Pi, clNone, 0));
  K->AddElement(Line(-1, 0, 1, 0));
  K->GetTopology();
  return K;
}

Extended SignedArea(const TKontur& K) {
  Extended a = 0;
  for (TElement* e = K.Head(); e; e = e->Next()) a += e->GetFlaeche();
  return a;
}

class KonturTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterGeobaseClasses();
    RegisterKonturClasses();
  }
};

}  // namespace

// ------------------------------------------------------------ area and inside

TEST_F(KonturTest, AreaAndOrientationOfSquareAndHalfDisc) {
  auto sq = Square(0, 0, 1);
  EXPECT_TRUE(sq->Closed());
  EXPECT_TRUE(sq->Sortiert());
  EXPECT_NEAR(static_cast<double>(sq->Flaeche()), 1.0, 1e-12);
  EXPECT_FALSE(sq->Clockwise());
  EXPECT_NEAR(static_cast<double>(sq->Laenge()), 4.0, 1e-12);
  sq->Reverse();
  EXPECT_TRUE(sq->Clockwise());
  sq->GetFlaeche();
  EXPECT_TRUE(sq->Clockwise());
  EXPECT_NEAR(static_cast<double>(sq->Flaeche()), 1.0, 1e-12);

  auto hd = HalfDisc();
  EXPECT_TRUE(hd->Closed());
  EXPECT_NEAR(static_cast<double>(SignedArea(*hd)), static_cast<double>(Pi / 2), 1e-12);
  EXPECT_FALSE(hd->Clockwise());
  hd->Reverse();
  EXPECT_NEAR(static_cast<double>(SignedArea(*hd)), static_cast<double>(-Pi / 2), 1e-12);
  hd->GetFlaeche();
  EXPECT_TRUE(hd->Clockwise());
  EXPECT_NEAR(static_cast<double>(hd->Flaeche()), static_cast<double>(Pi / 2), 1e-12);
}

TEST_F(KonturTest, AreaOfArcsThatCrossTheCentreLine) {
  // A three-quarter arc from (0,-1) counter-clockwise to (-1,0) and the two
  // radii back through the centre: the area is 3/4 of the unit disc.
  auto K = std::make_unique<TKontur>();
  K->AddElement(TBogen::Init(V(0, 0), V(0, -1), 1.5L * Pi, clNone, 0));
  K->AddElement(Line(-1, 0, 0, 0));
  K->AddElement(Line(0, 0, 0, -1));
  K->GetTopology();
  ASSERT_TRUE(K->Closed());
  EXPECT_NEAR(static_cast<double>(SignedArea(*K)), static_cast<double>(0.75L * Pi), 1e-12);
  EXPECT_EQ(K->GetPointRef(V(0.5, -0.5)), 1);
  EXPECT_EQ(K->GetPointRef(V(-0.5, 0.5)), 1);
  EXPECT_EQ(K->GetPointRef(V(-0.5, -0.5)), -1);

  // A full circle alone (InitMPP of equal points) is closed and has the
  // disc's area.
  TKontur C;
  C.AddElement(TBogen::InitMPP(V(1, 1), V(3, 1), V(3, 1), false, clNone, 0));
  C.GetTopology();
  EXPECT_NEAR(static_cast<double>(C.Flaeche()), static_cast<double>(4 * Pi), 1e-12);
  EXPECT_EQ(C.GetPointRef(V(1, 1)), 1);
  EXPECT_EQ(C.GetPointRef(V(4, 1)), -1);
}

TEST_F(KonturTest, PointReference) {
  auto sq = Square(0, 0, 10);
  EXPECT_EQ(sq->GetPointRef(V(5, 5)), 1);
  EXPECT_EQ(sq->GetPointRef(V(50, 5)), -1);
  EXPECT_EQ(sq->GetPointRef(V(10, 5)), 0);
  EXPECT_EQ(sq->GetPointRef(V(0, 0)), 0);
  sq->Reverse();
  EXPECT_EQ(sq->GetPointRef(V(5, 5)), 1);

  auto hd = HalfDisc();
  EXPECT_EQ(hd->GetPointRef(V(0, 0.5)), 1);
  EXPECT_EQ(hd->GetPointRef(V(0, -0.5)), -1);
  EXPECT_EQ(hd->GetPointRef(V(0, 1)), 0);
  EXPECT_EQ(hd->GetPointRef(V(0.5, 0.9)), -1);

  TKontur open;
  open.AddElement(Line(0, 0, 10, 0));
  open.AddElement(Line(10, 0, 10, 10));
  open.GetTopology();
  EXPECT_FALSE(open.Closed());
  EXPECT_EQ(open.GetPointRef(V(8, 2)), 0);
  EXPECT_EQ(open.Flaeche(), 0);
}

// -------------------------------------------------------------- chaining

TEST_F(KonturTest, AddElementChainsAtBothEnds) {
  TKontur K;
  K.AddElement(Line(0, 0, 10, 0));
  // End matches the contour's end: reversed and appended.
  auto* b = Line(10, 10, 10, 0).release();
  K.AddElement(b);
  EXPECT_EQ(K.Tail(), b);
  ExpectNear(b->P0(), V(10, 0));
  ExpectNear(K.PEnd(), V(10, 10));
  // End matches the start: inserted first.
  auto* c = Line(-5, 0, 0, 0).release();
  K.AddElement(c);
  EXPECT_EQ(K.Head(), c);
  ExpectNear(K.PStart(), V(-5, 0));
  EXPECT_TRUE(K.Sortiert());
  ExpectNear(K.Min(), V(-5, 0));
  ExpectNear(K.Max(), V(10, 10));

  // A point goes first and leaves the contour unsorted.
  auto* p = TPunkt::Init(V(3, 3), clNone, 0).release();
  K.AddElement(p);
  EXPECT_EQ(K.Head(), p);
  EXPECT_FALSE(K.Sortiert());
  EXPECT_EQ(K.SetStartPoint(V(0, 0)), -3);
}

TEST_F(KonturTest, SortiereKeepsElementsThatDoNotChain) {
  TKontur M;
  M.AddElement(Line(10, 10, 0, 10));
  M.AddElement(Line(50, 50, 60, 60));  // does not connect: unsorted from here
  M.AddElement(Line(0, 0, 10, 0));
  M.AddElement(Line(0, 10, 0, 0));
  M.AddElement(Line(10, 0, 10, 10));
  EXPECT_FALSE(M.Sortiert());
  EXPECT_EQ(M.GetPointRef(V(5, 5)), 1);
  EXPECT_EQ(M.Size(), 5);
  EXPECT_TRUE(M.Closed());
  EXPECT_EQ(M.LooseCount(), 1);
  EXPECT_TRUE(M.IsLoose(M.Tail()));
  ExpectNear(M.Tail()->P0(), V(50, 50));
  M.GetTopology();
  EXPECT_NEAR(static_cast<double>(M.Flaeche()), 100.0, 1e-9);
  EXPECT_EQ(M.Size(), 5);
  EXPECT_NE(M.PickElement(V(55, 55)), nullptr);
  // The chain is in order and leads.
  for (TElement* e = M.Head(); e->Next() && !M.IsLoose(e->Next()); e = e->Next())
    EXPECT_TRUE(M.Match(e->P1(), e->Next()->P0()));
  // Reversing keeps the loose element behind the chain.
  M.Reverse();
  EXPECT_TRUE(M.IsLoose(M.Tail()));
  EXPECT_FALSE(M.IsLoose(M.Head()));
  EXPECT_EQ(M.GetPointRef(V(5, 5)), 1);
  // An explicit sort may drop them.
  TKontur D;
  D.Assign(&M);
  EXPECT_EQ(D.LooseCount(), 1);
  EXPECT_FALSE(D.Sortiert());
  EXPECT_EQ(D.Sortiere(true), 1);
  EXPECT_EQ(D.Size(), 4);
  EXPECT_TRUE(D.Sortiert());
  EXPECT_TRUE(D.Closed());
  EXPECT_EQ(D.LooseCount(), 0);
}

TEST_F(KonturTest, FourUnorderedLinesBecomeAClosedChain) {
  TKontur K;
  K.NoSort = true;
  K.AddElement(Line(10, 10, 0, 10));
  K.AddElement(Line(0, 0, 10, 0));
  K.AddElement(Line(0, 10, 0, 0));
  K.AddElement(Line(10, 10, 10, 0));  // reversed against the chain
  K.NoSort = false;
  // The point at a corner leads and leaves the contour unsorted.
  TKontur L;
  L.AddElement(TPunkt::Init(V(10, 10), clNone, 0));
  L.AppendKontur(K);
  EXPECT_EQ(K.Size(), 0);
  EXPECT_FALSE(L.Sortiert());
  EXPECT_EQ(L.Sortiere(), 0);
  EXPECT_TRUE(L.Closed());
  EXPECT_EQ(L.Size(), 5);
  L.ClearZeroLength();
  EXPECT_EQ(L.Size(), 4);
  L.GetTopology();
  EXPECT_NEAR(static_cast<double>(L.Flaeche()), 100.0, 1e-9);
}

TEST_F(KonturTest, MatchUsesEpsInXYOnly) {
  TKontur K;
  EXPECT_TRUE(K.Match(V(0, 0), V(0.009, 0)));
  EXPECT_FALSE(K.Match(V(0, 0), V(0.011, 0)));
  EXPECT_TRUE(K.Match(V(1, 1, 0), V(1, 1, 50)));
}

TEST_F(KonturTest, StartPointPolygonAndDistance) {
  auto sq = Square(0, 0, 10);
  EXPECT_EQ(sq->SetStartPoint(V(10, 10)), 0);
  ExpectNear(sq->Head()->P0(), V(10, 10));
  EXPECT_EQ(sq->SetStartPoint(V(3, 3)), -5);
  TKontur empty;
  EXPECT_EQ(empty.SetStartPoint(V(0, 0)), -2);
  EXPECT_EQ(empty.GetDistance(V(0, 0)), -1);
  TKontur open;
  open.AddElement(Line(0, 0, 1, 0));
  EXPECT_EQ(open.SetStartPoint(V(0, 0)), -4);

  std::vector<TVektor> pts(4);
  EXPECT_EQ(sq->GetPolygon(pts), 4);
  ExpectNear(pts[1], V(0, 10));
  auto five = Square(0, 0, 10);
  five->AddElement(Line(0, 0, -5, 0));
  std::vector<TVektor> three(3);
  EXPECT_EQ(five->GetPolygon(three), -3);

  EXPECT_NEAR(static_cast<double>(sq->GetDistance(V(5, -3))), 3.0, 1e-12);
}

TEST_F(KonturTest, MoveRotateAndRot) {
  auto sq = Square(0, 0, 10);
  sq->MoveDelta(V(5, 0));
  ExpectNear(sq->Min(), V(5, 0));
  ExpectNear(sq->PStart(), V(5, 0));
  sq->Ref = V(5, 0);
  sq->SetRot(Pi / 2);
  EXPECT_NEAR(static_cast<double>(sq->Rot()), static_cast<double>(Pi / 2), 1e-15);
  ExpectNear(sq->Min(), V(-5, 0), 1e-12);
  ExpectNear(sq->Max(), V(5, 10), 1e-12);
  sq->SetRot(Pi / 2 + 0.001L);  // within Eps: nothing turns
  ExpectNear(sq->Min(), V(-5, 0), 1e-12);
}

// ---------------------------------------------------------------- streams

TEST_F(KonturTest, StreamSizesAndRoundTrip) {
  {
    TRefList L;
    L.Append(Line(0, 0, 1, 0).release());
    TMemoryStream S;
    L.Store(S);
    EXPECT_EQ(S.Size(), 4 + 8 + 166);
  }
  auto sq = Square(0, 0, 1);
  sq->Side = 3;
  sq->Spare = 7;
  sq->Offset = 2.5L;
  sq->Ref = V(1, 2, 3);
  TMemoryStream S;
  sq->Store(S);
  EXPECT_EQ(S.Size(), 911);

  S.SetPosition(0);
  TKontur R;
  R.Load(S);
  EXPECT_EQ(S.Remaining(), 0);
  ASSERT_EQ(R.Size(), 4);
  EXPECT_EQ(R.Head()->ClassName(), "TGerade");
  EXPECT_EQ(R.Side, 3);
  EXPECT_EQ(R.Spare, 7);
  EXPECT_EQ(R.Offset, 2.5L);
  EXPECT_EQ(R.Eps, 0.01L);
  EXPECT_TRUE(R.Closed());
  EXPECT_TRUE(R.Sortiert());
  EXPECT_EQ(R.Flaeche(), sq->Flaeche());
  ExpectNear(R.Ref, V(1, 2, 3));
  ExpectNear(R.Max(), V(1, 1));
  TMemoryStream S2;
  R.Store(S2);
  EXPECT_EQ(S2.Bytes(), S.Bytes());

  // A copy through the class registry is equal too.
  auto C = CreateClassAs<TKontur>("TKontur");
  C->Assign(sq.get());
  TMemoryStream S3;
  C->Store(S3);
  EXPECT_EQ(S3.Bytes(), S.Bytes());
}

TEST_F(KonturTest, FlagBytesAndArcBody) {
  TKontur K;
  K.NoSort = true;
  K.NoClosed = false;
  TMemoryStream S;
  K.Store(S);
  // count 4, Side 4, Spare, UseBogen, Eps 10, Sortiert, then NoSort, NoClosed.
  const std::string& b = S.Bytes();
  ASSERT_EQ(b.size(), 4u + 211u);
  EXPECT_EQ(b[4 + 4 + 1 + 1 + 10 + 1], 1);
  EXPECT_EQ(b[4 + 4 + 1 + 1 + 10 + 2], 0);

  TKontur A;
  auto arc = TBogen::Init(V(1, 2, 3), V(4, 2, 3), -Pi / 3, clRed, 2);
  arc->Feed = -1;
  arc->Korrektur = 2;
  A.AddElement(std::move(arc));
  A.AddElement(TKreis::CreateRadius(V(0, 0), 5, clNone, 0));
  TMemoryStream T;
  A.Store(T);
  EXPECT_EQ(T.Size(), 4 + (7 + 166 + 70) + (7 + 166 + 70) + 211);
  T.SetPosition(0);
  TKontur B;
  B.Load(T);
  auto* a = dynamic_cast<TBogen*>(B.Head());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Phi(), -Pi / 3);
  EXPECT_EQ(a->Radius(), 3);
  EXPECT_EQ(a->Feed, -1);
  EXPECT_EQ(a->Korrektur, 2);
  EXPECT_EQ(a->Color, clNone);  // colours are not stored
  ExpectNear(a->PM(), V(1, 2, 3));
  EXPECT_NE(dynamic_cast<TKreis*>(B.Tail()), nullptr);
}

TEST_F(KonturTest, PolylineAndPointElementsSurviveAStream) {
  TKontur K;
  K.NoSort = true;
  const std::vector<TVektor> pts{V(0, 0), V(5, 0), V(5, 5, 2)};
  K.AddElement(TPolyline::Init(pts, clNone, 0));
  K.AddElement(TPunkt::Init(V(7, 7), clNone, 0));
  TMemoryStream S;
  K.Store(S);
  // The polyline body is followed by its point count and 30-byte points.
  EXPECT_EQ(S.Size(), 4 + (10 + 166 + 4 + 3 * 30) + (7 + 166) + 211);
  S.SetPosition(0);
  TKontur R;
  R.Load(S);
  auto* p = dynamic_cast<TPolyline*>(R.Head());
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->MaxIndex(), 2);
  ExpectNear(p->Punkt(2), V(5, 5, 2));
  EXPECT_NEAR(static_cast<double>(p->Laenge()), 10.0, 1e-12);
  EXPECT_NE(dynamic_cast<TPunkt*>(R.Tail()), nullptr);
  ExpectNear(R.Tail()->P0(), V(7, 7));

  // A count beyond the stream is refused before anything is allocated.
  std::string bad = S.Bytes();
  const std::size_t countAt = 4 + 10 + 166;
  bad[countAt + 3] = 0x7f;
  TMemoryStream B(bad);
  TKontur X;
  EXPECT_THROW(X.Load(B), EReadError);
  // An unknown class name is refused.
  std::string unknown = S.Bytes();
  unknown[4 + 1] = 'X';
  TMemoryStream U(unknown);
  TKontur Y;
  EXPECT_THROW(Y.Load(U), EClassNotFound);
}

// ---------------------------------------------------------------- elements

TEST_F(KonturTest, ArcConstructors) {
  auto full = TBogen::InitMPP(V(0, 0), V(2, 0), V(2, 0), false, clRed, 3);
  EXPECT_EQ(full->Phi(), Pi2);
  EXPECT_EQ(full->Color, clRed);
  EXPECT_EQ(full->PenStyle, 3);
  EXPECT_EQ(TBogen::InitMPP(V(0, 0), V(2, 0), V(2, 0), true, clNone, 0)->Phi(), -Pi2);

  auto q = TBogen::InitMPP(V(0, 0), V(2, 0), V(0, 2), true, clNone, 0);
  EXPECT_NEAR(static_cast<double>(q->Phi()), static_cast<double>(-1.5L * Pi), 1e-15);
  ExpectNear(q->P1(), V(0, 2));
  EXPECT_NEAR(static_cast<double>(q->Laenge()), static_cast<double>(3 * Pi), 1e-15);

  auto k = TKreis::CreateRadius(V(1, 1, 4), 3, clNone, 0);
  EXPECT_EQ(k->Phi(), Pi2);
  ExpectNear(k->P0(), V(4, 1, 4));
  ExpectNear(k->P1(), V(4, 1, 4));
  EXPECT_TRUE(k->ChangesXY());
  TVektor mn = k->P0(), mx = k->P0();
  k->GetMinMax(mn, mx);
  ExpectNear(mn, V(-2, -2, 4));
  ExpectNear(mx, V(4, 4, 4));

  // A quarter arc takes in the axis point it passes.
  auto a = TBogen::Init(V(0, 0), V(1, -1), Pi / 2, clNone, 0);
  mn = a->P0();
  mx = a->P0();
  a->GetMinMax(mn, mx);
  EXPECT_NEAR(static_cast<double>(mx.x), std::sqrt(2.0), 1e-12);

  // SetClock runs the other way to the same end.
  a->SetClock(true);
  EXPECT_NEAR(static_cast<double>(a->Phi()), static_cast<double>(-1.5L * Pi), 1e-15);
  ExpectNear(a->P1(), V(1, 1), 1e-12);
  EXPECT_NEAR(static_cast<double>(a->Laenge()), static_cast<double>(1.5L * Pi * std::sqrt(2.0L)),
              1e-12);

  TElement lone;
  EXPECT_EQ(lone.Eps(), 1e-8L);
  auto sq = Square(0, 0, 1);
  EXPECT_EQ(sq->Head()->Eps(), 0.01L);
}

TEST_F(KonturTest, ParallelOffsets) {
  auto l = Line(0, 0, 10, 0);
  EXPECT_FALSE(l->Parallele(0));
  EXPECT_TRUE(l->Parallele(2));
  ExpectNear(l->P0(), V(0, 2));
  ExpectNear(l->P1(), V(10, 2));
  ExpectNear(l->OrgP0(), V(0, 0));

  auto a = TBogen::Init(V(0, 0), V(5, 0), Pi / 2, clNone, 0);
  EXPECT_FALSE(a->Parallele(5));  // radius would reach 0
  EXPECT_TRUE(a->Parallele(1));
  EXPECT_NEAR(static_cast<double>(a->Radius()), 4.0, 1e-15);
  ExpectNear(a->P1(), V(0, 4), 1e-15);
  auto cw = TBogen::Init(V(0, 0), V(5, 0), -Pi / 2, clNone, 0);
  EXPECT_TRUE(cw->Parallele(1));
  EXPECT_NEAR(static_cast<double>(cw->Radius()), 6.0, 1e-15);

  EXPECT_FALSE(TPunkt::Init(V(1, 1), clNone, 0)->Parallele(3));
  const std::vector<TVektor> pts{V(0, 0), V(1, 0)};
  EXPECT_FALSE(TPolyline::Init(pts, clNone, 0)->Parallele(3));
}

TEST_F(KonturTest, SideAnalyseAndTangent) {
  auto l = Line(0, 0, 10, 0);
  EXPECT_EQ(l->GetSide(V(5, 3)), 1);
  EXPECT_EQ(l->GetSide(V(5, -3)), -1);
  EXPECT_EQ(l->GetSide(V(20, 0)), 0);
  auto a = TBogen::Init(V(0, 0), V(5, 0), Pi / 2, clNone, 0);
  EXPECT_EQ(a->GetSide(V(1, 1)), 1);
  EXPECT_EQ(a->GetSide(V(10, 10)), -1);
  EXPECT_EQ(TKreis::CreateRadius(V(0, 0), 5, clNone, 0)->GetSide(V(1, 0)), 1);

  struct Case {
    Extended x;
    bool fromEnd;
    Integer want;
  };
  for (const Case& c : {Case{10, false, 1}, Case{0, false, -1}, Case{5, false, 0},
                        Case{15, false, 1}, Case{-3, false, -1}, Case{0, true, 1},
                        Case{10, true, -1}, Case{5, true, 0}})
    EXPECT_EQ(l->Analyse(V(c.x, 0), c.fromEnd), c.want) << c.x << " " << c.fromEnd;
  // Vertical lines compare in Y.
  EXPECT_EQ(Line(0, 0, 0, 10)->Analyse(V(0, 12), false), 1);

  EXPECT_EQ(a->Analyse(V(0, 5), false), 1);
  EXPECT_EQ(a->Analyse(V(5 * std::cos(0.3), 5 * std::sin(0.3)), false), 0);
  EXPECT_EQ(a->Analyse(V(5, -0.5), false), -1);
  EXPECT_EQ(a->Analyse(V(5, -0.5), true), 1);

  EXPECT_NEAR(static_cast<double>(l->GetTangente(V(0, 0))), 0.0, 1e-15);
  EXPECT_NEAR(static_cast<double>(a->GetTangente(V(5, 0))), static_cast<double>(Pi / 2), 1e-15);
  a->Reverse();
  EXPECT_NEAR(static_cast<double>(a->GetTangente(V(5, 0))), static_cast<double>(-Pi / 2), 1e-15);
  ExpectNear(a->P0(), V(0, 5), 1e-15);
  ExpectNear(a->GetPartPoint(0.5), V(5 * std::sqrt(0.5L), 5 * std::sqrt(0.5L)), 1e-15);
}

TEST_F(KonturTest, CuttingAndAdjusting) {
  auto l = Line(0, 0, 10, 0);
  l->Parallele(1);  // OrgP stay on the old line
  l->CutTo(V(4, 1), false);
  EXPECT_NEAR(static_cast<double>(l->Laenge()), 4.0, 1e-15);
  ExpectNear(l->OrgP1(), V(4, 0));
  l->CutTo(V(1, 1), true);
  ExpectNear(l->OrgP0(), V(1, 0));
  EXPECT_NEAR(static_cast<double>(l->Laenge()), 3.0, 1e-15);

  auto a = TBogen::Init(V(0, 0), V(5, 0), Pi, clNone, 0);
  a->CutTo(V(0, 5), false);
  EXPECT_NEAR(static_cast<double>(a->Phi()), static_cast<double>(Pi / 2), 1e-15);
  a->CutTo(V(5 * std::sqrt(0.5L), 5 * std::sqrt(0.5L)), true);
  EXPECT_NEAR(static_cast<double>(a->Phi()), static_cast<double>(Pi / 4), 1e-15);
  ExpectNear(a->P1(), V(0, 5), 1e-15);

  // Moving the end of a nearly full circle a little does not flip it.
  auto b = TBogen::Init(V(0, 0), V(5, 0), Pi2 - 0.1L, clNone, 0);
  b->AdjustToEnd(V(5, 0.01));
  EXPECT_GT(b->Phi(), Pi);
  b->SetP1(V(5, 0.01));
  EXPECT_LT(b->Phi(), 0.01L);
}

TEST_F(KonturTest, TurnedArcsKeepTheirAnglesInStep) {
  auto a = TBogen::Init(V(0, 0), V(5, 0), Pi / 2, clNone, 0);
  a->Rotate(V(10, 0), Pi / 2);
  ExpectNear(a->PM(), V(10, -10), 1e-12);
  ExpectNear(a->P0(), V(10, -5), 1e-12);
  ExpectNear(a->P1(), V(5, -10), 1e-12);
  a->SetRadius(2);  // rebuilt from the angles: still the turned arc
  ExpectNear(a->P0(), V(10, -8), 1e-12);
  ExpectNear(a->P1(), V(8, -10), 1e-12);
  a->MoveDelta(V(1, 1, 1));
  ExpectNear(a->PM(), V(11, -9, 1), 1e-12);
  ExpectNear(a->P0(), V(11, -7, 1), 1e-12);
  a->SetPM(V(0, 0, 1));
  ExpectNear(a->P1(), V(-2, 0, 1), 1e-12);
}

TEST_F(KonturTest, IntersectionsSwapRoles) {
  auto l = Line(-10, 0, 10, 0);
  auto a = TBogen::Init(V(0, 0), V(5, -5), Pi / 2, clNone, 0);  // passes (sqrt50, 0)
  TVektor s1, s2;
  EXPECT_EQ(l->SchnittReal(a.get(), s1, s2, false), 1);
  ExpectNear(s1, V(std::sqrt(50.0L), 0), 1e-12);
  EXPECT_EQ(l->SchnittValid(a.get(), s1, s2, false), 2);
  EXPECT_EQ(a->SchnittReal(l.get(), s1, s2, true), 1);
  ExpectNear(s1, V(std::sqrt(50.0L), 0), 1e-12);

  auto m = Line(0, -10, 0, 10);
  EXPECT_EQ(l->SchnittReal(m.get(), s1, s2, false), 1);
  ExpectNear(s1, V(0, 0));
  auto p = Line(0, 1, 10, 1);
  EXPECT_EQ(l->SchnittReal(p.get(), s1, s2, false), -2);

  const std::vector<TVektor> pts{V(0, 0), V(1, 1)};
  auto poly = TPolyline::Init(pts, clNone, 0);
  EXPECT_EQ(l->SchnittReal(poly.get(), s1, s2, false), -1);
  EXPECT_EQ(a->SchnittValid(poly.get(), s1, s2, false), -1);

  auto k = TKreis::CreateRadius(V(8, 0), 5, clNone, 0);
  EXPECT_EQ(TKreis::CreateRadius(V(0, 0), 5, clNone, 0)->SchnittReal(k.get(), s1, s2, false), 2);
}

TEST_F(KonturTest, PointsOnElementsAndDistances) {
  auto a = TBogen::Init(V(0, 0), V(5, 0), Pi / 2, clNone, 0);
  TKontur K;  // Eps 0.01
  K.AddElement(std::move(a));
  TElement* e = K.Head();
  EXPECT_TRUE(e->IsPointOn(V(0, 5)));
  EXPECT_TRUE(e->IsPointOn(V(5, 0)));
  EXPECT_TRUE(e->IsPointOn(V(5, -0.005)));  // just before the start
  EXPECT_FALSE(e->IsPointOn(V(0, -5)));
  EXPECT_FALSE(e->IsPointOn(V(1, 1)));
  EXPECT_NEAR(static_cast<double>(e->GetDistance(V(0, 7))), 2.0, 1e-12);

  const std::vector<TVektor> pts{V(0, 0), V(4, 0), V(4, 6)};
  auto p = TPolyline::Init(pts, clNone, 0);
  EXPECT_TRUE(p->IsPointOn(V(4, 3)));
  EXPECT_FALSE(p->IsPointOn(V(2, 3)));
  EXPECT_NEAR(static_cast<double>(p->GetDistance(V(2, 3))), 2.0, 1e-12);
  ExpectNear(p->GetPartPoint(0.7), V(4, 3));
  ExpectNear(p->GetPartPoint(2), V(4, 6));
  p->Reverse();
  ExpectNear(p->P0(), V(4, 6));
  ExpectNear(p->Punkt(0), V(4, 6));
  EXPECT_EQ(TPolyline().GetDistance(V(0, 0)), -1);
}

// ---------------------------------------------------------------- clipping

TEST_F(KonturTest, ClipSquareAtTheLeftEdge) {
  auto sq = Square(-5, 0, 10);
  ASSERT_TRUE(sq->ClipToWindow(MakeFRect(V(0, -100), V(100, 100))));
  EXPECT_TRUE(sq->Closed());
  EXPECT_NEAR(static_cast<double>(sq->Flaeche()), 50.0, 1e-9);
  int bridges = 0;
  for (TElement* e = sq->Head(); e; e = e->Next()) {
    if (e->Tag == -1) {
      ++bridges;
      EXPECT_NEAR(static_cast<double>(e->P0().x), 0.0, 1e-12);
      EXPECT_NEAR(static_cast<double>(e->P1().x), 0.0, 1e-12);
    }
    EXPECT_GE(e->P0().x, -1e-12);
  }
  EXPECT_EQ(bridges, 1);
  EXPECT_EQ(sq->Size(), 4);

  // Wholly outside: nothing remains.
  auto out = Square(-50, 0, 10);
  EXPECT_FALSE(out->ClipToWindow(MakeFRect(V(0, 0), V(100, 100))));
  EXPECT_EQ(out->Size(), 0);
}

TEST_F(KonturTest, ClipSquareAtTwoEdges) {
  auto sq = Square(-5, -5, 10);
  ASSERT_TRUE(sq->ClipToWindow(MakeFRect(V(0, 0), V(100, 100))));
  EXPECT_TRUE(sq->Closed());
  EXPECT_NEAR(static_cast<double>(sq->Flaeche()), 25.0, 1e-9);
  EXPECT_EQ(sq->GetPointRef(V(2, 2)), 1);
  EXPECT_EQ(sq->GetPointRef(V(-2, 2)), -1);
}

TEST_F(KonturTest, ClipCircleAndArcs) {
  // A circle through the right edge keeps the part left of x = 3.
  TKontur K;
  K.AddElement(TKreis::CreateRadius(V(0, 0), 5, clNone, 0));
  ASSERT_TRUE(K.ClipToWindow(MakeFRect(V(-100, -100), V(3, 100))));
  EXPECT_TRUE(K.Closed());
  const Extended segment = 25 * std::acos(3.0L / 5) - 3 * 4;  // cut-off cap
  EXPECT_NEAR(static_cast<double>(K.Flaeche()), static_cast<double>(25 * Pi - segment), 1e-9);
  int bridges = 0;
  for (TElement* e = K.Head(); e; e = e->Next()) {
    EXPECT_EQ(dynamic_cast<TKreis*>(e), nullptr);
    if (e->Tag == -3) ++bridges;
  }
  EXPECT_EQ(bridges, 1);

  // Beside an unrelated line the circle still closes its own piece.
  TKontur P;
  P.NoSort = true;
  P.AddElement(Line(-50, -50, -40, -50));
  P.AddElement(TKreis::CreateRadius(V(0, 0), 5, clNone, 0));
  P.NoSort = false;
  ASSERT_TRUE(P.ClipToWindow(MakeFRect(V(-100, -100), V(3, 100))));
  ASSERT_EQ(P.Size(), 3);
  for (TElement* e = P.Head(); e; e = e->Next())
    if (e->Tag == -3) {
      ExpectNear(e->P0(), V(3, -4), 1e-9L);
      ExpectNear(e->P1(), V(3, 4), 1e-9L);
    }

  // A circle whose middle part lies inside the window (entering through
  // the left edge).
  TKontur M;
  M.AddElement(TKreis::CreateRadius(V(0, 0), 5, clNone, 0));
  ASSERT_TRUE(M.ClipToWindow(MakeFRect(V(3, -100), V(100, 100))));
  EXPECT_TRUE(M.Closed());
  EXPECT_NEAR(static_cast<double>(M.Flaeche()), static_cast<double>(segment), 1e-9);

  // The half disc clipped at y = 0.5 from below.
  auto hd = HalfDisc();
  ASSERT_TRUE(hd->ClipToWindow(MakeFRect(V(-10, 0.5), V(10, 10))));
  EXPECT_TRUE(hd->Closed());
  const Extended h = 0.5L, full = Pi / 2;
  const Extended strip = h * std::sqrt(1 - h * h) + std::asin(h);  // area below y = h
  EXPECT_NEAR(static_cast<double>(hd->Flaeche()), static_cast<double>(full - strip), 1e-9);
}

TEST_F(KonturTest, ClipBridgesBothSidesOfAnArcWhoseMiddleIsKept) {
  // Clockwise outline with a bump of the unit circle rising from its lower
  // side; the window cuts the lower side away at y = 0.5.
  TKontur K;
  K.AddElement(Line(2, 3, 2, 0));
  K.AddElement(Line(2, 0, 1, 0));
  K.AddElement(TBogen::Init(V(0, 0), V(1, 0), Pi, clNone, 0));
  K.AddElement(Line(-1, 0, -2, 0));
  K.AddElement(Line(-2, 0, -2, 3));
  K.AddElement(Line(-2, 3, 2, 3));
  K.GetTopology();
  ASSERT_TRUE(K.Closed());
  ASSERT_TRUE(K.ClipToWindow(MakeFRect(V(-10, 0.5), V(10, 10))));
  EXPECT_TRUE(K.Closed());
  EXPECT_TRUE(K.Clockwise());
  const Extended cap = std::acos(0.5L) - 0.5L * std::sqrt(0.75L);
  EXPECT_NEAR(static_cast<double>(K.Flaeche()), static_cast<double>(10 - cap), 1e-9);
  int bridges = 0;
  for (TElement* e = K.Head(); e; e = e->Next())
    if (e->Tag == -2) ++bridges;
  EXPECT_EQ(bridges, 2);
}

TEST_F(KonturTest, ClippingLooseEnteringElementsEnds) {
  // Two separate lines that both enter the window from the left.
  TKontur K;
  K.NoSort = true;
  K.AddElement(Line(-5, 1, 5, 1));
  K.AddElement(Line(-5, 3, 5, 3));
  K.NoSort = false;
  EXPECT_TRUE(K.ClipToWindow(MakeFRect(V(0, 0), V(10, 10))));
  for (TElement* e = K.Head(); e; e = e->Next()) EXPECT_GE(e->P0().x, -1e-12);
}

// ---------------------------------------------------------------- drawing

class KonturDrawTest : public KonturTest {
protected:
  TRecordingCanvas canvas{800, 600};
  TRealWorld rw{false, true};
  void SetUp() override {
    KonturTest::SetUp();
    rw.SetCanvas(&canvas);
    rw.SetScreenRect(TRect{0, 0, 800, 600});
    rw.SetWorldLimits(MakeFRect(V(0, 0), V(600, 400)));
  }
};

TEST_F(KonturDrawTest, RapidMovesDrawDashedAndThePenIsRestored) {
  canvas.Pen.Color = clBlue;
  auto l = TGerade::Init(V(10, 10), V(100, 10), clRed, 0);
  l->Feed = -1;
  l->Draw(rw);
  ASSERT_FALSE(canvas.Calls.empty());
  EXPECT_EQ(canvas.Calls[0].Pen.Style, psDash);
  EXPECT_EQ(canvas.Calls[0].Pen.Color, clRed);
  EXPECT_EQ(canvas.Pen.Style, psSolid);
  EXPECT_EQ(canvas.Pen.Color, clBlue);

  canvas.Clear();
  rw.SetOverrideColor(clGreen);
  auto w = TGerade::Init(V(10, 10), V(100, 10), clRed, psDot);
  w->Width = 3;  // wide rapid lines stay solid
  w->Feed = -1;
  w->Draw(rw);
  EXPECT_EQ(canvas.Calls[0].Pen.Style, psDot);
  EXPECT_EQ(canvas.Calls[0].Pen.Color, clGreen);
  EXPECT_GE(canvas.Calls[0].Pen.Width, 2);

  canvas.Clear();
  Line(5, 5, 5, 5)->Draw(rw);
  TBogen::Init(V(5, 5), V(5, 5), Pi, clNone, 0)->Draw(rw);
  TPunkt::Init(V(5, 5), clNone, 0)->Draw(rw);
  EXPECT_TRUE(canvas.Calls.empty());
}

TEST_F(KonturDrawTest, ArcsCirclesAndPolylinesDraw) {
  auto a = TBogen::Init(V(300, 200), V(350, 200), Pi / 2, clNone, 0);
  a->Draw(rw);
  EXPECT_GT(canvas.Count("LineTo"), 5);
  canvas.Clear();
  // A matrix that moves the arc by 100 in X.
  TMatrix m = IdentityMatrix();
  m[3][0] = 100;
  a->SetMatrix(m);
  a->Draw(rw);
  ASSERT_FALSE(canvas.Calls.empty());
  TPoint s;
  ASSERT_TRUE(rw.WorldToScreen(V(450, 200), s));
  EXPECT_NEAR(canvas.Calls[0].Args[0], s.X, 1);

  canvas.Clear();
  TKreis::CreateRadius(V(300, 200), 20, clNone, 0)->Draw(rw);
  EXPECT_GT(canvas.Count("LineTo"), 10);

  canvas.Clear();
  const std::vector<TVektor> pts{V(10, 10), V(50, 10), V(50, 50)};
  TPolyline::Init(pts, clNone, 0)->Draw(rw);
  EXPECT_EQ(canvas.Count("LineTo"), 2);

  canvas.Clear();
  auto sq = Square(100, 100, 50);
  sq->Vermass(rw);
  EXPECT_EQ(canvas.Count("TextOut"), 4);  // lengths only: right angles carry no label
}

TEST(KonturMatrix, TransformAndMultiply) {
  TMatrix t = IdentityMatrix();
  t[3][0] = 1;
  t[3][1] = 2;
  TMatrix r{};  // quarter turn counter-clockwise for row vectors
  r[0][1] = 1;
  r[1][0] = -1;
  r[2][2] = 1;
  r[3][3] = 1;
  ExpectNear(VectorTransform(V(1, 0, 5), MatrixMultiply(r, t)), V(1, 3, 5), 1e-6L);
  ExpectNear(VectorTransform(V(1, 0, 5), MatrixMultiply(t, r)), V(-2, 2, 5), 1e-6L);
}
