// Writing a contour: clearing rings inside a pocket, then its depth passes,
// each with a lead-in, the elements' own moves and a lead-out that ends the
// pass.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
#include "machine/Maschine.h"
#include "machine/NC_Kante.h"
#include "machine/NC_Kontur.h"
#include "machine/Ncglobal.h"
#include "platform/Rounding.h"

namespace kl {

namespace {

// Passes closer than this to the contour depth reach it.
constexpr Extended PassTolerance = 0.001L;

void WriteElements(const TNC_KN& K, TMachine* Machine) {
  for (TRefNode* n = K.Elements.Head(); n; n = n->Next())
    static_cast<TK_Element*>(n)->Write(Machine);
}

// Puts the machine's pass limit and rotation back however the passes end,
// so that a failed contour leaves no limit on the next one.
class TPassScope {
public:
  explicit TPassScope(TMachine* Machine) : FMachine(Machine) {}
  ~TPassScope() {
    FMachine->SetPassLimitActive(false);
    FMachine->SetRotationCentre(NullVektor);
    FMachine->SetRotationAngle(0);
  }
  TPassScope(const TPassScope&) = delete;
  TPassScope& operator=(const TPassScope&) = delete;

private:
  TMachine* FMachine;
};

// The lead geometry of one end of a pass, in the face's own frame.
struct TLead {
  Integer Mode = 0;       // 1..4, 0 none
  Integer Corr = 0;       // the correction code c
  Integer ApproachCorr = 0;  // c when it is 1 or 2, else 0
  bool Clockwise = false;
  Extended A0 = 0;        // direction of the path at the end
  Extended A = 0;         // towards the tool side
  Extended R = 0;         // lead distance
  Extended D = 0;         // tool diameter
  TVektor P;              // the contour's end point the lead meets
};

// Mode, side and distance of a lead at Point with direction A0 for the
// correction code C, lead type Type and least distance Value; Depth is the
// depth a saw enters to.
TLead MakeLead(const TNC_KN& K, TMachine* Machine, Integer C, Extended A0, Integer Type,
               Extended Value, const TVektor& Point, Extended Depth) {
  TLead l;
  const TPlaceRecord& rec = Machine->PlaceRecord();
  l.Corr = C;
  l.ApproachCorr = (C == 1 || C == 2) ? C : 0;
  l.Clockwise = C == 2;
  l.A0 = A0;
  l.Mode = std::abs(Type);
  if (l.Mode > 4) l.Mode = 0;
  if (C == 1) {
    l.A = A0 + Pi05;
  } else if (C == 2) {
    l.A = A0 - Pi05;
  } else {
    // Circles need a side to lie on.
    l.A = A0;
    if (l.Mode > 2) l.Mode = 0;
  }
  l.D = rec.Diameter;
  Extended r;
  if (rec.Tooltype == 2) {
    // A saw blade enters along the chord of its depth; a blade shallower
    // than the depth reaches its full radius.
    const Extended chord = 2 * rec.Length * Depth - Depth * Depth;
    r = Depth <= 0 ? 0 : std::sqrt(std::max<Extended>(chord, 0));
  } else {
    r = rec.Diameter;
    if (l.Mode < 4) r /= 2;
  }
  if (K.Face == 0) {
    l.P = Machine->ProjectToFace(0, Point);
    if (rec.Direction == 0) {
      l.R = std::max(r + rec.ToolSecurityX, Value);
    } else {
      const Extended safety =
          Machine->WorkPiece() ? Machine->WorkPiece()->SafetyDist(0) : Machine->SafetyDist(0);
      l.R = std::max(r + safety + rec.ToolSecurityZ, Value);
    }
  } else {
    l.P = Point;
    l.R = std::max(r + rec.ToolSecurityX, Value);
  }
  return l;
}

// Correction code of an element, the contour's own when the element has
// none.
Integer CorrOf(const TNC_KN& K, const TK_Element* E) {
  return E->PartCode == -1 ? K.Correction : E->PartCode;
}

}  // namespace

void TNC_KN::WriteTo(TMachine* Machine) {
  if (!Machine) return;
  TK_Gruppe::WriteTo(Machine);
  if (Through) {
    SetEndDepth(Machine->ThroughDepth(static_cast<Integer>(Face)));
    ApplyZOverride();
  }
  const Extended total = ContourDepth();
  // The depth of a pass: the infeed count's share, else the tool's step or
  // the item's, the smaller of both.
  const Extended delta = DeltaCount > 0 ? (total - Depth0) / DeltaCount : DeltaDepth;
  Extended step = Machine->PlaceRecord().Zustellung;
  if (IsNull(step)) step = delta;
  if (!IsNull(delta) && delta < step) step = delta;
  // Each pass goes one step deeper: counted before anything is written, so
  // that a tiny step, a huge count or a far start depth of the item's is
  // refused rather than cut pass by pass.
  if (!IsNull(total) && !IsNull(step) &&
      !((std::fabs(total - Depth0) - PassTolerance) / std::fabs(step) <= MaxPassCount))
    throw ENcItemError(SourceId, CopyNr, DepthPassError, TextLookup("useLength"));
  if (Pocket) {
    // The rings offset the path step by step; the contour itself stays.
    std::unique_ptr<TNC_Obj> copy = Copy();
    static_cast<TNC_KN*>(copy.get())->WritePocketRings(Machine);
  }
  TPassScope scope(Machine);
  Machine->SetRotationCentre(GetRotPoint());
  Machine->SetRotationAngle(GetRotAngle());

  if (IsNull(total)) {
    WritePassStart(Machine, true);
    WriteElements(*this, Machine);
    WritePassEnd(Machine, true);
  } else {
    Extended current = Depth0;
    DeltaDepth = delta;
    Machine->SetPassLimitActive(true);
    bool first = true;
    while (first || std::fabs(current) < std::fabs(total) - PassTolerance) {
      Extended d = total - current;
      if (!IsNull(step) && std::fabs(d) > step + PassTolerance) d = SignIt(std::fabs(step), total);
      const Extended before = current;
      current += d;
      Machine->SetPassLimit(current);
      WritePassStart(Machine, first);
      WriteElements(*this, Machine);
      const bool last = std::fabs(current) >= std::fabs(total);
      WritePassEnd(Machine, last);
      first = false;
      // A step too small to move the depth would never reach it.
      if (current == before) break;
    }
  }
}

void TNC_KN::WritePocketRings(TMachine* Machine) {
  if (!Machine) return;
  TK_Gruppe::SelectTool(Machine);
  if (!Closed) return;
  const TPlaceRecord rec = Machine->PlaceRecord();
  const Extended D = std::fabs(rec.Diameter);
  Extended W = std::fabs(rec.Raeumbreite);
  if (IsNull(W) || W > D) W = D / 2;

  // The smaller half extent of the box in the face's plane.
  auto halfExtent = [this]() {
    const TVektor e = TurnVektor(TurnAxis, SubVektor(BoxMax, BoxMin));
    return std::min(std::fabs(e.x), std::fabs(e.y)) / 2;
  };
  const Extended h = halfExtent();
  if (h < D) return;
  const Extended count = IsNull(W) ? 0 : (h - D) / W + 0.5L;
  if (IsNull(W) || !(count < MaxPassCount))
    throw ENcItemError(SourceId, CopyNr, ToolDiameterError, TextLookup("diameter"));
  const Integer n = static_cast<Integer>(Trunc(count)) + 1;
  Integer i = 0;
  if (!CounterClockwise) W = -W;  // positive offsets point inwards

  auto ringStep = [&]() {
    const Extended hh = halfExtent();
    if (hh < std::fabs(W)) {
      if (hh >= D / 2)
        W = CounterClockwise ? 0.6L * hh : -0.6L * hh;
      else
        W = 0;
    }
    if (!IsNull(W)) OffsetPath(W);
  };
  auto connect = [&]() {
    Machine->WriteLinearMove(-1, 0, StartPoint.x, StartPoint.y, 0, Machine->Undefined());
  };

  ringStep();
  if (!Closed || ElementCount() == 0 || i >= n) return;
  WritePassStart(Machine, true);
  while (Closed && ElementCount() > 1 && i < n) {
    if (i > 0) connect();
    ++i;
    WriteElements(*this, Machine);
    ringStep();
  }
  // A contour of one element (a full circle) gets its one ring here.
  if (ElementCount() > 0 && i < n) {
    if (i > 0) connect();
    WriteElements(*this, Machine);
  }
  WritePassEnd(Machine, false);
}

void TNC_KN::WritePassStart(TMachine* Machine, bool First) {
  if (!Machine) return;
  Machine->SetStopPending(First && Stop0);
  if (!CurrentToolPos || ElementCount() == 0) return;
  BeforeWrite(Machine);
  const Integer face = static_cast<Integer>(Face);
  Machine->SelectPlace(ToolPosNr(), face);

  const TK_Element* e = FirstElement();
  const Integer c = CorrOf(*this, e);
  const Extended a0 = e->TangentAngle(e->StartPoint);
  const Extended z = Machine->LimitDepth(EndDepth);
  const Extended d1 = LeadInType < 0 ? 0 : z;
  const Extended d2 = z;

  Machine->SetAngle(Machine->RotationAngle());
  Extended cAngle = 0;
  switch (face) {
    case 0:
    case 5:
      cAngle = a0;
      if (c == 1)
        Machine->SetAngle(Machine->RotationAngle() - 90);
      else if (c == 2)
        Machine->SetAngle(Machine->RotationAngle() + 90);
      break;
    case 1: cAngle = 0; break;
    case 2: cAngle = Pi05; break;
    case 3: cAngle = Pi; break;
    case 4: cAngle = Pi15; break;
    default: break;
  }

  const TLead l = MakeLead(*this, Machine, c, a0, LeadInType, LeadInValue, StartPoint, d1);
  const Integer axis = TurnAxis;
  const TVektor pf = TurnVektor(axis, l.P);
  auto back = [axis](const TVektor& V) { return TurnVektor(-axis, V); };
  auto polar = [](const TVektor& V, Extended R, Extended Phi) { return AddPolar(V, R, Phi); };
  const TVektor B = SideAddDepth(face, l.P, d2);
  const Integer passFlag = First ? 0 : 1;
  const TPlaceSet places = CurrentToolPos->PlaceSet;
  const Extended undefined = Machine->Undefined();
  auto approach = [&](const TVektor& Q, Integer Corr, Extended Depth) {
    Machine->WriteApproach(Feed, Corr, Q.x, Q.y, Q.z, cAngle, Depth, passFlag, ToolPosNr(),
                           places);
  };
  auto lineTo = [&](Integer Corr, const TVektor& Q) {
    Machine->WriteLinearMove(Corr, Feed, Q.x, Q.y, Q.z, undefined);
  };
  auto atDepth = [&](const TVektor& Q) { return SideAddDepth(face, Q, d1); };
  auto arcTo = [&](const TVektor& Centre) {
    Machine->WritePathMove(l.Clockwise, 0, B.x, B.y, B.z, undefined, Centre.x, Centre.y,
                           Centre.z, -1, Feed, face);
  };

  if (l.Mode >= 1 && l.Mode <= 4) Machine->SetElementFlag(true);
  switch (l.Mode) {
    case 1: {
      const TVektor V = back(polar(pf, l.R, l.A));
      approach(V, 0, d1);
      Machine->SetUseZFeed(face == 0 && Machine->PlaceRecord().Direction != 0);
      lineTo(c, B);
      Machine->SetUseZFeed(false);
      break;
    }
    case 2: {
      const TVektor V = back(polar(pf, l.R, l.A0 + Pi));
      if (Machine->DirectCorrect()) {
        approach(V, l.ApproachCorr, d1);
        lineTo(-1, B);
      } else {
        approach(V, 0, d1);
        lineTo(c, B);
      }
      break;
    }
    case 3: {
      const TVektor mf = polar(pf, l.R, l.A);
      const TVektor s1f = polar(mf, l.R, l.A0 + Pi);
      const TVektor S1 = back(s1f);
      const TVektor S2 = back(polar(s1f, l.D / 2, l.A));
      if (Machine->DirectCorrect()) {
        approach(S1, l.ApproachCorr, d1);
      } else {
        approach(S2, 0, d1);
        lineTo(c, atDepth(S1));
      }
      arcTo(back(mf));
      break;
    }
    case 4: {
      const TVektor mf = polar(pf, l.R, l.A);
      const TVektor M = back(mf);
      const TVektor N = MidPoint(StartPoint, M);
      const TVektor S2 = back(polar(mf, l.D / 2, l.A0));
      if (Machine->DirectCorrect()) {
        approach(M, l.ApproachCorr, d1);
      } else {
        approach(S2, 0, d1);
        lineTo(c, atDepth(M));
      }
      arcTo(N);
      break;
    }
    default:
      approach(l.P, l.ApproachCorr, d2);
      Machine->SetElementFlag(true);
      break;
  }
}

void TNC_KN::WritePassEnd(TMachine* Machine, bool Last) {
  if (!Machine || !CurrentToolPos || ElementCount() == 0) return;
  const Integer face = static_cast<Integer>(Face);
  const TK_Element* e = LastElement();
  const Integer c = CorrOf(*this, e);
  const Extended a0 = e->TangentAngle(e->EndPoint);
  const Integer feed = e->Feed;
  const Extended d = LeadOutType < 0 ? 0 : Machine->LimitDepth(e->EndDepth);

  const TLead l = MakeLead(*this, Machine, c, a0, LeadOutType, LeadOutValue, EndPoint, d);
  const Integer axis = TurnAxis;
  const TVektor pf = TurnVektor(axis, l.P);
  auto back = [axis](const TVektor& V) { return TurnVektor(-axis, V); };
  auto polar = [](const TVektor& V, Extended R, Extended Phi) { return AddPolar(V, R, Phi); };
  auto atDepth = [&](const TVektor& Q) { return SideAddDepth(face, Q, d); };
  const Extended undefined = Machine->Undefined();
  auto lineTo = [&](Integer Corr, const TVektor& Q) {
    const TVektor q = atDepth(Q);
    Machine->WriteLinearMove(Corr, feed, q.x, q.y, q.z, undefined);
  };
  auto arcTo = [&](const TVektor& To, const TVektor& Centre) {
    const TVektor t = atDepth(To), m = atDepth(Centre);
    Machine->WritePathMove(l.Clockwise, 0, t.x, t.y, t.z, undefined, m.x, m.y, m.z, -1, feed,
                           face);
  };

  TVektor F = l.P;
  switch (l.Mode) {
    case 1: {
      const TVektor V = back(polar(pf, l.R, l.A));
      lineTo(0, V);
      F = V;
      break;
    }
    case 2: {
      const TVektor V = back(polar(pf, l.R, l.A0));
      lineTo(-1, V);
      F = V;
      break;
    }
    case 3: {
      const TVektor mf = polar(pf, l.R, l.A);
      const TVektor s1f = polar(mf, l.R, l.A0);
      const TVektor S2 = back(polar(s1f, l.D / 2, l.A));
      arcTo(back(s1f), back(mf));
      if (!Machine->DirectCorrect()) lineTo(0, S2);
      F = S2;
      break;
    }
    case 4: {
      const TVektor mf = polar(pf, l.R, l.A);
      const TVektor nf = polar(pf, l.R / 2, l.A);
      const TVektor S2 = back(polar(mf, l.D / 2, l.A0 - Pi));
      arcTo(back(mf), back(nf));
      if (!Machine->DirectCorrect()) lineTo(0, S2);
      F = S2;
      break;
    }
    default: break;
  }
  Machine->SetElementFlag(false);
  Machine->SetStopPending(Last && Stop1);
  Machine->WriteRetract(SequenceCode(Last), Last ? 0 : 1, F.x, F.y, F.z);
}

}  // namespace kl
