#include "geometry/Konturen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include "geometry/Realwrld.h"
#include "platform/Rounding.h"
#include "platform/Streams.h"

namespace kl {

namespace {

// Area and winding terms split an arc at most this deep; guards against
// rounding that would keep a split part on both sides of the centre line.
constexpr int kMaxSplitDepth = 4;

TVektor Grow(const TVektor& A, const TVektor& B, bool Lower) {
  return Lower ? MinPoint(A, B) : MaxPoint(A, B);
}

void GrowBox(TVektor& Min, TVektor& Max, const TVektor& P) {
  Min = Grow(Min, P, true);
  Max = Grow(Max, P, false);
}

// Line term of the shoelace sum; counter-clockwise outlines sum positive.
Extended LineArea(const TVektor& A, const TVektor& B) {
  return -0.5L * (B.x - A.x) * (B.y + A.y);
}

bool LineHasPoint(const TVektor& P, const TVektor& A, const TVektor& B, Extended Eps) {
  if (EqualP(0, A, B, Eps)) return EqualP(0, P, A, Eps);
  return InALine(P, A, B, Eps);
}

// Pen width in pixels of a world width, kept within the canvas's range.
Integer PixelWidth(const TRealWorld& World, Extended Width) {
  const Extended w = World.Scale() * Width;
  if (!std::isfinite(w)) return 1;
  return static_cast<Integer>(Round(std::clamp<Extended>(w, 0, 32767)));
}

// Sets the pen, draws the shape and puts the pen back, also on failure.
template <class F>
void DrawFramed(TElement& E, TRealWorld& World, F Shape) {
  World.GetPen().Width = PixelWidth(World, E.Width);
  E.SetDrawParams(World);
  try {
    Shape();
  } catch (...) {
    E.RestoreDrawParams(World);
    throw;
  }
  E.RestoreDrawParams(World);
}

}  // namespace

// ================================================================== matrix

TMatrix IdentityMatrix() {
  TMatrix M{};
  for (int i = 0; i < 4; ++i) M[i][i] = 1.0f;
  return M;
}

TMatrix MatrixMultiply(const TMatrix& A, const TMatrix& B) {
  TMatrix R{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      Single s = 0;
      for (int k = 0; k < 4; ++k) s += A[i][k] * B[k][j];
      R[i][j] = s;
    }
  return R;
}

TVektor VectorTransform(const TVektor& P, const TMatrix& M) {
  const Single v[4] = {static_cast<Single>(P.x), static_cast<Single>(P.y),
                       static_cast<Single>(P.z), 1.0f};
  Single r[3] = {0, 0, 0};
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 4; ++k) r[j] += v[k] * M[k][j];
  return TVektor{r[0], r[1], r[2]};
}

// ================================================================ TElement

TElement::TElement() = default;
TElement::~TElement() = default;

std::unique_ptr<TRefNode> TElement::Create() const { return std::make_unique<TElement>(); }

std::unique_ptr<TElement> TElement::Init(TColor Color, Byte PenStyle) {
  auto E = std::make_unique<TElement>();
  E->Color = Color;
  E->PenStyle = PenStyle;
  return E;
}

TKontur* TElement::Kontur() const { return dynamic_cast<TKontur*>(Parent()); }

Extended TElement::Eps() const {
  if (const TKontur* K = Kontur()) return K->Eps;
  return 1e-8L;
}

TElement* TElement::Next() const { return dynamic_cast<TElement*>(TRefNode::Next()); }
TElement* TElement::Prev() const { return dynamic_cast<TElement*>(TRefNode::Prev()); }

TVektor TElement::ToFace(const TVektor& P) const { return TurnVektor(GetTurnAxis(Side), P); }
TVektor TElement::FromFace(const TVektor& P) const { return TurnVektor(-GetTurnAxis(Side), P); }

void TElement::Load(TStream& Stream) {
  Side = Stream.ReadInteger();
  Tag = Stream.ReadInteger();
  FP0 = ReadVektor(Stream);
  FP1 = ReadVektor(Stream);
  FOrgP0 = ReadVektor(Stream);
  FOrgP1 = ReadVektor(Stream);
  FLaenge = Stream.ReadExtended();
  Feed = Stream.ReadInteger();
  Width = Stream.ReadExtended();
  RotationC = Stream.ReadExtended();
  Korrektur = Stream.ReadInteger();
}

void TElement::Store(TStream& Stream) const {
  Stream.WriteInteger(Side);
  Stream.WriteInteger(Tag);
  WriteVektor(Stream, FP0);
  WriteVektor(Stream, FP1);
  WriteVektor(Stream, FOrgP0);
  WriteVektor(Stream, FOrgP1);
  Stream.WriteExtended(FLaenge);
  Stream.WriteInteger(Feed);
  Stream.WriteExtended(Width);
  Stream.WriteExtended(RotationC);
  Stream.WriteInteger(Korrektur);
}

void TElement::AssignTo(TPersistent* Dest) const {
  auto* D = dynamic_cast<TElement*>(Dest);
  if (!D) {
    TRefNode::AssignTo(Dest);
    return;
  }
  D->Color = Color;
  D->PenStyle = PenStyle;
  D->Side = Side;
  D->Tag = Tag;
  D->FP0 = FP0;
  D->FP1 = FP1;
  D->FOrgP0 = FOrgP0;
  D->FOrgP1 = FOrgP1;
  D->FLaenge = FLaenge;
  D->Feed = Feed;
  D->Width = Width;
  D->RotationC = RotationC;
  D->Korrektur = Korrektur;
  D->Matrix = Matrix;
}

void TElement::Reverse() {
  std::swap(FP0, FP1);
  std::swap(FOrgP0, FOrgP1);
}

void TElement::SaveOrg() {
  FOrgP0 = FP0;
  FOrgP1 = FP1;
}

Extended TElement::GetLaenge() const { return Abstand3(FP0, FP1); }

void TElement::SetP0(const TVektor& P) { FP0 = P; }
void TElement::SetP1(const TVektor& P) { FP1 = P; }

void TElement::SchnittPrim(TElement*, TVektor& S1, TVektor& S2, bool, Integer& NOn,
                           Integer& NCarrier) {
  S1 = NullVektor;
  S2 = NullVektor;
  NOn = -1;
  NCarrier = -1;
}

Integer TElement::SchnittReal(TElement* Other, TVektor& S1, TVektor& S2, bool Flag) {
  Integer NOn = -1, NCarrier = -1;
  SchnittPrim(Other, S1, S2, Flag, NOn, NCarrier);
  return NOn;
}

Integer TElement::SchnittValid(TElement* Other, TVektor& S1, TVektor& S2, bool Flag) {
  Integer NOn = -1, NCarrier = -1;
  SchnittPrim(Other, S1, S2, Flag, NOn, NCarrier);
  return NCarrier;
}

void TElement::SetDrawParams(TRealWorld& World) {
  TPen& Pen = World.GetPen();
  SavedColor = Pen.Color;
  SavedPenStyle = Pen.Style;
  if (Feed < 0 && Pen.Width < 2) {
    Pen.Style = psDash;
    World.GetBrush().Style = bsClear;
  } else {
    Pen.Style = static_cast<TPenStyle>(PenStyle);
  }
  if (Color != clNone) Pen.Color = World.OverrideColor() != clNone ? World.OverrideColor() : Color;
}

void TElement::RestoreDrawParams(TRealWorld& World) {
  TPen& Pen = World.GetPen();
  Pen.Color = SavedColor;
  Pen.Style = static_cast<TPenStyle>(SavedPenStyle);
}

