/*
 * Turns milling paths, drillings and pockets into the text blocks of a NUM control and reads such
 * lines back for a simulator. ReadSettings must run first: it loads the parameter and cycle names
 * through which values are handed over as "name=value" before a cycle is called by name.
 * BeginProgram opens the frame and resets most of the modal memory; the word builders then leave
 * out words whose value has not changed. Place data comes from the record chosen by SelectPlace,
 * so a place is selected before its speed, offsets or clearances are used. SimulateLine finds the
 * same names in a line, keeps their values and replays tool changes and drillings from them.
 */
#include "postproc/M_Num.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include "geometry/Geobase.h"
#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
#include "machine/NC_Drill.h"
#include "machine/NC_Pocket.h"
#include "machine/NC_Special.h"
#include "machine/SimBase.h"
#include "platform/Rounding.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

// The position of an entry in the table below is its TName value, so entries must stay in the
// order of that enumeration. A shifted row would give a name to the wrong parameter, both when
// writing and when simulating.
struct TNameDefault {
  const char* Key;
  const char* Default;
};

// Keys of [Params] and [CYCLES] with their defaults, in table order.
constexpr TNameDefault NameDefaults[TNum::NameCount] = {
    {"AktTool", "L150"},  {"NextTool", "L151"}, {"Speed", "L168"},   {"Feed", "L155"},
    {"Turn", "L162"},     {"Head", "L152"},     {"ToolCor", "L153"}, {"Face", "L154"},
    {"RefDrill", "L151"}, {"Retreat", "L167"},  {"WWPosZ", "L114"},  {"NP1X", "L100"},
    {"NP1Y", "L101"},     {"NP1Z", "L102"},     {"OffsetX", "L104"}, {"OffsetY", "L105"},
    {"OffsetZ", "L106"},  {"PosX", "L173"},     {"PosY", "L174"},    {"PosZ", "L175"},
    {"DimX", "L108"},     {"DimY", "L109"},     {"DimZ", "L110"},    {"CPos", "L115"},
    {"ABPos", "L116"},    {"Depth", "L176"},    {"EndPX", "L156"},   {"EndPY", "L157"},
    {"Field", "L120"},
    {"INITPROGRAM", ""},  {"ENDPROGRAM", ""},   {"SETOFFSET", ""},   {"SETFACE", ""},
    {"PROGRAMMEDSTOP", "M00"}, {"CHANGETOOL", ""}, {"CHANGETOOLPOS", ""},
    {"BEFOREKONTUR", ""}, {"AFTERKONTUR", ""},  {"STARTKONTUR", ""}, {"ENDKONTUR", ""},
    {"BORINGHORLEFT", "BORINGHORLEFT"},   {"BORINGHORRIGHT", "BORINGHORRIGHT"},
    {"BORINGHORTOP", "BORINGHORTOP"},     {"BORINGHORBOTTOM", "BORINGHORBOTTOM"},
    {"BORINGVER", "BORINGVER"}, {"BORINGCOM", ""}, {"GROOVING", ""}, {"POCKETCIR", ""},
    {"SETDRILLS", "SETDRILLS"},
};

// Longer names from the settings are cut to this length. Writer and simulator share the cut name,
// so they still agree with each other.
constexpr std::size_t MaxNameLength = 20;

// Plane selection word and axis of each face.
constexpr const char* PlaneOfFace[6] = {"G17", "G19", "G18", "G19", "G18", "G17"};
// Opposite faces share a plane and differ only in the sign of the axis: face 1 gives G19 with P-,
// face 3 gives G19 with P+.
constexpr const char* AxisOfFace[6] = {"R+", "P-", "Q-", "P+", "Q+", "R-"};

// A whole number with an optional sign; false for anything else.
bool ParseWhole(const std::string& Text, Int64& V) {
  // from_chars takes a minus sign but no plus sign, so a leading plus is stepped over by hand.
  const char* first = Text.data();
  const char* last = first + Text.size();
  if (first != last && *first == '+') ++first;
  if (first == last || (*first == '-' && first + 1 == last)) return false;
  const auto r = std::from_chars(first, last, V);
  // The whole text has to be used up: "12.5" stops at the point and fails, and a number too large
  // for 64 bits fails through the error code.
  return r.ec == std::errc() && r.ptr == last;
}

}  // namespace

// Tool number that stands for bit 0 of the drill mask on this head. The head may come from a
// simulated line, so a number outside 0..9 raises ERangeError instead of reading past the table.
Integer TNum::FirstDrill(Integer Head) const {
  if (Head < 0 || Head > 9) throw ERangeError();
  return FFirstDrill[static_cast<std::size_t>(Head)];
}

Extended TNum::FeedFactor(Integer I) const {
  if (I < 0 || I > 9) throw ERangeError();
  return FFeedFactor[static_cast<std::size_t>(I)];
}

