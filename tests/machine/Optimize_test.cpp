#include "machine/Optimize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "tests/machine/NcTestSupport.h"

namespace kl {
namespace {

using ncbtest::AddPos;
using ncbtest::DemoMachine;
using ncbtest::TTestOp;

// Cost of visiting the entries in Order (entry 0 first) on the table.
Extended TourCost(const TPointArr& P, const TOrderArray& Order) {
  Extended sum = 0;
  for (Integer i = 1; i <= P.Count; ++i) sum += P.GetCost(Order[i - 1], Order[i]);
  return sum;
}

Extended BruteForceOptimum(const TPointArr& P) {
  std::vector<Integer> perm(static_cast<std::size_t>(P.Count));
  std::iota(perm.begin(), perm.end(), 1);
  Extended best = -1;
  do {
    Extended sum = 0;
    Integer prev = 0;
    for (Integer k : perm) {
      sum += P.GetCost(prev, k);
      prev = k;
    }
    if (best < 0 || sum < best) best = sum;
  } while (std::next_permutation(perm.begin(), perm.end()));
  return best < 0 ? 0 : best;
}

TPointArr RandomPoints(std::mt19937& Rng, Integer N, bool Strokes) {
  std::uniform_real_distribution<double> x(0, 2000), y(0, 1000), len(-200, 200);
  TPointArr p;
  p.SetOrigin(TVektor{x(Rng), y(Rng), 0});
  for (Integer i = 0; i < N; ++i) {
    const TVektor s{x(Rng), y(Rng), 0};
    const TVektor e = Strokes ? TVektor{s.x + len(Rng), s.y + len(Rng), 0} : s;
    p.AddPoint(s, e);
  }
  p.BuildCosts();
  return p;
}

TEST(PointOptimizer, BranchAndBoundFindsTheOptimumWhereverItsBudgetLasts) {
  std::mt19937 rng(4711);
  int promised = 0;
  for (int round = 0; round < 40; ++round) {
    for (Integer n = 1; n <= 9; ++n) {
      if ((n == 8 && round >= 8) || (n == 9 && round >= 4)) continue;
      SCOPED_TRACE("n " + std::to_string(n) + " round " + std::to_string(round));
      TPointArr p = RandomPoints(rng, n, round % 2 == 1);
      Extended best = 0;
      TOrderArray order{};
      TNextPoint nn(p, best, order);
      nn.Init();
      const Extended input = best;
      nn.Execute();
      EXPECT_LE(best, input);
      TBranchBound bb(p, best, order);
      bb.Budget = 10000;  // the machine's default
      bb.Execute();
      EXPECT_LE(best, input);
      EXPECT_NEAR(static_cast<double>(TourCost(p, order)), static_cast<double>(best), 1e-9);
      // Every entry once.
      std::vector<Integer> seen(order.begin() + 1, order.begin() + 1 + n);
      std::sort(seen.begin(), seen.end());
      for (Integer k = 0; k < n; ++k) EXPECT_EQ(seen[static_cast<std::size_t>(k)], k + 1);
      if (bb.Budget >= 1) {
        // The search ran to its end: nothing is cheaper.
        ++promised;
        EXPECT_NEAR(static_cast<double>(best), static_cast<double>(BruteForceOptimum(p)), 1e-9);
      }
    }
  }
  EXPECT_GT(promised, 250);
}

TEST(PointOptimizer, UnprunedSearchWithAmpleBudgetIsExhaustive) {
  std::mt19937 rng(17);
  for (Integer n = 1; n <= 7; ++n) {
    TPointArr p = RandomPoints(rng, n, true);
    Extended best = 0;
    TOrderArray order{};
    TBruteForce bf(p, best, order);
    bf.Init();
    bf.Budget = 1000000;
    bf.Execute();
    EXPECT_NEAR(static_cast<double>(best), static_cast<double>(BruteForceOptimum(p)), 1e-9);
    TBruteForceCheck bc(p, best, order);
    bc.Init();
    bc.Budget = 1000000;
    bc.Execute();
    EXPECT_NEAR(static_cast<double>(best), static_cast<double>(BruteForceOptimum(p)), 1e-9);
  }
}

TEST(PointOptimizer, NearestNeighbourNeverLosesAgainstTheInputOrder) {
  // From the origin at 0 the input order 1, -1.1, 2, 3, ... is short; the
  // nearest-neighbour tours all run out to the far end and come back.
  TPointArr p;
  p.SetOrigin(TVektor{0, 0, 0});
  p.AddPoint(TVektor{1, 0, 0}, TVektor{1, 0, 0});
  p.AddPoint(TVektor{-1.1L, 0, 0}, TVektor{-1.1L, 0, 0});
  for (int x = 2; x <= 30; ++x) p.AddPoint(TVektor{static_cast<Extended>(x), 0, 0}, TVektor{static_cast<Extended>(x), 0, 0});
  p.BuildCosts();
  Extended best = 0;
  TOrderArray order{};
  TNextPoint nn(p, best, order);
  nn.Init();
  const Extended input = best;
  nn.Execute();
  EXPECT_LE(best, input);
  EXPECT_NEAR(static_cast<double>(TourCost(p, order)), static_cast<double>(best), 1e-9);
}

TEST(PointOptimizer, OneStepOfBudgetKeepsTheNearestNeighbourOrder) {
  std::mt19937 rng(5);
  TPointArr p = RandomPoints(rng, 8, false);
  Extended best = 0;
  TOrderArray order{};
  TNextPoint nn(p, best, order);
  nn.Init();
  nn.Execute();
  const TOrderArray nnOrder = order;
  const Extended nnCost = best;
  TBranchBound bb(p, best, order);
  bb.Budget = 1;
  bb.Execute();
  EXPECT_EQ(order, nnOrder);
  EXPECT_EQ(best, nnCost);
  // A fresh optimiser has no budget at all.
  TBranchBound none(p, best, order);
  EXPECT_EQ(none.Budget, 0);
  none.Execute();
  EXPECT_EQ(order, nnOrder);
}

TEST(PointOptimizer, TableAndHelpers) {
  TPointArr p;
  p.SetOrigin(TVektor{0, 0, 5});
  p.AddPoint(TVektor{3, 4, 0}, TVektor{3, 0, 0});
  p.AddPoint(TVektor{6, 0, 0}, TVektor{6, 0, 0});
  int calls = 0;
  p.CostFunc = [&](Integer I, Integer J, Extended& C) {
    ++calls;
    if (I == 1 && J == 2) C += 100;
  };
  p.BuildCosts();
  EXPECT_EQ(calls, 6);  // every pair off the diagonal
  EXPECT_EQ(p.GetCost(0, 1), 5);  // XY distance, Z ignored
  EXPECT_EQ(p.GetCost(1, 2), 103);
  EXPECT_EQ(p.GetCost(2, 1), 5);  // from the end of 2 to the start of 1
  EXPECT_EQ(p.GetCost(1, 1), 0);
  EXPECT_EQ(p.GetCost(3, 1), 0);
  EXPECT_EQ(p.GetCost(-1, 1), 0);
  for (int i = 0; i < 48; ++i) p.AddPoint(TVektor{}, TVektor{});
  EXPECT_EQ(p.Count, 50);
  EXPECT_THROW(p.AddPoint(TVektor{}, TVektor{}), ERangeError);

  TPointArr q;
  q.SetOrigin(TVektor{});
  for (int x : {1, 3, 6, 10}) q.AddPoint(TVektor{static_cast<Extended>(x), 0, 0}, TVektor{static_cast<Extended>(x), 0, 0});
  q.BuildCosts();
  Extended best = 0;
  TOrderArray order{};
  TBranchBound bb(q, best, order);
  bb.Init();
  EXPECT_EQ(bb.PathCost(0, 4), 10);
  EXPECT_EQ(bb.StepCost(1, 3), 5);
  EXPECT_EQ(bb.StepCost(0, 51), 0);
  // Positions 2..4 hold 3, 6, 10: pairs 3, 7, 4; the two smallest sum 7.
  EXPECT_EQ(bb.LowerBound(2), 7);
  EXPECT_EQ(bb.LowerBound(4), 0);
  bb.Swap(1, 4);
  EXPECT_EQ(bb.Order[1], 4);
  EXPECT_FALSE(bb.TryBest());  // 10 + 9 + 3 + 2 is not below 10
}

// ------------------------------------------------------- ordering objects

class PointOrdering : public DemoMachine {
protected:
  // Objects of one kind, key and place at the given head positions.
  TTestOp* Add(const TVektor& At, Integer Place = 1, Integer Kind = 2) {
    auto* o = new TTestOp(true);
    o->KindIndex = Kind;
    o->Init(At, 100, 5, 0);
    o->SetCurrentToolPos(AddPos(*o, Place, At, m->HeadOfPlace(Place)));
    list_.Append(o);
    return o;
  }

