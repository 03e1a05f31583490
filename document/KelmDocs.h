// The document: one panel program with everything that hangs on it (the root
// item and its tree, display list, selection, undo list, viewport, variables,
// the globals and functions scripts with their two engines, console and cup
// positions), its change events, the evaluation of expression texts and the
// trigger of machine-program generation for the current machine.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>
#include "document/VarSolver.h"
#include "geometry/BaseObjs.h"
#include "geometry/Geobase.h"
#include "machine/Cfgtypes.h"
#include "platform/StringList.h"
#include "platform/Types.h"
#include "script/ScriptExprHint.h"

namespace kl {

class TCanvas;
class TConsolePositioner;
class TDCScripter;
class TDispBase;
class TDispList;
class TItemBase;
class TItemGruppe;
class TItemPanel;
class TItemPlatte;
class TKontur;
class TMachine;
class TNcGenerator;
class TRealWorld;
class TScriptValue;
class TSelectList;
class TUndoBase;
class TUndoGroup;
class TUndoList;
class TKelmDoc;

// ---------------------------------------------------------------------------
// Event types

// Replaces the default view scaling: RW is the viewport, Frame the panel's
// rectangle.
using TCalcScaleEvent = std::function<void(TKelmDoc* Sender, TRealWorld* RW, const TFRect& Frame)>;
// Value true when a generation starts, false when it ends.
using TGenerationEvent = std::function<void(TKelmDoc* Sender, bool Value)>;
// The item to generate instead of the root item.
using TGetGeneratorItem = std::function<TItemBase*(TKelmDoc* Sender)>;
// Used by the job list's hooks.
using TKelmDocEvent = std::function<void(TPersistent* Sender, TKelmDoc* Doc)>;
// Sender is the selection list.
using TSelectedCountEvent = std::function<void(TSelectList* Sender)>;

// ---------------------------------------------------------------------------
// Units and variables

// The user units: lines of a unit name, "=" and its factor (an expression
// text), read from "UNITS.DEF" in the configuration folder at start-up.
// None outside InitKelmDocs..DoneKelmDocs.
extern std::unique_ptr<TStringList> KnownUnits;

// Start-up of the document unit, after the settings and the item registry:
// reads KnownUnits and installs LengUnitChanged as the change handler of
// both length units. Shut-down removes both handlers and frees KnownUnits.
void InitKelmDocs();
void DoneKelmDocs();

// Name to value. Lookup is the list's IndexOf: case-insensitive, first
// match. Each line's object is its value, owned by the list.
class TVariables : public TStringList {
public:
  TVariables() = default;
  TVariables(const TVariables&) = delete;
  TVariables& operator=(const TVariables&) = delete;

