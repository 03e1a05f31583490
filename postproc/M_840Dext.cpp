/*
 * Writes tool changes, drillings and frame changes as calls of cycles named through Cycle(), and
 * replays such lines for the simulation. An empty cycle name drops the block or hands the work to
 * TBase840D. Parameters go out by position and SimulateLine reads them back by the same positions,
 * so a writer and its reader have to change together. HbContinued carries state from one
 * horizontal drilling to the next; a tool change or a new drill group clears it. WriteCompound
 * puts a tilted frame on through WriteArcFrame and has to take it off again before it ends.
 */
#include "postproc/M_840Dext.h"

#include <algorithm>
#include <cmath>

#include "geometry/Geobase.h"
#include "machine/Cfgtypes.h"
#include "machine/NC_Drill.h"
#include "machine/SimBase.h"
#include "platform/Rounding.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

// Tool identifiers of the drill-group places that hand further spindles on.
bool IsDrillGroupTool(Integer Id) {
  // SimulateLine reads a spindle mask for these identifiers alone; others get mask 0, and
  // SimNoteToolChange then keeps the place itself as the drilling spindle. The ranges are
  // inclusive, so 158, 159, 168 and 169 are no drill groups.
  return (Id >= 101 && Id <= 157) || (Id >= 160 && Id <= 167) || (Id >= 170 && Id <= 177);
}

bool IsChangerPair(Integer Id) { return Id == 90 || Id == 91; }

}  // namespace

// ------------------------------------------------------------ settings

void TExtended840D::ReadSettings() {
  // Has to come first: run after the assignment below, it could overwrite the fixed numbers.
  TBase840D::ReadSettings();
  // The control's drill numbering is fixed; the settings cannot move it.
  FirstDrillNr = {101, 160, 160, 150, 150, 0};
}

// The inherited AfterWrite is not called, so a descendant that needs it has to call it itself.
void TExtended840D::AfterWrite() {}

// ------------------------------------------------------------ program frame

bool TExtended840D::IsToolChangePending() {
  // Tools 90 and 91 sit on one changer and count as one tool.
  if (IsChangerPair(LastToolId) && IsChangerPair(NextToolId())) return false;
  // 90 followed by 91 has already been answered with no; 91 followed by 101 still gets the base's
  // own comparison.
  return TBase840D::IsToolChangePending();
}

// With a LASER cycle configured, the same text is repeated through AddCupLine, as WriteEndProgram
// does with its closing call.
void TExtended840D::WriteInitProgram() {
  const std::string& name = Cycle("INITPROGRAM");
  if (name.empty()) return;
  WriteBlock(name);
  if (!Cycle("LASER").empty()) AddCupLine(name);
}

// Both commas are written even for unset coordinates, because the cycle reads by position: X 100
// and Z 50 without Y give "100,,50".
std::string EndPositionParams(TBase840D& M) {
  const TVektor end = M.EndPosition();
  return (M.UseFinX() ? M.FormatNumber(end.x) : std::string()) + "," +
         (M.UseFinY() ? M.FormatNumber(end.y) : std::string()) + "," +
         (M.UseFinZ() ? M.FormatNumber(end.z) : std::string());
}

void TExtended840D::WriteEndProgram() {
  const std::string& name = Cycle("ENDPROGRAM");
  if (name.empty()) return;
  const std::string text = name + "(" + EndPositionParams(*this) + ")";
  WriteBlock(text);
  if (!Cycle("LASER").empty()) AddCupLine(text);
}

// The face is the call's single parameter; SimulateLine reads it back as parameter 1.
void TExtended840D::WriteSetFace() {
  const std::string& name = Cycle("SETFACE");
  if (!name.empty()) WriteBlock(name + "(" + IntToStr(LastSetFace) + ")");
}

void TExtended840D::WriteCupPositionLine(Extended X, Extended Y, Extended /*Z*/) {
  const std::string& name = Cycle("LASER");
  if (!name.empty()) AddCupLine(name + "(" + FormatNumber(X) + "," + FormatNumber(Y) + ")");
}

// ------------------------------------------------------------ tools

