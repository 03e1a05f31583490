// The current machine: the list of configured machines, the registry of
// post-processor classes by number, the machine-change handlers, and the
// machine-program writer base TMachine whose virtual write operations the
// controller dialects override.
#pragma once
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "geometry/Geobase.h"
#include "geometry/Reflists.h"
#include "machine/Cfgtypes.h"
#include "platform/Classes.h"
#include "platform/StringList.h"
#include "platform/Types.h"

namespace kl {

class TMachine;
class TMaschDef;
class TMyIniFile;
class TNC_Obj;
class TAbstractSimulator;

// Places used together in one step; bit n is place n (0..255).
using TPlaceSet = std::bitset<256>;

// The workpiece values a generation hands to the machine.
class TWorkPieceData : public TPersistent {
public:
  std::string ClassName() const override { return "TWorkPieceData"; }

  Boolean UseFinX = false, UseFinY = false, UseFinZ = false;
  Integer Anschlag = 0;  // reference edge number
  std::string Felder;    // machine fields: digits 1 to 4 or letters
  TVektor Dim;           // length, width, thickness
  TVektor Ofs;           // position on the machine
  TVektor Fin;           // park position after the program

  void SetUseFinX(Boolean V) { UseFinX = V; }
  void SetUseFinY(Boolean V) { UseFinY = V; }
  void SetUseFinZ(Boolean V) { UseFinZ = V; }
  void SetAnschlag(Integer V) { Anschlag = V; }
  void SetFelder(const std::string& V) { Felder = V; }
  void SetDimX(Extended V) { Dim.x = V; }
  void SetDimY(Extended V) { Dim.y = V; }
  void SetDimZ(Extended V) { Dim.z = V; }
  Extended DimX() const { return Dim.x; }
  Extended DimY() const { return Dim.y; }
  Extended DimZ() const { return Dim.z; }
  void SetOfs(const TVektor& V) { Ofs = V; }
  void SetFin(const TVektor& V) { Fin = V; }
  // Face 0..5; other faces raise ERangeError.
  Extended SafetyDist(Integer Face) const;
  void SetSafetyDist(Integer Face, Extended V);

protected:
  void AssignTo(TPersistent* Dest) const override;

private:
  Extended FSafetyDist[6] = {0, 0, 0, 0, 0, 0};
};

// Called by the machine for progress of one generation.
using TMachineProgressEvent = std::function<void(TMachine* Machine, Integer A, Integer B)>;

// The machine-program writer. Machines are made by CreateMachine: the class
// is constructed, then Create initialises it (reading settings through the
// virtual ReadSettings/ReadPriorities of the dialect). Close ends an open
// program before the machine is freed; a TMachinePtr does that by itself.
class TMachine : public TRefNode {
public:
  TMachine();
  ~TMachine() override;
  TMachine(const TMachine&) = delete;
  TMachine& operator=(const TMachine&) = delete;

  std::string ClassName() const override { return "TMachine"; }
  using TRefNode::Create;