  // Overwrites the value of an existing name, else appends the name;
  // returns the entry's index.
  int AddVar(const std::string& Name, Extended Value);
  // IndexOf through a hash index: a recalculation looks up every line's
  // name, which a search through the list would make quadratic.
  int IndexOfVar(const std::string& Name) const { return FIndex.Find(*this, Name); }
  // 0 when the name is absent.
  Extended Value(const std::string& Name) const;
  void SetValue(const std::string& Name, Extended V) { AddVar(Name, V); }
  // Index 0..Count-1, else EListError.
  Extended VarValue(int Index) const;
  void SetVarValue(int Index, Extended V);
  // Takes out the entries from From on that Keep (by place from From) does
  // not hold; the others keep their order. Whether any went.
  bool DeleteVars(int From, const std::vector<bool>& Keep);
  // Every name and value.
  void Clear();

private:
  std::deque<Extended> FValues;  // stable addresses for the lines' objects
  // Values of entries taken out, for the next ones made: a recalculation
  // may make and take out the same names each time.
  std::vector<Extended*> FFree;
  Extended* NewValue(Extended V);
  mutable TLineIndex FIndex{TLineIndex::TKeys::Lines};
};

// The text is a plain number: trailing control characters and blanks and
// leading blanks dropped, the first locale decimal separator read as ".",
// the rest a whole real number.
bool IsPlainNumber(const std::string& Text);
// Replaces the unit Name in S after a number that stands alone ("10 mm",
// "10mm+2") by "*" and Value; elsewhere the name stays, spelled as Name.
std::string SubstituteUnit(const std::string& S, const std::string& Name, const std::string& Value);
// A globals or parameter line cut at "//" and trimmed, split at ":=" or
// else "="; false without either. Name and Text are trimmed.
bool SplitGlobalLine(const std::string& Line, std::string& Name, std::string& Text);

// ---------------------------------------------------------------------------
// Document

// How long a routine of the functions script that a formula calls may run
// before it is stopped.
constexpr Integer kFormulaRoutineSeconds = 5;

// A file name whose extension the document does not know.
class EUnknownFileType : public Exception {
public:
  EUnknownFileType() : Exception("unknown_filetype") {}
};
// [DXF] Type names no loader.
class EDxfLoaderType : public Exception {
public:
  using Exception::Exception;
};

class TKelmDoc : public TPersistent {
public:
  // Creates everything the document owns, loads the globals and the
  // functions script, installs an empty root with a default panel.
  TKelmDoc();
  // Stops a running generation job so that none of its callbacks reaches
  // the document, then frees what it owns.
  ~TKelmDoc() override;
  TKelmDoc(const TKelmDoc&) = delete;
  TKelmDoc& operator=(const TKelmDoc&) = delete;

  std::string ClassName() const override { return "TKelmDoc"; }

  // --- events (each is single-assigned; a holder replaces and restores) ---
  TCalcScaleEvent OnCalcScale;
  TNotifyEvent OnPanelChanged;
  TNotifyEvent OnDisplayChanged;
  TNotifyEvent OnStructureChanged;
  TNotifyEvent OnAktItemChanged;
  TNotifyEvent OnEdItemChanged;
  TNotifyEvent OnNCCodeChanged;
  TSelectedCountEvent OnSelectedCountChanged;
  TNotifyEvent OnUndoChanged;
  TGenerationEvent OnNotifyGeneration;
  TGetGeneratorItem OnGetGeneratorItem;
  TNotifyEvent OnLayersChanged;
  TNotifyEvent OnNCInvalid;
  // The definitions of the variables hold a circle (from a file or a
  // script): told once, with the message naming it.
  std::function<void(TKelmDoc*, const std::string& Message)> OnVariableCircle;
  // A routine of the functions script that a formula called ran longer than
  // kFormulaRoutineSeconds and was stopped: told once per stop, with the
  // message naming it. Formulas calling it then give no number at once,
  // until the functions are set again.
  std::function<void(TKelmDoc*, const std::string& Message)> OnRoutineStopped;

  // --- owned content ---
  TStringList& Globals() { return *FGlobals; }
  const TStringList& Functions() const { return *FFunctions; }
  // Copies the lines, resets the expression engine, gives it the lines as
  // its script and runs the script's main part (also when compiling fails).
  void SetFunctions(const TStringList& Lines);
  // Lines of name, "=" and the evaluated expression text.
  TStringList& VarExprs() { return *FVarExpr; }
  TVariables& Variables() { return *FVariables; }
  TItemPlatte* ItemPlatte() const { return FItemPlatte.get(); }
  // Frees the old tree and installs the new root: its evaluation hook is
  // Evaluate, its item-change hook TreeItemChanged, its panel-change hook
  // RootPanelChanged; the stop number comes from its panel.
  void SetItemPlatte(std::unique_ptr<TItemPlatte> Root);
  // The root's panel item, none without root.
  TItemPanel* ItemPanel() const;
  // Only with a root: replaces the panel item inside an update.
  void SetItemPanel(std::unique_ptr<TItemPanel> Panel);
  // The root's parameter lines, none without root.
  TStringList* Params() const;
  // The program-wide current machine.
  TMachine* Machine() const;
  TDispList& DispList() { return *FDispList; }
  TSelectList& SelectList() { return *FSelectList; }
  // The open undo group's list while a group is open, else the document's.
  TUndoList& UndoList();
  TRealWorld& RealWorld() { return *FRealWorld; }
  TDCScripter& EvalScripter() { return *FEvalScripter; }
  TDCScripter& FuncScripter() { return *FFuncScripter; }
  // The console and cup placement of the document.
  TConsolePositioner* ConsolePositioner() const { return FConsolePositioner.get(); }
  TStringList& SaugerPositionen() { return *FSaugerPositionen; }
  void SetSaugerPositionen(const TStringList& Lines);
  TStringList& SaugerPosProg() { return *FSaugerPosProg; }
  void SetSaugerPosProg(const TStringList& Lines);
  TStringList& TraversenPositionen() { return *FTraversenPositionen; }

