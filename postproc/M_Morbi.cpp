/*
 * Writes drillings and milling paths as a line-based text program, starts an external converter on
 * the saved file and replays the lines for the simulation. Y is mirrored at the panel's depth on
 * writing and mirrored back in SimulateLine, which needs the H line first to know that depth. Face
 * and correction side are modal: a line is written when they change, and BeginProgram makes the
 * first ones count as changes. A drilling passes through BeginDrilling before its B line; a path
 * opens with WriteApproach and goes on with linear and arc moves. During replay a B line leaves
 * its tools in FToolList, which NextSpindle uses up one by one.
 */
#include "postproc/M_Morbi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "geometry/Geobase.h"
#include "geometry/GlobUtil.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "machine/Cfgtypes.h"
#include "machine/NC_Drill.h"
#include "machine/NC_Special.h"
#include "machine/SimBase.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Rounding.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

// The F number of each face, and the face of each F number.
constexpr Integer FNumberOfFace[6] = {1, 3, 5, 2, 4, 0};
// The inverse of FNumberOfFace: face 1 is written as F3, and entry 3 here is 1. A change in one
// table needs its counterpart in the other.
constexpr Integer FaceOfFNumber[6] = {5, 0, 3, 1, 4, 2};

const char* const Stars = "******************************";

// The number right after the first occurrence of Letters: Default when
// the letters are missing or what follows is no number, 0 when no number
// character follows.
Extended NumberAfter(const std::string& S, const char* Letters, Extended Default) {
  // The letters may stand anywhere in the line: "X" in "G1 X12.50 Y8.00" gives 12.5. SimulateLine
  // passes the present coordinate as Default, so a missing word means no movement on that axis.
  const std::size_t at = S.find(Letters);
  if (at == std::string::npos) return Default;
  const std::size_t from = at + std::strlen(Letters);
  std::size_t to = from;
  while (to < S.size() && ((S[to] >= '0' && S[to] <= '9') || S[to] == '+' || S[to] == '-' ||
                           S[to] == '.'))
    ++to;
  if (to == from) return 0;
  Extended v = 0;
  if (!TryStrToFloat(S.substr(from, to - from), v, InvariantFormat()) || !std::isfinite(v))
    return Default;
  return v;
}

// The move element the simulator made last.
TElement* LastElement(TAbstractSimulator& Simulator) {
  // While a trace is open the newest move is its tail, otherwise the last entry of the simulator's
  // list. The result is null when there is none or it is no TElement.
  if (TKontur* trace = Simulator.Trace()) return dynamic_cast<TElement*>(trace->Tail());
  TSimElements& list = Simulator.GetElements();
  return list.empty() ? nullptr : dynamic_cast<TElement*>(list.back().get());
}

// Has to follow directly on the move it marks, because it changes whatever element is newest.
void MarkCorrection(TAbstractSimulator& Simulator, Integer Code) {
  if (TElement* e = LastElement(Simulator)) e->Korrektur = Code;
}

}  // namespace

// Both tables share one array: table 0 holds the Feed_B steps for drillings, table 1 the Feed_G
// steps for paths, so step 3 of table 1 is entry 13.
Integer TMorbi::FeedStep(Integer Table, Integer I) const {
  if (Table < 0 || Table > 1 || I < 0 || I > 9) throw ERangeError();
  return FFeedSteps[static_cast<std::size_t>(Table * 10 + I)];
}

// ------------------------------------------------------------ settings

void TMorbi::ReadSettings() {
  TMachX::ReadSettings();
  SetCanSimulate(true);
  TMyIniFile* file = SettingsFile();
  if (!file) throw Exception("The settings file of the Morbi writer is not open");
  TCfgReader r(*file, file->FileName);
  SetUseCorrection(r.Bool("NC-MODUL", "HasCorrect", true));
  SetCheckLeftRight(r.Bool("NC-MODUL", "CheckLR", true));
  SetCanHelix(r.Bool("NC-MODUL", "CanHelix", true));
  FUseOffset = r.Bool("Global", "UseOffset", true);
  FVersion = r.Int("Global", "Version", 0);
  // Missing entries default to 0, 1000 and so on up to 9000. VStep searches from step 9 down, so
  // the values should rise with n.
  for (Integer n = 0; n < 10; ++n) {
    FFeedSteps[static_cast<std::size_t>(n)] = r.Int("Feed_B", IntToStr(n), n * 1000);
    FFeedSteps[static_cast<std::size_t>(10 + n)] = r.Int("Feed_G", IntToStr(n), n * 1000);
  }
  SetDirectCorrect(true);
  SetUsePocketCorrect(true);
  FLastCorr = -1;
}