  // ---------------------------------------------------------- virtual slots
  virtual TMachine* SetAngle(Extended Degrees);
  virtual void UpdateTransform();
  virtual void UpdatePlaceFrame();
  virtual void SetPanelOffset(const TVektor& Offset);
  virtual void SelectEdge(Integer N);
  virtual void ReadSettings();
  virtual void ReadPriorities();
  virtual std::string MakeOutputName(const std::string& Name);
  virtual TVektor ToMachineCoords(const TVektor& P);
  virtual std::string PlaceList(Integer Head, const TPlaceSet& Places);
  virtual void AddLine(const std::string& Text);
  virtual void AddLines(const TStringList& Lines);
  virtual void AddCupLine(const std::string& Text);
  virtual void AddCupLines(const TStringList& Lines);
  virtual TMachine* SetToolState(Integer Place, Integer Mode, Integer Head, Integer ToolId,
                                 const TPlaceSet& Places);
  virtual bool PlaceHeadAndTool(Integer Place, Integer& Head, Integer& ToolId);
  virtual Extended Speed();
  virtual Extended Feed(Extended Percent, Extended SpindleSpeed);
  virtual Extended SignX(Extended V);
  virtual Extended SignY(Extended V);
  virtual Extended SignZ(Extended V);
  virtual Extended SignXAlt(Extended V);
  virtual Extended SignYAlt(Extended V);
  virtual Extended SignZAlt(Extended V);
  virtual Extended FaceAngle(Integer Face);
  virtual Extended NormaliseC(Extended Angle);
  virtual TVektor SignVektor(const TVektor& V);
  // The initialisation step of the factory, run once the object is whole so
  // that post-processors can override it. USECFG is accepted and not used.
  virtual void Create(const std::string& Kennung, const std::string& Section,
                      const std::string& CfgName, const std::string& NcPath,
                      const std::string& Ext, const std::string& UseCfg, const std::string& IniName,
                      const std::string& Tools);
  virtual void ResetWorkpiece();
  virtual void WorkpieceLoaded();
  virtual std::string FormatInt(Integer V);
  // Every override starts with CheckProgramNumber.
  virtual std::string FormatNumber(Extended V);
  // The magnitude from which a number has no place in a program: 10^12. A
  // double holds 15 significant digits; with the three decimals of the
  // program texts that leaves 12 before the point (the texts themselves
  // keep 15 digits, so 1234567890123.456 would lose its last decimal).
  static constexpr Extended MaxProgramNumber = 1e12L;
  // A number that a program would hold must be finite and below
  // MaxProgramNumber in magnitude: any other raises ENcNumberError, so the
  // generation ends without a program rather than send the machine a word
  // it cannot take (or one in exponent form, which no control reads).
  static void CheckProgramNumber(Extended V);
  // V rounded to the integer that a program word holds, under the same
  // check.
  static Int64 ProgramInteger(Extended V);
  virtual void SetFieldsByNumber(const std::string& Text);
  virtual Extended ClampFeed(Extended Feed);
  virtual Extended RapidTime(Extended Distance);
  virtual Extended DrillChangeTime(const TNC_Obj* A, const TNC_Obj* B);
  virtual Extended HeadChangeTime(const TNC_Obj* A, const TNC_Obj* B);
  virtual Extended ToolChangeTime(const TNC_Obj* A, const TNC_Obj* B);
  // Result codes: 0 motion line, 1 tool change, 2 face, 3 vertical and 4
  // horizontal drilling, 5 move to the last position, others skip the line.
  virtual Integer SimulateLine(TAbstractSimulator& Simulator, const std::string& Line);
  virtual bool NextSpindle(TVektor& Position, Extended& A, Extended& B, Extended& C);
  virtual void FindPlace(Integer HeadToolPlaceNr, Integer ToolId, TPlaceRecord& Rec);
  virtual void FindPlaceOfTool(Integer ToolId, TPlaceRecord& Rec);
  virtual void FindPlaceOfToolEdge(Integer ToolId, Integer Edge, TPlaceRecord& Rec);
  virtual std::string EdgesOfTool(Integer ToolId);
  virtual Integer Priority(Integer Index);
  virtual bool KindKeepsPlace(Integer Kind);
  virtual Extended ThroughDepth(Integer Face);
  virtual Extended LimitDepth(Extended V);
  virtual bool ReservedFlag();
  // Whether the ordering gathers the positions of objects of Obj's class
  // one by one.
  virtual bool IsMinimizedClass(const TNC_Obj& Obj);
  virtual bool IsUndefined(Extended V);
  virtual void AfterWrite();
  virtual void SetOutputFileName(const std::string& Name);
  virtual void AddStopLines(TStringList& Lines, Integer Stop);
  virtual Integer LoadConfig(const std::string& Name, bool Load);
  virtual void Reload();
  virtual void SetPanel(const TVektor& EndPosition, Extended Length, Extended Width,
                        Extended Thickness);
  virtual void FindFields();
  virtual TVektor GetEndPosition();
  virtual void SelectPlace(Integer Place, Integer Face);
  virtual Integer ToolIdOfPlace(Integer Place);
  virtual Integer ToolIdentOfPlace(Integer Place);
  virtual bool SelectPlaceTool(Integer Place, Integer Mode, const TPlaceSet& Places);
  virtual bool IsPlaceFace(Integer Face);
  // C and D are converted in place; Code 0 (true) or the first failed
  // check 5..10. A coordinate that is no number is never in range: one of
  // the box fails its check, one of C or D that is no finite number fails
  // its axis' low check (5..7).
  virtual bool CheckRange(const TVektor& A, const TVektor& B, Extended V1, Extended V2,
                          TVektor& C, TVektor& D, Integer& Code, Extended& Value);
  virtual void OpenOutput(const std::string& Name);
  virtual void EndProgram();
  virtual void BeginProgram(const std::string& Name);
  virtual void WriteApproach(Integer FeedCode, Integer CorrCode, Extended X, Extended Y,
                             Extended Z, Extended Angle, Extended Depth, Integer PassFlag,
                             Integer Place, const TPlaceSet& Places);
  virtual void WriteLinearMove(Integer CorrCode, Integer FeedCode, Extended X, Extended Y,
                               Extended Z, Extended C);
  virtual void WritePathMove(bool Clockwise, Integer Turns, Extended X, Extended Y, Extended Z,
                             Extended C, Extended MX, Extended MY, Extended MZ, Integer CorrCode,
                             Integer FeedCode, Integer Face);
  // Code: 2 no further NC object, 1 another follows, 0 another pass of the
  // same contour follows; MorePasses 1 while further passes follow.
  virtual void WriteRetract(Integer Code, Integer MorePasses, Extended X, Extended Y, Extended Z);
  virtual void WriteEndOfObject(bool Last, Integer MorePasses, Extended X, Extended Y,
                                Extended Z);
  virtual void WriteSingleMove(Extended C);
  virtual void WriteCompound(const TVektor& Start, const TVektor& End, Extended Direction,
                             Extended Slope, Integer FeedCode, Integer FeedCode2, Integer Place,
                             Integer CorrCode, Integer RetractCode, const TPlaceSet& Places);
  virtual void WriteCupPosition(const TVektor& Cup);
  virtual void ReservedHook();
  virtual void AfterWorkpieceSet();
  // Called by the generation once the program file is saved; empty in the
  // base.
  virtual void AfterSaveOutput();

