#include "machine/Optimize.h"

#include <algorithm>
#include <cmath>
#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
#include "machine/Maschine.h"

namespace kl {

namespace {

constexpr std::size_t CostRow = MaxOptPoints + 1;

// Only distances below this count when the nearest object is looked for.
constexpr Extended FarAway = 999999.9L;

bool InSet(const TPlaceSet& Set, Integer V) {
  return V >= 0 && V < static_cast<Integer>(Set.size()) && Set.test(static_cast<std::size_t>(V));
}

bool SwitchTo(TNC_Obj& Obj, const TPlaceSet& Set, bool ByHead) {
  TToolPos* cur = Obj.CurrentToolPos;
  if (!cur) return false;
  auto key = [ByHead](const TToolPos* P) -> Integer {
    return ByHead ? P->OrderHeadNr : static_cast<Integer>(P->PlaceNr);
  };
  if (InSet(Set, key(cur))) return true;
  TRefList& list = Obj.ToolPositions;
  if (cur->Parent() != &list) return false;
  // Cyclically from the one after the current until the current again.
  for (TRefNode* n = cur->Next() ? cur->Next() : list.Head(); n && n != cur;
       n = n->Next() ? n->Next() : list.Head()) {
    auto* p = static_cast<TToolPos*>(n);
    if (p->Selectable && InSet(Set, key(p))) {
      Obj.SetCurrentToolPos(p);
      return true;
    }
  }
  return false;
}

TPlaceSet HeadsOf(TMachine& Machine, const TPlaceSet& Places) {
  TPlaceSet heads;
  if (Places.test(0)) heads.set(0);
  for (Integer p = 1; p < static_cast<Integer>(Places.size()); ++p) {
    if (!Places.test(static_cast<std::size_t>(p))) continue;
    const Integer h = Machine.HeadOfPlace(p);
    if (h >= 0 && h < static_cast<Integer>(heads.size())) heads.set(static_cast<std::size_t>(h));
  }
  return heads;
}

Extended DistanceXY2(const TVektor& A, const TVektor& B) {
  const Extended dx = B.x - A.x, dy = B.y - A.y;
  return dx * dx + dy * dy;
}

// The objects of a run not yet taken, for the nearest start from a
// position: the smallest XY distance below FarAway, the first in the run of
// equal ones, as a walk through the run finds it. Long runs keep their
// starts in a grid of square cells searched ring by ring around the
// position; short ones (and starts far outside any table) are walked.
class TNearestStart {
public:
  TNearestStart(const TNC_Obj_Arr& A, Integer S, Integer E) : FS(S) {
    FStarts.reserve(static_cast<std::size_t>(E - S));
    std::vector<Integer> left;
    for (Integer k = S; k < E; ++k) {
      const TNC_Obj* obj = A.Get(k);
      FStarts.push_back(obj ? obj->ToolPosStart() : TVektor{});
      if (obj) left.push_back(k);
    }
    Build(left);
  }

  // The index of the nearest start, 0 when none is nearer than FarAway.
  Integer Nearest(const TVektor& Pos) const {
    TBest best;
    for (const Integer k : FWalked) Try(best, Pos, k);
    if (FCells.empty() || !std::isfinite(Pos.x) || !std::isfinite(Pos.y)) return best.K;
    const Integer cx = CellOf(Pos.x, FMinX, FNx), cy = CellOf(Pos.y, FMinY, FNy);
    auto visit = [&](Integer I, Integer J) {
      for (const Integer k : FCells[static_cast<std::size_t>(J * FNx + I)]) Try(best, Pos, k);
    };
    for (Integer r = 0;; ++r) {
      // The ring of cells r cells around the position's cell.
      const Integer i0 = std::max<Integer>(cx - r, 0), i1 = std::min(cx + r, FNx - 1);
      const Integer j0 = std::max<Integer>(cy - r, 0), j1 = std::min(cy + r, FNy - 1);
      for (Integer i = i0; i <= i1; ++i) {
        if (cy - r >= 0) visit(i, cy - r);
        if (r > 0 && cy + r < FNy) visit(i, cy + r);
      }
      for (Integer j = std::max(j0, cy - r + 1); j <= std::min(j1, cy + r - 1); ++j) {
        if (cx - r >= 0 && r > 0) visit(cx - r, j);
        if (r > 0 && cx + r < FNx) visit(cx + r, j);
      }
      // Every start outside the cells searched lies at least this far away.
      Extended reach = -1;
      auto side = [&reach](bool Beyond, Extended D) {
        if (Beyond) reach = reach < 0 ? std::max<Extended>(D, 0) : std::min(reach, std::max<Extended>(D, 0));
      };
      side(cx - r > 0, Pos.x - (FMinX + static_cast<Extended>(cx - r) * FH));
      side(cx + r < FNx - 1, FMinX + static_cast<Extended>(cx + r + 1) * FH - Pos.x);
      side(cy - r > 0, Pos.y - (FMinY + static_cast<Extended>(cy - r) * FH));
      side(cy + r < FNy - 1, FMinY + static_cast<Extended>(cy + r + 1) * FH - Pos.y);
      if (reach < 0) break;  // every cell searched
      const Extended sure = reach - FMargin;
      if (sure > 0 && sure * sure > best.D) break;
    }
    return best.K;
  }

