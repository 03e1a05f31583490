#include "geometry/KonturOffset.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kl {

TVektor MergeBySide(Integer Face, const TVektor& Old, const TVektor& New) {
  return SetVektorSide(Face, Old, New);
}

bool IsAdjacent(const TKontur& K, const TElement* E1, const TElement* E2) {
  if (!E1 || !E2) return false;
  if (E1->Next() == E2 || E1->Prev() == E2) return true;
  return (E1 == K.Head() && E2 == K.Tail()) || (E1 == K.Tail() && E2 == K.Head());
}

namespace {

// Below this an angle counts as none (or as exactly half a turn).
constexpr Extended kAngleNull = 1e-12L;

TVektor InFace(const TElement* E, const TVektor& P) {
  return TurnVektor(GetTurnAxis(E->Side), P);
}

TVektor OutOfFace(const TElement* E, const TVektor& P) {
  return TurnVektor(-GetTurnAxis(E->Side), P);
}

// Distance of two points in the plane of E's face.
Extended FaceDistance(const TElement* E, const TVektor& A, const TVektor& B) {
  return Abstand(InFace(E, A), InFace(E, B));
}

// Intersections of the carriers of A and B (the infinite line, the full
// circle), computed in A's face plane: their number, 0 when the carriers do
// not meet, -1 when they coincide or an element has no carrier. Points off
// the elements are kept: the join extends elements to reach them.
Integer CarrierSchnitt(const TElement* A, const TElement* B, TVektor& S1, TVektor& S2) {
  S1 = NullVektor;
  S2 = NullVektor;
  const auto* LA = dynamic_cast<const TGerade*>(A);
  const auto* LB = dynamic_cast<const TGerade*>(B);
  const auto* CA = dynamic_cast<const TBogen*>(A);
  const auto* CB = dynamic_cast<const TBogen*>(B);
  auto in = [&](const TVektor& P) { return InFace(A, P); };
  Integer n;
  if (LA && LB) {
    n = Schnitt_SS_Prim(in(A->P0()), in(A->P1()), in(B->P0()), in(B->P1()), S1);
    S2 = S1;
  } else if (LA && CB) {
    n = Schnitt_SB_Prim(in(A->P0()), in(A->P1()), in(CB->PM()), CB->Radius(), S1, S2);
  } else if (CA && LB) {
    n = Schnitt_SB_Prim(in(B->P0()), in(B->P1()), in(CA->PM()), CA->Radius(), S1, S2);
  } else if (CA && CB) {
    n = Schnitt_BB_Prim(in(CA->PM()), in(CB->PM()), CA->Radius(), CB->Radius(), S1, S2);
  } else {
    return -1;
  }
  S1 = OutOfFace(A, S1);
  S2 = OutOfFace(A, S2);
  return n;
}

// Cuts keep the depth of the end that moves.
void CutEnd(TElement* E, const TVektor& P) { E->CutTo(MergeBySide(E->Side, E->P1(), P), false); }
void CutStart(TElement* E, const TVektor& P) { E->CutTo(MergeBySide(E->Side, E->P0(), P), true); }

std::unique_ptr<TElement> CloneElement(const TElement& E) {
  std::unique_ptr<TRefNode> N = E.Create();
  auto* C = dynamic_cast<TElement*>(N.get());
  if (!C) return nullptr;
  N.release();
  std::unique_ptr<TElement> R(C);
  R->Assign(&E);
  return R;
}

// The sequence of offset elements whose neighbours are joined: the whole
// contour, or the offset elements of one correction run.
class TJoinWalk {
public:
  explicit TJoinWalk(TKontur& K) : FK(K) {}
  virtual ~TJoinWalk() = default;
  TKontur& Kontur() { return FK; }
  virtual TElement* First() = 0;
  virtual TElement* NextOf(TElement* E) = 0;
  virtual TElement* PrevOf(TElement* E) = 0;
  // Takes E out of the walk (and frees it where it is the walk's own).
  virtual void Free(TElement* E) = 0;
  // Links a bridging arc after A in the contour and in the walk.
  virtual void PlaceBridge(std::unique_ptr<TElement> Bridge, TElement* After) = 0;

protected:
  TKontur& FK;
};

class TListWalk : public TJoinWalk {
public:
  using TJoinWalk::TJoinWalk;
  TElement* First() override { return FK.Head(); }
  TElement* NextOf(TElement* E) override { return E->Next(); }
  TElement* PrevOf(TElement* E) override { return E->Prev(); }
  void Free(TElement* E) override { FK.Delete(E); }
  void PlaceBridge(std::unique_ptr<TElement> Bridge, TElement* After) override {
    FK.PlaceAfter(Bridge.release(), After);
  }
};

// The offset elements of one run, offset in place. An element that the join
// drops gets its own geometry back and stays in the contour, where the
// correction then treats it as a move between offset pieces; bridging arcs
// are the walk's own.
class TRunWalk : public TJoinWalk {
public:
  using TJoinWalk::TJoinWalk;
  std::vector<TElement*> Seq;
  std::unordered_set<TElement*> Bridges;
  std::unordered_map<TElement*, std::unique_ptr<TElement>> Saved;