// Only the names before nEndPX are read back by SimulateLine, hence the upper limit.
Extended TNum::SimValue(TName Index) const {
  if (Index < 0 || Index >= nEndPX) throw ERangeError();
  return FSim[static_cast<std::size_t>(Index)];
}

// ------------------------------------------------------------ settings

void TNum::ReadSettings() {
  TMachX::ReadSettings();
  SetCanSimulate(true);
  SetUseCorrection(true);
  SetCanHelix(true);
  SetAbsoluteCentre(true);

  TMyIniFile* file = SettingsFile();
  // Without the file none of the names or tables below is loaded, so reading stops here with an
  // exception.
  if (!file) throw Exception("The settings file of the NUM writer is not open");
  TCfgReader r(*file, file->FileName);
  SetCheckLeftRight(r.Bool("SYSTEM", "CheckLeftRight", false));
  FStepInit = r.Int("PROG", "STEPINIT", 0);
  FStepSize = r.Int("PROG", "STEPSIZE", 10);
  FCommentTab = r.Int("PROG", "COMMENTTAB", 20);
  FProgramNr = r.Int("PROG", "NR", 0);
  for (Integer h = 0; h < 10; ++h)
    FFirstDrill[static_cast<std::size_t>(h)] = r.Int("TOOLS", "FIRSTVER" + IntToStr(h), 1);
  FFirstHor = r.Int("TOOLS", "FIRSTHOR", 1);
  // Percentages are stored as factors. Step 0 defaults to 100 percent and step n to n * 10, so
  // step 3 without an entry gives 0.3.
  FFeedFactor[0] = r.Float("FEED", "0", 100) / 100;
  for (Integer n = 1; n < 10; ++n)
    FFeedFactor[static_cast<std::size_t>(n)] = r.Float("FEED", IntToStr(n), n * 10) / 100;
  FNP1 = r.Point("Global", "NP1", NullVektor);
  // The enumeration is split at cINITPROGRAM: parameters before it come from [Params], cycle names
  // from there on come from [CYCLES].
  for (Integer n = 0; n < NameCount; ++n) {
    const char* section = n < cINITPROGRAM ? "Params" : "CYCLES";
    std::string name = r.Str(section, NameDefaults[n].Key, NameDefaults[n].Default);
    if (name.size() > MaxNameLength) name.resize(MaxNameLength);
    FNames[static_cast<std::size_t>(n)] = name;
  }
  // With the program marked as closed, a panel offset set from now on is held back until
  // BeginProgram.
  FBlock = 0;
  FProgramOpen = false;
}

// ------------------------------------------------------------ text

