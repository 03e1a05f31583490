#include "machine/Maschine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>
#include "geometry/GlobUtil.h"
#include "geometry/Global.h"
#include "machine/NcGenThr.h"
#include "machine/Ncglobal.h"
#include "platform/Paths.h"
#include "platform/Rounding.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

TMyIniFile& ProgramSettings() {
  if (!Ini) throw Exception("The program settings file is not open");
  return *Ini;
}

// Name with its extension replaced by Ext; an empty name stays empty.
std::string ForceExt(const std::string& Name, const std::string& Ext) {
  if (Name.empty()) return Name;
  return ReplaceFileExt(Name, "." + Ext);
}

bool IsFace(Integer Face) { return Face >= 0 && Face <= 5; }

// ---------------------------------------------------------------- unit state

struct THandlerEntry {
  TMachineChangeHandle Handle;
  TMachineChangeEvent Handler;
};

std::map<Integer, TMachineClass>& Registry() {
  static std::map<Integer, TMachineClass> registry;
  return registry;
}

TStringList& Names() {
  static TStringList names;
  return names;
}

std::vector<THandlerEntry>& Handlers() {
  static std::vector<THandlerEntry> handlers;
  return handlers;
}

TMachineChangeHandle LastHandle = 0;

TMachinePtr& Current() {
  static TMachinePtr current;
  return current;
}

void ClearPublishedNames() {
  SystemRec.AktMasch.clear();
  SystemRec.AktMAS.clear();
  SystemRec.AktTools.clear();
  SystemRec.AktConfig.clear();
  TraversenName.clear();
}

void PublishNames(const TMachine* M) {
  ClearPublishedNames();
  if (!M) return;
  SystemRec.AktMasch = M->Section();
  SystemRec.AktMAS = M->Kennung();
  SystemRec.AktTools = M->ToolsName();
  SystemRec.AktConfig = M->ConfigName();
  if (M->Definition()) TraversenName = M->Definition()->Traversen;
}

}  // namespace

// ============================================================ TWorkPieceData

Extended TWorkPieceData::SafetyDist(Integer Face) const {
  if (!IsFace(Face)) throw ERangeError();
  return FSafetyDist[Face];
}

void TWorkPieceData::SetSafetyDist(Integer Face, Extended V) {
  if (!IsFace(Face)) throw ERangeError();
  FSafetyDist[Face] = V;
}

void TWorkPieceData::AssignTo(TPersistent* Dest) const {
  auto* d = dynamic_cast<TWorkPieceData*>(Dest);
  if (!d) {
    TPersistent::AssignTo(Dest);
    return;
  }
  d->UseFinX = UseFinX;
  d->UseFinY = UseFinY;
  d->UseFinZ = UseFinZ;
  d->Anschlag = Anschlag;
  d->Felder = Felder;
  d->Dim = Dim;
  d->Ofs = Ofs;
  d->Fin = Fin;
  std::copy(std::begin(FSafetyDist), std::end(FSafetyDist), std::begin(d->FSafetyDist));
}

// ================================================================== TMachine

TMachine::TMachine()
    : FLines(std::make_unique<TStringList>()), FCupLines(std::make_unique<TStringList>()) {}

TMachine::~TMachine() = default;

void TMachine::Close() {
  if (FOutputOpen) EndProgram();
}

void TMachineCloser::operator()(TMachine* Machine) const noexcept {
  if (!Machine) return;
  try {
    Machine->Close();
  } catch (const std::exception& e) {
    LogException(std::string("Closing the machine failed: ") + e.what());
  } catch (...) {
    LogException("Closing the machine failed");
  }
  delete Machine;
}

void TMachine::Create(const std::string& Kennung, const std::string& Section,
                      const std::string& CfgName, const std::string& NcPath,
                      const std::string& Ext, const std::string& /*UseCfg*/,
                      const std::string& IniName, const std::string& Tools) {
  FCanSimulate = false;
  FLines->Clear();
  FCupLines->Clear();

  if (!IniName.empty()) {
    FOwnIni = std::make_unique<TMyIniFile>(IniName);
    FIni = FOwnIni.get();
  } else {
    FIni = &ProgramSettings();
  }

  FToolsName = Tools;
  FExt = UpperCase(Ext);
  FCfgName = UpperCase(CfgName);
  // The definition name and the program folder name files: kept as written,
  // since names on disk are case-sensitive.
  FKennung = Kennung;
  FNcPath = NcPath;
  FSection = Section;

  TMyIniFile& ini = *FIni;
  FSafeZ = ini.ReadFloat("Global", "SafeZ", 0);
  FMinDistZ = ini.ReadFloat("Global", "MinDistZ", 0);
  FUndefined = 999999.9L;
  FToolIdMode = ini.ReadInteger("Global", "ToolIdMode", 0);
  FMaxToolsPerStep = ini.ReadInteger("NC-MODUL", "MaxToolsPerStep", 24);
  FOptimParam = ini.ReadInteger("Global", "OptimParam", 10000);
  FRapidSpeed = ini.ReadFloat("Global", "RapidSpeed", 1);
  FDrillChangeTime = ini.ReadFloat("Global", "DrillChangeTime", 0);
  FHeadChangeTime = ini.ReadFloat("Global", "HeadChangeTime", 0);
  FToolChangeTime = ini.ReadFloat("Global", "ToolChangeTime", 0);

  FPlace = TPlaceRecord{};
  ReadSettings();
  ReadPriorities();

  FDef = std::make_unique<TMaschDef>(ForceExt(FKennung, "MAS"), ForceExt(FToolsName, "WKZ"));
  FSafeZ = std::min(FSafeZ, FDef->MaxP.z);
}

