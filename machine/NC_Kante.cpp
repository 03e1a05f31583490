#include "machine/NC_Kante.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include "geometry/Global.h"
#include "machine/MachX.h"
#include "machine/Maschine.h"
#include "machine/MultiTool.h"
#include "machine/Ncglobal.h"

namespace kl {

namespace {

constexpr std::size_t ClosedFlagOffset = 4;
constexpr std::size_t SmoothLimitOffset = 24;

// A contour's sub-orders are 32-bit; a sum that leaves them is an error.
Integer AddSubOrder(Integer A, Integer B) {
  Integer r;
  if (__builtin_add_overflow(A, B, &r)) throw EIntOverflow();
  return r;
}

TK_Element* Elem(TRefNode* N) { return static_cast<TK_Element*>(N); }

// The point at distance R from P in direction Phi, taken in the face's own
// frame.
TVektor PolarOnFace(Integer TurnAxis, const TVektor& P, Extended R, Extended Phi) {
  return TurnVektor(-TurnAxis, AddPolar(TurnVektor(TurnAxis, P), R, Phi));
}

// The box of the points the operation works at, for the reach test.
void SetBox(TNC_Obj& Obj, const TVektor& A, const TVektor& B) {
  Obj.BoxMin = MinPoint(A, B);
  Obj.BoxMax = MaxPoint(A, B);
  Obj.Position = A;
}

// What the operations of a split share with the edge contour they come
// from: face, panel and the item they report errors for.
void TakeOrigin(TNC_Obj& Obj, const TNC_Kante& From) {
  Obj.SetFace(static_cast<Integer>(From.Face));
  Obj.WorkPieceIndex = From.WorkPieceIndex;
  Obj.ItemId = From.ItemId;
  Obj.SourceId = From.SourceId;
  Obj.CopyNr = From.CopyNr;
  Obj.SetPriority(From.GetPriority());
}

}  // namespace

// ------------------------------------------------------------ joints

Extended JointAngle(const TK_Element& P, const TK_Element& Q) {
  // The bend is the smaller way round: tangents of 170 and -170 degrees
  // differ by 340 but turn by 20.
  const Extended s = std::fmod(
      std::fabs(P.TangentAngle(P.EndPoint) * PiGrad - Q.TangentAngle(Q.StartPoint) * PiGrad), 360.0L);
  return std::min(s, 360 - s);
}

bool SmoothJoint(const TK_Element& P, const TK_Element& Q, Extended Limit) {
  return JointAngle(P, Q) <= Limit + 0.1L;
}

// ------------------------------------------------------------ TNC_Kante

TNC_Kante::TNC_Kante() {
  KindIndex = 6;
  EdgeBanding = 1;
}

std::unique_ptr<TRefNode> TNC_Kante::Create() const { return std::make_unique<TNC_Kante>(); }

bool TNC_Kante::InheritsFrom(const std::string& Name) const {
  return Name == "TNC_Kante" || TNC_KN::InheritsFrom(Name);
}

Integer TNC_Kante::SectionClosedFlag() const {
  std::int32_t v;
  std::memcpy(&v, EdgeData.data() + ClosedFlagOffset, sizeof v);
  return v;
}

void TNC_Kante::SetSectionClosedFlag(Integer V) {
  const std::int32_t v = V;
  std::memcpy(EdgeData.data() + ClosedFlagOffset, &v, sizeof v);
}

Double TNC_Kante::SmoothLimit() const {
  Double v;
  std::memcpy(&v, EdgeData.data() + SmoothLimitOffset, sizeof v);
  return v;
}

void TNC_Kante::SetSmoothLimit(Double V) {
  std::memcpy(EdgeData.data() + SmoothLimitOffset, &V, sizeof V);
}

void TNC_Kante::AssignTo(TPersistent* Dest) const {
  TNC_KN::AssignTo(Dest);
  auto* d = dynamic_cast<TNC_Kante*>(Dest);
  if (!d || d == this) return;
  // A copy is written the way its source is.
  d->EdgeBanding = EdgeBanding;
  d->Split = Split;
  d->EdgeData = EdgeData;
}

void TNC_Kante::Write(TMachine* Machine) {
  if (!Machine) return;
  Machine->SetContourPart(PartCode);
  if (auto* x = dynamic_cast<TMachX*>(Machine)) {
    if (EdgeBanding != 0)
      x->WriteEdgeBanding(this);
    else
      x->WriteContour(this);
  } else if (ToolPosNr() > 0) {
    WriteTo(Machine);
  }
}

void TNC_Kante::SelectTool(TMachine* Machine) {
  if (!Machine || !CurrentToolPos) return;
  Machine->SelectPlace(ToolPosNr(), static_cast<Integer>(Face));
  if (Correction != -1 && (Correction == 1) != Machine->PlaceRecord().TurnLeft) Reverse();
  TNC_KN::SelectTool(Machine);
}

void TNC_Kante::ApplyMultiTool(const TMultiTool& Entry) {
  EdgeBanding = Entry.Kante;
  TNC_KN::ApplyMultiTool(Entry);
}

namespace {

// One section of a split with its end trim and corner operation, until
// they are placed in the object list.
struct TSection {
  std::unique_ptr<TNC_Kante> Kante;
  std::unique_ptr<TNC_Kappen> Trim;
  std::unique_ptr<TNC_EckenRadius> Corner;
  bool CornerFilled = false;
};

}  // namespace

void TNC_Kante::SplitLeftRight() {
  if (EdgeBanding == 0 || Split) return;
  const Integer o = SubOrder;
  const Integer face = static_cast<Integer>(Face);

  // The whole contour for the process steps; each goes right behind this
  // one, so they end up in the order 5, 4, 1, 0.
  struct TCopy {
    Integer Code, Type, Add;
  };
  for (const TCopy& c : {TCopy{0, ToolType, 0}, TCopy{1, 201, 1}, TCopy{4, 202, 5},
                         TCopy{5, 203, 6}}) {
    auto k = std::make_unique<TNC_KN>();
    k->Assign(this);
    k->PartCode = c.Code;
    k->ToolType = c.Type;
    k->SubOrder = AddSubOrder(o, c.Add);
    k.release()->PlaceAfterNode(this);
  }

  Integer side = 0;
  auto newSection = [&]() {
    TSection s;
    s.Kante = std::make_unique<TNC_Kante>();
    s.Kante->Assign(this);
    s.Kante->Elements.Clear();
    s.Kante->PartCode = 2;
    s.Kante->ToolType = 204;
    s.Kante->SubOrder = AddSubOrder(o, AddSubOrder(2, side));
    s.Trim = std::make_unique<TNC_Kappen>();
    s.Trim->Section = s.Kante.get();
    s.Trim->ToolType = 205;
    TakeOrigin(*s.Trim, *this);
    s.Corner = std::make_unique<TNC_EckenRadius>();
    s.Corner->Section = s.Kante.get();
    s.Corner->ToolType = 206;
    s.Corner->SubOrder = AddSubOrder(o, 7);
    TakeOrigin(*s.Corner, *this);
    return s;
  };

  // The corner at the joint of P and Q: the corner operation and the end of
  // the current section's trim.
  auto fillCorner = [&](TSection& S, const TK_Element& P, const TK_Element& Q, Extended s) {
    S.Corner->StartPoint = P.EndPoint;
    S.Corner->EndPoint = P.EndPoint;
    S.Corner->UpdateBottoms();
    S.Corner->InAngle = P.TangentAngle(P.EndPoint);
    S.Corner->OutAngle = Q.TangentAngle(P.EndPoint);
    SetBox(*S.Corner, P.EndPoint, P.EndPoint);
    S.CornerFilled = true;
    S.Trim->TrimEnd =
        PolarOnFace(TurnAxis, P.EndPoint, Q.Length, Q.TangentAngle(Q.StartPoint));
    S.Trim->TrimEndAngle = 90 - s;
  };
  // The start of a trim after the joint of P and Q.
  auto fillTrimStart = [&](TNC_Kappen& Trim, const TK_Element& P, const TK_Element& Q,
                           Extended s) {
    Trim.TrimStart =
        PolarOnFace(TurnAxis, Q.StartPoint, P.Length, P.TangentAngle(P.EndPoint) + Pi);
    Trim.TrimStartAngle = 90 - s;
  };

  TNC_Kappen* firstTrim = nullptr;
  Integer firstSubOrder = 0;
  Integer sections = 0;
  auto finish = [&](TSection& S) {
    TNC_Kante* k = S.Kante.get();
    if (k->ElementCount() == 0) return;
    k->StartPoint = k->FirstElement()->StartPoint;
    k->EndPoint = k->LastElement()->EndPoint;
    k->UpdateBottoms();
    const bool closed = EqualP(face, k->StartPoint, k->EndPoint, Eps);
    if (closed) {
      S.Trim.reset();
      S.Corner.reset();
      k->Closed = true;
      k->SetSectionClosedFlag(1);
    } else {
      S.Trim->StartPoint = k->StartPoint;
      S.Trim->EndPoint = k->EndPoint;
      S.Trim->UpdateBottoms();
      SetBox(*S.Trim, k->StartPoint, k->EndPoint);
      k->Closed = false;
      k->SetSectionClosedFlag(0);
    }
    k->Split = true;
    if (sections == 0) firstSubOrder = k->SubOrder;
    ++sections;
    S.Kante.release()->PlaceAfterNode(this);
    TRefNode* behind = k;
    if (S.Trim) {
      // End trims and corner operations come after the steps that drop
      // marked objects; nothing is to drop them.
      S.Trim->Remove = false;
      S.Trim->SubOrder = k->SubOrder;
      if (!firstTrim) firstTrim = S.Trim.get();
      TNC_Kappen* t = S.Trim.release();
      t->PlaceAfterNode(behind);
      behind = t;
    }
    // A corner operation exists only where a corner was found.
    if (S.Corner && S.CornerFilled) {
      S.Corner->Remove = false;
      S.Corner.release()->PlaceAfterNode(behind);
    }
    S.Corner.reset();
  };

  TK_Element* first = FirstElement();
  TK_Element* last = LastElement();
  const Extended limit = SmoothLimit();
  TSection cur = newSection();
  TK_Element* p = first;
  while (p) {
    TK_Element* q = Elem(p->Next());
    p->RemoveIt();
    cur.Kante->AddElement(p);
    if (q) {
      const Extended s = JointAngle(*p, *q);
      if (s > limit + 0.1L) {
        fillCorner(cur, *p, *q, s);
        finish(cur);
        side = 1 - side;
        cur = newSection();
        fillTrimStart(*cur.Trim, *p, *q, s);
        cur.Trim->Side = side;
      }
    }
    p = q;
  }

  // The closing joint of a closed contour of several sections is a corner.
  if (first && last && sections > 0 && EqualP(face, last->EndPoint, first->StartPoint, Eps)) {
    const Extended s = JointAngle(*last, *first);
    if (s < 0.001L) throw ENcError(TextLookup("edge_joint_invalid"));
    if (cur.Kante->SubOrder == firstSubOrder) cur.Kante->SubOrder = AddSubOrder(o, 4);
    fillCorner(cur, *last, *first, s);
    cur.Trim->Side = side;
    if (firstTrim) fillTrimStart(*firstTrim, *last, *first, s);
  }
  finish(cur);
  Remove = true;
  Split = true;
}

// ------------------------------------------------------------ TNC_Kappen

TNC_Kappen::TNC_Kappen() { KindIndex = 7; }

std::unique_ptr<TRefNode> TNC_Kappen::Create() const { return std::make_unique<TNC_Kappen>(); }

bool TNC_Kappen::InheritsFrom(const std::string& Name) const {
  return Name == "TNC_Kappen" || TNC_Obj::InheritsFrom(Name);
}

void TNC_Kappen::AssignTo(TPersistent* Dest) const {
  TNC_Obj::AssignTo(Dest);
  auto* d = dynamic_cast<TNC_Kappen*>(Dest);
  if (!d || d == this) return;
  d->Section = Section;
  d->Side = Side;
  d->TrimStart = TrimStart;
  d->TrimEnd = TrimEnd;
  d->TrimStartAngle = TrimStartAngle;
  d->TrimEndAngle = TrimEndAngle;
}

void TNC_Kappen::Write(TMachine* Machine) {
  if (auto* x = dynamic_cast<TMachX*>(Machine)) x->WriteEndTrim(this);
}

void TNC_Kappen::WriteTo(TMachine*) {}

// ------------------------------------------------------- TNC_EckenRadius

TNC_EckenRadius::TNC_EckenRadius() { KindIndex = 8; }

std::unique_ptr<TRefNode> TNC_EckenRadius::Create() const {
  return std::make_unique<TNC_EckenRadius>();
}

bool TNC_EckenRadius::InheritsFrom(const std::string& Name) const {
  return Name == "TNC_EckenRadius" || TNC_Obj::InheritsFrom(Name);
}

void TNC_EckenRadius::AssignTo(TPersistent* Dest) const {
  TNC_Obj::AssignTo(Dest);
  auto* d = dynamic_cast<TNC_EckenRadius*>(Dest);
  if (!d || d == this) return;
  d->Section = Section;
  d->InAngle = InAngle;
  d->OutAngle = OutAngle;
}

void TNC_EckenRadius::Write(TMachine* Machine) {
  if (auto* x = dynamic_cast<TMachX*>(Machine)) x->WriteCornerRadius(this);
}

void TNC_EckenRadius::WriteTo(TMachine*) {}

// ------------------------------------------------------------ registration

void RegisterNcEdgeKinds() {
  RegisterNcKind(TNcKind::EdgeContour, [](const TNcBuildArgs& A) -> std::unique_ptr<TGeoElement> {
    auto c = std::make_unique<TNC_Kante>();
    c->EdgeData = A.EdgeData;
    InitContourFromRecord(*c, A);
    return c;
  });
}

}  // namespace kl
