/*
 * Checks how a contour turns loose elements into a chain, offsets and reverses that chain, and
 * looks for and applies a tool. Elements are added in any order and Prepare sorts, turns and joins
 * them; what does not fit becomes further contours placed behind the first. Offsets, reversal and
 * tool selection are then run on the prepared chain. Results are compared as text made by Chain,
 * with Connected as a looser check where the exact shape does not matter. The later tests use a
 * machine whose tool record they set themselves, and the last one builds a contour from generator
 * records.
 */
#include "machine/NC_Kontur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/Global.h"
#include "machine/Loadbase.h"
#include "machine/MultiTool.h"
#include "machine/NC_Data.h"
#include "machine/NC_Elements.h"
#include "platform/SysUtils.h"
#include "tests/machine/NcTestSupport.h"

namespace kl {
namespace {

std::string Num(Extended V) {
  // Values that would round to zero at three decimals are made exactly zero, so that -0.0003
  // prints as 0 and never as -0.
  if (std::fabs(V) < 0.0005L) V = 0;
  return FormatFloat("0.###", V);
}

// Z is left out, so a plunge prints as a line from a point to itself. Tests that care about its
// depth look at the elements directly.
std::string Pt(const TVektor& P) { return "(" + Num(P.x) + "," + Num(P.y) + ")"; }

// The contour or list that receives the element owns it. Start and end have the same depth, and
// the feed is 0.
TK_Gerade* Line(Extended X1, Extended Y1, Extended X2, Extended Y2, Extended Depth = 0) {
  return new TK_Gerade(0, Vektor(X1, Y1), Vektor(X2, Y2), Depth, Depth, 0, 0);
}

// The chain as text: a line "A-B", an arc "A~B@C" (C its centre, with the
// sign of its sweep), a full circle "O@C".
std::string Chain(const TNC_KN& C) {
  std::string s;
  for (TRefNode* n = C.Elements.Head(); n; n = n->Next()) {
    auto* e = static_cast<TK_Element*>(n);
    if (!s.empty()) s += " ";
    // The circle has to be tested before the arc, because a circle is also a TK_Bogen and would
    // otherwise be printed as an arc.
    if (auto* k = dynamic_cast<TK_Kreis*>(e))
      s += "O@" + Pt(k->Centre);
    else if (auto* a = dynamic_cast<TK_Bogen*>(e))
      s += Pt(a->StartPoint) + (a->Sweep < 0 ? "~-" : "~+") + Pt(a->EndPoint) + "@" + Pt(a->Centre);
    else
      s += Pt(e->StartPoint) + "-" + Pt(e->EndPoint);
  }
  return s;
}

// Every element starts where its predecessor ends.
bool Connected(const TNC_KN& C) {
  // Stops one element early, as each step looks at a pair. An empty or single-element chain
  // therefore counts as connected, and the closing joint from last to first is not examined.
  for (TRefNode* n = C.Elements.Head(); n && n->Next(); n = n->Next()) {
    auto* a = static_cast<TK_Element*>(n);
    auto* b = static_cast<TK_Element*>(n->Next());
    if (!EqualP(0, a->EndPoint, b->StartPoint, 0.001L)) return false;
  }
  return true;
}

// A contour in an object list, with a loose-element list beside it.
class Contour : public ::testing::Test {
protected:
  // The new contour belongs to Objects, so its pointer is good until that list is cleared. Being
  // in a list also gives leftover contours a place to be inserted.
  TNC_KN* Make(Extended X, Extended Y, Extended Depth = 0) {
    auto* c = new TNC_KN();
    c->Init(Vektor(X, Y), 0, 0, Depth, 0);
    Objects.Append(c);
    return c;
  }
  // The sides are given out of order and partly backwards on purpose. Starting from (0,0) they
  // must chain counterclockwise, which the offset tests rely on: left is inside.
  TNC_KN* Square() {
    TNC_KN* c = Make(0, 0);
    c->AddElement(Line(100, 100, 100, 0));
    c->AddElement(Line(0, 0, 100, 0));
    c->AddElement(Line(0, 100, 100, 100));
    c->AddElement(Line(0, 100, 0, 0));
    c->Prepare(&Loose);
    return c;
  }
  TRefList Objects;
  // Elements that belong to no contour yet. Prepare may take some of them to lengthen a chain, and
  // those it does not take stay here.
  TRefList Loose;
};

// ------------------------------------------------------------- the chain

TEST_F(Contour, ElementsInAnyOrderAndDirectionFormOneClosedChain) {
  TNC_KN* c = Square();
  EXPECT_EQ(Chain(*c), "(0,0)-(100,0) (100,0)-(100,100) (100,100)-(0,100) (0,100)-(0,0)");
  EXPECT_TRUE(c->Closed);
  EXPECT_TRUE(c->CounterClockwise);
  EXPECT_NEAR(c->Area, 10000, 1e-9);
  EXPECT_NEAR(c->TotalLength, 400, 1e-9);
  EXPECT_FALSE(c->Remove);
  EXPECT_TRUE(c->Taken);
  EXPECT_EQ(Pt(c->BoxMin), "(0,0)");
  EXPECT_EQ(Pt(c->BoxMax), "(100,100)");
  EXPECT_EQ(Objects.Size(), 1);
  // Once taken, the chain is not collected again.
  c->AddElement(Line(500, 500, 600, 600));
  c->CollectElements(&Loose);
  EXPECT_EQ(c->ElementCount(), 5);
}

TEST_F(Contour, TurnsCountAroundThePositionUnlessItLiesOnTheFirstElement) {
  EXPECT_EQ(Square()->Turns, 0);  // (0,0) lies on the first line
  // From the centre the four sides each cover a quarter turn, adding up to one full
  // counterclockwise turn.
  TNC_KN* c = Make(50, 50);
  c->AddElement(Line(0, 0, 100, 0));
  c->AddElement(Line(100, 0, 100, 100));
  c->AddElement(Line(100, 100, 0, 100));
  c->AddElement(Line(0, 100, 0, 0));
  c->Prepare(&Loose);
  EXPECT_TRUE(c->Closed);
  EXPECT_EQ(c->Turns, 1);
  EXPECT_NEAR(c->AngleSum, Pi2, 1e-9);
}

TEST_F(Contour, ClockwiseSquareHasPositiveAreaAndFlag) {
  TNC_KN* c = Make(0, 0);
  c->AddElement(Line(0, 0, 0, 100));
  c->AddElement(Line(0, 100, 100, 100));
  c->AddElement(Line(100, 100, 100, 0));
  c->AddElement(Line(100, 0, 0, 0));
  c->Prepare(&Loose);
  EXPECT_TRUE(c->Closed);
  EXPECT_FALSE(c->CounterClockwise);
  // The area is a magnitude for both directions. Only the flag tells which way round the contour
  // goes.
  EXPECT_NEAR(c->Area, 10000, 1e-9);
}

TEST_F(Contour, NoElementsMarksTheContourForRemoval) {
  TNC_KN* c = Make(3, 4);
  c->Prepare(&Loose);
  EXPECT_TRUE(c->Remove);
  // The given position stays, since there is no element whose start could replace it.
  EXPECT_EQ(Pt(c->StartPoint), "(3,4)");
}

TEST_F(Contour, LeftoverElementsFormANewContourRightBehind) {
  TNC_KN* c = Make(0, 0);
  c->Correction = 2;
  c->Diameter = 8;
  c->AddElement(Line(0, 0, 10, 0));
  c->AddElement(Line(50, 50, 60, 50));
  c->AddElement(Line(10, 0, 10, 10));
  c->AddElement(Line(60, 50, 60, 60));
  // A second contour already waiting behind the first. The new one must be inserted between the
  // two, so that the order of machining is kept, and not appended at the end.
  auto* after = new TNC_KN();
  Objects.Append(after);
  c->Prepare(&Loose);
  ASSERT_EQ(Objects.Size(), 3);
  EXPECT_EQ(Chain(*c), "(0,0)-(10,0) (10,0)-(10,10)");
  auto* split = dynamic_cast<TNC_KN*>(c->Next());
  ASSERT_NE(split, nullptr);
  EXPECT_NE(split, after);
  EXPECT_EQ(split->Next(), after);
  EXPECT_EQ(Chain(*split), "(50,50)-(60,50) (60,50)-(60,60)");
  EXPECT_EQ(split->Correction, 2);
  EXPECT_EQ(split->Diameter, 8);
  EXPECT_TRUE(split->Taken);
  // Elements point back to the contour that holds them. When they move to a new contour this link
  // has to be changed with them, or they would still refer to the old one.
  for (TRefNode* n = split->Elements.Head(); n; n = n->Next())
    EXPECT_EQ(static_cast<TK_Element*>(n)->Group, split);
}

// A contour class of its own with a setting of its own.
class TaggedContour : public TNC_KN {
public:
  int Tag = 0;
  // Copies are made through this call, so a derived contour has to supply its own class here.
  // Otherwise its leftovers would be plain contours and the cast in the test below would give
  // null.
  std::unique_ptr<TRefNode> Create() const override { return std::make_unique<TaggedContour>(); }

protected:
  // The base part is copied first, then the field added here. The cast leaves a destination of
  // another class with just the base settings.
  void AssignTo(TPersistent* Dest) const override {
    TNC_KN::AssignTo(Dest);
    if (auto* d = dynamic_cast<TaggedContour*>(Dest)) d->Tag = Tag;
  }
};

TEST_F(Contour, LeftoversOfADerivedContourKeepItsClassAndSettings) {
  auto* c = new TaggedContour();
  c->Tag = 7;
  Objects.Append(c);
  c->AddElement(Line(0, 0, 10, 0));
  c->AddElement(Line(50, 50, 60, 50));
  c->Prepare(&Loose);
  auto* split = dynamic_cast<TaggedContour*>(c->Next());
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->Tag, 7);
  EXPECT_EQ(Chain(*split), "(50,50)-(60,50)");
}

TEST_F(Contour, StartPointElementSuppliesFeedAndLeadInAndDisappears) {
  TNC_KN* c = Make(0, 0);
  c->Feed = 3;
  // A point element moves the start from (0,0) to (50,50) and replaces feed 3 with its own 7. It
  // is used up in doing so and never becomes part of the chain, while the line that follows is
  // turned to begin there.
  c->AddElement(new TK_Punkt(0, Vektor(50, 50), 0, 7, 4));
  c->AddElement(Line(60, 50, 50, 50));
  c->Prepare(&Loose);
  EXPECT_EQ(Chain(*c), "(50,50)-(60,50)");
  EXPECT_EQ(c->Feed, 7);
  EXPECT_EQ(c->LeadInType, 4);
}

TEST_F(Contour, NearestStartMayGrowBackwards) {
  // The position touches none of the lines, so the nearest one, from (10,0) to (20,0), is the
  // seed. The chain then grows at its front too, through (0,0) to (-10,0), and so does not begin
  // at the element nearest the position.
  TNC_KN* c = Make(15, 5);
  c->AddElement(Line(10, 0, 20, 0));
  c->AddElement(Line(10, 0, 0, 0));
  c->AddElement(Line(-10, 0, 0, 0));
  c->Prepare(&Loose);
  EXPECT_EQ(Chain(*c), "(-10,0)-(0,0) (0,0)-(10,0) (10,0)-(20,0)");
  EXPECT_FALSE(c->Closed);
}

TEST_F(Contour, LooseElementsThatContinueTheChainAreTaken) {
  TNC_KN* c = Make(0, 0);
  c->AddElement(Line(0, 0, 10, 0));
  // Starts exactly where the chain ends but lies on face 1. A loose element is taken only from the
  // contour's own face, so the one given after it is chosen and turned round to fit.
  auto* other = new TK_Gerade(1, Vektor(10, 0), Vektor(20, 0), 0, 0, 0, 0);  // another face
  Loose.Append(other);
  Loose.Append(Line(20, 20, 10, 0));
  Loose.Append(Line(80, 80, 90, 90));
  c->Prepare(&Loose);
  EXPECT_EQ(Chain(*c), "(0,0)-(10,0) (10,0)-(20,20)");
  EXPECT_EQ(Loose.Size(), 2);
  EXPECT_EQ(static_cast<TK_Element*>(c->LastElement())->Group, c);
}

TEST_F(Contour, ElementOnAnotherFaceChainsOnlyWhenNoneOnTheFaceTouches) {
  TNC_KN* c = Make(0, 0);
  c->AddElement(Line(0, 0, 10, 0));
  // At (10,0) this element and one on face 0 both fit, and the one on the contour's face wins
  // although it was given later. At (20,0) only an element of face 1 is left, so there the change
  // of face is accepted.
  c->AddElement(new TK_Gerade(1, Vektor(10, 0), Vektor(10, 30), 0, 0, 0, 0));
  c->AddElement(Line(10, 0, 20, 0));
  c->AddElement(new TK_Gerade(1, Vektor(20, 30), Vektor(20, 0), 0, 0, 0, 0));
  c->Prepare(&Loose);
  EXPECT_EQ(Chain(*c), "(0,0)-(10,0) (10,0)-(20,0) (20,0)-(20,30)");
  ASSERT_EQ(Objects.Size(), 2);
  EXPECT_EQ(Chain(*static_cast<TNC_KN*>(c->Next())), "(10,0)-(10,30)");
}

// The contours split off one contour start from the same point: each takes
// the nearest element left, the first given of equally near ones.
TEST_F(Contour, SplitContoursTakeTheNearestElementLeftInTurn) {
  // The distances from (0,0) are 30, 10, 20 and 10. The two at 10 come first in the order given,
  // then 20 and 30. Each line is turned so that its nearer end is the start.
  TNC_KN* c = Make(0, 0);
  c->AddElement(Line(30, 0, 31, 0));
  c->AddElement(Line(0, 11, 0, 10));
  c->AddElement(Line(-20, 0, -21, 0));
  c->AddElement(Line(0, -10, 0, -11));
  c->Prepare(&Loose);
  std::vector<std::string> chains;
  for (TRefNode* n = Objects.Head(); n; n = n->Next()) chains.push_back(Chain(*static_cast<TNC_KN*>(n)));
  EXPECT_EQ(chains, (std::vector<std::string>{"(0,10)-(0,11)", "(0,-10)-(0,-11)", "(-20,0)-(-21,0)",
                                              "(30,0)-(31,0)"}));
}

// Ends closer than Eps in both coordinates touch wherever they lie: a
// zigzag of many lines whose joints are 0.9 Eps apart in X and Y, given
// shuffled and partly reversed, forms one chain.
TEST_F(Contour, EndsCloserThanEpsChainWhereverTheyLie) {
  constexpr int N = 211;  // prime, so that 37 i mod N shuffles
  // Each gap is 0.9 Eps along both axes, about 1.27 Eps in a straight line. Measuring the distance
  // would reject it; only a comparison coordinate by coordinate accepts it.
  const Extended gap = 0.9L * Eps;
  std::vector<TVektor> start(N), end(N);
  for (int i = 0; i < N; ++i) {
    start[i] = Vektor(0.3731L * i + (i > 0 ? gap : 0), (i % 2 ? 5 : 0) - (i > 0 ? gap : 0));
    end[i] = Vektor(0.3731L * (i + 1), (i % 2 ? 0 : 5));
  }
  TNC_KN* c = Make(0, 0);
  for (int k = 0; k < N; ++k) {
    // Since 37 and 211 have no common factor, every index comes up exactly once. Every third line
    // is given backwards.
    const int i = 37 * k % N;
    c->AddElement(k % 3 ? Line(start[i].x, start[i].y, end[i].x, end[i].y)
                        : Line(end[i].x, end[i].y, start[i].x, start[i].y));
  }
  c->Prepare(&Loose);
  EXPECT_EQ(Objects.Size(), 1);
  EXPECT_EQ(c->ElementCount(), N);
  EXPECT_TRUE(Connected(*c));
  EXPECT_EQ(Pt(c->FirstElement()->StartPoint), "(0,0)");
}

// Elements and start points far out, beyond the usual range of a panel,
// chain like any others.
TEST_F(Contour, ElementsFarOutChainLikeAnyOthers) {
  // Ten units are still exactly representable at this size in Extended, so the coordinates below
  // can be compared for equality.
  const Extended far = 1e14L;
  TNC_KN* c = Make(far, far);
  c->AddElement(Line(0, 0, 10, 0));
  c->AddElement(Line(far + 10, far, far, far));
  c->AddElement(Line(10, 0, 10, 10));
  c->AddElement(Line(far + 10, far, far + 10, far + 10));
  c->Prepare(&Loose);
  ASSERT_EQ(Objects.Size(), 2);
  EXPECT_EQ(c->ElementCount(), 2);
  EXPECT_EQ(c->FirstElement()->StartPoint.x, far);
  EXPECT_EQ(c->LastElement()->EndPoint.y, far + 10);
  // The second contour starts from the same far position, to which (10,10) is the nearest end.
  // That is why its chain runs backwards from there to (0,0).
  EXPECT_EQ(Chain(*static_cast<TNC_KN*>(c->Next())), "(10,10)-(10,0) (10,0)-(0,0)");
}

// -------------------------------------------------------------- offsets

TEST_F(Contour, InwardOffsetOfTheSquareTrimsFourLines) {
  TNC_KN* c = Square();
  // A positive distance shifts the path to the left of its direction, which is the inside of this
  // counterclockwise square. The remaining side is 100 - 2 * 5 = 90, hence the area 8100.
  EXPECT_EQ(c->OffsetPath(5), 0);
  EXPECT_EQ(Chain(*c), "(5,5)-(95,5) (95,5)-(95,95) (95,95)-(5,95) (5,95)-(5,5)");
  EXPECT_TRUE(c->Closed);
  EXPECT_NEAR(c->Area, 8100, 1e-6);
  EXPECT_EQ(Pt(c->StartPoint), "(5,5)");
}

TEST_F(Contour, OutwardOffsetOfTheSquareBridgesTheCornersWithArcs) {
  TNC_KN* c = Square();
  c->OffsetPath(-5);
  EXPECT_EQ(Chain(*c),
            "(0,-5)-(100,-5) (100,-5)~+(105,0)@(100,0) (105,0)-(105,100) "
            "(105,100)~+(100,105)@(100,100) (100,105)-(0,105) (0,105)~+(-5,100)@(0,100) "
            "(-5,100)-(-5,0) (-5,0)~+(0,-5)@(0,0)");
  EXPECT_TRUE(c->Closed);
  EXPECT_TRUE(Connected(*c));
  // A square of side 110 whose four corners are rounded with radius 5: 12100 less (4 - Pi) * 25 is
  // about 12078.54.
  EXPECT_NEAR(c->Area, 110 * 110 - (4 - Pi) * 25, 1e-6);
  for (TRefNode* n = c->Elements.Head(); n; n = n->Next())
    if (auto* a = dynamic_cast<TK_Bogen*>(n)) {
      EXPECT_NEAR(a->Radius, 5, 1e-9);
      EXPECT_NEAR(a->Sweep, Pi05, 1e-9);
    }
}

TEST_F(Contour, OpenLOffsetToTheLeft) {
  TNC_KN* c = Make(0, 0);
  c->AddElement(Line(0, 0, 100, 0));
  c->AddElement(Line(100, 0, 100, 50));
  c->Prepare(&Loose);
  c->OffsetPath(5);
  // The lines shifted left cross at (95,5) and are cut there. The free ends are only shifted and
  // stay square to their lines.
  EXPECT_EQ(Chain(*c), "(0,5)-(95,5) (95,5)-(95,50)");
  EXPECT_FALSE(c->Closed);
}

TEST_F(Contour, OffsetBelowEpsChangesNothing) {
  TNC_KN* c = Square();
  c->OffsetPath(0.0005L);
  EXPECT_EQ(Chain(*c), "(0,0)-(100,0) (100,0)-(100,100) (100,100)-(0,100) (0,100)-(0,0)");
}

TEST_F(Contour, ElementEatenByTheOffsetIsRemoved) {
  // A step of 2 between two long lines vanishes under an offset of 5; the
  // outer corner's arc is cut back to the following line.
  TNC_KN* c = Make(0, 0);
  c->AddElement(Line(0, 0, 50, 0));
  c->AddElement(Line(50, 0, 50, 2));
  c->AddElement(Line(50, 2, 100, 2));
  c->Prepare(&Loose);
  c->OffsetPath(-5);
  // The 2 high step is shorter than the offset and disappears. The arc of radius 5 about (50,0)
  // meets the next line at y = -3, where x = 50 + sqrt(25 - 9) = 54, and so it stops there instead
  // of completing its quarter turn.
  EXPECT_EQ(Chain(*c), "(0,-5)-(50,-5) (50,-5)~+(54,-3)@(50,0) (54,-3)-(100,-3)");
}

TEST_F(Contour, PlungesFollowTheOffsetPath) {
  TNC_KN* c = Make(0, 0);
  // Start and end differ only in Z. Such an element has no direction in the plane and cannot be
  // shifted by itself, so it has to take its place from its neighbour.
  c->AddElement(new TK_Gerade(0, Vektor(0, 0, 0), Vektor(0, 0, -5), 0, 0, 0, 0));
  c->AddElement(Line(0, 0, 100, 0));
  c->AddElement(new TK_Gerade(0, Vektor(100, 0, 0), Vektor(100, 0, 5), 0, 0, 0, 0));
  c->Prepare(&Loose);
  ASSERT_EQ(c->ElementCount(), 3);
  c->OffsetPath(5);
  EXPECT_EQ(Chain(*c), "(0,5)-(0,5) (0,5)-(100,5) (100,5)-(100,5)");
  EXPECT_EQ(c->FirstElement()->EndPoint.z, -5);
  EXPECT_EQ(c->LastElement()->StartPoint.z, 0);
  EXPECT_EQ(c->LastElement()->EndPoint.z, 5);
}

TEST_F(Contour, PlungeAtACornerGoesDownWhereTheRepairedCornerIs) {
  struct Case {
    Extended D;
    const char* Expected;
  };
  const Case cases[] = {
      // Inner corner: the lines are cut back to their intersection.
      {5, "(0,5)-(95,5) (95,5)-(95,5) (95,5)-(95,50)"},
      // Outer corner: the plunge, then the arc about the corner.
      {-5, "(0,-5)-(100,-5) (100,-5)-(100,-5) (100,-5)~+(105,0)@(100,0) (105,0)-(105,50)"},
  };
  for (const Case& k : cases) {
    // Each case starts from an empty list, so contours of the case before cannot get between the
    // results.
    Objects.Clear();
    TNC_KN* c = Make(0, 0);
    c->AddElement(Line(0, 0, 100, 0));
    c->AddElement(new TK_Gerade(0, Vektor(100, 0, 0), Vektor(100, 0, -4), 0, 0, 0, 0));
    c->AddElement(Line(100, 0, 100, 50));
    c->Prepare(&Loose);
    ASSERT_EQ(c->ElementCount(), 3);
    c->OffsetPath(k.D);
    EXPECT_EQ(Chain(*c), k.Expected) << "offset " << Num(k.D);
    // Nth counts from 1, so this is the second element, the plunge. Its place in the plane changes
    // with the corner while its depth must not.
    auto* plunge = static_cast<TK_Element*>(c->Elements.Nth(2));
    EXPECT_EQ(plunge->EndPoint.z, -4);
  }
  // A plunge behind an element the offset eats goes down where the next
  // element begins.
  Objects.Clear();
  TNC_KN* c = Make(0, 0);
  c->AddElement(Line(0, 0, 50, 0));
  c->AddElement(Line(50, 0, 50, 2));
  c->AddElement(new TK_Gerade(0, Vektor(50, 2, 0), Vektor(50, 2, -4), 0, 0, 0, 0));
  c->AddElement(Line(50, 2, 100, 2));
  c->Prepare(&Loose);
  c->OffsetPath(-5);
  EXPECT_EQ(Chain(*c), "(0,-5)-(50,-5) (50,-5)~+(54,-3)@(50,0) (54,-3)-(54,-3) (54,-3)-(100,-3)");
}

// Two plunges in a row at an inner corner both go down at the repaired
// corner, never beyond the offset path.
TEST_F(Contour, EveryPlungeOfARunGoesDownAtTheRepairedCorner) {
  // With several plunges in a row, the lines on either side of the corner are not direct
  // neighbours. The corner has to be found across the whole run and every plunge moved to it.
  TNC_KN* c = Make(0, 0);
  c->AddElement(Line(0, 0, 100, 0));
  c->AddElement(new TK_Gerade(0, Vektor(100, 0, 0), Vektor(100, 0, -2), 0, 0, 0, 0));
  c->AddElement(new TK_Gerade(0, Vektor(100, 0, -2), Vektor(100, 0, -4), 0, 0, 0, 0));
  c->AddElement(Line(100, 0, 100, 100));
  c->AddElement(Line(100, 100, 0, 100));
  c->AddElement(Line(0, 100, 0, 0));
  c->Prepare(&Loose);
  ASSERT_EQ(c->ElementCount(), 6);
  c->OffsetPath(5);
  EXPECT_EQ(Chain(*c),
            "(5,5)-(95,5) (95,5)-(95,5) (95,5)-(95,5) (95,5)-(95,95) (95,95)-(5,95) (5,95)-(5,5)");
  auto* first = static_cast<TK_Element*>(c->Elements.Nth(2));
  auto* second = static_cast<TK_Element*>(c->Elements.Nth(3));
  EXPECT_EQ(first->StartPoint.z, 0);
  EXPECT_EQ(first->EndPoint.z, -2);
  EXPECT_EQ(second->StartPoint.z, -2);
  EXPECT_EQ(second->EndPoint.z, -4);
}

// An arc whose offset radius would be zero or negative is eaten like any
// other element: it is removed and its neighbours meet at their corner.
TEST_F(Contour, ArcsEatenByTheOffsetAreRemoved) {
  // Takes the centre, the start point and the sweep. The radius follows from the first two, and a
  // positive sweep is counterclockwise.
  auto arc = [](Extended CX, Extended CY, Extended SX, Extended SY, Extended Sweep) {
    return new TK_Bogen(0, Vektor(CX, CY), Vektor(SX, SY), 0, 0, Sweep, 0, 0, 0);
  };
  // Rounded rectangle 100 x 50 with corner radius 4, offset inwards by
  // the radius and by more.
  for (const Extended d : {4.0L, 5.0L}) {
    // With the offset 4 the corner radius becomes exactly 0, with 5 it would be -1. In both cases
    // the arcs go and the lines meet directly, at 5 as a rectangle from (5,5) to (95,45).
    TNC_KN* k = Make(4, 0);
    k->AddElement(Line(4, 0, 96, 0));
    k->AddElement(arc(96, 4, 96, 0, Pi / 2));
    k->AddElement(Line(100, 4, 100, 46));
    k->AddElement(arc(96, 46, 100, 46, Pi / 2));
    k->AddElement(Line(96, 50, 4, 50));
    k->AddElement(arc(4, 46, 4, 50, Pi / 2));
    k->AddElement(Line(0, 46, 0, 4));
    k->AddElement(arc(4, 4, 0, 4, Pi / 2));
    k->Prepare(&Loose);
    ASSERT_EQ(k->ElementCount(), 8);
    k->OffsetPath(d);
    EXPECT_EQ(Chain(*k), "(" + Num(d) + "," + Num(d) + ")-(" + Num(100 - d) + "," + Num(d) + ") (" +
                             Num(100 - d) + "," + Num(d) + ")-(" + Num(100 - d) + "," + Num(50 - d) +
                             ") (" + Num(100 - d) + "," + Num(50 - d) + ")-(" + Num(d) + "," +
                             Num(50 - d) + ") (" + Num(d) + "," + Num(50 - d) + ")-(" + Num(d) + "," +
                             Num(d) + ")")
        << "offset " << Num(d);
  }

  // A slot 8 wide with end arcs of radius 4, offset inwards by 5: no arc
  // of negative radius is left, and what remains is one chain.
  TNC_KN* s = Make(0, 0);
  // The sides are 8 apart and each moves inwards by 5, so they pass each other, and no valid slot
  // remains. The test therefore asks only for positive radii and a connected chain.
  s->AddElement(Line(0, 0, 100, 0));
  s->AddElement(arc(100, 4, 100, 0, Pi));
  s->AddElement(Line(100, 8, 0, 8));
  s->AddElement(arc(0, 4, 0, 8, Pi));
  s->Prepare(&Loose);
  ASSERT_EQ(s->ElementCount(), 4);
  s->OffsetPath(5);
  for (TRefNode* n = s->Elements.Head(); n; n = n->Next())
    if (auto* a = dynamic_cast<TK_Bogen*>(n)) {
      EXPECT_GT(a->Radius, 0) << Chain(*s);
    }
  EXPECT_TRUE(Connected(*s)) << Chain(*s);
  // Offset by less than the radius the arcs stay.
  TNC_KN* t = Make(0, 0);
  // The same slot with an offset of 3: the sides come to y = 3 and y = 5, and the end arcs keep
  // their centres with radius 4 - 3 = 1.
  t->AddElement(Line(0, 0, 100, 0));
  t->AddElement(arc(100, 4, 100, 0, Pi));
  t->AddElement(Line(100, 8, 0, 8));
  t->AddElement(arc(0, 4, 0, 8, Pi));
  t->Prepare(&Loose);
  t->OffsetPath(3);
  EXPECT_EQ(Chain(*t), "(0,3)-(100,3) (100,3)~+(100,5)@(100,4) (100,5)-(0,5) (0,5)~+(0,3)@(0,4)");
}

// Out and back along one line: the return line stays, joined by a half
// circle round the far side of the turning point.
TEST_F(Contour, ReversalBetweenTwoLinesIsBridgedByAHalfCircle) {
  struct Case {
    Extended D;
    Extended BackY;  // end of the return line
    const char* Expected;
  };
  const Case cases[] = {
      {5, 0, "(0,5)-(100,5) (100,5)~-(100,-5)@(100,0) (100,-5)-(20,-5)"},
      {-5, 0, "(0,-5)-(100,-5) (100,-5)~+(100,5)@(100,0) (100,5)-(20,5)"},
      // A reversal within the tolerance, not exactly half a turn.
      {5, 0.0004L, "(0,5)-(100,5) (100,5)~-(100,-5)@(100,0) (100,-5)-(20,-5)"},
  };
  for (const Case& k : cases) {
    Objects.Clear();
    TNC_KN* c = Make(0, 0);
    c->AddElement(Line(0, 0, 100, 0));
    c->AddElement(Line(100, 0, 20, k.BackY));
    c->Prepare(&Loose);
    c->OffsetPath(k.D);
    EXPECT_EQ(Chain(*c), k.Expected) << "offset " << Num(k.D);
    EXPECT_TRUE(Connected(*c));
    auto* arc = dynamic_cast<TK_Bogen*>(c->Elements.Nth(2));
    ASSERT_NE(arc, nullptr);
    // The return line of the last case misses half a turn by about 0.0004 / 80 = 5e-6, so the
    // sweep can only be compared within a tolerance of that order.
    EXPECT_NEAR(std::fabs(arc->Sweep), Pi, 1e-5);
  }
}

TEST_F(Contour, FullCircleThatNoLongerMeetsItsNeighbourKeepsTheWalkGoing) {
  struct Case {
    Extended Sweep;  // of the circle after the line
    Extended D;
  };
  // A circle turning back against the line, and one at an outer corner.
  const Case cases[] = {{-Pi2, 2}, {Pi2, 2}, {-Pi2, -2}};
  for (const Case& k : cases) {
    Objects.Clear();
    TNC_KN* c = Make(0, 0);
    c->AddElement(Line(0, 0, 50, 0));
    // Radius 10, touching the line at (50,0), where it starts and ends. Counterclockwise it leaves
    // in the line's direction; reversed it leaves against it.
    auto* circle = new TK_Kreis(0, Vektor(50, 10), Vektor(50, 0), 0, 0, 0);
    if (k.Sweep < 0) circle->Reverse();
    c->AddElement(circle);
    c->AddElement(Line(50, 0, 50, -40));
    c->Prepare(&Loose);
    ASSERT_EQ(c->ElementCount(), 3);
    c->OffsetPath(k.D);
    EXPECT_TRUE(Connected(*c)) << Chain(*c);
    int circles = 0;
    for (TRefNode* n = c->Elements.Head(); n; n = n->Next())
      if (auto* kr = dynamic_cast<TK_Kreis*>(n)) {
        ++circles;
        // The circle may get a new radius and position, but it must remain a full turn. Cutting it
        // at a neighbour would leave an arc or nothing.
        EXPECT_NEAR(std::fabs(kr->Sweep), Pi2, 1e-9);
      }
    EXPECT_EQ(circles, 1) << Chain(*c);
  }
}

TEST_F(Contour, LoneCircleIsOffsetAsAWhole) {
  TNC_KN* c = Make(10, 0);
  c->AddElement(new TK_Kreis(0, Vektor(0, 0), Vektor(10, 0), 0, 0, 0));
  c->Prepare(&Loose);
  ASSERT_TRUE(c->Closed);
  c->OffsetPath(2);
  ASSERT_EQ(c->ElementCount(), 1);
  // A circle that is its own neighbour has no corner to repair, so only its radius changes, from
  // 10 to 8.
  EXPECT_NEAR(static_cast<TK_Bogen*>(c->FirstElement())->Radius, 8, 1e-12);
  EXPECT_TRUE(c->Closed);
  EXPECT_NEAR(c->Area, Pi * 64, 1e-9);
}

TEST_F(Contour, ApplyOffsetXYFollowsTheCorrectionSide) {
  TNC_KN* c = Square();
  // Side 2 is the right of the path, outside this counterclockwise square, so the offset 5
  // enlarges it. Side 1 below is the inside.
  c->Correction = 2;
  c->ApplyOffsetXY(5);
  EXPECT_NEAR(c->Area, 110 * 110 - (4 - Pi) * 25, 1e-6);
  TNC_KN* d = Square();
  d->Correction = 1;
  d->ApplyOffsetXY(5);
  EXPECT_NEAR(d->Area, 8100, 1e-6);
}

TEST_F(Contour, BridgeArcsAskForTheContoursRotation) {
  TNC_KN* c = Square();
  c->KnOption = 1;
  c->Correction = 2;
  c->OffsetPath(-5);
  auto* arc = dynamic_cast<TK_Bogen*>(c->Elements.Nth(2));
  ASSERT_NE(arc, nullptr);
  // The arc has no source element to copy from, so it takes the rotation that option 1 and side 2
  // give for the whole contour, which is 2.
  EXPECT_EQ(arc->Option, 2);
  EXPECT_EQ(arc->Group, c);
}

// ------------------------------------------------------------- reversing

TEST_F(Contour, ReverseSwapsLeadsCorrectionAndMovesTheDepths) {
  // The path starts at depth 3 and its two lines end at 1 and 2. Read backwards it starts at 2 and
  // ends at 1 and then 3, so each depth stays at its own point instead of moving with its element.
  TNC_KN* c = Make(0, 0, 3);
  c->AddElement(Line(0, 0, 10, 0, 1));
  c->AddElement(Line(10, 0, 20, 0, 2));
  c->Prepare(&Loose);
  c->Correction = 1;
  c->LeadInType = -1;
  c->LeadInValue = 11;
  c->LeadOutType = 3;
  c->LeadOutValue = 33;
  const bool ccw = c->CounterClockwise;
  c->Reverse();
  EXPECT_EQ(Chain(*c), "(20,0)-(10,0) (10,0)-(0,0)");
  EXPECT_EQ(c->Correction, 2);
  EXPECT_EQ(c->CounterClockwise, !ccw);
  // The lead kinds change places but the signs do not: the lead-in was -1 and the lead-out 3,
  // which gives -3 and 1. The values 11 and 33 simply swap.
  EXPECT_EQ(c->LeadInType, -3);
  EXPECT_EQ(c->LeadOutType, 1);
  EXPECT_EQ(c->LeadInValue, 33);
  EXPECT_EQ(c->LeadOutValue, 11);
  EXPECT_EQ(c->FirstElement()->EndDepth, 1);
  EXPECT_EQ(c->LastElement()->EndDepth, 3);
  EXPECT_EQ(c->EndDepth, 2);
  EXPECT_EQ(Pt(c->StartPoint), "(20,0)");

  // A lead-in of 0 takes the lead-out as it is.
  TNC_KN* d = Make(0, 0);
  d->AddElement(Line(0, 0, 10, 0));
  // With no lead-in there is no sign to keep, so the lead-out -2 moves over unchanged and the new
  // lead-out is 0.
  d->LeadInType = 0;
  d->LeadOutType = -2;
  d->Reverse();
  EXPECT_EQ(d->LeadInType, -2);
  EXPECT_EQ(d->LeadOutType, 0);
}

TEST_F(Contour, ReverseOfAClosedContourKeepsTheLeads) {
  TNC_KN* c = Square();
  // In a closed contour start and end are the same point, so entry and exit stay as they are and
  // only the direction changes.
  c->LeadInType = 1;
  c->LeadOutType = 4;
  c->Reverse();
  EXPECT_EQ(c->LeadInType, 1);
  EXPECT_EQ(c->LeadOutType, 4);
  EXPECT_FALSE(c->CounterClockwise);
}

// -------------------------------------------------------- the tool search

// A machine whose selected place is the record the test sets.
class PlaceMachine : public TMachine {
public:
  TPlaceRecord Place{};
  int Selections = 0;
  // The place and face asked for are ignored. The count lets a test see that a tool was selected
  // exactly once.
  void SelectPlace(Integer, Integer) override {
    ++Selections;
    SetPlaceData(Place);
  }
};

TEST(ContourTool, RotationFollowsOptionAndCorrection) {
  struct Case {
    Integer Option, Correction, Rotation;
  };
  // Option 1 uses the side as the rotation, option 2 the opposite one. Without an option, or
  // without a side, the result is 0 and no rotation is required.
  const Case cases[] = {{1, 1, 1}, {1, 2, 2}, {2, 1, 2}, {2, 2, 1}, {0, 1, 0}, {1, -1, 0}};
  for (const Case& k : cases) {
    TNC_KN c;
    c.KnOption = k.Option;
    c.Correction = k.Correction;
    EXPECT_EQ(c.GetRotation(), k.Rotation) << k.Option << "/" << k.Correction;
  }
  PlaceMachine m;
  m.SetCheckLeftRight(true);
  TNC_KN c;
  c.KnOption = 1;
  c.Correction = 1;
  // A left-turning tool fits rotation 2 but not 1. The record is set directly, without a
  // selection, so each check sees just this tool.
  m.Place.TurnLeft = true;
  m.SetPlaceData(m.Place);
  EXPECT_FALSE(c.CheckRotation(&m));
  c.Correction = 2;
  EXPECT_TRUE(c.CheckRotation(&m));
}

TEST(ContourTool, ChecksOfToolKindDirectionDiameterAndDepth) {
  PlaceMachine m;
  TNC_KN c;
  Integer score = 0;
  EXPECT_TRUE(c.CheckToolKind(1, score));
  EXPECT_TRUE(c.CheckToolKind(3, score));
  EXPECT_EQ(score, 0);
  // A tool of kind 2 is usable at the price of one point in the score, while kinds 1 and 3 cost
  // nothing. The ramped lead-in set next turns this penalty into a refusal.
  EXPECT_TRUE(c.CheckToolKind(2, score));
  EXPECT_EQ(score, 1);
  c.LeadInType = -3;
  EXPECT_FALSE(c.CheckToolKind(2, score));
  EXPECT_FALSE(c.CheckToolKind(0, score));

  // On face 2 the directions 2 and -4 fit and 1 does not. A mismatch here is a refusal and not a
  // matter of points.
  c.SetFace(2);
  m.Place.Direction = 2;
  m.SetPlaceData(m.Place);
  EXPECT_TRUE(c.CheckDirection(&m, score));
  m.Place.Direction = -4;
  m.SetPlaceData(m.Place);
  EXPECT_TRUE(c.CheckDirection(&m, score));
  m.Place.Direction = 1;
  m.SetPlaceData(m.Place);
  EXPECT_FALSE(c.CheckDirection(&m, score));

  c.Diameter = 10;
  // A difference of 0.0005 is within tolerance, one of 2 is not. Giving the contour a tool type
  // lets the wrong diameter pass, even when the tool on the place has another type.
  m.Place.Diameter = 10.0005L;
  m.SetPlaceData(m.Place);
  EXPECT_TRUE(c.CheckDiameter(&m));
  m.Place.Diameter = 12;
  m.SetPlaceData(m.Place);
  EXPECT_FALSE(c.CheckDiameter(&m));
  c.ToolType = 5;
  EXPECT_TRUE(c.CheckDiameter(&m));
  m.Place.Tooltype = 3;
  m.SetPlaceData(m.Place);
  EXPECT_TRUE(c.CheckDiameter(&m));
  c.ToolType = 0;
  EXPECT_FALSE(c.CheckDiameter(&m));

  TNC_KN d;
  d.SetEndDepth(5);
  // The contour's own depth is 5, but this line goes to 30, more than the usable length of 20.
  // With ZOverride set the elements' depths are ignored and 5 is enough.
  d.AddElement(Line(0, 0, 10, 0, 30));
  // Clears the direction, diameter and type left by the checks above, so only the length decides.
  m.Place = TPlaceRecord{};
  m.Place.UseLength = 20;
  m.Place.Direction = 0;
  m.SetPlaceData(m.Place);
  EXPECT_FALSE(d.CheckDepth(&m));  // the deepest element counts
  d.ZOverride = 1;
  EXPECT_TRUE(d.CheckDepth(&m));
  d.ZOverride = 0;
  m.Place.Direction = -1;  // an inclined tool on face 0
  m.SetPlaceData(m.Place);
  EXPECT_TRUE(d.CheckDepth(&m));
}

// A contour that only one correction side fits.
class SideContour : public TNC_KN {
public:
  Integer Fits = 2;
  std::unique_ptr<TRefNode> Create() const override { return std::make_unique<SideContour>(); }
  // Stands in for the real tool check: exactly one tool position, on place 1, and only while the
  // contour has the fitting side. This makes visible whether the search tried the other side.
  std::unique_ptr<TToolPos> MakeToolPos(Integer PlaceIndex, TMachine*) override {
    if (Correction != Fits || PlaceIndex != 1) return nullptr;
    return NewToolPos(1, PlaceIndex, StartPoint, EndPoint, 0, 1);
  }
};

class ContourMachine : public ncbtest::DemoMachine {};

TEST_F(ContourMachine, ReversibleContourIsReversedWhenOnlyTheOtherSideFits) {
  MakeMachine();
  ASSERT_NE(m->Definition(), nullptr);
  // Side 2 is reached by reversing a contour of side 1. Side 3 is reached by neither attempt, so
  // after the second failure the contour must be turned back to its first side and direction.
  for (const Integer fits : {2, 3}) {
    SideContour c;
    c.Fits = fits;
    c.AddElement(Line(0, 0, 10, 0));
    c.AddElement(Line(10, 0, 10, 10));
    c.Correction = 1;
    c.KnOption = 1;
    c.Reversible = true;
    c.MakeToolPositions(m);
    if (fits == 2) {
      EXPECT_EQ(c.ToolPositions.Size(), 1);
      EXPECT_EQ(c.Correction, 2);
      EXPECT_EQ(Chain(c), "(10,10)-(10,0) (10,0)-(0,0)");
    } else {
      EXPECT_EQ(c.ToolPositions.Size(), 0);
      EXPECT_EQ(c.Correction, 1);
      EXPECT_EQ(Chain(c), "(0,0)-(10,0) (10,0)-(10,10)");
    }
  }
  // Not marked as reversible, so the search may not touch it even though side 2 would fit.
  SideContour fixed;
  fixed.AddElement(Line(0, 0, 10, 0));
  fixed.Correction = 1;
  fixed.KnOption = 1;
  fixed.MakeToolPositions(m);
  EXPECT_EQ(fixed.Correction, 1);
  EXPECT_EQ(fixed.ToolPositions.Size(), 0);
}

TEST_F(ContourMachine, WriteHandsThePartCodeAndTheContourToThePostProcessor) {
  MakeMachine();
  TNC_KN c;
  c.AddElement(Line(0, 0, 10, 0));
  c.PartCode = 4;
  c.Write(m);
  EXPECT_EQ(m->ContourPart(), 4);
  ASSERT_FALSE(m->Log.empty());
  EXPECT_EQ(m->Log.front(), "WriteContour");
}

TEST_F(ContourMachine, DiameterMismatchCostsOnePoint) {
  MakeMachine();
  // The demo machine's one cutter has 20 mm.
  for (const Extended dia : {20.0L, 12.0L}) {
    TNC_KN c;
    c.AddElement(Line(0, 0, 10, 0));
    c.Diameter = dia;
    // With a tool type the diameter is a preference: the 12 contour still gets the 20 cutter, one
    // point worse.
    c.ToolType = 1;
    c.MakeToolPositions(m);
    ASSERT_EQ(c.ToolPositions.Size(), 1);
    EXPECT_EQ(c.FirstToolPos()->Score, dia == 20 ? 0 : 1);
  }
  // Without a tool type only the equal diameter passes.
  TNC_KN d;
  d.AddElement(Line(0, 0, 10, 0));
  d.Diameter = 12;
  d.MakeToolPositions(m);
  EXPECT_EQ(d.ToolPositions.Size(), 0);
  // The search keeps the most serious reason for refusal, so a caller can say why no tool was
  // found.
  EXPECT_GE(d.WorstError, 4);
}

// ------------------------------------------------------ choosing the tool

class SelectTool : public Contour {
protected:
  // Each call adds a new square to the list. That matters because selecting a tool changes the
  // contour itself, so it cannot be used for a second selection.
  TNC_KN* Ready(Integer Correction) {
    TNC_KN* c = Square();
    c->Correction = Correction;
    c->AddToolPos(c->NewToolPos(1, 1, NullVektor, NullVektor, 0, 1));
    c->SetCurrentToolPos(c->FirstToolPos());
    return c;
  }
  // The switch is global and would otherwise stay on for tests that expect the plain radius
  // offset.
  void TearDown() override { NewCAxisHandling = false; }
  PlaceMachine m;
};

TEST_F(SelectTool, RadiusOffsetUnlessTheControlCorrects) {
  m.Place.Diameter = 10;
  m.Place.Direction = 0;
  TNC_KN* c = Ready(1);
  c->SelectTool(&m);
  EXPECT_EQ(m.Selections, 1);
  EXPECT_NEAR(c->Area, 8100, 1e-6);

  // The control now applies the radius itself. Shifting the path here as well would count the tool
  // radius twice.
  m.SetUseCorrection(true);
  TNC_KN* d = Ready(2);
  d->SelectTool(&m);
  EXPECT_NEAR(d->Area, 10000, 1e-6);

  m.SetUseCorrection(false);
  for (Integer corr : {0, -1}) {
    TNC_KN* e = Ready(corr);
    e->SelectTool(&m);
    EXPECT_NEAR(e->Area, 10000, 1e-6);
  }
}

TEST_F(SelectTool, InclinedToolOffsetsBySlantedLengthEvenWhenTheControlCorrects) {
  m.SetUseCorrection(true);
  m.Place.Direction = -1;
  m.Place.Length = 8;
  // Only the part in the plane counts: sqrt(9 + 16) = 5. With the length 8 and the cosine of 60
  // degrees this gives (5 + 8) / 2 = 6.5 to the right on both sides, so the width grows from 100
  // to 113.
  m.Place.Correction = Vektor(3, 4, 9);  // 5 in XY
  m.Place.Neigung = 60;                 // cos 0.5: (5 + 8) / 2
  TNC_KN* c = Ready(2);
  c->SelectTool(&m);
  EXPECT_NEAR(c->BoxMax.x - c->BoxMin.x, 113, 1e-6);
}

TEST_F(SelectTool, CAxisOffsetTurnsSidesAtAReversal) {
  NewCAxisHandling = true;
  m.Place.Direction = -1;
  m.Place.Length = 5;
  TNC_KN* c = Make(0, 0);
  // Out and back on one line. Here the return leg changes to the other side, so both legs lie at y
  // = 5 and no half circle is added, unlike with the plain path offset. The part code of each
  // element records its side.
  c->AddElement(Line(0, 0, 100, 0));
  c->AddElement(Line(100, 0, 0, 0));
  c->Prepare(&Loose);
  c->Correction = 1;
  c->AddToolPos(c->NewToolPos(1, 1, NullVektor, NullVektor, 0, 1));
  c->SetCurrentToolPos(c->FirstToolPos());
  c->SelectTool(&m);
  EXPECT_EQ(Chain(*c), "(0,5)-(100,5) (100,5)-(0,5)");
  EXPECT_EQ(c->FirstElement()->PartCode, 1);
  EXPECT_EQ(c->LastElement()->PartCode, 2);

  // A turn that misses half a turn by 0.05 degree still counts as one.
  TNC_KN* d = Make(0, 0);
  d->AddElement(Line(0, 0, 100, 0));
  d->AddElement(Line(100, 0, 0, 100 * std::tan(0.05L * GradPi)));
  d->Prepare(&Loose);
  d->Correction = 1;
  d->AddToolPos(d->NewToolPos(1, 1, NullVektor, NullVektor, 0, 1));
  d->SetCurrentToolPos(d->FirstToolPos());
  d->SelectTool(&m);
  EXPECT_EQ(d->ElementCount(), 2) << Chain(*d);
  EXPECT_TRUE(Connected(*d));
  EXPECT_EQ(d->LastElement()->PartCode, 2);
  // The return line rises by 100 * tan(0.05 degree), about 0.087, on top of the offset of 5.
  EXPECT_NEAR(d->LastElement()->EndPoint.y, 5.087, 0.001);
}

TEST_F(SelectTool, CAxisOffsetNeedsACorrectionSide) {
  // Makes the protected offset callable, because SelectTool would not reach it with a contour that
  // has no side.
  struct Probe : TNC_KN {
    using TNC_KN::CAxisOffset;
  };
  Probe c;
  c.AddElement(Line(0, 0, 10, 0));
  c.Correction = -1;
  EXPECT_THROW(c.CAxisOffset(5), EAssertionFailed);
  // The small distance is tested before the side, so a contour without one passes when there is
  // nothing to shift.
  c.CAxisOffset(0.0001L);  // too small to matter: no check
}

TEST_F(SelectTool, VToolRisesIntoTheCornersOfItsSide) {
  // At 45 degrees the tool moves sideways as far as it rises. From depth 5 it therefore goes 5
  // along both axes, from (100,0) to (105,-5), and comes back down to the corner before the next
  // line starts.
  m.Place.EdgeAngle = 45;
  TNC_KN* c = Make(0, 0, 5);
  c->AddElement(Line(0, 0, 100, 0, 5));
  c->AddElement(Line(100, 0, 100, 100, 5));
  c->AddElement(Line(100, 100, 0, 100, 5));
  c->Prepare(&Loose);
  c->Correction = 1;
  c->AddToolPos(c->NewToolPos(1, 1, NullVektor, NullVektor, 0, 1));
  c->SetCurrentToolPos(c->FirstToolPos());
  c->SelectTool(&m);
  EXPECT_EQ(Chain(*c),
            "(0,0)-(100,0) (100,0)-(105,-5) (105,-5)-(100,0) (100,0)-(100,100) "
            "(100,100)-(105,105) (105,105)-(100,100) (100,100)-(0,100)");
  auto* rise = static_cast<TK_Element*>(c->Elements.Nth(2));
  EXPECT_EQ(rise->StartDepth, 5);
  EXPECT_EQ(rise->EndDepth, 0);

  // With an overlap the ends are cut back and linked at the surface.
  m.Place.EdgeOverlap = 2;
  TNC_KN* d = Make(0, 0, 5);
  d->AddElement(Line(0, 0, 100, 0, 5));
  d->AddElement(Line(100, 0, 100, 100, 5));
  d->Prepare(&Loose);
  d->Correction = 1;
  d->AddToolPos(d->NewToolPos(1, 1, NullVektor, NullVektor, 0, 1));
  d->SetCurrentToolPos(d->FirstToolPos());
  d->SelectTool(&m);
  EXPECT_EQ(d->ElementCount(), 5) << Chain(*d);
  // Half the overlap divided by the sine of 45 degrees, about 1.414, is taken from each line at
  // the corner. The five elements are the shortened line, the rise, the link, the plunge and the
  // second shortened line.
  const Extended l = 1 / std::sin(Pi / 4);
  EXPECT_NEAR(d->FirstElement()->EndPoint.x, 100 - l, 1e-9);
  EXPECT_NEAR(d->LastElement()->StartPoint.y, l, 1e-9);

  // An overlap longer than the element before the corner cuts it back to
  // its start, never past it; the element after it is cut back at most to
  // its end.
  m.Place.EdgeOverlap = 10;  // 7.07 along each element
  TNC_KN* s = Make(0, 0, 5);
  s->AddElement(Line(0, 0, 3, 0, 5));
  s->AddElement(Line(3, 0, 3, 4, 5));
  s->AddElement(Line(3, 4, 0, 4, 5));
  s->Prepare(&Loose);
  s->Correction = 1;
  s->AddToolPos(s->NewToolPos(1, 1, NullVektor, NullVektor, 0, 1));
  s->SetCurrentToolPos(s->FirstToolPos());
  s->SelectTool(&m);
  // The first line is cut back to its start, the second to its end (it is
  // shorter than the overlap too); the rise, link and plunge join them.
  EXPECT_EQ(Chain(*s), "(0,0)-(0,0) (0,0)-(5,-5) (5,-5)-(8,-1) (8,-1)-(3,4) (3,4)-(3,4) (3,4)-(0,4)");
  // Back to the moderate overlap, so the cases below are not affected by elements being cut back
  // completely.
  m.Place.EdgeOverlap = 2;

  // Turning away from the tool side, or turning back fully, leaves the
  // corner as it is.
  for (const Extended y : {-100.0L, 0.0L}) {
    TNC_KN* e = Make(0, 0, 5);
    e->AddElement(Line(0, 0, 100, 0, 5));
    // For y = -100 the path turns right, away from side 1. For y = 0 it runs back to the start, a
    // full reversal.
    e->AddElement(Line(100, 0, y == 0 ? 0 : 100, y, 5));
    e->Prepare(&Loose);
    e->Correction = 1;
    e->AddToolPos(e->NewToolPos(1, 1, NullVektor, NullVektor, 0, 1));
    e->SetCurrentToolPos(e->FirstToolPos());
    e->SelectTool(&m);
    EXPECT_EQ(e->ElementCount(), 2) << Chain(*e);
  }
}

// ------------------------------------------------- multi-tool and compare

TEST_F(Contour, MultiToolEntryChangesFlagsDepthFeedAndSide) {
  TNC_KN* c = Square();
  c->Correction = 1;
  TMultiTool entry;
  entry.Stop0 = 1;
  entry.Stop1 = 0;
  // Any other state than leave as it is fixes the depth: the contour gets ZOverride 1, and the 7
  // goes to its elements as well, since they carry depths of their own.
  entry.ZOverride = 2;
  entry.FixedZ = 7;
  entry.Feed = 12;
  entry.Correction = -2;
  // Set beforehand so that the entry's 0 has something to clear and is told apart from leaving the
  // flag alone.
  c->Stop1 = true;
  c->ApplyMultiTool(entry);
  EXPECT_TRUE(c->Stop0);
  EXPECT_FALSE(c->Stop1);
  EXPECT_EQ(c->ZOverride, 1);
  EXPECT_EQ(c->EndDepth, 7);
  EXPECT_EQ(c->Correction, 2);
  for (TRefNode* n = c->Elements.Head(); n; n = n->Next()) {
    auto* e = static_cast<TK_Element*>(n);
    EXPECT_EQ(e->EndDepth, 7);
    EXPECT_EQ(e->Feed, 12);
  }

  TNC_KN* d = Square();
  d->Correction = 2;
  TMultiTool keep;  // every value "leave as it is"
  keep.Reverse = true;
  keep.OffsetXY = 5;  // inwards for the right side after the reversal
  d->ApplyMultiTool(keep);
  EXPECT_EQ(d->Correction, 1);
  EXPECT_FALSE(d->CounterClockwise);
  // After the reversal the square runs clockwise with side 1, and its left is the outside. The
  // offset of 5 therefore enlarges it, to about 12078.54.
  EXPECT_NEAR(d->Area, 110 * 110 - (4 - Pi) * 25, 1e-6);
}

TEST_F(Contour, CompareObjectLooksAtCorrectionCountAndElements) {
  TNC_KN* a = Square();
  std::unique_ptr<TNC_Obj> b = a->Copy();
  EXPECT_EQ(a->CompareObject(b.get()), 0);
  auto* kb = static_cast<TNC_KN*>(b.get());
  EXPECT_EQ(kb->ElementCount(), 4);
  EXPECT_TRUE(kb->Closed);
  kb->Correction = 2;
  // The result has a sign, as for sorting: -1 when the other contour has the higher correction,
  // and 1 below when it has fewer elements. The correction is restored in between so that only the
  // count differs there.
  EXPECT_EQ(a->CompareObject(b.get()), -1);
  kb->Correction = a->Correction;
  kb->Elements.Delete(kb->LastElement());
  EXPECT_EQ(a->CompareObject(b.get()), 1);
  EXPECT_THROW(a->CompareObject(nullptr), EAssertionFailed);
}

// ---------------------------------------------------------- the builder

TEST(ContourBuilder, ContourStartRecordMakesAContourWithItsSettings) {
  // The registry of kinds is global, so it is emptied first and again after the records are read.
  // The kinds are needed only while records are turned into objects.
  ClearNcKinds();
  RegisterNcContourKinds();
  RegisterNcElementKinds();
  TxNcGen gen;
  TxParRec start;
  start.Kind = pkContourStart;
  start.P0 = Vektor(0, 0);
  start.Feed = 4;
  start.ToolType = 9;
  start.Depth = 6;
  start.Correct = 2;
  start.LeadInType = -2;
  start.LeadInValue = 15;
  start.LeadOutType = 3;
  start.LeadOutValue = 20;
  start.Diameter = 12;
  start.Flags = pfPocket | pfStop1 | pfReversible;
  start.KnOption = 1;
  start.ZOverride = 1;
  gen.AddRecord(start);
  TxParRec line;
  line.Kind = pkLine;
  // Given from the far end to the start, so the chain can only come out right if preparing the
  // workpiece turns the line round.
  line.P0 = Vektor(10, 0);
  line.P1 = Vektor(0, 0);
  gen.AddRecord(line);
  TxParRec end;
  end.Kind = pkContourEnd;
  gen.AddRecord(end);
  ClearNcKinds();

  auto* c = dynamic_cast<TNC_KN*>(gen.WorkPiece()->FirstObj());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->KindIndex, 5);
  EXPECT_EQ(c->Feed, 4);
  EXPECT_EQ(c->ToolType, 9);
  EXPECT_EQ(c->EndDepth, 6);
  EXPECT_EQ(c->Correction, 2);
  EXPECT_EQ(c->LeadInType, -2);
  EXPECT_EQ(c->LeadInValue, 15);
  EXPECT_EQ(c->LeadOutType, 3);
  EXPECT_EQ(c->LeadOutValue, 20);
  EXPECT_EQ(c->Diameter, 12);
  EXPECT_TRUE(c->Pocket);
  EXPECT_FALSE(c->Stop0);
  EXPECT_TRUE(c->Stop1);
  EXPECT_TRUE(c->Reversible);
  EXPECT_EQ(c->KnOption, 1);
  EXPECT_EQ(c->ZOverride, 1);
  // A contour counts as removable until preparation finds elements for it. This protects the
  // output from a contour start with nothing behind it.
  EXPECT_TRUE(c->Remove);
  EXPECT_EQ(c->ElementCount(), 1);

  gen.WorkPiece()->Prepare();
  ASSERT_EQ(gen.WorkPiece()->ObjectCount(), 1);
  EXPECT_FALSE(c->Remove);
  EXPECT_EQ(Chain(*c), "(0,0)-(10,0)");
  // The line record gave no depth. Because ZOverride is set, the contour's 6 replaces the
  // element's own value.
  EXPECT_EQ(c->FirstElement()->EndDepth, 6);  // the contour's depth overrides
}

}  // namespace
}  // namespace kl
