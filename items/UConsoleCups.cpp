/*
 * Distributes a row of movable consoles and the cups on them so that they support work panels at
 * demanded points. TConsolePositioner holds the parts together: LoadConfig fills a TConsoleConfig
 * from an ini file, panels and edges are added, and demands (TCupPosObj) come from AddCupPos or
 * AddDefaultCupPositions. Calculate then searches with backtracking, first consoles along X, then
 * cups along Y, and writes the position lines. Demands, consoles and cups are linked in both
 * directions, and SetConsole and SetCup keep both sides in step. Limits between neighbours are
 * computed from list order and current positions, so the order of moves matters throughout.
 */
#include "items/UConsoleCups.h"

#include <algorithm>
#include <cmath>
#include "geometry/DxfDatei.h"
#include "geometry/FastIni.h"
#include "geometry/Konturen.h"
#include "machine/Cfgtypes.h"
#include "machine/Maschine.h"
#include "platform/Paths.h"
#include "platform/Rounding.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

const char* const DefaultAssertion = "Assertion failed (UConsoleCups)";
// More tables, consoles or cups than any machine carries: the file is
// damaged, and the counts must not drive the allocation.
constexpr Integer MaxTableCount = 100;
// Checked twice in LoadFromFile: against the count of one table and against the running total of
// all tables.
constexpr Integer MaxConsoleCount = 1000;
constexpr Integer MaxCupCount = 100;

// Throws in every build, unlike the assert macro, so callers may rely on the condition afterwards.
void Require(bool Ok, const char* Text) {
  if (!Ok) throw EAssertionFailed(Text);
}

// Insertion sort by a three-way comparison: the comparisons with a
// tolerance are not transitive, which std::sort must not be given.
template <class T, class Compare>
void SortList(std::vector<T>& Items, Compare Cmp) {
  // Items swap only when the comparison is above 0, so items that compare equal keep their earlier
  // order. The cost grows with the square of the count, which the limits on consoles and cups keep
  // small.
  for (std::size_t I = 1; I < Items.size(); ++I) {
    std::size_t J = I;
    while (J > 0 && Cmp(Items[J - 1], Items[J]) > 0) {
      std::swap(Items[J - 1], Items[J]);
      --J;
    }
  }
}

// Works in whole thousandths: 10.0005 against 10 gives 0.5, which truncates to 0, so the two count
// as the same position.
Integer ComparePositions(Extended A, Extended B) {
  const Int64 D = Trunc((A - B) * 1000);
  return D < 0 ? -1 : (D > 0 ? 1 : 0);
}

// Y decides only when the X values differ by less than 0.001; demands in one column thus come out
// ordered by Y.
Integer CompareCupPosObjXY(const TCupPosObj* A, const TCupPosObj* B) {
  const Integer C = CompareEps(0.001L, A->X - B->X);
  return C != 0 ? C : CompareEps(0.001L, A->Y - B->Y);
}

Integer CompareCupPosObjY(const TCupPosObj* A, const TCupPosObj* B) {
  return CompareEps(0.001L, A->Y - B->Y);
}

// Does nothing when the item is not in the list; the order of the remaining items is kept.
template <class T>
void RemoveFrom(std::vector<T*>& List, T* Item) {
  auto It = std::find(List.begin(), List.end(), Item);
  if (It != List.end()) List.erase(It);
}

// The box of an outline: 0 for an empty one.
void KonturBox(TKontur& K, TVektor& Min, TVektor& Max) {
  K.GetMinMax();
  Min = K.Min();
  Max = K.Max();
}

std::unique_ptr<TKontur> CopyKontur(const TKontur& K) {
  auto C = std::make_unique<TKontur>();
  C->Assign(&K);
  return C;
}

}  // namespace

// The comparison is strict: a value of exactly Eps is not below it.
bool IsBelowEps(Extended Eps, Extended X) { return Eps > std::fabs(X); }

// Strict as well: with Eps 1, the values 100 and 100.9 are equal, 100 and 101 are not.
bool EqualEps(Extended Eps, Extended A, Extended B) { return std::fabs(B - A) < Eps; }

// Takes the difference of two values, not the values themselves. A difference smaller than Eps
// gives 0, otherwise the sign decides.
Integer CompareEps(Extended Eps, Extended D) {
  if (std::fabs(D) < Eps) return 0;
  return D < 0 ? -1 : 1;
}

// ===========================================================================
// Footprints, edges and panels

std::unique_ptr<TCupDef> TCupDef::CreateSize(Extended SizeX, Extended SizeY) {
  // Halves the size to both sides of the centre: a size of 1 by 1 gives 0.5 in each of the four
  // directions.
  auto D = std::make_unique<TCupDef>();
  D->PlusX = SizeX / 2;
  D->MinusX = SizeX / 2;
  D->PlusY = SizeY / 2;
  D->MinusY = SizeY / 2;
  return D;
}

// A mirrored axis counts down from the origin: with OriginX 1000, X 200 lands at 800 when mirrored
// and at 1200 otherwise. Z comes out as 0.
TVektor TTableEdge::PanelToTable(Extended X, Extended Y) const {
  return Vektor(MirrorX ? OriginX - X : OriginX + X, MirrorY ? OriginY - Y : OriginY + Y, 0);
}

// Converts two opposite corners without ordering them; on a mirrored axis C1 has the larger
// coordinate. Without a TableEdge, a default-constructed edge does the conversion.
void TWorkPanel::GetCorners(TVektor& C1, TVektor& C2) const {
  const TTableEdge None;
  const TTableEdge& E = TableEdge ? *TableEdge : None;
  C1 = E.PanelToTable(OriginX, OriginY);
  C2 = E.PanelToTable(OriginX + DX, OriginY + DY);
}

// Takes the minimum axis by axis, because mirroring may swap the corners on one axis and leave the
// other alone.
TVektor TWorkPanel::GetMinCorner() const {
  TVektor A, B;
  GetCorners(A, B);
  return Vektor(std::min(A.x, B.x), std::min(A.y, B.y), std::min(A.z, B.z));
}

TVektor TWorkPanel::GetMaxCorner() const {
  TVektor A, B;
  GetCorners(A, B);
  return Vektor(std::max(A.x, B.x), std::max(A.y, B.y), std::max(A.z, B.z));
}

// ===========================================================================
// Demands

TCupPosObj::TCupPosObj(TWorkPanel* WorkPanel, Integer Number, Extended OffsetX, Extended OffsetY,
                       TCupDef* CupDef)
    : FCupDef(CupDef), FNumber(Number), FWorkPanel(WorkPanel) {
  Require(WorkPanel != nullptr, DefaultAssertion);
  // The offsets count from the smaller table coordinates of the panel, even on a mirrored edge. X
  // and Y are worked out here once, so a later change to the panel or its edge does not move the
  // demand.
  const TVektor Min = WorkPanel->GetMinCorner();
  X = Min.x + OffsetX;
  Y = Min.y + OffsetY;
  UpdateState();
}

// Leaves the lists of its console and cup, which hold plain pointers and would otherwise point at
// a freed demand.
TCupPosObj::~TCupPosObj() {
  SetConsole(nullptr);
  SetCup(nullptr);
}

// The one place that changes both sides of the link. The old console drops the demand before the
// pointer changes and the new one lists it afterwards; calling AddCupPos or RemoveCupPos directly
// would update the console's side only.
void TCupPosObj::SetConsole(TConsole* Console) {
  if (Console == FConsole) return;
  if (FConsole) FConsole->RemoveCupPos(this);
  FConsole = Console;
  if (FConsole) FConsole->AddCupPos(this);
}

void TCupPosObj::SetCup(TCup* Cup) {
  if (Cup == FCup) return;
  if (FCup) FCup->RemoveCupPos(this);
  FCup = Cup;
  if (FCup) FCup->AddCupPos(this);
}