  // --- plain values ---
  const std::string& LastNcTextName() const { return FLastNcTextName; }
  void SetLastNcTextName(const std::string& V) { FLastNcTextName = V; }
  // The stored name; else the document's file name, else [System]
  // TempName, each without folder and extension.
  std::string NCFileName() const;
  void SetNCFileName(const std::string& V) { FNCFileName = V; }
  const std::string& AktFile() const { return FAktFile; }
  void SetAktFile(const std::string& V) { FAktFile = V; }
  const std::string& NeededFields() const { return FNeededFields; }
  void SetNeededFields(const std::string& V) { FNeededFields = V; }
  bool CanCopyToNc() const { return FCanCopyToNc; }
  void SetCanCopyToNc(bool V) { FCanCopyToNc = V; }
  Integer PickMode = 0;
  TDispBase* LastDisp = nullptr;
  // The number under which the job list knows the document.
  Integer Tag = 0;

  // --- program state (see the trigger below) ---
  bool Modified() const { return FModified; }
  // True also marks the program invalid.
  void SetModified(bool V);
  bool NcInvalid() const { return FNcInvalid; }
  // True fires the invalid notice; then TriggerGeneration.
  void SetNcInvalid(bool V);
  bool AutoGenerate() const { return FAutoGenerate; }
  // Off stops the running job; on marks the program invalid and triggers.
  void SetAutoGenerate(bool V);
  bool AddBatch() const { return FAddBatch; }
  // Off repaints and triggers.
  void SetAddBatch(bool V);
  bool Generating() const { return FGenerating; }
  // On a change fires OnNotifyGeneration.
  void SetGenerating(bool V);
  bool HasErrors() const { return FHasErrors; }
  // On a change marks the panel item (kind 1, code 1 or 0).
  void SetHasErrors(bool V);
  // The running job, none when none runs. Not owned.
  TNcGenerator* GeneratorJob() const { return FJobAlive.expired() ? nullptr : FJob; }

  // --- current and edited item ---
  TItemBase* AktItem() const { return FAktItem; }
  // Hands an edit over: a running edit ends (posted with [System]
  // PostOnEdItemChange, else cancelled) and continues on the new item.
  void SetAktItem(TItemBase* Item);
  TItemBase* EdItem() const { return FEdItem; }
  // The edited item's remove event fires and its own change hook comes
  // back; the new one's hook is kept and replaced by RealWorldChanged.
  void SetEdItem(TItemBase* Item);

