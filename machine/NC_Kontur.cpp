#include "machine/NC_Kontur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>
#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
#include "machine/Loadbase.h"
#include "machine/MachX.h"
#include "machine/Maschine.h"
#include "machine/MultiTool.h"
#include "machine/NC_Elements.h"
#include "machine/Ncglobal.h"
#include "platform/Rounding.h"

namespace kl {

namespace {

constexpr Extended BoxLimit = 2147483646;
// Below this a bridge sweeps nothing.
constexpr Extended TinyBridge = 1e-7L;
// A bridge this close to half a turn is a reversal of the path.
constexpr Extended ReversalTolerance = 1e-7L;

TK_Element* Elem(TRefNode* N) { return static_cast<TK_Element*>(N); }
TK_Element* NextOf(const TK_Element* E) { return E ? Elem(E->Next()) : nullptr; }

bool IsLine(const TK_Element* E) { return E->ElementType == 1; }
bool IsArc(const TK_Element* E) { return E->ElementType == 2; }

bool SameAll(const TVektor& A, const TVektor& B) {
  return EqualF(A.x, B.x, Eps) && EqualF(A.y, B.y, Eps) && EqualF(A.z, B.z, Eps);
}

Integer CompareInt(Integer A, Integer B) { return A < B ? -1 : (A > B ? 1 : 0); }

// 0 when P does not touch E in the match variant, 1 at E's start, 2 at its
// end. Variants: faces checked with all coordinates, faces checked in the
// face plane, faces ignored with all coordinates, faces ignored in the
// face plane.
int Touches(const TVektor& P, const TK_Element* E, int Variant, Cardinal Face) {
  const bool checkFace = Variant < 2;
  const bool all3 = Variant % 2 == 0;
  if (checkFace && E->Face != Face) return 0;
  auto eq = [&](const TVektor& Q) {
    return all3 ? SameAll(P, Q) : EqualP(static_cast<Integer>(Face), P, Q, Eps);
  };
  if (eq(E->StartBottom)) return 1;
  if (eq(E->EndBottom)) return 2;
  return 0;
}

// Direction of travel in XY at the end of an element (unit length, or zero
// when it has none).
TVektor DirectionAtEnd(const TK_Element* E) {
  TVektor d;
  if (auto* arc = dynamic_cast<const TK_Bogen*>(E)) {
    const TVektor r = SubVektorXY(E->EndPoint, arc->Centre);
    d = arc->Sweep < 0 ? TVektor{r.y, -r.x, 0} : TVektor{-r.y, r.x, 0};
  } else {
    d = SubVektorXY(E->EndPoint, E->StartPoint);
  }
  const Extended len = std::hypot(d.x, d.y);
  return len > 0 ? TVektor{d.x / len, d.y / len, 0} : NullVektor;
}

// Two lines of which the second runs back along the first: opposite
// directions, and the far end of either lies within Eps of the other's
// carrier.
bool RunsBack(const TK_Element* P, const TK_Element* R) {
  if (!IsLine(P) || !IsLine(R)) return false;
  const TVektor dp = SubVektorXY(P->EndPoint, P->StartPoint);
  const TVektor dr = SubVektorXY(R->EndPoint, R->StartPoint);
  const Extended lp = std::hypot(dp.x, dp.y), lr = std::hypot(dr.x, dr.y);
  if (lp < Eps || lr < Eps) return false;
  if (dp.x * dr.x + dp.y * dr.y >= 0) return false;
  const Extended cross = std::fabs(dp.x * dr.y - dp.y * dr.x);
  return cross / std::min(lp, lr) <= Eps;
}

// An element other than a line that ends where it starts (a full circle):
// it cannot be trimmed to a corner without losing part of it.
bool EndsAtStart(const TK_Element* E, Cardinal Face) {
  return !IsLine(E) && E->Length > Eps &&
         EqualP(static_cast<Integer>(Face), E->StartPoint, E->EndPoint, Eps);
}

// Offsets an element; true when that left an arc or circle without radius
// (an inner offset at least as large as its radius eats it).
bool ExtendEats(TK_Element* E, Extended D) {
  auto* arc = dynamic_cast<TK_Bogen*>(E);
  const bool round = arc && arc->Radius > 0;
  E->Extend(D);
  return round && arc->Radius <= Eps;
}

// Own with the face-plane coordinates of At; its depth coordinate stays.
TVektor InPlaneAt(TVektor Own, const TVektor& At, Integer Face) {
  switch (Face) {
    case 1:
    case 3:
      Own.y = At.y;
      Own.z = At.z;
      break;
    case 2:
    case 4:
      Own.x = At.x;
      Own.z = At.z;
      break;
    default:
      Own.x = At.x;
      Own.y = At.y;
      break;
  }
  return Own;
}

// The point at the fraction F of the element's way from start to end.
TVektor PointAlong(const TK_Element* E, Extended F) {
  if (auto* arc = dynamic_cast<const TK_Bogen*>(E)) {
    TVektor p = DrehVektor(arc->Sweep * F, E->StartPoint, arc->Centre);
    p.z = E->StartPoint.z + (E->EndPoint.z - E->StartPoint.z) * F;
    return p;
  }
  return MovePointOnLine(E->StartPoint, E->EndPoint, F);
}

}  // namespace

// ------------------------------------------------------------------ TNC_KN

TNC_KN::TNC_KN() {
  KindIndex = 5;
  Correction = -1;
}

TNC_KN::~TNC_KN() { LooseList = nullptr; }

std::unique_ptr<TRefNode> TNC_KN::Create() const { return std::make_unique<TNC_KN>(); }

bool TNC_KN::InheritsFrom(const std::string& Name) const {
  return Name == "TNC_KN" || TK_Gruppe::InheritsFrom(Name);
}

void TNC_KN::Init(const TVektor& P0, Integer AFeed, Integer AToolType, Extended Depth,
                  Integer ALeadInType) {
  TNC_Obj::Init(P0, AFeed, Depth, AToolType);
  LeadInType = ALeadInType;
}

void TNC_KN::AssignFieldsTo(TNC_KN* Dest) const {
  if (!Dest || Dest == this) return;
  TK_Gruppe::AssignFieldsTo(Dest);
  Dest->TotalLength = TotalLength;
  Dest->AngleSum = AngleSum;
  Dest->Stop1 = Stop1;
  Dest->Stop0 = Stop0;
  Dest->Taken = Taken;
  Dest->Pocket = Pocket;
  Dest->CounterClockwise = CounterClockwise;
  Dest->Reversible = Reversible;
  Dest->Closed = Closed;
  Dest->Turns = Turns;
  Dest->PartCode = PartCode;
  Dest->LeadInType = LeadInType;
  Dest->LeadInValue = LeadInValue;
  Dest->LeadOutType = LeadOutType;
  Dest->LeadOutValue = LeadOutValue;
  Dest->KnOption = KnOption;
  Dest->Correction = Correction;
  Dest->ZOverride = ZOverride;
}

void TNC_KN::AssignTo(TPersistent* Dest) const {
  TK_Gruppe::AssignTo(Dest);
  auto* d = dynamic_cast<TNC_KN*>(Dest);
  if (!d || d == this) return;
  d->TotalLength = TotalLength;
  d->AngleSum = AngleSum;
  d->Stop1 = Stop1;
  d->Stop0 = Stop0;
  d->Taken = Taken;
  d->Pocket = Pocket;
  d->CounterClockwise = CounterClockwise;
  d->Reversible = Reversible;
  d->Closed = Closed;
  d->Turns = Turns;
  d->PartCode = PartCode;
  d->LeadInType = LeadInType;
  d->LeadInValue = LeadInValue;
  d->LeadOutType = LeadOutType;
  d->LeadOutValue = LeadOutValue;
  d->KnOption = KnOption;
  d->Correction = Correction;
  d->ZOverride = ZOverride;
}

Extended TNC_KN::ContourDepth() const {
  Extended d = EndDepth;
  if (ZOverride != 0) return d;
  for (TRefNode* n = Elements.Head(); n; n = n->Next()) d = MaxFloat(d, Elem(n)->EndDepth);
  return d;
}

void TNC_KN::ApplyZOverride() {
  if (ZOverride == 0) return;
  for (TRefNode* n = Elements.Head(); n; n = n->Next()) {
    Elem(n)->SetStartDepth(EndDepth);
    Elem(n)->SetEndDepth(EndDepth);
  }
}

void TNC_KN::Reverse() {
  TK_Gruppe::Reverse();
  CounterClockwise = !CounterClockwise;
  if (Correction == 1)
    Correction = 2;
  else if (Correction == 2)
    Correction = 1;
  if (!Closed) {
    const Integer in = LeadInType, out = LeadOutType;
    auto carry = [](Integer Own, Integer Other) {
      if (Own == 0) return Other;
      return Own < 0 ? -std::abs(Other) : std::abs(Other);
    };
    LeadInType = carry(in, out);
    LeadOutType = carry(out, in);
    std::swap(LeadInValue, LeadOutValue);
  }
  if (ZOverride == 0) {
    // Each element now ends where its predecessor in the old order ended;
    // the last one ends at the contour's old start depth.
    Extended carry = EndDepth;
    for (TRefNode* n = Elements.Tail(); n; n = n->Prev()) {
      TK_Element* e = Elem(n);
      const Extended old = e->EndDepth;
      e->SetEndDepth(carry);
      carry = old;
    }
    SetEndDepth(carry);
  }
}

void TNC_KN::Translate(const TVektor& V) {
  TK_Gruppe::Translate(V);
  for (TRefNode* n = Elements.Head(); n; n = n->Next()) Elem(n)->Translate(V);
}

void TNC_KN::AddDepth(Extended D) {
  TK_Gruppe::AddDepth(D);
  for (TRefNode* n = Elements.Head(); n; n = n->Next()) Elem(n)->AddDepth(D);
}

void TNC_KN::Write(TMachine* Machine) {
  if (!Machine) return;
  Machine->SetContourPart(PartCode);
  if (auto* x = dynamic_cast<TMachX*>(Machine))
    x->WriteContour(this);
  else if (ToolPosNr() > 0)
    WriteTo(Machine);
}

// ------------------------------------------------------------ the chain

namespace {

// An element that a start or nearest search may take: no start point, and
// of the contour's workpiece.
bool Searchable(const TK_Element* E, Integer WorkPieceIndex) {
  return E->ElementType != 4 && E->WorkPieceIndex == WorkPieceIndex;
}

// Moves every node of From behind those of To, in their order; they join
// Group when one is given.
void MoveNodes(TRefList& From, TRefList& To, TK_Gruppe* Group) {
  while (TRefNode* n = From.Head()) {
    From.Remove(n);
    To.Append(n);
    if (Group) Elem(n)->Group = Group;
  }
}

}  // namespace

// The own elements that no chain has taken yet, in their order, and the
// means to find the few that may continue a chain without walking all of
// them. A text is hundreds of glyph outlines in one contour, each of which
// becomes a chain of its own: searching, and handing on, the elements of
// all later glyphs for every chain would cost the square of the text's
// length.
class TNC_KN::TUnchained {
public:
  // Takes all of Owner's elements.
  explicit TUnchained(TNC_KN& Owner);
  TUnchained(const TUnchained&) = delete;
  TUnchained& operator=(const TUnchained&) = delete;