Integer TCupPosObj::GetPanelId() const { return FWorkPanel ? FWorkPanel->Number : -1; }

// The point may lie outside the panel as long as the footprint still reaches it. With a panel from
// 0 to 500 and 50 for both PlusX and MinusX, X may run from -50 to 550, ends included. Without a
// footprint every X counts as in range.
bool TCupPosObj::IsInRangeX() const {
  if (!FWorkPanel) return false;
  if (!FCupDef) return true;
  const TVektor Min = FWorkPanel->GetMinCorner(), Max = FWorkPanel->GetMaxCorner();
  return X >= Min.x - FCupDef->PlusX && X <= Max.x + FCupDef->MinusX;
}

bool TCupPosObj::IsInRangeY() const {
  if (!FWorkPanel) return false;
  if (!FCupDef) return true;
  const TVektor Min = FWorkPanel->GetMinCorner(), Max = FWorkPanel->GetMaxCorner();
  return Y >= Min.y - FCupDef->PlusY && Y <= Max.y + FCupDef->MinusY;
}

bool TCupPosObj::IsInRange() const { return IsInRangeX() && IsInRangeY(); }

// 2 means in range on both axes, 1 means not. 0 is left for cups and consoles that nothing has
// claimed, because GetState takes the maximum over the demands.
void TCupPosObj::UpdateState() { State = IsInRange() ? 2 : 1; }

// The largest X at which this demand is still served. With the panel's end at 500 and PlusX 50,
// the footprint fits up to 450: X 440 with PrecisionX 20 gives 450, not 460. When Y is out of
// range or X is already past 450, the result is 999999, which binds nothing when the callers take
// minima.
Extended TCupPosObj::GetUpperX() const {
  if (!FWorkPanel) return 999999;
  const Extended U = FWorkPanel->GetMaxCorner().x - (FCupDef ? FCupDef->PlusX : 0);
  if (!IsInRangeY() || X > U) return 999999;
  return std::min(X + PrecisionX, U);
}

// Mirror image of GetUpperX. With the panel's start at 0 and MinusX 50, X 60 with PrecisionX 20
// gives 50, while X 40 gives the unbounded -999999.
Extended TCupPosObj::GetLowerX() const {
  if (!FWorkPanel) return -999999;
  const Extended L = FWorkPanel->GetMinCorner().x + (FCupDef ? FCupDef->MinusX : 0);
  if (!IsInRangeY() || X < L) return -999999;
  return std::max(X - PrecisionX, L);
}

// Y has no tolerance. When the footprint fits the panel on both sides, GetLowerY and GetUpperY
// both return Y, which pins the cup to exactly that place.
Extended TCupPosObj::GetUpperY() const {
  if (!FWorkPanel) return 999999;
  const Extended U = FWorkPanel->GetMaxCorner().y - (FCupDef ? FCupDef->PlusY : 0);
  if (!IsInRangeX() || Y > U) return 999999;
  return std::min(Y, U);
}

Extended TCupPosObj::GetLowerY() const {
  if (!FWorkPanel) return -999999;
  const Extended L = FWorkPanel->GetMinCorner().y + (FCupDef ? FCupDef->MinusY : 0);
  if (!IsInRangeX() || Y < L) return -999999;
  return std::max(Y, L);
}

TCupPosList::~TCupPosList() { Clear(); }

// Keeps the pair of panel id and number unique. A demand with a known pair takes over the console
// and cup of the old one before that is deleted, since the links are read from the old object. The
// replacement goes to the end of the list, not to the old index. A null pointer is ignored.
void TCupPosList::Add(std::unique_ptr<TCupPosObj> Obj) {
  if (!Obj) return;
  const Integer I = IndexOf(Obj->GetPanelId(), Obj->Number());
  if (I >= 0) {
    TCupPosObj* Old = FItems[static_cast<std::size_t>(I)].get();
    Obj->SetConsole(Old->Console());
    Obj->SetCup(Old->Cup());
    Delete(I);
  }
  FItems.push_back(std::move(Obj));
}

void TCupPosList::Clear() {
  // From the last: a demand detaches itself from its console and cup.
  while (!FItems.empty()) FItems.pop_back();
}

TCupPosObj* TCupPosList::GetItem(Integer Index) const {
  if (Index < 0 || Index >= GetCount()) throw ERangeError();
  return FItems[static_cast<std::size_t>(Index)].get();
}

// Two demands without a panel both have the panel id -1, so only their numbers tell them apart.
Integer TCupPosList::IndexOf(Integer PanelNumber, Integer Number) const {
  for (std::size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I]->GetPanelId() == PanelNumber && FItems[I]->Number() == Number)
      return static_cast<Integer>(I);
  return -1;
}

// Frees the demand, whose destructor detaches it from console and cup. Later demands move down by
// one index.
void TCupPosList::Delete(Integer Index) {
  if (Index < 0 || Index >= GetCount()) throw ERangeError();
  FItems.erase(FItems.begin() + Index);
}

void TCupPosList::Sort(bool Descending) {
  SortList(FItems, [Descending](const std::unique_ptr<TCupPosObj>& A,
                                const std::unique_ptr<TCupPosObj>& B) {
    const Integer C = CompareCupPosObjXY(A.get(), B.get());
    return Descending ? -C : C;
  });
}

// ===========================================================================
// Cups

TCup::TCup(TConsole* Console, Extended DefPos)
    : Position(DefPos), DefPos(DefPos), FConsole(Console), FKontur(std::make_unique<TKontur>()) {}

// SetCup(nullptr) calls back into RemoveCupPos, which shortens the list on every round; that is
// what ends the loop.
TCup::~TCup() {
  while (!FCupPosList.empty()) FCupPosList.back()->SetCup(nullptr);
}

// Searched on each call, because the index is the cup's place in the console's list and changes
// with SortCups.
Integer TCup::GetIndex() const {
  if (!FConsole) return -1;
  for (Integer I = 0; I < FConsole->CupCount(); ++I)
    if (FConsole->GetCup(I) == this) return I;
  return -1;
}

Extended TCup::GetConsolePos() const {
  Require(FConsole != nullptr, "Orphaned cup (without console)!");
  return FConsole->Position;
}

TCupPosObj* TCup::GetCupPos(Integer Index) const {
  if (Index < 0 || Index >= GetCupPosCount()) throw ERangeError();
  return FCupPosList[static_cast<std::size_t>(Index)];
}

// Changes the cup's list only and skips duplicates; SetCup sets the demand's own pointer.
void TCup::AddCupPos(TCupPosObj* Obj) {
  if (Obj && std::find(FCupPosList.begin(), FCupPosList.end(), Obj) == FCupPosList.end())
    FCupPosList.push_back(Obj);
}

void TCup::RemoveCupPos(TCupPosObj* Obj) { RemoveFrom(FCupPosList, Obj); }

// A null outline is replaced by an empty one, so the cup has an outline object at all times.
void TCup::SetKontur(std::unique_ptr<TKontur> K) {
  FKontur = K ? std::move(K) : std::make_unique<TKontur>();
}

// The first cup is bounded by the console, a later one by the current position of the cup before
// it: with that cup at 300 and MinCupDist 100, the result is 400. The value therefore shifts
// whenever the neighbour moves.
Extended TCup::GetMinPos() const {
  if (!FConsole) return MinLimit;
  const Integer I = GetIndex();
  if (I <= 0) return FConsole->MinCupPos;
  return FConsole->GetCup(I - 1)->Position + FConsole->MinCupDist;
}

Extended TCup::GetMaxPos() const {
  if (!FConsole) return MaxLimit;
  const Integer I = GetIndex();
  if (I < 0 || I >= FConsole->CupCount() - 1) return FConsole->MaxCupPos;
  return FConsole->GetCup(I + 1)->Position - FConsole->MinCupDist;
}

