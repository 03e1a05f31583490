#include "items/Typedisp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "geometry/Realwrld.h"
#include "items/TypeBase.h"

namespace kl {

namespace {

constexpr Extended kFar = std::numeric_limits<Extended>::max();
// Pieces of a drawn or filled ellipse (one per 5 degrees).
constexpr int kEllipsePieces = 72;

[[noreturn]] void NotOverridden() { throw Exception("method must be overriden"); }

// Two lines never meeting is a message the user reads; for circles and
// ellipses the key itself is shown.
[[noreturn]] void NoLineIntersection() { throw ENoIntersection(TextLookup("no_intersection")); }
[[noreturn]] void NoCurveIntersection() { throw ENoIntersection("no_intersection"); }
[[noreturn]] void NoTangent() { throw ENoTangentPossible(TextLookup("no_tangent_possible")); }

// 0 inside R, else the distance to its border.
Extended DistToRect(const TFRect& R, const TVektor& P) {
  const Extended dx = std::max({R.Min.x - P.x, Null, P.x - R.Max.x});
  const Extended dy = std::max({R.Min.y - P.y, Null, P.y - R.Max.y});
  return std::hypot(dx, dy);
}

TFRect ViewRect(const TVektor& P1, const TVektor& P2) {
  TFRect R = MakeFRect(ViewProjection(P1), ViewProjection(P2));
  NormalizeFRect(R);
  return R;
}

TVektor EllipsePoint(const TVektor& C, const TVektor& A, const TVektor& B, Extended T) {
  Extended S, Co;
  SinCos(T, S, Co);
  return TVektor{C.x + Co * A.x + S * B.x, C.y + Co * A.y + S * B.y, 0};
}

std::vector<TVektor> EllipsePolygon(const TVektor& C, const TVektor& A, const TVektor& B) {
  std::vector<TVektor> Pts(kEllipsePieces);
  for (int i = 0; i < kEllipsePieces; ++i)
    Pts[static_cast<std::size_t>(i)] = EllipsePoint(C, A, B, Pi2 * i / kEllipsePieces);
  return Pts;
}

// The parameter of P on the ellipse about C with the axes A, B.
Extended EllipseParam(const TVektor& P, const TVektor& C, const TVektor& A, const TVektor& B) {
  Extended S, T;
  if (!BaseCoordinates(SubVektor(P, C), A, B, S, T)) return 0;
  return std::atan2(T, S);
}

Extended Cross(const TVektor& A, const TVektor& B) { return A.x * B.y - A.y * B.x; }

// Tangent points from P to an ellipse; an ellipse without extent has none.
bool EllipseTangents(const TVektor& P, const TVektor& C, const TVektor& A, const TVektor& B,
                     TVektor (&T)[2]) {
  try {
    return TangenteEllipse(P, C, A, B, T[0], T[1]);
  } catch (const EMathError&) {
    return false;
  }
}

// Of N points the one nearest Ref.
bool ChooseNearest(Integer N, std::span<const TVektor> S, const TVektor& Ref, TVektor& P) {
  if (N <= 0) return false;
  const std::size_t Count = std::min<std::size_t>(static_cast<std::size_t>(N), S.size());
  P = NearestPointArr(Ref, S.first(Count));
  return true;
}

Extended MinSegmentDistance(const TVektor& P, std::span<const TVektor> Pts, bool Closed) {
  if (Pts.empty()) return -1;
  if (Pts.size() == 1) return Abstand(P, Pts[0]);
  Extended Best = kFar;
  const std::size_t N = Pts.size();
  for (std::size_t i = 0; i + 1 < N; ++i) Best = std::min(Best, DistLine(P, Pts[i], Pts[i + 1]));
  if (Closed) Best = std::min(Best, DistLine(P, Pts[N - 1], Pts[0]));
  return Best;
}

TColor ElementColor(Integer C) { return C == -1 ? clNone : C; }

Integer PenWidth(Integer Width) { return std::max(1, std::abs(Width)); }

}  // namespace

bool IsFaceInView(Integer Face) {
  return AllFacesView || Face == 0 || Face == 2 || Face == 3;
}

bool IsFaceShown(Integer Face) { return SystemRec.Transparent || IsFaceInView(Face); }

Integer FaceLineAttr(Integer Face) { return IsFaceInView(Face) ? 0 : -1; }

TVektor ViewProjection(const TVektor& V) {
  return AllFacesView ? TVektor{V.x, V.y, 0} : Projection(V);
}

Extended PickTolerance(const TRealWorld& World) { return SystemRec.Fang * World.InvScale(); }

// ============================================================== TDispBase

TDispBase::TDispBase() : TChangingObject(nullptr) {}
TDispBase::~TDispBase() = default;

TColor TDispBase::GetColor(TColor C) {
  if (HasError) return ColorRec.Errors;
  if (GetSelected()) return ColorRec.Selected;
  if (GetDisabled()) return ColorRec.Disabled;
  return C == -1 ? 0 : C;
}

bool TDispBase::GetDisabled() { return false; }
Integer TDispBase::GetError() { return Error; }
bool TDispBase::GetSelected() { return Selected != 0; }

void TDispBase::SetBrush(TRealWorld& World, TColor PenColor) {
  TBrush& B = World.GetBrush();
  if (FillColor < 0) {
    B.Style = bsClear;
    return;
  }
  B.Style = bsSolid;
  // A fill that matches the pen follows the state colour.
  B.Color = FillColor == Color && PenColor != Color ? PenColor : FillColor;
}

void TDispBase::SetSelected(bool Flag) { Selected = Flag ? 1 : 0; }

bool TDispBase::CheckPosition(TRealWorld& World, Integer X, Integer Y) {
  const Extended D = GetDistance(World.ScreenToWorld(TPoint{X, Y}));
  return D >= 0 && D <= PickTolerance(World);
}

TVektor TDispBase::GetCenter() { NotOverridden(); }
Extended TDispBase::GetDistance(const TVektor&) { return -1; }
TVektor TDispBase::GetEndPoint() { return EndPoint; }
void TDispBase::GetIntersect(TDispBase*, TVektor&) { NotOverridden(); }
void TDispBase::GetLot(const TVektor&, TVektor&) { NotOverridden(); }
void TDispBase::GetTangent(const TVektor&, TVektor&) { NotOverridden(); }
Extended TDispBase::GetTangentenWinkel(const TVektor&) { NotOverridden(); }

bool TDispBase::PickDisp(const TVektor& P, Extended& Best) {
  const Extended D = GetDistance(P);
  if (D < 0 || D >= Best) return false;
  LastPick = P;
  Best = D;
  return true;
}

void TDispBase::Print(TRealWorld& World) { Draw(World); }

TColor TDispBase::StateColor(TRealWorld& World) {
  return World.OverrideColor() != clNone ? World.OverrideColor() : GetColor(Color);
}

void TDispBase::SetPen(TRealWorld& World, TColor C, TPenStyle Style, Integer Width) {
  TPen& Pen = World.GetPen();
  Pen.Color = C;
  Pen.Style = Style;
  Pen.Width = Width;
  Pen.Mode = pmCopy;
}

void TDispBase::ClearBrush(TRealWorld& World) { World.GetBrush().Style = bsClear; }

// ============================================================ TDispOrigin

TDispOrigin::TDispOrigin(const TVektor& APos, Integer ASide) : P(ViewProjection(APos)) {
  Side = ASide;
  Color = ASide != 0 ? clGray : clBlack;
  FillColor = Color;
}

void TDispOrigin::Draw(TRealWorld& World) {
  const TColor C = StateColor(World);
  const Extended R = 5 * World.InvScale();
  const Extended Arm = 6 * World.InvScale();
  SetPen(World, C);
  ClearBrush(World);
  World.Circle(P, R);
  SetBrush(World, C);
  for (Extended A0 : {Null, Pi}) {
    std::vector<TVektor> Pie{P};
    for (int i = 0; i <= 6; ++i) Pie.push_back(AddPolar(P, R, A0 + Pi05 * i / 6));
    World.Polygon(Pie);
  }
  World.Line(Vektor(P.x - Arm, P.y), Vektor(P.x + Arm, P.y));
  World.Line(Vektor(P.x, P.y - Arm), Vektor(P.x, P.y + Arm));
}

// ============================================================== TDispPick

TDispPick::TDispPick(const TVektor& APos, Integer ASide, Integer Number) : P(ViewProjection(APos)) {
  Side = ASide;
  Kennung = Number;
}

void TDispPick::Draw(TRealWorld& World) {
  if (!GetSelected()) return;
  SetPen(World, ColorRec.Selected);
  TBrush& B = World.GetBrush();
  B.Style = bsSolid;
  B.Color = ColorRec.PanelTop;
  World.DrawMarker(P);
}

bool TDispPick::CheckPosition(TRealWorld& World, Integer X, Integer Y) {
  TPoint S;
  if (!World.WorldToScreen(P, S)) return false;
  return std::hypot(Extended(X - S.X), Extended(Y - S.Y)) <= SystemRec.Fang + 1;
}

// ============================================================== TDispRect

TDispRect::TDispRect(Integer ASide, const TVektor& P1, const TVektor& P2, Integer AColor,
                     Integer AFillColor)
    : R(ViewRect(P1, P2)) {
  Side = ASide;
  Color = AColor;
  FillColor = AFillColor;
}

void TDispRect::Draw(TRealWorld& World) {
  const TColor C = StateColor(World);
  SetPen(World, C, OwnStyle());
  SetBrush(World, C);
  World.Rectangle(R);
}

Extended TDispRect::GetDistance(const TVektor& P) { return DistToRect(R, P); }

// ============================================================ TDispGruppe

TDispGruppe::TDispGruppe(Integer ASide, const TVektor& P1, const TVektor& P2)
    : TDispRect(ASide, P1, P2, -1, -1) {}

void TDispGruppe::Draw(TRealWorld& World) {
  if (!GetSelected()) return;
  SetPen(World, ColorRec.Selected, psDash);
  ClearBrush(World);
  World.Rectangle(R);
}

Extended TDispGruppe::GetDistance(const TVektor&) { return -1; }

// ============================================================= TDispPanel

TDispPanel::TDispPanel(Extended ADX, Extended ADY, Extended ADZ)
    : TDispRect(0, NullVektor, Vektor(ADX, ADY), ColorRec.PanelFrame, ColorRec.PanelTop),
      DX(ADX), DY(ADY), DZ(ADZ) {}

void TDispPanel::Draw(TRealWorld& World) {
  const TColor C = StateColor(World);
  SetPen(World, C);
  SetBrush(World, C);
  World.Rectangle(R);
  // Seen from above the panel shows no side faces.
  if (DZ <= 0 || AllFacesView) return;
  auto V = [](Extended X, Extended Y, Extended Z) { return ViewProjection(Vektor(X, Y, Z)); };
  TBrush& B = World.GetBrush();
  if (SystemRec.Transparent) {
    B.Style = bsClear;
  } else {
    B.Style = bsSolid;
    B.Color = ColorRec.PanelSide;
  }
  const TVektor Front[4] = {V(0, 0, 0), V(DX, 0, 0), V(DX, 0, DZ), V(0, 0, DZ)};
  const TVektor Right[4] = {V(DX, 0, 0), V(DX, DY, 0), V(DX, DY, DZ), V(DX, 0, DZ)};
  World.Polygon(Front);
  World.Polygon(Right);
  if (!SystemRec.Transparent) return;
  SetPen(World, clGray, psDot);
  World.Line(V(0, 0, DZ), V(0, DY, DZ));
  World.Line(V(0, DY, DZ), V(DX, DY, DZ));
  World.Line(V(0, DY, 0), V(0, DY, DZ));
}

Extended TDispPanel::GetDistance(const TVektor&) { return -1; }

// ===================================================== TDispKonturElement

bool TDispKonturElement::PickDisp(const TVektor& P, Extended& Best) {
  if (!TDispItem::PickDisp(P, Best)) return false;
  EndPoint = NearestPoint(GetP1(), GetP2(), P);
  return true;
}

// ============================================================== TDispLine

TDispLine::TDispLine(Integer ASide, Integer AColor, Integer AWidth, const TVektor& AF1,
                     const TVektor& AF2, const TVektor& AP1, const TVektor& AP2)
    : Width(AWidth), P1(ViewProjection(AP1)), P2(ViewProjection(AP2)), F1(ViewProjection(AF1)),
      F2(ViewProjection(AF2)) {
  Side = ASide;
  Color = AColor;
}

void TDispLine::Draw(TRealWorld& World) {
  const TColor C = StateColor(World);
  if (SystemRec.Transparent) {
    SetPen(World, C, psDash);
    World.Line(F1, F2);
    World.Line(F1, P1);
    World.Line(F2, P2);
  }
  SetPen(World, C, Width < 0 ? psDash : OwnStyle(), PenWidth(Width));
  World.Line(P1, P2);
}

TVektor TDispLine::GetCenter() { return MidPoint(P1, P2); }

Extended TDispLine::GetDistance(const TVektor& P) { return DistLine(P, P1, P2); }

void TDispLine::GetIntersect(TDispBase* Other, TVektor& P) {
  if (auto* L = dynamic_cast<TDispLine*>(Other)) {
    TVektor S;
    if (Schnitt_SS_Prim(P1, P2, L->P1, L->P2, S) != 1) NoLineIntersection();
    P = S;
  } else if (auto* C = dynamic_cast<TDispCir*>(Other)) {
    if (!C->CutLine(P1, P2, LastPick, P)) NoCurveIntersection();
  } else if (auto* E = dynamic_cast<TDispEllArc*>(Other)) {
    if (!E->CutLine(P1, P2, LastPick, P)) NoCurveIntersection();
  } else if (Other) {
    Other->GetIntersect(this, P);
  } else {
    NoLineIntersection();
  }
}

void TDispLine::GetLot(const TVektor& P, TVektor& R) {
  Extended A, B, C;
  R = Vektor2Ger(P1, P2, A, B, C) ? P1 : LotpunktGerade(P, A, B, C);
}

void TDispLine::GetTangent(const TVektor&, TVektor&) { NoTangent(); }

Extended TDispLine::GetTangentenWinkel(const TVektor& P) {
  const Extended A = GetAngle(P1, P2);
  return Abstand(P, P2) < Abstand(P, P1) ? GetProperPhi(A + Pi) : A;
}

std::unique_ptr<TElement> TDispLine::GetKonturElement() {
  return TGerade::Init(P1, P2, ElementColor(Color), psSolid);
}

// =============================================================== TDispCir

TDispCir::TDispCir(Integer ASide, Integer AFillColor, Integer AColor, Extended AAngle1,
                   Extended AAngle2, Extended ARadius, const TVektor& ACentre)
    : Angle1(AAngle1), Angle2(AAngle2), Radius(ARadius), Centre(ViewProjection(ACentre)) {
  Side = ASide;
  Color = AColor;
  FillColor = AFillColor;
  TVektor U{1, 0, 0}, V{0, 1, 0};
  GetConjugates(ASide, U, V);
  FAxisA = ViewProjection(MultVektor(ARadius, U));
  FAxisB = ViewProjection(MultVektor(ARadius, V));
}

void TDispCir::Draw(TRealWorld& World) {
  const TColor C = StateColor(World);
  SetPen(World, C, OwnStyle());
  SetBrush(World, C);
  DrawOutline(World, Centre);
}

void TDispCir::DrawOutline(TRealWorld& World, const TVektor& C) {
  if (IsRound()) {
    World.Circle(C, Radius);
  } else if (World.GetBrush().Style != bsClear) {
    const std::vector<TVektor> Pts = EllipsePolygon(C, FAxisA, FAxisB);
    World.Polygon(Pts);
  } else {
    World.EllipseAxes(C, FAxisA, FAxisB);
  }
}

TVektor TDispCir::OutlinePoint(const TVektor& C, Extended T) const {
  return EllipsePoint(C, FAxisA, FAxisB, T);
}

bool TDispCir::SilhouetteParam(const TVektor& Dir, Extended& T0) const {
  if (AbsVektor(Dir) < 1e-9L) return false;
  // The tangent -sin t·A + cos t·B runs along Dir.
  T0 = std::atan2(Cross(FAxisB, Dir), Cross(FAxisA, Dir));
  return true;
}

bool TDispCir::SideLines(const TVektor& Dir, TVektor& S1, TVektor& S2) const {
  Extended T0;
  if (!SilhouetteParam(Dir, T0)) return false;
  S1 = OutlinePoint(Centre, T0);
  S2 = OutlinePoint(Centre, T0 + Pi);
  return true;
}

Extended TDispCir::DistOutline(const TVektor& P, const TVektor& C) const {
  if (Radius <= 0) return Abstand(P, C);
  if (IsRound()) return std::fabs(Abstand(P, C) - Radius);
  TVektor Q;
  return DistEllipse(P, C, FAxisA, FAxisB, Q);
}

Extended TDispCir::DistInside(const TVektor& P, const TVektor& C) const {
  if (Radius <= 0) return Abstand(P, C);
  if (IsRound()) return std::max(Null, Abstand(P, C) - Radius);
  return InEllipse(P, C, FAxisA, FAxisB, 0) ? 0 : DistOutline(P, C);
}

Extended TDispCir::GetDistance(const TVektor& P) { return DistOutline(P, Centre); }

bool TDispCir::CutLine(const TVektor& L1, const TVektor& L2, const TVektor& Ref,
                       TVektor& P) const {
  TVektor S[2];
  const Integer N = IsRound() ? Schnitt_SB_Prim(L1, L2, Centre, Radius, S[0], S[1])
                              : Schnitt_ES_Prim(Centre, FAxisA, FAxisB, L1, L2, S[0], S[1]);
  return ChooseNearest(N, S, Ref, P);
}

bool TDispCir::CutCircle(const TDispCir& O, const TVektor& Ref, TVektor& P) const {
  if (IsRound() && O.IsRound()) {
    TVektor S[2];
    return ChooseNearest(Schnitt_BB_Prim(Centre, O.Centre, Radius, O.Radius, S[0], S[1]), S, Ref,
                         P);
  }
  std::array<TVektor, 4> S;
  Integer N;
  if (O.IsRound())
    N = Schnitt_EB_Prim(Centre, FAxisA, FAxisB, O.Centre, O.Radius, S);
  else if (IsRound())
    N = Schnitt_EB_Prim(O.Centre, O.FAxisA, O.FAxisB, Centre, Radius, S);
  else
    return false;
  return ChooseNearest(N, S, Ref, P);
}

namespace {

// The cut of a circle or an elliptical arc with Other nearest the curve's
// last pick; an object that is neither a line nor a curve answers itself.
template <class TCurve>
void CurveIntersect(TCurve& Self, TDispBase* Other, TVektor& P) {
  bool Found = false;
  if (auto* L = dynamic_cast<TDispLine*>(Other)) {
    Found = Self.CutLine(L->P1, L->P2, Self.LastPick, P);
  } else if (auto* C = dynamic_cast<TDispCir*>(Other)) {
    Found = Self.CutCircle(*C, Self.LastPick, P);
  } else if (auto* E = dynamic_cast<TDispEllArc*>(Other)) {
    // Two elliptical arcs are not cut.
    if constexpr (std::is_base_of_v<TDispCir, TCurve>) Found = E->CutCircle(Self, Self.LastPick, P);
  } else if (Other) {
    Other->GetIntersect(&Self, P);
    return;
  }
  if (!Found) NoCurveIntersection();
}

}  // namespace

void TDispCir::GetIntersect(TDispBase* Other, TVektor& P) { CurveIntersect(*this, Other, P); }

void TDispCir::GetLot(const TVektor& P, TVektor& R) {
  R = IsRound() ? LotpunktKreis(P, Centre, Radius) : LotpunktEllipse(P, Centre, FAxisA, FAxisB);
}

void TDispCir::GetTangent(const TVektor& P, TVektor& R) {
  TVektor T[2];
  const bool Ok = IsRound() ? TangenteKreis(P, Centre, Radius, T[0], T[1])
                            : EllipseTangents(P, Centre, FAxisA, FAxisB, T);
  if (!Ok) NoTangent();
  R = NearestPoint(T[0], T[1], LastPick);
}

Extended TDispCir::GetTangentenWinkel(const TVektor& P) {
  if (IsRound()) return GetProperPhi(GetAngle(Centre, P) + Pi05);
  const Extended T = EllipseParam(LotpunktEllipse(P, Centre, FAxisA, FAxisB), Centre, FAxisA,
                                  FAxisB);
  Extended S, C;
  SinCos(T, S, C);
  return VektorWinkel(Vektor(-S * FAxisA.x + C * FAxisB.x, -S * FAxisA.y + C * FAxisB.y));
}

TVektor TDispCir::GetP1() { return AddVektor(Centre, FAxisA); }

std::unique_ptr<TElement> TDispCir::GetKonturElement() {
  return TKreis::CreateRadius(Centre, Radius, ElementColor(Color), psSolid);
}

// =============================================================== TDispArc

TDispArc::TDispArc(Integer ASide, Integer AColor, Integer AWidth, Integer ATurns,
                   Extended ASweep, const TVektor& AStart, const TVektor& ACentre,
                   const TVektor& APStart, const TVektor& APCentre)
    : TDispCir(ASide, -1, AColor, 0, 0, Abstand(ViewProjection(APStart), ViewProjection(APCentre)),
               APCentre),
      Width(AWidth), Turns(ATurns), Sweep(ASweep), PStart(ViewProjection(APStart)),
      FStart(ViewProjection(AStart)), FCentre(ViewProjection(ACentre)) {
  PEnd = DrehVektor(Sweep, PStart, Centre);
  FEnd = DrehVektor(Sweep, FStart, FCentre);
  Phi1 = std::atan2(PStart.y - Centre.y, PStart.x - Centre.x);
  Phi2 = Phi1 + Sweep;
}

void TDispArc::Draw(TRealWorld& World) {
  const TColor C = StateColor(World);
  const bool Full = Turns > 0;
  ClearBrush(World);
  if (SystemRec.Transparent) {
    SetPen(World, C, psDash);
    if (Full)
      World.Circle(FCentre, Abstand(FStart, FCentre));
    else
      World.Arc(FCentre, FStart, Sweep);
    World.Line(FStart, PStart);
    World.Line(FEnd, PEnd);
  }
  SetPen(World, C, Width < 0 ? psDash : OwnStyle(), PenWidth(Width));
  if (Full)
    World.Circle(Centre, Radius);
  else
    World.Arc(Centre, PStart, Sweep);
}

Extended TDispArc::GetDistance(const TVektor& P) {
  if (Turns > 0) return std::fabs(Abstand(P, Centre) - Radius);
  return DistArc(P, Centre, PStart, Sweep);
}

Extended TDispArc::GetTangentenWinkel(const TVektor& P) {
  return GetProperPhi(GetAngle(Centre, P) + (Sweep < 0 ? -Pi05 : Pi05));
}

std::unique_ptr<TElement> TDispArc::GetKonturElement() {
  return TBogen::Init(Centre, PStart, Sweep, ElementColor(Color), psSolid);
}

// ============================================================ TDispEllArc

TDispEllArc::TDispEllArc(Integer ASide, Integer AColor, Integer AWidth, const TVektor& AF1,
                         const TVektor& AF2, const TVektor& AFC, const TVektor& AP1,
                         const TVektor& AP2, const TVektor& AC, const TVektor& AA,
                         const TVektor& AB)
    : Width(AWidth), P1(ViewProjection(AP1)), P2(ViewProjection(AP2)), C(ViewProjection(AC)),
      A(ViewProjection(AA)), B(ViewProjection(AB)), F1(ViewProjection(AF1)), F2(ViewProjection(AF2)),
      FC(ViewProjection(AFC)) {
  Side = ASide;
  Color = AColor;
}

void TDispEllArc::Params(Extended& T1, Extended& T2) const {
  T1 = EllipseParam(P1, C, A, B);
  T2 = EllipseParam(P2, C, A, B);
  if (T2 <= T1) T2 += Pi2;
}

void TDispEllArc::Draw(TRealWorld& World) {
  const TColor Col = StateColor(World);
  ClearBrush(World);
  if (SystemRec.Transparent) {
    SetPen(World, Col, psDash);
    World.ArcPoints(FC, A, B, F1, F2, false);
    World.Line(F1, P1);
    World.Line(F2, P2);
  }
  SetPen(World, Col, Width < 0 ? psDash : OwnStyle(), PenWidth(Width));
  World.ArcPoints(C, A, B, P1, P2, false);
}

Extended TDispEllArc::GetDistance(const TVektor& P) {
  const Extended Ends = std::min(Abstand(P, P1), Abstand(P, P2));
  TVektor Q;
  Extended D;
  try {
    D = DistEllipse(P, C, A, B, Q);
  } catch (const EMathError&) {
    return Ends;  // an ellipse without extent
  }
  Extended T1, T2;
  Params(T1, T2);
  Extended T = EllipseParam(Q, C, A, B);
  while (T < T1) T += Pi2;
  return T <= T2 ? D : Ends;
}

bool TDispEllArc::CutLine(const TVektor& L1, const TVektor& L2, const TVektor& Ref,
                          TVektor& P) const {
  TVektor S[2];
  return ChooseNearest(Schnitt_ES_Prim(C, A, B, L1, L2, S[0], S[1]), S, Ref, P);
}

bool TDispEllArc::CutCircle(const TDispCir& O, const TVektor& Ref, TVektor& P) const {
  if (!O.IsRound()) return false;
  std::array<TVektor, 4> S;
  return ChooseNearest(Schnitt_EB_Prim(C, A, B, O.Centre, O.Radius, S), S, Ref, P);
}

void TDispEllArc::GetIntersect(TDispBase* Other, TVektor& P) { CurveIntersect(*this, Other, P); }

void TDispEllArc::GetTangent(const TVektor& P, TVektor& R) {
  TVektor T[2];
  if (!EllipseTangents(P, C, A, B, T)) NoTangent();
  R = NearestPoint(T[0], T[1], LastPick);
}

std::unique_ptr<TElement> TDispEllArc::GetKonturElement() {
  Extended T1, T2;
  Params(T1, T2);
  const int N = std::max(10, static_cast<int>(std::lround(static_cast<double>((T2 - T1) * 60 / Pi))));
  std::vector<TVektor> Pts;
  Pts.reserve(static_cast<std::size_t>(N) + 1);
  Pts.push_back(P1);
  for (int i = 1; i < N; ++i) Pts.push_back(EllipsePoint(C, A, B, T1 + (T2 - T1) * i / N));
  Pts.push_back(P2);
  return TPolyline::Init(Pts, ElementColor(Color), psSolid);
}

// ============================================================== TDispVert

TDispVert::TDispVert(Integer ASide, const TVektor& ACentre, Extended ARadius, Extended ADepth,
                     Integer AColor, Integer AFillColor)
    : TDispCir(ASide, AFillColor, AColor, 0, 0, ARadius, ACentre), Depth(ADepth) {}

void TDispVert::Draw(TRealWorld& World) {
  const TColor C = StateColor(World);
  if (SystemRec.Transparent) {
    const TVektor Dir = ViewProjection(SideAddDepth(Side, NullVektor, Depth));
    SetPen(World, C, psDot);
    TBrush& B = World.GetBrush();
    B.Style = bsBDiagonal;
    B.Color = C;
    DrawOutline(World, AddVektor(Centre, Dir));
    TVektor S1, S2;
    if (SideLines(Dir, S1, S2)) {
      World.Line(S1, AddVektor(S1, Dir));
      World.Line(S2, AddVektor(S2, Dir));
    }
  }
  SetPen(World, C, OwnStyle());
  SetBrush(World, C);
  DrawOutline(World, Centre);
}

Extended TDispVert::GetDistance(const TVektor& P) { return DistInside(P, Centre); }

// ============================================================== TDispHori

namespace {
// The side face a horizontal drilling of kind 0..3 enters from.
Integer HoriFace(Integer Kind) {
  static const Integer Faces[4] = {1, 4, 2, 3};
  return Kind >= 0 && Kind <= 3 ? Faces[Kind] : 1;
}
}  // namespace

TDispHori::TDispHori(Integer AKind, const TVektor& P1, const TVektor& P2, const TVektor& AMouth,
                     Extended ARadius)
    : TDispRect(HoriFace(AKind), P1, P2, ColorRec.Horizontal, -1), Kind(AKind),
      Mouth(ViewProjection(AMouth)), Radius(ARadius) {}

void TDispHori::Draw(TRealWorld& World) {
  const TColor C = StateColor(World);
  SetPen(World, C, psDash);
  ClearBrush(World);
  World.Rectangle(R);
  if (Kind != 2 && Kind != 3) return;
  TVektor U{1, 0, 0}, V{0, 0, 1};
  GetConjugates(Side, U, V);
  SetPen(World, C);
  TBrush& B = World.GetBrush();
  B.Style = bsSolid;
  B.Color = C;
  const std::vector<TVektor> Pts = EllipsePolygon(Mouth, ViewProjection(MultVektor(Radius, U)),
                                                  ViewProjection(MultVektor(Radius, V)));
  World.Polygon(Pts);
}

// ========================================================== TDispCylinder

TDispCylinder::TDispCylinder(Integer ASide, Integer AFillColor, Integer AColor, Extended AAngle,
                             Extended ARotation, Extended ARadius, Extended ALength,
                             const TVektor& ACentre)
    : TDispCir(ASide, AFillColor, AColor, AAngle, ARotation, ARadius, ACentre), Length(ALength) {
  TVektor U{1, 0, 0}, V{0, 1, 0};
  GetConjugates(ASide, U, V);
  Extended S, C;
  SinCos(AAngle, S, C);
  const TVektor Dir = AddVektor(MultVektor(C, U), MultVektor(S, V));
  Extended SR, CR;
  SinCos(ARotation * GradPi, SR, CR);
  const TVektor N = VektorFromFace(ASide, Vektor(0, 0, -1));
  FAxis = ViewProjection(MultVektor(ALength, AddVektor(MultVektor(CR, N), MultVektor(SR, Dir))));
  FDir = ViewProjection(MultVektor(ARadius, Dir));
  // Picking asks for the side lines over and over: keep them.
  FHasSides = SilhouetteParam(FAxis, FT0);
  if (FHasSides) {
    FS1 = OutlinePoint(Centre, FT0);
    FS2 = OutlinePoint(Centre, FT0 + Pi);
  }
}

void TDispCylinder::Draw(TRealWorld& World) {
  const TColor C = StateColor(World);
  const bool Transparent = SystemRec.Transparent;
  const TVektor Bottom = AddVektor(Centre, FAxis);
  if (Transparent) {
    SetPen(World, C, psDot);
    TBrush& B = World.GetBrush();
    B.Style = bsBDiagonal;
    B.Color = C;
    DrawOutline(World, Bottom);
  } else {
    SetPen(World, C, OwnStyle());
    ClearBrush(World);
    if (FHasSides) {
      // The half of the bottom that lies beyond the top.
      Extended From = FT0;
      if (SkalarProdukt(SubVektor(OutlinePoint(Centre, FT0 + Pi05), Centre), FAxis) < 0) From += Pi;
      World.ArcPoints(Bottom, FAxisA, FAxisB, OutlinePoint(Bottom, From),
                      OutlinePoint(Bottom, From + Pi), false);
    }
  }
  if (FHasSides) {
    World.Line(FS1, AddVektor(FS1, FAxis));
    World.Line(FS2, AddVektor(FS2, FAxis));
  }
  if (!IsFaceShown(Side)) return;
  SetPen(World, C, OwnStyle());
  SetBrush(World, C);
  DrawOutline(World, Centre);
  SetPen(World, C);
  World.Line(Centre, AddVektor(Centre, FDir));
}

Extended TDispCylinder::GetDistance(const TVektor& P) {
  if (!PickableFace()) return -1;
  Extended D = kFar;
  if (IsFaceShown(Side)) D = DistInside(P, Centre);
  if (SystemRec.Transparent) D = std::min(D, DistInside(P, AddVektor(Centre, FAxis)));
  if (FHasSides) {
    D = std::min(D, DistLine(P, FS1, AddVektor(FS1, FAxis)));
    D = std::min(D, DistLine(P, FS2, AddVektor(FS2, FAxis)));
  }
  return D == kFar ? -1 : D;
}

// =========================================================== TDispBohrung

namespace {
Integer DrillColor(Integer C) { return C == -1 ? ColorRec.Vertikal : C; }
Integer MillColor(Integer C) { return C == -1 ? ColorRec.FraesLinie : C; }
}  // namespace

TDispBohrung::TDispBohrung(Integer ASide, const TVektor& ACentre, Extended ADepth,
                           Extended ARadius, Extended AAngle, Extended ARotation, Integer AColor,
                           bool Blind)
    : TDispCylinder(ASide, Blind ? DrillColor(AColor) : ColorRec.BackGround, DrillColor(AColor),
                    AAngle, ARotation, ARadius, ADepth, ACentre) {}

// ================================================================ TDispKT

TDispKT::TDispKT(Integer ASide, const TVektor& ACentre, Extended ADepth, Extended ADiameter,
                 Extended AAngle, Extended ARotation, bool APocket, Integer AColor,
                 Integer AFillColor)
    : TDispCylinder(ASide, APocket ? AFillColor : -1, MillColor(AColor), AAngle, ARotation,
                    ADiameter / 2, ADepth, ACentre),
      Pocket(APocket) {}

void TDispKT::SetBrush(TRealWorld& World, TColor PenColor) {
  TDispCylinder::SetBrush(World, PenColor);
  if (FillColor >= 0) World.GetBrush().Style = bsDiagCross;
}

// ================================================================ TDispRT

TDispRT::TDispRT(Integer ASide, Integer AFillColor, Integer AColor, bool APocket,
                 Extended CornerRadius, Extended Depth, Extended AHeight, Extended AWidth,
                 const TVektor& V, const TVektor& ACentre)
    : Pocket(APocket), Width(AWidth / 2), Height(AHeight / 2) {
  Side = ASide;
  Color = MillColor(AColor);
  FillColor = APocket ? AFillColor : -1;
  if (Width <= 0 || Height <= 0) return;
  TVektor U{1, 0, 0}, W{0, 1, 0};
  GetConjugates(ASide, U, W);
  const TVektor DepthV = SideAddDepth(ASide, NullVektor, Depth);
  const Extended Angle = VektorWinkel(V);
  const Extended R = std::clamp(CornerRadius, Null, std::min(Width, Height));
  // The outline in the face's plane, corner by corner counter-clockwise.
  auto Place = [&](Extended X, Extended Y) {
    const TVektor Q = RotVektor(Angle, Vektor(X, Y));
    return AddVektor(ACentre, AddVektor(MultVektor(Q.x, U), MultVektor(Q.y, W)));
  };
  const Extended SX[4] = {1, -1, -1, 1}, SY[4] = {1, 1, -1, -1};
  constexpr int kCornerPieces = 6;
  for (int c = 0; c < 4; ++c) {
    const Extended CX = SX[c] * (Width - R), CY = SY[c] * (Height - R);
    const Extended A0 = Pi05 * c;
    for (int i = 0; i <= (R > 0 ? kCornerPieces : 0); ++i) {
      Extended S, Co;
      SinCos(A0 + Pi05 * i / kCornerPieces, S, Co);
      const TVektor P = Place(CX + R * Co, CY + R * S);
      Top.push_back(ViewProjection(P));
      Bottom.push_back(ViewProjection(AddVektor(P, DepthV)));
    }
    Extended S, Co;
    SinCos(A0 + Pi05 / 2, S, Co);
    const TVektor Mid = Place(CX + R * Co, CY + R * S);
    TopCorners[static_cast<std::size_t>(c)] = ViewProjection(Mid);
    BottomCorners[static_cast<std::size_t>(c)] = ViewProjection(AddVektor(Mid, DepthV));
  }
}

void TDispRT::SetBrush(TRealWorld& World, TColor PenColor) {
  TDispItem::SetBrush(World, PenColor);
  if (FillColor >= 0) World.GetBrush().Style = bsDiagCross;
}

void TDispRT::Draw(TRealWorld& World) {
  if (Top.empty()) return;
  const TColor C = StateColor(World);
  if (SystemRec.Transparent) {
    SetPen(World, C, psDot);
    TBrush& B = World.GetBrush();
    B.Style = bsBDiagonal;
    B.Color = C;
    World.Polygon(Bottom);
    for (std::size_t i = 0; i < 4; ++i) World.Line(TopCorners[i], BottomCorners[i]);
  }
  SetPen(World, C, psClear);
  SetBrush(World, C);
  World.Polygon(Top);
}

Extended TDispRT::GetDistance(const TVektor& P) {
  if (Top.empty()) return -1;
  if (InPolygon(P, Top, 0)) return 0;
  return MinSegmentDistance(P, Top, true);
}

// ============================================================ TDispKontur

TDispKontur::TDispKontur(Integer ASide, TGetKonturEvent GetKontur)
    : OnGetKontur(std::move(GetKontur)) {
  Side = ASide;
}

void TDispKontur::Draw(TRealWorld& World) {
  TKontur* K = OnGetKontur ? OnGetKontur() : nullptr;
  if (!K) return;
  SetPen(World, StateColor(World));
  ClearBrush(World);
  K->Draw(World);
}

Extended TDispKontur::GetDistance(const TVektor& P) {
  TKontur* K = OnGetKontur ? OnGetKontur() : nullptr;
  return K ? K->GetDistance(P) : -1;
}

// ============================================================== TDispText

TDispText::TDispText(const TVektor& APos, Integer ASide, const std::string& Text)
    : P(ViewProjection(APos)), Box{P, P}, FText(Text) {
  Side = ASide;
}

std::string TDispText::GetValue() { return FText; }
void TDispText::SetValue(const std::string& Text) { FText = Text; }

void TDispText::Draw(TRealWorld& World) {
  const std::string Text = GetValue();
  Box = TFRect{P, P};
  if (Text.empty()) return;
  const bool Sel = GetSelected();
  World.TextOut(Text, P, Sel ? clRed : clYellow, Sel ? clWhite : clBlack, 2, 1, Box);
  NormalizeFRect(Box);
}

bool TDispText::CheckPosition(TRealWorld& World, Integer X, Integer Y) {
  TPoint A, B;
  if (!World.WorldToScreen(Box.Min, A) || !World.WorldToScreen(Box.Max, B)) return false;
  const Integer F = SystemRec.Fang;
  return X >= std::min(A.X, B.X) - F && X <= std::max(A.X, B.X) + F &&
         Y >= std::min(A.Y, B.Y) - F && Y <= std::max(A.Y, B.Y) + F;
}

Extended TDispText::GetDistance(const TVektor& Pt) { return DistToRect(Box, Pt); }

TDispPriority::TDispPriority(const TVektor& APos, Integer ASide) : TDispText(APos, ASide, "") {}

// ========================================================== TDispPolyline

TDispPolyline::TDispPolyline(Integer ASide, Integer AColor, Integer AWidth,
                             std::span<const TVektor> APoints, const TVektor& Offset,
                             TPenStyle AStyle)
    : Width(AWidth), Style(AStyle) {
  Side = ASide;
  Color = AColor;
  Points.reserve(APoints.size());
  for (const TVektor& Q : APoints) Points.push_back(ViewProjection(AddVektor(Q, Offset)));
}

void TDispPolyline::PreparePen(TRealWorld& World) {
  const TPenStyle S = Width < 0 ? psDash : Style != psSolid ? Style : OwnStyle();
  SetPen(World, StateColor(World), S, PenWidth(Width));
  ClearBrush(World);
}

void TDispPolyline::Draw(TRealWorld& World) {
  PreparePen(World);
  World.Polyline(Points);
}

Extended TDispPolyline::GetDistance(const TVektor& P) {
  return MinSegmentDistance(P, Points, false);
}

// A polyline has no single geometry to construct with.
void TDispPolyline::GetIntersect(TDispBase*, TVektor&) { NoLineIntersection(); }
void TDispPolyline::GetTangent(const TVektor&, TVektor&) { NoTangent(); }
Extended TDispPolyline::GetTangentenWinkel(const TVektor&) { return 0; }

void TDispBezier::Draw(TRealWorld& World) {
  // A Bézier curve takes a start point and three points per piece.
  if (Points.size() < 4) return;
  PreparePen(World);
  const std::size_t N = 1 + 3 * ((Points.size() - 1) / 3);
  World.PolyBezier(std::span<const TVektor>(Points).first(N));
}

Extended TDispBezier::GetDistance(const TVektor&) { return -1; }

// ============================================================== TDispList

TDispBase* TDispList::Append(std::unique_ptr<TDispBase> Obj) {
  TDispBase* P = Obj.get();
  if (!P) return P;
  FNodes.push_back(std::move(Obj));
  Index(std::prev(FNodes.end()));
  return P;
}

void TDispList::Delete(TDispBase* Obj) {
  const TNodes::iterator It = Find(Obj, 0);
  if (It == FNodes.end()) return;
  if (const auto* D = dynamic_cast<const TDispItem*>(It->get())) Unindex(D->FParentItemId, It);
  FNodes.erase(It);
}

void TDispList::Clear() {
  FByItem.clear();
  FNodes.clear();
}

void TDispList::Index(TNodes::iterator It) {
  auto* D = dynamic_cast<TDispItem*>(It->get());
  if (!D) return;
  D->FHolder = this;
  if (D->FParentItemId != 0) FByItem[D->FParentItemId].push_back(It);
}

void TDispList::Unindex(Cardinal Id, TNodes::iterator It) {
  const auto Found = FByItem.find(Id);
  if (Found == FByItem.end()) return;
  std::vector<TNodes::iterator>& Its = Found->second;
  const auto At = std::find(Its.begin(), Its.end(), It);
  if (At != Its.end()) Its.erase(At);
  if (Its.empty()) FByItem.erase(Found);
}

TDispList::TNodes::iterator TDispList::Find(const TDispBase* Obj, Cardinal Id) {
  auto Is = [Obj](TNodes::iterator It) { return It->get() == Obj; };
  if (const auto Found = Id != 0 ? FByItem.find(Id) : FByItem.end(); Found != FByItem.end()) {
    const auto At = std::find_if(Found->second.begin(), Found->second.end(), Is);
    if (At != Found->second.end()) return *At;
  }
  for (auto It = FNodes.begin(); It != FNodes.end(); ++It)
    if (Is(It)) return It;
  return FNodes.end();
}

void TDispList::Rebind(TDispItem* Obj, Cardinal From, Cardinal To) {
  const TNodes::iterator It = Find(Obj, From);
  if (It == FNodes.end()) return;
  Unindex(From, It);
  if (To != 0) FByItem[To].push_back(It);
}

void TDispList::Draw(TRealWorld& World) {
  for (const auto& N : FNodes) N->Draw(World);
}

TDispBase* TDispList::PickOne(const TVektor& P, Extended Distance) {
  TDispBase* Result = nullptr;
  Extended Best = Distance;
  for (auto It = FNodes.rbegin(); It != FNodes.rend(); ++It)
    if ((*It)->PickDisp(P, Best)) Result = It->get();
  return Result;
}

void TDispList::SelectAll(bool Flag) {
  for (const auto& N : FNodes) N->SetSelected(Flag);
}

void TDispList::DeleteItemId(Cardinal Id) {
  const auto Found = Id == 0 ? FByItem.end() : FByItem.find(Id);
  if (Found == FByItem.end()) return;
  for (const TNodes::iterator It : Found->second) FNodes.erase(It);
  FByItem.erase(Found);
}

// ======================================================= item-bound parts

TItemBase* TDispItem::ParentItem() const {
  return FParentItemId ? dynamic_cast<TItemBase*>(FindBaseObjectById(FParentItemId)) : nullptr;
}

void TDispItem::SetParentItemId(Cardinal Id) {
  if (Id == FParentItemId) return;
  const Cardinal From = FParentItemId;
  FParentItemId = Id;
  if (FHolder) FHolder->Rebind(this, From, Id);
}

void TDispItem::SetParentItem(TItemBase* Item) { SetParentItemId(Item ? Item->Id() : 0); }

bool TDispItem::GetDisabled() {
  TItemBase* I = ParentItem();
  return I && (I->GetDisabled() || !I->IsVisibleOnLayer(I->SelectedLayer()));
}

Integer TDispItem::GetError() {
  TItemBase* I = ParentItem();
  return Error != 0 || !I ? Error : I->GetSubItemError(Kennung);
}

bool TDispItem::GetSelected() {
  TItemBase* I = ParentItem();
  return I ? I->Selected() : Selected != 0;
}

std::string TDispPriority::GetValue() {
  TItemBase* I = ParentItem();
  return I ? " " + std::to_string(I->Priority()) + " " + FText : FText;
}

void TItemBase::AddDispItem(const TDrawTarget& Target, std::unique_ptr<TDispBase> Obj,
                            Integer Number) {
  if (!Obj) return;
  if (auto* D = dynamic_cast<TDispItem*>(Obj.get())) D->SetParentItem(this);
  Obj->SetSelected(Selected());
  Obj->Kennung = Number;
  if (TRealWorld* W = Target.World())
    Obj->Draw(*W);
  else if (TDispList* L = Target.DispList())
    L->Append(std::move(Obj));
}

void TItemBase::AddPriorityDisp(const TDrawTarget& Target, Integer /*Number*/, Extended X,
                                Extended Y) {
  if (Target.Nc() || Target.Dxf() || !SystemRec.ShowPriority || Priority() < 0) return;
  AddDispItem(Target, std::make_unique<TDispPriority>(Vektor(X, Y, 0), Side()), 0);
}

void TDispList::SelectItem(TItemBase* Item) {
  if (!Item) {
    for (const auto& N : FNodes) N->SetSelected(false);
    return;
  }
  const auto Found = FByItem.find(Item->Id());
  if (Found == FByItem.end()) return;
  for (const TNodes::iterator It : Found->second) (*It)->SetSelected(Item->Selected());
}

void TDispList::NotifyItem(TItemBase* Item) {
  if (!Item) {
    for (const auto& N : FNodes) N->HasError = 0;
    return;
  }
  const auto Found = FByItem.find(Item->Id());
  if (Found == FByItem.end()) return;
  for (const TNodes::iterator It : Found->second) {
    TDispBase& D = **It;
    const Integer E = Item->GetSubItemError(D.Kennung);
    if (E == 0) continue;
    D.Error = E;
    D.HasError = 1;
  }
}

void TDispList::DeleteItem(TItemBase* Item) {
  if (Item) DeleteItemId(Item->Id());
}

// ============================================================ TSelectList

void TSelectList::CountChange() {
  if (OnCountChange) OnCountChange(this);
}

void TSelectList::DeleteItem(TItemBase* Item) {
  if (OnDeleteItem) OnDeleteItem(Item);
}

TItemBase* TSelectList::Live(std::list<Cardinal>::iterator& It) {
  auto* I = dynamic_cast<TItemBase*>(FindBaseObjectById(*It));
  if (!I) It = FIds.erase(It);
  return I;
}

void TSelectList::ForEach(const std::function<void(TItemBase*)>& Fn) {
  // A handler may change the list or free items: walk a copy of the ids and
  // look every item up when its turn comes.
  const std::vector<Cardinal> Ids(FIds.begin(), FIds.end());
  for (Cardinal Id : Ids)
    if (auto* I = dynamic_cast<TItemBase*>(FindBaseObjectById(Id))) Fn(I);
}

bool TSelectList::IsSelected(const TItemBase* Item) {
  return Item && std::find(FIds.begin(), FIds.end(), Item->Id()) != FIds.end();
}

void TSelectList::SelectItem(TItemBase* Item) {
  if (!Item || IsSelected(Item)) return;
  Item->SetSelected(true);
  FIds.push_back(Item->Id());
  CountChange();
}

void TSelectList::UnSelectItem(TItemBase* Item) {
  if (!Item) return;
  const auto It = std::find(FIds.begin(), FIds.end(), Item->Id());
  if (It == FIds.end()) return;
  Item->SetSelected(false);
  FIds.erase(It);
  CountChange();
}

void TSelectList::ClearSelection() {
  ForEach([](TItemBase* I) { I->SetSelected(false); });
  FIds.clear();
  CountChange();
}

void TSelectList::DeleteSelected() {
  ForEach([this](TItemBase* I) { DeleteItem(I); });
  FIds.clear();
  CountChange();
}

void TSelectList::ChangePriority(Integer Delta) {
  if (Delta == 0) return;
  ForEach([Delta](TItemBase* I) { ItemChangePriority(I, Delta); });
}

void TSelectList::EnableSelected(bool Flag) {
  ForEach([Flag](TItemBase* I) { I->SetEnabled(Flag ? 1 : 0); });
}

void TSelectList::MoveToLayer(Integer Layer) {
  ForEach([Layer](TItemBase* I) { I->SetLayer(Layer); });
}

void TSelectList::TurnAround(Integer Code) {
  ForEach([Code](TItemBase* I) { I->TurnAround(Code); });
}

Integer TSelectList::Count() { return static_cast<Integer>(Items().size()); }

std::vector<TItemBase*> TSelectList::Items() {
  std::vector<TItemBase*> Result;
  for (auto It = FIds.begin(); It != FIds.end();)
    if (TItemBase* I = Live(It)) {
      Result.push_back(I);
      ++It;
    }
  return Result;
}

}  // namespace kl
