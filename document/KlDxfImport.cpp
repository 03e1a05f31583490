/*
 * Builds a panel with its items from a DXF drawing, in two passes run by Load. The dimension
 * finder first derives size, origin and unit factor from the panel outline; the loader then visits
 * the entities and converts them by colour and layer. Points go through PanelPoint, which needs
 * the origin of the first pass. A block opens a group that collects its entities, and at its end
 * Chain may turn the group into one contour. The two dialects differ in how they read the layer
 * name, and share the geometry in the base classes. Items change owner through Adopt.
 */
#include "document/KlDxfImport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>
#include "geometry/Global.h"
#include "items/TypeBohr.h"
#include "items/TypeCnt0.h"
#include "items/TypeCnt1.h"
#include "items/TypePock.h"
#include "items/Typeitem.h"
#include "platform/SysUtils.h"
#include "script/ScriptEngine.h"

namespace kl::nvdxf {

namespace {

// Serves as rounding step for imported values, as tolerance when ends are chained and as cell size
// of TChainGrid. The grid looks no further than one cell away, so the tolerance must not exceed
// the cell size.
constexpr Extended Step = 0.001L;

bool SameFloat(Extended A, Extended B) { return std::fabs(A - B) <= 1e-12L; }

bool SameXY(const TVektor& A, const TVektor& B, Extended Eps) {
  return std::fabs(A.x - B.x) <= Eps && std::fabs(A.y - B.y) <= Eps;
}

bool Same3(const TVektor& A, const TVektor& B, Extended Eps) {
  return SameXY(A, B, Eps) && std::fabs(A.z - B.z) <= Eps;
}

// The tilt of a groove's wall from the vertical, given by its extrusion: 0
// for a flat groove.
Extended SlopeOf(const TVektor& Extrusion) {
  // Rounding can push a unit vector's z slightly past 1, where asin returns NaN. A z of 0.866
  // gives 90 - 60 = 30 degrees.
  const Extended Z = std::clamp(Extrusion.z, -1.0L, 1.0L);
  return RoundTo(90 - std::asin(Z) * PiGrad, Step);
}

// Start and end of a contour element in its item coordinates.
void ElementEnds(TItemKonturElement* E, TVektor& S, TVektor& T) {
  if (auto* A = dynamic_cast<TItemKonturArc*>(E)) {
    TVektor C;
    Extended R = 0, W = 0, D0 = 0, D1 = 0;
    // An arc's ends are derived from its definition, so they come from the transfer data; centre,
    // radius, sweep and depths are read along with them and dropped.
    A->GetTransferData(C, S, T, R, W, D0, D1);
    return;
  }
  E->GetRefPoint(E->P0(), S);
  E->GetRefPoint(E->P1(), T);
}

// The contour elements of a block with their ends, read once (they go
// through the items' expression-valued points), and grid cells of Step in
// which chaining finds the element that continues a point: a block of n
// elements is chained in about n lookups, not n * n reads of element ends.
struct TChainEnd {
  TItemKonturElement* Element;
  TVektor S, T;
  // Both grids in Chain refer to the same vector of ends, so an element taken through one is gone
  // for the other too.
  bool Taken = false;
};

// Keeps a reference to the vector and stores indices into it: the vector must outlive the grid and
// must not be reordered or shortened meanwhile.
class TChainGrid {
public:
  // Axes: the coordinates that count, all three or the two of a side's plane.
  TChainGrid(std::vector<TChainEnd>& Ends, std::array<bool, 3> Axes) : FEnds(Ends), FAxes(Axes) {
    for (std::size_t I = 0; I < Ends.size(); ++I) {
      Add(Ends[I].S, I);
      // An element whose two ends share a cell is entered once, so that no lookup meets it twice
      // there.
      if (KeyOf(Ends[I].T) != KeyOf(Ends[I].S)) Add(Ends[I].T, I);
    }
  }

  // The first element in order, not yet taken, with an end that Match
  // accepts; Match accepts only points within Step of P in every axis that
  // counts, and those lie in P's cell or a neighbour. npos when none.
  template <class F>
  std::size_t Find(const TVektor& P, F&& Match) {
    // npos is the largest index value, so the first match found beats it and the comparison with
    // Best needs no special case.
    std::size_t Best = npos;
    const TKey C = KeyOf(P);
    // Neighbours matter because close points can straddle a border: 0.9996 and 1.0004 fall into
    // cells 999 and 1000. An axis that does not count has the one cell 0, and for Outside a step
    // up would overflow, so both are searched without neighbours. Three axes make up to 27 cells,
    // two make 9.
    auto Range = [&](std::size_t A) { return FAxes[A] && C[A] != Outside ? 1 : 0; };
    for (Int64 D0 = -Range(0); D0 <= Range(0); ++D0)
      for (Int64 D1 = -Range(1); D1 <= Range(1); ++D1)
        for (Int64 D2 = -Range(2); D2 <= Range(2); ++D2) {
          auto It = FCells.find(TKey{C[0] + D0, C[1] + D1, C[2] + D2});
          if (It == FCells.end()) continue;
          TCell& Cell = It->second;
          // Taken elements at the front are dropped for good, so a cell of
          // many ends at one point costs each lookup one step.
          while (Cell.First < Cell.Items.size() && FEnds[Cell.Items[Cell.First]].Taken) ++Cell.First;
          // Indices rise within a cell: its first match is its best.
          for (std::size_t J = Cell.First; J < Cell.Items.size() && Cell.Items[J] < Best; ++J) {
            const TChainEnd& E = FEnds[Cell.Items[J]];
            if (!E.Taken && (Match(E.S) || Match(E.T))) {
              Best = Cell.Items[J];
              break;
            }
          }
        }
    return Best;
  }

  static constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

private:
  using TKey = std::array<Int64, 3>;
  // The hash merely spreads the cells; the map compares whole keys, so a collision costs time and
  // never mixes two cells.
  struct TKeyHash {
    std::size_t operator()(const TKey& K) const noexcept {
      std::size_t H = 0;
      for (Int64 V : K) H = H * 1000003u ^ std::hash<Int64>()(V);
      return H;
    }
  };
  struct TCell {
    std::vector<std::size_t> Items;
    // Position of the first item not yet dropped. It moves forward only, which works because a
    // taken element is never released again.
    std::size_t First = 0;
  };
  // Coordinates too large for a cell number (and NaN) share one cell.
  static constexpr Int64 Outside = std::numeric_limits<Int64>::max();

