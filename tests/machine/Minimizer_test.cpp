#include "machine/Minimizer.h"

#include <gtest/gtest.h>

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