  bool Empty() const { return FList.Size() == 0; }
  // Appends every element left to C's own, in their order.
  void MoveTo(TNC_KN& C) { MoveNodes(FList, C.Elements, &C); }
  // The elements left, other than start points, whose start or end may
  // touch one of Points in the contour's face plane, in their order: all
  // of them when a point lies beyond the cells.
  std::vector<TK_Element*> Near(std::initializer_list<TVektor> Points) const;
  // The first start point element left on the workpiece, or none.
  TK_Element* FirstPoint(Integer WorkPieceIndex) const;
  // Frees a start point element, one of the rest or of another list.
  void DeletePoint(TK_Element* Point);
  // The searchable element left whose start or end lies nearest to P in
  // XY, the first of equal distances (none when none is left); every one,
  // in their order, when a distance is no number and so has no place in
  // the order.
  std::vector<TK_Element*> Nearest(const TVektor& P, Integer WorkPieceIndex);

private:
  struct TCell {
    Int64 A, B;
    bool operator==(const TCell&) const = default;
  };
  struct TCellHash {
    std::size_t operator()(const TCell& C) const {
      return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(C.A) * 0x9E3779B97F4A7C15ULL ^
                                        static_cast<std::uint64_t>(C.B));
    }
  };
  struct TEntry {
    Integer Ordinal;
    TK_Element* E;
  };
  struct TDistance {
    Extended D;
    Integer Ordinal;
    TK_Element* E;
  };