void TMachine::AssignTo(TPersistent* Dest) const {
  auto* d = dynamic_cast<TMachine*>(Dest);
  if (!d) {
    TRefNode::AssignTo(Dest);
    return;
  }
  d->FSection = FSection;
  d->FElementFlag = FElementFlag;
  d->FPassLimitActive = FPassLimitActive;
  d->FCheckLeftRight = FCheckLeftRight;
  d->FOptimParam = FOptimParam;
  d->FPlace = FPlace;
  d->FFields = FFields;
  d->FPanelDim = FPanelDim;
  d->FCanHelix = FCanHelix;
  d->FExt = FExt;
  d->FCfgName = FCfgName;
  d->FKennung = FKennung;
  d->FOutputOpen = false;
  d->FMaxToolsPerStep = FMaxToolsPerStep;
  d->SetPanelOffset(FPanelOffset);
  d->FToolOffset = FToolOffset;
  d->FCutWidths = FCutWidths;
  d->FNcPath = FNcPath;
  d->FUsePocketCorrect = FUsePocketCorrect;
  d->FUseCorrection = FUseCorrection;
  d->FStopPending = FStopPending;
  d->FEdgeNr = FEdgeNr;
  d->FUndefined = FUndefined;
  d->FOutputFileName = FOutputFileName;
  d->LoadConfig(FConfigTitle, true);
}

// ------------------------------------------------------------ settings

void TMachine::ReadSettings() {
  TMyIniFile& ini = FIni ? *FIni : ProgramSettings();
  // A file without the key gives 0 here, whatever the constructor read.
  FRapidSpeed = ini.ReadFloat("Global", "RapidSpeed", 0);
  FDrillChangeTime = ini.ReadFloat("Global", "DrillChangeTime", 0);
  FUsePocketCorrect = ini.ReadBool("Global", "UsePocketCorrect", false);
}

void TMachine::ReadPriorities() {
  for (Integer i = 0; i < 10; ++i) FPriorities[i] = i;
  TMyIniFile& ini = FIni ? *FIni : ProgramSettings();
  static const char* const keys[6] = {"TX", "TA", "VB", "HB", "NT", "KN"};
  for (Integer i = 0; i < 6; ++i) FPriorities[i] = ini.ReadInteger("Priority", keys[i], i);
}

Integer TMachine::Priority(Integer Index) {
  if (Index < 0 || Index > 9) throw ERangeError();
  return FPriorities[Index];
}

Extended TMachine::RapidTime(Extended Distance) {
  if (FRapidSpeed == 0) return Distance;
  return Distance / FRapidSpeed;
}

Extended TMachine::DrillChangeTime(const TNC_Obj*, const TNC_Obj*) { return FDrillChangeTime; }
Extended TMachine::HeadChangeTime(const TNC_Obj*, const TNC_Obj*) { return FHeadChangeTime; }
Extended TMachine::ToolChangeTime(const TNC_Obj*, const TNC_Obj*) { return FToolChangeTime; }

bool TMachine::KindKeepsPlace(Integer Kind) {
  return Kind == 0 || Kind == 1 || Kind == 4 || Kind == 5;
}

// ------------------------------------------------------------ simple slots

TMachine* TMachine::SetAngle(Extended Degrees) {
  FAngleDeg = Degrees;
  FAngleRad = Degrees * Pi / 180;
  return this;
}

void TMachine::SetPanelOffset(const TVektor& Offset) {
  FPanelOffset = Offset;
  UpdateTransform();
  FindFields();
}

std::string TMachine::MakeOutputName(const std::string& Name) {
  std::string ext = FExt;
  if (!ext.empty() && ext[0] != '.') ext = "." + ext;
  return ReplaceFileExt(Name, ext);
}

void TMachine::AddLine(const std::string& Text) { FLines->Add(Text); }
void TMachine::AddLines(const TStringList& Lines) { FLines->AddStrings(Lines); }
void TMachine::AddCupLine(const std::string& Text) { FCupLines->Add(Text); }
void TMachine::AddCupLines(const TStringList& Lines) { FCupLines->AddStrings(Lines); }

TMachine* TMachine::SetToolState(Integer Place, Integer /*Mode*/, Integer Head, Integer ToolId,
                                 const TPlaceSet& Places) {
  FCurrentPlace = Place;
  FCurrentHead = Head;
  FCurrentToolId = ToolId;
  FCurrentPlaceSet = Places;
  return this;
}

void TMachine::ResetWorkpiece() {
  FOutputOpen = false;
  SetWorkPiece(nullptr);
}

void TMachine::WorkpieceLoaded() {}

std::string TMachine::FormatInt(Integer V) { return V == -1 ? std::string() : IntToStr(V); }

void TMachine::CheckProgramNumber(Extended V) {
  if (std::fabs(V) < MaxProgramNumber) return;  // false for NaN too
  throw ENcNumberError(Format("The program would hold %s where a number belongs: no program is written",
                              {FloatToStr(V)}));
}