// ------------------------------------------------------------ words

std::string TMorbi::FormatNumber(Extended V) {
  // The invariant format matters for the replay too: NumberAfter accepts digits, signs and a
  // point, and parses with the same format.
  CheckProgramNumber(V);
  return Format("%.2f", InvariantFormat(), {V});
}

// An undefined coordinate gives no word at all, and the replay then keeps the current position.
std::string TMorbi::XWord(Extended V) {
  return IsUndefined(V) ? std::string() : " X" + FormatNumber(V);
}

// The control's Y runs from the far edge of the panel.
std::string TMorbi::YWord(Extended V) {
  // On a panel 600 deep, V 100 becomes Y500.00; SimulateLine subtracts from 600 again and gets
  // 100.
  return IsUndefined(V) ? std::string() : " Y" + FormatNumber(PanelDim().y - V);
}

std::string TMorbi::ZWord(Extended V) {
  return IsUndefined(V) ? std::string() : " Z" + FormatNumber(V);
}

std::string TMorbi::RotationMark(Extended A) {
  // The comparison must come before SetLastC, or the difference would be zero. A turn of less than
  // 0.01 gets no mark, and the angle is remembered even for a place without a C axis.
  const bool mark =
      PlaceRecord().UseCAxis && !IsUndefined(A) && std::fabs(A - LastC()) >= 0.01L;
  SetLastC(A);
  return mark ? "R" : "";
}

std::string TMorbi::VStep(Integer Percent, Integer Table) {
  // Takes the highest step whose feed does not exceed the wanted one. With the default table 4500
  // gives 4, 12000 gives 9 and 800 gives 0.
  const Integer f = CheckedFeed(ScaledFeed(Percent, Feed(100, Speed()) * 1000));
  for (Integer i = 9; i >= 1; --i)
    if (f >= FeedStep(Table, i)) return IntToStr(i);
  return "0";
}

std::string TMorbi::ToolList(const TPlaceSet& Places) {
  if (Places.none()) return std::string();
  std::string s;
  // Gives one T before the first tool and blanks between the others, as in " T101 102";
  // SimToolChange and TakeListedTool rely on that form. The loop is bounded by the size of the set
  // as well, so test() stays in range.
  const Integer count = Definition() ? Definition()->PlaceCount() : 0;
  for (Integer q = 1; q <= count && q < static_cast<Integer>(Places.size()); ++q) {
    if (!Places.test(static_cast<std::size_t>(q))) continue;
    s += (s.empty() ? " T" : " ") + IntToStr(ToolIdOfPlace(q));
  }
  return s;
}

std::string TMorbi::SpeedText() {
  // Written in thousands: a speed of 18000 becomes 18.000.
  const Extended s = Speed() / 1000;
  CheckProgramNumber(s);
  return Format("%.3f", InvariantFormat(), {s});
}

// ------------------------------------------------------------ control lines

void TMorbi::FaceLine(Integer Face) {
  // A repeated face writes nothing. The range test has to precede the use of the table, and the
  // face is remembered once its line is out.
  if (Face == FLastFFace) return;
  if (Face < 0 || Face > 5) throw ERangeError();
  AddLine("F" + IntToStr(FNumberOfFace[Face]));
  FLastFFace = Face;
}

void TMorbi::CorrectionLine(Integer Code) {
  // With correction switched off, both sides count as code 0.
  if (!UseCorrection() && (Code == 1 || Code == 2)) Code = 0;
  if (Code == FLastCorr) return;
  // The numbers are crossed: code 1 goes out as C2 and code 2 as C1, and SimulateLine crosses them
  // back. Any other code besides 0 writes nothing and leaves FLastCorr as it is.
  switch (Code) {
    case 0: AddLine("C0"); break;
    case 1: AddLine("C2"); break;
    case 2: AddLine("C1"); break;
    default: return;
  }
  FLastCorr = Code;
}

void TMorbi::SelectToolPlace(Integer Place) {
  // Clearing the active place makes the next call select its place anew, even if it is the one
  // used before.
  if (Place == 0) {
    SetActivePlace(0);
    return;
  }
  if (Place == ActivePlace()) return;
  SetDrillFeed(-1);
  SelectPlace(Place, Face());
  SetActivePlace(Place);
  // The former tool's angle must not decide whether the new tool's first move gets the R mark.
  SetLastC(Undefined());
}