  TKey KeyOf(const TVektor& P) const {
    const Extended V[3] = {P.x, P.y, P.z};
    TKey K{};
    for (std::size_t A = 0; A < 3; ++A) {
      if (!FAxes[A]) continue;
      const Extended C = V[A] / Step;
      // floor keeps the cells equally wide across zero: -0.0005 belongs to cell -1, not 0. The
      // limit stays below the Int64 range, so the cast is defined and a neighbour's number still
      // fits; a NaN fails the comparison and goes to Outside.
      K[A] = std::fabs(C) < 4e18L ? static_cast<Int64>(std::floor(C)) : Outside;
    }
    return K;
  }
  // Called with rising I, which gives each cell the ascending order that Find relies on.
  void Add(const TVektor& P, std::size_t I) { FCells[KeyOf(P)].Items.push_back(I); }

  std::vector<TChainEnd>& FEnds;
  std::array<bool, 3> FAxes;
  std::unordered_map<TKey, TCell, TKeyHash> FCells;
};

// The coordinates that EqualP compares on a side.
std::array<bool, 3> PlaneAxes(Integer Side) {
  // Sides 0 and 5 leave out z, 1 and 3 leave out x, 2 and 4 leave out y; for other values all
  // three coordinates count.
  switch (Side) {
    case 0:
    case 5: return {true, true, false};
    case 1:
    case 3: return {false, true, true};
    case 2:
    case 4: return {true, false, true};
    default: return {true, true, true};
  }
}

// Puts Item at the end of Group, which becomes its owner as well: an item
// that kept the list it came from, or the panel it was read into, as owner
// would report to and evaluate through that after it is freed (an insert
// frees the read panel once its elements have moved).
void Adopt(TItemGruppe& Group, TItemBase* Item) {
  if (!Item) return;
  // Before it joins the list: outside one the item still reports its old
  // owner, which has to let it go.
  Item->SetParent(&Group);
  Group.AddElement(Item);
}

// Words of Text split at any of Separators; runs count as one.
std::vector<std::string> SplitWords(const std::string& Text, const std::string& Separators) {
  // With separators " _" the text "15_TT$2$_C" gives "15", "TT$2$" and "C". No separator follows
  // the last word, so it is added after the loop.
  std::vector<std::string> W;
  std::string Cur;
  for (char C : Text) {
    if (Separators.find(C) != std::string::npos) {
      if (!Cur.empty()) W.push_back(Cur);
      Cur.clear();
    } else {
      Cur += C;
    }
  }
  if (!Cur.empty()) W.push_back(Cur);
  return W;
}

}  // namespace

std::string DxfEvaluate(const std::string& Text) {
  TDCScripter Engine;
  Engine.SetScopeMask(kScopeExpression);
  // Errors are marked as handled here, and a standard exception becomes an empty text. A caller
  // therefore cannot tell a failed evaluation from an empty result.
  Engine.OnError = [](const std::string&, int, int, bool& Handled) { Handled = true; };
  try {
    return ScriptVarToStr(Engine.Evaluate(Text));
  } catch (const std::exception&) {
    return "";
  }
}

// A negative setting matches every colour. Where several settings are tested in turn, the first
// such one takes all entities that reach it.
bool DxfColorMatches(Integer Setting, Integer Color) { return Setting < 0 || Setting == Color; }

// ------------------------------------------------------------ panel finder

void TDxfPanelDimFinderBase::VisitCurve(TDxfCurve& Curve) {
  if (!SameXY(Curve.Extrusion, TVektor{0, 0, 1}, 1e-8L)) return;
  TPolylineRect R;
  if (!R.LoadFromCurve(Curve, false) || !R.IsAxisParallel()) return;
  // A rectangle replaces the bounds found so far, whereas a line in ExtendBounds widens them. The
  // order of the entities therefore counts when a drawing has both.
  MinPoint = R.FirstCorner();
  MaxPoint = R.OppositeCorner();
  if (MinPoint.x > MaxPoint.x) std::swap(MinPoint.x, MaxPoint.x);
  if (MinPoint.y > MaxPoint.y) std::swap(MinPoint.y, MaxPoint.y);
  // Only a negative thickness counts: -19 gives a panel of 19, a positive value gives 0.
  Thickness = std::fabs(std::min<Extended>(0, Curve.Thickness));
  FFound = true;
}

void TDxfPanelDimFinderBase::ExtendBounds(TDxfLine& Line) {
  MinPoint.x = std::min({MinPoint.x, Line.Point.x, Line.Point2.x});
  MinPoint.y = std::min({MinPoint.y, Line.Point.y, Line.Point2.y});
  MaxPoint.x = std::max({MaxPoint.x, Line.Point.x, Line.Point2.x});
  MaxPoint.y = std::max({MaxPoint.y, Line.Point.y, Line.Point2.y});
  Thickness = std::max<Extended>(Thickness, std::fabs(std::min<Extended>(0, Line.Thickness)));
  FFound = true;
}

void TDxfPanelDimFinderBase::VisitFile(TDxfFile& AFile) {
  // The bounds start inside out, so that the first line sets both of them.
  MinPoint = TVektor{100000, 100000, 0};
  MaxPoint = TVektor{-100000, -100000, 0};
  Thickness = 0;
  FFound = false;
  TDxfLoader::VisitFile(AFile);
  // Thin drawings are taken as inches, thick ones as millimetres.
  Extended D = 1;
  // With a minimum height of 5, say, a thickness of 0.75 read at factor 1 is taken as inches and
  // becomes 19.05. At factor 25.4 the limit is 127, so 482.6 goes back to 19. The changed factor
  // stays in FDxfFactor, where Load notices it.
  if (SameFloat(FDxfFactor, 1) && Thickness < FDxfMinHeight) {
    FDxfFactor = 25.4L;
    D = 25.4L;
  } else if (SameFloat(FDxfFactor, 25.4L) && Thickness >= FDxfMinHeight * 25.4L) {
    FDxfFactor = 1;
    D = 1 / 25.4L;
  }
  // The bounds were read with the old factor and have to follow the switch, or they would not fit
  // the items read with the new one.
  if (D != 1) {
    Thickness *= D;
    MinPoint = MultVektor(D, MinPoint);
    MaxPoint = MultVektor(D, MaxPoint);
  }
}

Extended TDxfPanelDimFinderBase::DX() const {
  // Without a panel the bounds are still inside out and their difference would be negative, hence
  // the 0.
  return FFound ? RoundTo(MaxPoint.x - MinPoint.x, Step) : 0;
}

Extended TDxfPanelDimFinderBase::DY() const {
  return FFound ? RoundTo(MaxPoint.y - MinPoint.y, Step) : 0;
}

TVektor TDxfPanelDimFinderBase::Origin() const {
  if (!FFound) return NullVektor;
  return TVektor{RoundTo(MinPoint.x, Step), RoundTo(MinPoint.y, Step), 0};
}

// ------------------------------------------------------------ loader base

TDxfPanelLoaderBase::TDxfPanelLoaderBase() = default;

TDxfPanelLoaderBase::~TDxfPanelLoaderBase() = default;

template <class T>
std::unique_ptr<T> TDxfPanelLoaderBase::NewDxfItem() {
  auto Item = NewItem<T>(Platte);
  Item->LoadFromIni("");
  return Item;
}

Integer TDxfPanelLoaderBase::ColorOf(const TDxfItem& Item) {
  return DxfEntityColor(GetFile(), Item);
}

void TDxfPanelLoaderBase::AddItemRaw(TItemBase* Item) {
  // Takes ownership before the check, so the item is freed if CheckInstance throws.
  std::unique_ptr<TItemBase> Owned(Item);
  CheckInstance();
  Adopt(*CurrentGroup, Owned.release());
}

void TDxfPanelLoaderBase::CheckInstance() {
  if (!CurrentGroup) throw EDxfException(ClassName() + ": No Instance!");
}

void TDxfPanelLoaderBase::BlockBegin() {
  GroupStack.push_back(CurrentGroup);
  // FOpen owns the group while its block is being read; GroupStack merely remembers where to
  // return. The two grow and shrink together.
  FOpen.push_back(NewItem<TItemGruppe>(Platte));
  CurrentGroup = FOpen.back().get();
}

void TDxfPanelLoaderBase::BlockEnd() {
  if (FOpen.empty() || GroupStack.empty()) return;
  std::unique_ptr<TItemGruppe> G = std::move(FOpen.back());
  FOpen.pop_back();
  // The enclosing group has to be current again before the finished one is adopted, or the group
  // would be put into itself.
  CurrentGroup = GroupStack.back();
  GroupStack.pop_back();
  CheckInstance();
  Adopt(*CurrentGroup, Chain(std::move(G)).release());
}

std::unique_ptr<TItemGruppe> TDxfPanelLoaderBase::Chain(std::unique_ptr<TItemGruppe> G) {
  // Chaining needs a contour start and at least one more item; otherwise the group is handed back
  // unchanged.
  if (G->Count() <= 1) return G;
  TItemKontur* Found = nullptr;
  for (const auto& E : G->Elements().Nodes())
    if ((Found = dynamic_cast<TItemKontur*>(E.get()))) break;
  if (!Found) return G;
  std::unique_ptr<TItemKontur> K(static_cast<TItemKontur*>(G->DeleteElement(Found).release()));
  // G is freed when K takes its place.
  K->SetParent(G->TBaseObject::GetParent());
  TVektor P;
  // The chain begins at the contour's start point; from here on P is the open end that the next
  // element has to meet.
  K->GetRefPoint(K->StartRef(), P);
  std::vector<TChainEnd> Ends;
  for (const auto& E : G->Elements().Nodes())
    if (auto* El = dynamic_cast<TItemKonturElement*>(E.get())) {
      Ends.push_back(TChainEnd{El, {}, {}});
      ElementEnds(El, Ends.back().S, Ends.back().T);
    }
  // The element that continues P: first the first one whose start, or else
  // whose end, equals P; failing that, the same in the side's plane only.
  TChainGrid Whole(Ends, {true, true, true});
  TChainGrid Plane(Ends, PlaneAxes(K->Side()));
  const auto InSpace = [&](const TVektor& Q) { return Same3(Q, P, Step); };
  const auto InPlane = [&](const TVektor& Q) { return EqualP(K->Side(), Q, P, Step); };
  for (;;) {
    bool ByPlane = false;
    std::size_t I = Whole.Find(P, InSpace);
    if (I == TChainGrid::npos) {
      ByPlane = true;
      I = Plane.Find(P, InPlane);
    }
    if (I == TChainGrid::npos) break;
    TChainEnd& Next = Ends[I];
    // The start is tested first, so an element with both ends at P keeps its direction. From (0,
    // 0), a line (0, 0)-(100, 0) moves P to (100, 0); a following line (50, 50)-(100, 0) matches
    // with its end, is swapped and moves P to (50, 50).
    const bool Reverse = !(ByPlane ? InPlane(Next.S) : InSpace(Next.S));
    Next.Taken = true;
    std::unique_ptr<TItemBase> Taken = G->DeleteElement(Next.Element);
    if (Reverse) Next.Element->Swap();
    Adopt(*K, Taken.release());
    // S and T still hold the ends as read before Swap, so the far end of a reversed element is S.
    P = Reverse ? Next.S : Next.T;
  }
  // G still holds what did not continue the path. It is passed to K here, before G is freed on
  // return.
  K->TakeElements(G.get(), nullptr, nullptr);
  return K;
}

Integer TDxfPanelLoaderBase::FaceFromExtrusion(const TVektor& N, bool Exact) {
  // The extrusion points out of the face, V into the panel: an extrusion of (0, 0, 1) gives V.z =
  // -1 and so face 0.
  const TVektor V{-N.x, -N.y, -N.z};
  if (SameFloat(V.z, -1)) return 0;
  if (SameFloat(V.z, 1)) return 5;
  Extended A = VektorWinkel(V);
  if (Exact) return GetDirection(A);
  // The angle is made positive first, since % on a negative number would give a face below 1. An
  // angle of 90 degrees is one quarter turn, hence face 2; 350 degrees rounds to four quarters,
  // and 4 % 4 + 1 brings it back to face 1.
  for (int I = 0; I < 8 && A < 0; ++I) A += Pi2;
  return static_cast<Integer>(std::nearbyint(A * 2 / Pi)) % 4 + 1;
}

Integer TDxfPanelLoaderBase::FaceFromPosition(const TVektor& P, const TVektor& N) {
  const Integer F = FaceFromExtrusion(N, false);
  if (F < 1 || F > 4 || !Platte) return F;
  // The distances stand in the order of faces 1 to 4. On a panel of 800 by 400 the point (795,
  // 200) gives 795, 200, 5 and 200, so face 3. On equal distances the lower face number wins.
  const Extended D[4] = {std::fabs(P.x), std::fabs(P.y), std::fabs(P.x - Platte->GetDX()),
                         std::fabs(P.y - Platte->GetDY())};
  Integer Best = 0;
  for (Integer I = 1; I < 4; ++I)
    if (D[I] < D[Best]) Best = I;
  return Best + 1;
}

TVektor TDxfPanelLoaderBase::PanelPoint(const TVektor& P, Integer Face, Extended Depth) {
  // Expects world coordinates; callers convert points from an entity's own plane first. With
  // origin (10, 20, 0), the point (110, 70, 0) on face 0 at depth 5 becomes (100, 50, 5): z turns
  // to run downwards, and the depth leads from the face into the panel.
  TVektor Q = SubVektor(P, Origin);
  Q.z = -Q.z;
  switch (Face) {
    case 0: Q.z += Depth; break;
    case 1: Q.x += Depth; break;
    case 2: Q.y += Depth; break;
    case 3: Q.x -= Depth; break;
    case 4: Q.y -= Depth; break;
    case 5: Q.z -= Depth; break;
    default: break;
  }
  return Q;
}

std::unique_ptr<TItemLine> TDxfPanelLoaderBase::LineToItem(TDxfLine& Line) {
  const Integer Face = FaceFromExtrusion(Line.Extrusion, true);
  // A line on an oblique plane or with a thickness pointing out of the face has no counterpart
  // among the items, and the caller gets nullptr.
  if (Face < 0 || Line.Thickness > 0) return nullptr;
  auto L = NewDxfItem<TItemLine>();
  L->SetSide(Face);
  const Extended Depth = -Line.Thickness;
  L->P0()->SetRef(RoundVektorTo(PanelPoint(Line.Point, Face, Depth), Step));
  L->P1()->SetRef(RoundVektorTo(PanelPoint(Line.Point2, Face, Depth), Step));
  // Faces at the high end of an axis keep their points measured from there.
  const Integer Axis = Face == 3 ? 1 : Face == 4 ? 2 : Face == 5 ? 3 : 0;
  if (Axis != 0) {
    L->ChgRefPos(Axis, L->P0()->Pos(Axis), 2);
    L->ChgRefPos(Axis, L->P1()->Pos(Axis), 2);
  }
  return L;
}

std::unique_ptr<TItemNut> TDxfPanelLoaderBase::LineToNut(TDxfLine& Line) {
  if (Line.Thickness > 0) return nullptr;
  auto N = NewDxfItem<TItemNut>();
  N->SetSide(0);
  const Extended Depth = RoundTo(-Line.Thickness, Step);
  N->P0()->SetRef(RoundVektorTo(PanelPoint(Line.Point, 0, Depth), Step));
  N->P1()->SetRef(RoundVektorTo(PanelPoint(Line.Point2, 0, Depth), Step));
  N->Slope()->SetValue(static_cast<Double>(SlopeOf(Line.Extrusion)));
  N->SetSlopeInvert(Line.Extrusion.z < 0);
  return N;
}

std::unique_ptr<TItemArc> TDxfPanelLoaderBase::ArcToItem(TDxfArc& Arc) {
  const Integer Face = FaceFromExtrusion(Arc.Extrusion, true);
  if (Face < 0 || Arc.Thickness > 0) return nullptr;
  auto A = NewDxfItem<TItemArc>();
  A->SetSide(0);
  const Extended Depth = RoundTo(-Arc.Thickness, Step);
  TVektor C = PanelPoint(DxfOcsToWcs(Arc.Point, Arc.Extrusion), 0, 0);
  TVektor S = PanelPoint(DxfOcsToWcs(Arc.StartPoint(), Arc.Extrusion), 0, 0);
  const Extended Sweep = Arc.Sweep() * PiGrad;
  if (Face == 0) {
    A->SetData1(RoundVektorTo(S, Step), RoundVektorTo(C, Step), Sweep, false);
  } else {
    // Built on the top face in the face's own frame, then turned onto it.
    const Integer T = GetTurnAxis(Face);
    C = RoundVektorTo(TurnVektor(T, C), Step);
    S = RoundVektorTo(TurnVektor(T, S), Step);
    A->SetData1(S, C, Sweep, false);
    // The cast to TArcDef0 below is unchecked and depends on this conversion.
    A->ConvertDeftype(0);
    if (Face == 1 || Face == 2) {
      auto* D = static_cast<TArcDef0*>(A->ArcDef());
      for (TPointRef* R : {D->PStart(), D->PEnd()}) {
        TPosRef* Pos = R->Pos(Face);
        Pos->SetPosRef(2, -Pos->Value(), "");
      }
    }
    A->TurnAround(-T);
  }
  // A DXF arc has a single thickness, so both ends get the same depth.
  A->ArcDef()->Tiefe0()->SetValue(static_cast<Double>(Depth));
  A->ArcDef()->Tiefe1()->SetValue(static_cast<Double>(Depth));
  return A;
}

std::unique_ptr<TItemKontur> TDxfPanelLoaderBase::CurveToKontur(TDxf1Point& Curve) {
  const Integer Face = FaceFromExtrusion(Curve.Extrusion, true);
  if (Face < 0 || Curve.Thickness > 0) return nullptr;
  auto K = NewDxfItem<TItemKontur>();
  K->SetSide(Face);
  // Uses the curve's own point as the contour's start and nothing else of its shape, which is why
  // circles and polylines can both come here.
  K->StartRef()->SetRef(RoundVektorTo(
      PanelPoint(DxfOcsToWcs(Curve.Point, Curve.Extrusion), Face, RoundTo(-Curve.Thickness, Step)),
      Step));
  return K;
}

std::unique_ptr<TItemBohrung> TDxfPanelLoaderBase::CircleToBohrung(TDxfCircle& Circle) {
  if (Circle.Thickness > 0) return nullptr;
  const TVektor C =
      RoundVektorTo(PanelPoint(DxfOcsToWcs(Circle.Point, Circle.Extrusion), 0, 0), Step);
  auto B = NewDxfItem<TItemBohrung>();
  // A hole may be inclined, so its extrusion alone need not name the face; among faces 1 to 4 the
  // nearest edge decides.
  B->SetSide(FaceFromPosition(C, Circle.Extrusion));
  B->SetDirection(TVektor{Circle.Extrusion.x, Circle.Extrusion.y, -Circle.Extrusion.z});
  B->Pos()->SetRef(C);
  B->Diameter()->SetValue(static_cast<Double>(RoundTo(2 * Circle.Radius, Step)));
  B->Depth()->SetValue(static_cast<Double>(RoundTo(-Circle.Thickness, Step)));
  return B;
}

std::unique_ptr<TItemPlatte> TDxfPanelLoaderBase::Load(const std::string& FileName) {
  auto Result = NewItem<TItemPlatte>(nullptr);
  Result->OnEvaluate = OnEvaluate;
  Platte = Result.get();
  // Both passes meet the same entities: their reports are gathered and
  // handed over once when the import ends, however it ends.
  TDxfReportTally FinderReports, LoaderReports;
  // Runs on every way out of Load, exceptions included. It clears the members that point to locals
  // of Load or to the returned panel, and is declared after the two tallies so that they still
  // exist when it merges them.
  struct TForget {
    TDxfPanelLoaderBase& L;
    TDxfReportTally& FinderReports;
    TDxfReportTally& LoaderReports;
    ~TForget() {
      L.Platte = nullptr;
      L.CurrentGroup = nullptr;
      L.File = nullptr;
      L.Tally = nullptr;
      if (L.DimFinder) L.DimFinder->Tally = nullptr;
      LoaderReports.Merge(FinderReports);
      LoaderReports.HandOver();
    }
  } Forget{*this, FinderReports, LoaderReports};
  Tally = &LoaderReports;
  if (DimFinder) DimFinder->Tally = &FinderReports;
  TDxfFile F;
  if (!F.LoadFromFile(FileName)) return Result;
  Origin = NullVektor;
  if (DimFinder) {
    // Remembered because the finder may change the global factor while it visits the file.
    const Extended Factor = FDxfFactor;
    DimFinder->VisitFile(F);
    // A switch of units: the items are read with the new factor too.
    if (!SameFloat(Factor, FDxfFactor)) F.LoadFromFile(FileName);
    Platte->SetSize(DimFinder->DX(), DimFinder->DY(), DimFinder->Thickness);
    Origin = DimFinder->Origin();
  }
  // Origin and Platte must be in place before the visit: the conversions subtract the one and
  // measure distances to the edges of the other.
  CurrentGroup = Platte;
  VisitFile(F);
  return Result;
}

// ---------------------------------------------------------------- dialect 0

TDxfLayerWords::TDxfLayerWords(const std::string& Layer) : FWords(SplitWords(Layer, " _")) {}

bool TDxfLayerWords::FindWord(const std::string& Prefix, std::string& Rest) const {
  const std::string P = UpperCase(Trim(Prefix));
  // An empty prefix asks for the first word and succeeds even without words. Otherwise the first
  // word that begins with the prefix wins, in either case of letters: "TT" finds "TT$2$" and
  // leaves "$2$".
  if (P.empty()) {
    Rest = FWords.empty() ? "" : FWords.front();
    return true;
  }
  for (const std::string& W : FWords)
    if (W.size() >= P.size() && UpperCase(W.substr(0, P.size())) == P) {
      Rest = W.substr(P.size());
      return true;
    }
  Rest.clear();
  return false;
}

Integer TDxfLayerWords::Code() const {
  std::string W;
  FindWord("", W);
  return DxfInt(W);
}

Integer TDxfLayerWords::Correction() const {
  Integer C = Code() / 10;
  if (C < 0 || C > 2) return 0;
  // The counterpart of the exchange on export: code 25 holds correction 2, which becomes 1 with
  // the switch on. Values other than 0 to 2 count as no correction.
  if (FSwitchCorrection && C > 0) C = 3 - C;
  return C;
}

Integer TDxfLayerWords::PocketOption() const {
  const Integer C = Code() / 10;
  return C >= 0 && C <= 2 ? C : 0;
}

Integer TDxfLayerWords::Feed() const {
  // The last digit stands for tens: 15 gives a feed of 50, and 10 or 20 gives 100.
  const Integer F = (Code() % 10) * 10;
  return F == 0 ? 100 : F;
}

bool TDxfLayerWords::Clearing() const {
  std::string R;
  // The word marks the exception: a pocket is cleared unless the layer has a word beginning with
  // C.
  return !FindWord("C", R);
}

Extended TDxfLayerWords::CornerRadius() const {
  std::string R;
  if (!FindWord("R", R)) return 0;
  return DxfReal(R);
}

std::string TDxfLayerWords::ToolType(const std::string& Default) const {
  std::string R;
  if (!FindWord("TT", R)) return Default;
  // Drops the first and last character, the two $ signs, so "$2$" yields "2". Without the word the
  // default stands, while a rest too short for both signs gives an empty text.
  return R.size() >= 2 ? R.substr(1, R.size() - 2) : "";
}

void TDxfPanelDimFinder1::VisitCurve(TDxfCurve& Curve) {
  if (DxfColorMatches(FColorPanel, DxfEntityColor(GetFile(), Curve)))
    TDxfPanelDimFinderBase::VisitCurve(Curve);
}

void TDxfPanelDimFinder1::ExtendBounds(TDxfLine& Line) {
  if (DxfColorMatches(FColorPanel, DxfEntityColor(GetFile(), Line)))
    TDxfPanelDimFinderBase::ExtendBounds(Line);
}

// Load runs the pass for size and origin only if a finder is present, so each dialect installs its
// own here.
TDxfPanelLoader1::TDxfPanelLoader1() { DimFinder = std::make_unique<TDxfPanelDimFinder1>(); }

namespace {

void SetToolType(TExpInteger* Param, const TDxfLayerWords& W) {
  Param->SetExpression(W.ToolType(IntToStr(Param->Value())));
}

}  // namespace

void TDxfPanelLoader1::Visit(TDxfArc& Item) {
  CheckInstance();
  if (DxfColorMatches(FColorMilling, ColorOf(Item))) AddItem(ArcToItem(Item));
}

void TDxfPanelLoader1::Visit(TDxfCircle& Item) {
  CheckInstance();
  const Integer C = ColorOf(Item);
  // The order of the tests decides when colour settings coincide or are negative: drillings come
  // before pockets, and pockets before contour starts.
  if (DxfColorMatches(FColorHorizontal, C) || DxfColorMatches(FColorVertical, C))
    AddItem(CircleToBohrung(Item));
  else if (DxfColorMatches(FColorPocket, C))
    AddItem(CircleToKT(Item));
  else if (DxfColorMatches(FColorStart, C))
    AddItem(CircleToKontur(Item));
}

void TDxfPanelLoader1::Visit(TDxfLine& Item) {
  CheckInstance();
  const Integer C = ColorOf(Item);
  if (DxfColorMatches(FColorGroove, C))
    AddItem(LineToNut(Item));
  else if (DxfColorMatches(FColorHorizontal, C))
    AddItem(LineToBohrung(Item));
  else if (DxfColorMatches(FColorMilling, C))
    AddItem(LineToItem(Item));
}

void TDxfPanelLoader1::VisitCurve(TDxfCurve& Curve) {
  CheckInstance();
  const Integer C = ColorOf(Curve);
  if (DxfColorMatches(FColorGroove, C))
    AddItem(RectToNut(Curve));
  else if (DxfColorMatches(FColorPocket, C))
    AddItem(RectToRT(Curve));
  else
    TDxfPanelLoaderBase::VisitCurve(Curve);
}

std::unique_ptr<TItemArc> TDxfPanelLoader1::ArcToItem(TDxfArc& Arc) {
  auto A = TDxfPanelLoaderBase::ArcToItem(Arc);
  if (A) A->Feed()->SetValue(TDxfLayerWords(Arc.Layer).Feed());
  return A;
}

std::unique_ptr<TItemBohrung> TDxfPanelLoader1::CircleToBohrung(TDxfCircle& Circle) {
  auto B = TDxfPanelLoaderBase::CircleToBohrung(Circle);
  if (!B) return B;
  const TDxfLayerWords W(Circle.Layer);
  B->Feed()->SetValue(W.Feed());
  SetToolType(B->Tooltype(), W);
  return B;
}

std::unique_ptr<TItemLine> TDxfPanelLoader1::LineToItem(TDxfLine& Line) {
  auto L = TDxfPanelLoaderBase::LineToItem(Line);
  if (L) L->Feed()->SetValue(TDxfLayerWords(Line.Layer).Feed());
  return L;
}

std::unique_ptr<TItemNut> TDxfPanelLoader1::LineToNut(TDxfLine& Line) {
  auto N = TDxfPanelLoaderBase::LineToNut(Line);
  if (!N) return N;
  const TDxfLayerWords W(Line.Layer);
  N->Feed()->SetValue(W.Feed());
  N->Correct()->SetValue(W.Correction());
  // A line has no width of its own, so the groove gets 0; this is the form in which the export
  // writes grooves without width.
  N->Width()->SetValue(0.0);
  SetToolType(N->Tooltype(), W);
  return N;
}

std::unique_ptr<TItemKontur> TDxfPanelLoader1::CircleToKontur(TDxfCircle& Circle) {
  auto K = CurveToKontur(Circle);
  if (!K) return K;
  const TDxfLayerWords W(Circle.Layer);
  K->Feed()->SetValue(W.Feed());
  K->Korrekt()->SetValue(W.Correction());
  K->Diameter()->SetValue(static_cast<Double>(RoundTo(2 * Circle.Radius, Step)));
  K->ZOverride()->SetValue(0);
  SetToolType(K->Tooltype(), W);
  // Any line type other than CONTINUOUS switches the Z laser on, whatever its pattern; the export
  // uses DOT.
  K->UseZLaser()->SetValue(UpperCase(Circle.LineType) != "CONTINUOUS");
  return K;
}

std::unique_ptr<TItemKT> TDxfPanelLoader1::CircleToKT(TDxfCircle& Circle) {
  const Integer Face = FaceFromExtrusion(Circle.Extrusion, true);
  if (Face < 0 || Circle.Thickness > 0) return nullptr;
  const TDxfLayerWords W(Circle.Layer);
  auto P = NewDxfItem<TItemKT>();
  P->SetSide(Face);
  P->Ref()->SetRef(
      RoundVektorTo(PanelPoint(DxfOcsToWcs(Circle.Point, Circle.Extrusion), Face, 0), Step));
  P->Pocket()->SetValue(W.Clearing());
  P->Diameter()->SetValue(static_cast<Double>(RoundTo(2 * Circle.Radius, Step)));
  P->Depth()->SetValue(static_cast<Double>(RoundTo(-Circle.Thickness, Step)));
  P->Option()->SetValue(W.PocketOption());
  P->Feed()->SetValue(W.Feed());
  SetToolType(P->Tooltype(), W);
  return P;
}

std::unique_ptr<TItemBohrung> TDxfPanelLoader1::LineToBohrung(TDxfLine& Line) {
  if (Line.Thickness > 0) return nullptr;
  TVektor A = PanelPoint(Line.Point, 0, 0);
  TVektor B = PanelPoint(Line.Point2, 0, 0);
  // The end on the panel's edge is where the drilling starts.
  const Extended DX = Platte ? Platte->GetDX() : 0, DY = Platte ? Platte->GetDY() : 0;
  auto OnEdge = [&](const TVektor& P) {
    return std::fabs(P.y) <= Step || std::fabs(P.y - DY) <= Step || std::fabs(P.x) <= Step ||
           std::fabs(P.x - DX) <= Step;
  };
  // A line drawn from (30, 100) to (0, 100) has its second end on the edge and is turned round, so
  // drilling starts at (0, 100). The difference A - B then points out of the panel, as
  // FaceFromPosition expects, and its length 30 becomes the depth.
  if (OnEdge(B)) std::swap(A, B);
  TVektor P0 = RoundVektorTo(A, Step);
  const TVektor D = SubVektor(A, B);
  const Extended L = AbsVektor3D(D);
  auto H = NewDxfItem<TItemBohrung>();
  H->SetSide(FaceFromPosition(P0, D));
  // A line without length has no direction to normalise, and the item keeps the one it was created
  // with.
  if (L > 0) {
    const TVektor U = MultVektor(1 / L, D);
    H->SetDirection(TVektor{U.x, U.y, -U.z});
  }
  P0.z = RoundTo(-Line.Thickness, Step);
  H->Pos()->SetRef(P0);
  const TDxfLayerWords W(Line.Layer);
  H->Diameter()->SetValue(8.0);
  H->Depth()->SetValue(static_cast<Double>(RoundTo(L, Step)));
  H->Feed()->SetValue(W.Feed());
  SetToolType(H->Tooltype(), W);
  return H;
}

std::unique_ptr<TItemNut> TDxfPanelLoader1::RectToNut(TDxfCurve& Curve) {
  TPolylineRect R;
  if (Curve.Thickness > 0 || !R.LoadFromCurve(Curve, true)) return nullptr;
  const TDxfLayerWords W(Curve.Layer);
  const TVektor& E = Curve.Extrusion;
  auto N = NewDxfItem<TItemNut>();
  N->SetSide(0);
  N->Feed()->SetValue(W.Feed());
  N->Correct()->SetValue(0);
  N->Width()->SetValue(static_cast<Double>(RoundTo(R.Size().y, Step)));
  auto End = [&](const TVektor& P) {
    return RoundVektorTo(
        PanelPoint(ParallelProjektion(E, DxfOcsToWcs(P, E)), 0, -Curve.Thickness), Step);
  };
  N->P0()->SetRef(End(R.CentreLineStart()));
  N->P1()->SetRef(End(R.CentreLineEnd()));
  N->Slope()->SetValue(static_cast<Double>(SlopeOf(E)));
  // The sign tells to which side the groove leans. Running along x with extrusion (0, -0.5,
  // 0.866), the product's z is 0.5, so the slope is inverted; with +0.5 in the extrusion it is
  // not.
  N->SetSlopeInvert(VektorProdukt(E, DxfOcsToWcs(R.Direction(), E)).z > 0);
  N->Option()->SetValue(0);
  SetToolType(N->Tooltype(), W);
  return N;
}

std::unique_ptr<TItemRT> TDxfPanelLoader1::RectToRT(TDxfCurve& Curve) {
  const Integer Face = FaceFromExtrusion(Curve.Extrusion, true);
  TPolylineRect R;
  if (Face < 0 || Curve.Thickness > 0 || !R.LoadFromCurve(Curve, false)) return nullptr;
  const TDxfLayerWords W(Curve.Layer);
  const TVektor Size = R.Size(), Dir = R.Direction();
  auto P = NewDxfItem<TItemRT>();
  P->SetSide(Face);
  // Half the length from the start of the centre line gives the centre: a start of (0, 25) and a
  // length of 100 along x lead to (50, 25).
  const TVektor C = AddVektor(R.CentreLineStart(), MultVektor(Size.x / 2, Dir));
  P->Ref()->SetRef(RoundVektorTo(PanelPoint(DxfOcsToWcs(C, Curve.Extrusion), Face, 0), Step));
  P->Pocket()->SetValue(W.Clearing());
  P->Width()->SetValue(static_cast<Double>(RoundTo(Size.x, Step)));
  P->Height()->SetValue(static_cast<Double>(RoundTo(Size.y, Step)));
  P->Depth()->SetValue(static_cast<Double>(RoundTo(-Curve.Thickness, Step)));
  // Side 0's direction, half a turn taken off into -90..90 degrees.
  Extended A = 0;
  // A direction along y would divide by zero. Elsewhere atan gives the same angle for a direction
  // and its opposite, which suits a rectangle, as half a turn maps it onto itself.
  if (std::fabs(Dir.x) <= 1e-12L)
    A = Dir.y >= 0 ? 90 : -90;
  else
    A = std::atan(Dir.y / Dir.x) * PiGrad;
  P->Angle()->SetValue(static_cast<Double>(RoundTo(A, Step)));
  P->Radius()->SetValue(static_cast<Double>(W.CornerRadius()));
  P->Option()->SetValue(W.PocketOption());
  P->Feed()->SetValue(W.Feed());
  SetToolType(P->Tooltype(), W);
  return P;
}

// ---------------------------------------------------------------- dialect 1

TDxfLayerKind::TDxfLayerKind(const std::string& Layer) {
  const std::vector<std::string> W = SplitWords(UpperCase(Trim(Layer)), "_");
  // The words count by position: "RT_TT5_L" gives kind RT, tool type 5 and correction 1, with R in
  // third place correction 2. Words that are absent leave the members at their initial values.
  if (!W.empty()) Kind = W[0];
  if (W.size() > 1 && W[1].compare(0, 2, "TT") == 0) ToolType = DxfInt(W[1].substr(2));
  if (W.size() > 2) Correction = W[2] == "L" ? 1 : W[2] == "R" ? 2 : 0;
}

bool TDxfPanelDimFinder2::IsPanel(const TDxfItem& Item) {
  return TDxfLayerKind(Item.Layer).Kind == "PL" &&
         DxfColorMatches(FColorPanel, DxfEntityColor(GetFile(), Item));
}

void TDxfPanelDimFinder2::VisitCurve(TDxfCurve& Curve) {
  if (IsPanel(Curve)) TDxfPanelDimFinderBase::VisitCurve(Curve);
}

void TDxfPanelDimFinder2::ExtendBounds(TDxfLine& Line) {
  if (IsPanel(Line)) TDxfPanelDimFinderBase::ExtendBounds(Line);
}

namespace {

// The pieces of a curve are reported where the loader that converts them
// reports: into the import's tally, so that they count with its other
// reports and within its cap, however many vertices the curve has.
template <class TConverter>
void ReportThrough(TConverter* Converter, TDxfBaseVisitor& Pieces, const std::string& ItemClass,
                   const Exception& E) {
  // A null converter fails the cast as well and takes the other branch. There the call names the
  // base class explicitly, because a virtual call would return to the override that came here and
  // never end.
  if (auto* Handler = dynamic_cast<IDxfErrorHandler*>(Converter))
    Handler->ReportError(ItemClass, E);
  else
    Pieces.TDxfBaseVisitor::ReportError(ItemClass, E);
}

}  // namespace

TDxfCurveToNut::TDxfCurveToNut(IDxfNutConverter* AConverter) : Converter(AConverter) {}

TDxfCurveToNut::~TDxfCurveToNut() = default;

void TDxfCurveToNut::ReportError(const std::string& ItemClass, const Exception& E) {
  ReportThrough(Converter, *this, ItemClass, E);
}

void TDxfCurveToNut::VisitLine(TDxfLine& Line) {
  if (Converter) Result = Converter->LineToNut(Line);
}

std::unique_ptr<TItemNut> TDxfCurveToNut::Convert(TDxfCurve& Curve, const TDxfLayerKind& Words) {
  Result.reset();
  // A groove has one start and one end, so a closed curve or one with more than two vertices is
  // refused.
  if (Curve.IsClosed() || Curve.VertexCount() != 2) return nullptr;
  // The pieces come back through VisitLine, which leaves the converted groove in Result; the
  // layer's values are applied after that.
  if (auto Pieces = Curve.Explode()) Pieces->AcceptAll(*this);
  if (Result) {
    Result->Tooltype()->SetValue(Words.ToolType);
    Result->Width()->SetValue(Curve.StartWidth);
    Result->Correct()->SetValue(Words.Correction);
  }
  // The move empties the member, so no groove is left over for the next curve.
  return std::move(Result);
}

void TDxfCurveToKontur::ReportError(const std::string& ItemClass, const Exception& E) {
  ReportThrough(Converter, *this, ItemClass, E);
}

void TDxfCurveToKontur::VisitLine(TDxfLine& Line) {
  // Current is set only while Convert runs; a line visited at any other time is ignored. The
  // pieces are appended in the order they come, without chaining.
  if (!Converter || !Current) return;
  if (auto L = Converter->LineToItem(Line)) Adopt(*Current, L.release());
}

void TDxfCurveToKontur::VisitArc(TDxfArc& Arc) {
  if (!Converter || !Current) return;
  if (auto A = Converter->ArcToItem(Arc)) Adopt(*Current, A.release());
}

std::unique_ptr<TItemKontur> TDxfCurveToKontur::Convert(TDxfCurve& Curve,
                                                        const TDxfLayerKind& Words) {
  if (!Converter) return nullptr;
  auto K = Converter->CurveToKontur(Curve);
  if (!K) return K;
  K->Korrekt()->SetValue(Words.Correction);
  K->Diameter()->SetValue(Curve.StartWidth);
  K->Tooltype()->SetValue(Words.ToolType);
  K->ZOverride()->SetValue(0);
  // Clears Current even when a piece throws; K is freed in that case, and the pointer would be
  // left dangling.
  struct TReset {
    TItemKontur*& C;
    ~TReset() { C = nullptr; }
  } Reset{Current};
  Current = K.get();
  if (auto Pieces = Curve.Explode()) Pieces->AcceptAll(*this);
  return K;
}

TDxfPanelLoader2::TDxfPanelLoader2() {
  DimFinder = std::make_unique<TDxfPanelDimFinder2>();
  // The converters get this loader as their target, so the pieces of a curve pass through the same
  // LineToItem, ArcToItem and LineToNut as other entities.
  CurveToKonturConverter = std::make_unique<TDxfCurveToKontur>(this);
  CurveToNutConverter = std::make_unique<TDxfCurveToNut>(this);
}

TDxfPanelLoader2::~TDxfPanelLoader2() = default;

void TDxfPanelLoader2::VisitCurve(TDxfCurve& Curve) {
  CheckInstance();
  const TDxfLayerKind W(Curve.Layer);
  // The layer's kind admits the curve and the colour then chooses between groove and contour; if
  // both colours match, it becomes a groove.
  if (W.Kind != "RT") return;
  const Integer C = ColorOf(Curve);
  if (DxfColorMatches(FColorGroove, C))
    AddItem(CurveToNutConverter->Convert(Curve, W));
  else if (DxfColorMatches(FColorMilling, C))
    AddItem(CurveToKonturConverter->Convert(Curve, W));
}

void TDxfPanelLoader2::Visit(TDxfCircle& Item) {
  CheckInstance();
  const TDxfLayerKind W(Item.Layer);
  const Integer C = ColorOf(Item);
  // Kind and colour must agree in the same pair: a circle of kind VD in the horizontal colour is
  // skipped unless the vertical setting matches it too.
  if ((W.Kind == "VD" && DxfColorMatches(FColorVertical, C)) ||
      (W.Kind == "H" && DxfColorMatches(FColorHorizontal, C)))
    if (auto B = CircleToBohrung(Item)) {
      B->Tooltype()->SetValue(W.ToolType);
      AddItem(std::move(B));
    }
}

void TDxfPanelLoader2::Visit(TDxfText& Item) {
  CheckInstance();
  const TDxfLayerKind W(Item.Layer);
  if (W.Kind == "RUNFIELD" && DxfColorMatches(FColorRunfield, ColorOf(Item)) && Platte)
    Platte->Typ = Item.Text;
}

}  // namespace kl::nvdxf