// The tightest of three bounds: the cup's own limit, the demands it serves and the neighbouring
// cup. It can exceed GetUpperLimit, which means there is no room; TryCup checks for that.
Extended TCup::GetLowerLimit() const {
  Extended R = MinLimit;
  for (TCupPosObj* D : FCupPosList) R = std::max(R, D->GetLowerY());
  return std::max(R, GetMinPos());
}

Extended TCup::GetUpperLimit() const {
  Extended R = MaxLimit;
  for (TCupPosObj* D : FCupPosList) R = std::min(R, D->GetUpperY());
  return std::min(R, GetMaxPos());
}

// 0 comes out only when the cup has not been placed and none of its demands has a state;
// SetOrphanPositions looks for exactly this value.
Byte TCup::GetState() const {
  Byte S = State;
  for (TCupPosObj* D : FCupPosList) S = std::max(S, D->State);
  return S;
}

// ===========================================================================
// Consoles

TConsole::TConsole(TConsoleConfig* Config, Integer CupCount, Double MinCupPos, Double MaxCupPos,
                   Double MinCupDist)
    : MaxCupPos(MaxCupPos), MinCupDist(MinCupDist), MinCupPos(MinCupPos), FConfig(Config),
      FKontur(std::make_unique<TKontur>()) {
  // Lines the cups up against MaxCupPos with the last cup on it: three cups with MaxCupPos 1000
  // and MinCupDist 100 start at 800, 900 and 1000. These values are also the cups' DefPos.
  for (Integer I = 0; I < CupCount; ++I)
    FCups.push_back(std::make_unique<TCup>(
        this, static_cast<Extended>(MaxCupPos) -
                  static_cast<Extended>(MinCupDist) * (CupCount - 1 - I)));
}

TConsole::~TConsole() {
  while (!FCupPosList.empty()) FCupPosList.back()->SetConsole(nullptr);
}

TCup* TConsole::GetCup(Integer Index) const {
  if (Index < 0 || Index >= CupCount()) throw ERangeError();
  return FCups[static_cast<std::size_t>(Index)].get();
}

// Gives -1 for a console outside any configuration. The index changes when the configuration is
// sorted.
Integer TConsole::GetIndex() const { return FConfig ? FConfig->IndexOf(this) : -1; }

TCupPosObj* TConsole::GetCupPosObj(Integer Index) const {
  if (Index < 0 || Index >= GetCupPosCount()) throw ERangeError();
  return FCupPosList[static_cast<std::size_t>(Index)];
}

void TConsole::AddCupPos(TCupPosObj* Obj) {
  if (Obj && std::find(FCupPosList.begin(), FCupPosList.end(), Obj) == FCupPosList.end())
    FCupPosList.push_back(Obj);
}

void TConsole::RemoveCupPos(TCupPosObj* Obj) { RemoveFrom(FCupPosList, Obj); }

void TConsole::SetKontur(std::unique_ptr<TKontur> K) {
  FKontur = K ? std::move(K) : std::make_unique<TKontur>();
}

// Clamps silently to MinLimit and MaxLimit, so Position may differ from the value passed in.
// RangeMin, RangeMax and the neighbours are not considered here; callers take those from the limit
// methods.
void TConsole::SetPosition(Extended X) {
  if (X < MinLimit)
    Position = MinLimit;
  else if (X > MaxLimit)
    Position = MaxLimit;
  else
    Position = X;
}

// Needs a configuration and a valid TableNr; GetTable raises ERangeError for a number outside its
// tables.
Extended TConsole::GetMinPos() const {
  return std::max(RangeMin, FConfig->GetTable(TableNr).MinConsolePos);
}

Extended TConsole::GetMaxPos() const {
  return std::min(FConfig->GetTable(TableNr).MaxConsolePos, RangeMax);
}

// A console with equal limits is fixed, and its neighbours are then ignored. Otherwise the
// previous console's extent, the minimum distance and this console's own extent are added up: a
// neighbour at 200 with MaxX 50, a distance of 10 and MinX 40 give 300.
Extended TConsole::GetLowerLimit() const {
  if (MinLimit == MaxLimit) return MinLimit;
  const Integer K = GetIndex();
  Extended R;
  if (K > 0) {
    const TConsole* P = FConfig->GetConsole(K - 1);
    R = P->Position + P->MaxX + FConfig->GetTable(TableNr).MinConsoleDist + MinX;
  } else {
    R = GetMinPos();
  }
  return std::max<Extended>(R, MinLimit);
}

// The same sum counted downwards: a next console at 500 with MinX 40, a distance of 10 and MaxX 50
// give 400. It relies on the consoles being ordered by position.
Extended TConsole::GetUpperLimit() const {
  if (MinLimit == MaxLimit) return MaxLimit;
  const Integer K = GetIndex();
  Extended R;
  if (K >= 0 && K < FConfig->Count() - 1) {
    const TConsole* N = FConfig->GetConsole(K + 1);
    R = N->Position - N->MinX - FConfig->GetTable(TableNr).MinConsoleDist - MaxX;
  } else {
    R = GetMaxPos();
  }
  return std::min<Extended>(R, MaxLimit);
}

Extended TConsole::GetEffLowerLimit() const { return std::max(GetLowerLimit(), RangeMin); }

Extended TConsole::GetEffUpperLimit() const { return std::min(GetUpperLimit(), RangeMax); }

// Narrows the console's own room by the X window of each demand it already serves. The result may
// cross GetDemandUpperLimit; TryConsole compares the two with its tolerance.
Extended TConsole::GetDemandLowerLimit() const {
  Extended R = GetEffLowerLimit();
  for (TCupPosObj* D : FCupPosList) R = std::max(R, D->GetLowerX());
  return R;
}

Extended TConsole::GetDemandUpperLimit() const {
  Extended R = GetEffUpperLimit();
  for (TCupPosObj* D : FCupPosList) R = std::min(R, D->GetUpperX());
  return R;
}

// The mean of the demanded X values: 100 and 103 give 101.5. Without demands the current position
// is returned, which also avoids dividing by zero.
Extended TConsole::GetWantedPosition() const {
  if (FCupPosList.empty()) return Position;
  Extended Sum = 0;
  for (TCupPosObj* D : FCupPosList) Sum += D->X;
  return Sum / static_cast<Extended>(FCupPosList.size());
}

// A console with demands counts as at least 1 whatever its own State says, so the distribution of
// orphans leaves it in place.
Byte TConsole::GetState() const {
  Byte S = FCupPosList.empty() ? State : 1;
  for (const auto& C : FCups) S = std::max(S, C->GetState());
  return S;
}

// Resets the stored states only. A cup with demands still reports their state through GetState.
void TConsole::ClearCupStates() {
  for (const auto& C : FCups) {
    C->State = 0;
    C->ResetPosition();
  }
  State = 0;
}

// Mode 1 packs the cups upwards from MinCupPos, mode 2 downwards from MaxCupPos; any other mode
// keeps the positions set by ClearCupStates. Three cups between 0 and 1000 with a distance of 100
// stand at 0, 100, 200 in mode 1 and at 800, 900, 1000 in mode 2.
void TConsole::ResetCups(Integer Mode) {
  ClearCupStates();
  for (const auto& C : FCups) {
    C->MinLimit = MinCupPos;
    C->MaxLimit = MaxCupPos;
  }
  const Integer N = CupCount();
  if (Mode == 2) {
    for (Integer I = N - 1; I >= 0; --I)
      FCups[static_cast<std::size_t>(I)]->Position =
          static_cast<Extended>(MaxCupPos) - static_cast<Extended>(MinCupDist) * (N - 1 - I);
  } else if (Mode == 1) {
    for (Integer I = 0; I < N; ++I)
      FCups[static_cast<std::size_t>(I)]->Position =
          static_cast<Extended>(MinCupPos) + static_cast<Extended>(MinCupDist) * I;
  }
}