void TElement::Draw(TRealWorld&) {}
void TElement::Vermass(TRealWorld&) {}

void TElement::GetMinMax(TVektor& Min, TVektor& Max) const {
  GrowBox(Min, Max, FP0);
  GrowBox(Min, Max, FP1);
}

Extended TElement::GetFlaeche() const { return 0; }
Extended TElement::GetAngleRef(const TVektor&) const { return 0; }
bool TElement::IsPointOn(const TVektor&) const { return false; }

bool TElement::ChangesXY() const { return !EqualP(Side, FP0, FP1, Eps()); }
bool TElement::ChangesZ() const { return std::fabs(FP1.z - FP0.z) >= Eps(); }
bool TElement::ChangesC() const { return !IsNull(RotationC); }

void TElement::MoveDelta(const TVektor& D) {
  FP0 = AddVektor(FP0, D);
  FP1 = AddVektor(FP1, D);
  FOrgP0 = AddVektor(FOrgP0, D);
  FOrgP1 = AddVektor(FOrgP1, D);
}

void TElement::Rotate(const TVektor& Centre, Extended Angle) {
  FP0 = DrehVektor(Angle, FP0, Centre);
  FP1 = DrehVektor(Angle, FP1, Centre);
  FOrgP0 = DrehVektor(Angle, FOrgP0, Centre);
  FOrgP1 = DrehVektor(Angle, FOrgP1, Centre);
}

bool TElement::Parallele(Extended) { return false; }
Integer TElement::GetSide(const TVektor&) const { return 0; }
Integer TElement::Analyse(const TVektor&, bool) const { return 0; }
void TElement::AdjustToStart(const TVektor& P) { SetP0(P); }
void TElement::AdjustToEnd(const TVektor& P) { SetP1(P); }
void TElement::CutTo(const TVektor&, bool) {}
void TElement::SetAktPos(const TVektor&) {}
Extended TElement::GetTangente(const TVektor&) const { return 0; }
Extended TElement::GetDistance(const TVektor&) const { return -1; }
TVektor TElement::GetPartPoint(Extended) const { return NullVektor; }

// ================================================================== TPunkt

std::unique_ptr<TRefNode> TPunkt::Create() const { return std::make_unique<TPunkt>(); }

std::unique_ptr<TPunkt> TPunkt::Init(const TVektor& P, TColor Color, Byte PenStyle) {
  auto E = std::make_unique<TPunkt>();
  E->Color = Color;
  E->PenStyle = PenStyle;
  E->FP0 = P;
  E->FP1 = P;
  E->SaveOrg();
  return E;
}

void TPunkt::Draw(TRealWorld&) {}
Integer TPunkt::GetSide(const TVektor&) const { return 0; }

// ================================================================= TGerade

std::unique_ptr<TRefNode> TGerade::Create() const { return std::make_unique<TGerade>(); }

std::unique_ptr<TGerade> TGerade::Init(const TVektor& P0, const TVektor& P1, TColor Color,
                                       Byte PenStyle) {
  auto E = std::make_unique<TGerade>();
  E->Color = Color;
  E->PenStyle = PenStyle;
  E->FP0 = P0;
  E->SetP1(P1);
  E->SaveOrg();
  return E;
}

void TGerade::SetP0(const TVektor& P) {
  FP0 = P;
  FLaenge = Abstand(FP0, FP1);
}

void TGerade::SetP1(const TVektor& P) {
  FP1 = P;
  FLaenge = Abstand(FP0, FP1);
}

void TGerade::SchnittPrim(TElement* Other, TVektor& S1, TVektor& S2, bool Flag, Integer& NOn,
                          Integer& NCarrier) {
  S1 = NullVektor;
  S2 = NullVektor;
  if (auto* G = dynamic_cast<TGerade*>(Other)) {
    NOn = Flag ? Schnitt_SS(G->FP0, G->FP1, FP0, FP1, Eps(), S1, NCarrier)
               : Schnitt_SS(FP0, FP1, G->FP0, G->FP1, Eps(), S1, NCarrier);
    return;
  }
  if (auto* B = dynamic_cast<TBogen*>(Other)) {
    const TVektor l1 = ToFace(FP0), l2 = ToFace(FP1);
    const TVektor s = ToFace(B->P0()), e = ToFace(B->P1()), m = ToFace(B->PM());
    NOn = Flag ? Schnitt_BS(s, e, m, l1, l2, B->Radius(), B->Phi(), Eps(), S1, S2, NCarrier)
               : Schnitt_SB(l1, l2, s, e, m, B->Radius(), B->Phi(), Eps(), S1, S2, NCarrier);
    if (NCarrier == 0) NOn = -2;
    S1 = FromFace(S1);
    S2 = FromFace(S2);
    return;
  }
  if (Other) {
    Other->SchnittPrim(this, S1, S2, !Flag, NOn, NCarrier);
    return;
  }
  TElement::SchnittPrim(Other, S1, S2, Flag, NOn, NCarrier);
}

void TGerade::Draw(TRealWorld& World) {
  if (IsNull(FLaenge)) return;
  DrawFramed(*this, World, [&] { World.Line(FP0, FP1); });
}

void TGerade::Vermass(TRealWorld& World) { World.LengthLabel(FP0, FP1, FP1); }

Extended TGerade::GetFlaeche() const { return LineArea(FP0, FP1); }

Extended TGerade::GetAngleRef(const TVektor& P) const { return GetDeltaArc(FP0, FP1, P); }

bool TGerade::IsPointOn(const TVektor& P) const { return LineHasPoint(P, FP0, FP1, Eps()); }

bool TGerade::Parallele(Extended Distance) {
  if (std::fabs(Distance) < Eps()) return false;
  SaveOrg();
  TVektor q0 = ToFace(FP0), q1 = ToFace(FP1);
  const Extended L = Abstand(q0, q1);
  if (IsNull(L)) return false;
  const Extended f = Distance / L;
  const Extended nx = -(q1.y - q0.y) * f, ny = (q1.x - q0.x) * f;
  q0.x += nx;
  q0.y += ny;
  q1.x += nx;
  q1.y += ny;
  FP0 = FromFace(q0);
  FP1 = FromFace(q1);
  return true;
}

Integer TGerade::GetSide(const TVektor& P) const {
  const Extended L = Abstand(FP0, FP1);
  if (IsNull(FLaenge) || IsNull(L)) return 0;
  const Extended f = Abstand(FP0, P) / L;
  const TVektor q{-(FP1.y - FP0.y) * f, (FP1.x - FP0.x) * f, 0};
  const Extended d1 = Abstand(SubVektorXY(FP0, q), P);
  const Extended d2 = Abstand(AddVektorXY(FP0, q), P);
  return SignEps(d1 - d2, Eps());
}

Integer TGerade::Analyse(const TVektor& P, bool FromEnd) const {
  const TVektor& A = FromEnd ? FP1 : FP0;
  const TVektor& B = FromEnd ? FP0 : FP1;
  const Extended eps = Eps();
  const bool useY = EqualF(A.x, B.x, eps);
  const Extended p = useY ? P.y : P.x, a = useY ? A.y : A.x, b = useY ? B.y : B.x;
  if ((p - a) * (p - b) < 0) return 0;
  if ((p - a) * (b - a) >= 0 && std::fabs(p - a) >= eps) return 1;
  return -1;
}

