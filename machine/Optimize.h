// Point ordering: the order in which the NC objects of a workpiece are
// machined. Objects are sorted into runs that must stay together; each run
// is ordered for short travel, weighted by the machine's rapid and tool
// change times, by a multi-start nearest-neighbour search followed, for
// small runs, by a budgeted branch and bound.
#pragma once
#include <array>
#include <functional>
#include <vector>
#include "geometry/Geobase.h"
#include "machine/NC_Base.h"
#include "platform/Types.h"

namespace kl {

class TMachine;

// The optimisers work on at most this many operations plus the start.
constexpr Integer MaxOptPoints = 50;

using TOrderArray = std::array<Integer, MaxOptPoints + 1>;

// May replace the travel cost from the end of entry I to the start of J.
using TCostFunc = std::function<void(Integer I, Integer J, Extended& Cost)>;

// Start and end points of up to 50 operations; entry 0 is the start.
class TPointArr {
public:
  TPointArr();

  TCostFunc CostFunc;
  Integer Count = 0;

  struct TEntry {
    TVektor Start, End;
  };

  // Entry 0 := (P, P).
  void SetOrigin(const TVektor& P);
  // Appends an entry; a 51st raises ERangeError.
  void AddPoint(const TVektor& Start, const TVektor& End);
  // Every cost: 0 on the diagonal, else the XY distance from the end of I
  // to the start of J, handed to CostFunc when one is set.
  void BuildCosts();
  // 0 when I or J lies outside 0..Count.
  Extended GetCost(Integer I, Integer J) const {
    if (I < 0 || I > Count || J < 0 || J > Count) return 0;
    return FCosts[static_cast<std::size_t>(I) * (MaxOptPoints + 1) + static_cast<std::size_t>(J)];
  }
  const TEntry& Point(Integer I) const { return FPoints.at(static_cast<std::size_t>(I)); }

private:
  std::array<TEntry, MaxOptPoints + 1> FPoints{};
  std::vector<Extended> FCosts;  // (MaxOptPoints+1)^2, row I, column J
};

// A search over orders of the entries 1..Count. The best cost and order
// belong to the caller and are shared by the optimisers of one run.
class TOptimizer {
public:
  TOptimizer(TPointArr& Points, Extended& BestCost, TOrderArray& ResultOrder);
  virtual ~TOptimizer() = default;
  TOptimizer(const TOptimizer&) = delete;
  TOptimizer& operator=(const TOptimizer&) = delete;

  virtual void Execute() = 0;

  Integer Budget = 0;  // search steps left; a fresh optimiser has none
  TPointArr& Points;
  TOrderArray& ResultOrder;
  Extended& BestCost;
  TOrderArray Order{};  // the current permutation, entry 0 always 0
  Extended Cost = 0;    // cost of the current permutation

  // Cost between the entries at positions I and J of Order; 0 outside
  // 0..50.
  Extended StepCost(Integer I, Integer J) const {
    if (I < 0 || I > MaxOptPoints || J < 0 || J > MaxOptPoints) return 0;
    return Points.GetCost(Order[static_cast<std::size_t>(I)], Order[static_cast<std::size_t>(J)]);
  }
  // Sum of StepCost(i-1, i) for i = A+1..C.
  Extended PathCost(Integer A, Integer C) const;
  // The input order, stored as the best so far.
  void Init();
  void StoreBest();
  // Stores the current order when it is strictly cheaper.
  bool TryBest();
  // Uses one step; true when none is left.
  bool BudgetExhausted();
  void Swap(Integer I, Integer J);
};

// Nearest neighbour from every entry as first one; the cheapest tour wins.
class TNextPoint : public TOptimizer {
public:
  using TOptimizer::TOptimizer;
  void Execute() override;
};

// Exhaustive search from the best order known, within the budget.
class TBruteForce : public TOptimizer {
public:
  using TOptimizer::TOptimizer;
  void Execute() override;
  virtual bool Accept(Integer Depth, Extended PartialCost);

private:
  void Search(Integer Depth, Integer Index, Extended X);
};

// Prunes prefixes that already cost as much as the best order.
class TBruteForceCheck : public TBruteForce {
public:
  using TBruteForce::TBruteForce;
  bool Accept(Integer Depth, Extended PartialCost) override;
};

// Prunes prefixes whose cost plus a lower bound of the rest reaches the
// best order.
class TBranchBound : public TBruteForceCheck {
public:
  using TBruteForceCheck::TBruteForceCheck;
  bool Accept(Integer Depth, Extended PartialCost) override;
  // The sum of the N - A smallest step costs among the positions A..N of
  // the current order, each pair in its cheaper direction.
  virtual Extended LowerBound(Integer A);

private:
  std::array<Extended, MaxOptPoints * (MaxOptPoints + 1) / 2> FBuffer{};
};

// The object's current position switched to a selectable one whose place
// (head) is in Set; true when it already is or could be switched.
bool SwitchToPlace(TNC_Obj& Obj, const TPlaceSet& Set);
bool SwitchToHead(TNC_Obj& Obj, const TPlaceSet& Set);

// Travel cost from object A to object B for a distance: rapid time, plus
// the head change time when the heads differ, or else the tool or drill
// change time of A's head when the place sets differ. A missing object
// leaves the distance.
Extended TravelCost(TMachine& Machine, const TNC_Obj* A, const TNC_Obj* B, Extended Distance);

// The point ordering of a workpiece's object list: every object is taken
// out, sorted by order key, place and end depth, and put back run by run in
// the order of short travel from the machine's end position. IsStopped is
// asked between runs and objects; objects not yet put back when it says
// stop are freed.
void OrderPointObjects(TRefList& Objects, TMachine& Machine,
                       const std::function<bool()>& IsStopped = {});

}  // namespace kl