// Places the cups without a demand in three steps: the leading ones at the lower end, the trailing
// ones at the upper end, then each inner gap. Place sets the state to 1, and that is how later
// steps recognise a cup as settled. If no cup has a demand, the first step places all of them.
void TConsole::SetOrphanPositions() {
  const Integer N = CupCount();
  auto Cup = [this](Integer I) { return FCups[static_cast<std::size_t>(I)].get(); };
  auto Place = [](TCup* C, Extended P) {
    C->Position = P;
    C->State = 1;
  };
  Integer First = 0;
  while (First < N && Cup(First)->GetState() == 0) {
    Place(Cup(First), static_cast<Extended>(MinCupPos) + static_cast<Extended>(MinCupDist) * First);
    ++First;
  }
  Integer Last = N - 1;
  while (Last >= 0 && Cup(Last)->GetState() == 0) {
    Place(Cup(Last),
          static_cast<Extended>(MaxCupPos) - static_cast<Extended>(MinCupDist) * (N - 1 - Last));
    --Last;
  }
  Integer J = 0;
  while (J < N) {
    if (Cup(J)->GetState() != 0) {
      ++J;
      continue;
    }
    Require(J > 0, "SetOrphanPositions - First position not consolidated yet!");
    Integer K = J + 1;
    while (K < N && Cup(K)->GetState() == 0) ++K;
    Require(K < N, "SetOrphanPositions - Last position not consolidated yet!");
    // Centres the group between its two settled neighbours. With cup 0 at 100, cup 3 at 700 and a
    // distance of 100, cups 1 and 2 start at 400 - 50 = 350 and stand at 350 and 450.
    const Extended Start = (Cup(J - 1)->Position + Cup(K)->Position) / 2 -
                           static_cast<Extended>(K - 1 - J) / 2 * MinCupDist;
    for (Integer I = J; I < K; ++I)
      Place(Cup(I), Start + static_cast<Extended>(MinCupDist) * (I - J));
    J = K;
  }
}

// GetMinPos and GetMaxPos treat the cups next in the list as the neighbours in space, so list
// order has to follow position.
void TConsole::SortCups() {
  SortList(FCups, [](const std::unique_ptr<TCup>& A, const std::unique_ptr<TCup>& B) {
    return ComparePositions(A->Position, B->Position);
  });
}

// Solve asks for descending order because it hands out the cups from the last one downwards.
void TConsole::SortCupPos(bool Descending) {
  SortList(FCupPosList, [Descending](const TCupPosObj* A, const TCupPosObj* B) {
    const Integer C = CompareCupPosObjY(A, B);
    return Descending ? -C : C;
  });
}

// ===========================================================================
// Configuration

TConsoleConfig::TConsoleConfig() : Defaults{0, 0} {}

TConsoleConfig::~TConsoleConfig() { Clear(); }

TConsole* TConsoleConfig::GetConsole(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw ERangeError();
  return FConsoles[static_cast<std::size_t>(Index)].get();
}

TCup* TConsoleConfig::GetCup(Integer ConsoleIndex, Integer CupIndex) const {
  return GetConsole(ConsoleIndex)->GetCup(CupIndex);
}

Integer TConsoleConfig::GetCupCount(Integer ConsoleIndex) const {
  return GetConsole(ConsoleIndex)->CupCount();
}

// Numbers start at 1, unlike the indexes of consoles and cups. The table is returned by value, so
// changing the result does not change the configuration.
TConsoleTable TConsoleConfig::GetTable(Integer Number) const {
  if (Number < 1 || Number > FTableCount || Number > static_cast<Integer>(Tables.size()))
    throw ERangeError("Table " + IntToStr(Number) + " is not one of the " +
                      IntToStr(FTableCount) + " tables of the console configuration");
  return Tables[static_cast<std::size_t>(Number - 1)];
}

// Index 0 is the left margin, 1 the right margin, and N from 2 on the smallest panel size in X for
// which N consoles are used.
Extended TConsoleConfig::GetDefault(Integer Index) const {
  if (Index < 0 || Index >= static_cast<Integer>(Defaults.size())) throw ERangeError();
  return Defaults[static_cast<std::size_t>(Index)];
}

// A negative count becomes 0. Tables that remain keep their data when the number changes.
void TConsoleConfig::SetTableCount(Integer N) {
  if (N < 0) N = 0;
  if (N != FTableCount || static_cast<Integer>(Tables.size()) != N)
    Tables.resize(static_cast<std::size_t>(N));
  FTableCount = N;
}

Integer TConsoleConfig::IndexOf(const TConsole* Console) const {
  for (std::size_t I = 0; I < FConsoles.size(); ++I)
    if (FConsoles[I].get() == Console) return static_cast<Integer>(I);
  return -1;
}

// Takes ownership and appends without sorting. The limits between neighbours only make sense once
// the list is in order again, as LoadFromFile ensures after its last Add.
void TConsoleConfig::Add(std::unique_ptr<TConsole> Console) {
  if (!Console) return;
  Console->FConfig = this;
  FConsoles.push_back(std::move(Console));
}

void TConsoleConfig::Clear() {
  while (!FConsoles.empty()) FConsoles.pop_back();
}

// Changes console and cup indexes, so an index obtained earlier may then refer to another one.
void TConsoleConfig::Sort() {
  SortList(FConsoles, [](const std::unique_ptr<TConsole>& A, const std::unique_ptr<TConsole>& B) {
    return ComparePositions(A->Position, B->Position);
  });
  for (const auto& C : FConsoles) C->SortCups();
}

// ConsoleMode 2 packs the consoles downwards from the last one, 1 packs them upwards from the
// first, and any other value leaves them at DefPosX. CupMode is passed on to ResetCups. Demands
// stay attached.
void TConsoleConfig::ResetPositions(Integer ConsoleMode, Integer CupMode) {
  const Integer N = Count();
  if (N == 0) return;
  for (const auto& C : FConsoles) {
    // The ranges are opened before any packing, because GetMinPos and GetMaxPos read them.
    C->RangeMin = C->MinLimit;
    C->RangeMax = C->MaxLimit;
    C->SetPosition(C->DefPosX);
    C->ResetCups(CupMode);
  }
  if (ConsoleMode == 2) {
    TConsole* Last = GetConsole(N - 1);
    Last->SetPosition(Last->GetMaxPos());
    for (Integer I = N - 2; I >= 0; --I) {
      TConsole* C = GetConsole(I);
      const TConsole* Next = GetConsole(I + 1);
      // With the next console at 1000, its MinX 40, a distance of 10 and this console's MaxX 50,
      // this console goes to 900. Each step needs the final position of the one after it, hence
      // the downward loop.
      C->SetPosition(Next->Position - Next->MinX - GetTable(Next->TableNr).MinConsoleDist -
                     C->MaxX);
    }
  } else if (ConsoleMode == 1) {
    TConsole* First = GetConsole(0);
    First->SetPosition(First->GetMinPos());
    for (Integer I = 1; I < N; ++I) {
      TConsole* C = GetConsole(I);
      const TConsole* Prev = GetConsole(I - 1);
      C->SetPosition(Prev->Position + Prev->MaxX + GetTable(Prev->TableNr).MinConsoleDist +
                     C->MinX);
    }
  }
}