void TMorbi::SetFieldsByNumber(const std::string& Text) {
  TMachX::SetFieldsByNumber(Text);
  // The header takes at most the first and the last character: "ABCD" becomes "AD". An empty text
  // becomes "A", so that something follows the header's minus sign.
  const std::string t = Trim(Fields());
  if (t.size() > 2)
    SetFields(std::string{t.front(), t.back()});
  else if (t.empty())
    SetFields("A");
}

// ------------------------------------------------------------ program frame

void TMorbi::BeginProgram(const std::string& Name) {
  TMachX::BeginProgram(Name);
  std::string config = UpperCase(ConfigTitle());
  const std::string prefix = UpperCase(CfgName());
  // Drops the configuration's name from the front of its title, both in upper case: "AB" and
  // "AB-12" leave "-12".
  if (!prefix.empty() && config.compare(0, prefix.size(), prefix) == 0)
    config.erase(0, prefix.size());
  // -1 equals no real place, face or correction code, so the first one used is selected or written
  // even if the last program ended with the same.
  SetActivePlace(-1);
  SetFace(-1);
  FLastCorr = -1;
  // Every program selects its first face itself.
  FLastFFace = -1;

  const TVektor& dim = PanelDim();
  const TVektor& pos = PanelOffset();
  std::string header = "H DX" + FormatNumber(dim.x) + " DY" + FormatNumber(dim.y) + " DZ" +
                       FormatNumber(dim.z) + " -" + Fields() + " C0";
  // From version 1 on the header itself carries the panel's offset, and the configuration stands
  // in quotes. For version 0 the offset goes into an O line further down, provided UseOffset is
  // set.
  if (FVersion < 1)
    header += " R99 /" + config;
  else
    header += " BX" + FormatNumber(pos.x) + " BY" + FormatNumber(pos.y) + " BZ" +
              FormatNumber(pos.z) + " R99 /\"" + config + "\"";
  AddLine(header);

  AddLine(Stars);
  AddLine("* " + Section());
  AddLine("* generated by Kelmora 32");
  AddLine("* Version " + VersionText);
  AddLine(Stars);
  FToolList.clear();
  if (FVersion == 0 && FUseOffset)
    AddLine("O X" + FormatNumber(pos.x) + " Y" + FormatNumber(pos.y) + " Z" + FormatNumber(pos.z));
  SetLastPos(TVektor{Undefined(), Undefined(), Undefined()});
}

void TMorbi::EndProgram() {
  // Without an open output the inherited EndProgram is skipped as well.
  if (!OutputOpen()) return;
  // Goes back to face 0 for the closing move. The end position does not pass through YWord, and
  // the N case of SimulateLine accordingly reads its Y without mirroring.
  AddLine("F1");
  const TVektor end = GetEndPosition();
  AddLine("N X" + FormatNumber(end.x) + " Y" + FormatNumber(end.y) + " V9");
  TMachX::EndProgram();
}

void TMorbi::SetOutputFileName(const std::string& Name) {
  TMachX::SetOutputFileName(Name);
  // Must follow the inherited call, because the converter's paths are built from OutputFileName().
  RunConverter();
}

void TMorbi::AfterSaveOutput() {
  TMachX::AfterSaveOutput();
  RunConverter();
}

// Starts the converter with the program file, the target file and the release number. A failed
// start or a std::exception is logged and goes no further, so saving or renaming the program
// carries on.
void TMorbi::RunConverter() {
  try {
    TMyIniFile* file = SettingsFile();
    if (!file) throw Exception("the settings file is not open");
    TCfgReader r(*file, file->FileName);
    const std::string command = r.Str("A2T", "CMD", "");
    const std::string program = ResolvePath(command.empty() ? ExePath() + "A2TUV.EXE" : command);
    const std::string release = IntToStr(r.Int("A2T", "RELEASE", 7));
    // The paths as they are on this disk, found as the program file was
    // saved: NC-PATH is kept upper-cased.
    const std::string name = OutputFileName();
    // The target keeps the program's name with the extension .PGM. It goes to NcPath(), or beside
    // the program file when that is empty.
    const std::string folder =
        NcPath().empty() ? ExtractFilePath(name) : IncludeTrailingPathDelimiter(NcPath());
    const std::string output = ResolvePath(name);
    const std::string target = ResolvePath(folder + ReplaceFileExt(ExtractFileName(name), ".PGM"));
    if (!StartProgram(program, {output, target, release}, false))
      LogException("The converter \"" + Utf8ToWin1252(program) + "\" could not be started for " +
                   Utf8ToWin1252(output));
  } catch (const std::exception& e) {
    LogException(std::string("The converter could not be started: ") + e.what());
  }
}