  bool Left(const TK_Element* E) const { return E->Parent() == &FList; }
  bool CellOf(const TVektor& P, TCell& C) const;

  TRefList FList;
  // Two points touch within Eps in each coordinate of the face plane.
  Extended TVektor::*FAxisA = &TVektor::x;
  Extended TVektor::*FAxisB = &TVektor::y;
  // Cells twice as wide as Eps, so that two points that touch lie in the
  // same or in neighbouring cells.
  Extended FCellSize;
  std::unordered_map<TCell, std::vector<TEntry>, TCellHash> FCells;
  std::vector<TEntry> FBeyond;  // an end too far out for the cells
  std::vector<TK_Element*> FPoints;  // start points; none where freed
  std::size_t FFirstPoint = 0;       // the points before it are freed
  // The searchable elements by distance from FNearP (a heap, nearest at
  // the front): the contours split off one text all search from the same
  // start point.
  bool FNearKnown = false;
  TVektor FNearP;
  Integer FNearWorkPiece = 0;
  std::vector<TDistance> FNear;
};

TNC_KN::TUnchained::TUnchained(TNC_KN& Owner) : FCellSize(2 * Eps) {
  switch (Owner.Face) {
    case 1:
    case 3:
      FAxisA = &TVektor::z;
      break;
    case 2:
    case 4:
      FAxisB = &TVektor::z;
      break;
    default:
      break;
  }
  MoveNodes(Owner.Elements, FList, nullptr);
  Integer ordinal = 0;
  for (TRefNode* n = FList.Head(); n; n = n->Next()) {
    TK_Element* e = Elem(n);
    if (e->ElementType == 4) {
      FPoints.push_back(e);
      continue;
    }
    const TEntry entry{ordinal++, e};
    TCell start, end;
    if (!CellOf(e->StartBottom, start) || !CellOf(e->EndBottom, end)) {
      FBeyond.push_back(entry);
      continue;
    }
    FCells[start].push_back(entry);
    if (!(end == start)) FCells[end].push_back(entry);
  }
}

bool TNC_KN::TUnchained::CellOf(const TVektor& P, TCell& C) const {
  // Beyond this the cell numbers are no longer exact.
  constexpr Extended Limit = 1e15L;
  const Extended a = std::floor(P.*FAxisA / FCellSize), b = std::floor(P.*FAxisB / FCellSize);
  if (!(std::fabs(a) < Limit && std::fabs(b) < Limit)) return false;
  C = TCell{static_cast<Int64>(a), static_cast<Int64>(b)};
  return true;
}

std::vector<TK_Element*> TNC_KN::TUnchained::Near(std::initializer_list<TVektor> Points) const {
  std::vector<TK_Element*> result;
  std::vector<TEntry> found = FBeyond;
  for (const TVektor& p : Points) {
    TCell c;
    if (!CellOf(p, c)) {
      for (TRefNode* n = FList.Head(); n; n = n->Next())
        if (Elem(n)->ElementType != 4) result.push_back(Elem(n));
      return result;
    }
    for (Int64 a = c.A - 1; a <= c.A + 1; ++a)
      for (Int64 b = c.B - 1; b <= c.B + 1; ++b) {
        const auto cell = FCells.find(TCell{a, b});
        if (cell != FCells.end()) found.insert(found.end(), cell->second.begin(), cell->second.end());
      }
  }
  std::sort(found.begin(), found.end(),
            [](const TEntry& X, const TEntry& Y) { return X.Ordinal < Y.Ordinal; });
  for (std::size_t i = 0; i < found.size(); ++i)
    if ((i == 0 || found[i].Ordinal != found[i - 1].Ordinal) && Left(found[i].E))
      result.push_back(found[i].E);
  return result;
}

TK_Element* TNC_KN::TUnchained::FirstPoint(Integer WorkPieceIndex) const {
  for (std::size_t i = FFirstPoint; i < FPoints.size(); ++i)
    if (FPoints[i] && FPoints[i]->WorkPieceIndex == WorkPieceIndex) return FPoints[i];
  return nullptr;
}

void TNC_KN::TUnchained::DeletePoint(TK_Element* Point) {
  if (Left(Point)) {
    *std::find(FPoints.begin() + static_cast<std::ptrdiff_t>(FFirstPoint), FPoints.end(), Point) =
        nullptr;
    while (FFirstPoint < FPoints.size() && !FPoints[FFirstPoint]) ++FFirstPoint;
  }
  Point->Parent()->Delete(Point);
}

std::vector<TK_Element*> TNC_KN::TUnchained::Nearest(const TVektor& P, Integer WorkPieceIndex) {
  // Nearest first, and of equal distances the first in the order.
  auto farther = [](const TDistance& X, const TDistance& Y) {
    return X.D > Y.D || (X.D == Y.D && X.Ordinal > Y.Ordinal);
  };
  if (!FNearKnown || P.x != FNearP.x || P.y != FNearP.y || WorkPieceIndex != FNearWorkPiece) {
    FNear.clear();
    FNearKnown = false;
    bool ordered = true;
    for (TRefNode* n = FList.Head(); n; n = n->Next()) {
      TK_Element* e = Elem(n);
      if (!Searchable(e, WorkPieceIndex)) continue;
      const Extended d = std::min(Abstand(e->StartPoint, P), Abstand(e->EndPoint, P));
      ordered = ordered && !std::isnan(d);
      FNear.push_back(TDistance{d, static_cast<Integer>(FNear.size()), e});
    }
    if (!ordered) {
      std::vector<TK_Element*> all;
      for (const TDistance& x : FNear) all.push_back(x.E);
      FNear.clear();
      return all;
    }
    std::make_heap(FNear.begin(), FNear.end(), farther);
    FNearKnown = true;
    FNearP = P;
    FNearWorkPiece = WorkPieceIndex;
  }
  while (!FNear.empty() && !Left(FNear.front().E)) {
    std::pop_heap(FNear.begin(), FNear.end(), farther);
    FNear.pop_back();
  }
  if (FNear.empty()) return {};
  return {FNear.front().E};
}