// Distributes the consoles that serve nothing: leading ones to their lower limits, trailing ones
// to their upper limits, inner groups in the gap between settled consoles. When every console is
// an orphan, the default positions are restored instead.
void TConsoleConfig::SetOrphanPositions() {
  const Integer N = Count();
  if (N == 0) return;
  Integer Orphans = 0;
  for (const auto& C : FConsoles)
    if (C->GetState() == 0) ++Orphans;
  if (Orphans == 0) return;
  if (Orphans == N) {
    ResetPositions(0, 0);
    return;
  }
  auto C = [this](Integer I) { return FConsoles[static_cast<std::size_t>(I)].get(); };
  // Runs upwards because the lower limit of a console depends on where the one before it has just
  // been put; the trailing loop runs downwards for the matching reason.
  for (Integer I = 0; I < N && C(I)->GetState() == 0; ++I) {
    C(I)->SetPosition(C(I)->GetEffLowerLimit());
    C(I)->State = 1;
  }
  for (Integer I = N - 1; I >= 0 && C(I)->GetState() == 0; --I) {
    C(I)->SetPosition(C(I)->GetEffUpperLimit());
    C(I)->State = 1;
  }
  Integer J = 0;
  while (J < N) {
    if (C(J)->GetState() != 0) {
      ++J;
      continue;
    }
    Require(J > 0, "SetOrphanPositions - First position not consolidated yet!");
    // The group ends at the first settled console, or earlier at one whose reachable range starts
    // beyond the range of the group's first console.
    Integer M = J + 1;
    while (M < N && C(M)->GetState() == 0 && !(C(M)->GetMinPos() > C(J)->GetMaxPos())) ++M;
    Require(M < N, "SetOrphanPositions - Last position not consolidated yet!");
    // When the range of console M starts beyond the group's reach, the group is pushed up towards
    // it. When the console before the group cannot reach the group's range, the group is packed at
    // its lower end. Only otherwise is it centred.
    if (C(J)->GetMaxPos() < C(M)->GetMinPos()) {
      for (Integer I = M - 1; I >= J; --I) C(I)->SetPosition(C(I)->GetEffUpperLimit());
    } else if (C(J - 1)->GetMaxPos() < C(J)->GetMinPos()) {
      for (Integer I = J; I < M; ++I) C(I)->SetPosition(C(I)->GetEffLowerLimit());
    } else {
      // Centres the group as a block. With Lower 300 and an upper limit of 900, Room is 600;
      // consoles at 500 and 600 give Used 100, so the first goes to 300 + 250 = 550 and the rest
      // follow at their lower limits. Used is read before anything moves.
      const Extended Lower = C(J)->GetEffLowerLimit();
      const Extended Room = C(M - 1)->GetEffUpperLimit() - Lower;
      const Extended Used = C(M - 1)->Position - C(J)->Position;
      C(J)->SetPosition(Lower + (Room - Used) / 2);
      for (Integer I = J + 1; I < M; ++I) C(I)->SetPosition(C(I)->GetEffLowerLimit());
    }
    for (Integer I = J; I < M; ++I) C(I)->State = 1;
    J = M;
  }
  // Cups come last, once the consoles are settled.
  for (const auto& Con : FConsoles) Con->SetOrphanPositions();
}

// Sorts the configuration even when NoLines is set. The numbers written start at 1 and follow the
// sorted order, not the order in the file.
void TConsoleConfig::GetCupPositions(bool NoLines, TStringList* List) {
  Require(List != nullptr, "aConfigList = nil");
  List->Clear();
  Sort();
  if (NoLines) return;
  for (Integer I = 0; I < Count(); ++I) {
    const TConsole* C = GetConsole(I);
    for (Integer J = 0; J < C->CupCount(); ++J) {
      const TCup* U = C->GetCup(J);
      List->Add(FormatCupPositionLine(I + 1, J + 1, C->Position, U->Position, U->GetState() == 2));
    }
  }
}

// Without a current machine there is no definition, and every reference edge then falls back to
// the default origin.
void TConsoleConfig::LoadFromFile(const std::string& FileName) {
  TMachine* M = CurrentMachine();
  LoadFromFile(FileName, M ? M->Definition() : nullptr);
}

namespace {

// The origin and axis signs that a reference edge gives; Edge is none for
// no edge (number 0, no definition, or a number the definition lacks).
struct TEdgeOrigin {
  TVektor Origin;
  Extended SignX = 1;
  Extended SignY = 1;
  const TEdgeRec* Edge = nullptr;
  TEdgeRec Rec;
};

// Edge numbers start at 1 and include EdgeCount; any other number gives Default with both signs
// positive. An EdgeX or EdgeY of 2 turns the sign, so stored values count backwards from that
// edge.
TEdgeOrigin EdgeOrigin(const TMaschDef* Def, Integer RefEdge, const TVektor& Default) {
  TEdgeOrigin R;
  R.Origin = Default;
  if (RefEdge > 0 && Def && RefEdge <= Def->EdgeCount()) {
    R.Rec = Def->GetEdge(RefEdge);
    R.Edge = &R.Rec;
    R.Origin = R.Rec.Pos;
    if (R.Rec.EdgeX == 2) R.SignX = -1;
    if (R.Rec.EdgeY == 2) R.SignY = -1;
  }
  return R;
}

// Too large a count raises an exception instead of being cut down; a negative one is read as 0.
Integer ReadCount(TCustomIniFile& Ini, const std::string& FileName, const std::string& Section,
                  const std::string& Key, Integer Default, Integer Max) {
  const Integer N = Ini.ReadInteger(Section, Key, Default);
  if (N > Max)
    throw Exception("Console configuration \"" + NameAsText(FileName) + "\": [" + Section + "] " + Key +
                    "=" + IntToStr(N) + " exceeds " + IntToStr(Max));
  return std::max<Integer>(N, 0);
}

}  // namespace