// ------------------------------------------------------------ drillings

bool TMorbi::BeginDrilling(TNC_Obj* Obj) {
  // An object without a tool place is refused before face or place change. Otherwise the face is
  // set first, because SelectToolPlace hands Face() on to SelectPlace, and the F line then stands
  // ahead of the B line it applies to.
  if (!Obj || Obj->ToolPosNr() <= 0) return false;
  SetFace(static_cast<Integer>(Obj->Face));
  SelectToolPlace(Obj->ToolPosNr());
  FaceLine(Face());
  return true;
}

void TMorbi::WriteDrillLine(TNC_Obj* Obj, Extended Depth) {
  // Panel coordinates, as the paths are written.
  const TVektor& p = Obj->Position;
  // The depth keeps its sign: 20 is written as Z20.00, and the replay negates it to -20.
  AddLine("B" + XWord(p.x) + YWord(p.y) + ZWord(Depth) + " V" + VStep(Obj->Feed, 0) +
          ToolList(Obj->ToolPosSet()));
}

void TMorbi::WriteVerticalDrilling(TNC_Obj* Obj) {
  if (BeginDrilling(Obj)) WriteDrillLine(Obj, Obj->EndDepth);
}

void TMorbi::WriteDrillingDB(TNC_Obj* Obj) {
  // Differs from WriteVerticalDrilling in the depth alone, which comes from the face and not from
  // the object.
  if (BeginDrilling(Obj)) WriteDrillLine(Obj, ThroughDepth(static_cast<Integer>(Obj->Face)));
}

void TMorbi::WriteHorizontalDrilling(TNC_Obj* Obj) {
  if (!BeginDrilling(Obj)) return;
  const auto* hb = dynamic_cast<const TNC_HB*>(Obj);
  // Panel coordinates, as the paths are written.
  const TVektor& p = Obj->Position;
  const Extended d = SignZ(-Obj->EndDepth);
  const Extended angle = hb ? hb->DrillAngle : GradFromFace(Face()) * GradPi;
  Extended a = d, b = PanelDim().y - p.y;
  // Drilling along Y puts the position in the X word and the height d in the Y word; otherwise the
  // height stands in X and the mirrored position in Y. For p (100, 200), d -9 and a panel 600 deep
  // that is X100 Y-9 or X-9 Y400.
  if (std::fabs(angle - Pi05) <= 1e-12L || std::fabs(angle - Pi15) <= 1e-12L) {
    a = p.x;
    b = d;
  }
  // The Z word holds the length of the hole here, since its height already occupies X or Y.
  AddLine("B X" + FormatNumber(a) + " Y" + FormatNumber(b) + " Z" +
          FormatNumber(hb ? hb->DrillDepth : Obj->EndDepth) + " V" + VStep(Obj->Feed, 0) +
          ToolList(Obj->ToolPosSet()));
}

void TMorbi::WriteText(TNC_Obj* Obj) {
  const auto* t = dynamic_cast<const TNC_Txt*>(Obj);
  if (!t) return;
  // The leading star keeps the text out of the replay, where such lines do nothing. GetLine counts
  // from 1.
  for (Integer i = 1; i <= t->LineCount(); ++i) AddLine("*" + t->GetLine(i));
}

// ------------------------------------------------------------ milling paths

void TMorbi::WriteApproach(Integer FeedCode, Integer CorrCode, Extended X, Extended Y,
                           Extended /*Z*/, Extended Angle, Extended Depth, Integer /*PassFlag*/,
                           Integer Place, const TPlaceSet& /*Places*/) {
  SelectToolPlace(Place);
  SetFace(0);
  FaceLine(0);
  // Has to stand before the G0 line: the replay marks both moves of a G0 with the side read last
  // from a C line.
  CorrectionLine(CorrCode);
  AddLine("G0" + RotationMark(Angle) + XWord(X) + YWord(Y) + ZWord(Depth) + " V" +
          VStep(FeedCode, 1) + " S" + SpeedText() + " T" + IntToStr(ToolIdOfPlace(Place)));
  SetLastPos(TVektor{X, Y, Depth});
}