TK_Element* TNC_KN::ExactSearch(const TVektor& P, bool& Reversed, const TUnchained& Rest) {
  const std::vector<TK_Element*> own = Rest.Near({P});
  for (int v = 0; v < 4; ++v) {
    // Start points are taken as such, never as the head of a chain.
    auto touches = [&](TK_Element* e) {
      if (!Searchable(e, WorkPieceIndex)) return false;
      const int t = Touches(P, e, v, Face);
      if (t) Reversed = t == 2;
      return t != 0;
    };
    for (TK_Element* e : own)
      if (touches(e)) return e;
    if (LooseList)
      for (TRefNode* n = LooseList->Head(); n; n = n->Next())
        if (touches(Elem(n))) return Elem(n);
  }
  return nullptr;
}

TK_Element* TNC_KN::StartSearch(bool Points, bool Nearest, const TVektor& P0, bool& Exact,
                                TUnchained& Rest) {
  Integer feed = Feed, leadIn = LeadInType;
  bool reversed = false;
  auto search = [&](const TVektor& P) -> TK_Element* {
    if (TK_Element* e = ExactSearch(P, reversed, Rest)) {
      Exact = true;
      return e;
    }
    if (!Nearest) return nullptr;
    TK_Element* best = nullptr;
    Extended bestDist = 0;
    auto consider = [&](TK_Element* e) {
      const Extended ds = Abstand(e->StartPoint, P), de = Abstand(e->EndPoint, P);
      const Extended d = std::min(ds, de);
      if (!best || d < bestDist) {
        best = e;
        bestDist = d;
        reversed = de < ds;
      }
    };
    for (TK_Element* e : Rest.Nearest(P, WorkPieceIndex)) consider(e);
    if (LooseList)
      for (TRefNode* n = LooseList->Head(); n; n = n->Next())
        if (Searchable(Elem(n), WorkPieceIndex)) consider(Elem(n));
    Exact = false;
    return best;
  };

  TK_Element* found = nullptr;
  if (Points) {
    for (;;) {
      TK_Element* point = Rest.FirstPoint(WorkPieceIndex);
      if (!point && LooseList)
        for (TRefNode* n = LooseList->Head(); n && !point; n = n->Next()) {
          TK_Element* e = Elem(n);
          if (e->ElementType == 4 && e->WorkPieceIndex == WorkPieceIndex && e->Face == Face)
            point = e;
        }
      if (!point) break;
      const TVektor p = point->StartBottom;
      feed = point->Feed;
      leadIn = point->Option;
      Rest.DeletePoint(point);
      found = search(p);
      if (found) break;
    }
  }
  if (!found) {
    feed = Feed;
    leadIn = LeadInType;
    found = search(P0);
  }
  if (!found) return nullptr;
  found->RemoveIt();
  if (reversed) found->Reverse();
  Elements.Insert(found);
  found->Group = this;
  Feed = feed;
  LeadInType = leadIn;
  return found;
}

bool TNC_KN::ChainStep(TK_Element*& Head, TK_Element*& Tail, bool NearestStart,
                       const TUnchained& Rest) {
  auto candidate = [&](TK_Element* e) {
    return e->ElementType >= 1 && e->ElementType <= 3 && e->WorkPieceIndex == WorkPieceIndex;
  };
  // Moves E into the chain; true when it joined.
  auto tryJoin = [&](TK_Element* e, int v) {
    if (const int t = Touches(Tail->EndBottom, e, v, Face)) {
      e->RemoveIt();
      if (t == 2) e->Reverse();
      Elements.PlaceAfter(e, Tail);
      e->Group = this;
      Tail = e;
      return true;
    }
    if (!NearestStart) return false;
    const bool all3 = v % 2 == 0;
    if (v < 2 && e->Face != Face) return false;
    auto eq = [&](const TVektor& Q) {
      return all3 ? SameAll(Head->StartBottom, Q)
                  : EqualP(static_cast<Integer>(Face), Head->StartBottom, Q, Eps);
    };
    bool atEnd = eq(e->EndBottom);
    if (!atEnd && !eq(e->StartBottom)) return false;
    e->RemoveIt();
    if (!atEnd) e->Reverse();
    Elements.PlaceBefore(e, Head);
    e->Group = this;
    Head = e;
    return true;
  };
  // The chain is the whole of Elements; the own elements that may follow
  // it are those not yet taken.
  const std::vector<TK_Element*> own =
      NearestStart ? Rest.Near({Tail->EndBottom, Head->StartBottom}) : Rest.Near({Tail->EndBottom});
  for (int v = 0; v < 4; ++v) {
    for (TK_Element* e : own)
      if (candidate(e) && tryJoin(e, v)) return true;
    if (LooseList)
      for (TRefNode* n = LooseList->Head(); n; n = n->Next()) {
        TK_Element* e = Elem(n);
        if (candidate(e) && e->Face == Face && tryJoin(e, v)) return true;
      }
  }
  return false;
}