void TGerade::CutTo(const TVektor& P, bool AtStart) {
  const Extended L = FLaenge;
  if (AtStart)
    FP0 = P;
  else
    FP1 = P;
  const Extended L1 = Abstand(FP0, FP1);
  if (!IsNull(L)) {
    const Extended f = L1 / L;
    const Extended dx = FOrgP1.x - FOrgP0.x, dy = FOrgP1.y - FOrgP0.y;
    if (AtStart) {
      FOrgP0.x = FOrgP1.x - dx * f;
      FOrgP0.y = FOrgP1.y - dy * f;
    } else {
      FOrgP1.x = FOrgP0.x + dx * f;
      FOrgP1.y = FOrgP0.y + dy * f;
    }
  }
  FLaenge = L1;
}

Extended TGerade::GetTangente(const TVektor&) const { return GetAngle(FP0, FP1); }

Extended TGerade::GetDistance(const TVektor& P) const { return DistLine(P, FP0, FP1); }

TVektor TGerade::GetPartPoint(Extended T) const {
  return AddVektor(FP0, MultVektor(T, SubVektor(FP1, FP0)));
}

// =============================================================== TPolyline

TPolyline::TPolyline() : FPunkt(std::make_unique<TVektorArray>()) { FPunkt->SetCount(0); }

std::unique_ptr<TRefNode> TPolyline::Create() const { return std::make_unique<TPolyline>(); }

std::unique_ptr<TPolyline> TPolyline::Init(std::span<const TVektor> Points, TColor Color,
                                           Byte PenStyle) {
  auto E = std::make_unique<TPolyline>();
  E->Color = Color;
  E->PenStyle = PenStyle;
  E->FPunkt = std::make_unique<TVektorArray>(Points);
  E->UpdateLength();
  E->SaveOrg();
  return E;
}

std::unique_ptr<TPolyline> TPolyline::CreateFromArray(const TVektorArray& Points, TColor Color,
                                                      Byte PenStyle) {
  return Init(Points.Points(), Color, PenStyle);
}

void TPolyline::Load(TStream& Stream) {
  TElement::Load(Stream);
  FPunkt->LoadFromStream(Stream);
}

void TPolyline::Store(TStream& Stream) const {
  TElement::Store(Stream);
  FPunkt->SaveToStream(Stream);
}

void TPolyline::AssignTo(TPersistent* Dest) const {
  TElement::AssignTo(Dest);
  if (auto* D = dynamic_cast<TPolyline*>(Dest)) D->FPunkt->Assign(FPunkt.get());
}

void TPolyline::Reverse() {
  TElement::Reverse();
  // The points follow the direction, so area and drawing agree with P0/P1.
  const Integer n = FPunkt->Count();
  for (Integer i = 0, j = n - 1; i < j; ++i, --j) std::swap(FPunkt->Punkt(i), FPunkt->Punkt(j));
}

void TPolyline::UpdateLength() {
  const Integer n = FPunkt->Count();
  FLaenge = 0;
  if (n == 0) return;
  FP0 = FPunkt->Punkt(0);
  for (Integer i = 1; i < n; ++i) FLaenge += Abstand(FPunkt->Punkt(i - 1), FPunkt->Punkt(i));
  FP1 = FPunkt->Punkt(n - 1);
}

void TPolyline::SetP0(const TVektor& P) {
  FP0 = P;
  if (FPunkt->Count() > 0) FPunkt->Punkt(0) = P;
}

void TPolyline::SetP1(const TVektor& P) {
  FP1 = P;
  if (FPunkt->Count() > 0) FPunkt->Punkt(FPunkt->Count() - 1) = P;
}

void TPolyline::Draw(TRealWorld& World) {
  const Integer n = FPunkt->Count();
  if (n == 0) return;
  DrawFramed(*this, World, [&] {
    World.MoveTo(FPunkt->Punkt(0));
    for (Integer i = 1; i < n; ++i) World.LineTo(FPunkt->Punkt(i));
  });
}

void TPolyline::GetMinMax(TVektor& Min, TVektor& Max) const {
  TElement::GetMinMax(Min, Max);
  // The inner points widen the box as much as the ends do.
  for (const TVektor& P : FPunkt->Points()) GrowBox(Min, Max, P);
}

Extended TPolyline::GetFlaeche() const {
  Extended A = 0;
  const auto pts = FPunkt->Points();
  for (std::size_t i = 1; i < pts.size(); ++i) A += LineArea(pts[i - 1], pts[i]);
  return A;
}

Extended TPolyline::GetAngleRef(const TVektor& P) const {
  Extended A = 0;
  const auto pts = FPunkt->Points();
  for (std::size_t i = 1; i < pts.size(); ++i) A += GetDeltaArc(pts[i - 1], pts[i], P);
  return A;
}

bool TPolyline::IsPointOn(const TVektor& P) const {
  const auto pts = FPunkt->Points();
  const Extended eps = Eps();
  for (std::size_t i = 1; i < pts.size(); ++i)
    if (LineHasPoint(P, pts[i - 1], pts[i], eps)) return true;
  return false;
}

void TPolyline::MoveDelta(const TVektor& D) {
  TElement::MoveDelta(D);
  for (Integer i = 0; i < FPunkt->Count(); ++i)
    FPunkt->Punkt(i) = AddVektor(FPunkt->Punkt(i), D);
}

void TPolyline::Rotate(const TVektor& Centre, Extended Angle) {
  TElement::Rotate(Centre, Angle);
  for (Integer i = 0; i < FPunkt->Count(); ++i)
    FPunkt->Punkt(i) = DrehVektor(Angle, FPunkt->Punkt(i), Centre);
}

Extended TPolyline::GetDistance(const TVektor& P) const {
  const auto pts = FPunkt->Points();
  if (pts.size() < 2) return -1;
  Extended best = -1;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const Extended d = DistLine(P, pts[i - 1], pts[i]);
    if (d >= 0 && (best < 0 || d < best)) best = d;
  }
  return best;
}

TVektor TPolyline::GetPartPoint(Extended T) const {
  const auto pts = FPunkt->Points();
  if (pts.empty()) return NullVektor;
  if (T <= 0) return pts.front();
  if (T >= 1) return pts.back();
  const Extended target = T * FLaenge;
  Extended done = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const Extended l = Abstand(pts[i - 1], pts[i]);
    if (done + l >= target && l > 0) {
      const Extended f = (target - done) / l;
      return AddVektor(pts[i - 1], MultVektor(f, SubVektor(pts[i], pts[i - 1])));
    }
    done += l;
  }
  return pts.back();
}

// ================================================================== TBogen

std::unique_ptr<TRefNode> TBogen::Create() const { return std::make_unique<TBogen>(); }

std::unique_ptr<TBogen> TBogen::Init(const TVektor& PM, const TVektor& P0, Extended Phi,
                                     TColor Color, Byte PenStyle) {
  auto E = std::make_unique<TBogen>();
  E->Color = Color;
  E->PenStyle = PenStyle;
  E->FPM = PM;
  E->FP1 = P0;  // the end starts at the depth of the start
  E->SetP0(P0);
  E->SetPhi(Phi);
  E->SaveOrg();
  return E;
}

std::unique_ptr<TBogen> TBogen::InitMPP(const TVektor& PM, const TVektor& P0, const TVektor& P1,
                                        bool Clock, TColor Color, Byte PenStyle) {
  Extended sweep = GetArc(P0, P1, PM, Clock);
  // An element outside a contour matches points within 1e-8.
  if (EqualP(0, P0, P1, 1e-8L)) sweep = Clock ? -Pi2 : Pi2;
  return Init(PM, P0, sweep, Color, PenStyle);
}

void TBogen::Load(TStream& Stream) {
  TElement::Load(Stream);
  FPM = ReadVektor(Stream);
  FRadius = Stream.ReadExtended();
  FPhi0 = Stream.ReadExtended();
  FPhi1 = Stream.ReadExtended();
  FPhi = Stream.ReadExtended();
}

