/*
 * Writes tool changes, drill groups, drillings and the program's start and end as blocks for an
 * 840D control, and reads such blocks back to move a simulator. A tool change or drilling whose
 * cycle name is configured becomes one call with positional parameters; without a name it goes to
 * TBase840D. SimulateLine picks the values out by the same positions, so a parameter moved in a
 * writer has to move in the reader too. Both directions work on the current place record, which
 * therefore has to be selected before tool data is used.
 */
#include "postproc/M_S840D.h"

#include <cmath>

#include "machine/Cfgtypes.h"
#include "machine/NC_Drill.h"
#include "machine/SimBase.h"
#include "platform/Rounding.h"
#include "platform/SysUtils.h"

namespace kl {

// The prefix opens the control's absolute coordinate form AC(...).
std::string TS840D::FormatCAxis(Integer Kind, Extended Degrees) {
  return FormatCAxisAs(" C=AC(", Kind, Degrees);
}

void TS840D::WriteInitProgram() {
  if (!Cycle("INITPROGRAM").empty()) WriteBlock(Cycle("INITPROGRAM"));
}

void TS840D::WriteEndProgram() {
  const std::string& name = Cycle("ENDPROGRAM");
  const TVektor end = EndPosition();
  if (!name.empty()) {
    WriteBlock(name + "(" + FormatPoint(end) + ")");
    return;
  }
  // MoveRapid takes its axes in the order C, Z, Y, X; u marks an axis for which no value is given.
  const Extended u = Undefined();
  // Up to the safety height, as every other retract of the family.
  if (ActivePlace() >= 1) MoveRapid(0, u, SafeZ(), u, u);
  // G500 cancels the settable zero offset, so the end position that follows is not measured from
  // it. Swapping the two blocks would move the end point by that offset.
  WriteBlock("G500");
  MoveRapid(0, u, end.z, end.y, end.x);
}

void TS840D::ChangeTool(Integer ToolId, Integer Edge, Extended ChangeZ, Extended C,
                        const TVektor& Point, Integer Direction) {
  // A tool with a C axis gets the call without a point; other tools get CHANGETOOLPOS, where the
  // point follows as parameters 6 to 8. ChangeZ and C reach the control only through the TBase840D
  // form.
  const bool cAxis = PlaceRecord().UseCAxis;
  const std::string& name = Cycle(cAxis ? "CHANGETOOL" : "CHANGETOOLPOS");
  if (name.empty()) {
    TBase840D::ChangeTool(ToolId, Edge, ChangeZ, C, Point, Direction);
    return;
  }
  std::string text = name + "(" + IntToStr(ToolId) + "," + IntToStr(Edge) + "," +
                     IntToStr(Direction) + "," + FormatSpeed() + "," +
                     IntToStr(ToolIdOfPlace(NextPlace()));
  if (!cAxis) text += "," + FormatPoint(Point);
  WriteBlock(text + ")", PlaceRecord().Desc);
}

void TS840D::WriteDrillGroup(Integer ToolPlaceNr, Integer ToolEdgeNr,
                             const std::string& SpindleText, Extended Z, const TVektor& Point,
                             const std::vector<Integer>& Words) {
  const std::string& name = Cycle("SETDRILLS");
  if (name.empty()) return;
  // Parameters: 1 place, 2 edge, 3 to 5 the point, 6 the height, from 7 on the spindle words. The
  // point is written as it comes, without SignX, SignY or SignZ, and SimulateLine relies on that.
  std::string text = name + "(" + IntToStr(ToolPlaceNr) + "," + IntToStr(ToolEdgeNr) + "," +
                     FormatPoint(Point) + "," + FormatNumber(Z);
  for (const Integer w : Words) text += "," + IntToStr(w);
  WriteBlock(text + ")", "T" + SpindleText);
}

void TS840D::WriteDrillMoves(Integer Feed, Integer CycleNr, Extended Depth, Extended Lift,
                             Extended Z, Extended Y, Extended X) {
  const std::string at = FormatXYZ(SignX(X), SignY(Y), SignZ(Z)) + "," + FormatNumber(Lift) +
                         "," + FormatNumber(Depth) + "," + FormatFeed(Feed);
  // The range test has to stand before the lookup, because a negative number cast to size_t would
  // index far outside the table. A name found here already stands for the cycle, so its number is
  // not written; the general BORINGVER call appends it as parameter 7.
  if (CycleNr >= 0 && CycleNr <= 9 && !Boring[static_cast<std::size_t>(CycleNr)].empty()) {
    WriteBlock(Boring[static_cast<std::size_t>(CycleNr)] + "(" + at + ")");
  } else if (!Cycle("BORINGVER").empty()) {
    WriteBlock(Cycle("BORINGVER") + "(" + at + "," + IntToStr(CycleNr) + ")");
  } else {
    TBase840D::WriteDrillMoves(Feed, CycleNr, Depth, Lift, Z, Y, X);
  }
}

void TS840D::WriteHorizontalDrill(Integer Feed, Integer CycleNr, Extended Inclination,
                                  Extended Direction, Extended Depth, Extended Approach,
                                  Extended Z, Extended Y, Extended X) {
  const std::string& name = Cycle("BORINGHOR");
  if (name.empty()) {
    TBase840D::WriteHorizontalDrill(Feed, CycleNr, Inclination, Direction, Depth, Approach, Z, Y,
                                    X);
    return;
  }
  // The direction is parameter 4 and the inclination parameter 5, the reverse of their order in
  // the argument list. Approach, depth and feed follow as 6 to 8.
  WriteBlock(name + "(" + FormatXYZ(SignX(X), SignY(Y), SignZ(Z)) + "," +
             FormatNumber(Direction) + "," + FormatNumber(Inclination) + "," +
             FormatNumber(Approach) + "," + FormatNumber(Depth) + "," + FormatFeed(Feed) + "," +
             IntToStr(CycleNr) + ")");
}

void TS840D::WriteHorizontalDrilling(TNC_Obj* Obj) {
  auto* h = dynamic_cast<TNC_HB*>(Obj);
  if (!h || h->ToolPosNr() == 0) return;
  const Integer place = h->ToolPosNr();
  const Integer face = static_cast<Integer>(h->Face);
  const Integer kind = HeadKindOfPlace(place);
  // Head kind 1 is a drill group, switched on further down by WriteDrillGroupSelect instead of
  // SelectTool. Place 0 is selected before that, ahead of the change of face.
  if (kind == 1) SelectTool(0, NullVektor, 0);
  TMachine::SetFace(face);
  ChangeFace(face);
  SelectPlace(place, face);

  const Extended I = h->Inclination;
  // The distances below are divided by the cosine of the tilt. At 70 degrees that already
  // stretches them about 2.9 times, and towards 90 degrees they would grow without bound.
  if (std::fabs(I) > 70) return;
  const Extended iRad = I * Pi / 180;
  const Extended dir = h->DrillAngle * 180 / Pi;
  // The cycle takes the direction relative to the face: a drilling at 95 degrees on a face whose
  // angle is 90 is written as 5. SimulateLine turns the face's vektor by this value again.
  const Extended E = dir - GradFromFace(LastSetFace);
  const TPlaceRecord& r = PlaceRecord();
  // Level distance from the edge at which the cycle's depth begins. The radius term makes room for
  // the rim of a tilted drill: diameter 10, tilt 30 and security 20 give 5 * 0.5 + 20 = 22.5.
  const Extended G = r.Diameter / 2 * std::sin(iRad) + r.ToolSecurityZ;
  const Extended F = SafetyDist(face);
  const TVektor pos = h->ToolPosStart();
  // The approach point lies G + F behind the start, measured level against the drilling direction.
  // Its Z is then replaced: with G + F = 32.5 and a tilt of 30 degrees it lies 18.76 above
  // -EndDepth, so the drill's slanted axis still meets the edge at the hole.
  TVektor P = AddVektor(pos, RotVektor(h->DrillAngle, TVektor{-(G + F), 0, 0}));
  P.z = (G + F) / std::cos(iRad) * std::sin(iRad) - h->EndDepth;

  const Extended u = Undefined();
  if (kind == 1) {
    // Integer division rounds the place number down to its ten: 113 gives 110.
    WriteDrillGroupSelect(place, (r.ToolPlaceNr / 10) * 10, false, P.z, P.y, P.x,
                          h->ToolPosSet());
  } else {
    const bool cAxis = r.UseCAxis;
    // DrillAngle is in radians and goes to SelectTool and MoveRapid like that; SetToolRotation
    // takes the degrees in dir.
    SetAngle(0);
    SelectTool(place, P, h->DrillAngle);
    if (cAxis) SetToolRotation(dir);
    MoveRapid(-1, cAxis ? h->DrillAngle : u, u, P.y, P.x);
  }
  // Both distances are converted from level to along the drill. With G = 22.5, F = 10, a tilt of
  // 30 and a hole of 30, the approach is 11.55 and the depth 25.98 + 30 = 55.98.
  WriteHorizontalDrill(h->Feed, h->Cycle, I, E, G / std::cos(iRad) + h->DrillDepth,
                       F / std::cos(iRad), P.z, P.y, P.x);
  // A result of 1 leaves the tool down for the next drilling; otherwise it rises above the panel
  // by the safety distance of face 0 plus the tool's own security.
  if (ContinuesHorizontalDrill(h) != 1)
    MoveRapid(-1, u, SafetyDist(0) + PlaceRecord().Security.z, u, u);
}

void TS840D::SimToolChange(TAbstractSimulator& Simulator, const TPlaceRecord& Rec, Extended LiftZ,
                           const TVektor* At) {
  if (Simulator.PlaceData().ToolPlaceNr < 1) {
    Simulator.MoveZ(LiftZ, 0);
  } else {
    Simulator.EndTrace();
    Simulator.MoveZ(LiftZ, 0);
    Simulator.AddCorrection(0);
  }
  // Read after the lift, so a change without At takes place at the raised height.
  TVektor where = Simulator.Position();
  if (At) Simulator.Transform(*At, where);
  Simulator.AddToolChange(Rec, where, Simulator.GetToolAngle());
}

Integer TS840D::SimulateLine(TAbstractSimulator& Simulator, const std::string& Line) {
  auto param = [&](Integer N) { return ParseNumber(GetCycleParam(N, Line)); };
  auto intParam = [&](Integer N) { return StrToInt(Trim(GetCycleParam(N, Line))); };

  // Has to run for each line, even one skipped just below, because it notes frame changes that
  // later positions depend on.
  const bool setOffset = SimNoteFrame(Line);
  if (IsCommentLine(Line) || Matches("STARTKONTUR", Line) || Matches("BEFOREKONTUR", Line) ||
      setOffset)
    return -1;

  if (Matches("CHANGETOOLPOS", Line) || Matches("CHANGETOOL", Line)) {
    const bool withPoint = Matches("CHANGETOOLPOS", Line);
    // The simulator's face is kept across the tool change and set again afterwards.
    const Integer face = Simulator.Face();
    TPlaceRecord rec;
    FindPlaceOfToolEdge(intParam(1), intParam(2), rec);
    SetPlaceData(rec);
    SimNoteToolChange(rec, 0);
    if (withPoint) {
      SetLastPos(TVektor{param(6), param(7), param(8)});
      const TVektor at = LastPos();
      SimToolChange(Simulator, rec, MaxZ(), &at);
    } else {
      SimToolChange(Simulator, rec, MaxZ(), nullptr);
    }
    Simulator.SetFace(face);
    return -1;
  }

  if (Matches("SETDRILLS", Line)) {
    const Integer face = Simulator.Face();
    TPlaceRecord rec;
    FindPlaceOfToolEdge(intParam(1), intParam(2), rec);
    SetPlaceData(rec);
    const Extended z = param(6);
    const std::string mask = Trim(GetCycleParam(7, Line));
    // An empty mask counts as no spindles and is kept away from StrToInt.
    const Integer bits = mask.empty() ? 0 : StrToInt(mask);
    SetSpindleMask(bits);
    SimNoteToolChange(rec, bits);
    // The group's point is written without the axis signs.
    SetLastPos(SimDrillPoint(TVektor{param(3), param(4), param(5)}, face));
    // From a tool on places 100 to 120 the change happens at the line's own height, from others at
    // MaxZ: place 105 uses parameter 6, place 7 goes right up.
    const Integer current = Simulator.PlaceData().ToolPlaceNr;
    const Extended lift = (current >= 100 && current <= 120) ? z : MaxZ();
    const TVektor at = LastPos();
    SimToolChange(Simulator, rec, current < 1 ? MaxZ() : lift, &at);
    Simulator.SetFace(face);
    return -1;
  }

  if (Matches("CHANGEEDGENR", Line)) {
    const Integer face = Simulator.Face();
    TPlaceRecord rec;
    // The call names just the edge, so the tool comes from the current record, which must be read
    // before SetPlaceData replaces it.
    FindPlaceOfToolEdge(PlaceRecord().ToolPlaceNr, intParam(1), rec);
    SetPlaceData(rec);
    SimNoteToolChange(rec, 0);
    SetLastPos(TVektor{param(3), param(4), param(5)});
    SimToolChange(Simulator, rec, MaxZ(), nullptr);
    Simulator.SetFace(face);
    return -1;
  }

  if (Occurs(Boring[1], Line) || Matches("BORINGVER", Line)) {
    // SignVektor takes back the axis signs that WriteDrillMoves put on the position.
    const TVektor last = SimDrillPoint(SignVektor(TVektor{param(1), param(2), param(3)}), 0);
    SetLastPos(last);
    SetDrillApproach(param(4));
    SetDrillDepth(param(5));
    SetDrillFeed(param(6));
    // The cycle's depth counts from the tool's security height above the
    // panel's top; the hole is drawn from the top down to its bottom.
    SimApproach(Simulator, last);
    // A written depth of 45 with a tool security of 20 draws a hole of 25.
    SimDrillDown(Simulator, last, DrillDepth() - SimDrillTool().ToolSecurityZ, DrillFeed());
    Simulator.EndTrace();
    return -1;
  }

  if (Matches("BORINGHOR", Line)) {
    const TVektor last =
        SimDrillPoint(SignVektor(TVektor{param(1), param(2), param(3)}), Simulator.Face());
    SetLastPos(last);
    const Extended D = param(4), I = param(5);
    SetDrillApproach(param(6));
    SetDrillDepth(param(7));
    SetDrillFeed(param(8));
    // The approach ends the tool's security before the edge (more when the
    // drill is tilted); the hole is drawn from the edge to its bottom. The
    // turned face vektor stays for the lines that follow.
    const Extended entry = SimEdgeEntry(I);
    // Starts from the plain vektor of the face, not from the simulator's current one. That one may
    // still be turned by the previous drilling, and the angles would add up from line to line.
    Simulator.SetFaceVektor(
        RotVektorTilt(VektorFromFace(Simulator.Face()), D * Pi / 180, I * Pi / 180));
    SimApproach(Simulator, last);
    SimDrillIn(Simulator, last, DrillApproach() + entry, DrillDepth() - entry, DrillFeed());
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
