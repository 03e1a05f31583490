#include "postproc/M_840D.h"

#include <algorithm>
#include <cmath>

#include "geometry/Global.h"
#include "machine/Cfgtypes.h"
#include "machine/NC_Drill.h"
#include "machine/NC_Special.h"
#include "machine/SimBase.h"
#include "platform/Paths.h"
#include "platform/Rounding.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

const std::string Empty;

// Brings an angle into 0..360 (below 360, not negative) without looping
// over far-off values.
Extended Into360(Extended A) {
  if (!std::isfinite(A)) return A;
  A = std::fmod(A, 360.0L);
  if (A < 0) A += 360;
  if (A >= 360) A -= 360;
  return A;
}

}  // namespace

TBase840D::TBase840D() : MainProgDef(std::make_unique<TStringList>()) {}

TBase840D::~TBase840D() = default;

const std::vector<std::string>& TBase840D::CycleKeys() {
  static const std::vector<std::string> keys = {
      "INITPROGRAM",    "ENDPROGRAM",     "SETOFFSET",     "PANELPARAMS",     "RESTOREOFFSET",
      "SETFACE",        "TOOLROT",        "TOOLDYN",       "SETROTATION",     "STOPDRILLS",
      "STOPTOOLS",      "CHANGETOOL",     "CHANGETOOLPOS", "CHANGEEDGENR",    "BEFOREKONTUR",
      "AFTERKONTUR",    "STARTKONTUR",    "ENDKONTUR",     "BORINGHORLEFT",   "BORINGHORRIGHT",
      "BORINGHORTOP",   "BORINGHORBOTTOM", "BORINGHOR",    "BORINGHORSTART",  "BORINGHORSTART2",
      "BORINGHORDO",    "BORINGHOREND",   "BORINGVER",     "BORINGCOM",       "GROOVING",
      "POCKETCIR",      "SETDRILLS",      "LASER"};
  return keys;
}

const std::string& TBase840D::Cycle(const std::string& Key) const {
  const auto it = Cycles.find(Key);
  return it == Cycles.end() ? Empty : it->second;
}

bool TBase840D::Matches(const std::string& Key, const std::string& Line) const {
  const std::string& name = Cycle(Key);
  return !name.empty() && Line.find(name) != std::string::npos;
}

Integer TBase840D::FirstDrillOfFace(Integer Face) const {
  return Face >= 0 && Face < 6 ? FirstDrillNr[static_cast<std::size_t>(Face)] : 0;
}

// ------------------------------------------------------------------ settings

void TBase840D::ReadSettings() {
  TMachX::ReadSettings();
  SetCanSimulate(true);
  SetCanHelix(true);
  SetDialectLimit(255);
  TMyIniFile& ini = *SettingsFile();

  SetUseCorrection(ini.ReadBool("SYSTEM", "UseCorrection", true));
  SetCheckLeftRight(ini.ReadBool("SYSTEM", "CheckLeftRight", true));
  SetDirectCorrect(ini.ReadBool("SYSTEM", "DIRECTCORRECT", true));
  // A word holds at most 32 spindle bits; nothing else makes sense.
  MaxBitSpindle = std::clamp<Integer>(ini.ReadInteger("SYSTEM", "MaxBitSpindle", 16), 1, 32);
  DebugMode = ini.ReadInteger("SYSTEM", "DEBUGMODE", 0);
  MinArcDist = static_cast<Double>(ini.ReadFloat("SYSTEM", "MinArcDist", 0));
  StepInit = ini.ReadInteger("PROG", "STEPINIT", 0);
  StepSize = ini.ReadInteger("PROG", "STEPSIZE", 10);
  MpfPath = ini.ReadString("PATH", "MPF", "");

  Cycles.clear();
  for (const std::string& key : CycleKeys()) Cycles[key] = ini.ReadString("CYCLES", key, "");
  Cycles["RETURN"] = ini.ReadString("CYCLES", "RETURN", "M30");
  Cycles["PROGRAMMEDSTOP"] = ini.ReadString("CYCLES", "PROGRAMMEDSTOP", "M00");
  for (Integer i = 0; i < 10; ++i) {
    const auto n = static_cast<std::size_t>(i);
    Boring[n] = ini.ReadString("CYCLES", "BORING" + IntToStr(i), "");
    SetHood[n] = ini.ReadString("CYCLES", "SETHOOD" + IntToStr(i), "");
    FeedFactor[n] = ini.ReadFloat("FEED", IntToStr(i), i == 0 ? 100 : i * 10) / 100;
    HoodPos[n] = ini.ReadFloat("HoodPos", IntToStr(i), 0);
  }
  const Integer firstVer = ini.ReadInteger("TOOLS", "FIRSTVER", 1);
  const Integer firstHor = ini.ReadInteger("TOOLS", "FIRSTHOR", 1);
  for (Integer f = 0; f < 6; ++f)
    FirstDrillNr[static_cast<std::size_t>(f)] =
        ini.ReadInteger("TOOLS", "FirstDrillNrFace" + IntToStr(f), f == 0 ? firstVer : firstHor);
  MinSafeZ = ini.ReadFloat("GLOBAL", "MINSAFEZ", 35);
  DefC = ini.ReadFloat("GLOBAL", "DEF_C", 0);
  EndWord = Subprogram ? "RET" : Cycle("RETURN");

  ProgramOpen = false;
  BlockCounter = 0;
  MainProgDef = std::make_unique<TStringList>();
  const std::string def = ini.ReadPath("Global", "MainProgDef", "", ConfDir);
  if (!def.empty() && FileExists(def)) MainProgDef->LoadFromFile(ResolvePath(def));
}

std::string TBase840D::MakeOutputName(const std::string& Name) {
  std::string name = Name;
  if (ExtractFileExt(name).empty()) name += "." + Ext();
  Subprogram = UpperCase(ExtractFileExt(name)) == ".SPF";
  EndWord = Subprogram ? "RET" : Cycle("RETURN");
  return name;
}

// ------------------------------------------------------------ number format

std::string TBase840D::FormatNumber(Extended V) {
  CheckProgramNumber(V);
  if (std::fabs(V) < 0.001L) return "0";
  return FormatFloat("0.###", V, InvariantFormat());
}

bool TBase840D::IsZero(Extended V) { return std::fabs(V) < 0.001L; }

void TBase840D::SetLastUndefined() {
  const Extended u = Undefined();
  SetLastPos(TVektor{u, u, u});
}