void TExtended840D::ChangeTool(Integer ToolId, Integer Edge, Extended ChangeZ, Extended C,
                               const TVektor& Point, Integer Direction) {
  // Cleared before the test of the cycle name, so a run of horizontal drillings also ends when the
  // base writes the change.
  HbContinued = false;
  const std::string& name = Cycle("CHANGETOOLPOS");
  if (name.empty()) {
    TBase840D::ChangeTool(ToolId, Edge, ChangeZ, C, Point, Direction);
    return;
  }
  const TPlaceRecord& r = PlaceRecord();
  std::string text = name + "(" + IntToStr(ToolId) + "," + IntToStr(Edge) + "," +
                     IntToStr(Direction) + "," + FormatSpeed() + ",";
  // Parameters 5 to 8 keep their places even when they are empty, so ChangeZ lands in parameter 9
  // either way. SimulateLine takes the height H from there.
  if (r.PosDustControl != 0 || r.UseCAxis)
    text += ",,,,";
  else
    text += FormatPoint(Point) + ",,";
  // A negative PosCforLift goes out as -1. Otherwise the angle is made relative to the place's
  // AngleC: 90 with AngleC 30 becomes NormaliseC(60).
  const Extended liftC = r.PosCforLift >= 0 ? NormaliseC(r.PosCforLift - r.AngleC) : -1;
  text += FormatNumber(ChangeZ) + "," + FormatNumber(liftC) + "," + IntToStr(r.LiftMode);
  // One non-zero entry is enough to write the whole list, zeros included, after one empty
  // parameter. With zeros throughout, the call ends at LiftMode.
  if (std::any_of(r.OemMode.begin(), r.OemMode.end(), [](Integer m) { return m != 0; })) {
    text += ",";
    for (const Integer m : r.OemMode) text += "," + IntToStr(m);
  }
  WriteBlock(text + ")", r.Desc);
}

void TExtended840D::WriteDrillGroup(Integer ToolPlaceNr, Integer ToolEdgeNr,
                                    const std::string& SpindleText, Extended Z,
                                    const TVektor& Point, const std::vector<Integer>& Words) {
  HbContinued = false;
  const std::string& name = Cycle("SETDRILLS");
  if (name.empty()) return;
  std::string words;
  for (std::size_t i = 0; i < Words.size(); ++i) words += (i ? "," : "") + IntToStr(Words[i]);
  // The empty parameters are part of the layout: the point falls on 5 to 7, Z on 9 and the first
  // entry of Words on 12, which SimulateLine reads as the spindle mask.
  WriteBlock(name + "(" + IntToStr(ToolPlaceNr) + "," + IntToStr(ToolEdgeNr) + ",3," +
                 FormatSpeed() + "," + FormatPoint(Point) + ",," + FormatNumber(Z) + ",,," +
                 words + ")",
             "T" + SpindleText);
}

// ------------------------------------------------------------ drillings

void TExtended840D::WriteDrillMoves(Integer Feed, Integer CycleNr, Extended Depth, Extended Lift,
                                    Extended Z, Extended Y, Extended X) {
  const std::string at = FormatXYZ(SignX(X), SignY(Y), SignZ(Z)) + "," + FormatNumber(Lift) +
                         "," + FormatNumber(Depth) + "," + FormatFeed(Feed);
  // A cycle configured for this number wins over BORINGVER, which gets the number as a parameter
  // instead. The range test guards the index into Boring.
  if (CycleNr >= 0 && CycleNr <= 9 && !Boring[static_cast<std::size_t>(CycleNr)].empty()) {
    WriteBlock(Boring[static_cast<std::size_t>(CycleNr)] + "(" + at + ")");
  } else if (!Cycle("BORINGVER").empty()) {
    // Parameters 7 to 12 stay empty. WriteHorizontalDrill uses 11 and 12 for direction and
    // inclination, so CycleNr is parameter 13 in both methods.
    WriteBlock(Cycle("BORINGVER") + "(" + at + ",,,,,,," + IntToStr(CycleNr) + "," +
               IntToStr(PlaceRecord().PosDustControl) + ")");
  } else {
    TBase840D::WriteDrillMoves(Feed, CycleNr, Depth, Lift, Z, Y, X);
  }
}