// Everything is reset first, so a file without NewOptimizer leaves an empty configuration and not
// the previous one. Clear frees the consoles, which detaches demands still linked to them.
void TConsoleConfig::LoadFromFile(const std::string& FileName, const TMaschDef* Def) {
  Clear();
  FCupDef.reset();
  FPanelMargins.reset();
  Defaults.assign(2, 0);
  Precision = 0;
  StaticCups = false;
  RefPoint = NullVektor;
  SetTableCount(0);

  TFastInifile Ini(FileName);
  // The shared content may be older than the file: the configuration is
  // read when it changed.
  Ini.Reload();
  NewOptimizer = Ini.ReadBool("Global", "NewOptimizer", false);
  if (NewOptimizer) {
    StaticCups = Ini.ReadBool("Global", "StaticCups", false);
    SetTableCount(ReadCount(Ini, FileName, "Global", "TableCount", 0, MaxTableCount));
    Extended LastEdgeY = 0;
    for (Integer T = 1; T <= FTableCount; ++T) {
      const std::string Sec = "Table" + IntToStr(T);
      const Integer TableEdge = Ini.ReadInteger(Sec, "RefEdge", 0);
      TEdgeOrigin E = EdgeOrigin(Def, TableEdge, RefPoint);
      // The edge of table 1 becomes the common reference point, and the later tables are measured
      // from it: with edges at X 100 and 1600, table 1 has origin 0 and table 2 has 1500.
      if (T == 1) {
        RefPoint = E.Origin;
        E.Origin = NullVektor;
      } else {
        E.Origin = SubVektor(E.Origin, RefPoint);
      }
      TConsoleTable& Tab = Tables[static_cast<std::size_t>(T - 1)];
      // A table without an edge keeps the Y of the last table that had one.
      if (E.Edge) LastEdgeY = E.Edge->Pos.y;
      Tab.RefPoint = Vektor(E.Origin.x, LastEdgeY, E.Origin.z);
      Tab.EdgeX = E.Edge ? E.Edge->EdgeX : 0;
      Tab.EdgeY = E.Edge ? E.Edge->EdgeY : 0;
      // Stored relative to the edge, in its direction; the defaults are
      // absolute.
      auto ReadScaledFloat = [&](const std::string& Key, Extended Absolute) {
        // The absolute default is converted to the stored form, so that the line below turns it
        // back unchanged. With origin 1500 and sign -1, a stored 200 gives 1300, and the default
        // -100000 passes through as 101500 and returns as -100000.
        const Extended Stored =
            Ini.ReadFloat(Sec, Key, (Absolute - E.Origin.x) / E.SignX);
        return E.Origin.x + E.SignX * Stored;
      };
      Tab.MinConsolePos = ReadScaledFloat("MinConsolePos", -100000);
      Tab.MaxConsolePos = ReadScaledFloat("MaxConsolePos", 100000);
      // With a negative sign the stored minimum becomes the larger value, so the two are put in
      // order again.
      if (Tab.MinConsolePos > Tab.MaxConsolePos) std::swap(Tab.MinConsolePos, Tab.MaxConsolePos);
      Tab.MinConsoleDist = Ini.ReadFloat(Sec, "MinConsoleDist", 0);

      const std::string DefConType = Ini.ReadString(Sec, "DefConType", "0");
      const Integer DefCupCount = ReadCount(Ini, FileName, Sec, "DefCupCount", 0, MaxCupCount);
      const std::string DefCupType = Ini.ReadString(Sec, "DefCupType", "0");
      const Extended DefMinCupPos = Ini.ReadFloat(Sec, "DefMinCupPos", 0);
      const Extended DefMaxCupPos = Ini.ReadFloat(Sec, "DefMaxCupPos", 9999);
      const Extended DefMinCupDist = Ini.ReadFloat(Sec, "DefMinCupDist", 1);

      const Integer N = ReadCount(Ini, FileName, Sec, "Count", 0, MaxConsoleCount);
      for (Integer C = 1; C <= N; ++C) {
        const std::string CSec = Ini.ReadString(Sec, IntToStr(C), "");
        // Numbers without an entry are skipped, so a table can end up with fewer consoles than its
        // Count.
        if (CSec.empty()) continue;
        if (Count() >= MaxConsoleCount)
          throw Exception("Console configuration \"" + NameAsText(FileName) + "\": more than " +
                          IntToStr(MaxConsoleCount) + " consoles");
        // A console without an edge of its own uses its table's edge. Its origin is then taken
        // relative to the common reference point, like the table's.
        TEdgeOrigin CE = EdgeOrigin(Def, Ini.ReadInteger(CSec, "RefEdge", TableEdge), RefPoint);
        CE.Origin = SubVektor(CE.Origin, RefPoint);
        const Integer CupCount = ReadCount(Ini, FileName, CSec, "CupCount", DefCupCount, MaxCupCount);
        // Only the direction of the edge is applied, no origin. With sign -1, 0 and 1000 become 0
        // and -1000, which the swap orders to -1000 and 0.
        Extended MinCupPos = Ini.ReadFloat(CSec, "MinCupPos", DefMinCupPos) * CE.SignY;
        Extended MaxCupPos = Ini.ReadFloat(CSec, "MaxCupPos", DefMaxCupPos) * CE.SignY;
        if (MinCupPos > MaxCupPos) std::swap(MinCupPos, MaxCupPos);
        const Extended MinCupDist = Ini.ReadFloat(CSec, "MinCupDist", DefMinCupDist);
        const std::string CupSec = "Sauger" + Ini.ReadString(CSec, "CupType", DefCupType);
        const std::string TypeSec = Ini.ReadString(CSec, "Typ", DefConType);

        auto Con = std::make_unique<TConsole>(this, CupCount, static_cast<Double>(MinCupPos),
                                              static_cast<Double>(MaxCupPos),
                                              static_cast<Double>(MinCupDist));
        Con->TableNr = T;
        Con->MinLimit = static_cast<Double>(Tab.MinConsolePos);
        Con->MaxLimit = static_cast<Double>(Tab.MaxConsolePos);
        const Extended RangeXMin = Ini.ReadFloat(CSec, "RangeXMin", 99999);
        const Extended RangeXMax = Ini.ReadFloat(CSec, "RangeXMax", 99999);
        // 99999 marks a key that is missing, and the table's limit then stays. With a negative
        // sign the stored minimum sets the upper limit: origin 1500 and RangeXMin 100 give
        // MaxLimit 1400.
        if (RangeXMin != 99999) {
          const Double V = static_cast<Double>(CE.Origin.x + CE.SignX * RangeXMin);
          (CE.SignX < 0 ? Con->MaxLimit : Con->MinLimit) = V;
        }
        if (RangeXMax != 99999) {
          const Double V = static_cast<Double>(CE.Origin.x + CE.SignX * RangeXMax);
          (CE.SignX < 0 ? Con->MinLimit : Con->MaxLimit) = V;
        }
        Con->DefPosX = static_cast<Double>(CE.Origin.x + CE.SignX * Ini.ReadFloat(CSec, "DefPosX", 0));
        // Keeps the default position inside the console's limits, as the sorting by DefPosX and
        // ResetPositions use it.
        if (Con->DefPosX < Con->MinLimit)
          Con->DefPosX = Con->MinLimit;
        else if (Con->DefPosX > Con->MaxLimit)
          Con->DefPosX = Con->MaxLimit;

        // A type without a picture has an empty outline (box 0).
        std::unique_ptr<TKontur> K = LoadImageKontur(Ini, TypeSec);
        if (!K) K = std::make_unique<TKontur>();
        TVektor KMin, KMax;
        KonturBox(*K, KMin, KMax);
        // Three sources, the later one winning: the outline's box, the type section, the console's
        // own section. MinX is a distance to the left, hence the minus: a box from -40 to 50 gives
        // MinX 40 and MaxX 50.
        Con->MinX = static_cast<Double>(Ini.ReadFloat(TypeSec, "MinX", -KMin.x));
        Con->MaxX = static_cast<Double>(Ini.ReadFloat(TypeSec, "MaxX", KMax.x));
        Con->MinX = static_cast<Double>(Ini.ReadFloat(CSec, "MinX", Con->MinX));
        Con->MaxX = static_cast<Double>(Ini.ReadFloat(CSec, "MaxX", Con->MaxX));
        // Shifted only after the box was measured; otherwise the reference point would be counted
        // into MinX and MaxX.
        K->MoveDelta(RefPoint);
        Con->SetKontur(std::move(K));

        std::unique_ptr<TKontur> CupK;
        // Without StaticCups the cups get empty outlines.
        if (StaticCups) CupK = LoadImageKontur(Ini, CupSec);
        if (!CupK) CupK = std::make_unique<TKontur>();
        // The first console that has cups sets the footprint for the whole configuration; cup
        // types met later do not change it.
        if (!FCupDef && Con->CupCount() > 0) {
          TVektor UMin, UMax;
          KonturBox(*CupK, UMin, UMax);
          FCupDef = std::make_unique<TCupDef>();
          FCupDef->PlusX = UMax.x;
          FCupDef->MinusX = -UMin.x;
          FCupDef->PlusY = UMax.y;
          FCupDef->MinusY = -UMin.y;
        }
        CupK->MoveDelta(RefPoint);
        // Each cup owns its outline, so each gets a copy.
        for (Integer U = 0; U < Con->CupCount(); ++U) Con->GetCup(U)->SetKontur(CopyKontur(*CupK));
        Add(std::move(Con));
      }
    }
    // Sorts by DefPosX because Position is not set until ResetPositions runs at the end. Consoles
    // with the same default keep the order of the file.
    SortList(FConsoles, [](const std::unique_ptr<TConsole>& A, const std::unique_ptr<TConsole>& B) {
      return CompareEps(0.001L, static_cast<Extended>(A->DefPosX) - B->DefPosX);
    });
    // At least two entries, so that the margins exist even without consoles. The last index equals
    // Count, which AddDefaultCupPositions starts from.
    Defaults.assign(static_cast<std::size_t>(std::max(2, Count() + 1)), 0);
    Defaults[0] = Ini.ReadFloat("Default", "Left", 0);
    Defaults[1] = Ini.ReadFloat("Default", "Right", 0);
    for (Integer N = 2; N <= Count(); ++N)
      Defaults[static_cast<std::size_t>(N)] = Ini.ReadFloat("Default", "Min" + IntToStr(N), 0);
    Precision = Ini.ReadFloat("Default", "Precision", 0);
    // Only the X margins come from the file; PlusY and MinusY stay at 0.5.
    FPanelMargins = TCupDef::CreateSize(1, 1);
    FPanelMargins->MinusX = Defaults[0];
    FPanelMargins->PlusX = Defaults[1];
  }
  ResetPositions(0, 0);
}