  // --- stop and view ---
  Integer Anschlag() const { return FAnschlag; }
  // Also the panel's stop; then the stop's standard Z offset.
  void SetAnschlag(Integer V);
  // The stop number when the current machine has it; else [Panel]
  // DefEdge when it has that one; else 1.
  Integer ValidAnschlag() const;
  bool PosUseIt() const { return FPosUseIt; }
  // Switching on places the view at the stop.
  void SetPosUseIt(bool V);
  const TVektor& StopPosition() const { return FStopPosition; }
  // A change of more than 0.001 in X or Y moves the view and invalidates
  // the program.
  void SetPosVektor(const TVektor& V);
  // The panel item's flag, else [Panel] UseStandardZOffset.
  bool UseDefOfsZ() const;
  void SetUseDefOfsZ(bool V);
  Integer PosRotate() const { return FPosRotate; }
  // Stores the value and recomputes the view offset.
  void SetPosRotate(Integer V);
  bool PosMirrorX() const { return FPosMirrorX; }
  bool PosMirrorY() const { return FPosMirrorY; }
  // Mirrors the content (or the selection) keeping the edge mode and
  // Modified; switching off mirrors it back.
  void SetPosMirrorX(bool V);
  void SetPosMirrorY(bool V);
  // The root's edge modes, 0 without root.
  Integer PosEdgeX() const;
  Integer PosEdgeY() const;
  Integer PosEdgeZ() const;
  void SetPosEdgeX(Integer V);
  void SetPosEdgeY(Integer V);
  void SetPosEdgeZ(Integer V);
  // The console configuration of the current machine, the axis swaps, then
  // SortTraversen.
  void ReloadMachineData();
  // Matches the panel's consoles to the machine's consoles.
  void SortTraversen();
  // Gives the positioner this panel and its cup demands.
  void AddTraversen(TConsolePositioner* Positioner);
  // Draws the positioner's consoles and cups onto the viewport.
  void DrawTraversen();

  // --- display switches ---
  bool DoDrawOrigin() const { return FDoDrawOrigin; }
  void SetDoDrawOrigin(bool V);
  bool ShowTraverse() const { return FShowTraverse; }
  void SetShowTraverse(bool V);
  bool ShowSaugerPos() const { return FShowSaugerPos; }
  void SetShowSaugerPos(bool V);
  bool ShowSauger() const { return FShowSauger; }
  void SetShowSauger(bool V);
  bool DoDrawAnschlag() const { return FDoDrawAnschlag; }
  void SetDoDrawAnschlag(bool V);
  bool UseUndo() const { return FUseUndo; }
  void SetUseUndo(bool V) { FUseUndo = V; }
  bool Drawing() const { return FDrawing; }

  // --- update counter and events ---
  Integer UpdateCount() const { return FUpdateCount; }
  void BeginUpdate();
  // At the outermost end: PanelChanged, with Modified written back to its
  // value before.
  void EndUpdate();
  void DisplayChanged();
  void StructureChanged();
  void AktItemChanged();
  void EdItemChanged();
  void NCCodeChanged();
  void SelectedCountChanged(TSelectList* Sender);
  void RealWorldChanged();
  void UndoChanged();
  void DoLayersChanged();
  void NotifyNCInvalid();
  // Recomputes the view, variables, display list, console and cup
  // positions; marks the document changed; reports. Held back inside an
  // update and while it runs.
  void PanelChanged();
  void RootPanelChanged(TItemPanel* Panel);
  // An item of the tree changed: it is drawn again.
  void TreeItemChanged(TItemBase* Item);

  // --- view and drawing ---
  // The panel's position in the view and on the machine table.
  TVektor CalcOffset();
  void CalcScale();
  // Draws the display list and the edited item onto the canvas, of the
  // given size in pixels.
  void Draw(TCanvas& Canvas, Integer Width, Integer Height);
  void DrawItemToDispList(TItemBase* Item);
  void DrawItemToRealWorld(TItemBase* Item);
  void RedrawPlatte();
  void RecalcDisplay();
  // Deletes the display objects of the item and, for a group, of its
  // elements.
  void DispDeleteItem(TItemBase* Item);
  // Empties the document without undo; ends unmodified.
  void ClearData();