  std::vector<TNC_Obj*> Order() const {
    std::vector<TNC_Obj*> r;
    for (TRefNode* n = list_.Head(); n; n = n->Next()) r.push_back(static_cast<TNC_Obj*>(n));
    return r;
  }

  Extended Travel(const std::vector<TNC_Obj*>& Objects) const {
    TVektor pos = m->GetEndPosition();
    Extended sum = 0;
    for (TNC_Obj* o : Objects) {
      sum += Abstand(pos, o->ToolPosStart());
      pos = o->ToolPosEnd();
    }
    return sum;
  }

  Extended BestTravel(std::vector<TNC_Obj*> Objects) const {
    std::sort(Objects.begin(), Objects.end());
    Extended best = -1;
    do {
      const Extended t = Travel(Objects);
      if (best < 0 || t < best) best = t;
    } while (std::next_permutation(Objects.begin(), Objects.end()));
    return best;
  }

  TRefList list_;
};

TEST_F(PointOrdering, UpToNinePointsTravelTheBruteForceOptimum) {
  MakeMachine("[Global]\r\nOptimParam=100000000\r\n");
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> x(0, 2000), y(0, 1000);
  for (Integer n = 1; n <= 9; ++n)
    for (int round = 0; round < (n < 8 ? 6 : 2); ++round) {
      SCOPED_TRACE("n " + std::to_string(n));
      list_.Clear();
      for (Integer i = 0; i < n; ++i) Add(TVektor{x(rng), y(rng), 0});
      const std::vector<TNC_Obj*> input = Order();
      const Extended inputTravel = Travel(input);
      OrderPointObjects(list_, *m);
      ASSERT_EQ(list_.Size(), n);
      const Extended travel = Travel(Order());
      EXPECT_LE(travel, inputTravel + 1e-9);
      EXPECT_NEAR(static_cast<double>(travel), static_cast<double>(BestTravel(input)), 1e-9);
    }
}

TEST_F(PointOrdering, NeverWorseThanTheInputOrderWithTheDefaultBudget) {
  MakeMachine();
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> x(0, 2000), y(0, 1000);
  for (Integer n : {3, 9, 15, 16, 30, 49}) {
    list_.Clear();
    for (Integer i = 0; i < n; ++i) Add(TVektor{x(rng), y(rng), 0});
    const Extended inputTravel = Travel(Order());
    OrderPointObjects(list_, *m);
    ASSERT_EQ(list_.Size(), n);
    EXPECT_LE(Travel(Order()), inputTravel + 1e-9) << n;
  }
}

TEST_F(PointOrdering, TwoObjectsByTheNearestStart) {
  MakeMachine();
  TTestOp* far = Add(TVektor{100, 0, 0});
  TTestOp* near = Add(TVektor{50, 0, 0});
  OrderPointObjects(list_, *m);
  EXPECT_EQ(Order(), (std::vector<TNC_Obj*>{near, far}));
}

TEST_F(PointOrdering, RunsFollowTheOrderKeyThenThePlaceThenTheDepth) {
  MakeMachine();
  TTestOp* late = Add(TVektor{10, 0, 0});
  late->OrderKey = 7;
  TTestOp* deep = Add(TVektor{20, 0, 0}, 2);
  deep->EndDepth = 9;
  TTestOp* shallow = Add(TVektor{30, 0, 0}, 2);
  TTestOp* first = Add(TVektor{40, 0, 0}, 3);
  first->OrderKey = -1;
  OrderPointObjects(list_, *m);
  // Drillings keep no place: the key decides the runs, and the run of key 0
  // is ordered by travel from the end of the first one.
  const auto order = Order();
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], first);
  EXPECT_EQ(order[3], late);
  EXPECT_EQ(order[1], shallow);
  EXPECT_EQ(order[2], deep);
}