  void Take(Integer K) {
    const std::size_t at = Slot(K);
    if (FCellOf[at] < 0) {
      FWalked.erase(std::find(FWalked.begin(), FWalked.end(), K));
    } else {
      auto& cell = FCells[static_cast<std::size_t>(FCellOf[at])];
      cell.erase(std::find(cell.begin(), cell.end(), K));
    }
    --FLeft;
    // A grid much larger than what is left would be searched through empty
    // cells; it is built anew for the rest.
    if (!FCells.empty() && FLeft * 4 < FBuilt) {
      std::vector<Integer> left = FWalked;
      for (const auto& cell : FCells) left.insert(left.end(), cell.begin(), cell.end());
      std::sort(left.begin(), left.end());
      Build(left);
    }
  }

private:
  // Runs up to this length are walked.
  static constexpr Integer WalkedRun = 64;
  // Starts this far out are walked: no cell size suits them.
  static constexpr Extended Outside = 1e12L;

  struct TBest {
    Integer K = 0;
    Extended D = FarAway * FarAway;
  };

  std::size_t Slot(Integer K) const { return static_cast<std::size_t>(K - FS); }

  void Try(TBest& Best, const TVektor& Pos, Integer K) const {
    const Extended d = DistanceXY2(Pos, FStarts[Slot(K)]);
    if (d < Best.D || (Best.K && d == Best.D && K < Best.K)) {
      Best.D = d;
      Best.K = K;
    }
  }

  // The cell column (row) of V, positions outside the grid in its border.
  Integer CellOf(Extended V, Extended Min, Integer N) const {
    const Extended c = std::floor((V - Min) / FH);
    if (!(c > 0)) return 0;
    if (c >= static_cast<Extended>(N - 1)) return N - 1;
    return static_cast<Integer>(c);
  }