  // --- items (the parts of the editing operations the document needs) ---
  // The selection takes the item (none clears it); the display list marks.
  void SelectItem(TItemBase* Item);
  // A panel item becomes the panel; any other item gets an undo record and
  // joins the root (which takes ownership). Then drawn, marked changed.
  void AddItem(TItemBase* Item);
  // A new detached item of the registered type with its palette defaults,
  // the document's evaluation hook and the selected layer; it becomes the
  // current and the edited item. Nothing for an unregistered id.
  TItemBase* CreateItem(Integer TypeId);
  // Takes the item out of the selection; an edit of it ends unposted.
  void UnSelectItem(TItemBase* Item);
  // The item under the mouse (its display object) becomes current, or is
  // toggled in the selection.
  void PickItem(TDispBase* DispItem, bool TopLevel, bool AddToSelection);
  void DeleteSelected();
  // The selection's delete callback: unlinks the item with an undo record
  // and frees it, then an emptied parent group the same way.
  void RemoveItem(TItemBase* Item);
  // None, or neither in a group nor found by the root.
  bool IsDetached(TItemBase* Item) const;

  // --- edit cycle ---
  void EditAktItem();
  void PostEdItem();
  void CancelEdItem();
  // The edit becomes a new item; the edited item stays as before.
  void CloneEdItem();

  // --- selection operations ---
  void EnableSelected(bool Value);
  void ChangePriority(Integer Delta);
  void TurnAround(Integer Code);
  void ReverseItem();
  void TurnOrigin();
  // The panel's outline at its place on the table; the caller owns it.
  std::unique_ptr<TKontur> GetAsKontur();
  Integer MaxVersion();
  void Gruppieren();
  void GruppeAufloesen();

  // --- layers ---
  TStringList* Layers() const;
  Integer SelectedLayer() const;
  void SetSelectedLayer(Integer Layer);
  // An empty name becomes "Layer " and the new count; the new index.
  Integer AddLayer(const std::string& Name);
  void MoveSelectedToLayer(Integer Layer);

  // --- undo (each does nothing while undo is off) ---
  void UndoAdd(TItemBase* Item);
  void UndoChg(TItemBase* Item);
  void UndoDel(TItemBase* Item);
  void UndoStruct(TItemBase* Item);
  // Nested brackets: the outermost end pushes the group when it holds a
  // record.
  void UndoStart();
  void UndoEnd();
  void UndoReset();
  // Cancels an edit, else takes the newest step back.
  void Undo();

  // --- loading and saving by file kind (told by the extension) ---
  // Rereads the globals, then replaces the document by the file; raises
  // EUnknownFileType for a kind the document does not know.
  void LoadFromFile(const std::string& FileName);
  // Merges the file into the current panel, as one undo step.
  void InsertFromFile(const std::string& FileName, bool NewGroup);
  // LDF and DXF only; an empty name does nothing.
  void SaveToFile(const std::string& FileName);
  void LoadLDFFile(const std::string& FileName, bool Insert, bool NewGroup);
  void SaveLDFFile(const std::string& FileName);
  void LoadDXFFile(const std::string& FileName, bool Insert, bool NewGroup);
  void SaveDxfFile(const std::string& FileName);
  void LoadWDXFile(const std::string& FileName, bool Insert);
  void LoadKLWFile(const std::string& FileName, bool Insert, bool NewGroup);
  // Recognised kinds that load nothing.
  void LoadPCDFile(const std::string& FileName, bool Insert, bool NewGroup);
  void LoadCNCFile(const std::string& FileName, bool Insert, bool NewGroup);
  void LoadCSVFile(const std::string& FileName, bool Insert, bool NewGroup);
  // LDF and DXF files have a preview.
  static bool CanPreview(const std::string& FileName);
  // The root's comment and parameter lines beside the file, as ".PRM".
  void SavePRMFile(const std::string& FileName);
  // A 640 x 480 picture of the panel beside the file, as ".EMF", in the
  // current view.
  void SaveEMFFile(const std::string& FileName);