void TMorbi::WriteLinearMove(Integer /*CorrCode*/, Integer FeedCode, Extended X, Extended Y,
                             Extended Z, Extended C) {
  // No correction is written here; the side chosen in WriteApproach stays in force along the path.
  AddLine("G1" + RotationMark(C) + XWord(X) + YWord(Y) + ZWord(Z) + " V" + VStep(FeedCode, 1));
  SetLastPos(TVektor{X, Y, Z});
}

void TMorbi::WritePathMove(bool Clockwise, Integer /*Turns*/, Extended X, Extended Y, Extended Z,
                           Extended C, Extended MX, Extended MY, Extended /*MZ*/,
                           Integer /*CorrCode*/, Integer FeedCode, Integer /*Face*/) {
  // The centre is absolute, not relative to the start, and J is mirrored like Y. Clockwise is G2
  // here and in the replay alike, with no exchange for the mirrored Y.
  const std::string i = IsUndefined(MX) ? std::string() : " I" + FormatNumber(MX);
  const std::string j = IsUndefined(MY) ? std::string() : " J" + FormatNumber(PanelDim().y - MY);
  AddLine(std::string(Clockwise ? "G2" : "G3") + RotationMark(C) + XWord(X) + YWord(Y) +
          ZWord(Z) + i + j + " V" + VStep(FeedCode, 1));
  SetLastPos(TVektor{X, Y, Z});
}

// No line is written; in the replay the lift comes from SimToolChange at the next G0 or B line.
void TMorbi::WriteRetract(Integer, Integer, Extended, Extended, Extended) {}

// ------------------------------------------------------------ simulation

Extended TMorbi::SimChangeHeight(Integer Place) const {
  const Integer current = PlaceRecord().PlaceNr;
  // A tool used again lifts just to 50, while another one, or a place number of 0, goes up to the
  // machine's upper limit.
  if (current > 0 && current == Place) return 50;
  return Definition() ? Definition()->MaxP.z : 0;
}

void TMorbi::SimToolChange(TAbstractSimulator& Simulator, const std::string& Line,
                           bool ListTools) {
  // The old trace is closed before the change and a new one begins after it, so moves of two tools
  // do not share one.
  Simulator.EndTrace();
  TPlaceRecord rec;
  FindPlaceOfTool(RoundChecked(NumberAfter(Line, "T", 0)), rec);
  // Must be found before SetPlaceData: afterwards the new place would be the current one, and
  // every real change would pass for a repeat at height 50.
  const Extended h = SimChangeHeight(rec.PlaceNr);
  SetPlaceData(rec);
  FToolList.clear();
  const std::size_t t = Line.find('T');
  // B lines keep everything after the T, such as "101 102", for NextSpindle. A G0 line leaves the
  // list empty.
  if (ListTools && t != std::string::npos) FToolList = Trim(Line.substr(t + 1));
  Simulator.MoveZ(h, 0);
  Simulator.AddToolChange(rec, Simulator.Position(), Simulator.CAngle());
  Simulator.StartTrace();
}

