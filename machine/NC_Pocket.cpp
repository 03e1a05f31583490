/*
 * Turns circular pockets, rectangular pockets and straight grooves into tool moves. The builders
 * registered at the end fill an object from a parameter record. The Check and MakeToolPos methods
 * then judge tool places, SelectTool fits the geometry to the chosen one, and Write hands the
 * object to a TMachX or writes the moves itself. These steps share the machine's current place
 * record, so the right place must be current when they run. SelectTool changes radius, corners or
 * end points in place, so the checks need to run before it, and running it twice would apply the
 * tool twice.
 */
#include "machine/NC_Pocket.h"

#include <algorithm>
#include <cmath>
#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
#include "machine/Loadbase.h"
#include "machine/MachX.h"
#include "machine/Maschine.h"
#include "machine/NC_Data.h"
#include "machine/NC_Kante.h"
#include "machine/Ncglobal.h"
#include "platform/Rounding.h"

namespace kl {

namespace {

// Sign of V as a factor: -1 for negative values, else 1.
Extended SignOf(Extended V) { return V < 0 ? -1 : 1; }

// Writes a pocket's path. Points are given in the pocket's local frame:
// x, y in the face plane relative to the origin, along axes turned by
// Angle, and z along the tool.
class TPocketPath {
public:
  // Keeps a reference to Obj and the bare Machine pointer, so a path must not outlive either. The
  // sine and cosine are taken once here because one pocket uses a single angle for its points.
  TPocketPath(TMachine* Machine, TNC_Obj& Obj, const TVektor& Origin, Extended Angle, bool CW,
              Integer ArcFeed)
      : FM(Machine), FObj(Obj), FOrigin(Origin), FCW(CW), FArcFeed(ArcFeed) {
    SinCos(Angle, FSin, FCos);
  }

  // The panel point of a local point.
  TVektor Point(Extended X, Extended Y, Extended Z) const {
    // Turns within the face plane first, then from the face into the panel, then adds the origin.
    // With Angle at a quarter turn, local (10, 0, 5) becomes (0, 10, 5) before the face is
    // applied. The order matters: Angle is measured in the face plane, not in the panel.
    const TVektor v{X * FCos - Y * FSin, X * FSin + Y * FCos, Z};
    return AddVektor(FOrigin, TurnVektor(-FObj.TurnAxis, v));
  }