std::string TBase840D::FormatX(Extended V) {
  if (IsUndefined(V) || (Modal && std::fabs(V - LastPos().x) < 0.001L)) return "";
  SetLastX(V);
  return " X" + FormatNumber(V);
}
std::string TBase840D::FormatY(Extended V) {
  if (IsUndefined(V) || (Modal && std::fabs(V - LastPos().y) < 0.001L)) return "";
  SetLastY(V);
  return " Y" + FormatNumber(V);
}
std::string TBase840D::FormatZ(Extended V) {
  if (IsUndefined(V) || (Modal && std::fabs(V - LastPos().z) < 0.001L)) return "";
  SetLastZ(V);
  return " Z" + FormatNumber(V);
}
std::string TBase840D::FormatI(Extended V) { return " I" + FormatNumber(V); }
std::string TBase840D::FormatJ(Extended V) { return " J" + FormatNumber(V); }
std::string TBase840D::FormatK(Extended V) { return " K" + FormatNumber(V); }
std::string TBase840D::FormatEdgeWord(Integer N) { return " D" + IntToStr(N); }

std::string TBase840D::FormatPoint(const TVektor& V) { return FormatXYZ(V.x, V.y, V.z); }

std::string TBase840D::FormatXYZ(Extended X, Extended Y, Extended Z) {
  return FormatNumber(X) + "," + FormatNumber(Y) + "," + FormatNumber(Z);
}

std::string TBase840D::FormatCorrection(Integer Code) {
  if (!UseCorrection() || Code == LastCorrection) return "";
  static const char* const words[3] = {" G40", " G41", " G42"};
  if (Code < 0 || Code > 2) return "";
  LastCorrection = Code;
  return words[Code];
}

Integer TBase840D::CorrectionCode(Integer Code) {
  if (UseCorrection() && Code >= 0 && Code <= 2) return 40 + Code;
  return Code;
}

std::string TBase840D::FormatFeedWord(Integer Feed) {
  if (Feed == LastFeed) return "";
  LastFeed = Feed;
  return " F" + FormatNumber(Feed);
}

std::string TBase840D::FormatSpeed() {
  Extended t = std::fabs(PlaceRecord().Transmission);
  // A place without gearing turns the tool at the spindle's speed.
  if (t < 1e-12L) t = 1;
  return IntToStr(ProgramInteger(Speed() / t));
}

namespace {
// The feed in mm/min of Percent of the current tool's feed; never 0.
Integer ScaledFeedOf(TMachine& M, Extended Percent) {
  return M.CheckedFeed(M.ScaledFeed(Percent, M.Feed(100, M.Speed()) * 1000));
}
}  // namespace

std::string TBase840D::FormatFeed(Extended Percent) {
  return FormatNumber(ScaledFeedOf(*this, Percent));
}

std::string TBase840D::NextBlockNumber() {
  BlockCounter += StepSize;
  return "N" + IntToStr(BlockCounter);
}

void TBase840D::WriteBlock(const std::string& Text, const std::string& Comment) {
  std::string line;
  if (!Text.empty()) {
    line = NextBlockNumber();
    if (Text[0] != ' ') line += " ";
    line += Text;
  }
  if (!Comment.empty()) line += "; " + Comment;
  if (!line.empty()) AddLine(line);
}

std::string TBase840D::GetCycleParam(Integer N, const std::string& Line) {
  const std::size_t open = Line.find('(');
  if (open == std::string::npos || N < 1) return "";
  const std::size_t close = Line.find(')', open + 1);
  if (close == std::string::npos) return "";
  const std::string inner = Line.substr(open + 1, close - open - 1);
  std::size_t start = 0;
  for (Integer i = 1;; ++i) {
    const std::size_t comma = inner.find(',', start);
    if (i == N) return inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (comma == std::string::npos) return "";
    start = comma + 1;
  }
}

Extended TBase840D::ParseNumber(const std::string& Text) { return ParseNumberDef(Text, 0); }

Extended TBase840D::ParseNumberDef(const std::string& Text, Extended Default) {
  const std::string t = Trim(Text);
  Extended v = 0;
  if (t.empty() || !TryStrToFloat(t, v, InvariantFormat()) || !std::isfinite(v)) return Default;
  return v;
}

// ------------------------------------------------------------ C axis, hood

std::string TBase840D::FormatCWord(Integer Kind, Extended Radians) {
  if (IsUndefined(Radians)) return "";
  return FormatCAxis(Kind, Radians * 180 / Pi);
}

std::string TBase840D::FormatCAxis(Integer Kind, Extended Degrees) {
  return FormatCAxisAs(" C=DC(", Kind, Degrees);
}

std::string TBase840D::FormatCAxisAs(const std::string& AbsWord, Integer Kind, Extended Degrees) {
  if (!PlaceRecord().UseCAxis || IsUndefined(Degrees)) return "";
  const Extended A = static_cast<double>(NormaliseC(Degrees + AngleDeg()));
  Extended delta = A - LastC;
  if (std::fabs(delta) < 0.001L) return "";
  std::string word;
  if (Kind == 0 || (Kind == 1 && LastCorrection == 0)) {
    word = AbsWord + FormatNumber(NormaliseC(A + PlaceRecord().OffsetC)) + ")";
  } else {
    if (Kind == 1) {
      if (delta > 180) delta -= 360;
      else if (delta < -180) delta += 360;
      if (std::fabs(std::fabs(delta) - 180) < 0.001L) delta = LastCorrection == 1 ? -180 : 180;
    } else if (Kind == 2) {
      if (delta > 0) delta -= 360;
    } else if (Kind == 3) {
      if (delta < 0) delta += 360;
    } else {
      return "";
    }
    if (std::fabs(delta) >= 0.001L) word = " C=IC(" + FormatNumber(delta) + ")";
  }
  LastC = A;
  return word;
}

std::string TBase840D::FormatCIncrement(Extended Degrees) {
  if (!PlaceRecord().UseCAxis || IsUndefined(Degrees) || std::fabs(Degrees) < 0.001L) return "";
  LastC = Into360(LastC + Degrees);
  return " C=IC(" + FormatNumber(Degrees) + ")";
}

std::string TBase840D::HoodWord(Extended Z) {
  if (HoodSuppressed) return "";
  Integer index = 0;
  if (HoodByZ) {
    index = PlaceRecord().PosDustControl;
    if (index < 0) {
      if (IsUndefined(Z)) {
        index = LastHood;
      } else {
        index = 0;
        while (index < 10 && Z - PlaceFrame().z > HoodPos[static_cast<std::size_t>(index)]) ++index;
      }
    }
  }
  index = std::clamp<Integer>(index, 0, 9);
  if (index == LastHood) return "";
  const std::string& name = SetHood[static_cast<std::size_t>(index)];
  if (name.empty()) return "";
  LastHood = index;
  return " " + name;
}

