#include "machine/Minimizer.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "tests/machine/NcTestSupport.h"

namespace kl {
namespace {

using ncbtest::AddPos;
using ncbtest::TTestOp;

TPlaceSet Places(std::initializer_list<int> L) {
  TPlaceSet s;
  for (int p : L) s.set(static_cast<std::size_t>(p));
  return s;
}

void AddAll(TRealMinimizer& M, std::initializer_list<TNC_Obj*> Objects) {
  for (TNC_Obj* o : Objects)
    for (TRefNode* n = o->ToolPositions.Head(); n; n = n->Next()) M.Add(static_cast<TToolPos*>(n));
}

TEST(Minimizer, TwoDrillingsFromOneHeadPositionFormOneStroke) {
  TTestOp a(true), b(true);
  AddPos(a, 3, TVektor{10, 20, 0});
  AddPos(b, 5, TVektor{10.0005L, 20, 0});  // the same head position within Eps
  TRealMinimizer m(nullptr);
  AddAll(m, {&a, &b});
  m.Execute();
  ASSERT_EQ(a.ToolPosNr(), 3);
  EXPECT_EQ(a.ToolPosSet(), Places({3, 5}));
  EXPECT_TRUE(a.CurrentToolPos->Selectable);
  EXPECT_EQ(b.ToolPosNr(), 0);
  EXPECT_EQ(m.Results.Size(), 1);
}

TEST(Minimizer, DifferentFeedsOrDepthsNeverShareAStroke) {
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    TTestOp a(true), b(true);
    if (variant == 0) b.Feed = 50;
    if (variant == 1) b.EndDepth = 3;
    if (variant == 2) b.Priority = 1, b.OrderKey = 100;
    AddPos(a, 3, TVektor{10, 20, 0});
    AddPos(b, 5, TVektor{10, 20, 0});
    TRealMinimizer m(nullptr);
    AddAll(m, {&a, &b});
    m.Execute();
    EXPECT_EQ(a.ToolPosSet(), Places({3}));
    EXPECT_EQ(b.ToolPosSet(), Places({5}));
  }
}

TEST(Minimizer, TheStrokeWithMostSpindlesGoesFirst) {
  // Two objects reachable together at x = 0 (listed first), three together
  // at x = 100: the three-spindle stroke takes all of them.
  TTestOp a(true), b(true), c(true);
  AddPos(a, 1, TVektor{0, 0, 0});
  AddPos(b, 2, TVektor{0, 0, 0});
  AddPos(a, 4, TVektor{100, 0, 0});
  AddPos(b, 5, TVektor{100, 0, 0});
  AddPos(c, 6, TVektor{100, 0, 0});
  TRealMinimizer m(nullptr);
  AddAll(m, {&a, &b, &c});
  m.Execute();
  EXPECT_EQ(m.Results.Size(), 1);
  EXPECT_EQ(a.ToolPosNr(), 4);
  EXPECT_EQ(a.ToolPosSet(), Places({4, 5, 6}));
  EXPECT_EQ(b.ToolPosNr(), 0);
  EXPECT_EQ(c.ToolPosNr(), 0);
}

TEST(Minimizer, AnObjectGoesWithTheFirstStrokeThatHoldsIt) {
  // Equal strokes: the first in head-position order takes b; c is left
  // alone in the second.
  TTestOp a(true), b(true), c(true);
  AddPos(a, 1, TVektor{0, 0, 0});
  AddPos(b, 2, TVektor{0, 0, 0});
  AddPos(b, 1, TVektor{50, 0, 0});
  AddPos(c, 2, TVektor{50, 0, 0});
  TRealMinimizer m(nullptr);
  AddAll(m, {&a, &b, &c});
  m.Execute();
  EXPECT_EQ(a.ToolPosSet(), Places({1, 2}));
  EXPECT_EQ(b.ToolPosNr(), 0);
  EXPECT_EQ(c.ToolPosSet(), Places({2}));
  EXPECT_EQ(m.Results.Size(), 2);
}

TEST(Minimizer, AStrokeSeenFromAnotherHeadPositionBecomesAnAlternative) {
  // Spindles 1, 2, 3 at 0, 32, 64; drillings a at 0 and b at 32. Head
  // positions: a -> 0, -32, -64; b -> 32, 0, -32. Both strokes {a2, b3} at
  // -32 and {a1, b2} at 0 machine a and b; the first is taken, the second
  // stays as a's alternative.
  TTestOp a(true), b(true);
  TToolPos* a1 = AddPos(a, 1, TVektor{0, 0, 0});
  AddPos(a, 2, TVektor{-32, 0, 0});
  AddPos(a, 3, TVektor{-64, 0, 0});
  AddPos(b, 1, TVektor{32, 0, 0});
  AddPos(b, 2, TVektor{0, 0, 0});
  AddPos(b, 3, TVektor{-32, 0, 0});
  TRealMinimizer m(nullptr);
  AddAll(m, {&a, &b});
  m.Execute();
  ASSERT_EQ(a.ToolPosNr(), 2);
  EXPECT_EQ(a.ToolPosSet(), Places({2, 3}));
  EXPECT_EQ(b.ToolPosNr(), 0);
  EXPECT_TRUE(a1->Selectable);
  EXPECT_EQ(a1->PlaceSet, Places({1, 2}));
  // No proxy is left registered in any position.
  for (TNC_Obj* o : {static_cast<TNC_Obj*>(&a), static_cast<TNC_Obj*>(&b)})
    for (TRefNode* n = o->ToolPositions.Head(); n; n = n->Next())
      EXPECT_EQ(static_cast<TToolPos*>(n)->Proxy, nullptr);
}

TEST(Minimizer, ManyDrillingsOnAGrid) {
  // 40 drillings 32 mm apart in a row, a head of four spindles 32 mm apart:
  // ten strokes of four.
  std::vector<std::unique_ptr<TTestOp>> objs;
  TRealMinimizer m(nullptr);
  for (int i = 0; i < 40; ++i) {
    auto o = std::make_unique<TTestOp>(true);
    for (int s = 1; s <= 4; ++s) AddPos(*o, s, TVektor{32.0L * i - 32.0L * (s - 1), 0, 0});
    objs.push_back(std::move(o));
  }
  for (auto& o : objs)
    for (TRefNode* n = o->ToolPositions.Head(); n; n = n->Next()) m.Add(static_cast<TToolPos*>(n));
  m.Execute();
  int strokes = 0, covered = 0;
  for (auto& o : objs)
    if (o->ToolPosNr()) {
      ++strokes;
      covered += static_cast<int>(o->ToolPosSet().count());
    }
  EXPECT_EQ(covered, 40);
  EXPECT_EQ(strokes, 10);
}

// The steps of a group in list order: each step's key and its proxies'
// positions.
std::vector<std::vector<const TToolPos*>> Steps(const TGroup& G) {
  std::vector<std::vector<const TToolPos*>> r;
  for (TRefNode* n = G.Children.Head(); n; n = n->Next()) {
    auto* s = static_cast<TStep*>(n);
    r.push_back({s->Key});
    for (TRefNode* p = s->Proxies.Head(); p; p = p->Next())
      r.back().push_back(static_cast<TToolPosProxy*>(p)->ToolPos);
  }
  return r;
}

TEST(Minimizer, TheSearchForAStepFindsWhatTheWalkFinds) {
  // Head positions that Eps keeps apart are found by a search; positions
  // closer than Eps without being equal can make the sorted steps compare
  // out of order, and from then on the walk decides. Either way a group
  // ends with the steps the walk through its steps makes.
  const Extended e = Eps;
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  std::vector<TVektor> grid;
  for (int i = 0; i < 150; ++i) grid.push_back(TVektor{12.0L * ((i * 37) % 15), 32.0L * ((i * 11) % 10), 0});
  const std::vector<std::vector<TVektor>> cases = {
      grid,
      // Within Eps in X, ordered by Y; then one further than Eps in X from
      // the second that still goes before the first.
      {{0.5L * e, 1, 0}, {0, 5, 0}, {1.2L * e, 0.5L, 0}, {0.3L * e, 4, 0}, {1.2L * e, 0.5L, 0}},
      // A chain of values each within Eps of the one before.
      {{0, 0, 0}, {0.6L * e, 0, 0}, {1.2L * e, 0, 0}, {1.8L * e, 0, 0}, {0.6L * e, 1, 0}, {0, 0, 0}},
      // Equal within Eps in every coordinate, and apart in Z only.
      {{5, 5, 0}, {5 + 0.4L * e, 5 - 0.4L * e, 0}, {5, 5, 1}, {5, 5, 0.5L * e}, {5, 5, -1}},
      // Coordinates that compare with nothing.
      {{1, 1, 0}, {nan, 2, 0}, {1, 1, 0}, {nan, 2, 0}, {0, 1, 0}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    std::vector<std::unique_ptr<TTestOp>> owners;
    std::vector<TToolPos*> positions;
    for (std::size_t i = 0; i < cases[c].size(); ++i) {
      owners.push_back(std::make_unique<TTestOp>(true));
      positions.push_back(AddPos(*owners.back(), static_cast<Integer>(1 + i % 7), cases[c][i]));
    }
    TGroup searched, walked;
    for (TToolPos* p : positions) {
      searched.Insert(p);
      walked.TBaseStep::Insert(p);
    }
    EXPECT_EQ(Steps(searched), Steps(walked));
    // Steps that grow later keep finding their step.
    for (TToolPos* p : positions) {
      searched.Insert(p);
      walked.TBaseStep::Insert(p);
    }
    EXPECT_EQ(Steps(searched), Steps(walked));
  }
}

TEST(Minimizer, ProxyRegistrationIsChecked) {
  TTestOp a;
  TToolPos* p = AddPos(a, 1, TVektor{});
  TToolPosProxy first, second;
  first.Add(p);
  second.Add(p);
  first.SetActive(true);
  EXPECT_EQ(p->Proxy, &first);
  EXPECT_THROW(second.SetActive(true), EAssertionFailed);
  try {
    second.SetActive(true);
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Proxy-Error: not nil");
  }
  second.Active = true;  // as if registered behind the first one's back
  try {
    second.SetActive(false);
    ADD_FAILURE() << "no error";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Proxy-Error: not self");
  }
  second.Active = false;
  first.SetActive(false);
  EXPECT_EQ(p->Proxy, nullptr);
}

TEST(Minimizer, TheMainPositionIsTheSmallestPlace) {
  TTestOp a, b, c;
  TToolPosProxy r;
  r.Add(AddPos(a, 7, TVektor{}));
  r.Add(AddPos(b, 3, TVektor{}));
  r.Add(AddPos(c, 9, TVektor{}));
  EXPECT_EQ(r.ToolPos->Owner, &b);
  EXPECT_EQ(r.PlaceSet, Places({3, 7, 9}));
}

}  // namespace
}  // namespace kl