void TBogen::Store(TStream& Stream) const {
  TElement::Store(Stream);
  WriteVektor(Stream, FPM);
  Stream.WriteExtended(FRadius);
  Stream.WriteExtended(FPhi0);
  Stream.WriteExtended(FPhi1);
  Stream.WriteExtended(FPhi);
}

void TBogen::AssignTo(TPersistent* Dest) const {
  TElement::AssignTo(Dest);
  if (auto* D = dynamic_cast<TBogen*>(Dest)) {
    D->FPM = FPM;
    D->FRadius = FRadius;
    D->FPhi0 = FPhi0;
    D->FPhi1 = FPhi1;
    D->FPhi = FPhi;
    D->FClock = FClock;
  }
}

void TBogen::Reverse() {
  TElement::Reverse();
  FPhi = -FPhi;
  std::swap(FPhi0, FPhi1);
}

void TBogen::PlaceOnCircle(TVektor& P, Extended A) const {
  TVektor q = ToFace(P);
  const TVektor m = ToFace(FPM);
  Extended s, c;
  SinCos(A, s, c);
  q.x = m.x + FRadius * c;
  q.y = m.y + FRadius * s;
  P = FromFace(q);
}

void TBogen::SetRadius(Extended R) {
  if (!IsNull(R) && R >= 0) {
    FRadius = R;
    FLaenge = std::fabs(R * FPhi);
    PlaceOnCircle(FP0, FPhi0);
    PlaceOnCircle(FP1, FPhi1);
  } else {
    FRadius = 0;
    FLaenge = 0;
    FP0 = FPM;
    FP1 = FPM;
  }
}

void TBogen::SetPhi0(Extended A) {
  FPhi0 = A;
  FPhi1 = A + FPhi;
  SetRadius(FRadius);
}

void TBogen::SetPhi(Extended A) {
  FPhi = A;
  FPhi1 = FPhi0 + A;
  FLaenge = std::fabs(FRadius * A);
  if (IsNull(FRadius))
    FP1 = FPM;
  else
    PlaceOnCircle(FP1, FPhi1);
}

void TBogen::SetClock(bool C) {
  FClock = C;
  // The complement keeps both ends and runs the other way round.
  if (C != (FPhi < 0)) SetPhi(ComplementAngle(FPhi));
}

std::unique_ptr<TBogen> TBogen::MakeTeilBogen(const TVektor& Start, Extended Sweep) const {
  auto B = std::make_unique<TBogen>();
  B->Side = Side;
  B->Tag = Tag;
  B->Feed = Feed;
  B->FPM = FPM;
  B->FP1 = Start;
  B->SetP0(Start);
  B->SetPhi(Sweep);
  return B;
}

void TBogen::SetPM(const TVektor& P) {
  const TVektor D = SubVektor(P, FPM);
  FPM = P;
  FP0 = AddVektor(FP0, D);
  FP1 = AddVektor(FP1, D);
}

Extended TBogen::GetLaenge() const {
  const Extended dz = FP1.z - FP0.z;
  return std::sqrt(FLaenge * FLaenge + dz * dz);
}

void TBogen::SetP0(const TVektor& P) {
  FP0 = P;
  const Extended d = Abstand(ToFace(FPM), ToFace(P));
  if (d > Eps()) SetPhi0(GetAngle(ToFace(FPM), ToFace(P)));
  SetRadius(d);
}

void TBogen::SetP1(const TVektor& P) { CutTo(P, false); }

void TBogen::SchnittPrim(TElement* Other, TVektor& S1, TVektor& S2, bool Flag, Integer& NOn,
                         Integer& NCarrier) {
  S1 = NullVektor;
  S2 = NullVektor;
  const TVektor s = ToFace(FP0), e = ToFace(FP1), m = ToFace(FPM);
  if (auto* B = dynamic_cast<TBogen*>(Other)) {
    const TVektor s2 = ToFace(B->FP0), e2 = ToFace(B->FP1), m2 = ToFace(B->FPM);
    NOn = Flag ? Schnitt_BB(s2, e2, s, e, m2, m, B->FRadius, FRadius, B->FPhi, FPhi, Eps(), S1,
                            S2, NCarrier)
               : Schnitt_BB(s, e, s2, e2, m, m2, FRadius, B->FRadius, FPhi, B->FPhi, Eps(), S1,
                            S2, NCarrier);
  } else if (auto* G = dynamic_cast<TGerade*>(Other)) {
    const TVektor l1 = ToFace(G->P0()), l2 = ToFace(G->P1());
    NOn = Flag ? Schnitt_SB(l1, l2, s, e, m, FRadius, FPhi, Eps(), S1, S2, NCarrier)
               : Schnitt_BS(s, e, m, l1, l2, FRadius, FPhi, Eps(), S1, S2, NCarrier);
  } else if (Other) {
    Other->SchnittPrim(this, S1, S2, !Flag, NOn, NCarrier);
    return;
  } else {
    TElement::SchnittPrim(Other, S1, S2, Flag, NOn, NCarrier);
    return;
  }
  if (NCarrier == 0) NOn = -2;
  S1 = FromFace(S1);
  S2 = FromFace(S2);
}

void TBogen::Draw(TRealWorld& World) {
  if (IsNull(FRadius)) return;
  DrawFramed(*this, World, [&] {
    if (Side != 0) {
      // Seen edge-on from above.
      World.Line(FP0, FP1);
      return;
    }
    const TVektor c = VectorTransform(FPM, Matrix);
    TVektor s = VectorTransform(FP0, Matrix);
    TVektor e = VectorTransform(FP1, Matrix);
    const TVektor a =
        SubVektor(VectorTransform(AddVektor(FPM, TVektor{FRadius, 0, 0}), Matrix), c);
    const TVektor b =
        SubVektor(VectorTransform(AddVektor(FPM, TVektor{0, FRadius, 0}), Matrix), c);
    if (FPhi < 0) std::swap(s, e);
    World.ArcPoints(c, a, b, s, e, false);
  });
}

void TBogen::Vermass(TRealWorld& World) { World.LengthLabel(FP0, FP1, FP1); }

void TBogen::GetMinMax(TVektor& Min, TVektor& Max) const {
  TElement::GetMinMax(Min, Max);
  if (IsNull(FRadius)) return;
  const TVektor s = ToFace(FP0), e = ToFace(FP1), m = ToFace(FPM);
  const TVektor axis[4] = {{m.x + FRadius, m.y, m.z},
                           {m.x, m.y + FRadius, m.z},
                           {m.x - FRadius, m.y, m.z},
                           {m.x, m.y - FRadius, m.z}};
  for (const TVektor& q : axis)
    if (InAnArc(q, s, e, m, Eps(), FPhi < 0)) GrowBox(Min, Max, FromFace(q));
}

bool TBogen::NeedsSplit() const {
  if (std::fabs(FPhi) > Pi) return true;
  const TVektor s = ToFace(FP0), e = ToFace(FP1), m = ToFace(FPM);
  return Sign((s.y - m.y) * (e.y - m.y)) < 0;
}

Extended TBogen::SplitSweep() const {
  if (std::fabs(FPhi) > Pi) return FPhi / 2;
  const TVektor s = ToFace(FP0), m = ToFace(FPM);
  Extended a = -FPhi0;
  if ((FPhi > 0) != (m.y >= s.y)) a += Pi;
  return GetProperPhi(a);
}