// ------------------------------------------------------------ blocks

// The words are made one after the other: each may change the modal state
// that the next one reads.
std::string TBase840D::AxisWords(Integer Corr, Integer Kind, Extended C, Extended Z, Extended Y,
                                 Extended X) {
  std::string text = FormatCorrection(Corr);
  text += FormatX(X);
  text += FormatY(Y);
  text += FormatZ(Z);
  text += FormatCWord(Kind, C);
  return text;
}

void TBase840D::WriteRapidBlock(Integer Corr, Extended HoodZ, Extended C, Extended Z, Extended Y,
                                Extended X) {
  const std::string text = AxisWords(Corr, 0, C, Z, Y, X);
  if (text.empty()) return;
  WriteBlock(" G0" + text + HoodWord(HoodZ));
  LastFeed = -1;
}

void TBase840D::MoveRapid(Integer Corr, Extended C, Extended Z, Extended Y, Extended X) {
  WriteRapidBlock(Corr, Z, C, Z, Y, X);
}

void TBase840D::WriteFeedBlock(Integer Corr, Integer Feed, Extended C, Extended Z, Extended Y,
                               Extended X) {
  const std::string text = AxisWords(Corr, 1, C, Z, Y, X);
  if (text.empty()) return;
  std::string block = " G1" + text;
  if (Feed >= 0) block += FormatFeedWord(ScaledFeedOf(*this, Feed));
  block += HoodWord(Z);
  WriteBlock(block);
}

// ------------------------------------------------------------ program frame

void TBase840D::BeginProgram(const std::string& Name) {
  TMachX::BeginProgram(Name);
  WorkOffset = NullVektor;
  Modal = true;
  SetActivePlace(-1);
  LastToolId = LastEdge = LastDirection = 0;
  LastSetFace = -1;
  LastFeed = -1;
  BlockCounter = StepInit;
  LastDrillText.clear();
  LastDrillPlace = -1;
  DrillRef = 0;
  SetFieldsText(Fields());
  const std::string name = UpperCase(ChangeFileExt(ExtractFileName(Name), ""));
  AddLine("%_N_" + name + "_" + Ext());
  AddLine(";$PATH=/_N_" + Ext() + "_DIR/");
  WriteBlock("", Name);
  WriteBlock("", VersionText);
  WriteInitProgram();
  ProgramOpen = true;
  if (FramePending) {
    SetWorkpieceFrame(PendingFrame.x, PendingFrame.y, PendingFrame.z);
    FramePending = false;
  }
  SetLastUndefined();
}

void TBase840D::EndProgram() {
  ProgramOpen = false;
  WriteEndProgram();
  WriteBlock(EndWord);
  TMachX::EndProgram();
}

void TBase840D::WriteInitProgram() {}
void TBase840D::WriteEndProgram() {}
void TBase840D::AfterWrite() {}

void TBase840D::ResetWorkpiece() {
  TMachX::ResetWorkpiece();
  ProgramOpen = false;
  BlockCounter = 0;
  FramePending = false;
}

void TBase840D::SetPanelOffset(const TVektor& Offset) {
  TMachX::SetPanelOffset(Offset);
  WorkpieceLoaded();
}

void TBase840D::WorkpieceLoaded() {
  SetWorkpieceFrame(PanelOffset().x, PanelOffset().y, PanelOffset().z);
}

void TBase840D::SetWorkpieceFrame(Extended X, Extended Y, Extended Z) {
  if (ProgramOpen) {
    WorkOffset = TVektor{X, Y, Z};
    WritePanelParams();
    WriteSetOffset();
    SetLastUndefined();
    LastC = Undefined();
  } else {
    PendingFrame = TVektor{X, Y, Z};
    FramePending = true;
  }
}

void TBase840D::WritePanelParams() {
  const std::string& name = Cycle("PANELPARAMS");
  if (name.empty()) return;
  WriteBlock(name + "(" + IntToStr(1 - EdgeModeX()) + "," + IntToStr(1 - EdgeModeY()) + "," +
             FormatPoint(PanelDim()) + "," + FormatPoint(WorkOffset) + ")");
}

void TBase840D::WriteSetOffset() {
  const std::string& name = Cycle("SETOFFSET");
  if (name.empty()) return;
  Extended x = WorkOffset.x, y = WorkOffset.y;
  if (EdgeModeX() == 2) x = -x - PanelDim().x;
  if (EdgeModeY() == 2) y = -y - PanelDim().y;
  const Extended z = PanelDim().z + WorkOffset.z;
  const std::string text = name + "(" + IntToStr(Edge().Code) + "," + FormatXYZ(x, y, z) + "," +
                           FormatNumber(SafeZ()) + ")";
  WriteBlock(text);
  if (!Cycle("LASER").empty()) AddCupLine(text);
}

void TBase840D::WriteRestoreOffset() {
  const std::string& name = Cycle("RESTOREOFFSET");
  if (!name.empty()) {
    WriteBlock(name);
  } else {
    WriteBlock("TRANS");
    WriteBlock("ROT");
    WriteBlock("MIRROR");
    WriteSetOffset();
  }
  SetLastUndefined();
}

void TBase840D::AddStopLines(TStringList& Lines, Integer Stop) {
  Integer section = 0;
  for (Integer i = 0; i < MainProgDef->Count(); ++i) {
    const std::string& line = (*MainProgDef)[i];
    if (!line.empty() && line[0] == '-') {
      if (section == Stop) return;
      ++section;
      continue;
    }
    if (section == Stop) Lines.Add(line);
  }
}

// ------------------------------------------------------------ tools, faces

bool TBase840D::IsToolChangePending() {
  return !(HeadOfPlace(NextPlace()) == LastHead() && NextToolId() == LastToolId);
}

void TBase840D::WriteStopTools() {
  if (!Cycle("STOPTOOLS").empty()) WriteBlock(Cycle("STOPTOOLS"));
}
void TBase840D::WriteStopDrills() {
  if (!Cycle("STOPDRILLS").empty()) WriteBlock(Cycle("STOPDRILLS"));
}
void TBase840D::WriteProgrammedStop() {
  if (!Cycle("PROGRAMMEDSTOP").empty()) WriteBlock(Cycle("PROGRAMMEDSTOP"));
}
void TBase840D::WriteBeforeContour() {
  if (!Cycle("BEFOREKONTUR").empty()) WriteBlock(Cycle("BEFOREKONTUR"));
}
void TBase840D::WriteAfterContour(Integer N) {
  if (!Cycle("AFTERKONTUR").empty()) WriteBlock(Cycle("AFTERKONTUR") + "(" + IntToStr(N) + ")");
}

