#include "machine/NC_Elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "machine/Loadbase.h"
#include "machine/NC_Data.h"
#include "machine/Ncglobal.h"
#include "tests/support/TestWriter.h"

namespace kl {
namespace {

constexpr Extended Tol = 1e-9L;

TVektor V(Extended X, Extended Y, Extended Z = 0) { return TVektor{X, Y, Z}; }

// Box, signed area and winding angle of a chain of elements, summed as a
// contour does.
struct TExtent {
  TVektor Min, Max;
  Extended Area = 0, Angle = 0;
};

TExtent Sum(const TRefList& Elements, const TVektor& Ref) {
  TExtent r;
  bool first = true;
  for (TRefNode* n = Elements.Head(); n; n = n->Next()) {
    TVektor mn, mx;
    Extended a = 0, ar = 0;
    static_cast<TK_Element*>(n)->GetExtent(Ref, mn, a, ar, mx);
    r.Min = first ? mn : MinPoint(r.Min, mn);
    r.Max = first ? mx : MaxPoint(r.Max, mx);
    r.Area += ar;
    r.Angle += a;
    first = false;
  }
  return r;
}

void ExpectPoint(const TVektor& Expected, const TVektor& Actual, const std::string& What = "") {
  EXPECT_NEAR(static_cast<double>(Expected.x), static_cast<double>(Actual.x), 1e-9) << What;
  EXPECT_NEAR(static_cast<double>(Expected.y), static_cast<double>(Actual.y), 1e-9) << What;
  EXPECT_NEAR(static_cast<double>(Expected.z), static_cast<double>(Actual.z), 1e-9) << What;
}

// The half disc: the upper half of the circle of radius 10 about the
// origin, traced counter-clockwise, closed by the diameter.
class HalfDisc : public ::testing::Test {
protected:
  void SetUp() override {
    arc_ = new TK_Bogen(0, V(0, 0), V(10, 0), 0, 0, Pi, 100, 0, 0);
    line_ = new TK_Gerade(0, V(-10, 0), V(10, 0), 0, 0, 100, 0);
    group_.AddElement(arc_);
    group_.AddElement(line_);
  }
  TK_Gruppe group_;
  TK_Bogen* arc_ = nullptr;
  TK_Gerade* line_ = nullptr;
};

TEST_F(HalfDisc, AreaBoxAndWindingCounterClockwise) {
  ExpectPoint(V(-10, 0), arc_->EndPoint, "arc end");
  const TExtent e = Sum(group_.Elements, V(0, 5));
  EXPECT_NEAR(static_cast<double>(e.Area), static_cast<double>(50 * Pi), Tol);
  ExpectPoint(V(-10, 0), e.Min, "min");
  ExpectPoint(V(10, 10), e.Max, "max");
  EXPECT_NEAR(static_cast<double>(e.Angle), static_cast<double>(Pi2), Tol);
  // A point outside winds nothing.
  EXPECT_NEAR(static_cast<double>(Sum(group_.Elements, V(30, 5)).Angle), 0, Tol);
}

TEST_F(HalfDisc, ReversedItIsClockwise) {
  group_.Reverse();
  EXPECT_EQ(group_.FirstElement(), line_);
  EXPECT_NEAR(static_cast<double>(arc_->Sweep), static_cast<double>(-Pi), Tol);
  const TExtent e = Sum(group_.Elements, V(0, 5));
  EXPECT_NEAR(static_cast<double>(e.Area), static_cast<double>(-50 * Pi), Tol);
  ExpectPoint(V(-10, 0), e.Min);
  ExpectPoint(V(10, 10), e.Max);
  EXPECT_NEAR(static_cast<double>(e.Angle), static_cast<double>(-Pi2), Tol);
}

// Three quarters of a turn: split into halves and at the crossings of the
// horizontal; the box reaches every extreme point the arc passes.
TEST(NcArcExtent, MoreThanHalfATurnCountsItsExtremePoints) {
  for (const bool reversed : {false, true}) {
    TK_Gruppe g;
    auto* arc = new TK_Bogen(0, V(0, 0), V(10, 0), 0, 0, 1.5L * Pi, 100, 0, 0);
    g.AddElement(arc);
    g.AddElement(new TK_Gerade(0, V(0, -10), V(10, 0), 0, 0, 100, 0));
    ExpectPoint(V(0, -10), arc->EndPoint);
    if (reversed) g.Reverse();
    const TExtent e = Sum(g.Elements, V(-2, 2));
    const Extended area = 75 * Pi + 50;  // three quarter discs and a triangle
    EXPECT_NEAR(static_cast<double>(e.Area), static_cast<double>(reversed ? -area : area), 1e-9);
    ExpectPoint(V(-10, -10), e.Min);
    ExpectPoint(V(10, 10), e.Max);
    EXPECT_NEAR(static_cast<double>(e.Angle), static_cast<double>(reversed ? -Pi2 : Pi2), 1e-9);

    // The halves give the same box.
    TK_Bogen h1, h2;
    h1.SetArc(V(0, 0), arc->StartPoint, 0, arc->Sweep / 2);
    h2.SetArc(V(0, 0), h1.EndPoint, 0, arc->Sweep / 2);
    TVektor mn1, mx1, mn2, mx2, mn, mx;
    Extended a, ar;
    h1.GetExtent(V(0, 0), mn1, a, ar, mx1);
    h2.GetExtent(V(0, 0), mn2, a, ar, mx2);
    arc->GetExtent(V(0, 0), mn, a, ar, mx);
    ExpectPoint(MinPoint(mn1, mn2), mn);
    ExpectPoint(MaxPoint(mx1, mx2), mx);
  }
}

TEST(NcArcExtent, AnArcThatSweepsNothingAddsNothing) {
  TK_Bogen arc(0, V(0, 0), V(10, 0), 0, 0, 1e-10L, 100, 0, 0);
  TVektor mn, mx;
  Extended angle = 1, area = 1;
  arc.GetExtent(V(1, 1), mn, angle, area, mx);
  EXPECT_EQ(area, 0);
  EXPECT_EQ(angle, 0);
  EXPECT_NEAR(static_cast<double>(mn.x), 10, 1e-9);
  EXPECT_NEAR(static_cast<double>(mx.y), 0, 1e-8);
}

TEST(NcArcExtent, FullCircleWindsByItsDirection) {
  TK_Kreis c(0, V(5, 5), V(8, 5), 2, 100, 0);
  EXPECT_EQ(c.ElementType, 3);
  EXPECT_NEAR(static_cast<double>(c.Radius), 3, Tol);
  TVektor mn, mx;
  Extended angle, area;
  c.GetExtent(V(6, 5), mn, angle, area, mx);
  EXPECT_NEAR(static_cast<double>(area), static_cast<double>(9 * Pi), Tol);
  EXPECT_NEAR(static_cast<double>(angle), static_cast<double>(Pi2), Tol);
  ExpectPoint(V(2, 2), mn);
  ExpectPoint(V(8, 8), mx);
  c.GetExtent(V(20, 5), mn, angle, area, mx);
  EXPECT_EQ(angle, 0);
  c.Reverse();
  c.GetExtent(V(6, 5), mn, angle, area, mx);
  EXPECT_NEAR(static_cast<double>(area), static_cast<double>(-9 * Pi), Tol);
  EXPECT_NEAR(static_cast<double>(angle), static_cast<double>(-Pi2), Tol);
}

// ------------------------------------------------------------- offsetting

TEST(NcElementExtend, ArcRadiusAndFeedFollowTheOffset) {
  struct Case {
    Extended Sweep;
    Extended Radius, Factor;
  };
  for (const Case& c : {Case{Pi05, 8, 0.8L}, Case{-Pi05, 12, 1.2L}}) {
    TK_Bogen arc(0, V(0, 0), V(10, 0), 0, 0, c.Sweep, 100, 0, 0);
    const TVektor start = arc.StartPoint, end = arc.EndPoint;
    arc.Extend(2);
    EXPECT_NEAR(static_cast<double>(arc.Radius), static_cast<double>(c.Radius), Tol);
    EXPECT_NEAR(static_cast<double>(arc.FeedValue), static_cast<double>(100 * c.Factor), Tol);
    EXPECT_EQ(arc.Feed, static_cast<Integer>(std::lround(static_cast<double>(100 * c.Factor))));
    ExpectPoint(V(c.Radius, 0), arc.StartPoint);
    EXPECT_NEAR(static_cast<double>(arc.Length), static_cast<double>(c.Radius * Pi05), Tol);
    // The originals keep the unshifted arc.
    ExpectPoint(start, arc.OrigStart);
    ExpectPoint(end, arc.OrigEnd);
  }
}

TEST(NcElementExtend, LineMovesToItsLeftAndSmallOffsetsAreIgnored) {
  TK_Gerade line(0, V(0, 0), V(10, 0), 1, 2, 100, 0);
  line.Extend(Eps / 2);
  ExpectPoint(V(0, 0), line.StartPoint);
  line.Extend(3);
  ExpectPoint(V(0, 3), line.StartPoint);
  ExpectPoint(V(10, 3), line.EndPoint);
  ExpectPoint(V(0, 0), line.OrigStart);
  ExpectPoint(V(0, 3, 1), line.StartBottom);
  line.Extend(-5);
  ExpectPoint(V(10, -2), line.EndPoint);

  // A line without length, or a plunge, stays where it is.
  TK_Gerade plunge(0, V(4, 4, 0), V(4, 4, 5), 0, 0, 100, 0);
  plunge.Extend(2);
  ExpectPoint(V(4, 4, 0), plunge.StartPoint);
  TK_Gerade none(0, V(4, 4), V(4, 4), 0, 0, 100, 0);
  none.Extend(2);
  ExpectPoint(V(4, 4), none.EndPoint);
}

// ------------------------------------------------------ geometric questions

TEST(NcElementGeometry, PointSide) {
  TK_Gerade line(0, V(0, 0), V(10, 0), 0, 0, 100, 0);
  TK_Bogen ccw(0, V(0, 0), V(10, 0), 0, 0, Pi05, 100, 0, 0);
  TK_Bogen cw(0, V(0, 0), V(10, 0), 0, 0, -Pi05, 100, 0, 0);
  TK_Kreis circle(0, V(0, 0), V(10, 0), 0, 100, 0);
  struct Case {
    const TK_Element* E;
    TVektor P;
    Integer Side;
  };
  const Case cases[] = {
      {&line, V(5, 3), 1},   {&line, V(5, -3), -1}, {&line, V(15, 0), 0},
      {&ccw, V(5, 0), 1},    {&ccw, V(15, 0), -1},  {&ccw, V(10, 0), 0},
      {&cw, V(5, 0), -1},    {&cw, V(15, 0), 1},    {&circle, V(15, 0), 1},
      {&circle, V(1, 1), -1}, {&circle, V(0, 10), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.E->PointSide(c.P), c.Side) << c.E->ClassName() << " " << double(c.P.x) << ","
                                           << double(c.P.y);
}

TEST(NcElementGeometry, IntersectLinesAndArcsOnly) {
  TK_Gerade a(0, V(0, 0), V(10, 10), 0, 0, 100, 0);
  TK_Gerade b(0, V(0, 10), V(10, 0), 0, 0, 100, 0);
  TK_Bogen arc(0, V(0, 0), V(5, 0), 0, 0, Pi, 100, 0, 0);
  TK_Bogen arc2(0, V(5, 0), V(10, 0), 0, 0, Pi, 100, 0, 0);
  TVektor p, p2;
  Integer n = -1;
  EXPECT_EQ(a.Intersect(&b, p, n, p2), 1);
  ExpectPoint(V(5, 5), p);

  // The diagonal meets the upper half circle of radius 5 once.
  const Integer k = a.Intersect(&arc, p, n, p2);
  EXPECT_EQ(k, 1);
  const Extended h = 5 / std::sqrt(2.0L);
  ExpectPoint(V(h, h), p);
  EXPECT_EQ(arc.Intersect(&a, p, n, p2), 1);
  ExpectPoint(V(h, h), p);

  // Two upper half circles of radius 5 about (0,0) and (5,0).
  EXPECT_EQ(arc.Intersect(&arc2, p, n, p2), 1);
  ExpectPoint(V(2.5L, std::sqrt(25 - 6.25L)), p);

  TK_Punkt point(0, V(1, 1), 0, 100, 0);
  for (const TK_Element* e : std::initializer_list<const TK_Element*>{&a, &arc}) {
    try {
      e->Intersect(&point, p, n, p2);
      ADD_FAILURE() << "no error";
    } catch (const ENcError& x) {
      EXPECT_STREQ(x.what(), "illegal_objecttype");
    }
    EXPECT_THROW(e->Intersect(nullptr, p, n, p2), ENcError);
  }
}

TEST(NcElementGeometry, AngleInsideAlongALine) {
  TK_Gerade line(0, V(0, 0), V(10, 0), 0, 0, 100, 0);
  TK_Gerade vertical(0, V(3, 0), V(3, 10), 0, 0, 100, 0);
  struct Case {
    const TK_Element* E;
    TVektor P;
    bool Reversed;
    Integer Result;
  };
  const Case cases[] = {
      {&line, V(-1, 0), false, -1}, {&line, V(5, 0), false, 0},  {&line, V(12, 0), false, 1},
      {&line, V(-1, 0), true, 1},   {&line, V(12, 0), true, -1}, {&line, V(0, 0), false, -1},
      {&line, V(10, 0), false, 1},  {&vertical, V(3, 5), false, 0},
      {&vertical, V(3, 11), false, 1}, {&vertical, V(3, -1), false, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.E->AngleInside(c.P, c.Reversed), c.Result)
        << double(c.P.x) << "," << double(c.P.y) << " reversed " << c.Reversed;
}

TEST(NcElementGeometry, AngleInsideAlongAnArc) {
  TK_Bogen arc(0, V(0, 0), V(10, 0), 0, 0, Pi05, 100, 0, 0);
  EXPECT_EQ(arc.AngleInside(Polar2Kart(10, Pi / 4), false), 0);
  EXPECT_EQ(arc.AngleInside(Polar2Kart(10, 0.75L * Pi), false), 1);
  EXPECT_EQ(arc.AngleInside(Polar2Kart(10, -0.25L * Pi), false), -1);
  // Seen from the end, the points before the start lie beyond.
  EXPECT_EQ(arc.AngleInside(Polar2Kart(10, -0.25L * Pi), true), 1);
  EXPECT_EQ(arc.AngleInside(Polar2Kart(10, 0.75L * Pi), true), -1);
}

TEST(NcElementGeometry, TangentAngles) {
  TK_Gerade line(0, V(0, 0), V(-5, -5), 0, 0, 100, 0);
  EXPECT_NEAR(static_cast<double>(line.TangentAngle(V(0, 0))), static_cast<double>(-0.75L * Pi),
              Tol);
  TK_Bogen ccw(0, V(0, 0), V(10, 0), 0, 0, Pi05, 100, 0, 0);
  TK_Bogen cw(0, V(0, 0), V(10, 0), 0, 0, -Pi05, 100, 0, 0);
  EXPECT_NEAR(static_cast<double>(ccw.TangentAngle(ccw.StartPoint)), static_cast<double>(Pi05), Tol);
  EXPECT_NEAR(static_cast<double>(ccw.TangentAngle(ccw.EndPoint)), static_cast<double>(Pi), Tol);
  EXPECT_NEAR(static_cast<double>(cw.TangentAngle(cw.StartPoint)), static_cast<double>(-Pi05), Tol);
  // On face 2 the frame is turned: a line along +X keeps angle 0, one
  // along +Z points along the frame's Y.
  TK_Gerade side(2, V(0, 0, 0), V(0, 0, 5), 0, 0, 100, 0);
  EXPECT_NEAR(std::fabs(static_cast<double>(side.TangentAngle(V(0, 0)))),
              static_cast<double>(Pi05), Tol);
}

TEST(NcElementGeometry, ArcOnASideFaceTurnsInThatFace) {
  // Face 1 lies in the Y-Z plane: the arc's end stays on X = 0.
  TK_Bogen arc(1, V(0, 50, 10), V(0, 60, 10), 0, 0, Pi05, 100, 0, 0);
  EXPECT_NEAR(static_cast<double>(arc.EndPoint.x), 0, Tol);
  EXPECT_NEAR(static_cast<double>(Abstand3(arc.EndPoint, arc.Centre)), 10, Tol);
  EXPECT_NEAR(static_cast<double>(arc.EndPoint.y), 50, Tol);
}

TEST(NcElementGeometry, TrimKeepsTheOriginalsInProportion) {
  TK_Gerade line(0, V(0, 0), V(10, 0), 0, 4, 100, 0);
  line.TrimTo(V(5, 0), false);
  EXPECT_NEAR(static_cast<double>(line.Length), 5, Tol);
  ExpectPoint(V(5, 0), line.OrigEnd);
  ExpectPoint(V(5, 0, 4), line.EndBottom);
  line.TrimTo(V(1, 0), true);
  ExpectPoint(V(1, 0), line.OrigStart);

  TK_Bogen arc(0, V(0, 0), V(10, 0), 0, 0, Pi, 100, 0, 0);
  arc.TrimTo(V(0, 10), false);
  EXPECT_NEAR(static_cast<double>(arc.Sweep), static_cast<double>(Pi05), Tol);
  EXPECT_NEAR(static_cast<double>(arc.Length), static_cast<double>(10 * Pi05), Tol);
  ExpectPoint(V(0, 10), arc.OrigEnd);
  TK_Bogen cw(0, V(0, 0), V(10, 0), 0, 0, -Pi, 100, 0, 0);
  cw.TrimTo(V(0, 10), true);
  EXPECT_NEAR(static_cast<double>(cw.Sweep), static_cast<double>(-1.5L * Pi), Tol);
  ExpectPoint(V(0, 10), cw.OrigStart);
}

TEST(NcElementGeometry, CompareArcsByRadiusAndCopyThem) {
  TK_Bogen a(0, V(0, 0), V(10, 0), 0, 0, Pi05, 100, 0, 0);
  TK_Bogen b(0, V(0, 0), V(10, 0), 0, 0, Pi05, 100, 0, 0);
  EXPECT_EQ(a.CompareElement(&b), 0);
  b.Radius = 11;
  EXPECT_EQ(a.CompareElement(&b), -1);
  EXPECT_EQ(b.CompareElement(&a), 1);

  a.Turns = 2;
  a.Translate(V(1, 2, 3));
  ExpectPoint(V(1, 2, 3), a.Centre);
  std::unique_ptr<TRefNode> n = a.Create();
  n->Assign(&a);
  auto* copy = dynamic_cast<TK_Bogen*>(n.get());
  ASSERT_NE(copy, nullptr);
  ExpectPoint(a.Centre, copy->Centre);
  EXPECT_EQ(copy->Radius, a.Radius);
  EXPECT_EQ(copy->Sweep, a.Sweep);
  EXPECT_EQ(copy->Turns, 2);
  EXPECT_NE(dynamic_cast<TK_Kreis*>(TK_Kreis().Create().get()), nullptr);
}

// ------------------------------------------------------------------ writing

class NcElementWrite : public ::testing::Test {
protected:
  TTestWriter w_;
};

TEST_F(NcElementWrite, LineOnTheTopFace) {
  TK_Gerade line(0, V(0, 0, 7), V(10, 10, 7), 1, 4, 60, 0);
  line.Write(&w_);
  EXPECT_EQ(w_.Text(),
            "LimitDepth(4)\n"
            "WriteSingleMove(0.785)\n"
            "WriteLinearMove(0,60,10,10,4,0.785)\n");
}

TEST_F(NcElementWrite, APlungeKeepsTheAngleAndTheDepthIsLimited) {
  TK_Gerade plunge(0, V(3, 4), V(3, 4), 0, 8, 60, 0);
  w_.SetPassLimitActive(true);
  w_.SetPassLimit(5);
  plunge.Write(&w_);
  EXPECT_EQ(w_.Text(),
            "LimitDepth(8)\n"
            "WriteSingleMove(999999.9)\n"
            "WriteLinearMove(0,60,3,4,5,999999.9)\n");
}

TEST_F(NcElementWrite, PartCodesTurnTheMachineAngle) {
  TK_Gerade line(0, V(0, 0), V(10, 0), 0, 2, 60, 0);
  line.PartCode = 1;
  w_.SetRotationAngle(30);
  line.Write(&w_);
  EXPECT_EQ(w_.CallsOf("SetAngle"), std::vector<std::string>{"SetAngle(-60)"});
  EXPECT_EQ(w_.CallsOf("WriteLinearMove"), std::vector<std::string>{"WriteLinearMove(1,60,10,0,2,0)"});
  w_.ClearCalls();
  line.PartCode = 2;
  line.Write(&w_);
  EXPECT_EQ(w_.CallsOf("SetAngle"), std::vector<std::string>{"SetAngle(120)"});
}

TEST_F(NcElementWrite, ArcAndHelix) {
  TK_Bogen arc(0, V(0, 0), V(10, 0), 0, 3, -Pi05, 40, 0, 0);
  arc.Write(&w_);
  EXPECT_EQ(w_.CallsOf("WriteSingleMove"), std::vector<std::string>{"WriteSingleMove(-1.571)"});
  EXPECT_EQ(w_.CallsOf("WritePathMove"),
            std::vector<std::string>{"WritePathMove(1,0,0,-10,3,-3.142,0,0,3,0,40,0)"});
  w_.ClearCalls();
  TK_Bogen helix(0, V(0, 0), V(10, 0), 0, 3, 3 * Pi2, 40, 0, 0);
  helix.Write(&w_);
  EXPECT_EQ(w_.CallsOf("WritePathMove"),
            std::vector<std::string>{"WritePathMove(0,3,10,0,3,1.571,0,0,3,0,40,0)"});
}

TEST_F(NcElementWrite, FullCircleIsOneTurnAndSideFacesUseTheirAngle) {
  TK_Kreis top(0, V(0, 0), V(5, 0), 2, 40, 0);
  top.Write(&w_);
  EXPECT_EQ(w_.Text(),
            "LimitDepth(2)\n"
            "WriteSingleMove(1.571)\n"
            "WriteSingleMove(1.571)\n"
            "WritePathMove(0,1,5,0,2,1.571,0,0,2,0,40,0)\n");
  for (Integer face = 1; face <= 4; ++face) {
    w_.ClearCalls();
    TK_Kreis side(face, V(0, 50, 10), V(0, 55, 10), 2, 40, 0);
    side.Write(&w_);
    const std::string c = TTestWriter::Arg((face - 1) * Pi05);
    EXPECT_EQ(w_.CallsOf("WriteSingleMove"), std::vector<std::string>{"WriteSingleMove(" + c + ")"});
    ASSERT_EQ(w_.CallsOf("WritePathMove").size(), 1u);
    EXPECT_NE(w_.CallsOf("WritePathMove")[0].find("," + c + ","), std::string::npos)
        << w_.CallsOf("WritePathMove")[0];
  }
}

TEST_F(NcElementWrite, APointWritesNothingAndAnElementWithASuccessorKeepsCorrection) {
  TK_Punkt p(0, V(1, 2), 3, 40, 0);
  EXPECT_EQ(p.ElementType, 4);
  p.Write(&w_);
  EXPECT_TRUE(w_.Calls.empty());

  TK_Gruppe g;
  auto* first = new TK_Gerade(0, V(0, 0), V(10, 0), 0, 0, 40, 0);
  g.AddElement(first);
  g.AddElement(new TK_Gerade(0, V(10, 0), V(10, 10), 0, 0, 40, 0));
  first->Write(&w_);
  EXPECT_EQ(w_.CallsOf("WriteLinearMove"),
            std::vector<std::string>{"WriteLinearMove(-1,40,10,0,0,0)"});
}

// --------------------------------------------------------------- the builder

TEST(NcElementKinds, RecordsBecomeElements) {
  ClearNcKinds();
  RegisterNcElementKinds();
  TxNcGen g;
  TxParRec line;
  line.Kind = pkLine;
  line.ItemId = 4;
  line.P0 = V(1, 2);
  line.P1 = V(11, 2);
  line.Depth0 = 1;
  line.Depth = 3;
  line.Feed = 5;
  g.AddRecord(line);
  TxParRec arc;
  arc.Kind = pkArc;
  arc.P0 = V(0, 0);
  arc.P1 = V(10, 0);
  arc.Angle = -Pi05;
  arc.Turns = 2;
  arc.Radius = 10;
  g.AddRecord(arc);
  TxParRec circle;
  circle.Kind = pkCircle;
  circle.P0 = V(50, 50);
  circle.Radius = 7;
  circle.Depth = 4;
  circle.SideNormal = VektorFromFace(5);
  g.AddRecord(circle);
  TxParRec point;
  point.Kind = pkStartPoint;
  point.P0 = V(3, 3);
  point.Option = 2;
  g.AddRecord(point);
  ClearNcKinds();

  const TRefList& loose = g.WorkPiece()->LooseElements;
  ASSERT_EQ(loose.Size(), 4);
  auto* l = dynamic_cast<TK_Gerade*>(loose.Head());
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->ItemId, 4u);
  EXPECT_EQ(l->Length, 10);
  EXPECT_EQ(l->StartDepth, 1);
  EXPECT_EQ(l->EndDepth, 3);
  EXPECT_EQ(l->FeedValue, 50);
  auto* a = dynamic_cast<TK_Bogen*>(l->Next());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Turns, 2);
  ExpectPoint(V(0, -10), a->EndPoint);
  auto* c = dynamic_cast<TK_Kreis*>(a->Next());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Face, 5u);
  ExpectPoint(V(57, 50), c->StartPoint);
  EXPECT_NEAR(static_cast<double>(c->Sweep), static_cast<double>(Pi2), Tol);
  auto* p = dynamic_cast<TK_Punkt*>(c->Next());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Option, 2);
}

}  // namespace
}  // namespace kl