Extended TBogen::FlaecheDepth(int Depth) const {
  if (Depth < kMaxSplitDepth && NeedsSplit()) {
    const Extended split = SplitSweep();
    const auto A = MakeTeilBogen(FP0, split);
    const auto B = MakeTeilBogen(A->FP1, FPhi - split);
    return A->FlaecheDepth(Depth + 1) + B->FlaecheDepth(Depth + 1);
  }
  const TVektor s = ToFace(FP0), e = ToFace(FP1), m = ToFace(FPM);
  return -0.5L * ((m.x - s.x) * (m.y + s.y) - (m.x - e.x) * (m.y + e.y) -
                  FRadius * FRadius * FPhi);
}

Extended TBogen::GetFlaeche() const {
  if (IsNull(FRadius)) return 0;
  return FlaecheDepth(0);
}

Extended TBogen::AngleRefDepth(const TVektor& P, int Depth) const {
  if (Depth < kMaxSplitDepth && NeedsSplit()) {
    const Extended split = SplitSweep();
    const auto A = MakeTeilBogen(FP0, split);
    const auto B = MakeTeilBogen(A->FP1, FPhi - split);
    return A->AngleRefDepth(P, Depth + 1) + B->AngleRefDepth(P, Depth + 1);
  }
  const TVektor s = ToFace(FP0), e = ToFace(FP1), m = ToFace(FPM), q = ToFace(P);
  Extended a = GetDeltaArc(s, e, q);
  if (Abstand(q, m) < FRadius) {
    if (a <= 0 && FPhi > 0)
      a += Pi2;
    else if (a > 0 && FPhi <= 0)
      a -= Pi2;
  }
  return a;
}

Extended TBogen::GetAngleRef(const TVektor& P) const {
  if (IsNull(FRadius)) return 0;
  return AngleRefDepth(P, 0);
}

bool TBogen::IsPointOn(const TVektor& P) const {
  const TVektor q = ToFace(P), m = ToFace(FPM);
  const Extended eps = Eps();
  if (!(std::fabs(Abstand(m, q) - FRadius) < eps)) return false;
  Extended g = GetProperPhi(GetAngle(m, q) - FPhi0);
  // A point just before the start (within Eps along the arc) still counts
  // as the start.
  if (g * FPhi < 0 && std::fabs(g) * FRadius >= eps) g += FPhi > 0 ? Pi2 : -Pi2;
  return eps + std::fabs(FPhi) * FRadius > std::fabs(g) * FRadius;
}

bool TBogen::ChangesXY() const {
  return TElement::ChangesXY() || (!IsNull(FPhi) && !IsNull(FRadius));
}

void TBogen::MoveDelta(const TVektor& D) {
  TElement::MoveDelta(D);
  FPM = AddVektor(FPM, D);
}

void TBogen::Rotate(const TVektor& Centre, Extended Angle) {
  TElement::Rotate(Centre, Angle);
  FPM = DrehVektor(Angle, FPM, Centre);
  // The angles follow the turn, so rebuilding the points keeps them.
  if (!IsNull(FRadius)) {
    FPhi0 = GetAngle(ToFace(FPM), ToFace(FP0));
    FPhi1 = FPhi0 + FPhi;
  }
}

bool TBogen::Parallele(Extended Distance) {
  if (std::fabs(Distance) < Eps()) return false;
  SaveOrg();
  const Extended r = FPhi > 0 ? FRadius - Distance : FRadius + Distance;
  if (std::fabs(r) <= 0.001L || r <= 0) return false;
  SetRadius(r);
  return true;
}

Integer TBogen::GetSide(const TVektor& P) const {
  const Integer r = SignEps(Abstand(ToFace(FPM), ToFace(P)) - FRadius, Eps());
  return FPhi > 0 ? -r : r;
}

Integer TBogen::Analyse(const TVektor& P, bool FromEnd) const {
  if (IsNull(FRadius)) return 0;
  TVektor s = ToFace(FP0), e = ToFace(FP1);
  if (FromEnd) std::swap(s, e);
  const TVektor m = ToFace(FPM), q = ToFace(P);
  const bool cw = (FPhi < 0) != FromEnd;
  const Extended E = GetArc(s, e, m, cw);
  const Extended A = GetArc(s, q, m, cw);
  if (std::fabs(A - E) > Pi) return -1;
  if (std::fabs(A) >= std::fabs(E)) return 1;
  return 0;
}

namespace {

// Brings the sweep of B within half a turn of Old.
void KeepSweepNear(TBogen& B, Extended Old) {
  const Extended diff = Old - B.Phi();
  if (!std::isfinite(diff) || std::fabs(diff) <= Pi) return;
  const Extended turns = std::nearbyint(diff / Pi2);
  B.SetPhi(B.Phi() + turns * Pi2);
}

}  // namespace

void TBogen::AdjustToStart(const TVektor& P) {
  const Extended old = FPhi;
  SetP0(P);
  KeepSweepNear(*this, old);
}

void TBogen::AdjustToEnd(const TVektor& P) {
  const Extended old = FPhi;
  SetP1(P);
  KeepSweepNear(*this, old);
}

void TBogen::CutTo(const TVektor& P, bool AtStart) {
  const bool cw = FPhi < 0;
  const TVektor m = ToFace(FPM), q = ToFace(P);
  if (AtStart) {
    const Extended e = GetArc(q, ToFace(FP1), m, cw);
    SetPhi0(FPhi0 + FPhi - e);
    SetPhi(e);
  } else {
    SetPhi(GetArc(ToFace(FP0), q, m, cw));
  }
}

Extended TBogen::GetTangente(const TVektor& P) const {
  const Extended a = GetAngle(ToFace(FPM), ToFace(P));
  return GetProperPhi(FPhi >= 0 ? a + Pi05 : a - Pi05);
}

Extended TBogen::GetDistance(const TVektor& P) const { return DistArc(P, FPM, FP0, FPhi); }

TVektor TBogen::GetPartPoint(Extended T) const {
  return FromFace(DrehVektor(T * FPhi, ToFace(FP0), ToFace(FPM)));
}

// ================================================================== TKreis

TKreis::TKreis() {
  FPhi = Pi2;
  FPhi1 = Pi2;
}

std::unique_ptr<TRefNode> TKreis::Create() const { return std::make_unique<TKreis>(); }

std::unique_ptr<TKreis> TKreis::Init(const TVektor& PM, const TVektor& P0, TColor Color,
                                     Byte PenStyle) {
  auto E = std::make_unique<TKreis>();
  E->Color = Color;
  E->PenStyle = PenStyle;
  E->FPM = PM;
  E->FP1 = P0;
  E->SetP0(P0);
  E->SetPhi(Pi2);
  E->SaveOrg();
  return E;
}

std::unique_ptr<TKreis> TKreis::CreateRadius(const TVektor& PM, Extended R, TColor Color,
                                             Byte PenStyle) {
  return Init(PM, AddVektor(PM, TVektor{R, 0, 0}), Color, PenStyle);
}

void TKreis::Draw(TRealWorld& World) {
  if (IsNull(FRadius)) return;
  DrawFramed(*this, World, [&] { World.Arc(FPM, FP0, Pi2); });
}

void TKreis::GetMinMax(TVektor& Min, TVektor& Max) const {
  TElement::GetMinMax(Min, Max);
  GrowBox(Min, Max, TVektor{FPM.x - FRadius, FPM.y - FRadius, FPM.z});
  GrowBox(Min, Max, TVektor{FPM.x + FRadius, FPM.y + FRadius, FPM.z});
}

Extended TKreis::GetFlaeche() const { return Pi * FRadius * FRadius; }

Extended TKreis::GetAngleRef(const TVektor& P) const {
  return Abstand(P, FPM) < FRadius ? Pi2 : 0;
}