Integer TMorbi::SimulateLine(TAbstractSimulator& Simulator, const std::string& Line) {
  const std::string s = UpperCase(Trim(Line));
  if (s.empty()) return -1;
  TVektor P;
  Simulator.GetPosition(P);
  const Extended DY = FSimPanel.y;
  // Missing words fall back on the position before this line. Y and Z turn that position into the
  // program's sense first, so the conversion back gives P.y and P.z unchanged.
  auto X = [&] { return NumberAfter(s, "X", P.x); };
  auto Y = [&] { return DY - NumberAfter(s, "Y", DY - P.y); };
  auto Z = [&] { return -NumberAfter(s, "Z", -P.z); };
  auto V = [&](Integer Table) {
    // Limiting the step keeps FeedStep from throwing: V12 counts as step 9.
    const Integer step = std::clamp<Integer>(RoundChecked(NumberAfter(s, "V", 0)), 0, 9);
    return FeedStep(Table, step);
  };

  switch (s[0]) {
    case 'B': {
      const Extended x = X(), y = Y(), z = Z();
      const Integer feed = V(0);
      SimToolChange(Simulator, s, true);
      const Integer face = Simulator.Face();
      if (face == 0) {
        Simulator.MoveXY(x, y, 0);
        Simulator.MoveZ(0, 0);
        Simulator.AddDrillVer(feed, z);
        Simulator.MoveZ(0, 0);
      } else {
        // Mirrors the layout of WriteHorizontalDrilling: the height stands in the X word on faces
        // 1 and 3 and in the Y word on faces 2 and 4, read there without mirroring. The face
        // itself supplies the third coordinate, such as DY on face 4.
        TVektor start;
        switch (face) {
          case 1: start = TVektor{0, y, NumberAfter(s, "X", 0)}; break;
          case 2: start = TVektor{x, 0, NumberAfter(s, "Y", 0)}; break;
          case 3: start = TVektor{FSimPanel.x, y, NumberAfter(s, "X", 0)}; break;
          case 4: start = TVektor{x, DY, NumberAfter(s, "Y", 0)}; break;
          default: break;
        }
        Simulator.MoveXY(start.x, start.y, 0);
        Simulator.MoveZ(start.z, 0);
        // z was negated on reading, so -z is the hole's length again.
        Simulator.AddDrillHor(feed, -z);
        Simulator.MoveTo(start, 0);
      }
      Simulator.EndTrace();
      break;
    }
    case 'C': {
      // C0 stays 0, C1 becomes 2 and C2 becomes 1. The side holds for the following moves until
      // the next C line.
      const Integer code = RoundChecked(NumberAfter(s, "C", 0));
      // "C1" is the right side, "C2" the left.
      FSimCorr = code >= 1 ? 3 - code : code;
      break;
    }
    case 'F': {
      const Integer n = RoundChecked(NumberAfter(s, "F", 0));
      if (n < 0 || n > 5) throw ERangeError();
      Simulator.SetFace(FaceOfFNumber[n]);
      break;
    }
    case 'G': {
      if (s.size() < 2) break;
      const Extended x = X(), y = Y(), z = Z();
      switch (s[1]) {
        case '0':
          // The change comes first and lifts the tool, so the way to X and Y runs at the change
          // height before the tool goes down to Z.
          SimToolChange(Simulator, s, false);
          Simulator.MoveXY(x, y, 0);
          MarkCorrection(Simulator, FSimCorr);
          Simulator.MoveZ(z, 0);
          MarkCorrection(Simulator, FSimCorr);
          break;
        case '1':
          Simulator.AddLine(TVektor{x, y, z}, V(1), 0);
          MarkCorrection(Simulator, FSimCorr);
          break;
        case '2':
        case '3': {
          const TVektor centre{NumberAfter(s, "I", P.x), DY - NumberAfter(s, "J", DY - P.y), z};
          Simulator.AddArc(s[1] == '2', TVektor{x, y, z}, centre, 0, V(1), 0);
          MarkCorrection(Simulator, FSimCorr);
          break;
        }
        default: break;
      }
      break;
    }
    case 'H':
      // Y words and arc centres are mirrored at FSimPanel.y, so this has to be set before they are
      // read.
      FSimPanel = TVektor{NumberAfter(s, "DX", 0), NumberAfter(s, "DY", 0), NumberAfter(s, "DZ", 0)};
      Simulator.SetFace(0);
      break;
    case 'N': {
      // The park position is written as it is, not mirrored.
      const Extended x = X(), y = NumberAfter(s, "Y", P.y);
      Simulator.MoveZ(SimChangeHeight(Simulator.PlaceData().PlaceNr), 0);
      Simulator.MoveXY(x, y, 0);
      break;
    }
    // The O line and the lines with a star end up here and change nothing.
    default: break;
  }
  return -1;
}

// ------------------------------------------------------------ spindles

Integer TMorbi::TakeListedTool() {
  // Takes the first tool off the list: "101 102" returns 101 and leaves "102". An empty list does
  // not convert and gives -1.
  const std::size_t blank = FToolList.find(' ');
  const std::string first = FToolList.substr(0, blank);
  FToolList = blank == std::string::npos ? std::string() : Trim(FToolList.substr(blank + 1));
  Integer tool = -1;
  return TryStrToInt(first, tool) ? tool : -1;
}

bool TMorbi::NextSpindle(TVektor& Position, Extended& CAngle, Extended& Diameter,
                         Extended& Length) {
  // One tool is used up per call, beginning with the first on the B line. When the list is
  // exhausted the result is false and the outputs stay untouched.
  const Integer tool = TakeListedTool();
  if (tool < 0) return false;
  TPlaceRecord rec;
  FindPlaceOfTool(tool, rec);
  Position = AddVektor(rec.Position, rec.Correction);
  CAngle = rec.OffsetC;
  Diameter = rec.Diameter;
  Length = rec.Length;
  return true;
}

}  // namespace kl