Int64 TMachine::ProgramInteger(Extended V) {
  CheckProgramNumber(V);
  return Round(V);
}

std::string TMachine::FormatNumber(Extended V) {
  CheckProgramNumber(V);
  if (std::fabs(V) == FUndefined) return std::string();
  std::string s = Format("%.1f", {V});
  if (s.size() > 15) s.resize(15);
  return s;
}

Integer TMachine::SimulateLine(TAbstractSimulator&, const std::string&) { return 0; }

bool TMachine::NextSpindle(TVektor&, Extended&, Extended&, Extended&) { return false; }

bool TMachine::ReservedFlag() { return false; }
bool TMachine::IsMinimizedClass(const TNC_Obj&) { return false; }

bool TMachine::IsUndefined(Extended V) { return std::fabs(std::fabs(V) - FUndefined) < 0.001L; }

void TMachine::AfterWrite() {}
void TMachine::SetOutputFileName(const std::string& Name) { FOutputFileName = Name; }
void TMachine::AddStopLines(TStringList&, Integer) {}
void TMachine::ReservedHook() {}
void TMachine::AfterWorkpieceSet() {}
void TMachine::AfterSaveOutput() {}

TVektor TMachine::GetEndPosition() { return FEndPosition; }

// ------------------------------------------------------------ configuration

Integer TMachine::LoadConfig(const std::string& Name, bool Load) {
  std::string title = ChangeFileExt(ExtractFileName(Name), "");
  if (!FCfgName.empty() && title.compare(0, FCfgName.size(), FCfgName) == 0)
    title.erase(0, FCfgName.size());
  FConfigTitle = title;

  if (FDef) {
    // Without a name no tool-place file applies: no tool is mounted.
    const std::string file = Name.empty() ? std::string() : NcCfgPath + WithDefaultExt(Name, ".BSL");
    if (Load && !file.empty()) {
      FDef->LoadPlaces(file);
    } else {
      FDef->SetPlaceFileName(file);
    }
  }
  FConfigName = Name;
  ProgramSettings().WritePath(FSection, "CONFIG", Name, ConfDir);
  return 1;
}

void TMachine::Reload() {
  if (!FDef) return;
  FDef->Reload();
  NotifyChangeHandlers(this);
}

std::string TMachine::GetPlaceFileName() const {
  return FDef ? FDef->PlaceFileName() : std::string();
}

// ------------------------------------------------------------ output

void TMachine::OpenOutput(const std::string& Name) {
  if (FOutputOpen) EndProgram();
  std::string folder = FNcPath;
  if (!folder.empty()) folder = IncludeTrailingPathDelimiter(folder);
  const std::string file = MakeOutputName(folder + ExtractFileName(Name));
  FLines->Clear();
  FCupLines->Clear();
  FOutputOpen = true;
  FOutputFileName = file;
  FDrillFeed = FUndefined;
  FPlace = TPlaceRecord{};
}

void TMachine::BeginProgram(const std::string& Name) {
  FFace = 0;
  FActivePlace = -1;
  FProgramName = Name;
}

void TMachine::EndProgram() { FOutputOpen = false; }

void TMachine::SaveOutput() {
  if (FOutputFileName.empty()) throw EInOutError("No machine program file to write");
  const std::string folder = ExtractFilePath(FOutputFileName);
  if (!folder.empty() && !ForceDirectories(folder))
    throw EInOutError("Cannot create the folder \"" + NameAsText(folder) + "\"");
  FLines->SaveToFile(ResolvePath(FOutputFileName));
}

// ------------------------------------------------------------ write slots

void TMachine::WriteApproach(Integer, Integer, Extended, Extended, Extended, Extended, Extended,
                             Integer, Integer, const TPlaceSet&) {}

void TMachine::WriteLinearMove(Integer, Integer, Extended, Extended, Extended, Extended) {}

void TMachine::WritePathMove(bool, Integer, Extended, Extended, Extended, Extended, Extended,
                             Extended, Extended, Integer, Integer, Integer) {}

void TMachine::WriteRetract(Integer, Integer, Extended, Extended, Extended) {}

void TMachine::WriteEndOfObject(bool Last, Integer MorePasses, Extended X, Extended Y,
                                Extended Z) {
  WriteRetract(Last ? 2 : 1, MorePasses, X, Y, Z);
}

void TMachine::WriteSingleMove(Extended) {}

void TMachine::WriteCompound(const TVektor& Start, const TVektor& End, Extended Direction,
                             Extended /*Slope*/, Integer FeedCode, Integer FeedCode2,
                             Integer Place, Integer CorrCode, Integer RetractCode,
                             const TPlaceSet& Places) {
  WriteApproach(FeedCode, CorrCode, Start.x, Start.y, 0, Direction, Start.z, 0, Place, Places);
  WriteLinearMove(-1, FeedCode2, End.x, End.y, End.z, FUndefined);
  WriteRetract(RetractCode, 0, End.x, End.y, 0);
}

void TMachine::WriteCupPosition(const TVektor& Cup) {
  AddCupLine(FormatNumber(Cup.x) + " " + FormatNumber(Cup.y));
}

// ------------------------------------------------------------ non-virtual

void TMachine::SetNextTool(Integer Place) {
  FNextPlace = Place;
  FNextToolId = ToolIdOfPlace(Place);
  FNextToolText = FNextToolId == 0 ? std::string() : "/ Next: T" + IntToStr(FNextToolId);
}