// ===========================================================================
// Positioner

TConsolePositioner::TConsolePositioner()
    : FConfig(std::make_unique<TConsoleConfig>()), FCupPosList(std::make_unique<TCupPosList>()) {}

TConsolePositioner::~TConsolePositioner() {
  Clear();
  // The demands refer to the consoles: they go first.
  FCupPosList.reset();
  FConfig.reset();
}

void TConsolePositioner::LoadConfig(const std::string& FileName) {
  // Demands may point at the configuration's panel margins, which loading frees, so they have to
  // go first.
  FCupPosList->Clear();
  FConfig->LoadFromFile(FileName);
}

void TConsolePositioner::LoadConfig(const std::string& FileName, const TMaschDef* Def) {
  FCupPosList->Clear();
  FConfig->LoadFromFile(FileName, Def);
}

// Goes from the referring objects to those referred to: demands point at panels, and panels at
// edges.
void TConsolePositioner::Clear() {
  FCupPosList->Clear();
  FWorkPanels.clear();
  FTableEdges.clear();
}

// The positioner owns the edge. The returned pointer stays valid while further edges are added,
// and until Clear.
TTableEdge* TConsolePositioner::AddTableEdge(std::unique_ptr<TTableEdge> Edge) {
  if (!Edge) return nullptr;
  FTableEdges.push_back(std::move(Edge));
  return FTableEdges.back().get();
}

TWorkPanel* TConsolePositioner::AddWorkPanel(std::unique_ptr<TWorkPanel> Panel) {
  if (!Panel) return nullptr;
  FWorkPanels.push_back(std::move(Panel));
  return FWorkPanels.back().get();
}

// A missing demand is an error here, whereas TCupPosList::Add ignores it.
void TConsolePositioner::AddCupPos(std::unique_ptr<TCupPosObj> Obj) {
  Require(Obj != nullptr, DefaultAssertion);
  FCupPosList->Add(std::move(Obj));
}

TWorkPanel* TConsolePositioner::GetWorkPanel(Integer Index) const {
  if (Index < 0 || Index >= WorkPanelCount()) throw ERangeError();
  return FWorkPanels[static_cast<std::size_t>(Index)].get();
}

TTableEdge* TConsolePositioner::GetTableEdge(Integer Index) const {
  if (Index < 0 || Index >= TableEdgeCount()) throw ERangeError();
  return FTableEdges[static_cast<std::size_t>(Index)].get();
}

// Creates demands numbered from 1 along the middle of the panel's Y size, for as many consoles as
// the panel is long enough for. Calling it again for the same panel replaces the demands with
// matching numbers.
void TConsolePositioner::AddDefaultCupPositions(TWorkPanel* P) {
  Require(P != nullptr, DefaultAssertion);
  const Extended Left = FConfig->GetDefault(0);
  const Extended Right = FConfig->GetDefault(1);
  Integer N = FConfig->Count();
  while (N > 1 && P->DX < FConfig->GetDefault(N)) --N;
  auto Add = [&](Integer Number, Extended OffsetX) {
    auto D = std::make_unique<TCupPosObj>(P, Number, OffsetX, P->DY / 2, FConfig->PanelMargins());
    D->PrecisionX = FConfig->Precision;
    AddCupPos(std::move(D));
  };
  if (N > 1) {
    // The two ends come first and the rest are spread evenly between them. With DX 1000, both
    // margins 100 and N 4, the offsets are 100, 900, 366.7 and 633.3; numbers therefore do not
    // follow X.
    Add(1, Left);
    Add(2, P->DX - Right);
    for (Integer I = 3; I <= N; ++I)
      Add(I, Left + (I - 2) * (P->DX - Left - Right) / (N - 1));
  } else {
    // A single demand goes to the middle but keeps the margin on the origin's side: DX 150 with
    // Left 100 gives 100 instead of 75. A configuration without consoles ends up here too.
    Extended X = P->DX / 2;
    if (P->TableEdge && P->TableEdge->MirrorX)
      X = std::min(X, P->DX - Right);
    else
      X = std::max(X, Left);
    Add(1, X);
  }
}

// -1 has two meanings: with "<no solution>" in the list nothing was found; otherwise the lines are
// valid for the remaining demands, but some lay outside the tables and were dropped.
Integer TConsolePositioner::Calculate(bool WithLines, TStringList* List) {
  Require(List != nullptr, "aConfigList = <nil>");
  List->Clear();
  const Integer R = Execute();
  if (R != 0) {
    List->Add("<no solution>");
    return R;
  }
  if (WithLines) FConfig->GetCupPositions(false, List);
  // A demand outside every table found no cup, though the others did.
  return FDropped ? -1 : 0;
}

// Pass 0 wants the consoles at the demanded X; only if that fails does pass 1 use the X windows of
// the demands. FDropped is reset here and not in Solve, because the second pass no longer sees the
// demands the first one removed.
Integer TConsolePositioner::Execute() {
  FDropped = false;
  Integer R = Solve(0);
  if (R == -1) R = Solve(1);
  return R;
}

// Tests only the outer ends, from the start of table 1 to the end of the last table; a demand in a
// gap between tables stays. The dropped demands are freed. The loop runs backwards because Delete
// shifts the later indexes.
bool TConsolePositioner::DropUnreachableCupPos() {
  const Integer T = FConfig->TableCount();
  if (T == 0) return false;
  const Double Min = static_cast<Double>(FConfig->GetTable(1).MinConsolePos);
  const Double Max = static_cast<Double>(FConfig->GetTable(T).MaxConsolePos);
  bool Dropped = false;
  for (Integer I = FCupPosList->GetCount() - 1; I >= 0; --I) {
    const Double X = static_cast<Double>(FCupPosList->GetItem(I)->X);
    if (X < Min || X > Max) {
      FCupPosList->Delete(I);
      Dropped = true;
    }
  }
  return Dropped;
}

// Packs the consoles at the upper end and the cups at the lower end. The search fills consoles
// from the first and cups from the last, so the unused ones are out of the way.
void TConsolePositioner::ResetAllConsoles() {
  for (Integer I = 0; I < FCupPosList->GetCount(); ++I) FCupPosList->GetItem(I)->SetConsole(nullptr);
  FConfig->ResetPositions(2, 1);
}