void TBase840D::FlushStopPending() {
  if (!StopPending()) return;
  WriteProgrammedStop();
  SetStopPending(false);
}

void TBase840D::SelectTool(Integer Place, const TVektor& Point, Extended C) {
  if (Place == ActivePlace()) return;
  const TPlaceRecord& r = PlaceRecord();
  Integer head = 0, tool = 0, edge = 0, direction = 0;
  if (Place >= 1) {
    head = r.HeadNr;
    tool = ToolIdOfPlace(Place);
    edge = r.ToolEdgeNr;
    direction = ((r.Transmission < 0) == r.TurnLeft) ? 3 : 4;
  }
  const bool groupSelected = !(LastDrillPlace < 1 && LastDrillText.empty());
  if (!groupSelected) {
    if (ActivePlace() >= 1 && (tool != LastToolId || direction != LastDirection)) WriteStopTools();
  } else {
    WriteStopDrills();
  }
  if (Place == 0) {
    SetActivePlace(0);
    SetLastHead(0);
    LastToolId = LastEdge = LastDirection = 0;
  } else {
    if (tool == LastToolId && direction == LastDirection) {
      if (edge != LastEdge) WriteEdgeChange(edge, Point, C);
    } else {
      Extended changeZ = r.Security.z;
      if (r.Direction == 0 || r.Tooltype == 2) changeZ = std::max(r.ToolSecurityZ, r.Security.z);
      changeZ = std::max(SafetyDist(0) + changeZ, Point.z);
      ChangeTool(tool, edge, changeZ, C, Point, direction);
    }
    SetActivePlace(Place);
    SetLastHead(head);
    LastToolId = tool;
    LastEdge = edge;
    LastDirection = direction;
  }
  LastDrillPlace = -1;
  LastDrillText.clear();
  SetLastUndefined();
  LastC = Undefined();
  LastRotation = Undefined();
  LastCorrection = 0;
  LastFeed = -1;
  LastHood = 0;
}

void TBase840D::WriteEdgeChange(Integer Edge, const TVektor& Point, Extended C) {
  const std::string& name = Cycle("CHANGEEDGENR");
  if (!name.empty()) {
    // An undefined C leaves its parameter empty, like every undefined word.
    WriteBlock(name + "(" + IntToStr(Edge) + "," + FormatSpeed() + "," + FormatPoint(Point) + "," +
                   (IsUndefined(C) ? std::string() : FormatNumber(C)) + ")",
               PlaceRecord().Desc);
  } else {
    WriteBlock(FormatEdgeWord(Edge) + " S" + FormatSpeed(), PlaceRecord().Desc);
  }
}

void TBase840D::ChangeTool(Integer ToolId, Integer /*Edge*/, Extended ChangeZ, Extended /*C*/,
                           const TVektor& /*Point*/, Integer Direction) {
  const Extended u = Undefined();
  MoveRapid(-1, u, ChangeZ, u, u);
  WriteBlock("T" + IntToStr(ToolId) + " M6");
  WriteBlock("S" + FormatSpeed() + " M" + IntToStr(Direction));
}

void TBase840D::ChangeFace(Integer Face) {
  if (Face == LastSetFace) return;
  LastSetFace = Face;
  WriteSetFace();
}

void TBase840D::WriteSetFace() {
  const std::string& name = Cycle("SETFACE");
  if (name.empty()) return;
  WriteBlock(name + "(" + IntToStr(LastSetFace) + "," + IntToStr(PlaceRecord().ToolPlaceNr) + "," +
             IntToStr(PlaceRecord().ToolEdgeNr) + ")");
}

TMachine* TBase840D::SetAngle(Extended Degrees) {
  if (std::fabs(Degrees - AngleDeg()) >= 0.001L) LastRotation = Undefined();
  return TMachX::SetAngle(Degrees);
}

void TBase840D::SetToolRotation(Extended Degrees) {
  if (std::fabs(LastRotation - Degrees) < 0.001L) return;
  WriteToolRot(Degrees);
  LastRotation = Degrees;
  SetLastUndefined();
}

void TBase840D::WriteToolRot(Extended Degrees) {
  const std::string& name = Cycle("TOOLROT");
  if (name.empty()) return;
  WriteBlock(name + "(" + FormatNumber(Degrees + AngleDeg() + PlaceRecord().OffsetC) + "," +
             IntToStr(LastEdge) + ")");
}

void TBase840D::WriteToolDyn(Extended Value) {
  const std::string& name = Cycle("TOOLDYN");
  if (name.empty()) return;
  WriteBlock(name + "(" + FormatNumber(Value) + "," + IntToStr(LastEdge) + ")");
}

void TBase840D::WriteSetRotation(const TVektor& Centre, Extended Angle) {
  if (std::fabs(Angle) < 0.001L) return;
  const std::string& name = Cycle("SETROTATION");
  if (!name.empty()) {
    WriteBlock(name + "(" + FormatPoint(Centre) + "," + FormatNumber(Angle) + ")");
  } else {
    WriteBlock("ATRANS X" + FormatNumber(Centre.x) + " Y" + FormatNumber(Centre.y));
    WriteBlock("AROT Z" + FormatNumber(Angle));
    WriteBlock("ATRANS X" + FormatNumber(-Centre.x) + " Y" + FormatNumber(-Centre.y));
  }
  SetLastUndefined();
}

namespace {
struct TTilt {
  bool Valid = false;
  TVektor Offset;
  const char* Axis = "Y";
  Integer Sign = 1;
};

TTilt TiltOf(Integer Face, Extended N, const TVektor& Panel) {
  TTilt t;
  if (std::fabs(N) < 0.001L) return t;
  switch (Face) {
    case 1: t.Axis = "Y"; t.Sign = 1; break;
    case 2: t.Axis = "X"; t.Sign = -1; break;
    case 3: t.Offset.x = Panel.x; t.Axis = "Y"; t.Sign = -1; break;
    case 4: t.Offset.y = Panel.y; t.Axis = "X"; t.Sign = 1; break;
    default: return t;
  }
  t.Offset.z = N > 0 ? -Panel.z : 0;
  t.Valid = true;
  return t;
}
}  // namespace