void TExtended840D::WriteHorizontalDrill(Integer Feed, Integer CycleNr, Extended Inclination,
                                         Extended Direction, Extended Depth, Extended Approach,
                                         Extended Z, Extended Y, Extended X) {
  auto unlessZero = [this](Extended V) { return IsZero(V) ? std::string() : FormatNumber(V); };
  const std::string at = FormatXYZ(SignX(X), SignY(Y), SignZ(Z)) + "," +
                         FormatNumber(Approach) + "," + FormatNumber(Depth) + "," +
                         FormatFeed(Feed) + ",,,,," + unlessZero(Direction) + "," +
                         unlessZero(Inclination);
  if (CycleNr >= 0 && CycleNr <= 9 && !Boring[static_cast<std::size_t>(CycleNr)].empty()) {
    WriteBlock(Boring[static_cast<std::size_t>(CycleNr)] + "(" + at + ")");
  } else if (!Cycle("BORINGVER").empty()) {
    WriteBlock(Cycle("BORINGVER") + "(" + at + "," + IntToStr(CycleNr) + "," +
               IntToStr(PlaceRecord().PosDustControl) + ")");
  }
  // Kept without the axis signs, unlike the coordinates written above.
  SetLastPos(TVektor{X, Y, Z});
}

// Turns the hole into a start point in front of the panel, an approach and a depth along the
// tool's axis, and writes them through WriteHorizontalDrill. Objects of another type or without a
// tool place are ignored.
void TExtended840D::WriteHorizontalDrilling(TNC_Obj* Obj) {
  auto* h = dynamic_cast<TNC_HB*>(Obj);
  if (!h || h->ToolPosNr() == 0) return;
  const Integer place = h->ToolPosNr();
  const Integer face = static_cast<Integer>(h->Face);
  const Integer kind = HeadKindOfPlace(place);
  if (kind == 1) SelectTool(0, NullVektor, 0);
  TMachine::SetFace(face);
  ChangeFace(face);
  SelectPlace(place, face);

  const Extended I = h->Inclination;
  // Exactly -45 degrees is still drilled. Below that no drilling is written, though face and place
  // have been selected by then.
  if (I < -45) return;
  const Extended iRad = I * Pi / 180;
  const Extended dirRad = h->DrillAngle;
  const Extended dir = dirRad * 180 / Pi;
  const Extended E = dir - GradFromFace(LastSetFace);
  const TPlaceRecord& r = PlaceRecord();
  const Extended R = r.Diameter / 2;
  const Extended S = r.ToolSecurityZ;
  const Extended FH = SafetyDist(face);
  // U and V are measured square to the face: U keeps the tip off the edge, V adds the face's
  // safety distance. Tilting adds sin(I) * R for the tool's radius: R 5, S 10 and FH 20 give U 10
  // and V 30 at 0 degrees, U 12.5 and V 32.5 at 30.
  Extended U = std::sin(iRad) * R + S;
  Extended V = U + FH;
  Extended A = 0, W = 0;
  const Extended c = std::cos(iRad), s = std::sin(iRad);
  if (I > 0) {
    A = c * R + (SafetyDist(0) + h->EndDepth + S);
    if (I < std::atan2(std::fabs(V), std::fabs(A)) * 180 / Pi) {
      U = U / c;
      A = s * V / c;
      W = V / c - U;
    } else {
      W = A / s;
      U = U / s;
      V = c * W;
      W = W - U;
    }
  } else {
    // Dividing by cos(I) turns distances square to the face into distances along the axis. W is
    // what remains of the way after U is taken off: at 0 degrees U 10 and V 30 give A 0 and W 20.
    U = U / c;
    A = s * V / c;
    W = V / c - U;
  }
  // Steps back by V against the drilling direction, so that the tool starts outside the panel. The
  // height is set separately: A counts from the level of EndDepth, so A 0 and EndDepth 9 give -9.
  TVektor P = AddVektor(h->ToolPosStart(), RotVektor(dirRad, TVektor{-V, 0, 0}));
  P.z = A - h->EndDepth;

  const Extended u = Undefined();
  if (kind == 1) {
    // HbContinued must still hold the previous drilling's answer here; it is renewed after this
    // drilling has been written.
    WriteDrillGroupSelect(place, FirstDrillOfFace(Face()), HbContinued, P.z, P.y, P.x,
                          h->ToolPosSet());
  } else {
    SetAngle(0);
    SelectTool(place, P, dirRad);
    Extended C = u;
    if (PlaceRecord().UseCAxis) {
      // SetToolRotation gets degrees, the C of MoveRapid radians. Without a C axis C stays
      // undefined.
      SetToolRotation(dir);
      C = dirRad;
    }
    MoveRapid(-1, C, u, P.y, P.x);
  }
  // The depth counts from the end of the approach, so U is added to the hole's own depth: at 0
  // degrees U 10 and DrillDepth 40 give 50. SimulateLine takes the 10 off again through
  // SimEdgeEntry.
  WriteHorizontalDrill(h->Feed, h->Cycle, I, E, U + h->DrillDepth, W, P.z, P.y, P.x);
  HbContinued = ContinuesHorizontalDrill(h) == 1;
  // Between two drillings that continue each other no lift is written.
  if (!HbContinued) MoveRapid(-1, u, SafetyDist(0) + PlaceRecord().Security.z, u, u);
}