  TElement* First() override { return Seq.empty() ? nullptr : Seq.front(); }
  TElement* NextOf(TElement* E) override {
    auto it = std::find(Seq.begin(), Seq.end(), E);
    return it == Seq.end() || it + 1 == Seq.end() ? nullptr : *(it + 1);
  }
  TElement* PrevOf(TElement* E) override {
    auto it = std::find(Seq.begin(), Seq.end(), E);
    return it == Seq.end() || it == Seq.begin() ? nullptr : *(it - 1);
  }
  void Free(TElement* E) override {
    Seq.erase(std::remove(Seq.begin(), Seq.end(), E), Seq.end());
    if (Bridges.erase(E)) {
      FK.Delete(E);
    } else {
      Restore(E);
    }
  }
  void PlaceBridge(std::unique_ptr<TElement> Bridge, TElement* After) override {
    TElement* B = Bridge.release();
    FK.PlaceAfter(B, After);
    Bridges.insert(B);
    auto it = std::find(Seq.begin(), Seq.end(), After);
    Seq.insert(it == Seq.end() ? it : it + 1, B);
  }
  // Puts E's own geometry back; true when E had been saved.
  bool Restore(TElement* E) {
    auto it = Saved.find(E);
    if (it == Saved.end()) return false;
    E->Assign(it->second.get());
    Saved.erase(it);
    return true;
  }
};

// Bridges the gap from A's end to B's start with an arc about A's end before
// the offset (the old corner).
void Bridge(TJoinWalk& W, TElement*& A, TElement*& B) {
  const TVektor Corner = A->OrgP1();
  Extended Angle =
      GetProperPhi(GetArc(InFace(A, A->P1()), InFace(A, B->P0()), InFace(A, Corner), false));
  auto DropB = [&] {
    W.Free(B);
    B = W.NextOf(A);
  };
  if (std::fabs(Angle) < kAngleNull) {
    DropB();
    return;
  }
  if (std::fabs(std::fabs(Angle) - Pi) < kAngleNull) {
    // A reversal: the arcs decide which way round the bridge goes.
    const auto* Arc = dynamic_cast<const TBogen*>(A);
    if (!Arc) Arc = dynamic_cast<const TBogen*>(B);
    if (!Arc) {
      DropB();
      return;
    }
    Angle = Arc->Phi() > 0 ? -Pi : Pi;
  }
  auto Arc = std::make_unique<TBogen>();
  Arc->Assign(A);
  Arc->Tag = 0;
  Arc->SetPM(Corner);
  Arc->SetP0(A->P1());
  Arc->SetPhi(Angle);
  W.PlaceBridge(std::move(Arc), A);
  A = B;
  B = W.NextOf(B);
}

void TrimmIn(TJoinWalk& W, TElement*& A, TElement*& B) {
  TKontur& K = W.Kontur();
  if (K.Size() == 0 || !A || !B) return;
  TVektor S1, S2;
  const Integer N = CarrierSchnitt(A, B, S1, S2);
  if (N <= 0) {
    Bridge(W, A, B);
    return;
  }
  TVektor S = S1;
  if (N >= 2 && FaceDistance(A, S2, B->P0()) < FaceDistance(A, S1, B->P0())) S = S2;
  const Integer RA = A->Analyse(S, false);
  const Integer RB = B->Analyse(S, true);
  if (RA < 0 || RB < 0) {
    CutEnd(A, S);
    CutStart(B, S);
    if (RA < 0) {
      W.Free(A);
      A = B ? W.PrevOf(B) : nullptr;
    }
    if (RB < 0) {
      W.Free(B);
      B = A ? W.NextOf(A) : nullptr;
    }
    return;
  }
  const Extended Near = 10 * K.Eps;
  const bool Far = FaceDistance(A, A->P1(), S) > Near || FaceDistance(A, B->P0(), S) > Near;
  const bool Sharp = std::fabs(GetProperPhi(A->GetTangente(S) - B->GetTangente(S))) > Pi05;
  if (RA > 0 && RB > 0 && Far && (K.UseBogen || Sharp)) {
    Bridge(W, A, B);
    return;
  }
  CutEnd(A, S);
  CutStart(B, S);
  A = B;
  B = W.NextOf(B);
}

// Joins every pair of neighbours in the walk that do not meet. Each step
// either moves on or removes an element; the bound only guards against
// geometry that keeps a pair from ever meeting.
void JoinAll(TJoinWalk& W) {
  TKontur& K = W.Kontur();
  TElement* S = W.First();
  TElement* T = S ? W.NextOf(S) : nullptr;
  long Guard = 4L * (K.Size() + 4) * (K.Size() + 4);
  while (S && T && S != T && --Guard > 0) {
    if (K.Match(S->P1(), T->P0())) {
      S = T;
      T = W.NextOf(T);
      continue;
    }
    TrimmIn(W, S, T);
    if (!S) {
      S = W.First();
      T = S ? W.NextOf(S) : nullptr;
    }
  }
}

// A move before an offset piece whose own offset was dropped lies on the
// path at Q, the start of that piece: a move without travel in the face
// plane goes there whole, and so does a dropped piece, which would
// otherwise leave a jump in the path. Only the approach keeps its start.
void FollowTo(TElement* P, Integer Face, const TVektor& Q, bool IsApproach) {
  if (!IsApproach || !P->ChangesXY()) P->SetP0(MergeBySide(Face, P->P0(), Q));
  P->SetP1(MergeBySide(Face, P->P1(), Q));
}

// A move after the offset path lies at its end Q, whole for the same reason.
void FollowFrom(TElement* P, Integer Face, const TVektor& Q) {
  P->SetP1(MergeBySide(Face, P->P1(), Q));
  P->SetP0(MergeBySide(Face, P->P0(), Q));
}

// True when Target is P or comes after it.
bool Reaches(const TElement* P, const TElement* Target) {
  for (; P; P = P->Next())
    if (P == Target) return true;
  return false;
}

// The run that starts at Start (code side): the elements after it while
// their code is negative or side; Last is the first element after the run.
TElement* RunEnd(TElement* Start) {
  const Integer Side = Start->Korrektur;
  TElement* E = Start->Next();
  while (E && (E->Korrektur < 0 || E->Korrektur == Side)) E = E->Next();
  return E;
}

TElement* NextRunStart(TElement* P) {
  while (P && P->Korrektur < 1) P = P->Next();
  return P;
}

}  // namespace