TEST_F(PointOrdering, SixteenObjectsWithMaxOptBranchSixteenGetOnlyTheNearestNeighbourOrder) {
  MakeMachine();
  const Integer saved = MaxOptBranch;
  MaxOptBranch = 16;
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> x(0, 2000), y(0, 1000);
  for (int i = 0; i < 16; ++i) Add(TVektor{x(rng), y(rng), 0});
  const std::vector<TNC_Obj*> input = Order();
  // What the nearest-neighbour search alone makes of them.
  TPointArr p;
  p.SetOrigin(m->GetEndPosition());
  for (TNC_Obj* o : input) p.AddPoint(o->ToolPosStart(), o->ToolPosEnd());
  p.BuildCosts();
  Extended best = 0;
  TOrderArray order{};
  TNextPoint nn(p, best, order);
  nn.Init();
  nn.Execute();
  std::vector<TNC_Obj*> expected;
  for (Integer k = 1; k <= 16; ++k) expected.push_back(input[static_cast<std::size_t>(order[k] - 1)]);

  OrderPointObjects(list_, *m);
  EXPECT_EQ(Order(), expected);

  // With one more allowed the branch and bound runs and does not lose.
  std::vector<TVektor> points;
  for (TNC_Obj* o : expected) points.push_back(o->ToolPosStart());
  list_.Clear();
  MaxOptBranch = 17;
  for (const TVektor& v : points) Add(v);
  OrderPointObjects(list_, *m);
  EXPECT_LE(Travel(Order()), best + 1e-9);
  MaxOptBranch = saved;
}