void TBase840D::WriteTiltFrame() {
  const Extended n = PlaceRecord().Neigung;
  const TTilt t = TiltOf(Face(), n, PanelDim());
  if (!t.Valid) return;
  WriteBlock("ATRANS X" + FormatNumber(t.Offset.x) + " Y" + FormatNumber(t.Offset.y) + " Z" +
             FormatNumber(t.Offset.z));
  WriteBlock(std::string("AROT ") + t.Axis + FormatNumber(n * t.Sign));
  WriteBlock("ATRANS X" + FormatNumber(-t.Offset.x) + " Y" + FormatNumber(-t.Offset.y) + " Z" +
             FormatNumber(-t.Offset.z));
  SetLastUndefined();
}

void TBase840D::WriteTiltFrameBack() {
  const Extended n = PlaceRecord().Neigung;
  const TTilt t = TiltOf(Face(), n, PanelDim());
  if (!t.Valid) return;
  WriteBlock("ATRANS X" + FormatNumber(t.Offset.x) + " Y" + FormatNumber(t.Offset.y) + " Z" +
             FormatNumber(t.Offset.z));
  WriteBlock(std::string("AROT ") + t.Axis + FormatNumber(-n * t.Sign));
  WriteBlock("ATRANS X" + FormatNumber(-t.Offset.x) + " Y" + FormatNumber(-t.Offset.y) + " Z" +
             FormatNumber(-t.Offset.z));
  SetLastUndefined();
}

// ------------------------------------------------------------ milling paths

namespace {
// G41 and G42 exchange on the mirrored faces 1 and 2.
Integer SwapCorrection(Integer Face, Integer Corr) {
  return ((Face == 1 || Face == 2) && Corr > 0) ? 3 - Corr : Corr;
}
}  // namespace

void TBase840D::WriteApproach(Integer FeedCode, Integer CorrCode, Extended X, Extended Y,
                              Extended Z, Extended Angle, Extended Depth, Integer PassFlag,
                              Integer Place, const TPlaceSet& /*Places*/) {
  const bool keepFrame = PassFlag != 0;
  const Integer face = Face();
  SelectPlace(Place, face);
  const Integer corr = SwapCorrection(face, CorrCode);
  const TPlaceRecord& r = PlaceRecord();
  const Extended u = Undefined();
  const Extended C = Angle;

  const Extended S = r.Security.z;
  Extended T = r.ToolSecurityZ;
  if (Depth < 0) T -= Depth;
  const Extended L = -Z;
  Extended F0 = SafetyDist(0), FF = SafetyDist(face);
  if (keepFrame && face >= 1 && face <= 4) F0 = 0;
  if (keepFrame && (face == 0 || face == 5)) FF = 0;
  Extended H = std::max(F0 + S, L);
  if (std::fabs(H - L) < 0.001L) H = L + 2;

  TVektor P{X, Y, H};
  switch (face) {
    case 0: P.z = std::max(H, T); break;
    case 1: P.x = X - (FF + T); break;
    case 2: P.y = Y - (FF + T); break;
    case 3: P.x = X + FF + T; break;
    case 4: P.y = Y + FF + T; break;
    default: break;
  }

  SelectTool(Place, P, C);
  ChangeFace(face);
  if (r.UseCAxis) {
    if (face != 0 || r.Tooltype == 2) {
      if (!IsUndefined(C)) SetToolRotation(C * 180 / Pi);
    } else {
      WriteToolDyn(std::hypot(r.Correction.x, r.Correction.y) + r.Length);
    }
  }
  if (!keepFrame) WriteSetRotation(RotationCentre(), RotationAngle());
  FlushStopPending();
  SetUseZFeed(true);

  const std::string& start = Cycle("STARTKONTUR");
  if (!start.empty() && face == 0) {
    WriteBlock(start + "(" + FormatXYZ(X, Y, L - Depth) + "," + IntToStr(CorrectionCode(corr)) +
               "," + FormatFeed(FeedCode) + ")");
    SetLastPos(TVektor{X, Y, L});
    LastCorrection = corr;
  } else {
    HoodByZ = true;
    HoodSuppressed = false;
    switch (face) {
      case 0:
        if (corr > 0)
          WriteRapidBlock(-1, L - Depth, C, u, P.y + 0.01L, P.x + 0.01L);
        else
          WriteRapidBlock(-1, L - Depth, C, u, P.y, P.x);
        HoodSuppressed = true;
        MoveRapid(-1, C, P.z, u, u);
        if (!keepFrame) WriteBeforeContour();
        if (corr > 0) MoveRapid(corr, C, P.z, P.y, P.x);
        MoveRapid(-1, C, T, u, u);
        WriteFeedBlock(-1, FeedCode, C, L - Depth, u, u);
        break;
      case 1:
        WriteRapidBlock(-1, L, C, u, P.y, P.x);
        HoodSuppressed = true;
        MoveRapid(-1, C, P.z, u, u);
        WriteTiltFrame();
        if (!keepFrame) WriteBeforeContour();
        MoveRapid(corr, C, L, Y, u);
        MoveRapid(-1, C, u, u, X - T);
        WriteFeedBlock(-1, FeedCode, C, u, u, X + Depth);
        break;
      case 2:
      case 3:
      case 4:
        MoveRapid(-1, C, u, P.y, P.x);
        MoveRapid(-1, C, P.z, u, u);
        WriteTiltFrame();
        if (!keepFrame) WriteBeforeContour();
        if (face == 2) {
          MoveRapid(corr, C, L, u, X);
          MoveRapid(-1, C, u, Y - T, u);
          WriteFeedBlock(-1, FeedCode, C, u, Y + Depth, u);
        } else if (face == 3) {
          MoveRapid(corr, C, L, Y, u);
          MoveRapid(-1, C, u, u, X + T);
          WriteFeedBlock(-1, FeedCode, C, u, u, X - Depth);
        } else {
          MoveRapid(corr, C, L, u, X);
          MoveRapid(-1, C, u, Y + T, u);
          WriteFeedBlock(-1, FeedCode, C, u, Y - Depth, u);
        }
        break;
      default:
        break;
    }
    HoodSuppressed = false;
  }
  SetUseZFeed(false);
}

void TBase840D::WriteLinearMove(Integer CorrCode, Integer FeedCode, Extended X, Extended Y,
                                Extended Z, Extended C) {
  WriteFeedBlock(SwapCorrection(Face(), CorrCode), FeedCode, C, -Z, Y, X);
}