  // The point is given at local z 0 and the depth goes along separately, so Depth 0 leaves the
  // tool at the surface and the following moves take it down.
  void Approach(Integer Corr, Extended X, Extended Y, Extended Depth) {
    const TVektor p = Point(X, Y, 0);
    FM->WriteApproach(FObj.Feed, Corr, p.x, p.y, p.z, 0, Depth, 0, FObj.ToolPosNr(),
                      FObj.ToolPosSet());
  }
  void Straight(Integer Corr, Integer Feed, Extended X, Extended Y, Extended Z) {
    const TVektor p = Point(X, Y, Z);
    FM->WriteLinearMove(Corr, Feed, p.x, p.y, p.z, 0);
  }
  void Arc(Extended X, Extended Y, Extended MX, Extended MY, Extended Z) {
    ArcZ(X, Y, Z, MX, MY, Z);
  }
  // End point and centre carry their own z, which lets an arc climb or sink on its way. The
  // direction is FCW for each arc, so a caller that wants the other way round must also mirror its
  // points.
  void ArcZ(Extended X, Extended Y, Extended Z, Extended MX, Extended MY, Extended MZ) {
    const TVektor e = Point(X, Y, Z);
    const TVektor m = Point(MX, MY, MZ);
    FM->WritePathMove(FCW, 0, e.x, e.y, e.z, 0, m.x, m.y, m.z, -1, FArcFeed,
                      static_cast<Integer>(FObj.Face));
  }
  void End(const TVektor& P) { FM->WriteEndOfObject(FObj.NextObj() == nullptr, 0, P.x, P.y, P.z); }

private:
  TMachine* FM;
  TNC_Obj& FObj;
  TVektor FOrigin;
  bool FCW;
  Integer FArcFeed;
  Extended FSin = 0, FCos = 1;
};

// Pocket corners: a point turned about the local origin by A.
TVektor Turned(Extended R, Extended A) { return TVektor{R * std::cos(A), R * std::sin(A), 0}; }

// The depth passes of a pocket with Machine's current tool; an item error
// when its numbers ask for more than can be cut.
TPocketPasses PassesOf(const TNC_Obj& Obj, TMachine* Machine, Extended Total) {
  // The step comes from the tool in the current place, so the place must be chosen before this is
  // called.
  const TPocketPasses p =
      PocketPasses(Total, Obj.DeltaCount, Obj.DeltaDepth, Machine->PlaceRecord().Zustellung);
  if (!p.Countable)
    throw ENcItemError(Obj.SourceId, Obj.CopyNr, DepthPassError, TextLookup("useLength"));
  return p;
}

}  // namespace

// The cap makes the last pass end on Total even when the step does not divide it: Total 10 and
// Step 4 give 4, 8, 10.
Extended TPocketPasses::Next(Extended Previous) const { return std::min(Previous + Step, Total); }

TPocketPasses PocketPasses(Extended Total, Integer DeltaCount, Extended DeltaDepth,
                           Extended ToolStep) {
  TPocketPasses r;
  r.Total = Total;
  Extended n;
  // A count given by the item wins and divides the depth evenly, whatever the tool's step is.
  if (DeltaCount >= 1) {
    n = DeltaCount;
    r.Step = Total / n;
  } else {
    // The tool's step applies, DeltaDepth stands in when the tool has none, and a smaller
    // DeltaDepth overrides a larger tool step. Total 10, ToolStep 4 and DeltaDepth 3 give step 3,
    // and the depths 3, 6, 9 and 10.
    r.Step = ToolStep;
    if (r.Step == 0) r.Step = DeltaDepth;
    if (DeltaDepth != 0 && DeltaDepth < r.Step) r.Step = DeltaDepth;
    if (r.Step == 0) {
      r.Step = Total;
      n = 1;
    } else {
      n = std::trunc(Total / r.Step);
      // A remainder adds one pass, but less than 0.001 counts as rounding and adds none. With a
      // step larger than the depth n is 0 here; it is raised to 1 below and Next caps the step.
      if (n >= 1 && std::fabs(n * r.Step) < std::fabs(Total) - 0.001L) ++n;
    }
  }
  // Counted as a number first: a tiny step or a huge count of the item's
  // must not be counted out pass by pass.
  if (!(n <= MaxPassCount)) {
    r.Countable = false;
    r.Count = 0;
    return r;
  }
  r.Count = static_cast<Int64>(std::max<Extended>(n, 1));
  return r;
}

// ================================================================== TNC_KT

TNC_KT::TNC_KT() {
  Remove = false;
  KindIndex = 5;
  // With 0 a wide pocket gets its outline only; with another value its whole area is cleared.
  // WriteTo decides this together with the tool's width.
  Pocket = 0;
}

std::unique_ptr<TRefNode> TNC_KT::Create() const { return std::make_unique<TNC_KT>(); }

bool TNC_KT::InheritsFrom(const std::string& Name) const {
  return Name == "TNC_KT" || TNC_Obj::InheritsFrom(Name);
}

// The two feeds change places here: AFeed drives the arcs, while AFeed2 becomes the base object's
// feed, used for the straight moves.
void TNC_KT::Init(const TVektor& P0, Integer AFeed, Extended Depth, Extended ARadius,
                  Integer AFeed2, Integer AToolType) {
  TNC_Obj::Init(P0, AFeed2, Depth, AToolType);
  Radius = ARadius;
  ArcFeed = AFeed;
}

void TNC_KT::AssignTo(TPersistent* Dest) const {
  TNC_Obj::AssignTo(Dest);
  auto* d = dynamic_cast<TNC_KT*>(Dest);
  if (!d || d == this) return;
  d->Radius = Radius;
  d->Reserved = Reserved;
  d->ArcFeed = ArcFeed;
  d->Clockwise = Clockwise;
  d->Pocket = Pocket;
}

// A TMachX takes the pocket as a whole; other machines get single moves, and only when a tool
// place is set. A null machine fails both tests and nothing is written.
void TNC_KT::Write(TMachine* Machine) {
  if (auto* x = dynamic_cast<TMachX*>(Machine))
    x->WriteCirclePocket(this);
  else if (Machine && ToolPosNr() > 0)
    WriteTo(Machine);
}

void TNC_KT::Prepare(TRefList*) {
  // The box is widened in the face's own frame, where the radius lies in x and y and the depth in
  // z, and then turned back into the panel.
  const TVektor p = TurnVektor(TurnAxis, Position);
  const TVektor lo{p.x - Radius, p.y - Radius, p.z};
  const TVektor hi{p.x + Radius, p.y + Radius, p.z + EndDepth};
  BoxMin = TurnVektor(-TurnAxis, lo);
  BoxMax = TurnVektor(-TurnAxis, hi);
}

void TNC_KT::SelectTool(TMachine* Machine) {
  TNC_Obj::SelectTool(Machine);
  // Without a chosen place the machine's record is not this pocket's tool.
  if (!Machine || !CurrentToolPos) return;
  // Without the machine's correction, Radius becomes that of the tool centre's path: 30 with a
  // tool of diameter 10 gives 25. CheckDiameter compares against the full radius and so must have
  // run before.
  if (!Machine->UseCorrection()) Radius -= Machine->PlaceRecord().Diameter / 2;
}

std::unique_ptr<TToolPos> TNC_KT::MakeToolPos(Integer PlaceIndex, TMachine* Machine) {
  // CheckDiameter raises FPenalty, so it is cleared for each place; otherwise one place would pay
  // for the mismatch of an earlier one.
  FPenalty = 0;
  std::unique_ptr<TToolPos> pos = TNC_Obj::MakeToolPos(PlaceIndex, Machine);
  if (pos) pos->Score += FPenalty;
  return pos;
}

// Fit is judged with the diameter less WearDiameter, but the item's wished Diameter is compared
// with the nominal one. Type 0 must match the pocket within 0.001, type 1 may be smaller. For
// Radius 10, a type 1 tool of 16 with wear 0.2 fits as 15.8; if the item wishes 12, it costs a
// penalty and passes only when ToolType is set above 0.
bool TNC_KT::CheckDiameter(TMachine* Machine) {
  const TPlaceRecord& rec = Machine->PlaceRecord();
  const Double e = static_cast<Double>(rec.Diameter - rec.WearDiameter);
  if (rec.Tooltype == 0) return std::fabs(e - 2 * Radius) < 0.001L;
  if (rec.Tooltype != 1) return false;
  if (e > 2 * Radius) return false;
  if (Diameter == 0 || std::fabs(rec.Diameter - Diameter) <= Eps) return true;
  ++FPenalty;
  return ToolType > 0;
}

void TNC_KT::AfterPrepare(TNC_WP* WorkPiece) {
  // A through pocket takes the panel's thickness as its end depth. Without a work piece or panel,
  // the depth from the record stays.
  if (!Through || !WorkPiece) return;
  if (TWorkPieceData* panel = WorkPiece->GetWorkPiece(WorkPieceIndex))
    SetEndDepth(panel->DimZ());
}

bool TNC_KT::CheckToolKind(Integer AToolType, Integer& Score) {
  if (AToolType == 1) return true;
  if (AToolType == 0) {
    // Type 0 is allowed but scores one worse, so that a cutter of type 1 is preferred where both
    // fit.
    ++Score;
    return true;
  }
  return false;
}

// Chooses one of three paths by comparing the radius with the tool: a ring along the wall, a
// plunge when both are equally wide, or rings from the centre outwards. In each, d holds the depth
// of the current pass and is advanced by passes.Next.
void TNC_KT::WriteTo(TMachine* Machine) {
  if (!Machine) return;
  TNC_Obj::WriteTo(Machine);
  Machine->SetAngle(GradFromFace(static_cast<Integer>(Face)));

  const TPlaceRecord rec = Machine->PlaceRecord();
  const Extended e = static_cast<Double>(rec.Diameter - rec.WearDiameter);
  const Extended s = e / 2;
  const Extended R = Radius;
  const Extended S = rec.ToolSecurityX;
  const bool correct = Machine->UsePocketCorrect();
  const bool cw = Clockwise != 0;
  // With the pocket correction the points below are already those of the tool centre, so the moves
  // carry code 0. Otherwise they carry 2 for clockwise and 1 for the other direction.
  const Integer N = correct ? 0 : (cw ? 2 : 1);
  const TPocketPasses passes = PassesOf(*this, Machine, EndDepth - Depth0);
  const Int64 n = passes.Count;
  TPocketPath path(Machine, *this, Position, 0, cw, ArcFeed);

  if (Pocket == 0 && R > 2 * s) {
    // Outline ring with a semicircular lead-in and a ramp circle between
    // the passes.
    const Extended Rp = correct ? R - s : R;
    const bool large = Rp - 2 * s > 50;
    Extended f = std::min(s + 0.1L, Rp);
    // C is the width of the lead-in: the tool's diameter plus a clearance of at least 1, capped so
    // that the start lies no further than s beyond the centre. R 30, s 5, S 3 with correction give
    // Rp 25 and C 13: the tool starts at x 12 and swings round x 18.5 to the wall at 25.
    Extended C = std::min(s + Rp, std::max(S, Extended(1)) + 2 * s);
    if (n > 1) f = C / 2;
    // The ring is overrun by the angle g, an arc of s + 2 measured at radius R, so that the place
    // where the tool met the wall is passed again. The sign of g follows the direction of travel
    // and puts O beyond the start, not before it.
    Extended g = -(s + 2) / R;
    if (!cw) {
      g = -g;
      f = -f;
      C = -C;
    }
    const TVektor O = Turned(Rp, g), M = Turned(Rp - std::fabs(f), g),
                  I = Turned(Rp - 2 * std::fabs(f), g);
    Int64 k = 1;
    Extended d = passes.Next(0);
    path.Approach(N, Rp - std::fabs(C), 0, d);
    path.Arc(Rp, 0, Rp - std::fabs(C) / 2, 0, d);
    if (n <= 1 && large) {
      path.Arc(O.x, O.y, 0, 0, d);
      path.Arc(I.x, I.y, M.x, M.y, d);
      path.Arc(O.x, O.y, M.x, M.y, d);
    }
    for (;;) {
      // Two arcs make the full ring and its overrun to O, since the ring starts at (Rp, 0) or,
      // after a ramp, at O.
      path.Arc(-Rp, 0, 0, 0, d);
      path.Arc(O.x, O.y, 0, 0, d);
      if (k >= n) break;
      ++k;
      d = passes.Next(d);
      // The new depth is reached on the half circle from O to I, so the tool sinks while moving
      // away from the wall.
      path.Arc(I.x, I.y, M.x, M.y, d);
      // Before the last ring one more small circle is run at full depth, because the first half of
      // the ramp was still sloping.
      if (k == n) {
        path.Arc(O.x, O.y, M.x, M.y, d);
        path.Arc(I.x, I.y, M.x, M.y, d);
      }
      path.Arc(O.x, O.y, M.x, M.y, d);
    }
    // Leaves the wall towards M and takes any correction off again with code 0.
    path.Straight(0, Feed, M.x, M.y, d);
  } else if (std::fabs(R - s) < 0.001L) {
    // A pocket as wide as the tool is plunged.
    path.Approach(0, 0, 0, 0);
    Extended d = 0;
    for (Int64 k = 1; k <= n; ++k) {
      d = passes.Next(d);
      // The tool returns to z 0 after each pass, then goes down to the next depth.
      path.Straight(-1, Feed, 0, 0, d);
      path.Straight(-1, Feed, 0, 0, 0);
    }
  } else {
    // Rings from the centre outwards.
    const Extended Rp = correct ? R - s : R;
    Extended f = rec.Raeumbreite;
    // Without a clearing width from the tool, rings lie 1.9 tool radii apart, which overlaps
    // neighbours by a twentieth of the diameter.
    if (f == 0) f = 1.9L * s;
    Extended t = correct ? f - s : s;
    t = std::min(t, Rp);
    if (!correct) t = std::min(std::max(t, f), Rp);
    Int64 v = 0;
    if (f != 0) {
      // Counts the rings still needed after the first one, then spreads them evenly. With Rp 25, s
      // 5, f 9.5 and correction, t is 4.5; 20.5 / 9.5 leaves a remainder, so v is 3 and f about
      // 6.83 before rounding. Rounding up makes sure v steps reach the wall, and the cap at Rp
      // takes off the excess.
      v = Trunc((Rp - t) / f);
      if (std::fabs((Rp - t) - v * f) >= 0.001L) ++v;
      f = v > 0 ? RoundUp((Rp - t) / v, 1) : 0;
    }
    // Reached when the first ring already lies within 0.001 of Rp. One full step is then enough to
    // close any tiny gap left, as it is capped at Rp.
    if (f == 0) {
      f = Rp;
      v = 1;
    }
    Extended g = -(s + 2) / R;
    if (!cw) g = -g;
    const TVektor O = DrehVektor(g, TVektor{-Rp, 0, 0}, NullVektor);
    const Extended C = std::min(s, t);
    path.Approach(N, -C, 0, 0);
    TVektor back;  // centre of the arc that leads into later passes
    {
      Extended r = 0, sweep = 0;
      // The arc between O and (t, 0) is laid with direction Pi05, the line on which the first ring
      // passes (t, 0). Later passes thus enter that ring without a kink.
      BogenTang2Punkte(Pi05, TVektor{t, 0, 0}, O, back, r, sweep);
    }
    Extended d = 0;
    for (Int64 k = 1; k <= n; ++k) {
      d = passes.Next(d);
      Extended G = t;
      Int64 counter = 0;
      // The first pass sinks on a half circle from -C to t, whose centre is their midpoint. Later
      // passes start at O, where the ring before ended, and sink on the arc round back.
      if (k == 1)
        path.Arc(t, 0, (t - C) / 2, 0, d);
      else
        path.Arc(t, 0, back.x, back.y, d);
      path.Arc(-G, 0, 0, 0, d);
      if (G < Rp) {
        path.Arc(G, 0, 0, 0, d);
        do {
          ++counter;
          const Extended prev = G;
          G = std::min(G + f, Rp);
          // A half circle from the old radius on one side to the new one on the other widens the
          // path; its centre is the midpoint of prev and -G. The next half turn then runs about
          // the pocket's centre again.
          path.Arc(-G, 0, -(G - prev) / 2, 0, d);
          path.Arc(G, 0, 0, 0, d);
        } while (counter < v);
        path.Arc(-Rp, 0, 0, 0, d);
      }
      path.Arc(Rp, 0, 0, 0, d);
      path.Arc(O.x, O.y, 0, 0, d);
    }
    TVektor up;
    Extended r = 0, sweep = 0;
    BogenTang2Punkte(Pi05, TVektor{C, 0, 0}, O, up, r, sweep);
    // The tool leaves the wall on an arc that climbs from the last depth to z 0.
    path.ArcZ(C, 0, 0, up.x, up.y, 0);
  }
  path.End(Position);
}

// ================================================================== TNC_RT

TNC_RT::TNC_RT() {
  Remove = false;
  KindIndex = 5;
}

std::unique_ptr<TRefNode> TNC_RT::Create() const { return std::make_unique<TNC_RT>(); }

bool TNC_RT::InheritsFrom(const std::string& Name) const {
  return Name == "TNC_RT" || TNC_Obj::InheritsFrom(Name);
}

// Sets the corners and one feed for both kinds of move. Centre, Width, Height, Angle and Radius
// are left to the caller and must agree with the corners: the box is built from the corners, the
// path from the other fields.
void TNC_RT::Init(const TVektor& P0, const TVektor& P1, const TVektor& P2, const TVektor& P3,
                  const TVektor& P4, Extended Depth, Integer AFeed, Integer AToolType) {
  TNC_Obj::Init(P0, AFeed, Depth, AToolType);
  ArcFeed = AFeed;
  Corner1 = P1;
  Corner2 = P2;
  Corner3 = P3;
  Corner4 = P4;
}

void TNC_RT::AssignTo(TPersistent* Dest) const {
  TNC_Obj::AssignTo(Dest);
  auto* d = dynamic_cast<TNC_RT*>(Dest);
  if (!d || d == this) return;
  d->Corner1 = Corner1;
  d->Corner2 = Corner2;
  d->Corner3 = Corner3;
  d->Corner4 = Corner4;
  d->Centre = Centre;
  d->Width = Width;
  d->Height = Height;
  d->Angle = Angle;
  d->Radius = Radius;
  d->ArcFeed = ArcFeed;
  d->Clockwise = Clockwise;
  d->Pocket = Pocket;
}

void TNC_RT::Translate(const TVektor& V) {
  TNC_Obj::Translate(V);
  // Corners and Centre have to move together, or the box and the written path would drift apart.
  for (TVektor* c : {&Corner1, &Corner2, &Corner3, &Corner4, &Centre}) *c = AddVektor(*c, V);
}

void TNC_RT::Write(TMachine* Machine) {
  if (auto* x = dynamic_cast<TMachX*>(Machine))
    x->WriteRectPocket(this);
  else if (Machine && ToolPosNr() > 0)
    WriteTo(Machine);
}

void TNC_RT::Prepare(TRefList*) {
  TVektor lo = TurnVektor(TurnAxis, MinPoint(MinPoint(Corner1, Corner2), MinPoint(Corner3, Corner4)));
  TVektor hi = TurnVektor(TurnAxis, MaxPoint(MaxPoint(Corner1, Corner2), MaxPoint(Corner3, Corner4)));
  const TVektor c = TurnVektor(TurnAxis, Centre);
  // The corners' own z is dropped: the depth range starts at Centre and reaches down by EndDepth.
  lo.z = c.z;
  hi.z = c.z + EndDepth;
  BoxMin = TurnVektor(-TurnAxis, lo);
  BoxMax = TurnVektor(-TurnAxis, hi);
}

void TNC_RT::SelectTool(TMachine* Machine) {
  TNC_Obj::SelectTool(Machine);
  if (!Machine || !CurrentToolPos || Machine->UseCorrection()) return;
  const Extended D = Machine->PlaceRecord().Diameter;
  // Each corner is shifted with the help of its two neighbours, so the old corners are kept. Using
  // one already moved would skew the next.
  const TVektor c1 = Corner1, c2 = Corner2, c3 = Corner3, c4 = Corner4;
  Corner1 = Verschiebe(c1, c4, c2, c1, D / 2);
  Corner2 = Verschiebe(c2, c1, c3, c2, D / 2);
  Corner3 = Verschiebe(c3, c2, c4, c3, D / 2);
  Corner4 = Verschiebe(c4, c3, c1, c4, D / 2);
  // Each side moves in by D / 2, so both measures lose a whole D: 100 by 60 with a tool of 20
  // becomes 80 by 40. Radius stays as it was.
  Width -= D;
  Height -= D;
}

std::unique_ptr<TToolPos> TNC_RT::MakeToolPos(Integer PlaceIndex, TMachine* Machine) {
  FPenalty = 0;
  std::unique_ptr<TToolPos> pos = TNC_Obj::MakeToolPos(PlaceIndex, Machine);
  if (pos) pos->Score += FPenalty;
  return pos;
}

bool TNC_RT::CheckDiameter(TMachine* Machine) {
  const TPlaceRecord& rec = Machine->PlaceRecord();
  const Double e = static_cast<Double>(rec.Diameter - rec.WearDiameter);
  const Extended side = std::min(Width, Height);
  // The cutter must pass between the closer pair of sides, and the corner radius may be at most
  // half of that distance. A 100 by 60 pocket with Radius 35 therefore finds no place at all.
  if (rec.Tooltype != 1 || side < e || side / 2 < Radius) return false;
  if (Diameter == 0 || std::fabs(rec.Diameter - Diameter) <= Eps) return true;
  ++FPenalty;
  return ToolType > 0;
}

void TNC_RT::AfterPrepare(TNC_WP* WorkPiece) {
  if (!Through || !WorkPiece) return;
  if (TWorkPieceData* panel = WorkPiece->GetWorkPiece(WorkPieceIndex))
    SetEndDepth(panel->DimZ());
}

bool TNC_RT::CheckToolKind(Integer AToolType, Integer&) { return AToolType == 1; }

// Works in a frame centred on the pocket and picks between an outline, a slot cut along its centre
// line, and rounded rectangles from the inside out. The clockwise forms are mirrored in x, which
// reverses the travel to match the arcs.
void TNC_RT::WriteTo(TMachine* Machine) {
  if (!Machine) return;
  TNC_Obj::WriteTo(Machine);
  // Counted before the machine takes the pocket's rotation: a pocket
  // refused here leaves none behind for the next object.
  const Extended total =
      (Through ? Machine->ThroughDepth(static_cast<Integer>(Face)) : EndDepth) - Depth0;
  const TPocketPasses passes = PassesOf(*this, Machine, total);
  const Int64 n = passes.Count;
  Machine->SetAngle(GradFromFace(static_cast<Integer>(Face)) + GetRotAngle());
  Machine->SetRotationCentre(GetRotPoint());
  Machine->SetRotationAngle(GetRotAngle());

  const TPlaceRecord rec = Machine->PlaceRecord();
  const Extended D = rec.Diameter;
  const Extended S = rec.ToolSecurityX;
  const bool correct = Machine->UsePocketCorrect();
  const bool cw = Clockwise != 0;
  const Integer N = (correct && Pocket != 0) ? 0 : (cw ? 2 : 1);

  // The local x axis runs along the longer side.
  Extended f = std::fabs(Width) / 2, h = std::fabs(Height) / 2;
  Extended a = Angle;
  // Swapping the half sides needs the quarter turn with it, or the pocket would lie crosswise.
  // Width 40 and Height 100 give f 50, h 20 and a frame turned by Pi05.
  if (h > f) {
    std::swap(f, h);
    a += Pi05;
  }
  Extended m = std::min(f, h);
  Extended o = std::min(h, Extended(2));
  Extended p = std::min(f, D / 2 + S);
  TPocketPath path(Machine, *this, Centre, a, cw, ArcFeed);
  auto line = [&](Extended X, Extended Y, Extended Z) { path.Straight(-1, ArcFeed, X, Y, Z); };

  if (Pocket == 0 && m > D) {
    // The outline with a quarter-circle lead-in and lead-out.
    Extended A = std::max(S, Extended(1)) + D / 2;
    if (A > m) A = m;
    o = std::min(o, m - Radius);
    if (m < o + A) o = m - A;
    o = std::max(o, Extended(0));
    if (cw) {
      f = -f;
      o = -o;
      A = -A;
    }
    // Corners are rounded by an arc only when Radius exceeds the tool's own; otherwise the sides
    // meet in a point.
    const Extended B = Radius > D / 2 ? Radius : 0;
    const Extended C = B;
    const Extended E = B * SignOf(f);
    const Extended aA = std::fabs(A);
    Int64 k = 1;
    Extended d = passes.Next(0);
    // Runs from the middle of the upper side round to the end of the last corner. It leaves that
    // side open: the line to -o afterwards closes it and overlaps the start by o.
    auto outline = [&] {
      line(-(f - E), h, d);
      if (B > 0) path.Arc(-f, h - C, -(f - E), h - C, d);
      line(-f, -(h - C), d);
      if (B > 0) path.Arc(-(f - E), -h, -(f - E), -(h - C), d);
      line(f - E, -h, d);
      if (B > 0) path.Arc(f, -(h - C), f - E, -(h - C), d);
      line(f, h - C, d);
      if (B > 0) path.Arc(f - E, h, f - E, h - C, d);
    };
    // With h 30 and A 15 the tool starts at (15, 15) and meets the side at (0, 30) on a quarter
    // circle round (0, 15).
    path.Approach(N, A, h - aA, d);
    path.Arc(0, h, 0, h - aA, d);
    outline();
    for (;;) {
      line(-o, h, d);
      if (k >= n) break;
      ++k;
      d = passes.Next(d);
      // The tool sinks on a half circle away from the wall, moves along at the new depth, and
      // comes back on a second one to the point where the outline begins.
      path.Arc(-o, h - 2 * aA, -o, h - aA, d);
      line(0, h - 2 * aA, d);
      path.Arc(0, h, 0, h - aA, d);
      outline();
    }
    path.Arc(-(o + A), h - aA, -o, h - aA, d);
  } else if (std::fabs(D - 2 * m) < 0.001L) {
    // A slot as wide as the tool: back and forth along the centre line.
    Extended X = f - m, Y = h - m;
    path.Approach(0, 0, 0, 0);
    path.Straight(-1, Feed, 0, 0, 0);
    Int64 k = 1;
    Extended d = passes.Next(0);
    // The first move slopes down from the centre to one end. The run to the other end that follows
    // levels that half, even if there is only one pass.
    line(-X, -Y, d);
    for (;;) {
      line(X, Y, d);
      if (k >= n) break;
      ++k;
      d = passes.Next(d);
      // Goes straight down at the end just reached. Reversing X and Y then sends the next cut back
      // the other way.
      line(X, Y, d);
      X = -X;
      Y = -Y;
    }
    line(0, 0, d);
  } else {
    // Concentric rounded rectangles from the inside out.
    if (correct) {
      f -= D / 2;
      h -= D / 2;
      m -= D / 2;
    }
    // Each ring has half sides c + X0 and c + Y0, with c growing from L to m, so its distance to
    // the wall is the same on all sides. For 100 by 60, D 20 and correction, f is 40 and h and m
    // are 20, hence X0 20 and Y0 0.
    const Extended X0 = f - m, Y0 = h - m;
    Extended A = rec.Raeumbreite;
    // The spacing is held to 0.85 of the diameter, so neighbouring rings overlap. In the example
    // above A is 17 and L 18.5, which leaves one step of 1.5 to m.
    if (A == 0 || A > 0.85L * D) A = 0.85L * D;
    Extended L = (A + D) / 2;
    L = correct ? std::max(L, A / 2) : std::max(L, A);
    L = std::min(L, m);
    // The outermost ring begins on its first side about A short of the lower end, so the closing
    // cut has to run at least D / 2 + A up that side, and past the corner as well. The cap at h
    // ends it at the middle.
    o = std::min(h, std::max(D / 2 + A, Radius + D) + o);
    // Smallest corner radius for inner rings, just above the tool's own. It is 0, meaning square
    // corners, when Radius itself is no larger than the tool's.
    const Extended Bmin = Radius > D / 2 ? std::min(D / 2 + 0.1L, (D / 2 + Radius) / 2) : 0;
    if (cw) {
      f = -f;
      p = -p;
    }
    Int64 H = 0;
    if (A != 0) {
      H = Trunc((m - L) / A);
      if (std::fabs((m - L) - H * A) >= 0.001L) ++H;
      A = H > 0 ? RoundUp((m - L) / H, 1) : 0;
    }
    if (A == 0) {
      A = m;
      H = 1;
    }
    const Extended sx = SignOf(f), sy = SignOf(h);
    Extended B = 0, C = 0, E = 0;
    auto corner = [&](Extended c) {
      // A ring further in has a corner radius smaller by its distance from the wall. With Radius
      // 30 and D 20, a ring 10 in gets 20; one 25 in would get 5 and takes 10.1 instead.
      B = Radius - std::fabs(m - c);
      if (B <= D / 2) B = Bmin;
      C = B * sy;
      E = B * sx;
    };
    Extended P = 0, Q = 0;
    path.Approach(0, 0, 0, 0);
    Extended d = 0;
    for (Int64 k = 1; k <= n; ++k) {
      d = passes.Next(d);
      Extended c = L;
      Int64 counter = 0;
      P = sx * (L + X0);
      Q = sy * (L + Y0);
      corner(c);
      auto sides = [&] {
        line(P, Q - C, d);
        if (B > 0) path.Arc(P - E, Q, P - E, Q - C, d);
        line(-(P - E), Q, d);
        if (B > 0) path.Arc(-P, Q - C, -(P - E), Q - C, d);
        line(-P, -(Q - C), d);
        if (B > 0) path.Arc(-(P - E), -Q, -(P - E), -(Q - C), d);
      };
      // Moves from the centre out to the first ring, sinking to the new depth and taking up
      // correction N on the way.
      path.Straight(N, Feed, P, 0, d);
      sides();
      while (c < m && counter < H) {
        ++counter;
        c = std::min(c + A, m);
        const Extended Qprev = Q;
        P += sx * A;
        Q += sy * A;
        // The caps are needed because A was rounded up and the last step may overshoot the wall.
        if (std::fabs(P) > std::fabs(f)) P = sx * std::fabs(f);
        if (std::fabs(Q) > std::fabs(h)) Q = sy * std::fabs(h);
        // The fourth side of the old ring is drawn out to the new P, which leads straight into the
        // next ring. It still needs the old ring's B, C and E, so corner must be called after it
        // and before sides.
        line(P - E, -Qprev, d);
        if (B > 0) path.Arc(P, -(Qprev - C), P - E, -(Qprev - C), d);
        corner(c);
        sides();
      }
      line(P - E, -Q, d);
      if (B > 0) path.Arc(P, -(Q - C), P - E, -(Q - C), d);
      if (k < n || H < 1) {
        line(P, 0, d);
        // Returns to the centre with code 0, so the next pass can start its rings and take up the
        // correction afresh.
        path.Straight(0, ArcFeed, 0, 0, d);
      } else {
        line(P, -(Q - o), d);
        // After the last pass the tool moves square off the wall by p, its radius plus the
        // clearance where the pocket is wide enough.
        path.Straight(0, ArcFeed, P - p, -(Q - o), d);
      }
    }
  }
  path.End(Centre);
}

// ================================================================== TNC_NT

TNC_NT::TNC_NT() {
  Remove = false;
  KindIndex = 4;
}

std::unique_ptr<TRefNode> TNC_NT::Create() const { return std::make_unique<TNC_NT>(); }

bool TNC_NT::InheritsFrom(const std::string& Name) const {
  return Name == "TNC_NT" || TNC_Obj::InheritsFrom(Name);
}

void TNC_NT::Init(const TVektor& P0, const TVektor& P1, Extended AWidth, Integer AFeed,
                  Integer AFeed2, Integer AToolType) {
  // A groove takes its depth from the z of its start point. UpdateBottoms has to follow once
  // EndPoint is set.
  TNC_Obj::Init(P0, AFeed, P0.z, AToolType);
  EndPoint = P1;
  UpdateBottoms();
  DirAngle = GetAngle(P0, P1);
  GrooveLength = Abstand(P0, P1);
  Width = AWidth;
  Feed2 = AFeed2;
}

void TNC_NT::AssignTo(TPersistent* Dest) const {
  TNC_Obj::AssignTo(Dest);
  auto* d = dynamic_cast<TNC_NT*>(Dest);
  if (!d || d == this) return;
  d->DirAngle = DirAngle;
  d->GrooveLength = GrooveLength;
  d->Width = Width;
  d->Feed2 = Feed2;
  d->Correct = Correct;
  d->Slope = Slope;  // a copy cuts the same inclination
}

void TNC_NT::Write(TMachine* Machine) {
  if (auto* x = dynamic_cast<TMachX*>(Machine))
    x->WriteGroove(this);
  else if (Machine && ToolPosNr() > 0)
    WriteTo(Machine);
}

void TNC_NT::Prepare(TRefList*) {
  BoxMin = MinPoint(StartPoint, EndPoint);
  BoxMax = MaxPoint(StartPoint, EndPoint);
}

// Lengthens or shortens the line to suit the tool: a positive overrun moves an end outwards along
// DirAngle, a negative one draws it in. The bottoms are renewed afterwards because they depend on
// the ends.
void TNC_NT::SelectTool(TMachine* Machine) {
  TNC_Obj::SelectTool(Machine);
  if (!Machine || !CurrentToolPos) return;
  Extended e0 = 0, e1 = 0;
  if (!Overrun(Machine, e0, e1)) return;
  StartPoint = AddPolar(StartPoint, e0, DirAngle + Pi);
  EndPoint = AddPolar(EndPoint, e1, DirAngle);
  UpdateBottoms();
}

// Searches twice: for saws first, and for cutters only if no saw place was found. The first
// search's error is merged back in, so the worse of the two is reported.
void TNC_NT::MakeToolPositions(TMachine* Machine) {
  ToolPass = 0;
  TNC_Obj::MakeToolPositions(Machine);
  if (ToolPositions.Size() > 0) return;
  const Integer sawError = WorstError;
  ToolPass = 1;
  TNC_Obj::MakeToolPositions(Machine);
  WorstError = std::max(WorstError, sawError);
}

std::unique_ptr<TToolPos> TNC_NT::MakeToolPos(Integer PlaceIndex, TMachine* Machine) {
  FPenalty = 0;
  std::unique_ptr<TToolPos> pos = TNC_Obj::MakeToolPos(PlaceIndex, Machine);
  if (!pos) return pos;
  // Checked before any pass is counted: a groove far wider than the range
  // ends here however many passes its width would take.
  Integer code = 0;
  if (!PassesInRange(Machine, code)) {
    WorstError = std::max(WorstError, code);
    return nullptr;
  }
  pos->Score += FPenalty;
  return pos;
}

bool TNC_NT::CheckToolKind(Integer AToolType, Integer&) {
  return AToolType == (ToolPass == 0 ? 2 : 1);
}

bool TNC_NT::CheckDirection(TMachine* Machine, Integer& Score) {
  const TPlaceRecord& rec = Machine->PlaceRecord();
  if (rec.Tooltype != 2) {
    // A cutter cuts grooves only on the top and the bottom face; elsewhere
    // it could write nothing, so the place does not qualify.
    if (Face != 0 && Face != 5) return false;
    return TNC_Obj::CheckDirection(Machine, Score);
  }
  if (Face != 0) return false;
  // A saw with a set direction needs a groove along one of the four main directions, with a number
  // of the other parity than its own. A negative Direction skips this test.
  if (rec.Direction >= 0) {
    const Integer d = GetDirection(DirAngle);
    if (d < 1 || d > 4) return false;
    if ((d % 2) == (rec.Direction % 2)) return false;
  }
  // Only the amounts are compared. For a tool that follows the path, Passes allows for the signs
  // by reversing the cut.
  return IsEqual(std::fabs(static_cast<Extended>(Slope)), std::fabs(rec.Neigung));
}

// No place is refused for its rotation, since Passes takes it into account when it lays out the
// cut.
bool TNC_NT::CheckRotation(TMachine*) { return true; }

// Without a width any tool will do. An exact match costs nothing, a narrower tool is penalised
// because it needs several passes, and a wider one is refused.
bool TNC_NT::CheckDiameter(TMachine* Machine) {
  if (IsNull(Width)) return true;
  const Extended d = std::fabs(Machine->PlaceRecord().Diameter), w = std::fabs(Width);
  if (std::fabs(d - w) < 0.001L) return true;
  if (d <= w + 0.001L) {
    ++FPenalty;
    return true;
  }
  return false;
}

bool TNC_NT::CheckDepth(TMachine* Machine) {
  if (!TNC_Obj::CheckDepth(Machine)) return false;
  Extended e0 = 0, e1 = 0;
  return Overrun(Machine, e0, e1);
}

// Finds how far each end must be moved for this tool. Fails when a saw cannot reach the depth, or
// when drawing in both ends would use up more than the groove's length.
bool TNC_NT::Overrun(TMachine* Machine, Extended& E0, Extended& E1) const {
  E0 = 0;
  E1 = 0;
  if (!Machine) return false;
  const TPlaceRecord& rec = Machine->PlaceRecord();
  const TVektor dim = Machine->PanelDim();

  // The tool's reach at an end of depth Z; false where a saw cannot reach
  // that deep at all.
  auto reach = [&](Extended Z, Extended& R) {
    R = 0;
    if (rec.Tooltype != 2) {
      R = rec.Diameter / 2;
      return true;
    }
    if (Z <= 0) return true;
    // Half the chord a blade of radius Length cuts at depth Z: Length 100 and Z 20 give the root
    // of 3600, so 60. The value turns negative once Z exceeds the blade's diameter, and no cut is
    // possible.
    const Extended q = 2 * rec.Length * Z - Z * Z;
    if (q < 0) return false;
    R = std::sqrt(q);
    return true;
  };
  const bool alongY = EqualF(StartPoint.x, EndPoint.x, Eps);
  const bool alongX = EqualF(StartPoint.y, EndPoint.y, Eps);
  // Only the panel edges the groove runs towards count, so one lying along an edge is not taken to
  // end there. A slanting groove is tested against all four.
  auto onLine = [&](const TVektor& P) {
    const bool yLines = alongY || !alongX;
    const bool xLines = alongX || !alongY;
    return (yLines && (EqualF(P.y, 0, Eps) || EqualF(P.y, dim.y, Eps))) ||
           (xLines && (EqualF(P.x, 0, Eps) || EqualF(P.x, dim.x, Eps)));
  };
  auto onBorder = [&](const TVektor& P) {
    // The other side of the groove's width is tested as well, because a slanting groove may meet
    // the edge there first.
    return onLine(P) || onLine(AddPolar(P, Width, DirAngle + Pi05));
  };
  auto overrun = [&](const TVektor& P, Extended& Ex) {
    Extended r = 0;
    if (!reach(P.z, r)) return false;
    // At an edge the tool runs out by its reach plus the clearance. Inside the panel the end is
    // drawn in so that the cut stops there, and outside it stays put. A groove of 100 with both
    // ends inside and a reach of 60 fails, as 120 would be taken off.
    if (onBorder(P))
      Ex = r + rec.ToolSecurityX;
    else if (InRect(P, NullVektor, dim, Eps))
      Ex = -r;
    return true;
  };
  if (!overrun(StartPoint, E0) || !overrun(EndPoint, E1)) return false;
  return GrooveLength + E0 + E1 >= 0;
}

TVektor TNC_NT::TPasses::Shifted(const TVektor& P, Extended By) const {
  if (!Axis) return AddPolar(P, By, Side);
  TVektor q = P;
  q.*Axis += By;
  return q;
}

// Works out the first cut, the shift across the width and the direction. PassesInRange and WriteTo
// both use it, so the range checked is that of the cuts written. Correct counts as 0 for centred
// on the line, and 1 or 2 for one side of it.
TNC_NT::TPasses TNC_NT::Passes(TMachine* Machine) const {
  TPasses p;
  const TPlaceRecord& rec = Machine->PlaceRecord();
  p.A = StartPoint;
  p.B = EndPoint;
  p.C = Correct;
  const Extended D = rec.Diameter - rec.WearDiameter, W = Width;
  const bool T = rec.TurnLeft;
  const bool several = D > 0 && W - D > Eps;
  // Kept as a real number here; it is cut down to a whole one only after WritePasses has checked
  // its size.
  if (several) p.Count = W / D;
  p.Path = rec.UseCAxis || rec.Tooltype == 1;

  if (p.Path) {
    p.Writes = Face == 0 || Face == 5;
    p.Dir = GetAngle(StartPoint, EndPoint);
    const bool L = GetRotation() == 2;
    const bool Nt = rec.Transmission < 0;
    // A negative Transmission turns the tool's own rotation round. Spindle is true when rotation 2
    // meets a tool that then turns left, or when neither holds; WriteTo answers it with the
    // opposite angle.
    p.Spindle = L == (T != Nt);
    // An inclined cut runs against the place's inclination reversed; a
    // spindle turning against the cut turns that round once more.
    const bool reverse = Sign(Slope) != 0 && ((Sign(Slope) != Sign(rec.Neigung)) != p.Spindle);
    if (reverse) {
      SwapVektor(p.A, p.B);
      // With the ends swapped, the side of the correction changes too: 1 becomes 2 and 2 becomes
      // 1, while 0 stays.
      if (p.C > 0) p.C = 3 - p.C;
      p.G = -1;
    }
    // G turns Side over together with C, so a reversed cut covers the same strip. With C 1 the
    // passes go from the line out to W - D; reversed, C is 2 and they start at W - D and come back
    // to the line.
    p.Side = p.Dir + p.G * Pi05;
    Extended h = 0;
    if (p.C == 0)
      h = (W - D) / 2;
    else if (p.C == 2)
      h = W - D;
    if (several) {
      p.A = AddPolar(p.A, -h, p.Side);
      p.B = AddPolar(p.B, -h, p.Side);
      p.Across = W - D;
    }
    return p;
  }

  Extended f = 1;
  if (rec.Direction > 0) {
    const Integer d = GetDirection(DirAngle);
    if (((d == 1 || d == 4) && p.C == 2) || ((d == 2 || d == 3) && p.C == 1)) f = -1;
    Integer d2 = d + 1;
    if (d2 > 4) d2 -= 4;
    const Integer rot = GetRotation();
    // A tool with a fixed direction gets the wanted rotation by having its feed reversed, that is
    // by swapping the ends.
    if (rot > 0 && (((rot == 1) != T) != (d2 == rec.Direction))) {
      SwapVektor(p.A, p.B);
      if (p.C > 0) p.C = 3 - p.C;
    }
  }
  // Taken after the swap, so here Dir follows the actual cut; in the path branch it keeps the
  // groove's direction.
  p.Dir = GetAngle(p.A, p.B);
  if (several) {
    // A centred groove starts half the spare width to one side; otherwise the first cut lies on
    // the line and f says to which side the others go.
    const Extended h = p.C == 0 ? f * (W - D) / 2 : 0;
    p.Axis = rec.Direction % 2 != 0 ? &TVektor::x : &TVektor::y;
    p.A.*p.Axis -= h;
    p.B.*p.Axis -= h;
    p.Across = f * (W - D);
  }
  return p;
}

bool TNC_NT::PassesInRange(TMachine* Machine, Integer& Code) const {
  Code = 0;
  const TPasses p = Passes(Machine);
  // One pass along the line: the line's own check holds for it.
  if (!p.Writes || p.Count == 0) return true;
  // The first and the last pass bound all those between, so the box round their four ends is
  // enough for the range check.
  const TVektor a = p.Shifted(p.A, p.Across), b = p.Shifted(p.B, p.Across);
  const TVektor lo = MinPoint(MinPoint(p.A, p.B), MinPoint(a, b));
  const TVektor hi = MaxPoint(MaxPoint(p.A, p.B), MaxPoint(a, b));
  TVektor start = p.A, end = b;
  Extended value = 0;
  return Machine->CheckRange(lo, hi, 0, EndDepth, start, end, Code, value);
}

void TNC_NT::WriteTo(TMachine* Machine) {
  if (!Machine) return;
  TNC_Obj::WriteTo(Machine);
  Machine->SetAngle(0);
  const TPasses p = Passes(Machine);
  if (!p.Writes) return;
  if (p.Path) {
    Machine->SetAngle(90);
    if (p.Spindle) Machine->SetAngle(-90);
    // Reads back the angle just set and turns it over for a reversed cut, so it must come last.
    Machine->SetAngle(p.G * Machine->AngleDeg());
  }
  WritePasses(Machine, p);
}

void TNC_NT::WritePasses(TMachine* Machine, const TPasses& P) {
  // The tool search keeps the passes in the range; this holds for a
  // groove written with a place that search did not choose.
  if (!(P.Count < MaxPassCount))
    throw ENcItemError(SourceId, CopyNr, ToolDiameterError, TextLookup("diameter"));
  const Extended slope = P.Path ? -P.G * Slope + 0.0L : Slope;  // no negative zero
  TVektor A = P.A, B = P.B;
  Integer c = P.C;
  // There are n steps but n + 1 cuts. Width 25 with a tool of 10 gives n 2 and a step of 7.5, so
  // cuts at 0, 7.5 and 15, less than one tool width apart.
  const Int64 n = P.Count > 0 ? Trunc(P.Count) : 0;
  const Extended step = n > 0 ? P.Across / n : 0;
  for (Int64 i = 0; i <= n; ++i) {
    Machine->WriteCompound(A, B, P.Dir, slope, Feed, Feed2, ToolPosNr(), c, SequenceCode(i == n),
                           ToolPosSet());
    // Along a path the passes alternate their direction unless the item
    // asks for one rotation; along an axis they all run the same way.
    if (P.Path && GetRotation() == 0) {
      SwapVektor(A, B);
      if (c > 0) c = 3 - c;
    }
    // Side and Axis stay fixed, so the shift keeps its direction even when the ends have just been
    // swapped.
    A = P.Shifted(A, step);
    B = P.Shifted(B, step);
  }
}

// ============================================================ registration

void RegisterNcPocketKinds() {
  RegisterNcKind(TNcKind::Groove, [](const TNcBuildArgs& A) -> std::unique_ptr<TGeoElement> {
    const TxParRec& r = A.Rec;
    auto obj = std::make_unique<TNC_NT>();
    obj->Init(r.P0, r.P1, r.Width, r.Feed, r.Feed2, r.ToolType);
    obj->Correct = r.Correct;
    obj->SetRotation(r.Option);
    obj->Slope = r.Angle;
    obj->Depth0 = r.Depth0;
    obj->DeltaDepth = r.DeltaDepth;
    obj->DeltaCount = r.DeltaCount;
    return obj;
  });
  RegisterNcKind(TNcKind::CirclePocket, [](const TNcBuildArgs& A) -> std::unique_ptr<TGeoElement> {
    const TxParRec& r = A.Rec;
    auto obj = std::make_unique<TNC_KT>();
    obj->Init(r.P0, r.Feed, r.Depth, r.Radius, r.Feed2, r.ToolType);
    obj->SetPriority(r.Priority);
    obj->Pocket = (r.Flags & pfPocket) != 0 ? 1 : 0;
    obj->Diameter = r.Diameter;
    obj->ItemId = r.ItemId;
    obj->Clockwise = r.NoOption ? 1 : 0;
    obj->SetRotation(r.Option);
    obj->Depth0 = r.Depth0;
    obj->DeltaDepth = r.DeltaDepth;
    obj->DeltaCount = r.DeltaCount;
    obj->Through = r.Through;
    return obj;
  });
  RegisterNcKind(TNcKind::RectPocket, [](const TNcBuildArgs& A) -> std::unique_ptr<TGeoElement> {
    const TxParRec& r = A.Rec;
    auto obj = std::make_unique<TNC_RT>();
    obj->Init(r.P0, r.P1, r.P2, r.P3, r.P4, r.Depth, r.Feed, r.ToolType);
    obj->Diameter = r.Diameter;
    obj->Pocket = (r.Flags & pfPocket) != 0 ? 1 : 0;
    obj->Clockwise = r.NoOption ? 1 : 0;
    obj->Width = r.Width;
    obj->Height = r.Height;
    obj->Angle = r.Angle;
    obj->Radius = r.Radius;
    // P0 is the middle of the rectangle, about which WriteTo lays its path; P1 to P4 are the
    // corners.
    obj->Centre = r.P0;
    obj->SetRotation(r.Option);
    obj->DeltaDepth = r.DeltaDepth;
    obj->DeltaCount = r.DeltaCount;
    obj->Through = r.Through;
    return obj;
  });
}

}  // namespace kl