TNC_KN* TNC_KN::CollectChain(TRefList* LooseElements, TUnchained& Rest) {
  LooseList = LooseElements;
  const TVektor s = SideAddDepth(static_cast<Integer>(Face), Position, EndDepth);
  bool exact = true;
  TK_Element* first = StartSearch(false, false, s, exact, Rest);
  if (!first) {
    LooseList = nullptr;
    first = StartSearch(true, true, s, exact, Rest);
  }
  TNC_KN* split = nullptr;
  if (first) {
    LooseList = LooseElements;
    TK_Element* head = first;
    TK_Element* tail = first;
    Closed = false;
    while (ChainStep(head, tail, !exact, Rest)) {
    }
    Closed = EqualP(static_cast<Integer>(Face), tail->EndBottom, head->StartBottom, Eps);
    // Own elements that did not join form a contour of their own, right
    // behind this one. A contour outside any list keeps them.
    if (!Rest.Empty() && Parent()) {
      std::unique_ptr<TRefNode> node = Create();
      auto* c = dynamic_cast<TNC_KN*>(node.get());
      if (!c) throw EInvalidCast();
      // The whole object is copied so that a derived contour keeps its own
      // fields; the chain steps aside meanwhile, as copies of it are not
      // wanted.
      TRefList chain;
      MoveNodes(Elements, chain, nullptr);
      c->Assign(this);
      MoveNodes(chain, Elements, nullptr);
      c->Taken = false;
      c->LooseList = nullptr;
      Parent()->PlaceAfter(node.release(), this);
      split = c;
    }
    StartPoint = head->StartPoint;
    EndPoint = tail->EndPoint;
  } else {
    StartPoint = s;
    EndPoint = s;
  }
  // The new contour collects the rest; without one, this contour keeps it.
  if (!split) Rest.MoveTo(*this);
  UpdateBottoms();
  LooseList = nullptr;
  Taken = true;
  return split;
}

void TNC_KN::CollectElements(TRefList* LooseElements) {
  if (Taken) return;
  // The own elements wait for their chains in one rest, from which each
  // chain takes its own; iterative, so that many separate chains do not
  // nest calls.
  TUnchained rest(*this);
  TNC_KN* c = this;
  do {
    TNC_KN* next = c->CollectChain(LooseElements, rest);
    if (c != this && c->Elements.Size() == 0 && c->Parent()) c->Parent()->Delete(c);
    c = next;
  } while (c);
}

void TNC_KN::Prepare(TRefList* LooseElements) {
  TK_Gruppe::Prepare(LooseElements);
  CollectElements(LooseElements);
  if (Elements.Size() == 0) {
    Remove = true;
    return;
  }
  Remove = false;
  TotalLength = 0;
  AngleSum = 0;
  Area = 0;
  ApplyZOverride();
  BoxMin = TVektor{BoxLimit, BoxLimit, BoxLimit};
  BoxMax = TVektor{-BoxLimit, -BoxLimit, -BoxLimit};
  for (TRefNode* n = Elements.Head(); n; n = n->Next()) {
    TK_Element* e = Elem(n);
    TVektor mn, mx;
    Extended angle = 0, area = 0;
    e->GetExtent(Position, mn, angle, area, mx);
    BoxMin = MinPoint(BoxMin, mn);
    BoxMax = MaxPoint(BoxMax, mx);
    TotalLength += e->Length;
    if (Closed) {
      Area += area;
      AngleSum += angle;
    }
  }
  if (Closed) {
    CounterClockwise = Area > 0;
    Turns = static_cast<Integer>(Round(std::fabs(AngleSum) / Pi2));
    if (FirstElement()->PointSide(Position) == 0) Turns = 0;
    Area = std::fabs(Area);
  }
}

// ------------------------------------------------------- the tool search

std::unique_ptr<TToolPos> TNC_KN::MakeToolPos(Integer PlaceIndex, TMachine* Machine) {
  FDiameterScore = 0;
  std::unique_ptr<TToolPos> pos = TK_Gruppe::MakeToolPos(PlaceIndex, Machine);
  if (pos) pos->Score += FDiameterScore;
  return pos;
}

bool TNC_KN::CheckRotation(TMachine* Machine) {
  if (!Machine->CheckLeftRight()) return true;
  const Integer r = GetRotation();
  const bool left = Machine->PlaceRecord().TurnLeft;
  if (r == 1) return !left;
  if (r == 2) return left;
  return true;
}

bool TNC_KN::CheckDirection(TMachine* Machine, Integer&) {
  const Integer dir = Machine->PlaceRecord().Direction;
  return dir == static_cast<Integer>(Face) || dir < 0;
}

bool TNC_KN::CheckDiameter(TMachine* Machine) {
  const TPlaceRecord& rec = Machine->PlaceRecord();
  if (rec.Tooltype == 3) return ToolType > 0;
  if (IsNull(Diameter) || EqualF(rec.Diameter, Diameter, Eps)) return true;
  FDiameterScore += 1;
  return ToolType > 0;
}

bool TNC_KN::CheckDepth(TMachine* Machine) {
  if (Face == 0 && Machine->PlaceRecord().Direction < 0) return true;
  if (Through) return TK_Gruppe::CheckDepth(Machine);
  return ContourDepth() <= Machine->PlaceRecord().UseLength;
}

bool TNC_KN::CheckToolKind(Integer AToolType, Integer& Score) {
  if (AToolType == 1 || AToolType == 3) return true;
  if (AToolType == 2 && std::abs(LeadInType) < 3) {
    Score += 1;
    return true;
  }
  return false;
}

Integer TNC_KN::GetRotation() const {
  if (KnOption > 0 && Correction > 0) return (KnOption == 1) != (Correction == 1) ? 2 : 1;
  return TK_Gruppe::GetRotation();
}

void TNC_KN::MakeToolPositions(TMachine* Machine) {
  TK_Gruppe::MakeToolPositions(Machine);
  if (ToolPositions.Size() > 0 || !Reversible || KnOption < 1) return;
  Reverse();
  TK_Gruppe::MakeToolPositions(Machine);
  if (ToolPositions.Size() == 0) Reverse();
}

void TNC_KN::ApplyMultiTool(const TMultiTool& Entry) {
  TK_Gruppe::ApplyMultiTool(Entry);
  if (Entry.Stop0 >= 0) Stop0 = Entry.Stop0 > 0;
  if (Entry.Stop1 >= 0) Stop1 = Entry.Stop1 > 0;
  if (Entry.ZOverride == 0) {
    ZOverride = 0;
  } else if (Entry.ZOverride == 1) {
    ZOverride = 1;
  } else if (Entry.ZOverride == 2) {
    ZOverride = 1;
    SetStartDepth(Entry.FixedZ);
    SetEndDepth(Entry.FixedZ);
  }
  ApplyZOverride();
  if (Entry.Feed >= 0)
    for (TRefNode* n = Elements.Head(); n; n = n->Next()) Elem(n)->SetFeed(Entry.Feed);
  if (Entry.Reverse) Reverse();
  if (Entry.Correction == -2) {
    if (Correction == 1)
      Correction = 2;
    else if (Correction == 2)
      Correction = 1;
  } else if (Entry.Correction >= 0 && Entry.Correction <= 2) {
    Correction = Entry.Correction;
  }
}