Extended TMachine::SafetyDist(Integer Face) const {
  if (!IsFace(Face)) throw ERangeError();
  return FSafetyDist[Face];
}

void TMachine::ReportProgress(Integer A, Integer B) {
  if (FOnProgress) FOnProgress(this, A, B);
}

Integer TMachine::ScaledFeed(Extended Percent, Extended Feed) {
  const Extended f = ClampFeed(Feed * Percent / 100);
  if (!std::isfinite(f)) throw ERangeError();
  const Int64 r = Round(f);
  if (r < std::numeric_limits<Integer>::min() || r > std::numeric_limits<Integer>::max())
    throw ERangeError();
  return static_cast<Integer>(r);
}

Integer TMachine::CheckedFeed(Integer Feed) {
  if (Feed != 0) return Feed;
  // The tool as the tool list names it; the place record alone when the
  // place holds none.
  const TPlaceDef* place = FDef ? FDef->GetPlace(FPlace.PlaceNr) : nullptr;
  const TToolDef* tool = place ? place->Tool : nullptr;
  const std::string name = tool ? Format("tool %d \"%s\"", {Int64(tool->Number), tool->Caption})
                                : Format("tool %d \"%s\"", {Int64(FPlace.Identifier), FPlace.Desc});
  throw ENcError(Format("The feed of %s on place %d resolves to 0: no program is written",
                        {name, Int64(FPlace.PlaceNr)}));
}

TVektor TMachine::ProjectToFace(Integer Face, const TVektor& P) const {
  TVektor r = P;
  switch (Face) {
    case 0: r.z = 0; break;
    case 5: r.z = FPanelDim.z; break;
    case 1: r.x = 0; break;
    case 3: r.x = FPanelDim.x; break;
    case 2: r.y = 0; break;
    case 4: r.y = FPanelDim.y; break;
    default: break;
  }
  return r;
}

void TMachine::SetWorkPiece(TWorkPieceData* WorkPiece) {
  if (WorkPiece == FWorkPiece) return;
  FWorkPiece = WorkPiece;
  if (!WorkPiece) {
    FPanelDim = NullVektor;
    FEndPosition = NullVektor;
    FPanelOffset = NullVektor;
    FUseFinX = FUseFinY = FUseFinZ = false;
    std::fill(std::begin(FSafetyDist), std::end(FSafetyDist), 0);
    FEdgeNr = 0;
    return;
  }
  FPanelDim = WorkPiece->Dim;
  FEndPosition = WorkPiece->Fin;
  if (FEndPosition.z < FMinDistZ) FEndPosition.z = FMinDistZ;
  FUseFinX = WorkPiece->UseFinX;
  FUseFinY = WorkPiece->UseFinY;
  FUseFinZ = WorkPiece->UseFinZ;
  // Face 0 only grows until the workpiece is reset.
  FSafetyDist[0] = std::max(WorkPiece->SafetyDist(0), FSafetyDist[0]);
  for (Integer f = 1; f <= 5; ++f) FSafetyDist[f] = WorkPiece->SafetyDist(f);

  const Integer count = FDef ? FDef->EdgeCount() : 0;
  FEdgeNr = std::max<Integer>(WorkPiece->Anschlag, 1);
  if (FEdgeNr > count) {
    FEdge = TEdgeRec{};
  } else {
    FEdge = FDef->GetEdge(FEdgeNr);
    if (!FEdge.Enabled) {
      for (FEdgeNr = 1; FEdgeNr <= count; ++FEdgeNr) {
        FEdge = FDef->GetEdge(FEdgeNr);
        if (FEdge.Enabled) break;
      }
      if (FEdgeNr > count) FEdge = TEdgeRec{};
    }
  }

  FPanelOffset = WorkPiece->Ofs;
  UpdateTransform();
  FindFields();
  SetFieldsByNumber(WorkPiece->Felder);
  WorkpieceLoaded();
}

void TMachine::NotifyChangeHandlers(TMachine* Machine) {
  // A handler may add or remove registrations; each one registered now is
  // called once unless it has been removed by the time its turn comes.
  std::vector<TMachineChangeHandle> order;
  order.reserve(Handlers().size());
  for (const auto& e : Handlers()) order.push_back(e.Handle);
  for (TMachineChangeHandle h : order) {
    auto& list = Handlers();
    auto it = std::find_if(list.begin(), list.end(),
                           [h](const THandlerEntry& e) { return e.Handle == h; });
    if (it == list.end()) continue;
    TMachineChangeEvent handler = it->Handler;  // the entry may go while it runs
    if (handler) handler(Machine);
  }
}

std::string FormatCupPositionLine(Integer Console, Integer Cup, Extended A, Extended B,
                                  bool Flag) {
  // The operator's console program reads "." whatever the locale says, and
  // no number in exponent form.
  TMachine::CheckProgramNumber(A);
  TMachine::CheckProgramNumber(B);
  std::string s = Format("%d.%d=%f %f", InvariantFormat(), {Int64{Console}, Int64{Cup}, A, B});
  if (Flag) s += "*";
  return s;
}

// ============================================================ places, tools

TFieldDef TMachine::FieldOf(Integer N) const { return FDef ? FDef->GetField(N) : TFieldDef{}; }

