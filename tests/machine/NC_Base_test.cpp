#include "machine/NC_Base.h"

#include <gtest/gtest.h>

#include "machine/MultiTool.h"
#include "tests/machine/NcTestSupport.h"
#include "tests/support/SmallStack.h"

namespace kl {
namespace {

using ncbtest::AddPos;
using ncbtest::DemoMachine;
using ncbtest::TTestOp;

std::vector<std::pair<int, int>> PlacesAndScores(const TNC_Obj& O) {
  std::vector<std::pair<int, int>> r;
  for (TRefNode* n = O.ToolPositions.Head(); n; n = n->Next()) {
    auto* p = static_cast<TToolPos*>(n);
    r.emplace_back(p->PlaceNr, p->Score);
  }
  return r;
}

// ------------------------------------------------ tool positions on the demo

class ToolPositions : public DemoMachine {
protected:
  void SetUp() override { MakeMachine(); }

  // A drilling of diameter 8 at (1000, 500) on the top face, 10 deep.
  static std::unique_ptr<TTestOp> Drilling() {
    auto o = std::make_unique<TTestOp>(true);
    o->Init(TVektor{1000, 500, 0}, 100, 10, 0);
    o->Diameter = 8;
    o->CompareDiameters = true;
    return o;
  }
};

TEST_F(ToolPositions, ScoresAndWorstErrorOfEveryPlace) {
  // Places 1-4 hold drills of 8 (score 2 for an untyped operation), 5 and 6
  // drills of 5 and 35, 7-10 the horizontal block, 11 a router of 20 and 12
  // a saw turned to face 2.
  struct Case {
    const char* what;
    Integer toolType;
    Extended diameter, depth;
    TVektor at;
    bool compareDiameters;
    std::vector<std::pair<int, int>> positions;
    Integer worst;
  };
  const std::vector<Case> cases = {
      {"diameter 8", 0, 8, 10, {1000, 500, 0}, true, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}, 4},
      {"no diameter test", 0, 8, 10, {1000, 500, 0}, false,
       {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {11, 2}}, 2},
      {"too deep for the drills", 0, 8, 60, {1000, 500, 0}, true, {}, 11},
      {"too deep for the 35 mm drill", 0, 35, 40, {1000, 500, 0}, true, {}, 11},
      {"no diameter, no type", 0, 0, 10, {1000, 500, 0}, false, {}, 1},
      {"tool type 1", 1, 20, 10, {1000, 500, 0}, true, {{11, 0}}, 1},
      {"out of reach in X", 0, 8, 10, {3900, 500, 0}, true, {}, 8},
      {"below the reach in X", 0, 8, 10, {100, 500, 0}, true, {}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTestOp o(true);
    o.Init(c.at, 100, c.depth, c.toolType);
    o.Diameter = c.diameter;
    o.CompareDiameters = c.compareDiameters;
    o.MakeToolPositions(m);
    EXPECT_EQ(PlacesAndScores(o), c.positions);
    EXPECT_EQ(o.WorstError, c.worst);
  }
}

TEST_F(ToolPositions, PositionsCarryTheReachTestPointsAndTheObjectsValues) {
  auto o = Drilling();
  o->Priority = 3;
  o->Feed = 80;
  o->MakeToolPositions(m);
  ASSERT_EQ(o->ToolPositions.Size(), 4);
  auto* p = o->FirstToolPos();
  EXPECT_EQ(p->Owner, o.get());
  EXPECT_EQ(p->HeadNr, 1);
  EXPECT_EQ(p->OrderHeadNr, 1);
  EXPECT_EQ(p->Feed, 80);
  EXPECT_EQ(p->OrderKey, o->OrderKey);
  EXPECT_EQ(o->OrderKey, 2 + 300);
  EXPECT_TRUE(p->PlaceSet.test(1));
  EXPECT_EQ(p->PlaceSet.count(), 1u);
  EXPECT_EQ(p->EndDepth, 10);
  // Machine coordinates: the drill of place 2 sits 32 mm right of place 1,
  // so its head position lies 32 mm further left.
  auto* p2 = static_cast<TToolPos*>(p->Next());
  EXPECT_NEAR(static_cast<double>(p->StartPoint.x - p2->StartPoint.x), 32.0, 1e-9);
  EXPECT_FALSE(p->Selectable);
  EXPECT_EQ(o->CurrentToolPos, nullptr);
}

TEST_F(ToolPositions, LeftRightCheckRefusesPlacesOfTheWrongTurn) {
  m->SetCheckLeftRight(true);
  auto o = Drilling();
  o->Rotation = 2;  // needs a tool that turns left: places 2 and 4
  o->MakeToolPositions(m);
  EXPECT_EQ(PlacesAndScores(*o), (std::vector<std::pair<int, int>>{{2, 2}, {4, 2}}));
  EXPECT_EQ(o->WorstError, 4);
  o->ToolPositions.Clear();
  o->Rotation = 1;
  o->Diameter = 35;  // place 6 turns left
  o->EndDepth = 30;
  o->MakeToolPositions(m);
  EXPECT_TRUE(PlacesAndScores(*o).empty());
  EXPECT_EQ(o->WorstError, 4);
}

TEST_F(ToolPositions, SideFacesAcceptTurningPlacesWithAPenalty) {
  // Place 9 points at face 2; the saw of place 12 points at face 2 too but
  // turns with the C axis (negative direction), so it serves the other
  // side faces for one point more.
  TTestOp o;
  o.SetFace(2);
  Integer score = 0;
  m->SetPlaceData(m->Definition()->GetPlaceData(9));
  EXPECT_TRUE(o.CheckDirection(m, score));
  m->SetPlaceData(m->Definition()->GetPlaceData(12));
  EXPECT_TRUE(o.CheckDirection(m, score));
  EXPECT_EQ(score, 0);
  o.SetFace(1);
  EXPECT_TRUE(o.CheckDirection(m, score));
  EXPECT_EQ(score, 1);
  m->SetPlaceData(m->Definition()->GetPlaceData(9));
  EXPECT_FALSE(o.CheckDirection(m, score));
  o.SetFace(0);  // the top face takes no turning place
  m->SetPlaceData(m->Definition()->GetPlaceData(12));
  EXPECT_FALSE(o.CheckDirection(m, score));
  EXPECT_EQ(score, 1);
}

// The announcement walks over a run of objects on one place in a loop: a
// long run does not nest a call per object on the worker's stack.
TEST_F(ToolPositions, LongRunOnOnePlaceIsAnnouncedOnASmallStack) {
  constexpr int N = 100000;
  TRefList list;
  std::vector<TTestOp*> o;
  o.reserve(N);
  for (int i = 0; i < N; ++i) {
    o.push_back(new TTestOp);
    list.Append(o.back());
    o.back()->SetCurrentToolPos(AddPos(*o.back(), i + 1 < N ? 1 : 3, TVektor{}));
  }
  TPlaceSet s3;
  s3.set(3);
  o.back()->SetToolPosSet(s3);
  OnStackOf(256 * 1024, [&] { o[0]->AnnounceAfter(m); });
  EXPECT_EQ(m->NextPlace(), 3);
  EXPECT_EQ(m->NextPlaceSet(), s3);
  // Without a different tool behind it nothing is announced.
  o.back()->SetCurrentToolPos(AddPos(*o.back(), 1, TVektor{}));
  o.back()->SetToolPosSet(o[0]->ToolPosSet());
  OnStackOf(256 * 1024, [&] { o[0]->AnnounceAfter(m); });
  EXPECT_EQ(m->NextPlace(), 0);
  EXPECT_TRUE(m->NextPlaceSet().none());
}

TEST_F(ToolPositions, ThroughTakesTheDepthFromThePanel) {
  auto o = Drilling();
  o->Through = true;
  o->EndDepth = 200;  // ignored: the panel is 19 thick
  o->MakeToolPositions(m);
  EXPECT_EQ(o->ToolPositions.Size(), 4);
}

TEST_F(ToolPositions, NoMachineOrNoDefinitionGivesNothing) {
  auto o = Drilling();
  o->WorstError = 7;
  o->MakeToolPositions(nullptr);
  EXPECT_EQ(o->WorstError, 0);
  EXPECT_EQ(o->ToolPositions.Size(), 0);
}

TEST_F(ToolPositions, ProgressReportsThePanelIndex) {
  std::vector<Integer> seen;
  m->SetProgressCallback([&](TMachine*, Integer A, Integer) { seen.push_back(A); });
  auto o = Drilling();
  o->WorkPieceIndex = 3;
  o->MakeToolPositions(m);
  EXPECT_EQ(seen, std::vector<Integer>{3});
}

TEST_F(ToolPositions, OrderKeyFromTheMachinePriorityAndOverflow) {
  TTestOp o;
  o.KindIndex = 4;
  o.Priority = 2;
  o.SubOrder = 3;
  EXPECT_EQ(o.CalcOrderKey(m), 4 + 200 + 30);
  o.Priority = 30000000;
  EXPECT_THROW(o.CalcOrderKey(m), EIntOverflow);
  o.Priority = 0;
  o.SubOrder = -300000000;
  EXPECT_THROW(o.CalcOrderKey(m), EIntOverflow);
}

TEST_F(ToolPositions, SelectionAndAnnouncementsAlongTheList) {
  // Three objects: the first two on place 1 with the same set, the last on
  // place 3 with {3, 5}.
  TRefList list;
  TTestOp* o[3];
  for (int i = 0; i < 3; ++i) {
    o[i] = new TTestOp;
    list.Append(o[i]);
  }
  o[0]->SetCurrentToolPos(AddPos(*o[0], 1, TVektor{}));
  o[1]->SetCurrentToolPos(AddPos(*o[1], 1, TVektor{}));
  o[2]->SetCurrentToolPos(AddPos(*o[2], 3, TVektor{}));
  TPlaceSet s35;
  s35.set(3);
  s35.set(5);
  o[2]->SetToolPosSet(s35);

  // After the first object the next different tool is place 3.
  o[0]->AnnounceAfter(m);
  EXPECT_EQ(m->NextPlace(), 3);
  EXPECT_EQ(m->NextPlaceSet(), s35);
  // After the last nothing follows.
  o[2]->AnnounceAfter(m);
  EXPECT_EQ(m->NextPlace(), 0);
  EXPECT_TRUE(m->NextPlaceSet().none());

  // Before writing an object its successor's tool is selected; before the
  // last none.
  o[1]->BeforeWrite(m);
  EXPECT_EQ(m->CurrentPlace(), 3);
  EXPECT_EQ(m->CurrentPlaceSet(), s35);
  EXPECT_EQ(o[0]->SequenceCode(true), 1);
  EXPECT_EQ(o[2]->SequenceCode(true), 2);
  EXPECT_EQ(o[2]->SequenceCode(false), 0);
  EXPECT_TRUE(o[2]->HasToolPos());
  EXPECT_EQ(o[2]->ToolPosHead(), 1);
}

// ---------------------------------------------------------- plain objects

TEST(NcObject, EqualScoresKeepTheirOrderAndNoneIsIgnored) {
  TTestOp o;
  AddPos(o, 4, TVektor{}, 1, 2);
  AddPos(o, 2, TVektor{}, 1, 0);
  AddPos(o, 7, TVektor{}, 1, 2);
  AddPos(o, 1, TVektor{}, 1, 1);
  o.AddToolPos(nullptr);
  EXPECT_EQ(PlacesAndScores(o),
            (std::vector<std::pair<int, int>>{{2, 0}, {1, 1}, {4, 2}, {7, 2}}));
}

TEST(NcObject, WithoutPositionTheObjectsOwnPoints) {
  TTestOp o;
  o.Init(TVektor{5, 6, 0}, 10, 3, 0);
  EXPECT_EQ(o.ToolPosNr(), 0);
  EXPECT_FALSE(o.HasToolPos());
  EXPECT_EQ(o.ToolPosStart().x, 5);
  EXPECT_TRUE(o.ToolPosSet().none());
  EXPECT_EQ(o.ToolPosHead(), 0);
  EXPECT_EQ(o.StartBottom.z, 3);  // depth added along the face's depth axis
  auto* p = AddPos(o, 9, TVektor{50, 60, 0}, 2);
  o.SetCurrentToolPos(p);
  EXPECT_TRUE(p->Selectable);
  EXPECT_EQ(o.ToolPosStart().x, 50);
  EXPECT_EQ(o.ToolPosHead(), 2);
}

TEST(NcObject, TranslateMovesEveryPointAndReverseKeepsTheDepths) {
  TTestOp o;
  o.Init(TVektor{1, 2, 0}, 10, 4, 0);
  o.EndPoint = TVektor{7, 2, 0};
  o.SetEndDepth(6);
  o.KeepOriginal();
  o.TranslateAxis(2, 10);
  EXPECT_EQ(o.StartPoint.y, 12);
  EXPECT_EQ(o.EndBottom.y, 12);
  EXPECT_EQ(o.OrigEnd.y, 12);
  EXPECT_EQ(o.BoxMax.y, 12);
  EXPECT_EQ(o.Position.y, 12);
  o.TranslateAxis(9, 10);  // no such axis
  EXPECT_EQ(o.StartPoint.y, 12);
  o.Reverse();
  EXPECT_EQ(o.StartPoint.x, 7);
  EXPECT_EQ(o.EndPoint.x, 1);
  EXPECT_EQ(o.OrigStart.x, 7);
  EXPECT_EQ(o.StartBottom.z, 6);
  EXPECT_EQ(o.StartDepth, 4);
  EXPECT_EQ(o.EndDepth, 6);
}

TEST(NcObject, MultiToolEntryChangesACopy) {
  TTestOp o;
  o.Init(TVektor{}, 10, 4, 5);
  o.Priority = 1;
  o.Diameter = 8;
  TMultiTool keep;
  keep.Priority = 2;
  keep.OffsetZ = 1.5;
  o.ApplyMultiTool(keep);
  EXPECT_EQ(o.ToolType, 5);
  EXPECT_EQ(o.Priority, 3);
  EXPECT_EQ(o.Diameter, 8);
  EXPECT_EQ(o.EndDepth, 5.5);
  TMultiTool change;
  change.Tooltype = 0;
  change.Diameter = 0;
  o.ApplyMultiTool(change);
  EXPECT_EQ(o.ToolType, 0);
  EXPECT_EQ(o.Diameter, 0);
}

TEST(NcObject, CopiesShareTheCreationNumberAndTheirPositions) {
  TTestOp parent, o(true);
  o.SetParentObj(&parent);
  o.Init(TVektor{3, 4, 0}, 12, 5, 1);
  o.SourceId = 77;
  o.CopyNr = 2;
  AddPos(o, 2, TVektor{1, 1, 0}, 1, 0);
  o.SetCurrentToolPos(AddPos(o, 5, TVektor{2, 2, 0}, 3, 1));
  EXPECT_NE(parent.CreationNr(), o.CreationNr());

  std::unique_ptr<TNC_Obj> copy = o.Copy();
  EXPECT_EQ(copy->ClassName(), "TTestOp");
  EXPECT_TRUE(copy->InheritsFrom("TNC_VB"));
  EXPECT_EQ(copy->CreationNr(), o.CreationNr());
  EXPECT_EQ(copy->ParentObj(), &parent);
  EXPECT_EQ(copy->SourceId, 77u);
  EXPECT_EQ(copy->CopyNr, 2);
  EXPECT_EQ(copy->Position.y, 4);
  ASSERT_EQ(copy->ToolPositions.Size(), 2);
  // The copy's current position is its own copy of the current one.
  ASSERT_NE(copy->CurrentToolPos, nullptr);
  EXPECT_NE(copy->CurrentToolPos, o.CurrentToolPos);
  EXPECT_EQ(copy->CurrentToolPos->Owner, copy.get());
  EXPECT_EQ(copy->ToolPosNr(), 5);
  EXPECT_EQ(copy->ToolPosHead(), 3);

  // A new object has a number of its own.
  TTestOp other;
  EXPECT_NE(other.CreationNr(), o.CreationNr());
}

TEST(NcObject, AFreedParentLeavesNoReferenceBehind) {
  auto parent = std::make_unique<TTestOp>();
  TTestOp child;
  child.SetParentObj(parent.get());
  std::unique_ptr<TNC_Obj> copy = child.Copy();
  EXPECT_EQ(copy->ParentObj(), parent.get());
  parent.reset();
  EXPECT_EQ(child.ParentObj(), nullptr);
  EXPECT_EQ(copy->ParentObj(), nullptr);
  // A freed child leaves its parent's list.
  auto p2 = std::make_unique<TTestOp>();
  {
    TTestOp gone;
    gone.SetParentObj(p2.get());
  }
  p2.reset();  // would touch the freed child otherwise (the sanitizer sees it)
}

TEST(NcObject, FeedValueFollowsTheFeed) {
  TK_Element e;
  const std::vector<std::pair<Integer, Extended>> cases = {
      {0, 100}, {5, 50}, {12, 12}, {10, 10}, {9, 90}, {-3, -30}};
  for (auto [feed, value] : cases) {
    e.SetFeed(feed);
    EXPECT_EQ(e.Feed, feed);
    EXPECT_EQ(e.FeedValue, value) << feed;
  }
}

// ----------------------------------------------------------------- groups

TEST(NcGroup, ElementsTakeTheGroupsRotationAndRefuseTheirOwn) {
  TK_Gruppe g;
  g.SetRotPoint(TVektor{10, 0, 0});
  g.SetRotAngle(Pi05);
  auto* e = new TK_Element;
  e->SetRotAngle(1);  // loose: its own
  g.AddElement(e);
  EXPECT_EQ(e->Group, &g);
  EXPECT_EQ(e->GetRotAngle(), Pi05);
  EXPECT_THROW(e->SetRotAngle(0), ENcError);
  EXPECT_THROW(e->SetRotPoint(TVektor{}), ENcError);
  TVektor p = e->RotatePoint(TVektor{20, 0, 0});
  EXPECT_NEAR(static_cast<double>(p.x), 10.0, 1e-12);
  EXPECT_NEAR(static_cast<double>(p.y), 10.0, 1e-12);
  p = e->UnrotatePoint(p);
  EXPECT_NEAR(static_cast<double>(p.x), 20.0, 1e-12);
  e->RemoveIt();
  EXPECT_EQ(e->Group, nullptr);
  EXPECT_EQ(e->GetRotAngle(), 1);
  delete e;
}

TEST(NcGroup, ReverseTurnsTheOperationAndItsChain) {
  TK_Gruppe g;
  g.StartPoint = TVektor{0, 0, 0};
  g.EndPoint = TVektor{20, 0, 0};
  for (int i = 0; i < 2; ++i) {
    auto* e = new TK_Element;
    e->StartPoint = TVektor{10.0L * i, 0, 0};
    e->EndPoint = TVektor{10.0L * (i + 1), 0, 0};
    e->SetStartDepth(1 + i);
    g.AddElement(e);
  }
  g.Reverse();
  EXPECT_EQ(g.StartPoint.x, 20);
  EXPECT_EQ(g.FirstElement()->StartPoint.x, 20);
  EXPECT_EQ(g.FirstElement()->EndPoint.x, 10);
  EXPECT_EQ(g.FirstElement()->StartDepth, 2);
  EXPECT_EQ(g.LastElement()->EndPoint.x, 0);
  EXPECT_EQ(g.ElementCount(), 2);
}

TEST(NcGroup, DeepCopyAndFieldCopy) {
  TK_Gruppe g;
  g.Feed = 33;
  auto* e = new TK_Element;
  e->EndPoint = TVektor{5, 0, 0};
  e->PartCode = 1;
  g.AddElement(e);
  TK_Gruppe full, fields;
  full.Assign(&g);
  ASSERT_EQ(full.ElementCount(), 1);
  EXPECT_NE(full.FirstElement(), e);
  EXPECT_EQ(full.FirstElement()->Group, &full);
  EXPECT_EQ(full.FirstElement()->PartCode, 1);
  EXPECT_EQ(full.FirstElement()->EndPoint.x, 5);
  EXPECT_EQ(full.Feed, 33);
  g.AssignFieldsTo(&fields);
  EXPECT_EQ(fields.ElementCount(), 0);
  EXPECT_EQ(fields.Feed, 33);
  EXPECT_EQ(fields.CreationNr(), g.CreationNr());
}

TEST(NcElement, PartCodeAndComparison) {
  TRefList chain;
  auto* a = new TK_Element;
  auto* b = new TK_Element;
  chain.Append(a);
  chain.Append(b);
  EXPECT_EQ(a->GetPartCode(nullptr), -1);  // a successor follows
  EXPECT_EQ(b->GetPartCode(nullptr), 0);   // the last cancels the correction
  b->PartCode = 2;
  EXPECT_EQ(b->GetPartCode(nullptr), 2);

  a->EndPoint = TVektor{10, 0, 0};
  b->EndPoint = TVektor{10, 0.0005L, 0};
  EXPECT_EQ(a->CompareElement(b), 0);  // within Eps
  b->EndPoint = TVektor{10, 1, 0};
  EXPECT_EQ(a->CompareElement(b), -1);
  EXPECT_EQ(b->CompareElement(a), 1);
  TVektor mn, mx;
  Extended angle = 5, area = 5;
  a->GetExtent(TVektor{}, mn, angle, area, mx);
  EXPECT_EQ(mx.x, 10);
  EXPECT_EQ(angle, 0);
  EXPECT_EQ(area, 0);
}

}  // namespace
}  // namespace kl