// ---------------------------------------------------------------- offsetting

void TKontur::Parallele(Extended Distance, bool DoPairCheck) {
  const Extended D[1] = {Distance};
  ParalleleArr(1, D, 1.0L, DoPairCheck);
}

void TKontur::ParalleleArr(Integer N, std::span<const Extended> Distances, Extended Factor,
                           bool DoPairCheck) {
  // Without a distance there is nothing to offset by.
  if (N < 1 || Distances.empty()) return;
  const size_t LastIndex = std::min(static_cast<size_t>(N), Distances.size()) - 1;
  const bool WasClosed = FClosed;
  const bool WasClockwise = FClockwise;
  if (WasClosed && !WasClockwise) Factor = -Factor;

  size_t Index = 0;
  for (TElement* E = Head(); E;) {
    TElement* Next = E->Next();
    if (!E->Parallele(Factor * Distances[Index])) Delete(E);
    Index = Index < LastIndex ? Index + 1 : 0;
    E = Next;
  }

  TListWalk W(*this);
  JoinAll(W);

  if (WasClosed && Head()) {
    TElement* S = Tail();
    TElement* T = Head();
    long Guard = 4L * (Size() + 4);
    while (S != T && !Match(S->P1(), T->P0()) && --Guard > 0) {
      TrimmIn(W, S, T);
      if (!S) S = Tail();
      if (!T) T = Head();
    }
  }

  if (DoPairCheck) PairCheck();

  FPStart = Head() ? Head()->P0() : NullVektor;
  FPEnd = Tail() ? Tail()->P1() : NullVektor;
  if (!NoClosed) FClosed = Match(FPStart, FPEnd);
  GetTopology();

  // An offset that opened a closed outline, turned it inside out or made
  // it vanish leaves nothing. An open contour has no area to lose.
  if (WasClosed && (!FClosed || FClockwise != WasClockwise || IsNull(FFlaeche))) Clear();
}