Integer TMachine::ToolIdOfPlace(Integer Place) {
  if (Place <= 0 || !FDef) return 0;
  const TPlaceDef* p = FDef->GetPlace(Place);
  if (!p) return 0;
  if (FToolIdMode == 1 && p->Tool && p->Tool->Identifier != 0) return p->Tool->Identifier;
  return p->GetToolPlaceNr();
}

Integer TMachine::ToolIdentOfPlace(Integer Place) {
  if (Place <= 0 || !FDef) return 0;
  const TPlaceDef* p = FDef->GetPlace(Place);
  if (!p) return 0;
  if (p->Tool && p->Tool->Identifier != 0) return p->Tool->Identifier;
  return p->GetToolPlaceNr();
}

Integer TMachine::HeadOfPlace(Integer Place) {
  if (Place == 0 || !FDef) return 0;
  const TPlaceDef* p = FDef->GetPlace(Place);
  return p ? p->HeadNr : 0;
}

bool TMachine::PlaceHeadAndTool(Integer Place, Integer& Head, Integer& ToolId) {
  if (Place == 0 || !FDef) return false;
  const Integer h = HeadOfPlace(Place);
  const Integer t = ToolIdOfPlace(Place);
  if (h < 0 || h > 65535 || t < 0 || t > 65535) throw ERangeError();
  Head = h;
  ToolId = t;
  return t != 0;
}

bool TMachine::SelectPlaceTool(Integer Place, Integer Mode, const TPlaceSet& Places) {
  Integer head = 0, tool = 0;
  const bool has = PlaceHeadAndTool(Place, head, tool);
  if (has) SetToolState(Place, Mode, head, tool, Places);
  return has;
}

std::string TMachine::PlaceList(Integer Head, const TPlaceSet& Places) {
  std::string s;
  if (!FDef) return s;
  Integer listed = 0;
  const Integer count = std::min<Integer>(FDef->PlaceCount(), static_cast<Integer>(Places.size()) - 1);
  for (Integer n = 1; n <= count && listed < FMaxToolsPerStep; ++n) {
    if (!Places.test(static_cast<std::size_t>(n))) continue;
    const TPlaceDef* p = FDef->GetPlace(n);
    if (!p || p->HeadNr != Head) continue;
    if (listed > 0) s += ",";
    s += IntToStr(ToolIdOfPlace(n));
    ++listed;
  }
  return s;
}

void TMachine::FindPlace(Integer HeadToolPlaceNr, Integer ToolId, TPlaceRecord& Rec) {
  const Integer count = FDef ? FDef->PlaceCount() : 0;
  for (Integer n = 1; n <= count; ++n) {
    const TPlaceDef* p = FDef->GetPlace(n);
    if (!p) continue;
    const Integer h = p->HeadNr;
    Integer d = h;
    if (h > 0) {
      const THeadDef* head = FDef->GetHead(h);
      d = head ? head->GetToolPlaceNr() : 0;
    }
    if (d == HeadToolPlaceNr && ToolIdOfPlace(n) == ToolId) {
      FDef->GetPlaceData(n, Rec);
      return;
    }
  }
  throw Exception(Format("tool nr T%d T%d not found", {Int64{HeadToolPlaceNr}, Int64{ToolId}}));
}

void TMachine::FindPlaceOfTool(Integer ToolId, TPlaceRecord& Rec) {
  Rec = TPlaceRecord{};
  const Integer count = FDef ? FDef->PlaceCount() : 0;
  for (Integer n = 1; n <= count; ++n) {
    if (ToolIdOfPlace(n) == ToolId) {
      FDef->GetPlaceData(n, Rec);
      return;
    }
  }
}

void TMachine::FindPlaceOfToolEdge(Integer ToolId, Integer Edge, TPlaceRecord& Rec) {
  Rec = TPlaceRecord{};
  const Integer count = FDef ? FDef->PlaceCount() : 0;
  for (Integer n = 1; n <= count; ++n) {
    const TPlaceDef* p = FDef->GetPlace(n);
    if (p && p->ToolEdgeNr == Edge && ToolIdOfPlace(n) == ToolId) {
      FDef->GetPlaceData(n, Rec);
      return;
    }
  }
}

std::string TMachine::EdgesOfTool(Integer ToolId) {
  std::string s;
  const Integer count = FDef ? FDef->PlaceCount() : 0;
  for (Integer n = 1; n <= count; ++n) {
    const TPlaceDef* p = FDef->GetPlace(n);
    if (p && ToolIdOfPlace(n) == ToolId) s += IntToStr(p->ToolEdgeNr) + ",";
  }
  return s;
}

bool TMachine::IsPlaceFace(Integer Face) { return Face == std::abs(FPlace.Direction); }

const TPlaceRecord& TMachine::PlaceData(Integer N) {
  if (N >= 1 && static_cast<std::size_t>(N) <= FHeldPlaces.size()) return FHeldPlaces[N - 1];
  FReadPlace = TPlaceRecord{};
  FReadPlace.PlaceNr = N;
  if (FDef) FDef->GetPlaceData(N, FReadPlace);
  return FReadPlace;
}

TMachine::THeldPlaces::THeldPlaces(TMachine* Machine) {
  // An inner hold leaves the records to the outer one.
  if (!Machine || !Machine->FDef || !Machine->FHeldPlaces.empty()) return;
  FMachine = Machine;
  const Integer count = Machine->FDef->PlaceCount();
  Machine->FHeldPlaces.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (Integer n = 1; n <= count; ++n) Machine->FHeldPlaces.push_back(Machine->FDef->GetPlaceData(n));
}