  // ------------------------------------------------------- non-virtual ops
  // Ends an open program; called before the machine is freed.
  void Close();
  // Writes the program lines to the output file (folder created, CR LF
  // lines). The previous file stays until the new one is complete.
  void SaveOutput();

  void SetPlaceData(const TPlaceRecord& Rec) { FPlace = Rec; }
  // The record of place N, as the definition gives it; valid until the
  // next call.
  const TPlaceRecord& PlaceData(Integer N);
  // While it lives, the machine answers PlaceData from records read once:
  // the tool check reads every place for every object, and the definition
  // does not change during a generation.
  class THeldPlaces {
  public:
    explicit THeldPlaces(TMachine* Machine);
    ~THeldPlaces();
    THeldPlaces(const THeldPlaces&) = delete;
    THeldPlaces& operator=(const THeldPlaces&) = delete;

  private:
    TMachine* FMachine = nullptr;
  };
  Integer EdgeModeX() const { return FEdge.EdgeX; }
  Integer EdgeModeY() const { return FEdge.EdgeY; }
  TMachine* SetFace(Integer Face) {
    FFace = Face;
    return this;
  }
  void SetNextTool(Integer Place);
  // Set by a generation while it uses the machine; see TMachineBusy.
  void SetBusy(bool Flag) { FBusy.store(Flag); }
  bool Busy() const { return FBusy.load(); }
  Extended SafetyDist(Integer Face) const;
  void ReportProgress(Integer A, Integer B);
  Integer ScaledFeed(Extended Percent, Extended Feed);
  // Feed (mm/min) of a move that a writer is about to write with the current
  // place's tool, returned as it is. A feed of 0 would leave the tool
  // standing in the material: ENcError naming the tool, so the generation
  // ends without a program.
  Integer CheckedFeed(Integer Feed);
  TVektor ProjectToFace(Integer Face, const TVektor& P) const;
  Integer HeadOfPlace(Integer Place);
  std::string GetPlaceFileName() const;
  void SetWorkPiece(TWorkPieceData* WorkPiece);