// ------------------------------------------------------------ inclined groove

void TExtended840D::WriteArcFrame(const TVektor& P, Extended Inclination, Extended G) {
  // ATRANS and AROT add to the frame in force, so the order counts: shift, turn about Z, then tilt
  // about the turned X. The values are kept because WriteArcFrameBack has no other source for
  // them.
  WriteBlock("ATRANS X" + FormatNumber(P.x) + " Y" + FormatNumber(P.y) + " Z" +
             FormatNumber(P.z));
  WriteBlock("AROT Z" + FormatNumber(G));
  WriteBlock("AROT X" + FormatNumber(Inclination));
  ArcFrame = P;
  ArcFrameA = G;
  ArcFrameB = Inclination;
  // The last position was given in the old frame and must not be compared with coordinates of the
  // new one.
  SetLastUndefined();
}

void TExtended840D::WriteArcFrameBack() {
  // Undone in reverse order with negated values, since each step was relative to the axes the one
  // before it had left. Inclination 30 and G 90 are taken back as X-30, then Z-90, and the shift
  // goes last.
  WriteBlock("AROT X" + FormatNumber(-ArcFrameB));
  WriteBlock("AROT Z" + FormatNumber(-ArcFrameA));
  WriteBlock("ATRANS X" + FormatNumber(-ArcFrame.x) + " Y" + FormatNumber(-ArcFrame.y) + " Z" +
             FormatNumber(-ArcFrame.z));
  ArcFrame = NullVektor;
  ArcFrameA = ArcFrameB = 0;
  SetLastUndefined();
}