TMachine::THeldPlaces::~THeldPlaces() {
  if (FMachine) FMachine->FHeldPlaces.clear();
}

void TMachine::SelectPlace(Integer Place, Integer Face) {
  const TPlaceRecord& rec = PlaceData(Place);
  SetPlaceData(rec);
  FCutWidths = TVektor{rec.Raeumbreite, rec.Raeumbreite, rec.Overlap};

  const Extended L = rec.Length;
  TVektor t = NullVektor;
  if (rec.Tooltype == 2) {
    t.z = L;
  } else {
    switch (Face) {
      case 0: t.z = L; break;
      case 1: t.x = -L; break;
      case 2: t.y = -L; break;
      case 3: t.x = L; break;
      case 4: t.y = L; break;
      case 5: t.z = -L; break;
      default: break;
    }
  }
  FToolOffset = AddVektor(rec.Correction, t);
  FPlaceAngle = GradFromFace(Face) + (rec.Direction < 0 ? rec.OffsetC : 0);
  UpdatePlaceFrame();
}

void TMachine::UpdatePlaceFrame() {
  const TVektor& H = FPlace.HeadPos;
  const TVektor u = VektorFromFace(std::abs(FPlace.Direction));
  const Extended a = FPlace.OffsetC * GradPi;
  TVektor v = AddVektor(SubVektor(FPlace.Position, H), FPlace.Correction);
  if (FPlace.Tooltype == 2) {
    v = AddVektor(v, MultVektor(FPlace.Diameter / 2, u));
    v = RotVektor(a, v);
    v.z -= FPlace.Length;
  } else {
    v = AddVektor(v, MultVektor(FPlace.Length, u));
    if (FPlace.UseCAxis) v = RotVektor(a, v);
  }
  FPlaceFrame = AddVektor(v, H);
}

// ============================================================ coordinates

void TMachine::UpdateTransform() {
  FRefOffset = TVektor{ApplyValueMode(FEdge.EdgeX, FPanelOffset.x),
                       ApplyValueMode(FEdge.EdgeY, FPanelOffset.y), FPanelOffset.z};
}

TVektor TMachine::ToMachineCoords(const TVektor& P) {
  TVektor r = AddVektor(AddVektor(SubVektor(P, FPlaceFrame), FEdgeOffset), FRefOffset);
  r.z += FPanelDim.z;
  return r;
}

Extended TMachine::SignX(Extended V) {
  return (IsUndefined(V) || !FDef || FDef->AxisX >= 0) ? V : -V;
}
Extended TMachine::SignY(Extended V) {
  return (IsUndefined(V) || !FDef || FDef->AxisY >= 0) ? V : -V;
}
Extended TMachine::SignZ(Extended V) {
  return (IsUndefined(V) || !FDef || FDef->AxisZ >= 0) ? V : -V;
}
Extended TMachine::SignXAlt(Extended V) { return TMachine::SignX(V); }
Extended TMachine::SignYAlt(Extended V) { return TMachine::SignY(V); }
Extended TMachine::SignZAlt(Extended V) { return TMachine::SignZ(V); }

TVektor TMachine::SignVektor(const TVektor& V) { return TVektor{SignX(V.x), SignY(V.y), SignZ(V.z)}; }

Extended TMachine::FaceAngle(Integer Face) {
  switch (Face) {
    case 2: return 90;
    case 3: return 180;
    case 4: return 270;
    default: return 0;
  }
}

Extended TMachine::NormaliseC(Extended Angle) {
  if (!FDef || !(FDef->MaxC > FDef->MinC + 0.0005L) || !std::isfinite(Angle)) return Angle;
  const Extended lo = FDef->MinC, hi = FDef->MaxC;
  // Whole turns at once for far-off angles; the steps below finish exactly.
  if (Angle + 0.0005L < lo - 3600) Angle += 360 * std::floor((lo - Angle) / 360);
  if (Angle - 0.0005L > hi + 3600) Angle -= 360 * std::floor((Angle - hi) / 360);
  while (Angle + 0.0005L < lo) Angle += 360;
  while (Angle - 0.0005L > hi) Angle -= 360;
  return Angle;
}

bool TMachine::CheckRange(const TVektor& A, const TVektor& B, Extended, Extended, TVektor& C,
                          TVektor& D, Integer& Code, Extended& Value) {
  Value = 0;
  Code = 10;
  TVektor mLo = FDef ? FDef->MinP : NullVektor;
  TVektor mHi = FDef ? FDef->MaxP : NullVektor;
  const Integer ex = FDef ? FDef->EdgeX : 1, ey = FDef ? FDef->EdgeY : 1;
  mLo.x *= ex;
  mLo.y *= ey;
  mHi.x *= ex;
  mHi.y *= ey;
  SortVektor(mLo, mHi);

  TVektor a = A, b = B;
  a.z = -a.z;
  b.z = -b.z;
  TVektor oLo = ToMachineCoords(a), oHi = ToMachineCoords(b);
  SortVektor(oLo, oHi);

  C.z = -C.z;
  C = ToMachineCoords(C);
  D.z = -D.z;
  D = ToMachineCoords(D);

  // Each check asks whether the object lies inside, so that a coordinate
  // which is no number (every comparison with it is false) never passes.
  // The start and end points take no part in the box; but they are what
  // the object writes, so one that is no finite number fails its axis too.
  auto finite = [&](Extended TVektor::*Axis) {
    return std::isfinite(C.*Axis) && std::isfinite(D.*Axis);
  };
  if (!(mLo.x <= oLo.x && finite(&TVektor::x))) Code = 5;
  else if (!(mLo.y <= oLo.y && finite(&TVektor::y))) Code = 6;
  else if (!(mLo.z <= oLo.z && finite(&TVektor::z))) Code = 7;
  else if (!(mHi.x >= oHi.x)) Code = 8;
  else if (!(mHi.y >= oHi.y)) Code = 9;
  else if (!(mHi.z >= oHi.z)) Code = 10;
  else Code = 0;
  return Code == 0;
}