void TBase840D::WritePathMove(bool Clockwise, Integer Turns, Extended X, Extended Y, Extended Z,
                              Extended C, Extended MX, Extended MY, Extended MZ, Integer CorrCode,
                              Integer FeedCode, Integer Face) {
  const Integer corr = SwapCorrection(this->Face(), CorrCode);
  const bool mirrored = Face == 1 || Face == 2 || Face == 5;
  const Integer code = (Clockwise != mirrored) ? 2 : 3;

  Extended D = 0;
  if (!IsUndefined(C) && this->Face() == 0) {
    const Extended A = Into360(C * 180 / Pi + AngleDeg());
    D = A - LastC;
    if (code == 2) {
      if (D >= 0) D -= 360;
      D -= 360.0L * Turns;
    } else {
      if (D <= 0) D += 360;
      D += 360.0L * Turns;
    }
  }

  // Program coordinates: Z up.
  const TVektor last = LastPos();
  const TVektor end{X, Y, -Z};
  const TVektor centre{MX, MY, -MZ};
  // The arc's plane: the two axes across the face's tool axis.
  auto planeOf = [Face](const TVektor& v) -> std::pair<Extended, Extended> {
    switch (Face) {
      case 1: case 3: return {v.y, v.z};
      case 2: case 4: return {v.x, v.z};
      default: return {v.x, v.y};
    }
  };

  if (Turns == 0 && Face >= 0 && Face <= 5 && !IsUndefined(last.x) && !IsUndefined(last.y) &&
      !IsUndefined(last.z)) {
    const auto [su, sv] = planeOf(last);
    const auto [eu, ev] = planeOf(end);
    const auto [cu, cv] = planeOf(centre);
    const Extended chord = std::hypot(eu - su, ev - sv);
    // The arc is shorter than a half circle when the centre lies on the
    // side of the chord that the turning sense gives.
    const Extended cross = (su - cu) * (ev - cv) - (sv - cv) * (eu - cu);
    const bool shortSweep = code == 2 ? cross < 0 : cross > 0;
    if (chord >= 0.001L && chord <= MinArcDist && shortSweep) {
      std::string block = " G1" + FormatCorrection(corr);
      block += FormatX(X);
      block += FormatY(Y);
      block += FormatZ(-Z);
      block += FormatCIncrement(D);
      if (FeedCode >= 0) block += FormatFeedWord(ScaledFeedOf(*this, FeedCode));
      block += HoodWord(-Z);
      WriteBlock(block);
      return;
    }
  }

  const Extended I = centre.x - last.x, J = centre.y - last.y, K = centre.z - last.z;
  Extended along = 0;
  switch (Face) {
    case 1: case 3: along = end.x - last.x; break;
    case 2: case 4: along = end.y - last.y; break;
    default: along = end.z - last.z; break;
  }
  const bool turn = Turns != 0 || std::fabs(along) >= 0.001L;
  const std::string turnWord = turn ? " TURN=" + IntToStr(Turns) : "";

  Modal = false;
  std::string words = FormatCorrection(corr);
  switch (Face) {
    case 1:
    case 3:
      words += FormatY(Y);
      words += FormatZ(-Z);
      if (turn) words += FormatX(X);
      words += FormatCWord(code, C);
      words += FormatJ(J) + FormatK(K) + turnWord;
      break;
    case 2:
    case 4:
      words += FormatX(X);
      words += FormatZ(-Z);
      if (turn) words += FormatY(Y);
      words += FormatCWord(code, C);
      words += FormatI(I) + FormatK(K) + turnWord;
      break;
    default:
      words += FormatX(X);
      words += FormatY(Y);
      if (turn) words += FormatZ(-Z);
      words += FormatCIncrement(D);
      words += FormatI(I) + FormatJ(J) + turnWord;
      break;
  }
  Modal = true;
  std::string block;
  if (!words.empty()) {
    block = " G" + IntToStr(code) + words;
    if (FeedCode >= 0) block += FormatFeedWord(ScaledFeedOf(*this, FeedCode));
  }
  block += HoodWord(-Z);
  if (!block.empty()) WriteBlock(block);
}

void TBase840D::WriteRetract(Integer Code, Integer MorePasses, Extended X, Extended Y,
                             Extended /*Z*/) {
  const bool keepFrame = MorePasses != 0;
  const bool full = Code > 1 || (Code == 1 && IsToolChangePending());
  const Integer face = Face();
  const std::string& end = Cycle("ENDKONTUR");
  if (!end.empty() && face == 0) {
    WriteBlock(end + "(" + (full ? "1" : "0") + ")");
    LastCorrection = 0;
  } else {
    if (full)
      HoodByZ = false;
    else
      HoodSuppressed = true;
    const TPlaceRecord& r = PlaceRecord();
    const Extended u = Undefined();
    Extended F0 = SafetyDist(0);
    if (keepFrame && face >= 1 && face <= 4) F0 = 0;
    const Extended S = r.Security.z + F0;
    const Extended lastZ = LastPos().z;
    const Extended T = r.ToolSecurityZ + ((!IsUndefined(lastZ) && lastZ > 0) ? lastZ : 0);
    Extended FF = SafetyDist(face);
    if (keepFrame && (face == 0 || face == 5)) FF = 0;
    switch (face) {
      case 0:
        MoveRapid(-1, u, T, u, u);
        MoveRapid(0, u, S + T, u, u);
        break;
      case 1: case 2: case 3: case 4:
        if (face == 1) MoveRapid(-1, u, u, u, X - (FF + T));
        if (face == 2) MoveRapid(-1, u, u, Y - (FF + T), u);
        if (face == 3) MoveRapid(-1, u, u, u, X + FF + T);
        if (face == 4) MoveRapid(-1, u, u, Y + FF + T, u);
        MoveRapid(0, u, S, u, u);
        WriteTiltFrameBack();
        break;
      default:
        break;
    }
    if (full || !keepFrame) WriteAfterContour(full ? 1 : 0);
  }
  if (full || (!keepFrame && std::fabs(RotationAngle()) >= 0.001L)) WriteRestoreOffset();
  LastFeed = -1;
  FlushStopPending();
}

void TBase840D::WriteSingleMove(Extended C) {
  const Extended u = Undefined();
  WriteFeedBlock(-1, -1, C, u, u, u);
}

// ------------------------------------------------------------ drillings

Integer TBase840D::HeadKindOfPlace(Integer Place) {
  const TMaschDef* def = Definition();
  if (!def || Place <= 0) return 0;
  const TPlaceDef* p = def->GetPlace(Place);
  const THeadDef* h = p ? p->GetHead() : nullptr;
  return h ? h->HeadType : 0;
}