// Cuts a straight groove with the tool tilted by Slope, working in a frame whose X runs along the
// groove. Start.z and End.z are depths, positive downwards. A zero slope is left to the base.
void TExtended840D::WriteCompound(const TVektor& Start, const TVektor& End, Extended Direction,
                                  Extended Slope, Integer FeedCode, Integer FeedCode2,
                                  Integer Place, Integer CorrCode, Integer RetractCode,
                                  const TPlaceSet& Places) {
  const Extended Inclination = Slope;
  if (IsZero(Inclination)) {
    TBase840D::WriteCompound(Start, End, Direction, Slope, FeedCode, FeedCode2, Place, CorrCode,
                             RetractCode, Places);
    return;
  }
  // The sideways offset of the start is Top * tan(Inclination), about 2.75 times Top at 70 degrees
  // and growing without bound towards 90. For steeper grooves no block is written.
  if (Inclination > 70) return;
  const Extended u = Undefined();
  const Extended Angle = Direction;
  const Extended G = GetAngle(Start, End) * 180 / Pi;
  const Extended c = std::cos(Inclination * Pi / 180), s = std::sin(Inclination * Pi / 180);
  const Extended L = std::hypot(End.x - Start.x, End.y - Start.y);

  SelectPlace(Place, Face());
  const TPlaceRecord& r = PlaceRecord();
  Extended Sec = r.ToolSecurityZ;
  const Extended low = std::min(Start.z, End.z);
  // A negative depth lies above the panel's top, so the security grows by it: Sec 10 and a lowest
  // value of -5 give 15.
  if (low < 0) Sec -= low;
  Extended Top = std::max<Extended>(SafetyDist(0) + r.Security.z, 2);
  // Keeps Top from lying below Sec, so the move from Top to Sec never turns into a rise.
  Top = std::max(Top, Sec);
  // Q is the point Top / c up the tilted axis from the groove's start, in untilted coordinates. At
  // 60 degrees with Top 20 it lies 34.64 to the side and 20 up, which is 40 along the axis.
  TVektor Q = RotVektor(G * Pi / 180, TVektor{0, -Top * s / c, Top});
  Q.x += Start.x;
  Q.y += Start.y;

  SelectTool(Place, Q, Angle);
  ChangeFace(Face());
  SetToolRotation(Angle * 180 / Pi);
  WriteSetRotation(RotationCentre(), RotationAngle());

  HoodByZ = true;
  HoodSuppressed = false;
  // With a correction code the rapid ends 0.01 off in X and Y. The move to 0, 0 in the tilted
  // frame then has a distance to travel while it switches the correction on.
  if (CorrCode > 0)
    WriteRapidBlock(-1, -Start.z, Angle, u, Q.y + 0.01L, Q.x + 0.01L);
  else
    WriteRapidBlock(-1, -Start.z, Angle, u, Q.y, Q.x);
  HoodSuppressed = true;
  MoveRapid(-1, Angle, Q.z, u, u);
  WriteBeforeContour();

  WriteArcFrame(TVektor{Start.x, Start.y, 0}, Inclination, G);
  if (CorrCode > 0) MoveRapid(CorrCode, Angle, Top / c, 0, 0);
  MoveRapid(-1, Angle, Sec / c, 0, 0);
  // The plunge runs at the place's Z feed, the cut at its own feed.
  SetUseZFeed(true);
  // Depths are divided by c to run along the tilted axis: 10 at 60 degrees becomes Z-20.
  WriteFeedBlock(-1, FeedCode, Angle, -Start.z / c, u, u);
  SetUseZFeed(false);
  WriteFeedBlock(-1, FeedCode2, u, -End.z / c, u, L);

  // Code 1 retracts fully when a tool change is pending, a higher code in any case.
  const bool full = RetractCode > 1 || (RetractCode == 1 && IsToolChangePending());
  if (full)
    HoodByZ = false;
  else
    HoodSuppressed = true;
  MoveRapid(-1, u, Sec / c, u, u);
  MoveRapid(0, u, Top / c, u, u);
  // The two retracting moves above use tilted coordinates, so the frame may come off only after
  // them.
  WriteArcFrameBack();
  WriteAfterContour(full ? 1 : 0);
  if (!IsZero(RotationAngle())) WriteRestoreOffset();
  LastFeed = -1;
}

// ------------------------------------------------------------ simulation

