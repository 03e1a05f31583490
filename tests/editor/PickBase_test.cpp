// The handler chain: the snap modes as a line tool receives its first point,
// the fall-backs, the ortho constraint and the life of a tool.
#include "editor/PickBase.h"

#include <gtest/gtest.h>
#include "ToolFixture.h"

namespace kl::test {
namespace {

// The tool hands its input to a child handler, and the snap mode lives there. A snap that has
// delivered its point returns the child to modDirect and moves the tool on by one step, so the
// tests watch both.
class SnapTest : public ToolTest {
protected:
  // A line tool whose current point is (10,10).
  void SetUp() override {
    ToolTest::SetUp();
    Make(conLine2P);
    Tool->SetLastPoint(Vektor(10, 10));
  }
  Integer PointMode() { return Tool->Child()->Mode(); }
};

// Relative input adds to the current point: (10,10) and (1,2) give (11,12). Polar input does too:
// length 5 at 90 degrees gives (10,15). Absolute input ignores the current point, and modAkt
// delivers it without opening a window, marked by Kind -1.
TEST_F(SnapTest, TypedCoordinatesStartAtTheCurrentPoint) {
  struct Case {
    Integer Mode;
    TVektor Typed;
    Integer Kind;
    Extended X, Y;
  } Cases[] = {
      {modRel, Vektor(1, 2), ciRelative, 11, 12},
      // Length first, then the angle in degrees.
      {modPol, Vektor(5, 90), ciPolar, 10, 15},
      {modAbs, Vektor(7, 8), ciAbsolute, 7, 8},
      {modAkt, Vektor(0, 0), -1, 10, 10},
  };
  for (const Case& C : Cases) {
    // A new tool for each case, because a delivered point leaves the old one at step 1.
    Make(conLine2P);
    Tool->SetLastPoint(Vektor(10, 10));
    Kinds.clear();
    // The answer must be ready before ChangeMode, which asks for the coordinates and delivers the
    // point itself, without a click.
    Coords = {C.Typed};
    Tool->ChangeMode(C.Mode);
    EXPECT_EQ(Tool->Step(), 1) << C.Mode;
    EXPECT_TRUE(Near(Point(1), C.X, C.Y)) << C.Mode;
    EXPECT_EQ(PointMode(), modDirect) << C.Mode;
    if (C.Kind >= 0) {
      EXPECT_EQ(Kinds, std::vector<Integer>{C.Kind}) << C.Mode;
    } else {
      EXPECT_TRUE(Kinds.empty());
    }
  }
}

// The first click is only remembered, so the step stays 0. The second gives the mean of both: (0 +
// 10) / 2 = 5 and (0 + 20) / 2 = 10.
TEST_F(SnapTest, MiddleOfTwoClicks) {
  Tool->ChangeMode(modMid);
  Tool->Click(Vektor(0, 0));
  EXPECT_EQ(PointMode(), modMid2);
  EXPECT_EQ(Tool->Step(), 0);
  Tool->Click(Vektor(10, 20));
  EXPECT_EQ(Tool->Step(), 1);
  EXPECT_TRUE(Near(Point(1), 5, 10));
  EXPECT_EQ(PointMode(), modDirect);
}

TEST_F(SnapTest, NewCurrentPointDeliversNothingAndMovesTheBase) {
  Tool->ChangeMode(modNew);
  Tool->Click(Vektor(3, 4));
  EXPECT_EQ(Tool->Step(), 0);
  EXPECT_EQ(PointMode(), modDirect);
  // Shows the moved base: (3,4) plus (1,1) is (4,5), where the old base would give (11,11).
  Coords = {Vektor(1, 1)};
  Tool->ChangeMode(modRel);
  EXPECT_EQ(Tool->Step(), 1);
  EXPECT_TRUE(Near(Point(1), 4, 5));
}

TEST_F(SnapTest, EndPointIsTheNearerEndOfThePickedLine) {
  AddLine(Vektor(0, 0), Vektor(100, 0));
  Tool->ChangeMode(modEnd);
  EXPECT_EQ(PointMode(), modEnd);
  // This click lies 10 from the end at x = 100 and 90 from the other. It selects both the line and
  // its end.
  Tool->Click(Vektor(90, 1));
  EXPECT_EQ(Tool->Step(), 1);
  EXPECT_TRUE(Near(Point(1), 100, 0));
  EXPECT_EQ(PointMode(), modDirect);
  // The object picker below the handler is gone once the point is delivered.
  EXPECT_EQ(Tool->Child()->Child(), nullptr);
}

TEST_F(SnapTest, CentreOfThePickedLine) {
  AddLine(Vektor(0, 0), Vektor(100, 0));
  Tool->ChangeMode(modCenter);
  Tool->Click(Vektor(20, 1));
  EXPECT_TRUE(Near(Point(1), 50, 0));
}

// The clicks choose the lines and do not enter the result: y = 0 and x = 60 meet at (60,0), though
// the second click was at (61,8).
TEST_F(SnapTest, IntersectionNeedsTwoPicks) {
  AddLine(Vektor(0, 0), Vektor(100, 0));
  AddLine(Vektor(60, -10), Vektor(60, 10));
  Tool->ChangeMode(modIntersect);
  Tool->Click(Vektor(20, 1));
  EXPECT_EQ(PointMode(), modIntersect2);
  EXPECT_EQ(Tool->Step(), 0);
  Tool->Click(Vektor(61, 8));
  EXPECT_EQ(Tool->Step(), 1);
  EXPECT_TRUE(Near(Point(1), 60, 0));
  EXPECT_EQ(PointMode(), modDirect);
}

// Parallel lines have no common point. The failure gives one message and no point, and the handler
// keeps waiting in the state reached after the first pick.
TEST_F(SnapTest, NoIntersectionIsShownAndTheModeStays) {
  AddLine(Vektor(0, 0), Vektor(100, 0));
  AddLine(Vektor(0, 10), Vektor(100, 10));
  Tool->ChangeMode(modIntersect);
  Tool->Click(Vektor(20, 1));
  Tool->Click(Vektor(20, 11));
  EXPECT_EQ(Tool->Step(), 0);
  EXPECT_EQ(Messages.size(), 1u);
  EXPECT_EQ(PointMode(), modIntersect2);
}

// The foot is dropped from the point just delivered, (30,40), giving (30,0). The click at x = 70
// merely picks the line, and the fixture's (10,10) no longer counts.
TEST_F(SnapTest, PerpendicularFootFromTheLastDeliveredPoint) {
  AddLine(Vektor(0, 0), Vektor(100, 0));
  Tool->Click(Vektor(30, 40));  // point 1; the handler's point
  Tool->ChangeMode(modLot);
  Tool->Click(Vektor(70, 1));
  EXPECT_EQ(Items<TItemLine>().size(), 2u);
  const TItemLine* L = Items<TItemLine>().back();
  EXPECT_TRUE(Near(L->P0()->Ref(), 30, 40));
  EXPECT_TRUE(Near(L->P1()->Ref(), 30, 0));
}

// An empty Coords stands for a cancelled window. Since no point is delivered, the same tool can
// serve all three modes.
TEST_F(SnapTest, CancelledWindowReturnsToDirectWithoutPoint) {
  for (Integer M : {modRel, modAbs, modPol}) {
    Coords.clear();
    Tool->ChangeMode(M);
    EXPECT_EQ(Tool->Step(), 0) << M;
    EXPECT_EQ(PointMode(), modDirect) << M;
  }
}

TEST_F(SnapTest, ClickOnNothingFallsBackSilently) {
  AddLine(Vektor(0, 0), Vektor(100, 0));
  Tool->ChangeMode(modEnd);
  // Cleared after the mode change, so that what follows records the fall-back alone.
  Modes.clear();
  Tool->Click(Vektor(50, 50));
  EXPECT_EQ(PointMode(), modDirect);
  EXPECT_EQ(Tool->Step(), 0);
  EXPECT_EQ(Modes, std::vector<Integer>{modDirect});
  EXPECT_TRUE(Messages.empty());
  // The tool goes on as before.
  Tool->Click(Vektor(1, 2));
  EXPECT_EQ(Tool->Step(), 1);
}

// The awaited object now answers the new question: the click at (10,1) gives the centre (50,0),
// not the near end (0,0). Picker is checked before the change and not used after it.
TEST_F(SnapTest, ModeChangeWhileAnObjectIsAwaitedReplacesThePicker) {
  AddLine(Vektor(0, 0), Vektor(100, 0));
  Tool->ChangeMode(modEnd);
  TPickBase* Picker = Tool->Child()->Child();
  ASSERT_NE(Picker, nullptr);
  Tool->ChangeMode(modCenter);
  EXPECT_EQ(PointMode(), modCenter);
  Tool->Click(Vektor(10, 1));
  EXPECT_TRUE(Near(Point(1), 50, 0));
}

// A line has no answer for the tangent mode. Unlike a click on nothing, this is reported with a
// message.
TEST_F(SnapTest, ObjectQuestionTheElementCannotAnswerIsShown) {
  AddLine(Vektor(0, 0), Vektor(100, 0));
  Tool->ChangeMode(modTangent);
  Tool->Click(Vektor(50, 1));
  EXPECT_EQ(Tool->Step(), 0);
  EXPECT_EQ(Messages.size(), 1u);
}

class OrthoTest : public ToolTest {};

// The larger distance from the first point wins and the other coordinate is taken from that point,
// so (3,10) becomes (0,10). On a tie, as with (5,5), the line goes horizontal. Constrain changes
// its argument in place.
TEST_F(OrthoTest, KeepsTheLineHorizontalOrVertical) {
  struct Case {
    TVektor In;
    Extended X, Y;
  } Cases[] = {{Vektor(10, 3), 10, 0}, {Vektor(3, 10), 0, 10}, {Vektor(5, 5), 5, 0}};
  for (const Case& C : Cases) {
    Make(conLine2P);
    Tool->Click(Vektor(0, 0));
    Tool->Ortho = true;
    TVektor P = C.In;
    Tool->Constrain(P);
    EXPECT_TRUE(Near(P, C.X, C.Y));
  }
}

// Without a first point there is nothing to align to, so step 0 leaves P alone even with Ortho on.
// The last click shows that the constraint also reaches the finished line: (100,7) is stored as
// (100,0).
TEST_F(OrthoTest, OnlyWithOrthoAndAfterTheFirstPoint) {
  Make(conLine2P);
  Tool->Ortho = true;
  TVektor P = Vektor(10, 3);
  Tool->Constrain(P);  // step 0
  EXPECT_TRUE(Near(P, 10, 3));
  Tool->Click(Vektor(0, 0));
  Tool->Ortho = false;
  Tool->Constrain(P);
  EXPECT_TRUE(Near(P, 10, 3));
  Tool->Ortho = true;
  Tool->Click(Vektor(100, 7));
  ASSERT_EQ(Items<TItemLine>().size(), 1u);
  EXPECT_TRUE(Near(Items<TItemLine>()[0]->P1()->Ref(), 100, 0));
}

class ToolLifeTest : public ToolTest {};

TEST_F(ToolLifeTest, FactoryKnowsTheToolTypes) {
  for (Integer T = 0; T <= 19; ++T) {
    auto C = CreateConstructor(nullptr, T);
    // The gaps at 0, 6, 7 and from 15 on must give null, not an exception.
    const bool Known = T == 1 || T == 2 || T == 3 || T == 4 || T == 5 || (T >= 8 && T <= 14);
    EXPECT_EQ(C != nullptr, Known) << T;
  }
  auto T1 = CreateConstructor(nullptr, conTrim1);
  auto T2 = CreateConstructor(nullptr, conTrim2);
  // Both trim types share one class and differ in this flag. A cast to a reference throws if the
  // class is wrong.
  EXPECT_FALSE(dynamic_cast<TTrimConstructor&>(*T1).TrimBoth);
  EXPECT_TRUE(dynamic_cast<TTrimConstructor&>(*T2).TrimBoth);
  // A new tool already has the child for its first input: a point for conVB, an object for
  // conFillet.
  EXPECT_EQ(dynamic_cast<TPickPoint*>(CreateConstructor(nullptr, conVB)->Child()) != nullptr, true);
  EXPECT_EQ(dynamic_cast<TPickObject*>(CreateConstructor(nullptr, conFillet)->Child()) != nullptr,
            true);
}

TEST_F(ToolLifeTest, PromptsFollowTheSteps) {
  Make(conLine2P);
  std::string T;
  Tool->GetPromptText(0, T);
  EXPECT_EQ(T, "con_line_start_point");  // no language file: the key
  Tool->Click(Vektor(0, 0));
  EXPECT_EQ(Prompt, "con_line_end_point");
  // T still holds the earlier key, so a step without a prompt has to overwrite it with empty text.
  Tool->GetPromptText(2, T);
  EXPECT_EQ(T, "");
  Tool->Click(Vektor(1, 0));
  // The second click completes the line and the tool starts over, so the prompt is the first one
  // again.
  EXPECT_EQ(Prompt, "con_line_start_point");
}

// The window outlives the tool, so its hook has to go when the tool does. Modes is emptied first
// to show that ending reports mode 0 exactly once.
TEST_F(ToolLifeTest, EndingAToolResetsCursorPromptAndWindowHook) {
  Make(conLine2P);
  TAktuell& W = Window(TAktuellKind::KonEl);
  EXPECT_TRUE(static_cast<bool>(W.OnEvaluate));
  Modes.clear();
  Tool.reset();
  EXPECT_EQ(Modes, std::vector<Integer>{0});
  EXPECT_EQ(Prompt, "");
  EXPECT_FALSE(static_cast<bool>(W.OnEvaluate));
}

// Index 3 is valid even for a tool that takes two points; outside 1 to 3 the call throws instead
// of returning null.
TEST_F(ToolLifeTest, PointReferencesAreOneToThree) {
  Make(conLine2P);
  EXPECT_NE(Tool->GetPointRef(3), nullptr);
  EXPECT_THROW(Tool->GetPointRef(0), ERangeError);
  EXPECT_THROW(Tool->GetPointRef(4), ERangeError);
}

}  // namespace
}  // namespace kl::test