  // --- expressions and variables ---
  // The value text of an expression text; never raises ("" on failure).
  std::string Evaluate(const std::string& Text);
  void EvalScripterGetUserVarID(const std::string& VarName, int& VarID);
  void EvalScripterGetUserVar(const std::string& VarName, int VarID, TScriptValue& VarValue);
  void EvalScripterSetUserVar(const std::string& VarName, int VarID, const TScriptValue& VarValue);
  void EvalScripterError(const std::string& Msg, int Line, int Column, bool& Handled);
  // The variable of that name (0 when absent); writing adds it.
  Extended Variable(const std::string& Name) const;
  void SetVariable(const std::string& Name, Extended V);
  // The text stored for the name in the variable-expression list.
  std::string VarExpr(const std::string& Name) const;
  void SetVarExpr(const std::string& Name, const std::string& Text);
  // Globals lines, then DX..OZ of the panel, then the parameter lines, each
  // with the values of the definitions it reads whatever their order. The
  // lines of a circle are left out (their names keep their values) and a
  // panel size in one keeps its stored value; the circle is told once. A
  // line that gives no number sets its name's value text and leaves the
  // variable as it was: it makes none.
  void RecalcVariables();
  // The message naming the circle that the panel size or offset Index
  // (0..5: DX, DY, DZ, OX, OY, OZ) given the formula Text would close;
  // empty when it closes none.
  std::string PanelFormulaCircle(Integer Index, const std::string& Text);
  // The message naming each circle that runs through one of the parameter
  // lines given, with its lines, the globals given standing above them;
  // empty when there is none. A circle of the globals alone is not named:
  // no parameter line mends it.
  std::string LinesCircle(const TStringList& Globals, const TStringList& Params);
  // The globals lines LoadGlobals leaves: the globals file's where it
  // exists, else Current.
  TStringList GlobalsToStand(const TStringList& Current) const;
  // Appends to the parameter lines every variable the panel does not
  // define yet, with three decimals; a name of the globals that stand
  // (GlobalsToStand) gets none.
  void UpdateParams();
  // The rows UpdateParams appends, appended to Lines instead, which stand
  // for the parameter lines: a dialog offers them and leaves the panel's
  // lines as they are until its "OK".
  void AddVariableRows(TStringList& Lines) const;
  // Brings every line with a value of a name that no parameter line gives a
  // value, in order, the first in place of the name's first empty line;
  // names are read as a recalculation reads them.
  void AddParams(const TStringList& Lines);
  void AddComment(const TStringList& Lines);
  // Empties the parameter lines and the variables.
  void ClearParams();
  // Reads the globals file and the functions script when they exist.
  void LoadGlobals();
  // Runs one entry of the user palette: a macro, a file insert or an item.
  void CreateUserItem(const std::string& Entry);

  // --- machine program ---
  // Starts a generation when no update is open, automatic generation is on
  // and the program is invalid.
  void TriggerGeneration();
  // Generates the program for the current machine.
  void GenerateProgram();
  // Asks the running job to stop.
  void StopGenerator();
  // OnGetGeneratorItem's item, else the root item.
  TItemBase* GeneratorItem();
  // The job's callbacks, in the main thread.
  void GenerationDone(TNcGenerator* Job);
  void GeneratorError(Cardinal ObjectId, Integer Kind, Integer Code);
  void ClearErrors();

private:
  // The panel's size or offset 0..5 (DX..OZ).
  TExpDouble* PanelExpression(Integer Index) const;
  // Leaves the variable-expression list as SetVarExpr of a recalculation's
  // lines in turn would, in one go over the list.
  void SetLineExprs(const std::vector<TValueText>& Lines);
  // The solver's way into the document.
  class TSolverHost;
  // While it lives the variables may change; its end gives them back as
  // they were, names and values, so that a check leaves no trace.
  class TVariablesKept {
  public:
    explicit TVariablesKept(TKelmDoc& Doc);
    ~TVariablesKept();
    TVariablesKept(const TVariablesKept&) = delete;
    TVariablesKept& operator=(const TVariablesKept&) = delete;