Integer TExtended840D::SimulateLine(TAbstractSimulator& Simulator, const std::string& Line) {
  auto param = [&](Integer N) { return ParseNumber(GetCycleParam(N, Line)); };
  auto intParam = [&](Integer N) { return StrToIntDef(Trim(GetCycleParam(N, Line)), 0); };

  // Runs before any return below, because it also has to see the '%' line that clears the stop and
  // tools of the last program.
  const bool setOffset = SimNoteFrame(Line);
  if (IsCommentLine(Line) || Matches("STARTKONTUR", Line) || Matches("BEFOREKONTUR", Line) ||
      setOffset)
    return -1;

  const bool toolChange = Matches("CHANGETOOLPOS", Line) || Matches("SETDRILLS", Line);
  if (toolChange || Matches("CHANGEEDGENR", Line)) {
    const Integer face = Simulator.Face();
    TPlaceRecord rec;
    // Stays in force for CHANGEEDGENR, from which no height is read.
    Extended H = MaxZ();
    if (toolChange) {
      FindPlaceOfToolEdge(intParam(1), intParam(2), rec);
      H = param(9);
      SpindleMask = IsDrillGroupTool(intParam(1)) ? intParam(12) : 0;
      SimNoteToolChange(rec, SpindleMask);
      // A drill group's point is a drilling position (written without the
      // axis signs); a tool's change point stays as written.
      if (Matches("SETDRILLS", Line))
        SetLastPos(SimDrillPoint(TVektor{param(5), param(6), param(7)}, face));
      else
        SetLastPos(TVektor{param(5), param(6), param(7)});
    } else {
      // This line names just the edge. The place number comes from the last change and has to be
      // read before SetPlaceData replaces the record.
      FindPlaceOfToolEdge(PlaceRecord().ToolPlaceNr, intParam(1), rec);
      SimNoteToolChange(rec, 0);
      SetLastPos(TVektor{param(3), param(4), param(5)});
    }
    SetPlaceData(rec);
    // The simulator still holds the former tool here, since AddToolChange has not run yet.
    if (Simulator.PlaceData().ToolPlaceNr < 1) {
      Simulator.MoveZ(MaxZ(), 0);
    } else {
      Simulator.EndTrace();
      Simulator.MoveZ(H, 0);
      Simulator.AddCorrection(0);
    }
    TVektor at = Simulator.Position();
    at.z = MaxZ();
    Simulator.AddToolChange(rec, at, Simulator.GetToolAngle());
    Simulator.SetFace(face);
    if (toolChange && Simulator.PlaceData().ToolPlaceNr > 0) Simulator.MoveZ(H, 0);
    return -1;
  }

  if (Matches("SETFACE", Line)) {
    const Integer face = intParam(1);
    TMachine::SetFace(face);
    Simulator.SetFace(face);
    return -1;
  }

  if (Occurs(Boring[1], Line) || Matches("BORINGVER", Line)) {
    const Integer face = Simulator.Face();
    const TVektor last = SimDrillPoint(SignVektor(TVektor{param(1), param(2), param(3)}), face);
    SetLastPos(last);
    SetDrillApproach(param(4));
    SetDrillDepth(param(5));
    SetDrillFeed(param(6));
    SimApproach(Simulator, last);
    if (face == 0) {
      // The cycle's depth counts from the tool's security height above the
      // panel's top; the hole is drawn from the top down to its bottom.
      SimDrillDown(Simulator, last, DrillDepth() - SimDrillTool().ToolSecurityZ, DrillFeed());
    } else if (face == 5) {
      // Face 5 moves by the approach along the face vector and draws the full depth from there; no
      // security is taken off as on face 0.
      Simulator.MoveTo(AddVektor(last, MultVektor(DrillApproach(), Simulator.FaceVektor())), 0);
      Simulator.AddDrillVer(FeedOf(DrillFeed()), -DrillDepth());
      Simulator.MoveZ(last.z, 0);
    } else {
      // A horizontal drilling: the approach ends the tool's security
      // before the edge (more when tilted); the hole is drawn from the edge
      // to its bottom.
      const Extended I = param(12);
      // Reverses the writer's sum: at 0 degrees security 10, approach 20 and depth 50 give an
      // entry of 10, so the tool moves 30 to the edge and the hole is drawn 40 deep.
      const Extended entry = SimEdgeEntry(I);
      const TVektor own = Simulator.FaceVektor();
      // Tilted for this drilling alone; own is put back afterwards so that later lines start from
      // the face's own direction.
      Simulator.SetFaceVektor(RotVektorTilt(own, param(11) * Pi / 180, I * Pi / 180));
      SimDrillIn(Simulator, last, DrillApproach() + entry, DrillDepth() - entry, DrillFeed());
      Simulator.SetFaceVektor(own);
    }
    Simulator.EndTrace();
    return -1;
  }

  if (Matches("TOOLROT", Line)) {
    Simulator.AddToolRot(param(1));
    return -1;
  }

  return TBase840D::SimulateLine(Simulator, Line);
}

}  // namespace kl
