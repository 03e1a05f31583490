/*
 * Writes programs for a control that is driven almost wholly by configured cycles, and replays
 * those calls in the simulator. Initialisation, tool change and vertical drilling need their cycle
 * and throw without it; grooves fall back to TBase840D. Horizontal drillings use either one
 * complete call or a start, do and end sequence that may span several objects, with HbStarted
 * telling whether one is open. SimulateLine reads parameters by position, so each layout here is a
 * contract with it, and a do line depends on the face, direction and approach left by its start
 * line.
 */
#include "postproc/M_Sorvig.h"

#include <cmath>

#include "geometry/Geobase.h"
#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
#include "machine/NC_Drill.h"
#include "machine/SimBase.h"
#include "platform/Rounding.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"
#include "postproc/M_840Dext.h"

namespace kl {

namespace {

// The side face (1 to 4) of a written direction minus 90 degrees.
Integer FaceOfWrittenDirection(Extended D) {
  // Counts quarter turns after adding back the 90 degrees the writer took off: 0 gives face 2, 90
  // face 3, 180 face 4 and 270 face 1.
  const Extended q = (D + 90) / 90;
  // Unusable values fall to face 1 before rounding, where they could overflow the integer.
  if (!std::isfinite(q) || std::fabs(q) > 1e9L) return 1;
  const auto n = static_cast<Integer>(Round(q) % 4);
  // The remainder of a negative number is negative in C++: -180 gives -1, which becomes 3 here and
  // so face 4.
  return (n + 4) % 4 + 1;
}

}  // namespace

// ------------------------------------------------------------ settings

void TSorvig::ReadSettings() {
  TBase840D::ReadSettings();
  TMyIniFile& ini = *SettingsFile();
  // The keys count from 1 and the banks from 0, so OFFSETV1 belongs to bank 0. An absent key
  // leaves the offset at 0.
  for (Integer b = 0; b < 3; ++b)
    OffsetV[static_cast<std::size_t>(b)] = ini.ReadInteger("TOOLS", "OFFSETV" + IntToStr(b + 1), 0);
  // The control's spindle words hold 32 spindles, whatever the settings say.
  MaxBitSpindle = 32;
}

const std::string& TSorvig::RequiredCycle(const std::string& Key) const {
  const std::string& name = Cycle(Key);
  // Stops the output with a message naming the key; otherwise a block with bare parentheses and no
  // cycle name would go into the program.
  if (name.empty())
    throw Exception("The post-processor settings have no cycle " + Key +
                    " in [CYCLES]; the control needs it");
  return name;
}

// The speed is written in hundreds: 18000 becomes 180.
std::string TSorvig::FormatSpeed() { return IntToStr(ProgramInteger(Speed() / 100)); }

Integer TSorvig::ToolIdOfPlace(Integer Place) {
  if (Place <= 0) return 0;
  // A tool place number above 12 is itself the id written to the program. Lower numbers, and
  // places that the definition does not have, take the id TBase840D gives them.
  const TPlaceDef* p = Definition() ? Definition()->GetPlace(Place) : nullptr;
  if (p && p->GetToolPlaceNr() > 12) return p->GetToolPlaceNr();
  return TBase840D::ToolIdOfPlace(Place);
}

bool TSorvig::KindKeepsPlace(Integer Kind) {
  // Kind 2 is left out on purpose of the range 0 to 5; it and kinds outside the range give false.
  return Kind == 0 || Kind == 1 || Kind == 3 || Kind == 4 || Kind == 5;
}

void TSorvig::AddStopLines(TStringList& Lines, Integer /*Stop*/) {
  // The message has to come before M00 to be on the screen while the control waits. The empty MSG
  // clears it after the restart.
  Lines.Add("MSG(\"" + TextLookup("press_NC_start_to_continue") + "\")");
  Lines.Add("M00");
  Lines.Add("MSG()");
}

// ------------------------------------------------------------ program frame

void TSorvig::WriteInitProgram() {
  // A drilling sequence left open by an earlier program would otherwise suppress the start call of
  // the first one here.
  HbStarted = false;
  WriteBlock(RequiredCycle("INITPROGRAM") + "(" + IntToStr(Edge().Code) + ",\"" + FieldsText +
             "\"," + FormatNumber(MaxZ()) + "," + FormatPoint(PanelDim()) + ")");
}

void TSorvig::WriteEndProgram() {
  const std::string& name = Cycle("ENDPROGRAM");
  if (name.empty()) return;
  WriteBlock(name + "(" + EndPositionParams(*this) + ",\"" + FieldsText + "\")");
}

void TSorvig::WriteToolRot(Extended Degrees) {
  const std::string& name = Cycle("TOOLROT");
  // The rotation is written for the top face alone; on other faces the call has no effect on the
  // program.
  if (Face() != 0 || name.empty()) return;
  Extended A = Degrees + AngleDeg();
  if (std::isfinite(A)) {
    // fmod keeps the sign of its argument, so a negative rest is lifted by one turn: -30 becomes
    // 330, and 370 becomes 10.
    A = std::fmod(A, 360.0L);
    if (A < 0) A += 360;
  }
  WriteBlock(name + "(" + FormatNumber(A) + ")");
}

// ------------------------------------------------------------ tools

void TSorvig::ChangeTool(Integer ToolId, Integer Edge, Extended /*ChangeZ*/, Extended /*C*/,
                         const TVektor& Point, Integer Direction) {
  // Parameters: 1 tool, 2 edge, 3 direction, 4 speed, 5 to 7 the point. No next tool is passed, so
  // the point starts one position earlier than in TS840D.
  WriteBlock(RequiredCycle("CHANGETOOLPOS") + "(" + IntToStr(ToolId) + "," + IntToStr(Edge) +
                 "," + IntToStr(Direction) + "," + FormatSpeed() + "," + FormatPoint(Point) + ")",
             PlaceRecord().Desc);
  // The control forgets the face with the tool.
  LastSetFace = -1;
}

void TSorvig::WriteDrillGroup(Integer ToolPlaceNr, Integer ToolEdgeNr,
                              const std::string& SpindleText, Extended Z, const TVektor& Point,
                              const std::vector<Integer>& Words) {
  const std::string& name = Cycle("SETDRILLS");
  if (name.empty()) return;
  // The call carries one spindle word: a spindle beyond it would not drill.
  for (std::size_t i = 1; i < Words.size(); ++i)
    if (Words[i] != 0) throw Exception("drill offset out of range");
  // The leading 1 marks the first group, while no drill place and no spindle text are recorded.
  // Then follow 2 place, 3 edge, 4 spindle word, 5 to 7 the point and 8 the height.
  const bool first = LastDrillPlace < 1 && LastDrillText.empty();
  WriteBlock(name + "(" + (first ? "1" : "0") + "," + IntToStr(ToolPlaceNr) + "," +
                 IntToStr(ToolEdgeNr) + "," + IntToStr(Words.empty() ? 0 : Words[0]) + "," +
                 FormatPoint(Point) + "," + FormatNumber(Z) + ")",
             "Spindel " + SpindleText);
}

Integer TSorvig::DrillIndex(Integer ToolPlaceNr, Integer ToolEdgeNr, Integer FirstDrill) {
  // Spindles are numbered through three banks, one tool place each. With a first drill of 101 and
  // an offset of 10 for bank 1, place 102 and edge 3 give spindle 13, returned as the zero-based
  // index 12. Places outside the banks, and sums below 1, give -1.
  const Integer bank = ToolPlaceNr - FirstDrill;
  if (bank < 0 || bank > 2) return -1;
  const Integer n = OffsetOfBank(bank) + ToolEdgeNr;
  return n > 0 ? n - 1 : -1;
}

std::string TSorvig::DrillNumberText(Integer ToolPlaceNr, Integer ToolEdgeNr, Integer FirstDrill) {
  // The same sum as in DrillIndex, but shown counting from 1: the example there gives the text 13.
  // An empty text stands where DrillIndex returns -1.
  const Integer bank = ToolPlaceNr - FirstDrill;
  if (bank < 0 || bank > 2) return "";
  const Integer n = OffsetOfBank(bank) + ToolEdgeNr;
  return n > 0 ? IntToStr(n) : std::string();
}

bool TSorvig::GetSpindlePlace(Integer Index, TPlaceRecord& Rec) {
  if (Face() == 0) {
    // Reverses DrillIndex by taking the highest bank whose offset does not exceed the index. With
    // offsets 0, 10 and 20, index 12 falls in bank 1 and gives edge 12 - 10 + 1 = 3. This works
    // only with offsets that rise from bank to bank.
    Integer bank = 2;
    while (bank > 0 && Index < OffsetOfBank(bank)) --bank;
    FindPlaceOfToolEdge(FirstDrillOfFace(0) + bank, Index - OffsetOfBank(bank) + 1, Rec);
  } else {
    // Off the top face the index plays no part; the first drill place of face 1 is looked up with
    // edge 0.
    FindPlaceOfToolEdge(FirstDrillOfFace(1), 0, Rec);
  }
  return Rec.PlaceNr > 0;
}

// ------------------------------------------------------------ drillings

void TSorvig::WriteDrillMoves(Integer Feed, Integer CycleNr, Extended Depth, Extended Lift,
                              Extended /*Z*/, Extended Y, Extended X) {
  // Lift and depth go out as one travel, 20 deep with a lift of 25 as 45, and no Z is written.
  // SimulateLine has to recover the hole from the height set by the last tool change or drill
  // group.
  WriteBlock(RequiredCycle("BORINGVER") + "(" + FormatNumber(X) + "," + FormatNumber(Y) + "," +
             FormatNumber(Depth + Lift) + "," + FormatFeed(Feed) + "," + IntToStr(CycleNr) + ")");
}

void TSorvig::WriteHorizontalDrilling(TNC_Obj* Obj) {
  auto* h = dynamic_cast<TNC_HB*>(Obj);
  if (!h || h->ToolPosNr() == 0) return;
  const Integer place = h->ToolPosNr();
  const Integer face = static_cast<Integer>(h->Face);
  const Integer kind = HeadKindOfPlace(place);
  const std::string& single = Cycle("BORINGHOR");
  // A start is due only when the single cycle is not configured and no sequence is open. Later
  // holes of a sequence skip both the start call and the deselection of the tool on the next line.
  const bool starting = single.empty() && !HbStarted;
  if (starting && kind == 1) SelectTool(0, NullVektor, 0);
  SelectPlace(place, face);

  const TPlaceRecord& r = PlaceRecord();
  TVektor P = h->ToolPosStart();
  P.z = -h->EndDepth;
  const Extended dir = h->DrillAngle * 180 / Pi;
  // L is how far before the hole's entry the drill waits, measured along its direction; Top is the
  // height for travelling above the panel.
  const Extended L = SafetyDist(face) + r.ToolSecurityZ;
  const Extended Top = SafetyDist(0) + r.Security.z;
  const Integer placeNr = r.ToolPlaceNr;
  // Without an edge number of its own, the record's Identifier is written in its place.
  const Integer edge = r.ToolEdgeNr < 1 ? r.Identifier : r.ToolEdgeNr;
  const std::string C = FormatNumber(NormaliseC(Range360Grad(dir + r.OffsetC)));
  // The written direction is 90 degrees less than the drilling's: 180 goes out as 90, which
  // FaceOfWrittenDirection reads back as face 3.
  const std::string turned = FormatNumber(Range360Grad(dir - 90));
  const std::string incl = FormatNumber(h->Inclination);
  const TVektor above{P.x, P.y, Top};

  if (!single.empty()) {
    // The tool is fetched above the hole before the call. In the call, 3 to 5 are the entry, 6 the
    // C axis, 8 the direction, 9 the inclination, 10 the depth, 11 the approach, 12 the travel
    // height and 13 the feed.
    SelectTool(place, above, 0);
    TMachine::SetFace(face);
    WriteBlock(single + "(" + IntToStr(placeNr) + "," + IntToStr(edge) + "," + FormatPoint(P) +
               "," + C + ",0," + turned + "," + incl + "," + FormatNumber(h->DrillDepth) + "," +
               FormatNumber(L) + "," + FormatNumber(Top) + "," + FormatFeed(h->Feed) + "," +
               IntToStr(h->Cycle) + ")");
  } else {
    if (starting) {
      if (kind == 1) {
        const Extended d = dir * Pi / 180;
        // The entry moved back by L against the drilling direction: at 0 degrees, X 100 with L =
        // 30 gives X 70.
        const TVektor A{P.x - L * std::cos(d), P.y - L * std::sin(d), Top};
        WriteDrillGroupSelect(place, FirstDrillOfFace(1), false, A.z, A.y, A.x, h->ToolPosSet());
        TMachine::SetFace(face);
        if (!Cycle("BORINGHORSTART2").empty()) {
          WriteBlock(Cycle("BORINGHORSTART2") + "(" + FormatPoint(P) + "," + turned + "," +
                     FormatNumber(L) + "," + FormatNumber(Top) + ")");
        } else {
          // The frame turned by the direction about P: the approach lies
          // on its negative X axis.
          WriteRestoreOffset();
          // ATRANS and AROT add to the active frame, which is why the offset is restored before
          // them. Shifting to P, turning and shifting back leaves P's own coordinates unchanged.
          // With P at 100, 50, a direction of 90 and L = 30, the programmed X 70 Y 50 lands at
          // 100, 20.
          WriteBlock("ATRANS X=" + FormatNumber(P.x) + " Y=" + FormatNumber(P.y));
          WriteBlock("AROT Z=" + FormatNumber(dir));
          WriteBlock("ATRANS X=" + FormatNumber(-P.x) + " Y=" + FormatNumber(-P.y));
          // Z goes to the travel height first, so the move in X and Y does not cross the panel
          // lower down.
          WriteBlock("G0 Z=" + FormatNumber(Top));
          WriteBlock("G0 X=" + FormatNumber(P.x - L) + " Y=" + FormatNumber(P.y));
          WriteRestoreOffset();
        }
      } else {
        SelectTool(place, above, 0);
        TMachine::SetFace(face);
        if (!Cycle("BORINGHORSTART").empty())
          WriteBlock(Cycle("BORINGHORSTART") + "(" + IntToStr(placeNr) + "," + IntToStr(edge) +
                     "," + FormatPoint(P) + "," + C + ",0," + turned + "," + incl + "," +
                     FormatNumber(L) + "," + FormatNumber(Top) + ")");
      }
      // Set even when no start cycle is configured, so that the preparation above is done once per
      // sequence.
      HbStarted = true;
    }
    if (!Cycle("BORINGHORDO").empty())
      WriteBlock(Cycle("BORINGHORDO") + "(" + FormatPoint(P) + "," +
                 FormatNumber(h->DrillDepth) + "," + FormatFeed(h->Feed) + "," +
                 IntToStr(h->Cycle) + ")");
    // The sequence stays open while the next drilling continues this one. Otherwise it is closed
    // and the flag cleared, with or without an end cycle, so the next drilling starts afresh.
    if (ContinuesHorizontalDrill(h) != 1 && HbStarted) {
      HbStarted = false;
      if (!Cycle("BORINGHOREND").empty())
        WriteBlock(Cycle("BORINGHOREND") + "(" + FormatNumber(Top) + ")");
    }
  }
  // The cycles have moved the axes themselves, so the remembered X and Y no longer hold.
  const Extended u = Undefined();
  SetLastX(u);
  SetLastY(u);
}

// ------------------------------------------------------------ groove

void TSorvig::WriteCompound(const TVektor& Start, const TVektor& End, Extended Direction,
                            Extended Slope, Integer FeedCode, Integer FeedCode2, Integer Place,
                            Integer CorrCode, Integer RetractCode, const TPlaceSet& Places) {
  const std::string& name = Cycle("GROOVING");
  if (name.empty()) {
    TBase840D::WriteCompound(Start, End, Direction, Slope, FeedCode, FeedCode2, Place, CorrCode,
                             RetractCode, Places);
    return;
  }
  SelectPlace(Place, Face());
  SelectTool(Place, Start, Direction);
  ChangeFace(Face());
  const TPlaceRecord& r = PlaceRecord();
  const Extended deg = Direction * 180 / Pi;
  // The Z feed is switched on just for formatting the plunge feed and then put back, so FeedCode2
  // below is formatted under the caller's setting.
  const bool zFeed = UseZFeed();
  SetUseZFeed(true);
  const std::string plunge = FormatFeed(FeedCode);
  SetUseZFeed(zFeed);
  // The groove goes out as start point, direction and level length rather than as two points: from
  // 0, 0 to 300, 400 it is 500 long. Depths are written positive downwards, hence the changed
  // signs of Start.z and End.z.
  WriteBlock(name + "(" + IntToStr(r.ToolPlaceNr) + "," + IntToStr(r.ToolEdgeNr) + "," +
             IntToStr(CorrCode) + "," + FormatXYZ(Start.x, Start.y, -Start.z) + "," +
             FormatNumber(NormaliseC(deg + r.OffsetC)) + ",0," + FormatNumber(deg - 90) + ",0," +
             FormatNumber(std::hypot(End.x - Start.x, End.y - Start.y)) + "," +
             FormatNumber(-End.z) + "," + FormatNumber(r.ToolSecurityZ) + "," +
             FormatNumber(SafetyDist(0)) + "," + plunge + "," + FormatFeed(FeedCode2) + ")");
}

// ------------------------------------------------------------ simulation

Integer TSorvig::SimulateLine(TAbstractSimulator& Simulator, const std::string& Line) {
  auto param = [&](Integer N) { return ParseNumber(GetCycleParam(N, Line)); };
  auto intParam = [&](Integer N) { return StrToIntDef(Trim(GetCycleParam(N, Line)), 0); };
  auto atMaxZ = [&](const TVektor& P) { return TVektor{P.x, P.y, MaxZ()}; };

  // Comes before the tests so that frame changes are noted for all lines, including those handled
  // here.
  SimNoteFrame(Line);
  // The start call is classified as by every 840D writer.
  if (Matches("INITPROGRAM", Line)) return TBase840D::SimulateLine(Simulator, Line);
  if (Matches("ENDPROGRAM", Line)) {
    Simulator.EndTrace();
    Simulator.AddCorrection(0);
    Simulator.MoveZ(MaxZ(), 0);
    const TVektor p = Simulator.Position();
    // X comes from the call, or stays where it is if the parameter cannot be read; Y stays and the
    // tool turns back to angle 0.
    Simulator.MoveXY(ParseNumberDef(GetCycleParam(1, Line), p.x), p.y,
                     -Simulator.GetToolAngle());
    return -1;
  }
  if (Matches("CHANGETOOLPOS", Line) || Matches("CHANGETOOL", Line)) {
    TPlaceRecord rec;
    FindPlaceOfToolEdge(intParam(1), intParam(2), rec);
    SetPlaceData(rec);
    SimNoteToolChange(rec, 0);
    // The Z kept here is not moved to; BORINGVER later subtracts it from the written depth.
    SetLastPos(TVektor{param(5), param(6), param(7)});
    Simulator.EndTrace();
    Simulator.AddCorrection(0);
    Simulator.MoveZ(SafeZ(), -Simulator.GetToolAngle());
    Simulator.AddToolChange(rec, atMaxZ(Simulator.Position()), 0);
    return -1;
  }
  if (Matches("CHANGEEDGENR", Line)) {
    const TPlaceRecord& cur = PlaceRecord();
    // Looks the tool up by the same kind of id as a tool change: the Identifier in mode 1, if
    // there is one, otherwise the place number. Cur must be read before SetPlaceData below.
    const Integer tool =
        (ToolIdMode() == 1 && cur.Identifier != 0) ? cur.Identifier : cur.ToolPlaceNr;
    TPlaceRecord rec;
    FindPlaceOfToolEdge(tool, intParam(1), rec);
    SetPlaceData(rec);
    SimNoteToolChange(rec, 0);
    SetLastPos(TVektor{param(3), param(4), param(5)});
    Simulator.EndTrace();
    Simulator.MoveZ(LastPos().z, 0);
    Simulator.AddToolChange(rec, atMaxZ(Simulator.Position()), Simulator.GetToolAngle());
    return -1;
  }
  if (Matches("SETFACE", Line)) {
    const Integer face = intParam(1);
    TMachine::SetFace(face);
    Simulator.SetFace(face);
    // On a side face the tool turns by the difference between the face's angle and the direction
    // it already points in; on top it returns to 0.
    if (face != 0)
      Simulator.AddToolRot(GradFromFace(face) - GradFromDirection(PlaceRecord().Direction));
    else
      Simulator.AddToolRot(0);
    return -1;
  }
  if (Matches("TOOLROT", Line)) {
    Simulator.AddToolRot(NormaliseC(param(1) + PlaceRecord().OffsetC));
    return -1;
  }
  if (Matches("SETDRILLS", Line)) {
    Extended z = param(8);
    Simulator.EndTrace();
    // Asks for the tool still mounted, before the change. From places below 13 the correction ends
    // and the change is made at MaxZ; from 13 on the height in parameter 8 is enough.
    if (Simulator.PlaceData().ToolPlaceNr < 13) {
      Simulator.AddCorrection(0);
      z = MaxZ();
    }
    Simulator.MoveZ(z, 0);
    TPlaceRecord rec;
    FindPlaceOfToolEdge(intParam(2), intParam(3), rec);
    SetPlaceData(rec);
    // The spindle word counts only for drills that point down (Direction 0); others run without a
    // mask.
    SpindleMask = rec.Direction == 0 ? intParam(4) : 0;
    SimNoteToolChange(rec, SpindleMask);
    const TVektor last = SimDrillPoint(TVektor{param(5), param(6), param(7)}, Simulator.Face());
    SetLastPos(last);
    const TVektor p = Simulator.Position();
    Simulator.AddToolChange(rec, TVektor{p.x, p.y, z}, Simulator.GetToolAngle());
    Simulator.AddToolRot(0);
    // Across at the change height first, and only then down to the group's point.
    Simulator.MoveXY(last.x, last.y, 0);
    Simulator.MoveZ(last.z, 0);
    return -1;
  }
  if (Matches("BORINGVER", Line)) {
    const TVektor at = SimDrillPoint(TVektor{param(1), param(2), 0}, 0);
    SetLastX(at.x);
    SetLastY(at.y);
    const Extended approach = Simulator.Position().z;
    SetDrillApproach(approach);
    SetDrillDepth(param(3));
    SetDrillFeed(param(4));
    // The cycle's depth runs from the height of the tool change or drill
    // group (the last Z) through the panel's top in machine coordinates
    // down to the hole's bottom; the hole is drawn from the top down.
    const Extended hole = DrillDepth() - LastPos().z - SimTopZ();
    const TVektor above{at.x, at.y, approach};
    SimApproach(Simulator, above);
    SimDrillDown(Simulator, above, hole, DrillFeed());
    Simulator.EndTrace();
    return -1;
  }
  if (Matches("BORINGHORSTART2", Line)) {
    const Integer face = FaceOfWrittenDirection(param(4));
    TMachine::SetFace(face);
    // The face has to be set before FaceVektor() is used below, since the approach point is
    // stepped back along that vektor.
    Simulator.SetFace(face);
    SetDrillApproach(param(5));
    // BORINGHORDO carries no direction, so the face is remembered for the do lines that follow.
    FSimHbFace = face;
    const TVektor last = SubVektor(SimDrillPoint(TVektor{param(1), param(2), param(3)}, face),
                                   MultVektor(DrillApproach(), Simulator.FaceVektor()));
    SetLastPos(last);
    Simulator.StartTrace();
    Simulator.MoveZ(param(6), 0);
    Simulator.MoveXY(last.x, last.y, 0);
    Simulator.MoveZ(last.z, 0);
    return -1;
  }
  if (Matches("BORINGHORSTART", Line)) {
    // Adds back the 90 degrees taken off by the writer. The cosine of the inclination shortens the
    // vektor's level part: at 60 degrees it is half as long, and so is the step back from the
    // entry.
    const Extended D = (param(8) + 90) * Pi / 180, I = param(9) * Pi / 180;
    Simulator.SetFaceVektor(TVektor{std::cos(D) * std::cos(I), std::sin(D) * std::cos(I), 0});
    SetLastC(param(6));
    SetDrillApproach(param(10));
    FSimHbFace = FaceOfWrittenDirection(param(8));
    const TVektor last =
        SubVektor(SimDrillPoint(TVektor{param(3), param(4), param(5)}, FSimHbFace),
                  MultVektor(DrillApproach(), Simulator.FaceVektor()));
    SetLastPos(last);
    Simulator.AddToolRot(NormaliseC(param(8) + 90 + PlaceRecord().OffsetC));
    Simulator.StartTrace();
    Simulator.MoveXY(last.x, last.y, Simulator.AngleDelta(TMachine::LastC()));
    Simulator.MoveZ(last.z, 0);
    return -1;
  }
  if (Matches("BORINGHORDO", Line)) {
    // Uses the approach, the face and the face vektor of the last start line; a do line without
    // one would be placed by older values.
    const TVektor last =
        SubVektor(SimDrillPoint(TVektor{param(1), param(2), param(3)}, FSimHbFace),
                  MultVektor(DrillApproach(), Simulator.FaceVektor()));
    SetLastPos(last);
    SetDrillDepth(param(4));
    SetDrillFeed(param(5));
    // The written position is the hole's entry on the edge: drawn from
    // there to the hole's bottom.
    Simulator.MoveTo(last, 0);
    SimDrillIn(Simulator, last, DrillApproach(), DrillDepth(), DrillFeed());
    return -1;
  }
  if (Matches("BORINGHOREND", Line)) {
    Simulator.MoveZ(param(1), 0);
    // Closes the trace opened by the start line, so the holes of one sequence share a single
    // trace.
    Simulator.EndTrace();
    return -1;
  }
  if (Matches("BORINGHOR", Line)) {
    const Integer face = FaceOfWrittenDirection(param(8));
    TMachine::SetFace(face);
    Simulator.SetFace(face);
    SetLastC(param(6));
    // Parameter 11 is the approach and 10 the depth, as the single call writes them. This one line
    // goes through the whole path: across, down, into the edge and up to parameter 12.
    SetDrillApproach(param(11));
    SetDrillDepth(param(10));
    SetDrillFeed(param(13));
    const TVektor last = SubVektor(SimDrillPoint(TVektor{param(3), param(4), param(5)}, face),
                                   MultVektor(DrillApproach(), Simulator.FaceVektor()));
    SetLastPos(last);
    Simulator.AddToolRot(TMachine::LastC());
    Simulator.StartTrace();
    Simulator.MoveXY(last.x, last.y, Simulator.AngleDelta(TMachine::LastC()));
    Simulator.MoveZ(last.z, 0);
    SimDrillIn(Simulator, last, DrillApproach(), DrillDepth(), DrillFeed());
    Simulator.MoveZ(param(12), 0);
    Simulator.EndTrace();
    return -1;
  }
  return TBase840D::SimulateLine(Simulator, Line);
}

}  // namespace kl