Integer TNC_KN::CompareObject(const TNC_Obj* Other) const {
  if (!Other) throw EAssertionFailed("CompareObject needs an object to compare with");
  const std::string a = ClassName(), b = Other->ClassName();
  if (a != b) return a < b ? -1 : 1;
  auto* o = dynamic_cast<const TNC_KN*>(Other);
  if (!o) return 0;
  if (const Integer r = CompareInt(Correction, o->Correction)) return r;
  if (const Integer r = CompareInt(ElementCount(), o->ElementCount())) return r;
  for (TRefNode *m = Elements.Head(), *n = o->Elements.Head(); m && n;
       m = m->Next(), n = n->Next())
    if (const Integer r = Elem(m)->CompareElement(Elem(n))) return r;
  return 0;
}

// ------------------------------------------------ offset and corner repair

void TNC_KN::ApplyOffsetXY(Extended D) {
  if (Correction == 2) D = -D;
  TK_Gruppe::ApplyOffsetXY(D);
  OffsetPath(D);
}

void TNC_KN::SelectTool(TMachine* Machine) {
  TK_Gruppe::SelectTool(Machine);
  // Without a chosen place there is no tool to offset for.
  if (!Machine || !CurrentToolPos) return;
  if (Correction == 0) return;
  const TPlaceRecord& rec = Machine->PlaceRecord();
  if (!IsNull(rec.EdgeAngle)) {
    EdgeAngleCorners(rec);
    return;
  }
  if (Face != 0 || rec.Direction >= 0 || rec.Tooltype == 2) {
    if (Machine->UseCorrection()) return;
    if (Correction == 1)
      OffsetPath(rec.Diameter / 2);
    else if (Correction == 2)
      OffsetPath(-rec.Diameter / 2);
    return;
  }
  // An inclined tool on face 0: its tip stands off by the slant of its
  // length.
  Extended f = (AbsVektor(rec.Correction) + rec.Length) * std::cos(rec.Neigung * GradPi);
  if (Correction == 2)
    f = -f;
  else if (Correction != 1)
    return;
  if (NewCAxisHandling)
    CAxisOffset(f);
  else
    OffsetPath(f);
}

Integer TNC_KN::OffsetPath(Extended D) {
  if (std::fabs(D) < Eps) return 0;
  const bool wasClosed = Closed;
  std::vector<TK_Element*> eaten;
  for (TRefNode* n = Elements.Head(); n; n = n->Next())
    if (ExtendEats(Elem(n), D)) eaten.push_back(Elem(n));
  // An eaten arc goes like any eaten element; its neighbours' corner is
  // repaired by the walk.
  for (TK_Element* e : eaten) DestroyElement(e);
  RepairWalk(false);
  if (wasClosed) {
    // The joint of the last element and the first; every repair that does
    // not close it removes an element.
    for (Integer guard = Elements.Size() + 1; guard > 0; --guard) {
      TK_Element* p = LastElement();
      TK_Element* r = FirstElement();
      if (!p || !r || p == r) break;
      if (EqualP(static_cast<Integer>(Face), p->EndPoint, r->StartPoint, Eps)) break;
      if (RepairCorner(p, r, false) == TRepair::Advanced) break;
    }
  }
  FinishOffset();
  return 0;
}

void TNC_KN::FinishOffset() {
  if (TK_Element* first = FirstElement()) {
    StartPoint = first->StartPoint;
    EndPoint = LastElement()->EndPoint;
  } else {
    StartPoint = Position;
    EndPoint = Position;
  }
  Closed = EqualP(static_cast<Integer>(Face), StartPoint, EndPoint, Eps);
  UpdateBottoms();
  Prepare(nullptr);
}

void TNC_KN::DestroyElement(TK_Element* E) { Elements.Delete(E); }

void TNC_KN::RepairWalk(bool CAxis) {
  const Integer face = static_cast<Integer>(Face);
  // Every step advances, removes an element or inserts one behind the walk;
  // the bound only turns a fault into an error instead of a hang.
  const Int64 n = std::min<Int64>(Elements.Size(), 1000000) + 4;
  const Int64 limit = 64 * n * n;
  Int64 steps = 0;
  // A line that only changes depth: it has no direction to offset along.
  auto IsPlunge = [face](const TK_Element* E) {
    return IsLine(E) && EqualP(face, E->StartPoint, E->EndPoint, Eps);
  };
  TK_Element* p = FirstElement();
  TK_Element* r = NextOf(p);
  while (p && r && p != r) {
    if (++steps > limit) throw ENcError("The contour offset does not come to an end");
    if (EqualP(face, p->EndPoint, r->StartPoint, Eps)) {
      p = r;
      r = NextOf(r);
      continue;
    }
    if (IsPlunge(r)) {
      // A plunge follows the end of its predecessor and keeps its depth.
      FollowEnd(r, p->EndPoint);
      continue;
    }
    if (IsPlunge(p)) {
      // The whole run of plunges that p ends.
      TK_Element* first = p;
      while (first->Prev() && IsPlunge(Elem(first->Prev()))) first = Elem(first->Prev());
      if (!first->Prev()) {
        // Plunges that begin the chain go down where their successor
        // starts.
        for (TK_Element* e = first; e != r; e = NextOf(e)) MovePlunge(e, r->StartPoint);
        continue;
      }
      // Plunges at a corner: the corner is that of the elements on either
      // side, and every plunge goes down where they meet.
      TK_Element* q = Elem(first->Prev());
      std::vector<std::unique_ptr<TK_Element>> run;
      for (TK_Element* e = first; e != r;) {
        TK_Element* next = NextOf(e);
        Elements.Remove(e);
        run.emplace_back(e);
        e = next;
      }
      TK_Element* qq = q;
      TK_Element* rr = r;
      const TRepair res = RepairCorner(qq, rr, CAxis);
      if (res != TRepair::Restart) {
        TK_Element* behind = q;
        for (auto& e : run) {
          FollowEnd(e.get(), behind->EndPoint);
          Elements.PlaceAfter(e.get(), behind);
          behind = e.release();
        }
        p = q;
        r = NextOf(q);
        continue;
      }
      // The element before the corner was eaten: the plunges go down where
      // the element after it begins.
      const bool before = rr && rr->Parent() == &Elements;
      TK_Element* last = before ? nullptr : LastElement();
      for (auto& e : run) {
        if (before)
          MovePlunge(e.get(), rr->StartPoint);
        else if (last)
          MovePlunge(e.get(), last->EndPoint);
        if (before)
          Elements.PlaceBefore(e.get(), rr);
        else
          Elements.Append(e.get());
        e.release();
      }
      p = FirstElement();
      r = NextOf(p);
      continue;
    }
    if (RepairCorner(p, r, CAxis) == TRepair::Restart) {
      p = FirstElement();
      r = NextOf(p);
    }
  }
}