  private:
    TKelmDoc& FDoc;
    std::vector<std::pair<std::string, Extended>> FSaved;
  };
  // The engine's evaluation with units substituted; "" on any failure.
  std::string EvaluateText(const std::string& T, TScriptExprHint* Hint = nullptr);
  // Evaluate with the engine's hint of where the text was found before.
  std::string EvaluateLine(const std::string& Text, TScriptExprHint* Hint);
  // Gives the functions lines to the expression engine and runs them.
  void LoadFunctionsIntoEngine();
  void BindEngine(TDCScripter& Engine);
  // The entry of the variable Name for an id (0 or more) an engine kept:
  // the id while it still names that variable. After the list was rebuilt
  // behind the engines' backs, Name's entry (added with 0 when absent), and
  // the engines ask their ids again.
  int VarIndex(const std::string& Name, int Id);
  // The variable list was rebuilt: the document's engines ask their ids
  // again.
  void VariablesRebuilt();
  // An evaluation reads the variable Name of the engine's id Id (0 or
  // more): noted where reads are noted; its entry.
  int ReadVariable(const std::string& Name, int Id);
  // A formula that gave no number: every variable its text shows is made
  // with 0 where it has none, and noted as used.
  void MakeVariablesShown(const std::string& Text, TEvalNotes& Notes);
  // The insert's target: a new group added to the panel, else the root.
  TItemGruppe* InsertTarget(bool NewGroup);
  // Drops the job's callbacks and stops it.
  void ReleaseJob();
  void RunMacro(const std::string& Name);
  // Two straight contours on one side at equal length: their groove.
  std::unique_ptr<TItemBase> MakeGroove(TItemBase* K1, TItemBase* K2);
  void PushUndo(std::unique_ptr<TUndoBase> Record);
  // Drops every record, an open group's included, whether undo is on or
  // not: used where the items the records name go.
  void DropUndoRecords();
  // Gone and the items below it are about to be freed: an edit of one of
  // them ends without posting (its form lets go of it), and the current item
  // is forgotten when it is one of them.
  void ForgetItemsIn(TItemBase* Gone);
  void ApplyDefaultOfsZ();
  // The root's edge mode of axis 1..3; on a change the view follows.
  void SetRootEdge(Integer Axis, Integer V);
  // Mirrors with TurnAround (Code) keeping the edge mode of that axis.
  void MirrorKeepingEdge(Integer Code, bool XAxis);
  // Installs Root as SetItemPlatte does and hands the old tree back whole.
  std::unique_ptr<TItemPlatte> SwapItemPlatte(std::unique_ptr<TItemPlatte> Root);
  // PanelChanged's work; AsChange false draws the panel afresh without
  // marking the document changed.
  void ShowPanel(bool AsChange);
  // Runs Load. When it replaces the document (Insert false), the tree, undo
  // list, variables, name and modified flag are set aside first and given
  // back when Load raises, so that a load failing on its way leaves the
  // document as it was.
  void LoadKeeping(bool Insert, const std::function<void()>& Load);
  // Runs Body inside UndoStart/UndoEnd.
  template <class F>
  void InUndoGroup(F&& Body);