void TBase840D::WriteVerticalDrilling(TNC_Obj* Obj) {
  auto* d = dynamic_cast<TNC_VB*>(Obj);
  if (!d || d->ToolPosNr() == 0) return;
  const Integer place = d->ToolPosNr();
  const Integer face = static_cast<Integer>(d->Face);
  const Integer kind = HeadKindOfPlace(place);
  if (kind == 1) SelectTool(0, NullVektor, 0);
  TMachine::SetFace(face);
  ChangeFace(face);
  SelectPlace(place, face);
  const TPlaceRecord& r = PlaceRecord();
  const TVektor pos = d->ToolPosStart();
  const TVektor P{pos.x, pos.y, SafetyDist(0) + r.ToolSecurityZ};
  if (kind == 1)
    WriteDrillGroupSelect(place, FirstDrillNr[0], false, P.z, P.y, P.x, d->ToolPosSet());
  else
    SelectTool(place, P, 0);
  WriteDrillMoves(d->Feed, d->Cycle, d->EndDepth + r.ToolSecurityZ, SafetyDist(0) + pos.z, P.z,
                  P.y, P.x);
}

void TBase840D::WriteDrillMoves(Integer Feed, Integer /*CycleNr*/, Extended Depth, Extended Lift,
                                Extended Z, Extended Y, Extended X) {
  const Extended u = Undefined();
  MoveRapid(-1, u, u, Y, X);
  MoveRapid(-1, u, Lift + Z, u, u);
  WriteFeedBlock(-1, Feed, u, Z - Depth, u, u);
  MoveRapid(-1, u, Lift + Z, u, u);
}

Integer TBase840D::DrillIndex(Integer ToolPlaceNr, Integer /*ToolEdgeNr*/, Integer FirstDrill) {
  return ToolPlaceNr - FirstDrill;
}

std::string TBase840D::DrillNumberText(Integer ToolPlaceNr, Integer /*ToolEdgeNr*/,
                                       Integer /*FirstDrill*/) {
  return IntToStr(ToolPlaceNr);
}

void TBase840D::WriteDrillGroupSelect(Integer Place, Integer FirstDrill, bool UseZ, Extended Z,
                                      Extended Y, Extended X, const TPlaceSet& Places) {
  // A spindle index beyond this cannot come from a real head; it stops a
  // faulty configuration from growing the word list without end.
  constexpr Integer MaxSpindleIndex = 4095;
  SetActivePlace(0);
  std::vector<Integer> words(1, 0);
  std::string text;
  Extended maxLength = 0, lift = 0;
  const TMaschDef* def = Definition();
  const TPlaceRecord& current = PlaceRecord();
  const Integer count = def ? std::min<Integer>(def->PlaceCount(), 255) : 0;
  for (Integer i = 1; i <= count; ++i) {
    if (!Places.test(static_cast<std::size_t>(i))) continue;
    const TPlaceRecord p = def->GetPlaceData(i);
    maxLength = std::max(maxLength, p.Length);
    if (current.Direction == 0) lift = std::max(lift, current.ToolSecurityZ);
    Integer k = p.SpindleNr - 1;
    if (k < 0) k = DrillIndex(p.ToolPlaceNr, p.ToolEdgeNr, FirstDrill);
    if (k < 0 || k > MaxSpindleIndex) throw Exception("drill offset out of range");
    text += " " + DrillNumberText(p.ToolPlaceNr, p.ToolEdgeNr, FirstDrill);
    const auto w = static_cast<std::size_t>(k / MaxBitSpindle);
    if (words.size() <= w) words.resize(w + 1, 0);
    words[w] = static_cast<Integer>(static_cast<Cardinal>(words[w]) |
                                    (Cardinal{1} << static_cast<unsigned>(k % MaxBitSpindle)));
  }
  if (Place == LastDrillPlace && text == LastDrillText) return;
  if (LastDrillPlace < 1) DrillRef = maxLength;
  Extended height;
  if (UseZ)
    height = Z;
  else if (current.Direction != 0)
    height = SafetyDist(0) + current.Security.z;
  else
    height = SafetyDist(0) + lift + std::max<Extended>(maxLength - DrillRef, 0);
  const TPlaceRecord own = def ? def->GetPlaceData(Place) : TPlaceRecord{};
  WriteDrillGroup(own.ToolPlaceNr, own.ToolEdgeNr, text, height, TVektor{X, Y, Z}, words);
  DrillRef = maxLength;
  LastDrillText = text;
  LastDrillPlace = Place;
}

void TBase840D::WriteDrillGroup(Integer, Integer, const std::string&, Extended, const TVektor&,
                                const std::vector<Integer>&) {}

TVektor TBase840D::DrillVektor(Integer Face, Extended Direction, Extended Inclination) {
  return RotVektorTilt(VektorFromFace(Face), Direction * Pi / 180, Inclination * Pi / 180);
}

void TBase840D::WriteHorizontalDrill(Integer Feed, Integer /*CycleNr*/, Extended Inclination,
                                     Extended Direction, Extended Depth, Extended Approach,
                                     Extended Z, Extended Y, Extended X) {
  // P is the point drawn back from the surface by the approach: the drill
  // starts there plus the approach and reaches the depth beyond it.
  const TVektor V = DrillVektor(LastSetFace, Direction, Inclination);
  const TVektor P{X, Y, Z};
  const TVektor start = AddVektor(P, MultVektor(Approach, V));
  const TVektor bottom = AddVektor(P, MultVektor(Approach + Depth, V));
  const Extended u = Undefined();
  MoveRapid(-1, u, u, start.y, start.x);
  MoveRapid(-1, u, start.z, u, u);
  WriteFeedBlock(-1, Feed, u, bottom.z, bottom.y, bottom.x);
  MoveRapid(-1, u, start.z, start.y, start.x);
}

Integer TBase840D::ContinuesHorizontalDrill(TNC_Obj* Obj) {
  auto* d = dynamic_cast<TNC_HB*>(Obj);
  if (!d) return 0;
  auto* h = dynamic_cast<TNC_HB*>(d->ParentObj());
  if (!h || h->CreationNr() != d->CreationNr() || h->Face != d->Face ||
      h->ToolPosNr() != d->ToolPosNr())
    return 0;
  auto near = [](Extended A, Extended B) { return std::fabs(A - B) < 0.001L; };
  Extended target = 0, own = 0, other = 0;
  switch (d->Face) {
    case 1: target = 0; own = d->Position.x; other = h->Position.x; break;
    case 2: target = 0; own = d->Position.y; other = h->Position.y; break;
    case 3: target = PanelDim().x; own = d->Position.x; other = h->Position.x; break;
    case 4: target = PanelDim().y; own = d->Position.y; other = h->Position.y; break;
    default: return 0;
  }
  if (!near(own, target) || !near(other, target)) return 0;
  return (h->DrillAngle == d->DrillAngle && h->Inclination == d->Inclination) ? 1 : 0;
}