TEST_F(PointOrdering, LongRunsWalkToTheNearestStart) {
  MakeMachine();
  // 60 points on a line, given backwards: the walk from the end position
  // near 0 takes them in ascending order.
  for (int i = 60; i >= 1; --i) Add(TVektor{10.0L * i, 5, 0});
  OrderPointObjects(list_, *m);
  const auto order = Order();
  ASSERT_EQ(order.size(), 60u);
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(order[i]->ToolPosStart().x, 10.0L * static_cast<Extended>(i + 1));
  // An object beyond any machine table still gets into the program.
  list_.Clear();
  Add(TVektor{5e6L, 0, 0});
  Add(TVektor{1, 0, 0});
  OrderPointObjects(list_, *m);
  EXPECT_EQ(list_.Size(), 2);
}

TEST_F(PointOrdering, LongRunsTakeTheNearestStartTheFirstOfEqualOnes) {
  MakeMachine();
  // The run as the walk through it orders it: from the end position, the
  // start nearest in XY below 999999.9, the first of equal ones, else the
  // first one left.
  auto walk = [this](std::vector<TNC_Obj*> Left) {
    std::vector<TNC_Obj*> r;
    TVektor pos = m->GetEndPosition();
    while (!Left.empty()) {
      std::size_t best = Left.size();
      Extended bestD = 999999.9L * 999999.9L;
      for (std::size_t k = 0; k < Left.size(); ++k) {
        const Extended dx = Left[k]->ToolPosStart().x - pos.x, dy = Left[k]->ToolPosStart().y - pos.y;
        if (dx * dx + dy * dy < bestD) {
          bestD = dx * dx + dy * dy;
          best = k;
        }
      }
      if (best == Left.size()) best = 0;
      r.push_back(Left[best]);
      pos = Left[best]->ToolPosEnd();
      Left.erase(Left.begin() + static_cast<std::ptrdiff_t>(best));
    }
    return r;
  };
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> ux(0, 2000), uy(0, 1000), stroke(-300, 300);
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  struct TCase {
    const char* Name;
    std::vector<std::pair<TVektor, TVektor>> Ops;  // start, end
  };
  std::vector<TCase> cases(5);
  cases[0].Name = "lattice in shuffled order: ties everywhere";
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) cases[0].Ops.push_back({{10.0L * i, 10.0L * j, 0}, {10.0L * i, 10.0L * j, 0}});
  std::shuffle(cases[0].Ops.begin(), cases[0].Ops.end(), rng);
  cases[1].Name = "scattered, some twice";
  for (int i = 0; i < 300; ++i) {
    const TVektor p{ux(rng), uy(rng), 0};
    cases[1].Ops.push_back({p, p});
    if (i % 7 == 0) cases[1].Ops.push_back({p, p});
  }
  cases[2].Name = "strokes ending away from their starts";
  for (int i = 0; i < 300; ++i) {
    const TVektor p{ux(rng), uy(rng), 0};
    cases[2].Ops.push_back({p, {p.x + stroke(rng), p.y + stroke(rng), 0}});
  }
  cases[3].Name = "a heap on one spot and a line";
  for (int i = 0; i < 100; ++i) cases[3].Ops.push_back({{500, 500, 0}, {500, 500, 0}});
  for (int i = 0; i < 100; ++i) cases[3].Ops.push_back({{3.0L * i, 800, 0}, {3.0L * i, 800, 0}});
  cases[4].Name = "starts beyond any table and without a place";
  for (int i = 0; i < 100; ++i) {
    const TVektor p = i % 10 == 3 ? TVektor{5e6L + i, 0, 0}
                    : i % 10 == 5 ? TVektor{nan, 10, 0}
                    : i % 10 == 7 ? TVektor{(i % 20 == 7 ? 1 : -1) * 1e13L, 0, 0}
                                  : TVektor{ux(rng), uy(rng), 0};
    cases[4].Ops.push_back({p, p});
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    list_.Clear();
    std::vector<TNC_Obj*> given;
    for (const auto& [start, end] : c.Ops) {
      auto* o = new TTestOp(true);
      o->Init(start, 100, 5, 0);
      auto pos = o->NewToolPos(m->HeadOfPlace(1), 1, start, end, 0, m->HeadOfPlace(1));
      TToolPos* raw = pos.get();
      o->AddToolPos(std::move(pos));
      o->SetCurrentToolPos(raw);
      list_.Append(o);
      given.push_back(o);
    }
    const std::vector<TNC_Obj*> expected = walk(given);
    OrderPointObjects(list_, *m);
    EXPECT_TRUE(Order() == expected);
  }
}