// Two backtracking searches, the second one run for each console. Success returns 0, failure
// returns -1 with the consoles reset. An empty list of demands counts as solved, with the consoles
// at their defaults.
Integer TConsolePositioner::Solve(Integer Pass) {
  if (DropUnreachableCupPos()) FDropped = true;
  if (FCupPosList->GetCount() == 0) {
    FConfig->ResetPositions(0, 0);
    return 0;
  }
  ResetAllConsoles();
  FCupPosList->Sort(false);
  auto Fail = [this] {
    ResetAllConsoles();
    return -1;
  };

  const Integer ND = FCupPosList->GetCount();
  Integer K = 0;
  Integer I = 0;
  while (I < ND) {
    if (FindConsole(K, FCupPosList->GetItem(I), Pass)) {
      ++I;
      continue;
    }
    // The demand found no console, so the one before it is released and tried again from the next
    // console on. The released console returns to its lower limit. The search has failed once
    // there is no earlier demand or no further console.
    --I;
    if (I < 0) return Fail();
    TCupPosObj* D = FCupPosList->GetItem(I);
    TConsole* C = D->Console();
    D->SetConsole(nullptr);
    if (!C) return Fail();
    C->SetPosition(C->GetEffLowerLimit());
    K = C->GetIndex() + 1;
    if (K >= FConfig->Count()) return Fail();
  }

  for (Integer CI = 0; CI < FConfig->Count(); ++CI) {
    TConsole* C = FConfig->GetConsole(CI);
    if (C->CupCount() == 0) continue;
    // Highest Y first, matched with the last cup; M then only moves down, except that stepping
    // back takes it from the released demand's cup.
    C->SortCupPos(true);
    const Integer NC = C->GetCupPosCount();
    Integer M = C->CupCount() - 1;
    Integer J = 0;
    while (J < NC) {
      if (FindCup(M, C->GetCupPosObj(J))) {
        ++J;
        continue;
      }
      --J;
      if (J < 0) return Fail();
      TCupPosObj* D = C->GetCupPosObj(J);
      TCup* U = D->Cup();
      D->SetCup(nullptr);
      if (!U) return Fail();
      // The released cup drops to its lowest place, and its demand is tried again with the cup
      // below.
      U->Position = U->GetLowerLimit();
      M = U->GetIndex() - 1;
      if (M < 0) return Fail();
    }
  }
  FConfig->SetOrphanPositions();
  return 0;
}

// K is advanced for the caller and on success is the index of the console that took the demand.
// Consoles before K are not tried.
bool TConsolePositioner::FindConsole(Integer& K, TCupPosObj* D, Integer Pass) {
  const Integer N = FConfig->Count();
  if (K < 0 || K >= N) return false;
  while (!TryConsole(FConfig->GetConsole(K), D, Pass)) {
    if (K >= N - 1) return false;
    ++K;
  }
  return true;
}

// Tests one console and, on success, links the demand and moves the console. On failure the
// console and the ones before it may have been moved or have exchanged demands.
bool TConsolePositioner::TryConsole(TConsole* C, TCupPosObj* D, Integer Pass) {
  // A range counts as non-empty while its ends cross by at most this.
  constexpr Extended Tolerance = 1;
  // Returns false in both cases. A demand that lies wholly below the console's reach triggers no
  // exchange.
  auto FailAt = [&](Extended X) {
    if (D->GetUpperX() < C->GetEffLowerLimit()) return false;
    HandOverDemands(C, X);
    return false;
  };
  const bool Empty = C->GetCupPosCount() == 0;
  if (Pass == 0) {
    if (Empty) {
      // Both ends are drawn to X, so the test asks whether X lies in the console's room give or
      // take 1: a lower limit of 300 accepts X 299.5.
      const Extended Lo = std::max(C->GetEffLowerLimit(), D->X);
      const Extended Hi = std::min(C->GetEffUpperLimit(), D->X);
      if (Lo <= Hi + Tolerance) {
        D->SetConsole(C);
        C->SetPosition(D->X);
        return true;
      }
      return FailAt(D->X);
    }
    // In pass 0 an occupied console does not move for another demand; it takes only one less than
    // 1 away from where it stands.
    if (EqualEps(Tolerance, D->X, C->Position)) {
      D->SetConsole(C);
      return true;
    }
    return FailAt(D->X);
  }
  if (Empty) {
    const Extended Lo = std::max(C->GetEffLowerLimit(), D->GetLowerX());
    const Extended Hi = std::min(C->GetEffUpperLimit(), D->GetUpperX());
    if (Lo > Hi + Tolerance) {
      HandOverDemands(C, D->X);
      return false;
    }
    D->SetConsole(C);
    // As close to X as the window allows: with a window from 310 to 330, X 300 puts the console at
    // 310.
    C->SetPosition(std::max(Lo, std::min(D->X, Hi)));
    return true;
  }
  // Demands of one panel that lie at different X need separate consoles, even if their windows
  // overlap. Demands of different panels may share one.
  for (Integer I = 0; I < C->GetCupPosCount(); ++I) {
    const TCupPosObj* E = C->GetCupPosObj(I);
    if (E->GetPanelId() == D->GetPanelId() && !EqualEps(Tolerance, E->X, D->X)) return false;
  }
  const Extended Lo = std::max(C->GetDemandLowerLimit(), D->GetLowerX());
  const Extended Hi = std::min(C->GetDemandUpperLimit(), D->GetUpperX());
  if (Lo > Hi + Tolerance) {
    HandOverDemands(C, D->X);
    return false;
  }
  // Linked first, so that GetWantedPosition includes this demand in the mean.
  D->SetConsole(C);
  C->SetPosition(C->GetWantedPosition());
  return true;
}

// Lets an empty console take the place and demands of the console before it, so that the row moves
// up by one and X is left to a later console. The first console has no predecessor, and the last
// has none after it to take X, so both are left out.
void TConsolePositioner::HandOverDemands(TConsole* C, Extended X) {
  if (C->GetCupPosCount() > 0) return;
  C->SetPosition(C->GetEffLowerLimit());
  const Integer K = C->GetIndex();
  if (K <= 0 || K >= FConfig->Count() - 1) return;
  TConsole* P = FConfig->GetConsole(K - 1);
  if (P->GetCupPosCount() == 0) return;
  const Extended D = P->Position;
  if (D < C->GetMinPos() || X > C->GetMaxPos()) return;
  // The predecessor steps back first, because this console's lower limit depends on it. If it
  // drops from 300 to 100 and the two need 100 between them, the limit becomes 200 and the place
  // at 300 can be taken over. If it cannot, the predecessor goes back to D.
  P->SetPosition(P->GetEffLowerLimit());
  if (D >= C->GetEffLowerLimit()) {
    while (P->GetCupPosCount() > 0) P->GetCupPosObj(0)->SetConsole(C);
    // The predecessor is empty now and may in turn take over from the one before it. The recursion
    // ends because the index falls by one each time.
    HandOverDemands(P, D);
    C->SetPosition(D);
  } else {
    P->SetPosition(D);
  }
}

// M is lowered for the caller and on success is the index of the cup used. Only cups of the
// demand's own console are considered.
bool TConsolePositioner::FindCup(Integer& M, TCupPosObj* D) {
  TConsole* C = D->Console();
  if (!C || M < 0 || M >= C->CupCount()) return false;
  while (!TryCup(C->GetCup(M), D)) {
    if (M == 0) return false;
    --M;
  }
  return true;
}

bool TConsolePositioner::TryCup(TCup* U, TCupPosObj* D) {
  // No tolerance here, unlike for consoles. The cup goes to the lowest point of the common window,
  // which is Y itself when the demand pins it.
  const Extended Lo = std::max(U->GetLowerLimit(), D->GetLowerY());
  if (Lo <= std::min(U->GetUpperLimit(), D->GetUpperY())) {
    U->Position = Lo;
    D->SetCup(U);
    return true;
  }
  // A cup that cannot serve the demand moves up, which raises the upper limit of the cup below it.
  ParkCup(U);
  return false;
}

// An empty cup goes to its upper limit, or to its lower limit if that is higher. A cup with
// demands is not moved down from where it stands.
void TConsolePositioner::ParkCup(TCup* U) {
  U->Position =
      std::max(U->GetUpperLimit(), U->GetCupPosCount() > 0 ? U->Position : U->GetLowerLimit());
}

}  // namespace kl