Integer TKreis::GetSide(const TVektor& P) const {
  const Integer r = SignEps(Abstand(FPM, P) - FRadius, Eps());
  return FPhi > 0 ? -r : r;
}

Extended TKreis::GetDistance(const TVektor& P) const {
  return std::fabs(AbstandKreis(P, FPM, FRadius));
}

// ================================================================= TKontur

TKontur::TKontur() = default;
TKontur::~TKontur() = default;

std::unique_ptr<TRefList> TKontur::Create() const { return std::make_unique<TKontur>(); }

TElement* TKontur::Head() const { return dynamic_cast<TElement*>(TRefList::Head()); }
TElement* TKontur::Tail() const { return dynamic_cast<TElement*>(TRefList::Tail()); }

Integer TKontur::LooseCount() const {
  Integer n = 0;
  for (TElement* e = Head(); e; e = e->Next())
    if (e->FLoose) ++n;
  return n;
}

void TKontur::Load(TStream& Stream) {
  const Integer count = Stream.ReadInteger();
  if (count < 0) throw EReadError("Contour: invalid element count " + std::to_string(count));
  for (Integer i = 0; i < count; ++i) {
    std::unique_ptr<TRefNode> node = ReadRefNode(Stream);
    auto* e = dynamic_cast<TElement*>(node.get());
    if (!e) throw EReadError("Contour: " + node->ClassName() + " is not a contour element");
    node.release();
    Append(e);
  }
  Side = Stream.ReadInteger();
  Spare = Stream.ReadByte();
  UseBogen = Stream.ReadBoolean();
  Eps = Stream.ReadExtended();
  FSortiert = Stream.ReadBoolean();
  NoSort = Stream.ReadBoolean();
  NoClosed = Stream.ReadBoolean();
  FClosed = Stream.ReadBoolean();
  FClockwise = Stream.ReadBoolean();
  Ref = ReadVektor(Stream);
  FRot = Stream.ReadExtended();
  FPStart = ReadVektor(Stream);
  FPEnd = ReadVektor(Stream);
  FMin = ReadVektor(Stream);
  FMax = ReadVektor(Stream);
  FFlaeche = Stream.ReadExtended();
  FLaenge = Stream.ReadExtended();
  Offset = Stream.ReadExtended();
}

void TKontur::Store(TStream& Stream) const {
  TRefList::Store(Stream);
  Stream.WriteInteger(Side);
  Stream.WriteByte(Spare);
  Stream.WriteBoolean(UseBogen);
  Stream.WriteExtended(Eps);
  Stream.WriteBoolean(FSortiert);
  Stream.WriteBoolean(NoSort);
  Stream.WriteBoolean(NoClosed);
  Stream.WriteBoolean(FClosed);
  Stream.WriteBoolean(FClockwise);
  WriteVektor(Stream, Ref);
  Stream.WriteExtended(FRot);
  WriteVektor(Stream, FPStart);
  WriteVektor(Stream, FPEnd);
  WriteVektor(Stream, FMin);
  WriteVektor(Stream, FMax);
  Stream.WriteExtended(FFlaeche);
  Stream.WriteExtended(FLaenge);
  Stream.WriteExtended(Offset);
}

void TKontur::AssignTo(TPersistent* Dest) const {
  TRefList::AssignTo(Dest);
  auto* D = dynamic_cast<TKontur*>(Dest);
  if (!D || D == this) return;
  D->Side = Side;
  D->Spare = Spare;
  D->UseBogen = UseBogen;
  D->Eps = Eps;
  D->NoClosed = NoClosed;
  D->NoSort = NoSort;
  D->Ref = Ref;
  D->Offset = Offset;
  D->FSortiert = FSortiert;
  D->FClosed = FClosed;
  D->FClockwise = FClockwise;
  D->FPStart = FPStart;
  D->FPEnd = FPEnd;
  D->FMin = FMin;
  D->FMax = FMax;
  D->FFlaeche = FFlaeche;
  D->FLaenge = FLaenge;
  D->FRot = FRot;
  for (TElement *s = Head(), *d = D->Head(); s && d; s = s->Next(), d = d->Next())
    d->FLoose = s->FLoose;
}

void TKontur::Clear() {
  TRefList::Clear();
  GetTopology();
}

void TKontur::Reverse() {
  TRefList::Reverse();
  std::swap(FPStart, FPEnd);
  if (FClosed) FClockwise = !FClockwise;
  // Loose elements came to the front; the chain must lead again.
  for (Integer n = Size(); n > 0 && Head() && Head()->FLoose; --n) {
    TElement* h = Head();
    Remove(h);
    Append(h);
  }
}

void TKontur::SetRot(Extended X) {
  if (EqualF(X, FRot, Eps)) return;
  Rotate(Ref, X - FRot);
  FRot = X;
}

bool TKontur::Match(const TVektor& A, const TVektor& B) const { return EqualP(0, A, B, Eps); }

void TKontur::InsertAtStart(TElement* E) {
  Insert(E);
  if (FSortiert) {
    FPStart = E->P0();
    if (!NoClosed) FClosed = Match(FPStart, FPEnd);
  }
}

void TKontur::InsertAtEnd(TElement* E) {
  Append(E);
  if (FSortiert) {
    FPEnd = E->P1();
    if (!NoClosed) FClosed = Match(FPStart, FPEnd);
  }
}

void TKontur::AddElement(TElement* E) {
  if (!E) return;
  E->FLoose = false;
  if (Size() == 0) {
    FSortiert = true;
    FPStart = E->P0();
    InsertAtEnd(E);
    FMin = E->P0();
    FMax = E->P0();
    E->GetMinMax(FMin, FMax);
    return;
  }
  if (NoSort) {
    InsertAtEnd(E);
  } else if (dynamic_cast<TPunkt*>(E)) {
    FSortiert = false;
    InsertAtStart(E);
  } else if (!FSortiert || Match(E->P0(), FPEnd)) {
    InsertAtEnd(E);
  } else if (Match(E->P1(), FPEnd)) {
    E->Reverse();
    InsertAtEnd(E);
  } else if (Match(E->P1(), FPStart)) {
    InsertAtStart(E);
  } else if (Match(E->P0(), FPStart)) {
    E->Reverse();
    InsertAtStart(E);
  } else {
    FSortiert = false;
    InsertAtEnd(E);
  }
  E->GetMinMax(FMin, FMax);
}

bool TKontur::ChainStep(TElement*& ChainStart, TElement*& ChainEnd) {
  for (TElement* c = ChainEnd->Next(); c; c = c->Next()) {
    const bool endToStart = Match(ChainEnd->P1(), c->P0());
    const bool endToEnd = !endToStart && Match(ChainEnd->P1(), c->P1());
    if (endToStart || endToEnd) {
      if (endToEnd) c->Reverse();
      Remove(c);
      PlaceAfter(c, ChainEnd);
      ChainEnd = c;
      return true;
    }
    const bool startToEnd = Match(ChainStart->P0(), c->P1());
    const bool startToStart = !startToEnd && Match(ChainStart->P0(), c->P0());
    if (startToEnd || startToStart) {
      if (startToStart) c->Reverse();
      Remove(c);
      PlaceBefore(c, ChainStart);
      ChainStart = c;
      return true;
    }
  }
  return false;
}