// ============================================================ fields, edges

void TMachine::SelectEdge(Integer N) {
  FEdgeNr = N <= 0 ? 1 : N;
  const Integer count = FDef ? FDef->EdgeCount() : 0;
  FEdge = FEdgeNr > count ? TEdgeRec{} : FDef->GetEdge(FEdgeNr);
  FindFields();
}

void TMachine::SetPanel(const TVektor& EndPosition, Extended Length, Extended Width,
                        Extended Thickness) {
  FPanelDim = TVektor{Length, Width, Thickness};
  FEndPosition = EndPosition;
  if (FEndPosition.z < FMinDistZ) FEndPosition.z = FMinDistZ;
  FindFields();
}

void TMachine::FindFields() {
  const Extended length = FPanelDim.x, width = FPanelDim.y;
  TVektor d = NullVektor;
  if (FEdge.EdgeX == 1) d.x = length / 2;
  else if (FEdge.EdgeX == 2) d.x = -length;
  if (FEdge.EdgeY == 1) d.y = width / 2;
  else if (FEdge.EdgeY == 2) d.y = -width;

  std::string text = FEdge.Fields;
  const Integer ex = FDef ? FDef->EdgeX : 1, ey = FDef ? FDef->EdgeY : 1;
  FEdgeOffset = AddVektor(TVektor{FEdge.Pos.x * ex, FEdge.Pos.y * ey, FEdge.Pos.z}, d);

  if (FEdge.Fields.empty()) {
    TFieldDef f[6];
    for (Integer n = 1; n <= 4; ++n) f[n] = FieldOf(n);
    const Extended S = FEdgeOffset.x + FPanelOffset.x;
    const Extended E = S + length;
    Integer first = 1, n = 1;
    if (ex >= 0) {
      while (first < 4 && !(f[first].Name.empty() || f[first].Max.x >= S)) ++first;
      n = first + 1;
      while (n <= 4 && !f[n].Name.empty() && E > f[n].Min.x) ++n;
    } else {
      while (first < 4 && !(f[first].Name.empty() || E >= -f[first].Max.x)) ++first;
      n = first + 1;
      while (n <= 4 && !f[n].Name.empty() && S < -f[n].Min.x) ++n;
    }
    Integer last = n - 1;
    if (f[n - 1].Name.empty()) --last;
    text.clear();
    for (Integer i = first; i <= last; ++i) text += static_cast<char>('0' + i);
  }
  SetFieldsByNumber(text);
}

void TMachine::SetFieldsByNumber(const std::string& Text) {
  if (Text == "0") return;
  std::string r;
  r.reserve(Text.size());
  for (char c : Text) {
    if (c >= '1' && c <= '4') {
      const TFieldDef f = FieldOf(c - '0');
      r += f.Name.empty() ? c : f.Name[0];
    } else {
      r += c;
    }
  }
  FFields = r;
}

// ============================================================ cutting values

Extended TMachine::Speed() {
  const TPlaceRecord& p = FPlace;
  Extended n;
  if (p.Speed > 0) {
    n = p.Speed;
  } else if (std::fabs(p.Diameter) < 0.001L) {
    n = p.MaxSpeed;
  } else {
    n = static_cast<Extended>(Round(p.Schnittspeed * 1000 / (p.Diameter * Pi)));
  }
  if (n < p.MinSpeed) n = p.MinSpeed;
  if (p.MaxSpeed > 0 && n > p.MaxSpeed) n = p.MaxSpeed;
  return n;
}

Extended TMachine::Feed(Extended Percent, Extended SpindleSpeed) {
  const TPlaceRecord& p = FPlace;
  Extended f = std::fabs(Percent) * 0.01L;
  if ((FUseZFeed || Percent < 0) && p.Feed_Z > 0) return f * p.Feed_Z;
  if (p.Feed > 0) {
    f = f * p.Feed;
  } else {
    f = SpindleSpeed * f * p.Schneiden * 0.001L * p.ZahnFeed;
  }
  if (f < p.MinFeed) f = p.MinFeed;
  if (p.MaxFeed > 0 && f > p.MaxFeed) f = p.MaxFeed;
  return f;
}

Extended TMachine::ClampFeed(Extended Feed) {
  Extended x = Feed * 0.001L;
  if (x < FPlace.MinFeed) x = FPlace.MinFeed;
  if (FPlace.MaxFeed > 0 && x > FPlace.MaxFeed) x = FPlace.MaxFeed;
  return x * 1000;
}