std::string TNum::FormatNumber(Extended V) {
  CheckProgramNumber(V);
  // Values under a thousandth become a plain zero, even 0.0007, which rounding would turn into
  // 0.001. The word builders use the same limit to decide that a position is unchanged.
  if (std::fabs(V) < 0.001L) return "0";
  std::string s = FormatFloat("0.000", V, InvariantFormat());
  // Zeros are stripped only behind a decimal point, so 12.500 becomes 12.5 and 12.000 becomes 12,
  // while a whole 100 would keep its zeros.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

// Only text takes a block number; a comment alone becomes an unnumbered line. With both empty
// nothing is written and the counter stands still, which is why callers can pass the name of an
// unset cycle without checking it.
void TNum::WriteBlock(const std::string& Text, const std::string& Comment) {
  std::string line;
  if (!Text.empty()) {
    // Wraps as the control's counter would instead of overflowing.
    FBlock = static_cast<Integer>(static_cast<std::uint32_t>(FBlock) +
                                  static_cast<std::uint32_t>(FStepSize));
    // The counter is stepped before use: from 0 with a step of 10 the first block is N10. Movement
    // texts bring their own leading blank, so " G0 X5" and "M2" both end up with one blank after
    // the number.
    line = "N" + IntToStr(FBlock) + (Text[0] == ' ' ? "" : " ") + Text;
  }
  if (!Comment.empty()) {
    // Pads to the comment column: "N10 M2" has 6 characters and gets 14 blanks for column 20. A
    // line already that long is followed by the comment directly.
    if (!line.empty() && FCommentTab > 0 && line.size() < static_cast<std::size_t>(FCommentTab))
      line.append(static_cast<std::size_t>(FCommentTab) - line.size(), ' ');
    std::string c = UpperCase(Comment);
    // Round brackets enclose the comment itself, so one inside the text would end it early.
    std::replace(c.begin(), c.end(), '(', '[');
    std::replace(c.begin(), c.end(), ')', ']');
    line += "(" + c + ")";
  }
  if (!line.empty()) AddLine(line);
}

std::string TNum::Param(TName Index, const std::string& Value) const {
  return FNames[static_cast<std::size_t>(Index)] + "=" + Value;
}

// For lengths and feeds. Tool numbers and the drill mask go through the text overload instead,
// which keeps their digits as they are.
std::string TNum::Param(TName Index, Extended Value) {
  return Param(Index, FormatNumber(Value));
}

// ------------------------------------------------------------ words

std::string TNum::XWord(Extended V) {
  // The comparison is with the last written value, which a skipped word leaves alone, so small
  // steps cannot add up unseen: after X10, 10.0004 is skipped and 10.0012 is written. An undefined
  // value means that the axis is not named in this move.
  if (IsUndefined(V) || (FModal && std::fabs(V - FLastX) < 0.001L)) return std::string();
  FLastX = V;
  return " X" + FormatNumber(V);
}

std::string TNum::YWord(Extended V) {
  if (IsUndefined(V) || (FModal && std::fabs(V - FLastY) < 0.001L)) return std::string();
  FLastY = V;
  return " Y" + FormatNumber(V);
}

std::string TNum::ZWord(Extended V) {
  // The memory holds the value as passed in, before its sign is turned; comparisons must use that
  // same sign.
  if (IsUndefined(V) || (FModal && std::fabs(V - FLastZ) < 0.001L)) return std::string();
  FLastZ = V;
  // The control counts Z upwards from the panel surface.
  return " Z" + FormatNumber(-V);
}

// Adds the part angle in radians, converts to degrees and only then adds the place's offset, which
// is in degrees. Unlike X, Y and Z, this word does not look at FModal, so an unchanged angle is
// left out in arcs too.
std::string TNum::CWord(Extended A) {
  if (!PlaceRecord().UseCAxis || IsUndefined(A)) return std::string();
  const Extended c = NormaliseC((A + AngleRad()) * 180 / Pi + PlaceRecord().OffsetC);
  if (std::fabs(c - FLastC) < 0.001L) return std::string();
  FLastC = c;
  return " C" + FormatNumber(c);
}

// A negative identifier means no word. ChangeTool resets the memory to -1, so the number appears
// again in the next plane line or rapid move.
std::string TNum::DWord() {
  const Integer id = PlaceRecord().Identifier;
  if (id < 0 || id == FLastD) return std::string();
  FLastD = id;
  return " D" + IntToStr(id);
}

// -1 stands for a forgotten feed. G0 sets it, so the first feed move after a rapid names its feed
// again.
std::string TNum::FWord(Integer V) {
  if (V == FLastF) return std::string();
  FLastF = V;
  return " F" + FormatNumber(V);
}

// Codes 0, 1 and 2 give G40, G41 and G42. Callers pass -1 to leave the correction as it is.
std::string TNum::CorrWord(Integer Code) {
  if (Code < 0 || Code > 2 || Code == FLastCorr) return std::string();
  FLastCorr = Code;
  return " G4" + IntToStr(Code);
}

// Faces 1 and 2 are seen mirrored, so left and right change places: 3 - 1 = 2 and 3 - 2 = 1. Code
// 0 and negative codes pass unchanged.
Integer TNum::FaceCorr(Integer Code, Integer Face) const {
  return (Code > 0 && (Face == 1 || Face == 2)) ? 3 - Code : Code;
}

// The index is clamped to the table, so -1 counts as step 0 here; G1 and the arcs filter negative
// indices beforehand. With a base feed of 5 and a factor of 0.3 the result is 5 * 1000 * 0.3 =
// 1500.
Integer TNum::FeedOfIndex(Integer Index) {
  const Integer i = std::clamp<Integer>(Index, 0, 9);
  return CheckedFeed(RoundChecked(Feed(100, Speed()) * 1000 * FFeedFactor[static_cast<std::size_t>(i)]));
}

std::string TNum::SpeedText() { return IntToStr(ProgramInteger(Speed())); }

std::string TNum::TurnText() { return PlaceRecord().TurnLeft ? "4" : "3"; }

// Makes the next move name its axes in full. Needed where the axes may have been moved by
// something other than G0, G1 or an arc, such as a tool change.
void TNum::ForgetPosition() {
  FLastX = FLastY = FLastZ = Undefined();
}

// ------------------------------------------------------------ blocks

void TNum::G0(Integer Corr, Extended X, Extended Y, Extended Z, Extended C) {
  std::string s = CorrWord(Corr);
  s += XWord(X);
  s += YWord(Y);
  s += ZWord(Z);
  s += CWord(C);
  s += DWord();
  // A move that changes nothing writes no block, but the feed is forgotten all the same.
  if (!s.empty()) WriteBlock(" G0" + s);
  FLastF = -1;
}

void TNum::G1(Integer Corr, Integer FeedIndex, Extended X, Extended Y, Extended Z, Extended C) {
  std::string s = CorrWord(Corr);
  s += XWord(X);
  s += YWord(Y);
  s += ZWord(Z);
  s += CWord(C);
  // Tested before the feed word is built: a new feed alone makes no block and is not stored as
  // written, so it still appears with the next real move.
  if (s.empty()) return;
  if (FeedIndex >= 0) s += FWord(FeedOfIndex(FeedIndex));
  WriteBlock(" G1" + s);
}

void TNum::ProgrammedStop() {
  if (!StopPending()) return;
  WriteBlock(FNames[cPROGRAMMEDSTOP]);
  SetStopPending(false);
}

void TNum::SelectPlane(Integer Face) {
  // BeginProgram presets face 0, so a program that stays on face 0 gets no plane line.
  if (Face == FLastFace || Face < 0 || Face > 5) return;
  const auto f = static_cast<std::size_t>(Face);
  WriteBlock(std::string(PlaneOfFace[f]) + " G16 " + AxisOfFace[f] + DWord());
  FLastFace = Face;
}

void TNum::ChangeTool(Integer Place) {
  // Repeating the active place writes nothing. Place 0 only clears the active place, so that the
  // next real place gets a full change.
  if (Place == ActivePlace()) return;
  if (Place == 0) {
    SetActivePlace(0);
    return;
  }
  SelectPlace(Place, Face());
  // Raises the axis before the change. BeginProgram sets the active place to -1, so the first
  // change of a program raises it too; after a drill group the place is 0 and the line is left
  // out.
  if (ActivePlace() != 0) WriteBlock("G52 G0 Z" + FNames[nWWPosZ]);
  const Integer id = ToolIdOfPlace(Place);
  WriteComment("T " + IntToStr(id));
  // The values must stand before the change cycle, which takes them from these parameters; the
  // simulator also reads the tool number from here when it meets the cycle name.
  WriteBlock(Param(nAktTool, IntToStr(id)) + " " +
             Param(nNextTool, IntToStr(ToolIdOfPlace(NextPlace()))) + " " +
             Param(nHead, IntToStr(PlaceRecord().HeadNr)) + " " + Param(nSpeed, SpeedText()) +
             " " + Param(nTurn, TurnText()));
  WriteBlock(FNames[cCHANGETOOLPOS]);
  SetActivePlace(Place);
  ForgetPosition();
  FLastC = Undefined();
  FLastD = -1;
  // G40 is taken to be in force after a change, so a G40 word appears only once G41 or G42 has
  // been written.
  FLastCorr = 0;
  FLastF = -1;
}

// Describes the drills as a bit mask counted from the head's first tool, plus the main drill
// counted from 1. With a first tool of 1, tools 1, 3 and 4 give 1 + 4 + 8 = 13, and main tool 3
// gives 3.
void TNum::DrillGroup(Integer Place, const TPlaceSet& Places) {
  if (ActivePlace() != 0) WriteBlock("G52 G0 Z" + FNames[nWWPosZ]);
  // Clearing the active place makes the next milling path write a full tool change, even to the
  // tool used before the drilling.
  SetActivePlace(0);
  const Integer head = PlaceRecord().HeadNr;
  const Int64 first = FirstDrill(head);
  std::string list;
  Int64 mask = 0;
  Integer ref = -1;
  for (Integer q = 1; q < static_cast<Integer>(Places.size()); ++q) {
    if (!Places.test(static_cast<std::size_t>(q))) continue;
    const Integer id = ToolIdOfPlace(q);
    if (id <= 0) continue;
    list += " " + IntToStr(id);
    // Numbers below the head's first tool fall on bit 0. Bit 62 is the highest allowed, because
    // bit 63 is the sign of the number written.
    const Int64 k = std::max<Int64>(id - first, 0);
    // The spindle word is one 64-bit number.
    if (k > 62) throw ERangeError("Drill spindle " + IntToStr(id) + " out of range");
    mask |= Int64{1} << k;
    if (q == Place) ref = static_cast<Integer>(k) + 1;
  }
  // The same group on the same head and face is still set, so consecutive holes write it only
  // once.
  if (ref == FGroupRef && mask == FGroupMask && head == FGroupHead && Face() == FGroupFace) return;
  WriteComment("T" + list);
  WriteBlock(Param(nAktTool, IntToStr(mask)) + " " + Param(nHead, IntToStr(head)) + " " +
             Param(nFace, IntToStr(Face())) + " " +
             Param(nToolCor, IntToStr(PlaceRecord().Identifier)) + " " +
             Param(nRefDrill, IntToStr(ref)) + " " + Param(nSpeed, SpeedText()) + " " +
             Param(nTurn, TurnText()));
  WriteBlock(FNames[cSETDRILLS]);
  FGroupMask = mask;
  FGroupRef = ref;
  FGroupHead = head;
  FGroupFace = Face();
}

void TNum::WriteOffset(const TVektor& P) {
  WriteComment("Additive Nullpunktverschiebung NPV1");
  WriteBlock(Param(nOffsetX, P.x), FNames[nOffsetX] + "=Offset X");
  WriteBlock(Param(nOffsetY, P.y), FNames[nOffsetY] + "=Offset Y");
  WriteBlock(Param(nOffsetZ, P.z), FNames[nOffsetZ] + "=Offset Z");
  // The cycle is called after the three assignments so that it works with the new offset.
  WriteBlock(FNames[cINITPROGRAM]);
  FWrittenOffset = P;
}

// ------------------------------------------------------------ program frame

void TNum::SetPanelOffset(const TVektor& Offset) {
  TMachX::SetPanelOffset(Offset);
  // Before the program is open a block would land ahead of the header. Only the last offset set
  // before the start is kept; later ones are written at once.
  if (!FProgramOpen) {
    FOffsetPending = true;
    FPendingOffset = PanelOffset();
  } else {
    WriteOffset(PanelOffset());
  }
}

void TNum::BeginProgram(const std::string& Name) {
  TMachX::BeginProgram(Name);
  FModal = true;
  // -1 matches no real place, so the first tool is not mistaken for one already loaded. That first
  // change also resets the C, D and correction memory.
  SetActivePlace(-1);
  FLastFace = 0;
  FLastF = -1;
  FProgramOpen = true;
  FBlock = FStepInit;
  FGroupMask = 0;
  FGroupRef = -1;

  // The program number is the run of digits after the first percent sign: "Part%123.nc" gives
  // %123. Without digits the configured number is used.
  std::string digits;
  const std::size_t percent = Name.find('%');
  if (percent != std::string::npos)
    for (std::size_t i = percent + 1; i < Name.size() && Name[i] >= '0' && Name[i] <= '9'; ++i)
      digits += Name[i];
  AddLine("%" + (digits.empty() ? IntToStr(FProgramNr) : digits));

  WriteComment(Name);
  WriteComment(VersionText);
  WriteComment("Plattenmass");
  WriteBlock(Param(nDimX, PanelDim().x), FNames[nDimX] + "=Platte-X");
  WriteBlock(Param(nDimY, PanelDim().y), FNames[nDimY] + "=Platte-Y");
  WriteBlock(Param(nDimZ, PanelDim().z), FNames[nDimZ] + "=Platte-Z");
  WriteBlock(Param(nField, Fields()));
  WriteComment("Nullpunktverschiebung NP-1");
  WriteBlock(Param(nNP1X, FNP1.x), FNames[nNP1X] + "=NP-1 X");
  WriteBlock(Param(nNP1Y, FNP1.y), FNames[nNP1Y] + "=NP-1 Y");
  WriteBlock(Param(nNP1Z, FNP1.z), FNames[nNP1Z] + "=NP-1 Z");
  // An offset set before the program opened belongs to this program.
  if (FOffsetPending) {
    WriteOffset(FPendingOffset);
    FOffsetPending = false;
  }
  ForgetPosition();
}

void TNum::EndProgram() {
  FProgramOpen = false;
  if (OutputOpen()) {
    WriteBlock(FNames[cENDPROGRAM]);
    const TVektor end = GetEndPosition();
    WriteBlock(Param(nEndPX, end.x) + " " + Param(nEndPY, end.y));
    WriteBlock("M2");
    // A line holding only the control character DC3, after the M2 block.
    AddLine(std::string(1, '\x13'));
  }
  TMachX::EndProgram();
}

// ------------------------------------------------------------ milling paths

void TNum::WriteApproach(Integer FeedCode, Integer CorrCode, Extended X, Extended Y, Extended Z,
                         Extended Angle, Extended Depth, Integer /*PassFlag*/, Integer Place,
                         const TPlaceSet& /*Places*/) {
  const Integer face = Face();
  const Integer corr = FaceCorr(CorrCode, face);
  // A pending stop is written ahead of the tool change. The order then matters: the place record
  // must be selected for the change, and the plane line after it carries the new D word.
  ProgrammedStop();
  SelectPlace(Place, face);
  ChangeTool(Place);
  SelectPlane(face);
  const Extended S = PlaceRecord().Security.z;
  const Extended T = PlaceRecord().ToolSecurityZ;
  const Extended E = GetEndPosition().z;
  const Extended U = Undefined();
  SetUseZFeed(true);
  WriteBlock(FNames[cBEFOREKONTUR]);
  switch (face) {
    case 0:
      // Heights are passed negated because ZWord turns the sign. With E = 19, S = 20 and T = 10
      // the tool crosses at Z49, drops to Z10 and feeds to Depth + Z, so a depth of 5 at Z = 0
      // gives Z-5.
      G0(corr, X, Y, -(E + S + T), Angle);
      G0(-1, U, U, -T, Angle);
      G1(-1, FeedCode, U, U, Depth + Z, Angle);
      break;
    case 1:
      // On the side faces the tool crosses above the panel to a point T outside the edge, drops to
      // the working height and only then feeds sideways. The correction is switched on while
      // dropping, not during the crossing.
      G0(-1, -T, Y, -(E + S), Angle);
      G0(corr, U, U, Z, Angle);
      G1(-1, FeedCode, Depth + X, U, U, Angle);
      break;
    case 2:
      G0(-1, X, -T, -(E + S), Angle);
      G0(corr, U, U, Z, Angle);
      G1(-1, FeedCode, U, Depth + Y, U, Angle);
      break;
    case 3:
      // Faces 3 and 4 are entered against the axis: with X = 600, T = 10 and a depth of 5 the tool
      // drops at X610 and feeds to X595.
      G0(-1, X + T, Y, -(E + S), Angle);
      G0(corr, U, U, Z, Angle);
      G1(-1, FeedCode, X - Depth, U, U, Angle);
      break;
    case 4:
      G0(-1, X, Y + T, -(E + S), Angle);
      G0(corr, U, U, Z, Angle);
      G1(-1, FeedCode, U, Y - Depth, U, Angle);
      break;
    default: break;
  }
  SetUseZFeed(false);
}

void TNum::WriteLinearMove(Integer CorrCode, Integer FeedCode, Extended X, Extended Y, Extended Z,
                           Extended C) {
  G1(FaceCorr(CorrCode, Face()), FeedCode, X, Y, Z, C);
}

void TNum::WritePathMove(bool Clockwise, Integer /*Turns*/, Extended X, Extended Y, Extended Z,
                         Extended C, Extended MX, Extended MY, Extended MZ, Integer CorrCode,
                         Integer FeedCode, Integer Face) {
  // Clockwise is G2 on faces 0, 3 and 4, but G3 on faces 1, 2 and 5, which are seen from the
  // opposite side.
  const bool mirrored = Face == 1 || Face == 2 || Face == 5;
  const char* g = Clockwise == mirrored ? "3" : "2";
  const std::string corr = CorrWord(FaceCorr(CorrCode, Face));
  // The end point's words under the modal memory; the words of the arc's
  // plane are then written in any case.
  const std::string xs = XWord(X), ys = YWord(Y), zs = ZWord(Z);
  const bool modal = FModal;
  // The calls above have just stored the end point, so under the modal memory a second call would
  // return nothing. Switched off, an arc on face 0 that ends at the current X still names it. The
  // axis across the plane keeps its modal word.
  FModal = false;
  std::string words;
  if (Face == 1 || Face == 3)
    words = corr + xs + YWord(Y) + ZWord(Z) + CWord(C) + JWord(MY) + KWord(MZ);
  else if (Face == 2 || Face == 4)
    words = corr + XWord(X) + ys + ZWord(Z) + CWord(C) + IWord(MX) + KWord(MZ);
  else
    words = corr + XWord(X) + YWord(Y) + zs + CWord(C) + IWord(MX) + JWord(MY);
  FModal = modal;
  if (FeedCode >= 0) words += FWord(FeedOfIndex(FeedCode));
  WriteBlock(std::string(" G") + g + words);
}

void TNum::WriteRetract(Integer /*Code*/, Integer MorePasses, Extended X, Extended Y,
                        Extended /*Z*/) {
  const Integer face = Face();
  // A configured end cycle replaces the lifting moves on face 0, and the correction is taken as
  // cancelled afterwards.
  if (!FNames[cENDKONTUR].empty() && face == 0) {
    WriteBlock(FNames[cENDKONTUR]);
    FLastCorr = 0;
    return;
  }
  const Extended S = PlaceRecord().Security.z;
  const Extended T = PlaceRecord().ToolSecurityZ;
  const Extended U = Undefined();
  // Heights go in negated, as the approach hands them: above the panel.
  if (face == 0) {
    // The tool first leaves the cut with its correction unchanged; G40 goes with the higher move,
    // when it is already clear of the material.
    G0(-1, U, U, -T, U);
    G0(0, U, U, -(SafetyDist(0) + S + T), U);
  } else if (face >= 1 && face <= 4) {
    // Between passes the tool backs off only by T; after the last one the safety distance is
    // added. With X = 0, T = 10 and a distance of 30, face 1 goes to X-10 or to X-40.
    const Extended R = MorePasses != 0 ? 0 : SafetyDist(face);
    switch (face) {
      case 1: G0(-1, X - (R + T), U, U, U); break;
      case 2: G0(-1, U, Y - (R + T), U, U); break;
      case 3: G0(-1, X + R + T, U, U, U); break;
      default: G0(-1, U, Y + R + T, U, U); break;
    }
    G0(0, U, U, -(SafetyDist(0) + S), U);
  }
  FLastF = -1;
  ProgrammedStop();
}

// Turns the C axis alone: the undefined positions and the index of -1 leave out axis and feed
// words, and an unchanged angle writes no block.
void TNum::WriteSingleMove(Extended C) {
  const Extended U = Undefined();
  G1(-1, -1, U, U, U, C);
}

// ------------------------------------------------------------ per kind

void TNum::WriteDrilling(TNC_Obj* Obj, Extended Depth, const std::string& Cycle) {
  if (!Obj || Obj->ToolPosNr() <= 0) return;
  // The face is set first because place selection and drill group both read it; the group in turn
  // needs the selected place record.
  SetFace(static_cast<Integer>(Obj->Face));
  SelectPlace(Obj->ToolPosNr(), Face());
  DrillGroup(Obj->ToolPosNr(), Obj->ToolPosSet());
  // Panel coordinates, as the paths are written.
  const TVektor& p = Obj->Position;
  std::string text = Param(nPosX, p.x) + " " + Param(nPosY, p.y) + " " + Param(nPosZ, p.z) +
                     " " + Param(nDepth, Depth) + " " +
                     Param(nRetreat, PlaceRecord().ToolSecurityZ) + " " +
                     Param(nFeed, static_cast<Extended>(FeedOfIndex(Obj->Feed)));
  // The cycle name goes last in the same block as its values. For a face without a cycle the
  // values stand alone.
  if (!Cycle.empty()) text += " " + Cycle;
  WriteBlock(text);
}

void TNum::WriteVerticalDrilling(TNC_Obj* Obj) {
  if (Obj) WriteDrilling(Obj, Obj->EndDepth, FNames[cBORINGVER]);
}

void TNum::WriteHorizontalDrilling(TNC_Obj* Obj) {
  if (!Obj) return;
  // A TNC_HB carries its own drilling depth; other objects are drilled to their end depth.
  const auto* hb = dynamic_cast<const TNC_HB*>(Obj);
  std::string cycle;
  switch (Obj->Face) {
    case 1: cycle = FNames[cBORINGHORLEFT]; break;
    case 2: cycle = FNames[cBORINGHORBOTTOM]; break;
    case 3: cycle = FNames[cBORINGHORRIGHT]; break;
    case 4: cycle = FNames[cBORINGHORTOP]; break;
    default: break;
  }
  WriteDrilling(Obj, hb ? hb->DrillDepth : Obj->EndDepth, cycle);
}

void TNum::WriteText(TNC_Obj* Obj) {
  const auto* t = dynamic_cast<const TNC_Txt*>(Obj);
  if (!t) return;
  // The lines go out as they are, without block numbers, and do not advance the counter.
  for (Integer i = 1; i <= t->LineCount(); ++i) AddLine(t->GetLine(i));
}

void TNum::WriteCirclePocket(TNC_Obj* Obj) {
  auto* k = dynamic_cast<TNC_KT*>(Obj);
  // Without a configured pocket cycle, or for an object of another type, the base class writes the
  // pocket.
  if (FNames[cPOCKETCIR].empty() || !k) {
    TMachX::WriteCirclePocket(Obj);
    return;
  }
  if (k->ToolPosNr() <= 0) return;
  k->Prepare(nullptr);
  SelectPlace(k->ToolPosNr(), static_cast<Integer>(k->Face));
  const TPlaceRecord& rec = PlaceRecord();
  const TVektor& c = k->Position;
  const Extended depth = k->EndDepth;
  // The depth is passed twice, as a height below the surface and as an amount: 8 gives "-8,8". The
  // direction uses the arc digits, 2 for clockwise and 3 for counter-clockwise.
  WriteBlock(FNames[cPOCKETCIR] + "(" + FormatNumber(SafeZ()) + ",0," +
             FormatNumber(rec.ToolSecurityZ) + "," + FormatNumber(-depth) + "," +
             FormatNumber(depth) + "," + FormatNumber(k->Radius) + "," + FormatNumber(c.x) + "," +
             FormatNumber(c.y) + "," + FormatNumber(FeedOfIndex(k->Feed)) + "," +
             FormatNumber(FeedOfIndex(k->ArcFeed)) + "," + FormatNumber(rec.Zustellung) + "," +
             (k->Clockwise ? "2" : "3") + ",0,0)");
}

// ------------------------------------------------------------ simulation

bool TNum::LineHas(const std::string& Line, TName Cycle) const {
  const std::string& name = FNames[static_cast<std::size_t>(Cycle)];
  // An empty text is found in every line: an unnamed cycle matches none.
  return !name.empty() && Line.find(name) != std::string::npos;
}

// Stores the assignments of the line first and looks for a cycle name afterwards, so a drilling
// block works with its own values, and a cycle on a line of its own with those of earlier lines.
// Returns -1 when a cycle was carried out and 0 otherwise.
Integer TNum::SimulateLine(TAbstractSimulator& Simulator, const std::string& Line) {
  bool size = false;
  for (Integer n = 0; n < nEndPX; ++n) {
    const std::string& name = FNames[static_cast<std::size_t>(n)];
    if (name.empty()) continue;
    const std::size_t at = Line.find(name + "=");
    if (at == std::string::npos) continue;
    std::string text = TrimLeft(Line.substr(at + name.size() + 1));
    // A value ends at the next blank: "L150=13 L152=0" stores 13 and 0. Text that is no number is
    // passed over and the earlier value stays.
    text = Trim(text.substr(0, text.find(' ')));
    Extended value = 0;
    // The counts and codes up to RefDrill are whole numbers; Feed among
    // them is a real.
    if (n <= nRefDrill && n != nFeed) {
      Int64 whole = 0;
      if (!ParseWhole(text, whole)) continue;
      value = static_cast<Extended>(whole);
    } else if (!TryStrToFloat(text, value, InvariantFormat()) || !std::isfinite(value)) {
      continue;
    }
    FSim[static_cast<std::size_t>(n)] = value;
    if (n == nDimX || n == nDimY || n == nDimZ) size = true;
  }
  // The header gives the three sizes in separate blocks, so the panel is set after each one and is
  // complete with the third.
  if (size) SetPanel(GetEndPosition(), FSim[nDimX], FSim[nDimY], FSim[nDimZ]);

  if (LineHas(Line, cCHANGETOOLPOS)) {
    SimToolChange(Simulator, RoundChecked(FSim[nAktTool]));
  } else if (LineHas(Line, cSETFACE)) {
    const Integer face = RoundChecked(FSim[nFace]);
    SetFace(face);
    Simulator.SetFace(face);
  } else if (LineHas(Line, cSETDRILLS)) {
    const Integer head = RoundChecked(FSim[nHead]);
    const Integer first = FirstDrill(head);
    FSimMask = static_cast<std::uint64_t>(static_cast<Int64>(FSim[nAktTool]));
    FSimHead = head;
    // Reverses the count made in DrillGroup: first tool 1 and reference 3 give tool 1 + 3 - 1 = 3.
    SimToolChange(Simulator, RoundChecked(first + FSim[nRefDrill] - 1));
  } else if (LineHas(Line, cBORINGVER) || LineHas(Line, cBORINGHORLEFT) ||
             LineHas(Line, cBORINGHORRIGHT) || LineHas(Line, cBORINGHORTOP) ||
             LineHas(Line, cBORINGHORBOTTOM)) {
    SimDrilling(Simulator);
  } else {
    return 0;
  }
  return -1;
}

void TNum::SimToolChange(TAbstractSimulator& Simulator, Integer ToolId) {
  TPlaceRecord rec;
  FindPlaceOfTool(ToolId, rec);
  SetPlaceData(rec);
  Simulator.EndTrace();
  // The tool is raised before the change is recorded, so the recorded position is the raised one.
  Simulator.MoveZ(SafeZ(), 0);
  Simulator.AddToolChange(rec, Simulator.Position(), Simulator.CAngle());
}

void TNum::SimDrilling(TAbstractSimulator& Simulator) {
  const TVektor last{FSim[nPosX], FSim[nPosY], FSim[nPosZ]};
  const Extended retreat = FSim[nRetreat];
  const Extended depth = FSim[nDepth];
  const Integer face = RoundChecked(FSim[nFace]);
  SetLastPos(last);
  SetFace(face);
  SetDrillApproach(retreat);
  SetDrillDepth(depth);
  SetDrillFeed(FSim[nFeed]);
  const Integer feed = RoundChecked(FSim[nFeed]);
  if (face != 0) {
    const Extended c = GradFromFace(face) + PlaceRecord().OffsetC;
    SetLastC(c);
    Simulator.SetFace(face);
    // Start point in front of the hole, the retreat distance back along the face vector. The tool
    // turns and crosses first, then drops, enters the hole position, drills and returns to this
    // point.
    const TVektor p = SubVektor(last, MultVektor(retreat, Simulator.FaceVektor()));
    Simulator.AddToolRot(c);
    Simulator.StartTrace();
    // The turn is passed as the difference from the simulator's current angle.
    Simulator.MoveXY(p.x, p.y, c - Simulator.CAngle());
    Simulator.MoveZ(p.z, 0);
    Simulator.MoveTo(last, 0);
    Simulator.AddDrillHor(feed, depth);
    Simulator.MoveTo(p, 0);
  } else {
    Simulator.SetFace(0);
    Simulator.StartTrace();
    Simulator.MoveXY(last.x, last.y, 0);
    Simulator.MoveZ(last.z + retreat, 0);
    Simulator.AddDrillVer(feed, -depth);
    Simulator.MoveZ(last.z + retreat, 0);
  }
  Simulator.EndTrace();
}

bool TNum::NextSpindle(TVektor& Position, Extended& CAngle, Extended& Diameter,
                       Extended& Length) {
  if (FSimMask == 0) return false;
  const int k = std::countr_zero(FSimMask);
  // Clears the lowest set bit, so repeated calls hand out the drills in rising order and use up
  // the mask. 13 gives bits 0, 2 and 3 while the mask goes 12, 8, 0; the next call returns false.
  FSimMask &= FSimMask - 1;
  // Added in 64 bits so that a large first tool number cannot overflow. A number beyond Integer
  // skips the lookup, and the outputs then come from a fresh record while the result is still
  // true.
  const Int64 tool = Int64{FirstDrill(FSimHead)} + k;
  TPlaceRecord rec;
  if (tool >= std::numeric_limits<Integer>::min() && tool <= std::numeric_limits<Integer>::max())
    FindPlaceOfTool(static_cast<Integer>(tool), rec);
  Position = rec.Position;
  CAngle = rec.OffsetC;
  Diameter = rec.Diameter;
  Length = rec.Length;
  return true;
}

}  // namespace kl
