#include "machine/NC_Elements.h"

#include <cmath>
#include "geometry/Global.h"
#include "machine/Loadbase.h"
#include "machine/Maschine.h"
#include "machine/Ncglobal.h"
#include "platform/Rounding.h"

namespace kl {

namespace {

// Below this an arc sweeps nothing worth an area or a winding.
constexpr Extended TinySweep = 1e-8L;

bool SideFace(Cardinal Face) { return Face >= 1 && Face <= 4; }

// C angle of every move on a vertical face: the face's own direction.
Extended FaceC(Cardinal Face) { return (static_cast<Extended>(Face) - 1) * Pi05; }

// A contour part turns the tool against the rotation the contour handed to
// the machine.
void SetPartAngle(TMachine* Machine, Integer PartCode) {
  if (PartCode == 1)
    Machine->SetAngle(Machine->RotationAngle() - 90);
  else if (PartCode == 2)
    Machine->SetAngle(Machine->RotationAngle() + 90);
}

// -1, 0 or 1 for A below, equal to (within Eps) or above B.
Integer CompareEps(Extended A, Extended B) {
  if (std::fabs(A - B) <= Eps) return 0;
  return A < B ? -1 : 1;
}

[[noreturn]] void IllegalObjectType() { throw ENcError(TextLookup("illegal_objecttype")); }

void Widen(TVektor& Min, TVektor& Max, const TVektor& P) {
  Min = MinPoint(Min, P);
  Max = MaxPoint(Max, P);
}

TVektor ScaleFrom(const TVektor& Centre, const TVektor& P, Extended F) {
  return TVektor{Centre.x + (P.x - Centre.x) * F, Centre.y + (P.y - Centre.y) * F, P.z};
}

}  // namespace

// ---------------------------------------------------------------- TK_Punkt

TK_Punkt::TK_Punkt() { ElementType = 4; }

TK_Punkt::TK_Punkt(Integer AFace, const TVektor& P, Extended Depth, Integer AFeed,
                   Integer AOption)
    : TK_Punkt() {
  SetFace(AFace);
  StartPoint = P;
  EndPoint = P;
  StartDepth = Depth;
  EndDepth = Depth;
  UpdateBottoms();
  KeepOriginal();
  SetFeed(AFeed);
  Option = AOption;
}

std::unique_ptr<TRefNode> TK_Punkt::Create() const { return std::make_unique<TK_Punkt>(); }

bool TK_Punkt::InheritsFrom(const std::string& Name) const {
  return Name == "TK_Punkt" || TK_Element::InheritsFrom(Name);
}

// --------------------------------------------------------------- TK_Gerade

TK_Gerade::TK_Gerade() { ElementType = 1; }

TK_Gerade::TK_Gerade(Integer AFace, const TVektor& Start, const TVektor& End, Extended Depth0,
                     Extended Depth1, Integer AFeed, Integer AOption)
    : TK_Gerade() {
  SetFace(AFace);
  StartPoint = Start;
  EndPoint = End;
  StartDepth = Depth0;
  EndDepth = Depth1;
  UpdateBottoms();
  KeepOriginal();
  SetFeed(AFeed);
  Option = AOption;
  Length = Abstand3(Start, End);
}

std::unique_ptr<TRefNode> TK_Gerade::Create() const { return std::make_unique<TK_Gerade>(); }

bool TK_Gerade::InheritsFrom(const std::string& Name) const {
  return Name == "TK_Gerade" || TK_Element::InheritsFrom(Name);
}

void TK_Gerade::Write(TMachine* Machine) {
  if (!Machine) return;
  const Extended d = Machine->LimitDepth(EndDepth);
  const Integer face = static_cast<Integer>(Face);
  const TVektor end = Face == 0 ? Machine->ProjectToFace(0, EndPoint) : EndPoint;
  const TVektor e = SideAddDepth(face, end, d);
  Extended c;
  if (SideFace(Face)) {
    c = FaceC(Face);
  } else if (EqualP(face, StartPoint, EndPoint, Eps)) {
    // A plunge keeps the angle the machine has.
    c = Machine->Undefined();
  } else {
    c = TangentAngle(StartPoint);
    SetPartAngle(Machine, PartCode);
  }
  Machine->WriteSingleMove(c);
  Machine->WriteLinearMove(GetPartCode(Machine), Feed, e.x, e.y, e.z, c);
}

void TK_Gerade::GetExtent(const TVektor& Ref, TVektor& Min, Extended& Angle, Extended& Area,
                          TVektor& Max) const {
  Min = MinPoint(StartPoint, EndPoint);
  Max = MaxPoint(StartPoint, EndPoint);
  Angle = GetDeltaArc(StartPoint, EndPoint, Ref);
  Area = (EndPoint.x - StartPoint.x) * -0.5L * (EndPoint.y + StartPoint.y);
}

Integer TK_Gerade::PointSide(const TVektor& P) const {
  const Extended dx = EndPoint.x - StartPoint.x, dy = EndPoint.y - StartPoint.y;
  const Extended len = std::hypot(dx, dy);
  if (len == 0) return 0;  // no direction, no side
  const Extended a = Abstand(StartPoint, P);
  const TVektor q{-dy / len * a, dx / len * a, 0};
  return SignEps(Abstand(SubVektorXY(StartPoint, q), P) - Abstand(AddVektorXY(StartPoint, q), P),
                 1e-12L);
}

Integer TK_Gerade::Intersect(const TK_Element* Other, TVektor& P, Integer& N, TVektor& P2) const {
  P = NullVektor;
  P2 = NullVektor;
  N = 0;
  if (auto* line = dynamic_cast<const TK_Gerade*>(Other))
    return Schnitt_SS(StartPoint, EndPoint, line->StartPoint, line->EndPoint, Eps, P, N);
  if (auto* arc = dynamic_cast<const TK_Bogen*>(Other))
    return Schnitt_SB(StartPoint, EndPoint, arc->StartPoint, arc->EndPoint, arc->Centre,
                      arc->Radius, arc->Sweep, Eps, P, P2, N);
  IllegalObjectType();
}

Integer TK_Gerade::AngleInside(const TVektor& P, bool Reversed) const {
  const TVektor& from = Reversed ? EndPoint : StartPoint;
  const TVektor& to = Reversed ? StartPoint : EndPoint;
  const bool useY = std::fabs(from.x - to.x) <= Eps;
  const Extended s = useY ? from.y : from.x;
  const Extended e = useY ? to.y : to.x;
  const Extended x = useY ? P.y : P.x;
  if ((x - s) * (x - e) < 0) return 0;
  if ((x - s) * (e - s) >= 0 && std::fabs(x - s) >= Eps) return 1;
  return -1;
}

Extended TK_Gerade::TangentAngle(const TVektor&) const {
  const TVektor s = TurnVektor(TurnAxis, StartPoint);
  const TVektor e = TurnVektor(TurnAxis, EndPoint);
  return GetProperPhi(GetAngle(s, e));
}

void TK_Gerade::TrimTo(const TVektor& P, bool AtStart) {
  const Extended old = Length;
  if (AtStart)
    StartPoint = P;
  else
    EndPoint = P;
  Length = Abstand3(StartPoint, EndPoint);
  if (old != 0) {
    const Extended r = Length / old;
    const TVektor d = SubVektor(OrigEnd, OrigStart);
    if (AtStart)
      OrigStart = SubVektor(OrigEnd, MultVektor(r, d));
    else
      OrigEnd = AddVektor(OrigStart, MultVektor(r, d));
  }
  UpdateBottoms();
}

void TK_Gerade::Extend(Extended D) {
  if (std::fabs(D) < Eps) return;
  KeepOriginal();
  if (Length == 0) return;
  const Extended dx = EndPoint.x - StartPoint.x, dy = EndPoint.y - StartPoint.y;
  const Extended len = std::hypot(dx, dy);
  // A line that only changes depth has no side to move to.
  if (len == 0) return;
  const TVektor shift{-dy / len * D, dx / len * D, 0};
  StartPoint = AddVektor(StartPoint, shift);
  EndPoint = AddVektor(EndPoint, shift);
  UpdateBottoms();
}

void TK_Gerade::SetStartPoint(const TVektor& P) {
  StartPoint = P;
  Length = Abstand3(StartPoint, EndPoint);
  UpdateBottoms();
}

void TK_Gerade::SetEndPoint(const TVektor& P) {
  EndPoint = P;
  Length = Abstand3(StartPoint, EndPoint);
  UpdateBottoms();
}

// ---------------------------------------------------------------- TK_Bogen

TK_Bogen::TK_Bogen() { ElementType = 2; }

TK_Bogen::TK_Bogen(Integer AFace, const TVektor& ACentre, const TVektor& Start, Extended Depth0,
                   Extended Depth1, Extended ASweep, Integer AFeed, Integer AOption,
                   Integer ATurns)
    : TK_Bogen() {
  SetFace(AFace);
  StartDepth = Depth0;
  EndDepth = Depth1;
  SetFeed(AFeed);
  Option = AOption;
  SetArc(ACentre, Start, ATurns, ASweep);
}

std::unique_ptr<TRefNode> TK_Bogen::Create() const { return std::make_unique<TK_Bogen>(); }

bool TK_Bogen::InheritsFrom(const std::string& Name) const {
  return Name == "TK_Bogen" || TK_Element::InheritsFrom(Name);
}

TVektor TK_Bogen::TurnAbout(const TVektor& P, Extended Angle) const {
  const TVektor p = TurnVektor(TurnAxis, P);
  const TVektor m = TurnVektor(TurnAxis, Centre);
  return TurnVektor(-TurnAxis, DrehVektor(Angle, p, m));
}

void TK_Bogen::SetArc(const TVektor& ACentre, const TVektor& Start, Integer ATurns,
                      Extended ASweep) {
  Centre = ACentre;
  StartPoint = Start;
  EndPoint = TurnAbout(Start, ASweep);
  UpdateBottoms();
  KeepOriginal();
  Sweep = ASweep;
  Radius = Abstand3(ACentre, Start);
  Length = std::fabs(Radius * Sweep);
  Turns = ATurns;
}

void TK_Bogen::AssignTo(TPersistent* Dest) const {
  TK_Element::AssignTo(Dest);
  auto* d = dynamic_cast<TK_Bogen*>(Dest);
  if (!d || d == this) return;
  d->Centre = Centre;
  d->Radius = Radius;
  d->Sweep = Sweep;
  d->Turns = Turns;
}

void TK_Bogen::Reverse() {
  TK_Element::Reverse();
  Sweep = -Sweep;
}

void TK_Bogen::Translate(const TVektor& V) {
  TK_Element::Translate(V);
  Centre = AddVektor(Centre, V);
}

void TK_Bogen::MovePoints(TMachine* Machine, bool Project, TVektor& E, TVektor& M) const {
  const Extended d = Machine->LimitDepth(EndDepth);
  const Integer face = static_cast<Integer>(Face);
  TVektor end = EndPoint, centre = Centre;
  if (Project) {
    // The centre goes onto the face plane with the end point, so that the
    // arc stays in one plane.
    end = Machine->ProjectToFace(0, end);
    centre = Machine->ProjectToFace(0, centre);
  }
  E = SideAddDepth(face, end, d);
  M = SideAddDepth(face, centre, d);
}

void TK_Bogen::Write(TMachine* Machine) {
  if (!Machine) return;
  TVektor e, m;
  MovePoints(Machine, Face == 0, e, m);
  Extended c;
  if (SideFace(Face)) {
    c = FaceC(Face);
  } else {
    const Extended c0 = TangentAngle(StartPoint);
    SetPartAngle(Machine, PartCode);
    Machine->WriteSingleMove(c0);
    c = TangentAngle(EndPoint);
  }
  const Integer turns = Turns > 0 ? Turns : static_cast<Integer>(Trunc(std::fabs(Sweep) / Pi2));
  Machine->WritePathMove(Sweep < 0, turns, e.x, e.y, e.z, c, m.x, m.y, m.z,
                         GetPartCode(Machine), Feed, static_cast<Integer>(Face));
}

Integer TK_Bogen::CompareElement(const TK_Element* Other) const {
  const Integer r = TK_Element::CompareElement(Other);
  if (r != 0) return r;
  auto* arc = dynamic_cast<const TK_Bogen*>(Other);
  return arc ? CompareEps(Radius, arc->Radius) : 0;
}

void TK_Bogen::PartExtent(const TVektor& Ref, TVektor& Min, Extended& Angle, Extended& Area,
                          TVektor& Max) const {
  Min = MinPoint(StartPoint, EndPoint);
  Max = MaxPoint(StartPoint, EndPoint);
  Angle = 0;
  Area = 0;
  if (std::fabs(Sweep) <= TinySweep) return;
  const TVektor& c = Centre;
  const TVektor& s = StartPoint;
  const TVektor& e = EndPoint;
  Area = -0.5L * ((c.x - s.x) * (c.y + s.y) - (c.x - e.x) * (c.y + e.y) - Radius * Radius * Sweep);
  Angle = GetDeltaArc(s, e, Ref);
  if (Abstand(Ref, c) < Radius) {
    if (Sweep > 0 && Angle <= 0)
      Angle += Pi2;
    else if (Sweep < 0 && Angle > 0)
      Angle -= Pi2;
  }
  const TVektor extremes[4] = {{c.x + Radius, c.y, c.z},
                               {c.x - Radius, c.y, c.z},
                               {c.x, c.y + Radius, c.z},
                               {c.x, c.y - Radius, c.z}};
  for (const TVektor& p : extremes)
    if (InAnArc(p, s, e, c, Eps, Sweep < 0)) Widen(Min, Max, p);
}

void TK_Bogen::GetExtent(const TVektor& Ref, TVektor& Min, Extended& Angle, Extended& Area,
                         TVektor& Max) const {
  auto sum = [&](const TK_Bogen& Part, bool First) {
    TVektor mn, mx;
    Extended a = 0, ar = 0;
    Part.GetExtent(Ref, mn, a, ar, mx);
    if (First) {
      Min = mn;
      Max = mx;
    } else {
      Widen(Min, Max, mn);
      Widen(Min, Max, mx);
    }
    Angle += a;
    Area += ar;
  };
  Angle = 0;
  Area = 0;

  if (std::fabs(Sweep) > Pi) {
    TK_Bogen first, second;
    first.SetFace(static_cast<Integer>(Face));
    second.SetFace(static_cast<Integer>(Face));
    first.SetArc(Centre, StartPoint, 0, Sweep / 2);
    second.SetArc(Centre, first.EndPoint, 0, Sweep / 2);
    sum(first, true);
    sum(second, false);
    return;
  }

  const Extended sy = StartPoint.y - Centre.y, ey = EndPoint.y - Centre.y;
  if ((sy > Eps && ey < -Eps) || (sy < -Eps && ey > Eps)) {
    // Split where the arc crosses the horizontal through the centre: going
    // up counter-clockwise (or down clockwise) it crosses on the right.
    const bool right = (Sweep > 0) == (sy < 0);
    const TVektor x{Centre.x + (right ? Radius : -Radius), Centre.y, StartPoint.z};
    const Extended s1 = GetArc(StartPoint, x, Centre, Sweep < 0);
    TK_Bogen first, second;
    first.SetFace(static_cast<Integer>(Face));
    second.SetFace(static_cast<Integer>(Face));
    first.SetArc(Centre, StartPoint, 0, s1);
    first.EndPoint = x;
    second.SetArc(Centre, x, 0, Sweep - s1);
    second.EndPoint = EndPoint;
    Min = MinPoint(StartPoint, EndPoint);
    Max = MaxPoint(StartPoint, EndPoint);
    bool any = false;
    for (const TK_Bogen* part : {&first, &second}) {
      if (std::fabs(part->Radius * part->Sweep) <= Eps) continue;
      sum(*part, !any);
      any = true;
    }
    if (any) {
      Widen(Min, Max, StartPoint);
      Widen(Min, Max, EndPoint);
    }
    return;
  }
  PartExtent(Ref, Min, Angle, Area, Max);
}

Integer TK_Bogen::PointSide(const TVektor& P) const {
  if (Radius == 0) return 0;
  Extended a = Abstand(StartPoint, P);
  if (Sweep > 0) a = -a;
  const TVektor inner = ScaleFrom(Centre, StartPoint, (Radius - a) / Radius);
  const TVektor outer = ScaleFrom(Centre, StartPoint, (Radius + a) / Radius);
  return SignEps(Abstand(P, inner) - Abstand(P, outer), 1e-12L);
}

Integer TK_Bogen::Intersect(const TK_Element* Other, TVektor& P, Integer& N, TVektor& P2) const {
  P = NullVektor;
  P2 = NullVektor;
  N = 0;
  if (auto* line = dynamic_cast<const TK_Gerade*>(Other))
    return Schnitt_BS(StartPoint, EndPoint, Centre, line->StartPoint, line->EndPoint, Radius,
                      Sweep, Eps, P, P2, N);
  if (auto* arc = dynamic_cast<const TK_Bogen*>(Other))
    return Schnitt_BB(StartPoint, EndPoint, arc->StartPoint, arc->EndPoint, Centre, arc->Centre,
                      Radius, arc->Radius, Sweep, arc->Sweep, Eps, P, P2, N);
  IllegalObjectType();
}

Integer TK_Bogen::AngleInside(const TVektor& P, bool Reversed) const {
  const bool clockwise = (Sweep < 0) != Reversed;
  const TVektor& from = Reversed ? EndPoint : StartPoint;
  const TVektor& to = Reversed ? StartPoint : EndPoint;
  const Extended g = GetArc(from, to, Centre, clockwise);
  const Extended h = GetArc(from, P, Centre, clockwise);
  if (std::fabs(h - g) > Pi) return -1;
  return std::fabs(h) >= std::fabs(g) ? 1 : 0;
}

Extended TK_Bogen::TangentAngle(const TVektor& P) const {
  const TVektor p = TurnVektor(TurnAxis, P);
  const TVektor m = TurnVektor(TurnAxis, Centre);
  const Extended a = GetAngle(m, p);
  const bool back = (Sweep < 0) != (Radius < 0);
  return GetProperPhi(back ? a - Pi05 : a + Pi05);
}

void TK_Bogen::TrimTo(const TVektor& P, bool AtStart) {
  if (AtStart)
    StartPoint = P;
  else
    EndPoint = P;
  Sweep = GetArc(StartPoint, EndPoint, Centre, Sweep < 0);
  Length = std::fabs(Radius * Sweep);
  if (AtStart)
    OrigStart = TurnAbout(OrigEnd, -Sweep);
  else
    OrigEnd = TurnAbout(OrigStart, Sweep);
  UpdateBottoms();
}

void TK_Bogen::Extend(Extended D) {
  if (std::fabs(D) < Eps) return;
  KeepOriginal();
  // An arc without radius has no parallel.
  if (Radius == 0) return;
  const Extended change = Sweep < 0 ? D : -D;
  const Extended f = (Radius + change) / Radius;
  StartPoint = ScaleFrom(Centre, StartPoint, f);
  EndPoint = ScaleFrom(Centre, EndPoint, f);
  FeedValue = std::fabs(Radius + change) * FeedValue / std::fabs(Radius);
  Feed = static_cast<Integer>(Round(FeedValue));
  Radius += change;
  Length = std::fabs(Radius * Sweep);
  UpdateBottoms();
}

// ---------------------------------------------------------------- TK_Kreis

TK_Kreis::TK_Kreis() { ElementType = 3; }

TK_Kreis::TK_Kreis(Integer AFace, const TVektor& ACentre, const TVektor& Start, Extended Depth,
                   Integer AFeed, Integer AOption)
    : TK_Kreis() {
  SetFace(AFace);
  StartDepth = Depth;
  EndDepth = Depth;
  SetFeed(AFeed);
  Option = AOption;
  SetArc(ACentre, Start, 0, Pi2);
}

std::unique_ptr<TRefNode> TK_Kreis::Create() const { return std::make_unique<TK_Kreis>(); }

bool TK_Kreis::InheritsFrom(const std::string& Name) const {
  return Name == "TK_Kreis" || TK_Bogen::InheritsFrom(Name);
}

void TK_Kreis::Write(TMachine* Machine) {
  if (!Machine) return;
  TVektor e, m;
  MovePoints(Machine, false, e, m);
  Extended c;
  if (SideFace(Face)) {
    c = FaceC(Face);
  } else {
    Machine->WriteSingleMove(TangentAngle(StartPoint));
    c = TangentAngle(EndPoint);
  }
  Machine->WriteSingleMove(c);
  Machine->WritePathMove(Sweep < 0, 1, e.x, e.y, e.z, c, m.x, m.y, m.z, GetPartCode(Machine),
                         Feed, static_cast<Integer>(Face));
}

void TK_Kreis::GetExtent(const TVektor& Ref, TVektor& Min, Extended& Angle, Extended& Area,
                         TVektor& Max) const {
  // A circle turned clockwise winds the other way, as an arc does.
  const Extended sign = Sweep < 0 ? -1 : 1;
  Area = sign * Pi * Radius * Radius;
  Angle = Abstand(Ref, Centre) < Radius ? sign * Pi2 : 0;
  Min = TVektor{Centre.x - Radius, Centre.y - Radius, Centre.z};
  Max = TVektor{Centre.x + Radius, Centre.y + Radius, Centre.z};
}

Integer TK_Kreis::PointSide(const TVektor& P) const {
  return SignEps(Abstand(Centre, P) - Radius, 1e-12L);
}

// ------------------------------------------------------------ registration

// The record's fields are read into values first: its image is packed, and
// references into it would be misaligned.
void RegisterNcElementKinds() {
  RegisterNcKind(TNcKind::Line, [](const TNcBuildArgs& A) -> std::unique_ptr<TGeoElement> {
    const TxParRec& r = A.Rec;
    const Integer feed = r.Feed, option = r.Option;
    return std::make_unique<TK_Gerade>(A.Face, TVektor(r.P0), TVektor(r.P1), Extended(r.Depth0),
                                       Extended(r.Depth), feed, option);
  });
  RegisterNcKind(TNcKind::Arc, [](const TNcBuildArgs& A) -> std::unique_ptr<TGeoElement> {
    const TxParRec& r = A.Rec;
    const Integer feed = r.Feed, option = r.Option, turns = r.Turns;
    return std::make_unique<TK_Bogen>(A.Face, TVektor(r.P0), TVektor(r.P1), Extended(r.Depth0),
                                      Extended(r.Depth), Extended(r.Angle), feed, option, turns);
  });
  RegisterNcKind(TNcKind::Circle, [](const TNcBuildArgs& A) -> std::unique_ptr<TGeoElement> {
    const TxParRec& r = A.Rec;
    const Integer feed = r.Feed, option = r.Option;
    const TVektor centre = r.P0;
    TVektor start = centre;
    start.x += r.Radius;
    return std::make_unique<TK_Kreis>(A.Face, centre, start, Extended(r.Depth), feed, option);
  });
  RegisterNcKind(TNcKind::Point, [](const TNcBuildArgs& A) -> std::unique_ptr<TGeoElement> {
    const TxParRec& r = A.Rec;
    const Integer feed = r.Feed, option = r.Option;
    return std::make_unique<TK_Punkt>(A.Face, TVektor(r.P0), Extended(r.Depth), feed, option);
  });
}

}  // namespace kl