  std::unique_ptr<TStringList> FGlobals;
  std::unique_ptr<TStringList> FFunctions;
  std::unique_ptr<TStringList> FVarExpr;
  mutable TLineIndex FVarExprIndex{TLineIndex::TKeys::Names};
  // Where SetLineExprs left each line's name in the list, and the list's
  // change count then: the next recalculation mostly finds them there.
  std::vector<int> FLineExprAt;
  std::uint64_t FLineExprSeen = 0;
  std::unique_ptr<TVariables> FVariables;
  // While set, what an evaluation reads is noted in it.
  TEvalNotes* FNotes = nullptr;
  std::unique_ptr<TSolverHost> FSolverHost;
  std::unique_ptr<TVarSolver> FSolver;
  std::unique_ptr<TItemPlatte> FItemPlatte;
  std::unique_ptr<TDispList> FDispList;
  std::unique_ptr<TSelectList> FSelectList;
  std::unique_ptr<TUndoList> FUndoList;
  std::unique_ptr<TRealWorld> FRealWorld;
  std::unique_ptr<TDCScripter> FEvalScripter;
  std::unique_ptr<TDCScripter> FFuncScripter;
  // Shared only so that this header needs no more than the class name.
  std::shared_ptr<TConsolePositioner> FConsolePositioner;
  std::unique_ptr<TStringList> FSaugerPositionen;
  std::unique_ptr<TStringList> FSaugerPosProg;
  std::unique_ptr<TStringList> FTraversenPositionen;
  TNcGenerator* FJob = nullptr;
  // Expired when the job was freed without finishing (a worker shut down).
  std::weak_ptr<void> FJobAlive;
  std::string FLastNcTextName;
  std::string FNCFileName;
  std::string FAktFile;
  std::string FNeededFields;
  bool FAutoGenerate = false;
  bool FNcInvalid = false;
  bool FModified = false;
  bool FAddBatch = false;
  TItemBase* FAktItem = nullptr;
  TItemBase* FEdItem = nullptr;
  TNotifyEvent FSavedChangeHook;
  bool FFileTaken = false;  // the last load replaced the document
  Integer FAnschlag = 0;
  bool FPosUseIt = false;
  TVektor FStopPosition;
  Integer FPosRotate = 0;
  bool FPosMirrorX = false;
  bool FPosMirrorY = false;
  bool FDoDrawOrigin = false;
  Integer FUpdateCount = 0;
  bool FUseUndo = false;
  bool FHasErrors = false;
  bool FCanCopyToNc = true;
  bool FGenerating = false;
  bool FShowTraverse = true;
  bool FShowSaugerPos = false;
  bool FDoDrawAnschlag = false;
  bool FShowSauger = true;
  bool FDrawing = false;
  bool FInPanelChanged = false;
  std::unique_ptr<TUndoGroup> FUndoGroup;
  Integer FUndoDepth = 0;
};

// One stop of the job list: the stop record, its mirroring, the piece
// counters and the panels placed there.
class TAnschlag {
public:
  explicit TAnschlag(const TEdgeRec& AEdge);
  ~TAnschlag();
  TAnschlag(const TAnschlag&) = delete;
  TAnschlag& operator=(const TAnschlag&) = delete;

  TEdgeRec Edge;
  bool MirrorX = false;
  bool MirrorY = false;
  Integer Anzahl = 0;
  Integer AnzahlGut = 0;
  Integer AnzahlSchlecht = 0;

  Integer PlatteCount() const { return static_cast<Integer>(FPlatte.size()); }
  // Entries beyond the new length are freed, last first; new ones are none.
  void SetPlatteCount(Integer N);
  // 1-based; none below 0 or beyond the count; 0 raises ERangeError.
  TPersistent* Platte(Integer Index) const;
  // Grows the array to Index when needed. The placement owns the entry; the
  // object that was there is handed back to the caller.
  [[nodiscard]] std::unique_ptr<TPersistent> SetPlatte(Integer Index, std::unique_ptr<TPersistent> Obj);
  // The rectangle a panel DX x DY with origin offsets OX, OY occupies at
  // this stop.
  TFRect MakeRect(Extended OX, Extended OY, Extended DX, Extended DY) const;

private:
  std::vector<std::unique_ptr<TPersistent>> FPlatte;
};

// The item's Draw onto a display list or a viewport; none is ignored.
void DrawItemToDispList(TItemBase* Item, TDispList& List);
void DrawItemToRealWorld(TItemBase* Item, TRealWorld& World);

}  // namespace kl