Extended TMachine::ThroughDepth(Integer Face) {
  Extended d = 0;
  switch (Face) {
    case 1:
    case 3: d = FPanelDim.x; break;
    case 2:
    case 4: d = FPanelDim.y; break;
    case 0:
    case 5: d = FPanelDim.z; break;
    default: break;
  }
  return d + FCutWidths.z;
}

Extended TMachine::LimitDepth(Extended V) {
  return FPassLimitActive ? std::min(V, FPassLimit) : V;
}

// ============================================================ machine list

TStringList& MachineList() { return Names(); }

TMachine* CurrentMachine() { return Current().get(); }

void RegisterMachine(Integer Number, TMachineClass Class) { Registry()[Number] = Class; }

TMachineClass FindMachineClass(Integer Number) {
  auto it = Registry().find(Number);
  return it == Registry().end() ? nullptr : it->second;
}

TMachineChangeHandle AddMachineChangeHandler(TMachineChangeEvent Handler) {
  const TMachineChangeHandle h = ++LastHandle;
  Handlers().push_back(THandlerEntry{h, std::move(Handler)});
  return h;
}

void RemoveMachineChangeHandler(TMachineChangeHandle Handle) {
  auto& list = Handlers();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [Handle](const THandlerEntry& e) { return e.Handle == Handle; }),
             list.end());
}

std::function<void(TMachine* Machine)> MachineEditHook;

void CallMachineCallback(TMachine* Machine) {
  if (MachineEditHook) MachineEditHook(Machine);
}

TMachinePtr CreateMachine(TMachineClass Class, TMyIniFile& Settings, const std::string& Section) {
  if (!Class) throw Exception("No post-processor class for machine \"" + Section + "\"");
  const std::string kennung = Settings.ReadString(Section, "Kennung", "");
  const std::string cfgName = Settings.ReadString(Section, "CFGNAME", kennung);
  const std::string ncPath = Settings.ReadPath(Section, "NC-PATH", "", BaseDir);
  const std::string ext = Settings.ReadString(Section, "EXT", "");
  const std::string useCfg = Settings.ReadString(Section, "USECFG", "");
  const std::string config = Settings.ReadString(Section, "CONFIG", SystemRec.AktConfig);
  const std::string iniName = Settings.ReadPath(Section, "INI", "", ConfDir);
  const std::string tools = Settings.ReadPath(Section, "TOOLS", SystemRec.AktTools, ConfDir);

  TMachinePtr m(Class().release());
  if (!m) throw Exception("No machine made for \"" + Section + "\"");
  m->Create(kennung, Section, cfgName, ncPath, ext, useCfg, iniName, tools);
  m->LoadConfig(config, true);
  if (TMaschDef* def = m->Definition()) {
    SwapX = def->EdgeX < 0;
    SwapY = def->EdgeY < 0;
  }
  return m;
}

void SelectMachine(const std::string& NameArg) {
  // A copy: the caller may hand the published name, which is cleared below.
  const std::string Name = NameArg;
  TMachinePtr& current = Current();
  if (current && SameText(current->Section(), Name)) {
    // Chosen again after the settings were read anew (a restore): it is the
    // choice kept for when no machine's name is published.
    StoredMachine = current->Section();
    return;
  }

  // Generation jobs on the worker may still write with the current machine:
  // they are stopped and left before it goes, and none starts until the new
  // machine is in place.
  auto hold = std::make_unique<TNcStartHold>();
  StopNcJobs();

  // The names serve the machine being built; the previous machine's names
  // come back when building fails.
  ClearPublishedNames();

  TMachinePtr next;
  if (!Name.empty()) {
    TMyIniFile& ini = ProgramSettings();
    const TMachineClass cls = FindMachineClass(ini.ReadInteger(Name, "POSTPROCESSOR", 0));
    if (cls) {
      try {
        next = CreateMachine(cls, ini, Name);
      } catch (...) {
        PublishNames(current.get());
        TMachine::NotifyChangeHandlers(current.get());
        throw;
      }
    }
  }
  current = std::move(next);  // the previous machine is closed and freed here
  hold.reset();
  PublishNames(current.get());
  // A name that gives no machine (its section or its post-processor number
  // mistyped) is kept like one whose machine fails to build; only an empty
  // name clears the choice.
  if (current || Name.empty()) StoredMachine = SystemRec.AktMasch;
  TMachine::NotifyChangeHandlers(current.get());
}

void ReadMachineList() {
  TMyIniFile& ini = ProgramSettings();
  TStringList& names = Names();
  names.Clear();
  TStringList keys;
  ini.ReadSection("MACHINES", keys);
  const Integer count = ini.ReadInteger("MACHINES", "COUNT", 0);
  if (count > 0) {
    // Only keys of the section can name a machine, so the count never asks
    // for more entries than the section holds.
    const Integer n = std::min<Integer>(count, keys.Count());
    for (Integer i = 1; i <= n; ++i) names.Add(ini.ReadString("MACHINES", "M" + IntToStr(i), ""));
  } else {
    names.AddStrings(keys);
  }
  SelectMachine(SystemRec.AktMasch);
}

void InitMaschine() {
  Registry().clear();
  Names().Clear();
  Handlers().clear();
  Current().reset();
}

void DoneMaschine() {
  Handlers().clear();
  Current().reset();
  Names().Clear();
  Registry().clear();
}

}  // namespace kl