  // Setters of one field.
  void SetUseCorrection(bool V) { FUseCorrection = V; }
  void SetStopPending(bool V) { FStopPending = V; }
  void SetCheckLeftRight(bool V) { FCheckLeftRight = V; }
  void SetDirectCorrect(bool V) { FDirectCorrect = V; }
  void SetUsePocketCorrect(bool V) { FUsePocketCorrect = V; }
  void SetUseZFeed(bool V) { FUseZFeed = V; }
  void SetDrillFeed(Extended V) { FDrillFeed = V; }
  void SetLastPos(const TVektor& V) { FLastPos = V; }
  void SetLastX(Extended V) { FLastPos.x = V; }
  void SetLastY(Extended V) { FLastPos.y = V; }
  void SetLastZ(Extended V) { FLastPos.z = V; }
  void SetActivePlace(Integer V) { FActivePlace = V; }
  void SetCanHelix(bool V) { FCanHelix = V; }
  void SetAbsoluteCentre(bool V) { FAbsoluteCentre = V; }
  void SetLastHead(Integer V) { FLastHead = V; }
  void SetLastC(Extended V) { FLastC = V; }
  void SetDrillApproach(Extended V) { FDrillApproach = V; }
  void SetDrillDepth(Extended V) { FDrillDepth = V; }
  void SetCanSimulate(bool V) { FCanSimulate = V; }
  void SetFields(const std::string& V) { FFields = V; }
  void SetContourPart(Integer V) { FContourPart = V; }
  void SetPassLimitActive(bool V) { FPassLimitActive = V; }
  void SetPassLimit(Extended V) { FPassLimit = V; }
  void SetRotationCentre(const TVektor& V) { FRotationCentre = V; }
  void SetRotationAngle(Extended V) { FRotationAngle = V; }
  void SetElementFlag(bool V) { FElementFlag = V; }
  void SetWorkpieceText(const std::string& V) { FWorkpieceText = V; }
  void SetNextPlaceSet(const TPlaceSet& V) { FNextPlaceSet = V; }
  // A limit the dialect sets for its writer; 0 unless a dialect sets it.
  void SetDialectLimit(Integer V) { FDialectLimit = V; }
  Integer DialectLimit() const { return FDialectLimit; }
  void SetProgressCallback(TMachineProgressEvent E) { FOnProgress = std::move(E); }

  // Readers.
  TStringList& ProgramLines() { return *FLines; }
  TStringList& CupLines() { return *FCupLines; }
  TMaschDef* Definition() const { return FDef.get(); }
  const std::string& Section() const { return FSection; }
  bool ElementFlag() const { return FElementFlag; }
  bool CheckLeftRight() const { return FCheckLeftRight; }
  Integer OptimParam() const { return FOptimParam; }
  const TPlaceRecord& PlaceRecord() const { return FPlace; }
  const std::string& Fields() const { return FFields; }
  const std::string& ConfigTitle() const { return FConfigTitle; }
  const TVektor& PanelDim() const { return FPanelDim; }
  Integer ContourPart() const { return FContourPart; }
  bool PassLimitActive() const { return FPassLimitActive; }
  Extended PassLimit() const { return FPassLimit; }
  Extended Undefined() const { return FUndefined; }
  bool UseCorrection() const { return FUseCorrection; }
  bool StopPending() const { return FStopPending; }
  Extended AngleRad() const { return FAngleRad; }
  Extended AngleDeg() const { return FAngleDeg; }
  bool DirectCorrect() const { return FDirectCorrect; }
  bool UsePocketCorrect() const { return FUsePocketCorrect; }
  bool UseZFeed() const { return FUseZFeed; }
  Extended DrillFeed() const { return FDrillFeed; }
  const TVektor& PanelOffset() const { return FPanelOffset; }
  Integer EdgeNr() const { return FEdgeNr; }
  const TEdgeRec& Edge() const { return FEdge; }
  const TVektor& LastPos() const { return FLastPos; }
  Integer ActivePlace() const { return FActivePlace; }
  Extended SafeZ() const { return FSafeZ; }
  // The machine's own settings file, or the program settings file.
  TMyIniFile* SettingsFile() const { return FIni; }
  bool CanHelix() const { return FCanHelix; }
  bool OutputOpen() const { return FOutputOpen; }
  const TVektor& EndPosition() const { return FEndPosition; }
  const TVektor& ToolOffset() const { return FToolOffset; }
  const std::string& ConfigName() const { return FConfigName; }
  bool AbsoluteCentre() const { return FAbsoluteCentre; }
  const std::string& ToolsName() const { return FToolsName; }
  const std::string& Kennung() const { return FKennung; }
  Extended HeadChangeTimeValue() const { return FHeadChangeTime; }
  Extended DrillChangeTimeValue() const { return FDrillChangeTime; }
  Extended ToolChangeTimeValue() const { return FToolChangeTime; }
  Extended RapidSpeed() const { return FRapidSpeed; }
  const std::string& ProgramName() const { return FProgramName; }
  Integer ToolIdMode() const { return FToolIdMode; }
  const std::string& Ext() const { return FExt; }
  const std::string& CfgName() const { return FCfgName; }
  Integer MaxToolsPerStep() const { return FMaxToolsPerStep; }
  Integer NextPlace() const { return FNextPlace; }
  Integer Face() const { return FFace; }
  Integer CurrentPlace() const { return FCurrentPlace; }
  Integer CurrentToolId() const { return FCurrentToolId; }
  Integer CurrentHead() const { return FCurrentHead; }
  Integer LastHead() const { return FLastHead; }
  Extended MinDistZ() const { return FMinDistZ; }
  const std::string& OutputFileName() const { return FOutputFileName; }
  const std::string& NcPath() const { return FNcPath; }
  const TVektor& CutWidths() const { return FCutWidths; }
  const TVektor& EdgeOffset() const { return FEdgeOffset; }
  Extended LastC() const { return FLastC; }
  const TVektor& ReferenceOffset() const { return FRefOffset; }
  Extended DrillApproach() const { return FDrillApproach; }
  Extended DrillDepth() const { return FDrillDepth; }
  Extended PlaceAngle() const { return FPlaceAngle; }
  const TVektor& PlaceFrame() const { return FPlaceFrame; }
  const std::string& WorkpieceText() const { return FWorkpieceText; }
  Extended RotationAngle() const { return FRotationAngle; }
  const TVektor& RotationCentre() const { return FRotationCentre; }
  bool UseFinX() const { return FUseFinX; }
  bool UseFinY() const { return FUseFinY; }
  bool UseFinZ() const { return FUseFinZ; }
  bool CanSimulate() const { return FCanSimulate; }
  TWorkPieceData* WorkPiece() const { return FWorkPiece; }
  const TPlaceSet& NextPlaceSet() const { return FNextPlaceSet; }
  const TPlaceSet& CurrentPlaceSet() const { return FCurrentPlaceSet; }
  Integer NextToolId() const { return FNextToolId; }
  const std::string& NextToolText() const { return FNextToolText; }