Integer TKontur::Sortiere(bool DropLoose) {
  if (NoSort) return 0;
  if (Size() == 0) {
    FSortiert = false;
    return 0;
  }
  if (FSortiert) return 0;
  for (TElement* e = Head(); e; e = e->Next()) e->FLoose = false;
  TElement* cs = Head();
  TElement* ce = cs;
  while (ChainStep(cs, ce))
    if (Match(ce->P1(), cs->P0())) break;
  FPStart = Head()->P0();
  FPEnd = ce->P1();
  // A single element can close on itself (a full circle).
  if (!NoClosed) FClosed = Match(FPStart, FPEnd);
  Integer loose = 0;
  for (TElement* e = ce->Next(); e;) {
    TElement* next = e->Next();
    ++loose;
    if (DropLoose)
      Delete(e);
    else
      e->FLoose = true;
    e = next;
  }
  FSortiert = DropLoose || loose == 0;
  return loose;
}

void TKontur::GetTopology() {
  Sortiere();
  GetMinMax();
  GetFlaeche();
}

void TKontur::GetMinMax() {
  FLaenge = 0;
  FMin = NullVektor;
  FMax = NullVektor;
  TElement* h = Head();
  if (!h) return;
  FMin = MinPoint(h->P0(), h->P1());
  FMax = MaxPoint(h->P0(), h->P1());
  for (TElement* e = h; e; e = e->Next()) {
    e->GetMinMax(FMin, FMax);
    FLaenge += e->Laenge();
  }
}

void TKontur::GetFlaeche() {
  Sortiere();
  Extended a = 0;
  if (Head() && FClosed)
    for (TElement* e = Head(); e; e = e->Next())
      if (!e->FLoose) a += e->GetFlaeche();
  FClockwise = a < 0;
  FFlaeche = std::fabs(a);
}

Integer TKontur::GetPointRef(const TVektor& P) {
  Sortiere();
  if (!Head() || !FClosed) return 0;
  Extended sum = 0;
  for (TElement* e = Head(); e; e = e->Next()) {
    if (e->FLoose) continue;
    if (e->IsPointOn(P)) return 0;
    sum += e->GetAngleRef(P);
  }
  return Round(std::fabs(sum) / Pi2) != 0 ? 1 : -1;
}

TElement* TKontur::PickElement(const TVektor& P) {
  Sortiere();
  for (TElement* e = Head(); e; e = e->Next())
    if (e->IsPointOn(P)) return e;
  return nullptr;
}

Extended TKontur::GetDistance(const TVektor& P) const {
  if (!Head()) return -1;
  Extended best = -1;
  for (TElement* e = Head(); e; e = e->Next()) {
    const Extended d = e->GetDistance(P);
    if (d >= 0 && (best < 0 || d < best)) best = d;
  }
  return best;
}

void TKontur::MakeHead(TElement* E) {
  if (!E || E->Parent() != this) return;
  while (Head() != E) {
    TElement* h = Head();
    Remove(h);
    Append(h);
  }
}

Integer TKontur::SetStartPoint(const TVektor& P) {
  if (!Head()) return -2;
  if (!FSortiert) return -3;
  if (!FClosed) return -4;
  for (TElement* e = Head(); e; e = e->Next())
    if (Match(e->P0(), P)) {
      MakeHead(e);
      return 0;
    }
  return -5;
}

Integer TKontur::GetPolygon(std::span<TVektor> Points) const {
  std::size_t n = 0;
  for (TElement* e = Head(); e; e = e->Next()) {
    if (n >= Points.size()) return -static_cast<Integer>(Points.size());
    Points[n++] = e->P0();
  }
  return static_cast<Integer>(n);
}

void TKontur::ClearZeroLength() {
  for (TElement* e = Head(); e;) {
    TElement* next = e->Next();
    if (e->Laenge() < Eps) Delete(e);
    e = next;
  }
}

void TKontur::MoveDelta(const TVektor& D) {
  Ref = AddVektor(Ref, D);
  FPStart = AddVektor(FPStart, D);
  FPEnd = AddVektor(FPEnd, D);
  FMin = AddVektor(FMin, D);
  FMax = AddVektor(FMax, D);
  for (TElement* e = Head(); e; e = e->Next()) e->MoveDelta(D);
}

void TKontur::Rotate(const TVektor& Centre, Extended Angle) {
  Ref = DrehVektor(Angle, Ref, Centre);
  FPStart = DrehVektor(Angle, FPStart, Centre);
  FPEnd = DrehVektor(Angle, FPEnd, Centre);
  for (TElement* e = Head(); e; e = e->Next()) e->Rotate(Centre, Angle);
  GetMinMax();
}

void TKontur::AppendKontur(TKontur& K) {
  if (&K == this) return;
  while (TElement* e = K.Head()) {
    K.Remove(e);
    AddElement(e);
  }
}

void TKontur::Draw(TRealWorld& World) {
  for (TElement* e = Head(); e; e = e->Next()) e->Draw(World);
}

void TKontur::DimCorner(TRealWorld& World, TElement* First, TElement* Second) {
  World.AngleLabel(First->P1(), GetProperPhi(First->GetTangente(First->P1()) + Pi),
                   Second->GetTangente(Second->P0()));
}

void TKontur::Vermass(TRealWorld& World) {
  for (TElement* e = Head(); e; e = e->Next()) {
    e->Vermass(World);
    if (TElement* n = e->Next()) DimCorner(World, e, n);
  }
  if (Head()) DimCorner(World, Tail(), Head());
}

// --------------------------------------------------------------- clipping

bool TKontur::ClipInside(const TVektor& P, Integer Edge) const {
  switch (Edge) {
    case 1: return P.x >= FClipRect.Min.x - Eps;
    case 2: return P.y >= FClipRect.Min.y - Eps;
    case 3: return P.x <= FClipRect.Max.x + Eps;
    default: return P.y <= FClipRect.Max.y + Eps;
  }
}

TVektor TKontur::ClipLinePoint(const TVektor& P0, const TVektor& P1, Integer Edge) const {
  if (Edge == 1 || Edge == 3) {
    const Extended x = Edge == 1 ? FClipRect.Min.x : FClipRect.Max.x;
    const Extended dx = P1.x - P0.x;
    const Extended y = IsNull(dx) ? P0.y : P0.y + (P1.y - P0.y) * (x - P0.x) / dx;
    return TVektor{x, y, 0};
  }
  const Extended y = Edge == 2 ? FClipRect.Min.y : FClipRect.Max.y;
  const Extended dy = P1.y - P0.y;
  const Extended x = IsNull(dy) ? P0.x : P0.x + (P1.x - P0.x) * (y - P0.y) / dy;
  return TVektor{x, y, 0};
}

void TKontur::PlaceBridge(const TVektor& A, const TVektor& B, Integer Edge, TElement* Before,
                          TElement* After) {
  auto G = TGerade::Init(A, B, clNone, psSolid);
  G->Tag = -Edge;
  TElement* g = G.release();
  if (Before)
    PlaceBefore(g, Before);
  else
    PlaceAfter(g, After);
}

TElement* TKontur::ClipEnter(TElement* E, const TVektor& C, Integer Edge, bool& Restart) {
  // The head has no predecessor to bridge from: it goes to the end, where
  // the chain's last element precedes it. The count keeps a set of loose
  // entering elements from circling for ever.
  if (E == Head() && FHeadMoves < Size()) {
    ++FHeadMoves;
    Remove(E);
    Append(E);
    Restart = true;
    return nullptr;
  }
  TElement* prev = E->Prev();
  E->CutTo(C, true);
  if (prev)
    PlaceBridge(prev->P1(), C, Edge, E, nullptr);
  else
    BridgeFromTail(C, Edge);
  return E->Next();
}