TEST_F(PointOrdering, AStopFreesWhatWasNotPutBack) {
  MakeMachine();
  for (int i = 0; i < 5; ++i) Add(TVektor{10.0L * i, 0, 0});
  OrderPointObjects(list_, *m, [] { return true; });
  EXPECT_EQ(list_.Size(), 0);
  OrderPointObjects(list_, *m);  // nothing to do
}

TEST_F(PointOrdering, TravelCostAddsHeadToolAndDrillChanges) {
  MakeMachine(
      "[Global]\r\nRapidSpeed=2\r\nDrillChangeTime=1.5\r\nHeadChangeTime=4\r\n"
      "ToolChangeTime=8\r\n");
  TTestOp drill1, drill2, router, router2;
  drill1.SetCurrentToolPos(AddPos(drill1, 1, TVektor{}, 1));
  drill2.SetCurrentToolPos(AddPos(drill2, 2, TVektor{}, 1));
  router.SetCurrentToolPos(AddPos(router, 11, TVektor{}, 2));
  router2.SetCurrentToolPos(AddPos(router2, 11, TVektor{}, 2));
  router2.SetToolPosSet(TPlaceSet().set(11).set(12));
  EXPECT_EQ(TravelCost(*m, &drill1, &router, 0), 4);      // heads differ
  EXPECT_EQ(TravelCost(*m, &drill1, &drill2, 10), 6.5);   // drill head: drill change
  EXPECT_EQ(TravelCost(*m, &router, &router2, 10), 13);   // head type 0: tool change
  EXPECT_EQ(TravelCost(*m, &drill1, &drill1, 10), 5);     // the same tool
  EXPECT_EQ(TravelCost(*m, nullptr, &drill1, 10), 10);    // the start point
}