  // Tells every machine-change handler, in registration order, of Machine
  // (which may be none).
  static void NotifyChangeHandlers(TMachine* Machine);

protected:
  // Copies the machine's configuration into another machine.
  void AssignTo(TPersistent* Dest) const override;

  // Field of the definition (1..4), empty without a definition.
  TFieldDef FieldOf(Integer N) const;

private:
  std::unique_ptr<TStringList> FLines;
  std::unique_ptr<TStringList> FCupLines;
  std::unique_ptr<TMaschDef> FDef;
  std::string FSection;
  Integer FPriorities[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  bool FElementFlag = false;
  bool FCheckLeftRight = false;
  Integer FOptimParam = 0;
  TPlaceRecord FPlace{};
  std::vector<TPlaceRecord> FHeldPlaces;
  TPlaceRecord FReadPlace{};
  std::string FFields;
  std::string FConfigTitle;
  TVektor FPanelDim;
  Integer FContourPart = 0;
  bool FPassLimitActive = false;
  Extended FPassLimit = 0;
  Extended FUndefined = 999999.9L;
  bool FUseCorrection = false;
  bool FStopPending = false;
  Extended FAngleRad = 0;
  bool FDirectCorrect = false;
  bool FUsePocketCorrect = false;
  bool FUseZFeed = false;
  Extended FDrillFeed = 0;
  TVektor FPanelOffset;
  Integer FEdgeNr = 0;
  TEdgeRec FEdge{};
  TVektor FLastPos;
  Integer FActivePlace = 0;
  Extended FSafeZ = 0;
  TMyIniFile* FIni = nullptr;
  std::unique_ptr<TMyIniFile> FOwnIni;
  bool FCanHelix = false;
  bool FOutputOpen = false;
  TVektor FEndPosition;
  TVektor FToolOffset;
  std::string FConfigName;
  bool FAbsoluteCentre = false;
  std::string FToolsName;
  std::string FKennung;
  Extended FHeadChangeTime = 0, FDrillChangeTime = 0, FRapidSpeed = 0;
  Extended FAngleDeg = 0;
  std::string FProgramName;
  Integer FToolIdMode = 0;
  std::string FExt;
  std::string FCfgName;
  Integer FMaxToolsPerStep = 24;
  Integer FNextPlace = 0;
  Integer FFace = 0;
  Integer FCurrentPlace = 0, FCurrentToolId = 0, FCurrentHead = 0;
  Integer FLastHead = 0;
  std::atomic<bool> FBusy{false};
  Extended FMinDistZ = 0;
  std::string FOutputFileName;
  std::string FNcPath;
  TVektor FCutWidths;
  TVektor FEdgeOffset;
  Extended FLastC = 0;
  TVektor FRefOffset;
  Extended FDrillApproach = 0, FDrillDepth = 0;
  Extended FPlaceAngle = 0;
  TVektor FPlaceFrame;
  std::string FWorkpieceText;
  Extended FRotationAngle = 0;
  TVektor FRotationCentre;
  Extended FSafetyDist[6] = {0, 0, 0, 0, 0, 0};
  bool FUseFinY = false, FUseFinX = false, FUseFinZ = false;
  bool FCanSimulate = false;
  TWorkPieceData* FWorkPiece = nullptr;
  TMachineProgressEvent FOnProgress;
  TPlaceSet FNextPlaceSet, FCurrentPlaceSet;
  Integer FNextToolId = 0;
  std::string FNextToolText;
  Extended FToolChangeTime = 0;
  Integer FDialectLimit = 0;
};

// Sets the machine's busy flag for one generation and clears it however the
// generation ends.
class TMachineBusy {
public:
  explicit TMachineBusy(TMachine* Machine) : FMachine(Machine) {
    if (FMachine) FMachine->SetBusy(true);
  }
  ~TMachineBusy() {
    if (FMachine) FMachine->SetBusy(false);
  }
  TMachineBusy(const TMachineBusy&) = delete;
  TMachineBusy& operator=(const TMachineBusy&) = delete;

private:
  TMachine* FMachine;
};

// Closes a machine before freeing it.
struct TMachineCloser {
  void operator()(TMachine* Machine) const noexcept;
};
using TMachinePtr = std::unique_ptr<TMachine, TMachineCloser>;

// A post-processor class: makes a new, uninitialised machine of the class.
using TMachineClass = std::unique_ptr<TMachine> (*)();

template <class T>
TMachineClass MachineClassOf() {
  return []() -> std::unique_ptr<TMachine> { return std::make_unique<T>(); };
}

// "%d.%d=%f %f", with "*" appended when Flag is set.
std::string FormatCupPositionLine(Integer Console, Integer Cup, Extended A, Extended B, bool Flag);

// ------------------------------------------------------------ machine list

// Section names of the configured machines, in file order.
TStringList& MachineList();
// Rebuilds the machine list from [MACHINES] of the program settings file and
// selects the machine named by the published section name.
void ReadMachineList();
// Makes the named machine current. When building the new machine fails, the
// previous one stays current, the handlers are told of it and the error
// reaches the caller.
void SelectMachine(const std::string& Name);
TMachine* CurrentMachine();

// Builds a machine of the class from a machine section of Settings:
// constructs, initialises, loads its tool-place configuration and sets the
// axis flags.
TMachinePtr CreateMachine(TMachineClass Class, TMyIniFile& Settings, const std::string& Section);

void RegisterMachine(Integer Number, TMachineClass Class);
// The class registered under Number, or none.
TMachineClass FindMachineClass(Integer Number);

// A machine-change handler is told of the machine after every selection and
// reload. Each registration has its own handle; removing the handle removes
// exactly that registration.
using TMachineChangeEvent = std::function<void(TMachine* Machine)>;
using TMachineChangeHandle = std::uint64_t;
TMachineChangeHandle AddMachineChangeHandler(TMachineChangeEvent Handler);
void RemoveMachineChangeHandler(TMachineChangeHandle Handle);

// Installed by the machine-configuration editor; none until then.
extern std::function<void(TMachine* Machine)> MachineEditHook;
// Calls MachineEditHook with the machine when a hook is installed.
void CallMachineCallback(TMachine* Machine);

// Start-up of the machine unit: an empty registry, machine list and handler
// list. Shut-down: the handlers, the current machine, the list and the
// registry are freed, in this order.
void InitMaschine();
void DoneMaschine();

}  // namespace kl