bool TKontur::OnEdge(const TVektor& P, Integer Edge) const {
  switch (Edge) {
    case 1: return std::fabs(P.x - FClipRect.Min.x) < Eps;
    case 2: return std::fabs(P.y - FClipRect.Min.y) < Eps;
    case 3: return std::fabs(P.x - FClipRect.Max.x) < Eps;
    default: return std::fabs(P.y - FClipRect.Max.y) < Eps;
  }
}

void TKontur::BridgeFromTail(const TVektor& C, Integer Edge) {
  // An entering head that cannot go to the end (it is the only element
  // left, or every element enters) closes the gap from the tail when the
  // tail leaves through the same edge.
  TElement* t = Tail();
  if (t && OnEdge(t->P1(), Edge) && !Match(t->P1(), C)) PlaceBridge(t->P1(), C, Edge, nullptr, t);
}

TElement* TKontur::ClipLine(TElement* E, Integer Edge, bool& Restart) {
  const bool in0 = ClipInside(E->P0(), Edge), in1 = ClipInside(E->P1(), Edge);
  TElement* next = E->Next();
  if (in0 && in1) return next;
  if (in0) {
    E->CutTo(ClipLinePoint(E->P0(), E->P1(), Edge), false);
    return next;
  }
  if (in1) return ClipEnter(E, ClipLinePoint(E->P0(), E->P1(), Edge), Edge, Restart);
  Delete(E);
  return next;
}

bool TKontur::ClipArcKeepsMiddle(const TVektor& L1, const TVektor& L2, const TVektor& PM,
                                 Extended, Extended Sweep, const TVektor& C1,
                                 const TVektor& C2) const {
  if (Match(C1, C2)) return false;
  // The middle of the part between the crossings, tested against the edge
  // line whose left side is inside.
  const Extended s = GetArc(C1, C2, PM, Sweep < 0);
  const TVektor mid = DrehVektor(s / 2, C1, PM);
  const Extended cross = (L2.x - L1.x) * (mid.y - L1.y) - (L2.y - L1.y) * (mid.x - L1.x);
  return cross > 0;
}

namespace {

// A circle that is cut becomes a plain arc of the same geometry.
TBogen* AsCuttableArc(TKontur& K, TBogen* A) {
  if (!dynamic_cast<TKreis*>(A)) return A;
  auto B = std::make_unique<TBogen>();
  B->Assign(A);
  TBogen* b = B.release();
  K.PlaceAfter(b, A);
  K.Delete(A);
  return b;
}

}  // namespace

TElement* TKontur::ClipArc(TElement* E, Integer Edge, bool& Restart) {
  auto* A = static_cast<TBogen*>(E);
  const TVektor m = A->PM();
  const Extended R2 = 2 * A->Radius();
  TVektor L1, L2;
  switch (Edge) {
    case 1:
      L1 = TVektor{FClipRect.Min.x, m.y + R2, m.z};
      L2 = TVektor{FClipRect.Min.x, m.y - R2, m.z};
      break;
    case 2:
      L1 = TVektor{m.x - R2, FClipRect.Min.y, m.z};
      L2 = TVektor{m.x + R2, FClipRect.Min.y, m.z};
      break;
    case 3:
      L1 = TVektor{FClipRect.Max.x, m.y - R2, m.z};
      L2 = TVektor{FClipRect.Max.x, m.y + R2, m.z};
      break;
    default:
      L1 = TVektor{m.x + R2, FClipRect.Max.y, m.z};
      L2 = TVektor{m.x - R2, FClipRect.Max.y, m.z};
      break;
  }
  auto line = TGerade::Init(L1, L2, clNone, psSolid);
  TVektor S1, S2;
  Integer n = A->SchnittReal(line.get(), S1, S2, false);
  if (n < 0) n = 0;
  const bool in0 = ClipInside(A->P0(), Edge), in1 = ClipInside(A->P1(), Edge);
  TElement* next = A->Next();

  if (n == 0) {
    if (!(in0 && in1)) Delete(A);
    return next;
  }
  if (n == 1) {
    if (in0 && in1) return next;
    if (in0) {
      A = AsCuttableArc(*this, A);
      A->CutTo(S1, false);
      return A->Next();
    }
    if (in1) {
      if (A == Head() && FHeadMoves < Size()) return ClipEnter(A, S1, Edge, Restart);
      return ClipEnter(AsCuttableArc(*this, A), S1, Edge, Restart);
    }
    Delete(A);
    return next;
  }

  const bool cw = A->Phi() < 0;
  TVektor C1 = S1, C2 = S2;
  if (std::fabs(GetArc(A->P0(), C2, m, cw)) < std::fabs(GetArc(A->P0(), C1, m, cw)))
    std::swap(C1, C2);
  const Extended sweepC2 = GetArc(A->P0(), C2, m, cw);
  if (ClipArcKeepsMiddle(L1, L2, m, A->Radius(), sweepC2, C1, C2)) {
    // A full circle closes its own kept piece; it needs no neighbour.
    const bool selfClosed = std::fabs(A->Phi()) > Pi && Match(A->P0(), A->P1());
    if (selfClosed) {
      A = AsCuttableArc(*this, A);
      A->CutTo(C1, true);
      A->CutTo(C2, false);
      PlaceBridge(C2, C1, Edge, nullptr, A);
      return A->Next()->Next();
    }
    if (A == Head() && FHeadMoves < Size()) {
      ++FHeadMoves;
      Remove(A);
      Append(A);
      Restart = true;
      return nullptr;
    }
    TElement* prev = A->Prev();
    A = AsCuttableArc(*this, A);
    A->CutTo(C1, true);
    A->CutTo(C2, false);
    // The gap before the kept middle is bridged along the edge, as for a
    // line that enters the window.
    if (prev)
      PlaceBridge(prev->P1(), C1, Edge, A, nullptr);
    else
      BridgeFromTail(C1, Edge);
    return A->Next();
  }

  A = AsCuttableArc(*this, A);
  TElement* last = A;
  if (!Match(C2, A->P1())) {
    std::unique_ptr<TRefNode> node = A->Create();
    auto* copy = static_cast<TBogen*>(node.release());
    copy->Assign(A);
    copy->CutTo(C2, true);
    PlaceAfter(copy, A);
    last = copy;
  }
  if (!Match(C1, C2)) {
    PlaceBridge(C1, C2, Edge, nullptr, A);
    if (last == A) last = A->Next();
  }
  TElement* after = last->Next();
  if (Match(C1, A->P0()))
    Delete(A);
  else
    A->CutTo(C1, false);
  return after;
}

bool TKontur::ClipToWindow(const TFRect& R) {
  FClipRect = R;
  for (Integer edge = 1; edge <= 4; ++edge) {
    FHeadMoves = 0;
    TElement* e = Head();
    while (e) {
      bool restart = false;
      TElement* next =
          dynamic_cast<TBogen*>(e) ? ClipArc(e, edge, restart) : ClipLine(e, edge, restart);
      e = restart ? Head() : next;
    }
  }
  FSortiert = false;
  GetTopology();
  ClearZeroLength();
  return Size() > 0;
}

// ============================================================ registration

void RegisterKonturClasses() {
  RegisterClass("TKontur", [] { return std::make_unique<TKontur>(); });
  RegisterClass("TGerade", [] { return std::make_unique<TGerade>(); });
  RegisterClass("TBogen", [] { return std::make_unique<TBogen>(); });
  RegisterClass("TKreis", [] { return std::make_unique<TKreis>(); });
  RegisterClass("TPolyline", [] { return std::make_unique<TPolyline>(); });
  RegisterClass("TPunkt", [] { return std::make_unique<TPunkt>(); });
}

}  // namespace kl