TEST_F(PointOrdering, ARunKeptToOnePlaceIsCutWhereTheNextCannotSwitch) {
  MakeMachine();
  // Contours (kind 5 keeps its place): one on the router, then three on the
  // saw of which the first two may also be done with the router.
  TTestOp* x = Add(TVektor{100, 100, 0}, 11, 5);
  TTestOp* y1 = Add(TVektor{200, 100, 0}, 12, 5);
  TTestOp* y2 = Add(TVektor{300, 100, 0}, 12, 5);
  TTestOp* y3 = Add(TVektor{400, 100, 0}, 12, 5);
  for (TTestOp* y : {y1, y2}) AddPos(*y, 11, y->ToolPosStart(), 2)->Selectable = true;
  AddPos(*y3, 11, y3->ToolPosStart(), 2);  // not selectable
  OrderPointObjects(list_, *m);
  EXPECT_EQ(Order(), (std::vector<TNC_Obj*>{x, y1, y2, y3}));
  EXPECT_EQ(y1->ToolPosNr(), 11);
  EXPECT_EQ(y2->ToolPosNr(), 11);
  EXPECT_EQ(y3->ToolPosNr(), 12);
}

TEST(PointSwitching, CyclicFromTheCurrentPosition) {
  TTestOp o;
  TToolPos* p1 = AddPos(o, 1, TVektor{}, 1);
  TToolPos* p2 = AddPos(o, 2, TVektor{}, 4);
  TToolPos* p3 = AddPos(o, 3, TVektor{}, 4);
  EXPECT_FALSE(SwitchToPlace(o, TPlaceSet().set(1)));  // no current position
  o.SetCurrentToolPos(p3);
  EXPECT_TRUE(SwitchToPlace(o, TPlaceSet().set(3)));
  EXPECT_FALSE(SwitchToPlace(o, TPlaceSet().set(2)));  // not selectable
  p2->Selectable = true;
  EXPECT_FALSE(SwitchToHead(o, TPlaceSet().set(1)));   // p1 not selectable
  EXPECT_TRUE(SwitchToHead(o, TPlaceSet().set(4)));    // the current one's head
  EXPECT_EQ(o.CurrentToolPos, p3);
  EXPECT_TRUE(SwitchToPlace(o, TPlaceSet().set(2).set(1)));
  EXPECT_EQ(o.CurrentToolPos, p2);
  p1->Selectable = true;
  EXPECT_TRUE(SwitchToPlace(o, TPlaceSet().set(1).set(3)));
  EXPECT_EQ(o.CurrentToolPos, p3);  // the first found after the current
}

}  // namespace
}  // namespace kl