void TNC_KN::FollowEnd(TK_Element* E, const TVektor& End) {
  auto* line = static_cast<TK_Gerade*>(E);
  line->SetStartPoint(End);
  line->SetEndPoint(InPlaneAt(E->EndPoint, End, static_cast<Integer>(Face)));
}

void TNC_KN::MovePlunge(TK_Element* E, const TVektor& At) {
  auto* line = static_cast<TK_Gerade*>(E);
  const Integer face = static_cast<Integer>(Face);
  line->SetStartPoint(InPlaneAt(E->StartPoint, At, face));
  line->SetEndPoint(InPlaneAt(E->EndPoint, At, face));
}

TNC_KN::TRepair TNC_KN::RepairCorner(TK_Element*& P, TK_Element*& R, bool CAxis) {
  // Out and back along one line: the offset pieces lie side by side and
  // never meet; the half circle about the turning point joins them.
  if (RunsBack(P, R)) return BridgeArc(P, R, CAxis);
  // A full circle cannot be cut back to the corner without losing part of
  // it: the gap is bridged and the walk goes on.
  if (EndsAtStart(P, Face) || EndsAtStart(R, Face)) return BridgeArc(P, R, CAxis);

  TVektor i1, i2;
  Integer n = 0;
  const Integer res = P->Intersect(R, i1, n, i2);
  if (res < 0 || n <= 0) return BridgeArc(P, R, CAxis);
  TVektor i = i1;
  if (n >= 2 && Abstand(i2, R->StartPoint) < Abstand(i1, R->StartPoint)) i = i2;
  const Integer a = P->AngleInside(i, false);
  const Integer b = R->AngleInside(i, true);
  if (a < 0 || b < 0) {
    // One of them was eaten by the offset.
    P->TrimTo(i, false);
    R->TrimTo(i, true);
    if (b < 0) {
      DestroyElement(R);
      R = NextOf(P);
    }
    if (a < 0) {
      DestroyElement(P);
      P = nullptr;
      return TRepair::Restart;
    }
    return TRepair::Again;
  }
  if (a < 1 || b < 1 ||
      (Abstand(i, P->EndPoint) <= 10 * Eps && Abstand(i, R->StartPoint) <= 10 * Eps)) {
    P->TrimTo(i, false);
    R->TrimTo(i, true);
    P = R;
    R = NextOf(R);
    return TRepair::Advanced;
  }
  return BridgeArc(P, R, CAxis);
}

TNC_KN::TRepair TNC_KN::BridgeArc(TK_Element*& P, TK_Element*& R, bool CAxis) {
  const bool keepR = EndsAtStart(R, Face) || EndsAtStart(P, Face);
  Extended g = GetArc(P->EndPoint, R->StartPoint, P->OrigEnd, false);
  bool link = false;
  if (std::fabs(g) < TinyBridge) {
    if (!keepR) {
      DestroyElement(R);
      R = NextOf(P);
      return TRepair::Again;
    }
    link = true;
  } else if (CAxis) {
    if (g >= Pi) g -= Pi2;
  } else {
    if (g > Pi) g -= Pi2;
    if (std::fabs(std::fabs(g) - Pi) < ReversalTolerance || RunsBack(P, R)) {
      bool counterClockwise;
      if (!IsArc(P) && !IsArc(R)) {
        // The half circle goes round the far side of the turning point.
        const TVektor v = SubVektorXY(P->EndPoint, P->OrigEnd);
        const TVektor t = DirectionAtEnd(P);
        counterClockwise = v.x * t.y - v.y * t.x > 0;
      } else {
        const auto* e = static_cast<const TK_Bogen*>(IsArc(P) ? P : R);
        counterClockwise = !(e->Sweep > 0);
      }
      if (counterClockwise && g < 0)
        g += Pi2;
      else if (!counterClockwise && g > 0)
        g -= Pi2;
    }
  }
  // A full circle's joint that no arc about the corner closes gets a
  // straight link.
  if (keepR && !link &&
      std::fabs(Abstand(P->EndPoint, P->OrigEnd) - Abstand(R->StartPoint, P->OrigEnd)) > Eps)
    link = true;
  TK_Element* bridge;
  if (link) {
    auto line = std::make_unique<TK_Gerade>(static_cast<Integer>(Face), P->EndPoint,
                                            R->StartPoint, P->EndDepth, P->EndDepth, P->Feed,
                                            GetRotation());
    bridge = line.release();
  } else {
    auto arc = std::make_unique<TK_Bogen>();
    arc->SetFace(static_cast<Integer>(Face));
    arc->SetArc(P->OrigEnd, P->EndPoint, 0, g);
    arc->SetStartDepth(P->EndDepth);
    arc->SetEndDepth(P->EndDepth);
    arc->SetFeed(P->Feed);
    arc->Option = GetRotation();
    bridge = arc.release();
  }
  Elements.PlaceAfter(bridge, P);
  bridge->Group = this;
  P = R;
  R = NextOf(R);
  return TRepair::Advanced;
}