void TKontur::Trimm(TElement*& A, TElement*& B) {
  if (A && A->Parent() != this) return;
  if (B && B->Parent() != this) return;
  TListWalk W(*this);
  TrimmIn(W, A, B);
}

void TKontur::PairCheck() {
  for (TElement* E1 = Head(); E1; E1 = E1->Next()) {
    TElement* E2 = E1->Next() ? E1->Next()->Next() : nullptr;
    for (; E2; E2 = E2->Next()) {
      TVektor S1, S2;
      const Integer M = E1->SchnittReal(E2, S1, S2, false);
      if (M > 1 || (M == 1 && !IsAdjacent(*this, E1, E2))) {
        while (E1->Next() && E1->Next() != E2) Delete(E1->Next());
        if (M >= 2 && FaceDistance(E1, S2, E1->P0()) < FaceDistance(E1, S1, E1->P0())) S1 = S2;
        CutEnd(E1, S1);
        CutStart(E2, S1);
      }
    }
  }
}

// ------------------------------------------------------------- correction

void TKontur::Korrektur(Extended Radius) {
  TElement* P = Head();
  while ((P = NextRunStart(P))) {
    TElement* const Start = P;
    const Extended D = Start->Korrektur == 2 ? -Radius : Radius;
    TElement* const Last = RunEnd(Start);

    // Copies of the run, each tagged with the position of its original.
    TKontur K;
    K.NoClosed = true;
    K.Eps = Eps;
    K.UseBogen = UseBogen;
    std::vector<TElement*> Sources;
    auto AddCopy = [&](TElement* E) {
      std::unique_ptr<TElement> C = CloneElement(*E);
      if (!C) return;
      Sources.push_back(E);
      C->Tag = static_cast<Integer>(Sources.size());
      K.AddElement(std::move(C));
    };
    for (TElement* E = Start->Next(); E != Last; E = E->Next())
      if (E->ChangesXY()) AddCopy(E);
    if (Last && Last->ChangesXY() && Last->Korrektur > 0) AddCopy(Last);
    auto Source = [&](const TElement* E) -> TElement* {
      return E->Tag > 0 && static_cast<size_t>(E->Tag) <= Sources.size()
                 ? Sources[static_cast<size_t>(E->Tag) - 1]
                 : nullptr;
    };

    K.Parallele(D, false);

    if (TElement* First = K.Head()) {
      // The approach ends where the offset path starts.
      Start->SetP1(MergeBySide(First->Side, Start->P1(), First->P0()));
      P = Start;
      for (TElement* E = First; E; E = E->Next()) {
        TElement* Src = Source(E);
        if (!Src) {
          // A bridging arc of the offset.
          std::unique_ptr<TElement> C = CloneElement(*E);
          if (!C) continue;
          if (P)
            PlaceBefore(C.release(), P);
          else
            PlaceAfter(C.release(), Tail());
          continue;
        }
        if (!Reaches(P, Src)) continue;
        for (; P != Src; P = P->Next()) FollowTo(P, E->Side, E->P0(), P == Start);
        P->AdjustToStart(E->P0());
        if (P != Last) {
          P->AdjustToEnd(E->P1());
          P = P->Next();
        }
      }
      // The departure starts where the offset path ends.
      TElement* T = K.Tail();
      if (!Last || Source(T) != Last) {
        if (P == Start) P = Start->Next();
        for (; P && P != Last; P = P->Next()) FollowFrom(P, T->Side, T->P1());
        if (Last) Last->SetP0(MergeBySide(T->Side, Last->P0(), T->P1()));
      }
    }
    P = Last;
  }
  FPStart = Head() ? Head()->P0() : NullVektor;
  FPEnd = Tail() ? Tail()->P1() : NullVektor;
  if (!NoClosed) FClosed = Match(FPStart, FPEnd);
}