// ------------------------------------------------------------ text and cups

void TBase840D::WriteText(TNC_Obj* Obj) {
  auto* t = dynamic_cast<TNC_Txt*>(Obj);
  if (!t) return;
  const std::string x = FormatNumber(t->Position.x);
  const std::string y = FormatNumber(t->Position.y);
  const std::string z = FormatNumber(-t->Position.z);
  for (Integer i = 0; i < t->Lines.Count(); ++i) {
    std::string line = Trim(t->Lines[i]);
    line = StringReplaceAll(line, "%X", x, true);
    line = StringReplaceAll(line, "%Y", y, true);
    line = StringReplaceAll(line, "%Z", z, true);
    AddLine(line);
  }
}

void TBase840D::WriteCupPosition(const TVektor& Cup) { WriteCupPositionLine(Cup.x, Cup.y, Cup.z); }

void TBase840D::WriteCupPositionLine(Extended, Extended, Extended) {}

// ------------------------------------------------------------ simulation

bool TBase840D::IsCommentLine(const std::string& Line) {
  const std::string t = Trim(Line);
  return t.empty() || t[0] == '%' || t[0] == ';';
}

Extended TBase840D::MaxZ() const { return Definition() ? Definition()->MaxP.z : 0; }

Integer TBase840D::SimulateLine(TAbstractSimulator& Simulator, const std::string& Line) {
  if (IsCommentLine(Line)) return -1;
  if (Matches("INITPROGRAM", Line)) {
    Simulator.ResetView();
    Simulator.AddCorrection(0);
    Simulator.SetToolZ(MaxZ());
    return -1;
  }
  if (Matches("ENDPROGRAM", Line)) {
    const TVektor p = Simulator.Position();
    const Extended x = ParseNumberDef(GetCycleParam(1, Line), p.x);
    const Extended y = ParseNumberDef(GetCycleParam(2, Line), p.y);
    const Extended z = ParseNumberDef(GetCycleParam(3, Line), p.z);
    Simulator.EndTrace();
    Simulator.AddCorrection(0);
    Simulator.MoveZ(z, 0);
    const TPlaceRecord& r = Simulator.PlaceData();
    if (r.LiftMode > 0 && r.PosCforLift >= 0) {
      Extended turn = std::fmod(r.PosCforLift - Simulator.GetToolAngle(), 360.0L);
      if (turn > 180) turn -= 360;
      if (turn < -180) turn += 360;
      Simulator.MoveTo(TVektor{x, y, z}, turn);
    }
    return -1;
  }
  if (!EndWord.empty() && Line.find(EndWord) != std::string::npos) return -1;
  if (Matches("STOPTOOLS", Line) || Matches("STOPDRILLS", Line)) {
    Simulator.MoveZ(20, 0);
    return -1;
  }
  if (Matches("TOOLROT", Line)) {
    Simulator.AddToolRot(ParseNumber(GetCycleParam(1, Line)));
    return -1;
  }
  if (Matches("TOOLDYN", Line)) {
    Simulator.AddToolDyn(ParseNumber(GetCycleParam(1, Line)));
    return -1;
  }
  if (Matches("STARTKONTUR", Line) || Matches("BEFOREKONTUR", Line)) {
    Simulator.StartTrace();
    return -1;
  }
  if (Matches("AFTERKONTUR", Line) || Matches("ENDKONTUR", Line)) {
    Simulator.EndTrace();
    return -1;
  }
  if (Matches("PROGRAMMEDSTOP", Line)) return -1;
  if (Matches("RESTOREOFFSET", Line)) {
    Simulator.ResetView();
    return -1;
  }
  if (Matches("SETFACE", Line)) {
    const Integer face = StrToIntDef(Trim(GetCycleParam(1, Line)), 0);
    TMachine::SetFace(face);
    Simulator.SetFace(face);
    Simulator.AddToolRot(GradFromFace(face) + PlaceRecord().OffsetC);
    return -1;
  }
  if (Matches("SETDRILLS", Line)) {
    const Integer face = Simulator.Face();
    TPlaceRecord rec;
    FindPlaceOfTool(StrToInt(Trim(GetCycleParam(1, Line))), rec);
    SetPlaceData(rec);
    SpindleMask = StrToInt(Trim(GetCycleParam(7, Line)));
    if (Simulator.PlaceData().ToolPlaceNr < 1) {
      Simulator.MoveZ(SafeZ(), 0);
    } else {
      Simulator.EndTrace();
      Simulator.MoveZ(SafeZ(), 0);
      Simulator.AddCorrection(0);
    }
    Simulator.AddToolChange(rec, Simulator.Position(), Simulator.GetToolAngle());
    Simulator.SetFace(face);
    return -1;
  }
  return 0;
}

Integer TBase840D::NextSpindle() {
  if (SpindleMask == 0) return -1;
  const auto mask = static_cast<Cardinal>(SpindleMask);
  for (Integer b = 0; b < 32; ++b) {
    if (mask & (Cardinal{1} << b)) {
      SpindleMask = static_cast<Integer>(mask & ~(Cardinal{1} << b));
      return b;
    }
  }
  return -1;
}

bool TBase840D::GetSpindlePlace(Integer Index, TPlaceRecord& Rec) {
  FindPlaceOfTool(Index + FirstDrillOfFace(Face()), Rec);
  return Rec.PlaceNr > 0;
}

bool TBase840D::NextSpindle(TVektor& Position, Extended& Angle, Extended& Diameter,
                            Extended& Length) {
  const Integer i = NextSpindle();
  if (i < 0) return false;
  TPlaceRecord rec;
  if (!GetSpindlePlace(i, rec)) return false;
  Position = AddVektor(rec.Position, rec.Correction);
  Angle = rec.OffsetC;
  Diameter = rec.Diameter;
  Length = rec.Length;
  return true;
}

bool Occurs(const std::string& Name, const std::string& Line) {
  return !Name.empty() && Line.find(Name) != std::string::npos;
}

Integer FeedOf(Extended V) {
  if (!std::isfinite(V) || std::fabs(V) > 2147483647.0L) return 0;
  return static_cast<Integer>(Round(V));
}

}  // namespace kl