  // Left: the indices not taken, ascending.
  void Build(const std::vector<Integer>& Left) {
    FCells.clear();
    FWalked.clear();
    FCellOf.assign(FStarts.size(), -1);
    FLeft = FBuilt = static_cast<Integer>(Left.size());
    std::vector<Integer> gridded;
    for (const Integer k : Left) {
      const TVektor& p = FStarts[Slot(k)];
      if (std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < Outside && std::fabs(p.y) < Outside)
        gridded.push_back(k);
      else
        FWalked.push_back(k);
    }
    if (static_cast<Integer>(gridded.size()) <= WalkedRun) {
      FWalked.insert(FWalked.end(), gridded.begin(), gridded.end());
      std::sort(FWalked.begin(), FWalked.end());
      return;
    }
    Extended maxX = FStarts[Slot(gridded[0])].x, maxY = FStarts[Slot(gridded[0])].y;
    FMinX = maxX;
    FMinY = maxY;
    for (const Integer k : gridded) {
      const TVektor& p = FStarts[Slot(k)];
      FMinX = std::min(FMinX, p.x);
      FMinY = std::min(FMinY, p.y);
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
    const Extended w = maxX - FMinX, h = maxY - FMinY;
    const auto n = static_cast<Extended>(gridded.size());
    // About one start per cell.
    FH = std::max(std::sqrt(w * h / n), std::max(w, h) / n);
    if (!(FH > 0)) FH = 1;
    FNx = static_cast<Integer>(w / FH) + 1;
    FNy = static_cast<Integer>(h / FH) + 1;
    // Cell bounds and distances are computed; this much is left for their
    // rounding.
    FMargin = 1e-9L * (FH + std::fabs(FMinX) + std::fabs(FMinY) + w + h);
    FCells.assign(static_cast<std::size_t>(FNx) * static_cast<std::size_t>(FNy), {});
    for (const Integer k : gridded) {
      const TVektor& p = FStarts[Slot(k)];
      const Integer c = CellOf(p.y, FMinY, FNy) * FNx + CellOf(p.x, FMinX, FNx);
      FCellOf[Slot(k)] = c;
      FCells[static_cast<std::size_t>(c)].push_back(k);
    }
  }

  Integer FS;
  std::vector<TVektor> FStarts;   // by index - S
  std::vector<Integer> FCellOf;   // by index - S; -1 walked
  std::vector<Integer> FWalked;   // ascending
  std::vector<std::vector<Integer>> FCells;  // ascending indices per cell
  Extended FMinX = 0, FMinY = 0, FH = 1, FMargin = 0;
  Integer FNx = 0, FNy = 0;
  Integer FLeft = 0, FBuilt = 0;
};

}  // namespace

// ------------------------------------------------------------------ TPointArr

TPointArr::TPointArr() : FCosts(CostRow * CostRow, 0) {}

void TPointArr::SetOrigin(const TVektor& P) { FPoints[0] = TEntry{P, P}; }

void TPointArr::AddPoint(const TVektor& Start, const TVektor& End) {
  if (Count >= MaxOptPoints) throw ERangeError();
  ++Count;
  FPoints[static_cast<std::size_t>(Count)] = TEntry{Start, End};
}

void TPointArr::BuildCosts() {
  std::fill(FCosts.begin(), FCosts.end(), 0);
  for (Integer i = 0; i <= Count; ++i)
    for (Integer j = 0; j <= Count; ++j) {
      Extended cost = 0;
      if (i != j) {
        cost = Abstand(FPoints[static_cast<std::size_t>(i)].End,
                       FPoints[static_cast<std::size_t>(j)].Start);
        if (CostFunc) CostFunc(i, j, cost);
      }
      FCosts[static_cast<std::size_t>(i) * CostRow + static_cast<std::size_t>(j)] = cost;
    }
}

// ----------------------------------------------------------------- TOptimizer

TOptimizer::TOptimizer(TPointArr& APoints, Extended& ABestCost, TOrderArray& AResultOrder)
    : Points(APoints), ResultOrder(AResultOrder), BestCost(ABestCost) {}

Extended TOptimizer::PathCost(Integer A, Integer C) const {
  Extended sum = 0;
  for (Integer i = A + 1; i <= C; ++i) sum += StepCost(i - 1, i);
  return sum;
}

void TOptimizer::Init() {
  Order.fill(0);
  for (Integer i = 0; i <= Points.Count; ++i) Order[static_cast<std::size_t>(i)] = i;
  Cost = PathCost(0, Points.Count);
  StoreBest();
}

void TOptimizer::StoreBest() {
  BestCost = Cost;
  ResultOrder = Order;
}

bool TOptimizer::TryBest() {
  if (Cost < BestCost) {
    StoreBest();
    return true;
  }
  return false;
}

bool TOptimizer::BudgetExhausted() {
  --Budget;
  return Budget < 1;
}

void TOptimizer::Swap(Integer I, Integer J) {
  if (I < 0 || I > MaxOptPoints || J < 0 || J > MaxOptPoints) throw ERangeError();
  std::swap(Order[static_cast<std::size_t>(I)], Order[static_cast<std::size_t>(J)]);
}

// ----------------------------------------------------------------- TNextPoint

void TNextPoint::Execute() {
  const Integer n = Points.Count;
  if (n < 1) return;
  for (Integer first = 1; first <= n; ++first) {
    Order.fill(0);
    for (Integer i = 0; i <= n; ++i) Order[static_cast<std::size_t>(i)] = i;
    Swap(1, first);
    Cost = StepCost(0, 1);
    for (Integer d = 1; d <= n - 1; ++d) {
      Extended best = StepCost(d, d + 1);
      for (Integer c = d + 2; c <= n; ++c) {
        const Extended s = StepCost(d, c);
        if (s < best) {
          Swap(d + 1, c);
          best = s;
        }
      }
      Cost += best;
    }
    // Replaces the order stored before (the input order after Init) only
    // when cheaper, so the run never travels further than it came in.
    TryBest();
  }
}

// ---------------------------------------------------------------- TBruteForce

void TBruteForce::Execute() {
  const Integer n = Points.Count;
  Order = ResultOrder;
  Cost = PathCost(0, n);
  if (n < 1) return;
  for (Integer d = 1; d <= n; ++d) {
    if (BudgetExhausted()) break;
    Search(1, d, 0);
  }
}

bool TBruteForce::Accept(Integer, Extended) { return true; }

void TBruteForce::Search(Integer Depth, Integer Index, Extended X) {
  const Integer n = Points.Count;
  Swap(Depth, Index);
  X += StepCost(Depth - 1, Depth);
  if (Accept(Depth, X)) {
    Cost = X + PathCost(Depth, n);
    TryBest();
    for (Integer d = Depth + 1; d <= n; ++d) {
      if (BudgetExhausted()) break;
      Search(Depth + 1, d, X);
    }
  }
  Swap(Depth, Index);
}

bool TBruteForceCheck::Accept(Integer, Extended PartialCost) { return PartialCost < BestCost; }

// --------------------------------------------------------------- TBranchBound

bool TBranchBound::Accept(Integer Depth, Extended PartialCost) {
  return PartialCost + LowerBound(Depth) < BestCost;
}

Extended TBranchBound::LowerBound(Integer A) {
  const Integer n = Points.Count;
  const Integer l = n - A;
  if (l <= 0) return 0;
  // A pair counts with its cheaper direction: the rest of a tour may pass
  // it either way, so the bound also holds where the way back costs less
  // (strokes whose start and end differ).
  std::size_t count = 0;
  for (Integer i = std::max(A, 0); i <= n - 1; ++i)
    for (Integer h = i + 1; h <= n; ++h)
      FBuffer[count++] = std::min(StepCost(i, h), StepCost(h, i));
  const std::size_t take = std::min(static_cast<std::size_t>(l), count);
  auto first = FBuffer.begin();
  std::nth_element(first, first + static_cast<std::ptrdiff_t>(take - 1),
                   first + static_cast<std::ptrdiff_t>(count));
  Extended sum = 0;
  for (std::size_t k = 0; k < take; ++k) sum += FBuffer[k];
  return sum;
}

// ------------------------------------------------------------------ switching

bool SwitchToPlace(TNC_Obj& Obj, const TPlaceSet& Set) { return SwitchTo(Obj, Set, false); }

bool SwitchToHead(TNC_Obj& Obj, const TPlaceSet& Set) { return SwitchTo(Obj, Set, true); }

Extended TravelCost(TMachine& Machine, const TNC_Obj* A, const TNC_Obj* B, Extended Distance) {
  if (!A || !B) return Distance;
  Extended cost = Machine.RapidTime(Distance);
  if (A->ToolPosHead() != B->ToolPosHead()) {
    cost += Machine.HeadChangeTime(A, B);
  } else if (A->ToolPosSet() != B->ToolPosSet()) {
    const TMaschDef* def = Machine.Definition();
    const TPlaceDef* place = def ? def->GetPlace(A->ToolPosNr()) : nullptr;
    const THeadDef* head = place ? place->GetHead() : nullptr;
    if (head && head->HeadType == 0)
      cost += Machine.ToolChangeTime(A, B);
    else if (head && head->HeadType == 1)
      cost += Machine.DrillChangeTime(A, B);
  }
  return cost;
}

// ------------------------------------------------------------- point ordering

void OrderPointObjects(TRefList& Objects, TMachine& Machine,
                       const std::function<bool()>& IsStopped) {
  auto stopped = [&IsStopped]() { return IsStopped && IsStopped(); };
  if (!Objects.Head()) return;
  for (TRefNode* n = Objects.Head(); n; n = n->Next())
    if (!dynamic_cast<TNC_Obj*>(n)) throw EInvalidCast();

  const Integer n = Objects.Size();
  TNC_Obj_Arr a(n);
  for (Integer i = 1; i <= n; ++i) {
    auto* obj = static_cast<TNC_Obj*>(Objects.Head());
    Objects.Remove(obj);
    a.Put(i, std::unique_ptr<TNC_Obj>(obj));
  }
  std::stable_sort(a.Items().begin() + 1, a.Items().end(),
                   [](const std::unique_ptr<TNC_Obj>& x, const std::unique_ptr<TNC_Obj>& y) {
                     if (x->OrderKey != y->OrderKey) return x->OrderKey < y->OrderKey;
                     if (x->ToolPosNr() != y->ToolPosNr()) return x->ToolPosNr() < y->ToolPosNr();
                     return x->EndDepth < y->EndDepth;
                   });

  TVektor pos = Machine.GetEndPosition();
  Integer lastPlace = 0;
  TPlaceSet placeSet, headSet;
  Integer s = 1;
  auto append = [&](std::unique_ptr<TNC_Obj> obj) {
    pos = obj->ToolPosEnd();
    Objects.Append(obj.release());
  };

  while (s <= n) {
    if (stopped()) return;
    TNC_Obj& first = *a.Get(s);
    // a. The run: the same order key and, for kinds kept to one place, the
    // same place.
    Integer e = s + 1;
    const bool bound = Machine.KindKeepsPlace(first.KindIndex);
    while (e <= n && a.Get(e)->OrderKey == first.OrderKey &&
           (!bound || a.Get(e)->ToolPosNr() == first.ToolPosNr()))
      ++e;
    // b. Keep the tool group of the previous run where the objects allow.
    if (bound && placeSet.any() && headSet.any()) {
      if (!InSet(placeSet, first.ToolPosNr())) {
        TPlaceSet last;
        if (lastPlace >= 0 && lastPlace < static_cast<Integer>(last.size()))
          last.set(static_cast<std::size_t>(lastPlace));
        Integer k = s;
        while (k < e && (SwitchToPlace(*a.Get(k), last) || SwitchToHead(*a.Get(k), headSet))) ++k;
        if (k > s) e = k;
      }
      if (!InSet(placeSet, first.ToolPosNr()) && InSet(headSet, first.ToolPosHead())) {
        Integer k = s;
        while (k < e && SwitchToHead(*a.Get(k), headSet)) ++k;
        if (k > s) e = k;
        placeSet = first.ToolPosSet();
        headSet = HeadsOf(Machine, placeSet);
      }
    } else {
      // c. A new tool group.
      lastPlace = first.ToolPosNr();
      placeSet = first.ToolPosSet();
      headSet = HeadsOf(Machine, placeSet);
    }
    Integer m = e - s;
    // e. Runs of 3 to 49 objects go through the optimisers.
    if (m > 2 && m < MaxOptPoints) {
      TPointArr points;
      points.SetOrigin(pos);
      for (Integer k = s; k < e; ++k) points.AddPoint(a.Get(k)->ToolPosStart(), a.Get(k)->ToolPosEnd());
      const Integer base = s - 1;
      points.CostFunc = [&Machine, &a, base](Integer I, Integer J, Extended& Cost) {
        Cost = TravelCost(Machine, a.Get(I + base), a.Get(J + base), Cost);
      };
      points.BuildCosts();
      Extended bestCost = 0;
      TOrderArray result{};
      {
        TNextPoint nn(points, bestCost, result);
        nn.Init();
        nn.Execute();
      }
      if (stopped()) return;
      if (points.Count < MaxOptBranch) {
        TBranchBound bb(points, bestCost, result);
        bb.Budget = Machine.OptimParam();
        bb.Execute();
      }
      if (stopped()) return;
      for (Integer k = 1; k <= points.Count; ++k)
        if (auto obj = a.Take(s + result[static_cast<std::size_t>(k)] - 1)) append(std::move(obj));
      m = 0;
    }
    // f. Short and long runs: nearest start from the current position.
    if (m > 0) {
      TNearestStart starts(a, s, e);
      Integer firstLeft = s;
      while (!stopped()) {
        while (firstLeft < e && !a.Get(firstLeft)) ++firstLeft;
        if (firstLeft >= e) break;
        // An object further away than any machine table still goes into
        // the program.
        Integer best = starts.Nearest(pos);
        if (!best) best = firstLeft;
        starts.Take(best);
        append(a.Take(best));
      }
    }
    s = e;
  }
}

}  // namespace kl