// Each run is offset on the elements themselves and joined; the moves around
// and between the offset pieces are then placed exactly as Korrektur places
// them, so both give the same path.
void TKontur::KorrekturPrim(Extended Radius) {
  TElement* P = Head();
  while ((P = NextRunStart(P))) {
    TElement* const Start = P;
    const Extended D = Start->Korrektur == 2 ? -Radius : Radius;
    TElement* const Last = RunEnd(Start);

    TRunWalk W(*this);
    auto Offset = [&](TElement* E) {
      std::unique_ptr<TElement> Org = CloneElement(*E);
      if (!Org) return;
      W.Saved.emplace(E, std::move(Org));
      if (E->Parallele(D))
        W.Seq.push_back(E);
      else
        W.Restore(E);
    };
    for (TElement* E = Start->Next(); E != Last; E = E->Next())
      if (E->ChangesXY()) Offset(E);
    if (Last && Last->ChangesXY() && Last->Korrektur > 0) Offset(Last);

    JoinAll(W);

    if (!W.Seq.empty()) {
      TElement* First = W.Seq.front();
      TElement* T = W.Seq.back();
      const Integer TailSide = T->Side;
      const TVektor TailEnd = T->P1();
      Start->SetP1(MergeBySide(First->Side, Start->P1(), First->P0()));
      P = Start;
      for (TElement* E : W.Seq) {
        if (W.Bridges.count(E)) {
          if (P == E) P = P->Next();
          continue;
        }
        if (!Reaches(P, E)) continue;
        for (; P != E; P = P->Next())
          if (!W.Bridges.count(P)) FollowTo(P, E->Side, E->P0(), P == Start);
        // The piece is laid onto its own geometry the way Korrektur lays a
        // copy onto the original, so that both agree to the last digit.
        const TVektor P0 = E->P0(), P1 = E->P1();
        W.Restore(E);
        E->AdjustToStart(P0);
        if (E != Last) {
          E->AdjustToEnd(P1);
          P = P->Next();
        }
      }
      if (!Last || T != Last) {
        if (P == Start) P = Start->Next();
        for (; P && P != Last; P = P->Next())
          if (!W.Bridges.count(P)) FollowFrom(P, TailSide, TailEnd);
        if (Last) Last->SetP0(MergeBySide(TailSide, Last->P0(), TailEnd));
      }
    }
    // Pieces the walk did not reach keep their own geometry.
    for (auto& [E, Org] : W.Saved) E->Assign(Org.get());
    P = Last;
  }
  FPStart = Head() ? Head()->P0() : NullVektor;
  FPEnd = Tail() ? Tail()->P1() : NullVektor;
  if (!NoClosed) FClosed = Match(FPStart, FPEnd);
}

}  // namespace kl