void TNC_KN::CAxisOffset(Extended F) {
  if (std::fabs(F) < Eps) return;
  if (Elements.Size() > 0) {
    Integer c = Correction;
    if (c != 1 && c != 2) throw EAssertionFailed("The C-axis offset needs a correction side");
    TK_Element* first = FirstElement();
    first->PartCode = c;
    Extended t = first->TangentAngle(first->EndPoint);
    std::vector<TK_Element*> eaten;
    if (ExtendEats(first, F)) eaten.push_back(first);
    TVektor last = first->EndPoint;
    for (TK_Element* e = NextOf(first); e; e = NextOf(e)) {
      if (IsLine(e) && EqualP(0, e->StartPoint, e->EndPoint, Eps)) {
        auto* line = static_cast<TK_Gerade*>(e);
        e->PartCode = c;
        line->SetStartPoint(TVektor{last.x, last.y, e->StartPoint.z});
        line->SetEndPoint(TVektor{last.x, last.y, e->EndPoint.z});
        continue;
      }
      const Extended turn = GetProperPhi(e->TangentAngle(e->StartPoint) - t) * PiGrad;
      if (std::fabs(std::fabs(turn) - 180) <= 0.1L) {
        // The path turns back: the tool stays on the same side of the
        // material, which is now the other side of the path.
        F = -F;
        c = 3 - c;
      }
      e->PartCode = c;
      t = e->TangentAngle(e->EndPoint);
      if (ExtendEats(e, F))
        eaten.push_back(e);
      else
        last = e->EndPoint;
    }
    for (TK_Element* e : eaten) DestroyElement(e);
    RepairWalk(true);
  }
  FinishOffset();
}

void TNC_KN::EdgeAngleCorners(const TPlaceRecord& Place) {
  if (Elements.Size() < 2 || Face != 0 || (Correction != 1 && Correction != 2)) return;
  if (ZOverride != 0 && IsNull(EndDepth)) return;
  const Extended edgeTan = std::tan(Place.EdgeAngle * GradPi);
  TK_Element* p = FirstElement();
  while (p) {
    TK_Element* q = NextOf(p);
    if (!q) break;
    const Extended z = ZOverride != 0 ? EndDepth : p->EndDepth;
    if (IsNull(z) || !EqualP(0, p->EndPoint, q->StartPoint, 0.001L)) {
      p = q;
      continue;
    }
    const Extended a1 = p->TangentAngle(p->EndPoint);
    const Extended a2 = q->TangentAngle(q->StartPoint);
    const Extended t = GetProperPhi(a2 - a1);
    if (t == 0 || (t >= 0) != (Correction == 1)) {
      p = q;
      continue;
    }
    const Extended h = t >= 0 ? (Pi - t) / 2 : (-t - Pi) / 2;
    const Extended sh = std::sin(std::fabs(h));
    // A corner that does not narrow (a full reversal), an element without
    // length or a flat edge angle gives no rise: the corner stays as it is.
    if (IsNull(sh) || IsNull(edgeTan) || !std::isfinite(edgeTan)) {
      p = q;
      continue;
    }
    TVektor a = p->EndPoint, b = q->StartPoint;
    if (!IsNull(Place.EdgeOverlap)) {
      if (IsNull(p->Length) || IsNull(q->Length)) {
        p = q;
        continue;
      }
      // Never cut back further than an element reaches: at most to its
      // start (or end), so none is left running backwards.
      const Extended l = Place.EdgeOverlap / 2 / sh;
      a = PointAlong(p, std::max<Extended>(0, (p->Length - l) / p->Length));
      b = PointAlong(q, std::min<Extended>(1, l / q->Length));
      p->TrimTo(a, false);
      q->TrimTo(b, true);
    }
    const TVektor u = RotVektor(a1 - h, Vektor((z / edgeTan) / sh, 0));
    const TVektor l1 = AddVektor(a, u), l2 = AddVektor(b, u);
    auto add = [&](const TVektor& S, const TVektor& E, Extended D0, Extended D1) {
      auto line = std::make_unique<TK_Gerade>(0, S, E, D0, D1, p->Feed, p->Option);
      TK_Gerade* raw = line.release();
      Elements.PlaceBefore(raw, q);
      raw->Group = this;
    };
    add(a, l1, z, 0);
    if (!EqualP(0, a, b, 0.001L)) add(l1, l2, 0, 0);
    add(l2, b, 0, z);
    p = q;
  }
}

// ------------------------------------------------------------ registration

void InitContourFromRecord(TNC_KN& c, const TNcBuildArgs& A) {
  const TxParRec& r = A.Rec;
  c.SetFace(A.Face);
  c.Init(r.P0, r.Feed, r.ToolType, r.Depth, r.LeadInType);
  c.ZOverride = r.ZOverride;
  if (r.Correct == 0)
    c.Correction = -1;
  else if (r.Correct == 1 || r.Correct == 2)
    c.Correction = r.Correct;
  c.LeadInType = r.LeadInType;
  c.LeadInValue = r.LeadInValue;
  c.LeadOutType = r.LeadOutType;
  c.LeadOutValue = r.LeadOutValue;
  c.Diameter = r.Diameter;
  c.Pocket = (r.Flags & pfPocket) != 0;
  c.Stop0 = (r.Flags & pfStop0) != 0;
  c.Stop1 = (r.Flags & pfStop1) != 0;
  c.Reversible = (r.Flags & pfReversible) != 0;
  c.KnOption = r.KnOption;
  c.Depth0 = r.Depth0;
  c.DeltaDepth = r.DeltaDepth;
  c.DeltaCount = r.DeltaCount;
  c.Through = r.Through;
  c.SetRotPoint(r.RotPoint);
  c.SetRotAngle(r.RotAngle);
}

void RegisterNcContourKinds() {
  RegisterNcKind(TNcKind::Contour, [](const TNcBuildArgs& A) -> std::unique_ptr<TGeoElement> {
    auto c = std::make_unique<TNC_KN>();
    InitContourFromRecord(*c, A);
    return c;
  });
}

}  // namespace kl
