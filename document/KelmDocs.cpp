#include "document/KelmDocs.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>
#include "platform/FlagScope.h"
#include "document/AlphaCAM.h"
#include "document/KlDxfExport.h"
#include "document/KlDxfImport.h"
#include "geometry/KL_Modules.h"
#include <cmath>
#include "geometry/GlobUtil.h"
#include "geometry/Konturen.h"
#include "geometry/Global.h"
#include "geometry/LengUnits.h"
#include "geometry/Realwrld.h"
#include "items/TypeBase.h"
#include "items/Typedisp.h"
#include "items/Typeitem.h"
#include "items/TypePock.h"
#include "items/TypeSaug.h"
#include "items/UConsoleCups.h"
#include "machine/Cfgtypes.h"
#include "machine/JobThrd.h"
#include "machine/Loadbase.h"
#include "machine/Maschine.h"
#include "machine/NcGenThr.h"
#include "platform/EmfCanvas.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "script/ScriptEngine.h"
#include "script/ScriptParser.h"
#include "script/ScriptValue.h"

namespace kl {

std::unique_ptr<TStringList> KnownUnits;

void InitKelmDocs() {
  KnownUnits = std::make_unique<TStringList>();
  if (!ConfDir.empty()) {
    const std::string Name = MakeAbsolutePath("UNITS.DEF", ConfDir);
    if (FileExists(Name)) KnownUnits->LoadFromFile(ResolvePath(Name));
  }
  MainLengUnit().SetOnChange(LengUnitChanged);
  MmLengUnit().SetOnChange(LengUnitChanged);
}

void DoneKelmDocs() {
  MainLengUnit().SetOnChange(nullptr);
  MmLengUnit().SetOnChange(nullptr);
  KnownUnits.reset();
}

// ---------------------------------------------------------------------------
// TVariables

int TVariables::AddVar(const std::string& Name, Extended Value) {
  int i = IndexOfVar(Name);
  if (i < 0) {
    const std::uint64_t Before = Changes();
    i = AddObject(Name, NewValue(Value));
    FIndex.Added(*this, Before, i);
    return i;
  }
  *static_cast<Extended*>(Objects(i)) = Value;
  return i;
}

Extended TVariables::Value(const std::string& Name) const {
  const int i = IndexOfVar(Name);
  return i < 0 ? 0 : VarValue(i);
}

Extended TVariables::VarValue(int Index) const {
  const void* P = Objects(Index);
  return P ? *static_cast<const Extended*>(P) : 0;
}

void TVariables::SetVarValue(int Index, Extended V) {
  void* P = Objects(Index);
  if (P) {
    *static_cast<Extended*>(P) = V;
    return;
  }
  SetObject(Index, NewValue(V));
}

Extended* TVariables::NewValue(Extended V) {
  Extended* P;
  if (FFree.empty()) {
    P = &FValues.emplace_back();
  } else {
    P = FFree.back();
    FFree.pop_back();
  }
  *P = V;
  return P;
}

bool TVariables::DeleteVars(int From, const std::vector<bool>& Keep) {
  // The kept ones after From are laid down again behind it in one go:
  // taken out one by one from the middle, thousands would each cost a move
  // of the list.
  std::vector<std::pair<std::string, void*>> Kept;
  bool Dropped = false;
  for (int i = From; i < Count(); ++i) {
    if (Keep[static_cast<std::size_t>(i - From)]) {
      Kept.emplace_back(Strings(i), Objects(i));
    } else {
      if (void* P = Objects(i)) FFree.push_back(static_cast<Extended*>(P));
      Dropped = true;
    }
  }
  if (!Dropped) return false;
  while (Count() > From) Delete(Count() - 1);
  for (auto& [Name, Value] : Kept) AddObject(Name, Value);
  return true;
}

void TVariables::Clear() {
  TStringList::Clear();
  FValues.clear();
  FFree.clear();
}

// ---------------------------------------------------------------------------
// Expression helpers

bool IsPlainNumber(const std::string& Text) {
  const std::string T = TrimRight(Text);
  if (T.empty()) return false;
  Extended V;
  return TextToReal(T, V);
}

namespace {

bool IsIdentChar(char C) {
  const unsigned char U = static_cast<unsigned char>(C);
  return std::isalnum(U) || C == '_' || U >= 0x80;
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// The number that ends at Last (an index of S) stands alone: the digits
// and decimal points before it are not the tail of an identifier.
bool NumberStandsAlone(const std::string& S, std::size_t Last) {
  std::size_t I = Last + 1;
  while (I > 0 && (IsDigit(S[I - 1]) || S[I - 1] == '.')) --I;
  return I == 0 || !IsIdentChar(S[I - 1]);
}

}  // namespace

std::string SubstituteUnit(const std::string& Text, const std::string& Name,
                           const std::string& Value) {
  if (Name.empty()) return Trim(Text);
  const std::string S = Text + " ";
  const std::string Lower = LowerCase(S);
  const std::string LowerName = LowerCase(Name);
  std::string R;
  std::size_t From = 0;
  for (;;) {
    const std::size_t P = Lower.find(LowerName, From);
    if (P == std::string::npos) break;
    R.append(S, From, P - From);
    std::string Replacement = Name;
    // The nearest character before the occurrence, over blanks, within the
    // text not consumed yet.
    std::size_t B = P;
    while (B > From && S[B - 1] == ' ') --B;
    const std::size_t End = P + Name.size();
    if (B > From && IsDigit(S[B - 1]) && NumberStandsAlone(S, B - 1)) {
      const bool Ends = End >= S.size();
      const bool Separated = !Ends && std::string(" +-*/()").find(S[End]) != std::string::npos;
      if (Ends || Separated) {
        R += "*";
        if (!Value.empty()) Replacement = Value;
      }
    }
    R += Replacement;
    From = End;
  }
  R.append(S, From, std::string::npos);
  return Trim(R);
}

bool SplitGlobalLine(const std::string& Line, std::string& Name, std::string& Text) {
  std::string L = Line;
  const std::size_t C = L.find("//");
  if (C != std::string::npos) L.erase(C);
  L = Trim(L);
  std::size_t Op = L.find(":=");
  std::size_t Len = 2;
  if (Op == std::string::npos) {
    Op = L.find('=');
    Len = 1;
  }
  if (Op == std::string::npos) return false;
  Name = Trim(L.substr(0, Op));
  Text = Trim(L.substr(Op + Len));
  return true;
}

// ---------------------------------------------------------------------------
// Drawing helpers

void DrawItemToDispList(TItemBase* Item, TDispList& List) {
  if (Item) Item->Draw(TDrawTarget(List));
}

void DrawItemToRealWorld(TItemBase* Item, TRealWorld& World) {
  if (Item) Item->Draw(TDrawTarget(World));
}

namespace {

// Runs Body inside an update of the document; the update is closed also
// when an exception passes.
template <class F>
void InDocUpdate(TKelmDoc& Doc, F&& Body) {
  Doc.BeginUpdate();
  try {
    Body();
  } catch (...) {
    Doc.EndUpdate();
    throw;
  }
  Doc.EndUpdate();
}

bool InTree(TItemBase* Item, TItemBase* Root) {
  for (TItemBase* I = Item; I; I = I->GetParentItem())
    if (I == Root) return true;
  return false;
}

std::string FileTitle(const std::string& Name) { return ChangeFileExt(ExtractFileName(Name), ""); }

// Ends the edit of EdItem telling no one but the item's form, which lets the
// item go; the item gets its own change hook (SavedHook) back. The item, or
// none.
TItemBase* DropEdItem(TItemBase*& EdItem, TNotifyEvent& SavedHook) {
  TItemBase* Old = EdItem;
  if (!Old) return nullptr;
  EdItem = nullptr;
  Old->RemoveIt();
  Old->OnChange = SavedHook;
  SavedHook = nullptr;
  return Old;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

TKelmDoc::TKelmDoc()
    : FGlobals(std::make_unique<TStringList>()),
      FFunctions(std::make_unique<TStringList>()),
      FVarExpr(std::make_unique<TStringList>()),
      FVariables(std::make_unique<TVariables>()),
      FSolverHost(std::make_unique<TSolverHost>(*this)),
      FSolver(std::make_unique<TVarSolver>(*FSolverHost)),
      FDispList(std::make_unique<TDispList>()),
      FSelectList(std::make_unique<TSelectList>()),
      FUndoList(std::make_unique<TUndoList>()),
      FRealWorld(std::make_unique<TRealWorld>(false, true)),
      FEvalScripter(std::make_unique<TDCScripter>()),
      FFuncScripter(std::make_unique<TDCScripter>()),
      FSaugerPositionen(std::make_unique<TStringList>()),
      FSaugerPosProg(std::make_unique<TStringList>()),
      FTraversenPositionen(std::make_unique<TStringList>()) {
  FShowTraverse = true;
  FShowSauger = true;
  FConsolePositioner = std::make_shared<TConsolePositioner>();
  FEvalScripter->SetLanguage("DelphiScript");
  FEvalScripter->SetScopeMask(kScopeExpression);
  BindEngine(*FEvalScripter);
  FEvalScripter->OnError = [this](const std::string& M, int L, int C, bool& H) {
    EvalScripterError(M, L, C, H);
  };
  // A routine that does not end would hold the editor, and every edit not
  // yet saved, for good.
  FEvalScripter->SetRoutineTimeLimit(std::chrono::seconds(kFormulaRoutineSeconds));
  FEvalScripter->OnRoutineStopped = [this](const std::string& Routine) {
    if (OnRoutineStopped)
      OnRoutineStopped(this, Format(TextLookup("routine_stopped"), {Routine, Int64(kFormulaRoutineSeconds)}));
  };
  FFuncScripter->SetLanguage("VBScript");
  FFuncScripter->SetModalRun(true);
  BindEngine(*FFuncScripter);
  FSelectList->OnCountChange = [this](TSelectList* Sender) { SelectedCountChanged(Sender); };
  FSelectList->OnDeleteItem = [this](TItemBase* Item) { RemoveItem(Item); };
  ReloadMachineData();
  LoadGlobals();
  FRealWorld->OnChange = [this](TRealWorld*) { RealWorldChanged(); };
  auto Root = NewItem<TItemPlatte>(nullptr);
  TItemPlatte* R = Root.get();
  SetItemPlatte(std::move(Root));
  R->LoadFromIni("");
  FAktItem = nullptr;
  FAktFile.clear();
  ClearData();
  FCanCopyToNc = true;
}

TKelmDoc::~TKelmDoc() {
  FEvalScripter->Reset();
  // Never ended: nothing is reported or generated from here on.
  BeginUpdate();
  ReleaseJob();
  if (TItemBase* Ed = DropEdItem(FEdItem, FSavedChangeHook)) {
    // A detached item belongs to the edit.
    if (!Ed->ParentList() && Ed != FItemPlatte.get() && Ed != ItemPanel()) delete Ed;
  }
  FAktItem = nullptr;
  if (FItemPlatte) FItemPlatte->SetPanel(nullptr);
  FUndoGroup.reset();
  FUndoList.reset();
  FSelectList.reset();
  FDispList.reset();
  FItemPlatte.reset();
  FRealWorld.reset();
  FVariables.reset();
  FVarExpr.reset();
  FFunctions.reset();
  FGlobals.reset();
  FSaugerPosProg.reset();
  FSaugerPositionen.reset();
  FTraversenPositionen.reset();
  FConsolePositioner.reset();
}

void TKelmDoc::BindEngine(TDCScripter& Engine) {
  Engine.OnGetUserVarID = [this](const std::string& N, int& Id) { EvalScripterGetUserVarID(N, Id); };
  Engine.OnGetUserVar = [this](const std::string& N, int Id, TScriptValue& V) {
    EvalScripterGetUserVar(N, Id, V);
  };
  // Variables hold reals only: the compiled expressions take them without
  // building a script value.
  Engine.OnGetUserNumber = [this](const std::string& N, int Id, TScriptFastNum& V) {
    if (Id < 0) return false;
    V.Kind = TScriptFastNum::Real;
    V.R = FVariables->VarValue(ReadVariable(N, Id));
    return true;
  };
  Engine.OnSetUserVar = [this](const std::string& N, int Id, const TScriptValue& V) {
    EvalScripterSetUserVar(N, Id, V);
  };
}

// ---------------------------------------------------------------------------
// Root item and panel

void TKelmDoc::SetItemPlatte(std::unique_ptr<TItemPlatte> Root) {
  if (FItemPlatte && Root.get() == FItemPlatte.get()) {
    (void)Root.release();
    return;
  }
  (void)SwapItemPlatte(std::move(Root));
}

std::unique_ptr<TItemPlatte> TKelmDoc::SwapItemPlatte(std::unique_ptr<TItemPlatte> Root) {
  TItemPlatte* Old = FItemPlatte.get();
  if (Old) {
    ForgetItemsIn(Old);
    Old->OnItemChanged = nullptr;
    Old->OnPanelChange = nullptr;
    Old->OnEvaluate = nullptr;
  }
  std::unique_ptr<TItemPlatte> Taken = std::exchange(FItemPlatte, std::move(Root));
  // The steps of the old tree have nothing left to act on.
  if (Old) DropUndoRecords();
  if (TItemPlatte* R = FItemPlatte.get()) {
    R->OnEvaluate = [this](const std::string& T) { return Evaluate(T); };
    R->OnItemChanged = [this](TItemBase* Item) { TreeItemChanged(Item); };
    R->OnPanelChange = [this](TItemPanel* P) { RootPanelChanged(P); };
    if (TItemPanel* P = R->Panel()) FAnschlag = P->Anschlag()->Value();
  }
  DoLayersChanged();
  return Taken;
}

TItemPanel* TKelmDoc::ItemPanel() const { return FItemPlatte ? FItemPlatte->Panel() : nullptr; }

void TKelmDoc::SetItemPanel(std::unique_ptr<TItemPanel> Panel) {
  if (!FItemPlatte) return;
  InDocUpdate(*this, [&] {
    if (TItemPanel* Old = ItemPanel(); Old && Old != Panel.get()) ForgetItemsIn(Old);
    FItemPlatte->SetPanel(std::move(Panel));
    PanelChanged();
  });
}

TStringList* TKelmDoc::Params() const { return FItemPlatte ? &FItemPlatte->Params() : nullptr; }

TMachine* TKelmDoc::Machine() const { return CurrentMachine(); }

void TKelmDoc::SetSaugerPositionen(const TStringList& Lines) { FSaugerPositionen->Assign(Lines); }

void TKelmDoc::SetSaugerPosProg(const TStringList& Lines) { FSaugerPosProg->Assign(Lines); }

void TKelmDoc::ClearData() {
  InDocUpdate(*this, [&] {
    const bool SavedUndo = FUseUndo;
    FUseUndo = false;
    try {
      SelectItem(nullptr);
      if (FItemPlatte) {
        // An edit that no current item names ends as well.
        for (const auto& Node : FItemPlatte->Elements().Nodes()) ForgetItemsIn(Node.get());
        FItemPlatte->Clear();
      }
      FDispList->Clear();
      ClearParams();
      // A circle of the next document is told again, also when it is the
      // same file opened again.
      FSolver->ForgetToldCircles();
      SetItemPanel(nullptr);
      FAktFile.clear();
      if (FItemPlatte) {
        auto Panel = NewItem<TItemPanel>(FItemPlatte.get());
        Panel->LoadFromIni("");
        SetItemPanel(std::move(Panel));
      }
    } catch (...) {
      FUseUndo = SavedUndo;
      throw;
    }
    FUseUndo = SavedUndo;
    // Also while undo is off (the editor switches it off for a document it
    // hands back): the records name items that are gone now.
    DropUndoRecords();
    DoLayersChanged();
    StructureChanged();
    DisplayChanged();
  });
  SetModified(false);
}

void TKelmDoc::TreeItemChanged(TItemBase* Item) {
  if (!Item) return;
  if (Item != FEdItem) {
    DispDeleteItem(Item);
    DrawItemToDispList(Item);
    DispDeleteItem(FEdItem);
  }
  DisplayChanged();
}

void TKelmDoc::RootPanelChanged(TItemPanel*) { PanelChanged(); }

// ---------------------------------------------------------------------------
// Update counter and events

void TKelmDoc::BeginUpdate() { ++FUpdateCount; }

void TKelmDoc::EndUpdate() {
  --FUpdateCount;
  if (FUpdateCount != 0) return;
  const bool Was = FModified;
  PanelChanged();
  // Writing back an unchanged value would mark the program invalid a second
  // time and start a second generation for the same change.
  if (FModified != Was) SetModified(Was);
}

void TKelmDoc::DisplayChanged() {
  if (!FDrawing && FUpdateCount == 0 && OnDisplayChanged) OnDisplayChanged(this);
}

void TKelmDoc::StructureChanged() {
  if (OnStructureChanged) OnStructureChanged(this);
}

void TKelmDoc::AktItemChanged() {
  if (OnAktItemChanged) OnAktItemChanged(this);
}

void TKelmDoc::EdItemChanged() {
  if (OnEdItemChanged) OnEdItemChanged(this);
}

void TKelmDoc::NCCodeChanged() {
  if (OnNCCodeChanged) OnNCCodeChanged(this);
}

void TKelmDoc::SelectedCountChanged(TSelectList* Sender) {
  if (OnSelectedCountChanged) OnSelectedCountChanged(Sender);
}

void TKelmDoc::RealWorldChanged() { DisplayChanged(); }

void TKelmDoc::UndoChanged() {
  if (FUseUndo && OnUndoChanged) OnUndoChanged(this);
}

void TKelmDoc::DoLayersChanged() {
  if (OnLayersChanged) OnLayersChanged(this);
}

void TKelmDoc::NotifyNCInvalid() {
  if (FUpdateCount <= 0 && OnNCInvalid) OnNCInvalid(this);
}

void TKelmDoc::PanelChanged() { ShowPanel(true); }

void TKelmDoc::ShowPanel(bool AsChange) {
  if (FUpdateCount > 0 || FInPanelChanged) return;
  TFlagScope Guard(FInPanelChanged);
  // The variables first: a panel size held for a circle must be held
  // before the scale reads it.
  RecalcVariables();
  CalcScale();
  FDispList->Clear();
  FTraversenPositionen->Clear();
  FSaugerPositionen->Clear();
  if (TItemPanel* Panel = ItemPanel()) {
    if (TMachine* M = CurrentMachine()) {
      const Integer N = ValidAnschlag();
      if (TMaschDef* Def = M->Definition(); Def && N >= 1 && N <= Def->EdgeCount()) {
        const TEdgeRec Edge = Def->GetEdge(N);
        Panel->SetPosEdgeX(Edge.EdgeX);
        Panel->SetPosEdgeY(Edge.EdgeY);
      }
    }
    Panel->SetDoDrawOrigin(FDoDrawOrigin ? 1 : 0);
    Panel->Notify();
    FItemPlatte->ShowTraverse = FShowTraverse ? 1 : 0;
    DrawItemToDispList(FItemPlatte.get());
    const TVektor Offset = CalcOffset();
    TStringList Scratch;
    FItemPlatte->AddTraversenPos(Scratch, Offset);
    FTraversenPositionen->Assign(Scratch);
    SortTraversen();
    Scratch.Clear();
    FItemPlatte->AddSaugerPos(Scratch, Offset);
    FSaugerPositionen->Assign(Scratch);
    if (AsChange) SetModified(true);
  } else if (AsChange) {
    SetModified(false);
  }
  if (OnPanelChanged) OnPanelChanged(this);
  DisplayChanged();
}

// ---------------------------------------------------------------------------
// Display switches

void TKelmDoc::SetDoDrawOrigin(bool V) {
  FDoDrawOrigin = V;
  TItemPanel* Panel = ItemPanel();
  if (!Panel) return;
  const bool Was = FModified;
  InDocUpdate(*this, [&] {
    Panel->SetDoDrawOrigin(V ? 1 : 0);
    PanelChanged();
    SetModified(Was);
  });
}

void TKelmDoc::SetShowTraverse(bool V) {
  FShowTraverse = V;
  if (!FItemPlatte) return;
  const bool Was = FModified;
  InDocUpdate(*this, [&] {
    FItemPlatte->ShowTraverse = V ? 1 : 0;
    PanelChanged();
    SetModified(Was);
  });
}

void TKelmDoc::SetShowSaugerPos(bool V) {
  FShowSaugerPos = V;
  if (!FItemPlatte) return;
  const bool Was = FModified;
  InDocUpdate(*this, [&] {
    FItemPlatte->ShowSaugerPos = V ? 1 : 0;
    PanelChanged();
    SetModified(Was);
  });
}

void TKelmDoc::SetShowSauger(bool V) {
  FShowSauger = V;
  if (!FItemPlatte) return;
  const bool Was = FModified;
  InDocUpdate(*this, [&] {
    PanelChanged();
    SetModified(Was);
  });
}

void TKelmDoc::SetDoDrawAnschlag(bool V) {
  if (V == FDoDrawAnschlag) return;
  FDoDrawAnschlag = V;
  DisplayChanged();
}

// ---------------------------------------------------------------------------
// Stop and view

Integer TKelmDoc::ValidAnschlag() const {
  TMachine* M = CurrentMachine();
  TMaschDef* Def = M ? M->Definition() : nullptr;
  // No stop to lie against: callers take 0 for "none".
  if (!Def || Def->EdgeCount() == 0) return 0;
  const Integer Count = Def->EdgeCount();
  TItemPanel* Panel = ItemPanel();
  const Integer N = Panel ? Panel->Anschlag()->Value() : FAnschlag;
  if (N >= 1 && N <= Count) return N;
  if (PanelRec.DefEdge >= 1 && PanelRec.DefEdge <= Count) return PanelRec.DefEdge;
  return 1;
}


void TKelmDoc::SetAnschlag(Integer V) {
  FAnschlag = V;
  if (TItemPanel* Panel = ItemPanel()) Panel->Anschlag()->SetValue(V);
  ApplyDefaultOfsZ();
}

bool TKelmDoc::UseDefOfsZ() const {
  if (TItemPanel* Panel = ItemPanel()) return Panel->UseDefOfsZ() != 0;
  return PanelRec.UseStandardZOffset;
}

void TKelmDoc::SetUseDefOfsZ(bool V) {
  TItemPanel* Panel = ItemPanel();
  if (!Panel) return;
  InDocUpdate(*this, [&] {
    Panel->SetUseDefOfsZ(V ? 1 : 0);
    ApplyDefaultOfsZ();
  });
}

void TKelmDoc::ApplyDefaultOfsZ() {
  TItemPanel* Panel = ItemPanel();
  TMachine* M = CurrentMachine();
  if (!Panel || !Panel->UseDefOfsZ() || !M || !M->Definition()) return;
  const Integer N = ValidAnschlag();
  if (N < 1 || N > M->Definition()->EdgeCount()) return;
  Extended Z = M->Definition()->GetEdge(N).StandardZOffset;
  if (!(Z >= -999)) Z = PanelRec.DefOfsZ;  // also not a number
  Panel->SetOZ(static_cast<Double>(Z));
}

void TKelmDoc::SetPosUseIt(bool V) {
  if (V == FPosUseIt) return;
  FPosUseIt = V;
  if (V) PanelChanged();
}

void TKelmDoc::SetPosVektor(const TVektor& V) {
  if (std::fabs(V.x - FStopPosition.x) < 0.001L && std::fabs(V.y - FStopPosition.y) < 0.001L) return;
  FStopPosition = V;
  FRealWorld->SetWorldOffset(CalcOffset());
  DisplayChanged();
  SetNcInvalid(true);
}

void TKelmDoc::SetPosRotate(Integer V) {
  if (V == FPosRotate) return;
  FPosRotate = V;
  FRealWorld->SetWorldOffset(CalcOffset());
  DisplayChanged();
  SetNcInvalid(true);
}

void TKelmDoc::SetRootEdge(Integer Axis, Integer V) {
  if (!FItemPlatte) return;
  const Integer Old = Axis == 1 ? PosEdgeX() : Axis == 2 ? PosEdgeY() : PosEdgeZ();
  if (V == Old) return;
  if (Axis == 1)
    FItemPlatte->SetPosEdgeX(V);
  else if (Axis == 2)
    FItemPlatte->SetPosEdgeY(V);
  else
    FItemPlatte->SetPosEdgeZ(V);
  FRealWorld->SetWorldOffset(CalcOffset());
  DisplayChanged();
  SetNcInvalid(true);
}

void TKelmDoc::SetPosEdgeX(Integer V) { SetRootEdge(1, V); }
void TKelmDoc::SetPosEdgeY(Integer V) { SetRootEdge(2, V); }
void TKelmDoc::SetPosEdgeZ(Integer V) { SetRootEdge(3, V); }

void TKelmDoc::MirrorKeepingEdge(Integer Code, bool XAxis) {
  // The stop's mirroring is no edit of the program: Modified stays.
  const bool Was = FModified;
  const Integer Edge = XAxis ? PosEdgeX() : PosEdgeY();
  TurnAround(Code);
  if (FItemPlatte) {
    if (XAxis)
      FItemPlatte->SetPosEdgeX(Edge);
    else
      FItemPlatte->SetPosEdgeY(Edge);
  }
  FModified = Was;
  SetNcInvalid(true);
}

void TKelmDoc::SetPosMirrorX(bool V) {
  if (V == FPosMirrorX) return;
  FPosMirrorX = V;
  MirrorKeepingEdge(12, true);
}

void TKelmDoc::SetPosMirrorY(bool V) {
  if (V == FPosMirrorY) return;
  FPosMirrorY = V;
  MirrorKeepingEdge(11, false);
}

void TKelmDoc::ReloadMachineData() {
  TMachine* M = CurrentMachine();
  if (!M) return;
  FConsolePositioner->LoadConfig(MakeAbsolutePath(TraversenName, ConfDir));
  if (TMaschDef* Def = M->Definition()) {
    SwapX = Def->EdgeX < 0;
    SwapY = Def->EdgeY < 0;
  }
  SetNcInvalid(true);
  SortTraversen();
}

void TKelmDoc::SortTraversen() {
  TConsoleConfig& Cfg = FConsolePositioner->Config();
  TMachine* M = CurrentMachine();
  TMaschDef* Def = M ? M->Definition() : nullptr;
  if (Cfg.TableCount() == 0 || Cfg.Count() == 0 || !FItemPlatte || !Def || Def->EdgeCount() == 0)
    return;
  const TVektor T = Cfg.RefPoint;
  const TEdgeRec E = Def->GetEdge(ValidAnschlag());
  Extended X = E.Pos.x - T.x;
  const TVektor S = Vektor(-T.x, -E.Pos.y, 0);
  TStringList Scratch;
  const TVektor Offset = CalcOffset();
  FItemPlatte->AddTraversenPos(Scratch, Offset);
  if (FEdItem && IsDetached(FEdItem)) FEdItem->AddTraversenPos(Scratch, Offset);
  // Sorted by the position as a number: the text order breaks for
  // negative positions.
  std::vector<std::pair<Extended, TItemTraverse*>> Lines;
  // Only the console items list lines, each with itself as the object.
  for (int i = 0; i < Scratch.Count(); ++i)
    if (auto* Tr = static_cast<TItemTraverse*>(Scratch.Objects(i))) {
      Extended V = 0;
      if (!TextToReal(Trim(Scratch[i]), V)) V = 0;
      Lines.emplace_back(V, Tr);
    }
  if (Lines.empty()) return;
  std::stable_sort(Lines.begin(), Lines.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  const Integer Last = Cfg.Count() - 1;
  if (E.EdgeX == 2) {
    Integer n = Last;
    while (n > 0 && Cfg.GetConsole(n)->GetMinPos() > X) --n;
    X = X - FItemPlatte->DX() - FItemPlatte->OX();
    const TVektor XV = Vektor(X, 0, 0);
    for (auto L = Lines.rbegin(); L != Lines.rend(); ++L)
      while (n >= 0)
        if (L->second->SetConsole(Cfg.GetConsole(n--), S, XV)) break;
  } else {
    Integer i = 0;
    while (i < Last && Cfg.GetConsole(i)->GetMaxPos() < X) ++i;
    const TVektor XV = Vektor(X, 0, 0);
    for (auto& L : Lines)
      while (i <= Last)
        if (L.second->SetConsole(Cfg.GetConsole(i++), S, XV)) break;
  }
}

void TKelmDoc::AddTraversen(TConsolePositioner* Positioner) {
  if (!Positioner || Positioner->Config().TableCount() == 0 || !FItemPlatte) return;
  TMachine* M = CurrentMachine();
  TMaschDef* Def = M ? M->Definition() : nullptr;
  if (!Def || Def->EdgeCount() == 0) return;
  const TVektor T = Positioner->Config().RefPoint;
  // A stop the machine does not have falls back like ValidAnschlag.
  Integer N = FAnschlag != 0 ? FAnschlag : PanelRec.DefEdge;
  if (N < 1 || N > Def->EdgeCount()) N = PanelRec.DefEdge;
  if (N < 1 || N > Def->EdgeCount()) N = 1;
  const TEdgeRec E = Def->GetEdge(N);
  auto Edge = std::make_unique<TTableEdge>();
  Edge->OriginX = static_cast<Double>(E.Pos.x - T.x);
  Edge->OriginY = static_cast<Double>(E.Pos.y - T.y);
  Edge->MirrorX = E.EdgeX == 2;
  Edge->MirrorY = E.EdgeY == 2;
  TTableEdge* TE = Positioner->AddTableEdge(std::move(Edge));
  auto Panel = std::make_unique<TWorkPanel>();
  Panel->Number = Tag;
  Panel->DX = FItemPlatte->DX();
  Panel->DY = FItemPlatte->DY();
  Panel->OriginX = FItemPlatte->OX();
  Panel->OriginY = FItemPlatte->OY();
  Panel->TableEdge = TE;
  TWorkPanel* WP = Positioner->AddWorkPanel(std::move(Panel));
  if (FSaugerPositionen->Count() == 0) {
    Positioner->AddDefaultCupPositions(WP);
    return;
  }
  for (int i = 0; i < FSaugerPositionen->Count(); ++i) {
    Integer Id = 0;
    Double x = 0, y = 0, c = 0, d = 0;
    if (!ParseIdRect((*FSaugerPositionen)[i], Id, x, y, c, d)) continue;
    auto Cup = std::make_unique<TCupPosObj>(WP, Id, x, y, Positioner->GetCupDef());
    if (Cup->State == 1 || Cup->State == 2) Positioner->AddCupPos(std::move(Cup));
  }
}

void TKelmDoc::DrawTraversen() {
  TConsolePositioner& P = *FConsolePositioner;
  if (P.CupPosList().GetCount() == 0 || P.WorkPanelCount() == 0) return;
  TConsoleConfig& Cfg = P.Config();
  const TVektor T = Cfg.RefPoint;
  const TVektor Min = P.GetWorkPanel(0)->GetMinCorner();
  for (Integer i = 0; i < Cfg.Count(); ++i) {
    TConsole* C = Cfg.GetConsole(i);
    if (C->Kontur()) {
      TKontur K;
      K.AppendKontur(*C->Kontur());
      K.MoveDelta(Vektor(C->Position - Min.x - T.x, -Min.y - T.y, -Min.z - T.z));
      K.Draw(*FRealWorld);
    }
    for (Integer j = 0; j < Cfg.GetCupCount(i); ++j) {
      TCup* Cup = Cfg.GetCup(i, j);
      if (!Cup->Kontur()) continue;
      TKontur K;
      K.AppendKontur(*Cup->Kontur());
      K.MoveDelta(Vektor(Cup->GetConsolePos(), Cup->Position, 0));
      K.Draw(*FRealWorld);
    }
  }
}

// ---------------------------------------------------------------------------
// A stop of the job list

TAnschlag::TAnschlag(const TEdgeRec& AEdge) : Edge(AEdge), MirrorX(AEdge.MirrorX), MirrorY(AEdge.MirrorY) {
  FPlatte.resize(1);
}

// No persistent base: script handles to it learn here that it is gone.
TAnschlag::~TAnschlag() {
  SetPlatteCount(0);
  NotifyObjectDestroyed(this);
}

void TAnschlag::SetPlatteCount(Integer N) {
  if (N < 0) N = 0;
  while (static_cast<Integer>(FPlatte.size()) > N) FPlatte.pop_back();
  FPlatte.resize(static_cast<std::size_t>(N));
}

TPersistent* TAnschlag::Platte(Integer Index) const {
  if (Index == 0) throw ERangeError();
  if (Index < 0 || Index > PlatteCount()) return nullptr;
  return FPlatte[static_cast<std::size_t>(Index - 1)].get();
}

std::unique_ptr<TPersistent> TAnschlag::SetPlatte(Integer Index, std::unique_ptr<TPersistent> Obj) {
  if (Index <= 0) throw ERangeError();
  if (Index > PlatteCount()) SetPlatteCount(Index);
  std::unique_ptr<TPersistent> Old = std::move(FPlatte[static_cast<std::size_t>(Index - 1)]);
  FPlatte[static_cast<std::size_t>(Index - 1)] = std::move(Obj);
  return Old;
}

TFRect TAnschlag::MakeRect(Extended OX, Extended OY, Extended DX, Extended DY) const {
  const TVektor& P = Edge.Pos;
  Extended X = P.x, Y = P.y;
  switch (Edge.EdgeX) {
    case 0: X = P.x + OX; break;
    case 1: X = P.x - (OX + DX) / 2; break;
    case 2: X = P.x - (OX + DX); break;
    default: break;
  }
  switch (Edge.EdgeY) {
    case 0: Y = P.y + OY; break;
    case 1: Y = P.y - (OY + DY) / 2; break;
    case 2: Y = P.y - (OY + DY); break;
    default: break;
  }
  TFRect R;
  R.Min = Vektor(X, Y, P.z);
  R.Max = Vektor(X + DX, Y + DY, P.z);
  return R;
}

Integer TKelmDoc::PosEdgeX() const { return FItemPlatte ? FItemPlatte->GetPosEdgeX() : 0; }
Integer TKelmDoc::PosEdgeY() const { return FItemPlatte ? FItemPlatte->GetPosEdgeY() : 0; }
Integer TKelmDoc::PosEdgeZ() const { return FItemPlatte ? FItemPlatte->GetPosEdgeZ() : 0; }

TVektor TKelmDoc::CalcOffset() {
  if (!FPosUseIt) return DefPanelPos;
  const TVektor& P = FStopPosition;
  TVektor R = P;
  if (!FItemPlatte) return R;
  const Extended DX = FItemPlatte->DX(), DY = FItemPlatte->DY();
  const Extended OX = FItemPlatte->OX(), OY = FItemPlatte->OY();
  switch (FItemPlatte->GetPosEdgeX()) {
    case 0: R.x = P.x + OX; break;
    case 1: R.x = P.x + DX / 2; break;
    case 2: R.x = P.x - OX - DX; break;
    default: break;
  }
  switch (FItemPlatte->GetPosEdgeY()) {
    case 0: R.y = P.y + OY; break;
    case 1: R.y = P.y - DY / 2; break;
    case 2: R.y = P.y - OY - DY; break;
    default: break;
  }
  R.z = P.z;
  return R;
}

void TKelmDoc::CalcScale() {
  if (!ItemPanel()) return;
  const TVektor O = CalcOffset();
  FRealWorld->SetWorldOffset(O);
  const TFRect R = MakeFRect(
      O, Vektor(O.x + FItemPlatte->DX(), O.y + FItemPlatte->DY(), O.z + FItemPlatte->DZ()));
  if (OnCalcScale) {
    OnCalcScale(this, FRealWorld.get(), R);
    return;
  }
  const TVektor A = ViewProjection(Vektor(R.Max.x, R.Min.y, R.Max.z));
  const TVektor B = ViewProjection(Vektor(R.Min.x, R.Max.y, R.Min.z));
  TFRect View = MakeFRect(A, B);
  // A scaling of 0 or less would divide by zero: the view then shows the
  // panel box itself.
  const Integer Scaling = SystemRec.Scaling > 0 ? SystemRec.Scaling : 100;
  ScaleFRect(View, 100.0L / Scaling);
  FRealWorld->SetWorldLimits(View);
  FRealWorld->ZoomAll();
}

void TKelmDoc::Draw(TCanvas& Canvas, Integer Width, Integer Height) {
  TFlagScope Guard(FDrawing);
  // Canvas lives only for this drawing (a paint event's): the viewport gets
  // its own canvas back, or it would reach a canvas that is gone when it
  // next recomputes. A new screen size gave the back buffer a new canvas;
  // the saved one went with the old picture.
  struct TCanvasScope {
    TRealWorld& World;
    TCanvas* Saved;
    Integer Width, Height;
    ~TCanvasScope() {
      if (World.ScreenWidth() == Width && World.ScreenHeight() == Height) World.SetCanvas(Saved);
      else World.SetCanvas(World.BackBuffer() ? World.BackBuffer()->Canvas() : nullptr);
    }
  } Scope{*FRealWorld, FRealWorld->Canvas(), FRealWorld->ScreenWidth(), FRealWorld->ScreenHeight()};
  FRealWorld->SetCanvas(&Canvas);
  FRealWorld->SetScreenSize(Width, Height);
  FDispList->Draw(*FRealWorld);
  DrawItemToRealWorld(FEdItem);
}

void TKelmDoc::DrawItemToDispList(TItemBase* Item) { kl::DrawItemToDispList(Item, *FDispList); }

void TKelmDoc::DrawItemToRealWorld(TItemBase* Item) { kl::DrawItemToRealWorld(Item, *FRealWorld); }

void TKelmDoc::RedrawPlatte() {
  FDispList->Clear();
  DrawItemToDispList(FItemPlatte.get());
}

void TKelmDoc::RecalcDisplay() {
  RecalcVariables();
  if (!ItemPanel()) return;
  RedrawPlatte();
  DispDeleteItem(FEdItem);
  DisplayChanged();
}

void TKelmDoc::DispDeleteItem(TItemBase* Item) {
  if (!Item) return;
  FDispList->DeleteItem(Item);
  if (auto* G = dynamic_cast<TItemGruppe*>(Item))
    for (const auto& E : G->Elements().Nodes()) DispDeleteItem(E.get());
}

// ---------------------------------------------------------------------------
// Items

void TKelmDoc::ForgetItemsIn(TItemBase* Gone) {
  if (FEdItem && InTree(FEdItem, Gone)) SetEdItem(nullptr);
  if (FAktItem && InTree(FAktItem, Gone)) FAktItem = nullptr;
}

void TKelmDoc::SetEdItem(TItemBase* Item) {
  const bool Traverse = dynamic_cast<TItemTraverse*>(FEdItem) || dynamic_cast<TItemTraverse*>(Item);
  DropEdItem(FEdItem, FSavedChangeHook);
  FEdItem = Item;
  if (Item) {
    FSavedChangeHook = Item->OnChange;
    Item->OnChange = [this](TPersistent*) { RealWorldChanged(); };
  }
  if (Traverse) SortTraversen();
  EdItemChanged();
}

// ---------------------------------------------------------------------------
// Editing operations

template <class F>
void TKelmDoc::InUndoGroup(F&& Body) {
  UndoStart();
  try {
    Body();
  } catch (...) {
    UndoEnd();
    throw;
  }
  UndoEnd();
}

bool TKelmDoc::IsDetached(TItemBase* Item) const {
  if (!Item) return true;
  if (Item == FItemPlatte.get() || Item->GetParentItem()) return false;
  // The panel item hangs on the root without a list.
  if (FItemPlatte && Item == FItemPlatte->Panel()) return false;
  return !(FItemPlatte && FItemPlatte->Search(Item));
}

void TKelmDoc::SetAktItem(TItemBase* Item) {
  if (Item == FAktItem) return;
  TItemBase* Old = FAktItem;
  const bool Editing = FEdItem != nullptr;
  FAktItem = nullptr;
  if (!Editing) {
    UnSelectItem(Old);
  } else if (IsDetached(FEdItem)) {
    UnSelectItem(Old);
    CancelEdItem();
  } else {
    if (SystemRec.PostOnEdItemChange)
      PostEdItem();
    else
      CancelEdItem();
    UnSelectItem(Old);
  }
  FAktItem = Item;
  if (Item) {
    SelectItem(Item);
    if (Editing) EditAktItem();
  }
  AktItemChanged();
  DisplayChanged();
}

void TKelmDoc::SelectItem(TItemBase* Item) {
  if (Item) {
    FSelectList->SelectItem(Item);
    if (FSelectList->Count() == 1) SetAktItem(Item);
  } else {
    FSelectList->ClearSelection();
    SetAktItem(nullptr);
  }
  FDispList->SelectItem(Item);
  DisplayChanged();
}

void TKelmDoc::UnSelectItem(TItemBase* Item) {
  if (Item) {
    FSelectList->UnSelectItem(Item);
    if (Item == FEdItem) {
      const bool Detached = IsDetached(Item);
      SetEdItem(nullptr);
      if (FAktItem == Item) FAktItem = nullptr;
      if (Detached) {
        FDispList->SelectItem(Item);
        DisplayChanged();
        delete Item;
        return;
      }
      Item->RestoreParams();
      DrawItemToDispList(Item);
    }
  } else {
    FSelectList->ClearSelection();
  }
  FDispList->SelectItem(Item);
  DisplayChanged();
}

void TKelmDoc::PickItem(TDispBase* DispItem, bool TopLevel, bool AddToSelection) {
  auto* D = dynamic_cast<TDispItem*>(DispItem);
  TItemBase* Item = D ? D->ParentItem() : nullptr;
  if (!Item || Item == ItemPanel()) {
    if (!AddToSelection) SelectItem(nullptr);
    return;
  }
  if (TopLevel || AddToSelection)
    while (Item->GetParentItem() && Item->GetParentItem() != FItemPlatte.get())
      Item = Item->GetParentItem();
  if (!AddToSelection) {
    SetAktItem(Item);
    return;
  }
  // An edit ends as a change of the current item ends it, so that nothing
  // of it is kept unrecorded.
  if (FEdItem) {
    if (SystemRec.PostOnEdItemChange && !IsDetached(FEdItem))
      PostEdItem();
    else
      CancelEdItem();
  }
  FAktItem = nullptr;
  if (Item->Selected())
    UnSelectItem(Item);
  else
    SelectItem(Item);
}

void TKelmDoc::AddItem(TItemBase* Item) {
  if (!Item) return;
  // Adding the edited item posts it: its edit ends here, as in PostEdItem,
  // or an undo of the addition would free the item the edit still holds.
  if (Item == FEdItem) {
    SetEdItem(nullptr);
    if (FAktItem) SetAktItem(nullptr);
  }
  if (auto* P = dynamic_cast<TItemPanel*>(Item)) {
    if (TItemList* L = P->ParentList()) (void)L->DeleteItem(P).release();
    SetItemPanel(std::unique_ptr<TItemPanel>(P));
  } else {
    if (!FItemPlatte) {
      delete Item;
      return;
    }
    UndoAdd(Item);
    FItemPlatte->AddElement(Item);
  }
  DrawItemToDispList(Item);
  SetModified(true);
  StructureChanged();
  DisplayChanged();
}

TItemBase* TKelmDoc::CreateItem(Integer TypeId) {
  if (!ItemRegistry || !FItemPlatte) return nullptr;
  std::unique_ptr<TItemBase> Item = ItemRegistry->Id2Item(TypeId, FItemPlatte.get(), "");
  if (!Item) return nullptr;
  TItemBase* Raw = Item.release();  // detached: the edit holds it until posted
  Raw->OnEvaluate = [this](const std::string& T) { return Evaluate(T); };
  Raw->SetLayer(FItemPlatte->SelectedLayer());
  SetAktItem(Raw);
  SetEdItem(Raw);
  DisplayChanged();
  return Raw;
}

void TKelmDoc::DeleteSelected() {
  InUndoGroup([&] { FSelectList->DeleteSelected(); });
  SetAktItem(nullptr);
  SetModified(true);
  StructureChanged();
  DisplayChanged();
  SortTraversen();
}

void TKelmDoc::RemoveItem(TItemBase* Item) {
  if (!Item || Item == FItemPlatte.get()) return;
  DispDeleteItem(Item);
  auto* Parent = dynamic_cast<TItemGruppe*>(Item->GetParentItem());
  if (!Parent) return;
  UndoDel(Item);
  // "Objekt löschen" is offered while the form of a selected item is open.
  ForgetItemsIn(Item);
  std::unique_ptr<TItemBase> Gone = Parent->DeleteElement(Item);
  Gone.reset();
  if (Parent->DeleteIfEmpty()) RemoveItem(Parent);
}

void TKelmDoc::EditAktItem() {
  if (!FAktItem || FAktItem == FEdItem) return;
  // The snapshot first: an item whose parameters cannot be written is not
  // taken into editing.
  FAktItem->SaveParams();
  DispDeleteItem(FAktItem);
  SetEdItem(FAktItem);
  DisplayChanged();
}

namespace {

void TakeEndPoint(TItemBase* Item) {
  if (!Item || !LastEndPoint) return;
  if (TPointRef* P = Item->GetPEnd()) LastEndPoint->Assign(P);
}

}  // namespace

void TKelmDoc::PostEdItem() {
  TItemBase* Item = FEdItem;
  if (!Item) return;
  if (IsDetached(Item)) {
    SetEdItem(nullptr);
    AddItem(Item);
    SystemRec.AktPriority += SystemRec.IncPriority;
  } else {
    UndoChg(Item);
    SetEdItem(nullptr);
    DrawItemToDispList(Item);
    SetModified(true);
  }
  TakeEndPoint(Item);
  if (FAktItem) SetAktItem(nullptr);
  SortTraversen();
}

void TKelmDoc::CancelEdItem() {
  TItemBase* Item = FEdItem;
  if (!Item) return;
  const bool Detached = IsDetached(Item);
  SetEdItem(nullptr);
  if (FAktItem) SetAktItem(nullptr);
  DispDeleteItem(Item);
  if (Detached) {
    FSelectList->UnSelectItem(Item);
    delete Item;
  } else {
    Item->RestoreParams();
    DrawItemToDispList(Item);
    StructureChanged();
  }
  SortTraversen();
}

void TKelmDoc::CloneEdItem() {
  TItemBase* Item = FEdItem;
  if (!Item) return;
  TItemBase* New = Item;
  if (!IsDetached(Item)) {
    New = CloneItem(Item).release();
    New->OnEvaluate = [this](const std::string& T) { return Evaluate(T); };
    Item->RestoreParams();
    DispDeleteItem(Item);
    DrawItemToDispList(Item);
  }
  SetEdItem(nullptr);
  if (FAktItem) SetAktItem(nullptr);
  AddItem(New);
  TakeEndPoint(New);
  SortTraversen();
}

void TKelmDoc::EnableSelected(bool Value) {
  InUndoGroup([&] { FSelectList->EnableSelected(Value); });
  SetModified(true);
  StructureChanged();
  DisplayChanged();
}

void TKelmDoc::ChangePriority(Integer Delta) {
  const bool Any = FSelectList->Count() > 0;
  FSelectList->ChangePriority(Delta);
  if (Delta != 0 && Any) SetModified(true);
}

void TKelmDoc::TurnAround(Integer Code) {
  if (FEdItem || !FItemPlatte) return;
  InDocUpdate(*this, [&] {
    if (FSelectList->Count() == 0)
      FItemPlatte->TurnAround(Code);
    else
      FSelectList->TurnAround(Code);
    PanelChanged();
    SetModified(true);
  });
}

void TKelmDoc::ReverseItem() {
  if (!FAktItem || FAktItem == FEdItem) return;
  FAktItem->Swap();
  FAktItem->ItemChanged(FAktItem);
  SetModified(true);
}

void TKelmDoc::TurnOrigin() {
  if (!FItemPlatte) return;
  FItemPlatte->TurnOrigin();
  PanelChanged();
}

std::unique_ptr<TKontur> TKelmDoc::GetAsKontur() {
  auto K = std::make_unique<TKontur>();
  if (!FItemPlatte) return K;
  FItemPlatte->Draw(TDrawTarget(*K));
  const TVektor O = CalcOffset();
  K->MoveDelta(Vektor(O.x, O.y, FItemPlatte->OZ() + FItemPlatte->DZ()));
  return K;
}

Integer TKelmDoc::MaxVersion() {
  Integer V = 0;
  if (FItemPlatte) FItemPlatte->FindMaxVersion(V);
  if (FEdItem) {
    Integer E = 0;
    FEdItem->FindMaxVersion(E);
    V = std::max(V, E);
  }
  return V;
}

std::unique_ptr<TItemBase> TKelmDoc::MakeGroove(TItemBase* A, TItemBase* B) {
  auto* K1 = dynamic_cast<TItemKontur*>(A);
  auto* K2 = dynamic_cast<TItemKontur*>(B);
  if (!K1 || !K2 || K1->Side() != K2->Side() || !K1->IsGroovable() || !K2->IsGroovable())
    return nullptr;
  TItemBase* L1 = K1->First();
  TItemBase* L2 = K2->First();
  if (!L1 || !L2) return nullptr;
  const TVektor p = L1->GetPStart()->Ref(), q = L1->GetPEnd()->Ref();
  const TVektor r = L2->GetPStart()->Ref(), s = L2->GetPEnd()->Ref();
  auto Dist = [](const TVektor& U, const TVektor& W) { return std::hypot(U.x - W.x, U.y - W.y); };
  if (std::fabs(Dist(q, s) - Dist(p, r)) >= 0.001) return nullptr;
  auto Nut = NewItem<TItemNut>(FItemPlatte.get());
  Nut->OnEvaluate = [this](const std::string& T) { return Evaluate(T); };
  Nut->SetSide(K1->Side());
  // The groove lies at the depth of the first contour's start point.
  Nut->P0()->Assign(L1->GetPStart());
  Nut->P1()->Assign(L1->GetPEnd());
  Nut->P0()->PosZ()->Assign(K1->StartRef()->PosZ());
  Nut->P1()->PosZ()->Assign(K1->StartRef()->PosZ());
  Nut->Width()->SetValue(std::min(Dist(q, r), Dist(p, r)));
  // r lies on the right of p->q when it is nearer to p - n than to p + n,
  // n the left normal scaled to |p r|.
  const Extended Len = Dist(p, q);
  const Extended Scale = Len > 0 ? Dist(p, r) / Len : 0;
  const TVektor n = Vektor(-(q.y - p.y) * Scale, (q.x - p.x) * Scale, 0);
  const Extended ToRight = Dist(r, Vektor(p.x - n.x, p.y - n.y, 0));
  const Extended ToLeft = Dist(r, Vektor(p.x + n.x, p.y + n.y, 0));
  Nut->Correct()->SetValue(ToRight < ToLeft ? 2 : 1);
  Nut->Option()->SetValue(0);
  Nut->CorrP0()->SetValue(0);
  Nut->CorrP1()->SetValue(0);
  return Nut;
}

void TKelmDoc::Gruppieren() {
  if (!FItemPlatte || FSelectList->Count() == 0) return;
  std::vector<TItemBase*> Sel = FSelectList->Items();
  if (Sel.empty()) return;
  if (Sel.size() == 2) {
    if (std::unique_ptr<TItemBase> Groove = MakeGroove(Sel[0], Sel[1])) {
      DeleteSelected();
      AddItem(Groove.release());
      return;
    }
  }
  TItemGruppe* T = nullptr;
  InUndoGroup([&] {
    TItemKontur* K = nullptr;
    bool AnyElement = false;
    for (TItemBase* S : Sel) {
      if (!K) K = dynamic_cast<TItemKontur*>(S);
      if (dynamic_cast<TItemKonturElement*>(S)) AnyElement = true;
    }
    std::unique_ptr<TItemGruppe> Made;
    if (AnyElement && K) {
      T = K;
    } else if (AnyElement) {
      auto NewK = NewItem<TItemKontur>(FItemPlatte.get());
      NewK->LoadFromIni("");
      NewK->SetFloating(1);
      Made = std::move(NewK);
    } else {
      Made = NewItem<TItemGruppe>(FItemPlatte.get());
      Made->LoadFromIni("");
    }
    if (Made) {
      Made->OnEvaluate = [this](const std::string& Tx) { return Evaluate(Tx); };
      T = Made.get();
    }
    auto BothKontur = [&](TItemBase* X) {
      return dynamic_cast<TItemKontur*>(X) && dynamic_cast<TItemKontur*>(T);
    };
    TItemBase* F = Sel.front();
    auto* FParent = dynamic_cast<TItemGruppe*>(F->GetParentItem());
    if (F != T && !BothKontur(F) && FParent && FParent != T->GetParentItem()) {
      if (Made) {
        UndoAdd(T);
        FParent->AddElement(Made.release());
      } else {
        UndoStruct(T);
        FParent->AddElement(T);
      }
    } else if (Made) {
      UndoAdd(T);
      FItemPlatte->AddElement(Made.release());
    }
    for (TItemBase* S : Sel) {
      if (S == T || !S->GetParentItem() || BothKontur(S)) continue;
      UndoStruct(S);
      T->AddElement(S);
    }
  });
  FSelectList->Clear();
  RecalcDisplay();
  SetAktItem(T);
  SetModified(true);
  StructureChanged();
}

void TKelmDoc::GruppeAufloesen() {
  auto* G = dynamic_cast<TItemGruppe*>(FAktItem);
  if (!G) return;
  SetAktItem(nullptr);
  if (auto* P = dynamic_cast<TItemGruppe*>(G->GetParentItem())) {
    InUndoGroup([&] {
      P->TakeElements(G, nullptr, [this](TItemBase* E) { UndoStruct(E); });
      if (!dynamic_cast<TItemKontur*>(G) && !dynamic_cast<TItemPlatte*>(G)) {
        DispDeleteItem(G);
        UndoDel(G);
        std::unique_ptr<TItemBase> Gone = P->DeleteElement(G);
      }
    });
    RecalcDisplay();
    SetModified(true);
  }
  StructureChanged();
}

TStringList* TKelmDoc::Layers() const { return FItemPlatte ? &FItemPlatte->Layers() : nullptr; }

Integer TKelmDoc::SelectedLayer() const { return FItemPlatte ? FItemPlatte->SelectedLayer() : 0; }

void TKelmDoc::SetSelectedLayer(Integer Layer) {
  if (FItemPlatte) FItemPlatte->SetSelectedLayer(Layer);
}

Integer TKelmDoc::AddLayer(const std::string& Name) {
  if (!FItemPlatte) return -1;
  TStringList& L = FItemPlatte->Layers();
  const std::string N = Name.empty() ? "Layer " + IntToStr(L.Count() + 1) : Name;
  const Integer I = L.Add(N);
  DoLayersChanged();
  return I;
}

void TKelmDoc::MoveSelectedToLayer(Integer Layer) {
  const bool Any = FSelectList->Count() > 0;
  FSelectList->MoveToLayer(Layer);
  if (Any) SetModified(true);
}

// ---------------------------------------------------------------------------
// Undo

TUndoList& TKelmDoc::UndoList() { return FUndoGroup ? FUndoGroup->UndoList() : *FUndoList; }

void TKelmDoc::PushUndo(std::unique_ptr<TUndoBase> Record) {
  UndoList().Push(std::move(Record));
  UndoChanged();
}

void TKelmDoc::UndoAdd(TItemBase* Item) {
  if (FUseUndo && Item) PushUndo(std::make_unique<TUndoAdd>(Item));
}

void TKelmDoc::UndoChg(TItemBase* Item) {
  if (FUseUndo && Item) PushUndo(std::make_unique<TUndoChange>(Item));
}

void TKelmDoc::UndoDel(TItemBase* Item) {
  if (FUseUndo && Item) PushUndo(std::make_unique<TUndoDelete>(Item));
}

void TKelmDoc::UndoStruct(TItemBase* Item) {
  if (FUseUndo && Item) PushUndo(std::make_unique<TUndoRestruct>(Item));
}

void TKelmDoc::UndoStart() {
  if (!FUseUndo) return;
  if (!FUndoGroup) FUndoGroup = std::make_unique<TUndoGroup>();
  ++FUndoDepth;
}

void TKelmDoc::UndoEnd() {
  if (!FUseUndo || !FUndoGroup) return;
  if (--FUndoDepth > 0) return;
  FUndoDepth = 0;
  std::unique_ptr<TUndoGroup> G = std::move(FUndoGroup);
  if (!G->UndoList().IsEmpty()) FUndoList->Push(std::move(G));
}

void TKelmDoc::UndoReset() {
  if (!FUseUndo) return;
  UndoList().Clear();
  UndoChanged();
}

void TKelmDoc::DropUndoRecords() {
  if (FUndoGroup) FUndoGroup->UndoList().Clear();
  FUndoList->Clear();
  UndoChanged();
}

void TKelmDoc::Undo() {
  if (!FUseUndo) return;
  if (FEdItem) {
    CancelEdItem();
    return;
  }
  // A restored step changes the panel as any edit does, also when it goes
  // back past a save: the close and the commands that replace the document
  // must ask. Marked before the restore, since one that fails half way has
  // changed the panel too.
  if (!UndoList().IsEmpty()) FModified = true;
  SelectItem(nullptr);
  UndoList().Undo();
  UndoChanged();
  StructureChanged();
  RecalcDisplay();
  SortTraversen();
  SetNcInvalid(true);
}

// ---------------------------------------------------------------------------
// Expressions and variables

std::string TKelmDoc::Evaluate(const std::string& Text) { return EvaluateLine(Text, nullptr); }

std::string TKelmDoc::EvaluateLine(const std::string& Text, TScriptExprHint* Hint) {
  if (IsPlainNumber(Text)) return Text;
  try {
    return MakeInternationalString(EvaluateText(MakeNativeString(Text), Hint));
  } catch (...) {
    return std::string();
  }
}

namespace {

// The text the engine evaluates: the user units after a number replaced.
std::string WithUnits(std::string T) {
  if (KnownUnits)
    for (int i = 0; i < KnownUnits->Count(); ++i)
      T = SubstituteUnit(T, KnownUnits->Names(i), KnownUnits->ValueFromIndex(i));
  return T;
}

// Calls F with every name node of E that may be a variable.
template <class F>
void ForEachName(const TScriptExpr& E, F&& Each) {
  if (E.Kind == TExprKind::Name) {
    Each(E);
    return;
  }
  // A routine called is no variable; its arguments are read.
  if (E.Left && !(E.Kind == TExprKind::Call && E.Left->Kind == TExprKind::Name)) ForEachName(*E.Left, Each);
  for (const TScriptExprPtr& A : E.Args)
    if (A) ForEachName(*A, Each);
}

// The names the text the engine evaluates reads as variables; the engine
// keeps the text parsed for its evaluation.
std::vector<std::string> FormulaNames(TDCScripter& Engine, const std::string& Evaluated) {
  std::vector<std::string> Names;
  try {
    if (const auto E = Engine.Parse(Evaluated))
      ForEachName(*E, [&](const TScriptExpr& N) {
        if (std::none_of(Names.begin(), Names.end(), [&](const std::string& K) { return SameText(K, N.Name); }))
          Names.push_back(N.Name);
      });
  } catch (...) {
    // A formula that does not read gives no number and reads nothing.
  }
  return Names;
}

// While it lives, what an evaluation reads is noted in Into.
class TNoteReads {
public:
  TNoteReads(TEvalNotes*& Notes, TEvalNotes& Into) : FNotes(Notes), FOuter(std::exchange(Notes, &Into)) {}
  ~TNoteReads() { FNotes = FOuter; }
  TNoteReads(const TNoteReads&) = delete;
  TNoteReads& operator=(const TNoteReads&) = delete;

private:
  TEvalNotes*& FNotes;
  TEvalNotes* FOuter;
};

}  // namespace

std::string TKelmDoc::EvaluateText(const std::string& Text, TScriptExprHint* Hint) {
  try {
    const std::string T = WithUnits(Text);
    const TScriptValue V = FEvalScripter->Evaluate(T, Hint);
    if (V.IsEmpty()) return std::string();
    // A real that is no finite number (1e4000*1e4000) is no value: the
    // evaluation failed, as 0/0 does.
    if (V.Kind() == TScriptValueKind::Real && !std::isfinite(V.AsReal())) return std::string();
    return MakeNativeString(ScriptVarToStr(V));
  } catch (...) {
    return std::string();
  }
}

void TKelmDoc::EvalScripterGetUserVarID(const std::string& VarName, int& VarID) {
  VarID = FVariables->IndexOfVar(VarName);
  if (VarID < 0) VarID = FVariables->AddVar(VarName, 0);
}

// The engines keep ids across evaluations while the list may be emptied and
// filled again in another order (ClearParams, loading, the panel parameters):
// an id that no longer names its variable must not read another one.
int TKelmDoc::VarIndex(const std::string& Name, int Id) {
  if (Id < FVariables->Count()) {
    // Mostly spelled as the list has it: the exact comparison is the cheap one.
    const std::string& At = (*FVariables)[Id];
    if (At == Name || SameText(At, Name)) return Id;
  }
  EvalScripterGetUserVarID(Name, Id);
  VariablesRebuilt();
  return Id;
}

void TKelmDoc::VariablesRebuilt() {
  FEvalScripter->UserVarsChanged();
  FFuncScripter->UserVarsChanged();
}

int TKelmDoc::ReadVariable(const std::string& Name, int Id) {
  const int At = VarIndex(Name, Id);
  if (FNotes) {
    FNotes->Read.push_back(Name);
    FNotes->Use(At);
  }
  return At;
}

void TKelmDoc::MakeVariablesShown(const std::string& Text, TEvalNotes& Notes) {
  try {
    // The text the engine evaluated, parsed once for it.
    const std::shared_ptr<const TScriptExpr> E = FEvalScripter->Parse(WithUnits(MakeNativeString(Text)));
    if (!E) return;
    ForEachName(*E, [&](const TScriptExpr& N) {
      if (!FEvalScripter->ReadsUserVariable(N)) return;
      // Made as the engine makes a name it reads.
      int At = -1;
      EvalScripterGetUserVarID(N.Name, At);
      Notes.Use(At);
    });
  } catch (...) {
    // A formula that does not parse reads nothing.
  }
}

void TKelmDoc::EvalScripterGetUserVar(const std::string& VarName, int VarID, TScriptValue& VarValue) {
  if (VarID >= 0) VarValue = TScriptValue(FVariables->VarValue(ReadVariable(VarName, VarID)));
}

void TKelmDoc::EvalScripterSetUserVar(const std::string& VarName, int VarID, const TScriptValue& VarValue) {
  if (VarID < 0) return;
  const int At = VarIndex(VarName, VarID);
  // A routine of the functions script that sets a variable keeps it.
  if (FNotes) FNotes->Use(At);
  FVariables->SetVarValue(At, VarValue.AsReal());
}

void TKelmDoc::EvalScripterError(const std::string&, int, int, bool& Handled) { Handled = false; }

Extended TKelmDoc::Variable(const std::string& Name) const { return FVariables->Value(Name); }

void TKelmDoc::SetVariable(const std::string& Name, Extended V) { FVariables->AddVar(Name, V); }

std::string TKelmDoc::VarExpr(const std::string& Name) const {
  const int i = FVarExprIndex.Find(*FVarExpr, Name);
  return i < 0 ? std::string() : FVarExpr->ValueFromIndex(i);
}

void TKelmDoc::SetVarExpr(const std::string& Name, const std::string& Text) {
  TStringList& List = *FVarExpr;
  if (List.Sorted()) {
    List.SetValue(Name, Text);  // a sorted list: its own rules
    return;
  }
  const std::uint64_t Before = List.Changes();
  const int i = FVarExprIndex.Find(List, Name);
  if (Text.empty()) {
    if (i >= 0) List.Delete(i);
  } else if (i < 0) {
    FVarExprIndex.Added(List, Before, List.Add(Name + "=" + Text));
  } else {
    List.SetString(i, Name + "=" + Text);
    FVarExprIndex.Rewritten(List, Before);
  }
}

namespace {

// Line S of a name=value list is one of Name, spelled alike but for the
// case of ASCII letters.
bool LineOfName(const std::string& S, const std::string& Name) {
  if (S.size() <= Name.size() || S[Name.size()] != '=') return false;
  for (std::size_t k = 0; k < Name.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(S[k])) != std::toupper(static_cast<unsigned char>(Name[k]))) return false;
  return true;
}

// Line S is Name=Text.
bool LineHolds(const std::string& S, const std::string& Name, const std::string& Text) {
  return S.size() == Name.size() + 1 + Text.size() && S.compare(0, Name.size(), Name) == 0 && S[Name.size()] == '=' &&
         S.compare(Name.size() + 1, Text.size(), Text) == 0;
}

}  // namespace

void TKelmDoc::SetLineExprs(const std::vector<TValueText>& Lines) {
  TStringList& List = *FVarExpr;
  if (List.Sorted()) {
    for (const TValueText& E : Lines) SetVarExpr(E.Name, E.Text);
    return;
  }
  // Line by line, a line of a name that gives no text would take the
  // name's line out, and the next line of it that gives one would append it
  // again: each such name would move the lines behind it, at every
  // recalculation. So the writes are first followed name by name: whether
  // the name's line stays at its place At, or its place among the lines
  // appended, and the last text; then the list is written once.
  struct TName {
    int At = -1;
    bool Stays = false;
    int Appended = -1;
    const TValueText* Last = nullptr;
  };
  std::vector<TName> Names;
  Names.reserve(Lines.size());
  // Each line's name: by its line in the list, else by its key.
  std::vector<int> NameAt(static_cast<std::size_t>(List.Count()), -1);
  std::unordered_map<std::string, int> NameOfNew;
  std::vector<int> LineName(Lines.size());
  std::vector<int> Appends;
  bool Removed = false;
  const bool Placed = List.Changes() == FLineExprSeen;
  for (std::size_t k = 0; k < Lines.size(); ++k) {
    const TValueText& E = Lines[k];
    int At = Placed && k < FLineExprAt.size() ? FLineExprAt[k] : -1;
    if (At < 0 || At >= List.Count() || !LineOfName(List[At], E.Name)) At = FVarExprIndex.Find(List, E.Name);
    int& Name = At >= 0 ? NameAt[static_cast<std::size_t>(At)] : NameOfNew.try_emplace(List.CompareKey(E.Name), -1).first->second;
    if (Name < 0) {
      Name = static_cast<int>(Names.size());
      Names.push_back({At, At >= 0});
    }
    TName& N = Names[static_cast<std::size_t>(Name)];
    LineName[k] = Name;
    N.Last = &E;
    if (E.Text.empty()) {
      Removed = Removed || N.Stays;
      N.Stays = false;
      N.Appended = -1;
    } else if (!N.Stays && N.Appended < 0) {
      N.Appended = static_cast<int>(Appends.size());
      Appends.push_back(Name);
    }
  }
  const auto Line = [](const TName& N) { return N.Last->Name + "=" + N.Last->Text; };
  // Where each name's line ends up (-1 gone).
  std::vector<int> EndsAt(Names.size(), -1);
  if (!Removed) {
    for (std::size_t n = 0; n < Names.size(); ++n) {
      const TName& N = Names[n];
      if (!N.Stays) continue;
      EndsAt[n] = N.At;
      // Mostly nothing changed: the line is compared without being built.
      if (LineHolds(List[N.At], N.Last->Name, N.Last->Text)) continue;
      const std::uint64_t Before = List.Changes();
      List.SetString(N.At, Line(N));
      FVarExprIndex.Rewritten(List, Before);
    }
  } else {
    std::vector<std::string> Kept;
    Kept.reserve(NameAt.size());
    for (int i = 0; i < List.Count(); ++i) {
      const int Name = NameAt[static_cast<std::size_t>(i)];
      if (Name < 0) {
        Kept.push_back(List[i]);
      } else if (Names[static_cast<std::size_t>(Name)].Stays) {
        EndsAt[static_cast<std::size_t>(Name)] = static_cast<int>(Kept.size());
        Kept.push_back(Line(Names[static_cast<std::size_t>(Name)]));
      }
    }
    List.Clear();
    for (std::string& L : Kept) List.Add(std::move(L));
  }
  for (std::size_t a = 0; a < Appends.size(); ++a) {
    const auto Name = static_cast<std::size_t>(Appends[a]);
    // Taken out and appended again later: its place is the later one.
    if (Names[Name].Appended != static_cast<int>(a)) continue;
    const std::uint64_t Before = List.Changes();
    EndsAt[Name] = List.Add(Line(Names[Name]));
    FVarExprIndex.Added(List, Before, EndsAt[Name]);
  }
  FLineExprAt.resize(Lines.size());
  for (std::size_t k = 0; k < Lines.size(); ++k) FLineExprAt[k] = EndsAt[static_cast<std::size_t>(LineName[k])];
  FLineExprSeen = List.Changes();
}

TExpDouble* TKelmDoc::PanelExpression(Integer Index) const {
  TItemPanel* Panel = ItemPanel();
  if (!Panel || Index < 0 || Index > 5) return nullptr;
  TExpVektor* V = Index < 3 ? Panel->Dim() : Panel->Ofs();
  switch (Index % 3) {
    case 0: return V->X();
    case 1: return V->Y();
    default: return V->Z();
  }
}

class TKelmDoc::TSolverHost final : public TVarSolverHost {
public:
  explicit TSolverHost(TKelmDoc& Doc) : D(Doc) {}

  bool PanelFormula(int Panel, std::string& Text) const override {
    const TExpDouble* E = D.PanelExpression(Panel);
    if (!E) return false;
    Text = E->HasExpression() ? E->Expression() : std::string();
    return true;
  }
  Extended PanelStored(int Panel) const override { return D.PanelExpression(Panel)->Stored(); }
  void HoldPanel(int Panel, bool Held) override { D.PanelExpression(Panel)->SetHeld(Held); }
  std::string EngineText(const std::string& Text) override { return WithUnits(MakeNativeString(Text)); }
  std::vector<std::string> NamesIn(const std::string& Evaluated) override {
    return FormulaNames(*D.FEvalScripter, Evaluated);
  }
  std::string EvaluateLine(const std::string& Text, TScriptExprHint& Hint, TEvalNotes& Notes) override {
    const TNoteReads Noting(D.FNotes, Notes);
    return D.EvaluateLine(Text, &Hint);
  }
  std::string EvaluatePanel(int Panel, const std::string& Text, TEvalNotes& Notes) override {
    const TNoteReads Noting(D.FNotes, Notes);
    return D.PanelExpression(Panel)->EvaluateFormula(Text);
  }
  void MakeVariablesShown(const std::string& Text, TEvalNotes& Notes) override { D.MakeVariablesShown(Text, Notes); }
  int VarCount() const override { return D.FVariables->Count(); }
  const std::string& VarName(int At) const override { return (*D.FVariables)[At]; }
  int FindVar(const std::string& Name) const override { return D.FVariables->IndexOfVar(Name); }
  Extended VarValue(int At) const override { return D.FVariables->VarValue(At); }
  void SetVarValue(int At, Extended V) override { D.FVariables->SetVarValue(At, V); }
  int AddVar(const std::string& Name, Extended V) override { return D.FVariables->AddVar(Name, V); }
  void DropVars(int From, const std::vector<bool>& Keep) override {
    if (D.FVariables->DeleteVars(From, Keep)) D.VariablesRebuilt();
  }
  void SetValueTexts(const std::vector<TValueText>& Lines) override { D.SetLineExprs(Lines); }
  bool HearsCircles() const override { return static_cast<bool>(D.OnVariableCircle); }
  void TellCircles(const std::string& Message) override { D.OnVariableCircle(&D, Message); }

private:
  TKelmDoc& D;
};

void TKelmDoc::RecalcVariables() {
  TItemPanel* Panel = ItemPanel();
  if (!Panel) return;
  // A copy: a line may change the parameter lines while it is evaluated.
  const TStringList Lines(FItemPlatte->Params());
  const unsigned Followed = PanelNamesDefined(*FGlobals) | PanelNamesDefined(Lines);
  for (Integer k = 0; k < 6; ++k) {
    TExpDouble* E = PanelExpression(k);
    E->SetHeld(false);
    if (!(Followed >> k & 1u)) continue;
    // A size the globals or a line define follows their variable; until
    // one of them gives a number, the variable has the size's value.
    if (FVariables->IndexOfVar(PanelNames[k]) < 0) SetVariable(PanelNames[k], E->Stored());
    E->SetExpression(PanelNames[k]);
  }
  // The lines' formulas stay parsed beside the items' from one pass to the
  // next.
  FEvalScripter->KeepExpressions(4096 + static_cast<std::size_t>(FGlobals->Count() + Lines.Count()));
  FSolver->Recalculate(*FGlobals, Lines);
}

TKelmDoc::TVariablesKept::TVariablesKept(TKelmDoc& Doc) : FDoc(Doc) {
  const TVariables& V = *Doc.FVariables;
  FSaved.reserve(static_cast<std::size_t>(V.Count()));
  for (int i = 0; i < V.Count(); ++i) FSaved.emplace_back(V[i], V.VarValue(i));
}

TKelmDoc::TVariablesKept::~TVariablesKept() {
  TVariables& V = *FDoc.FVariables;
  V.Clear();
  for (const auto& [Name, Value] : FSaved) V.SetVarValue(V.AddObject(Name, nullptr), Value);
  FDoc.VariablesRebuilt();
}

std::string TKelmDoc::PanelFormulaCircle(Integer Index, const std::string& Text) {
  if (!ItemPanel() || Index < 0 || Index > 5 || Trim(Text).empty() || IsPlainNumber(Text)) return {};
  TStringList Lines;
  Lines.Assign(FItemPlatte->Params());
  // A check: what its evaluations write and add goes again.
  const TVariablesKept Kept(*this);
  return FSolver->PanelFormulaCircle(*FGlobals, Lines, Index, Text);
}

std::string TKelmDoc::LinesCircle(const TStringList& Globals, const TStringList& Params) {
  if (!ItemPanel()) return {};
  const TVariablesKept Kept(*this);
  return FSolver->LinesCircle(Globals, Params);
}

void TKelmDoc::UpdateParams() {
  if (TStringList* P = Params()) AddVariableRows(*P);
}

void TKelmDoc::AddVariableRows(TStringList& Lines) const {
  // The names the lines give as a recalculation reads them: a line
  // "Kante = 5" or "Kante := 5" gives Kante, which a second line
  // "Kante=5.000" would freeze at that value.
  std::unordered_set<std::string> Given;
  std::string N, T;
  // The globals are those that stand once the dialog's "OK" has read the
  // globals file again: a name added to that file must not be pinned by a
  // line of the panel.
  const TStringList Globals = GlobalsToStand(*FGlobals);
  for (const TStringList* Source : {&Globals, static_cast<const TStringList*>(&Lines)})
    for (int i = 0; i < Source->Count(); ++i)
      if (SplitGlobalLine((*Source)[i], N, T)) Given.insert(AnsiUpperCase(N));
  for (int i = 0; i < FVariables->Count(); ++i) {
    const std::string Name = (*FVariables)[i];
    if (Name == "DX" || Name == "DY" || Name == "DZ" || Name == "OX" || Name == "OY" || Name == "OZ")
      continue;
    if (Given.count(AnsiUpperCase(Name))) continue;
    Lines.Add(Name + "=" + Format("%.3f", InvariantFormat(), {FVariables->VarValue(i)}));
  }
}

void TKelmDoc::AddParams(const TStringList& Lines) {
  TStringList* P = Params();
  if (!P) return;
  // Names as a recalculation reads them ("Kante = 32" and "Kante := T*2"
  // give Kante), decided on the parameters as they stood: a name that any
  // line gives a value keeps its value, and a name given twice in the file
  // (N=DX/T, N=N+1) brings both lines, or its value would be another one.
  std::unordered_set<std::string> Valued;
  std::unordered_map<std::string, int> FirstEmpty;
  std::string Name, Text;
  for (int i = 0; i < P->Count(); ++i)
    if (SplitDefinition((*P)[i], Name, Text)) {
      if (!Text.empty())
        Valued.insert(AnsiUpperCase(Name));
      else
        FirstEmpty.try_emplace(AnsiUpperCase(Name), i);
    }
  for (int i = 0; i < Lines.Count(); ++i) {
    // A line without a value has nothing to bring.
    if (!SplitDefinition(Lines[i], Name, Text) || Text.empty()) continue;
    const std::string Key = AnsiUpperCase(Name);
    if (Valued.count(Key)) continue;
    // The first fills the name's empty line; the ones after it follow below.
    if (const auto Empty = FirstEmpty.find(Key); Empty != FirstEmpty.end()) {
      P->SetString(Empty->second, Lines[i]);
      FirstEmpty.erase(Empty);
    } else {
      P->Add(Lines[i]);
    }
  }
}

void TKelmDoc::AddComment(const TStringList& Lines) {
  if (FItemPlatte) FItemPlatte->Comment().AddStrings(Lines);
}

void TKelmDoc::ClearParams() {
  if (TStringList* P = Params()) P->Clear();
  FVariables->Clear();
  FSolver->ForgetHeldLines();
  VariablesRebuilt();
}

void TKelmDoc::LoadFunctionsIntoEngine() {
  FEvalScripter->Reset();
  FEvalScripter->SetScriptLines(*FFunctions);
  try {
    FEvalScripter->Run();
  } catch (const std::exception& E) {
    // A broken functions script leaves expressions to the built-ins; the
    // fault is kept where faults of the program are kept.
    LogException(E.what());
  }
}

void TKelmDoc::SetFunctions(const TStringList& Lines) {
  FFunctions->Assign(Lines);
  LoadFunctionsIntoEngine();
}

namespace {

// The globals file's lines into Lines, where that file exists.
void ReadGlobalsFile(TStringList& Lines) {
  const std::string& GlobFile = SystemRec.GlobFile;
  if (!GlobFile.empty() && FileExists(GlobFile)) Lines.LoadFromFile(ResolvePath(GlobFile));
}

}  // namespace

TStringList TKelmDoc::GlobalsToStand(const TStringList& Current) const {
  TStringList Lines(Current);
  ReadGlobalsFile(Lines);
  return Lines;
}

void TKelmDoc::LoadGlobals() {
  ReadGlobalsFile(*FGlobals);
  const std::string& FuncFile = SystemRec.FuncFile;
  if (!FuncFile.empty() && FileExists(FuncFile)) {
    FFunctions->LoadFromFile(ResolvePath(FuncFile));
    LoadFunctionsIntoEngine();
  }
}

void TKelmDoc::RunMacro(const std::string& Name) {
  FFuncScripter->Reset();
  FFuncScripter->SetModule("");
  if (Name.find('.') == std::string::npos) {
    FFuncScripter->SetLanguage("DelphiScript");
    FFuncScripter->SetScriptFile("");
    FFuncScripter->SetScriptLines(*FFunctions);
    FFuncScripter->CallNoParamsMethod(Name);
    return;
  }
  TDCScripter File;
  BindEngine(File);
  File.SetLanguage("");
  File.SetScriptFile(Name);
  File.SetModalRun(true);
  File.Run();
}

void TKelmDoc::CreateUserItem(const std::string& Entry) {
  if (!UserIni || Entry.empty()) return;
  TMyIniFile& Pal = *UserIni;
  const Integer Kind = Pal.ReadInteger(Entry, "Itemtype", 0);
  if (Kind == -2) {
    const std::string Name = Pal.ReadString(Entry, "MakroName", "");
    if (!Name.empty()) RunMacro(Name);
    return;
  }
  if (Kind == -1) {
    const std::string Name = Pal.ReadPath(Entry, "FileName", "", GrpDir);
    if (!Name.empty()) InsertFromFile(Name, Pal.ReadBool(Entry, "Group", false));
    return;
  }
  if (Kind <= 0 || !ItemRegistry || !FItemPlatte) return;
  std::unique_ptr<TItemBase> Item = ItemRegistry->Id2Item(Kind, FItemPlatte.get(), Entry);
  if (!Item) return;
  if (Pal.ReadBool(Entry, "AutoOK", false)) {
    AddItem(Item.release());
    SystemRec.AktPriority += SystemRec.IncPriority;
  } else {
    TItemBase* Raw = Item.release();  // detached: the edit holds it until posted
    Raw->OnEvaluate = [this](const std::string& T) { return Evaluate(T); };
    SetAktItem(Raw);
    SetEdItem(Raw);
  }
  DisplayChanged();
}

// ---------------------------------------------------------------------------
// Machine program

void TKelmDoc::SetModified(bool V) {
  FModified = V;
  if (V) SetNcInvalid(true);
}

void TKelmDoc::SetNcInvalid(bool V) {
  FNcInvalid = V;
  if (V) NotifyNCInvalid();
  TriggerGeneration();
}

void TKelmDoc::SetAutoGenerate(bool V) {
  if (V == FAutoGenerate) return;
  FAutoGenerate = V;
  if (!V) {
    StopGenerator();
    return;
  }
  // Marking the program invalid triggers the run; a second trigger would
  // repeat a run that failed at once.
  SetNcInvalid(true);
}

void TKelmDoc::SetAddBatch(bool V) {
  FAddBatch = V;
  if (V) return;
  DisplayChanged();
  TriggerGeneration();
}

void TKelmDoc::SetGenerating(bool V) {
  if (V == FGenerating) return;
  FGenerating = V;
  if (OnNotifyGeneration) OnNotifyGeneration(this, V);
}

void TKelmDoc::SetHasErrors(bool V) {
  if (V == FHasErrors) return;
  FHasErrors = V;
  if (TItemPanel* Panel = ItemPanel()) {
    Panel->NotifyItem(1, V ? 1 : 0);
    FDispList->NotifyItem(Panel);
  }
}

std::string TKelmDoc::NCFileName() const {
  if (!FNCFileName.empty()) return FNCFileName;
  if (!FAktFile.empty()) return FileTitle(FAktFile);
  return FileTitle(TempName);
}

TItemBase* TKelmDoc::GeneratorItem() {
  if (OnGetGeneratorItem) return OnGetGeneratorItem(this);
  return FItemPlatte.get();
}

void TKelmDoc::TriggerGeneration() {
  // Without a panel or a machine there is nothing to run; an automatic
  // trigger would only repeat that at every change.
  if (FUpdateCount <= 0 && FAutoGenerate && FNcInvalid && ItemPanel() && CurrentMachine())
    GenerateProgram();
}

void TKelmDoc::GenerateProgram() {
  if (FGenerating || GeneratorJob() || FAddBatch) return;
  // A machine change waits for the worker: the program stays invalid and is
  // generated on the next change.
  if (NcStartsHeld()) return;
  if (!ItemPanel() || !CurrentMachine()) {
    if (ShowJobError) ShowJobError(TextLookup(ItemPanel() ? "no_machine" : "no_panel"));
    return;
  }
  SetNcInvalid(false);
  ClearErrors();
  TItemBase* Item = GeneratorItem();
  auto* Job = new TNcGenerator;
  FJob = Job;
  FJobAlive = Job->AliveToken();
  SetGenerating(true);
  Job->JobName = NCFileName();
  try {
    Job->AddPanel([Item](TxNcGen& Builder) {
      if (Item) Item->Draw(TDrawTarget(Builder));
    });
  } catch (...) {
    FJob = nullptr;
    Job->Stop();  // never started: freed here
    SetGenerating(false);
    FNcInvalid = true;
    throw;
  }
  Job->SetOnFinished([this](TNcGenerator* J) { GenerationDone(J); });
  Job->SetOnError([this](Cardinal Id, Integer Kind, Integer Code) { GeneratorError(Id, Kind, Code); });
  Job->Start();
}

void TKelmDoc::StopGenerator() {
  if (TNcGenerator* Job = GeneratorJob()) Job->Stop();
}

void TKelmDoc::ReleaseJob() {
  TNcGenerator* Job = GeneratorJob();
  FJob = nullptr;
  if (!Job) return;
  Job->SetOnFinished(nullptr);
  Job->SetOnError(nullptr);
  Job->Stop();
}

void TKelmDoc::GenerationDone(TNcGenerator* Job) {
  const bool Written = Job && Job->Result();
  TMachine* M = CurrentMachine();
  // Only a written program replaces what the last one left.
  if (Written && M) {
    FLastNcTextName = M->OutputFileName();
    FSaugerPosProg->Assign(M->CupLines());
  } else if (Job && Job->Raised()) {
    // A refused program: the one an earlier run left is not this panel's
    // program any more. Named, the program view would show it and the job
    // list send it to the machine as this panel's; where the refused run
    // was writing, it would be taken for the refused program itself.
    if (M && !FLastNcTextName.empty() && FLastNcTextName == M->OutputFileName())
      DeleteFile(FLastNcTextName);
    FLastNcTextName.clear();
    FSaugerPosProg->Clear();
  }
  SetGenerating(false);
  if (FNcInvalid) {
    if (M) M->SetBusy(false);
    FJob = nullptr;
    TriggerGeneration();
    return;
  }
  FJob = nullptr;
  if (Written) {
    if (M) FNeededFields = M->Fields();
    NCCodeChanged();
  } else {
    // A failed or stopped program is not generated again by itself, only on
    // the next change or command.
    FNcInvalid = true;
    NotifyNCInvalid();
  }
}

void TKelmDoc::GeneratorError(Cardinal ObjectId, Integer Kind, Integer Code) {
  if (ObjectId == 0) return;
  auto* Item = dynamic_cast<TItemBase*>(FindBaseObjectById(ObjectId));
  if (!Item) return;
  if (Code != 0) {
    Item->NotifyItem(Kind, Code);
    SetHasErrors(true);
  }
  FDispList->NotifyItem(Item);
  if (!GeneratorJob()) DisplayChanged();
}

void TKelmDoc::ClearErrors() {
  SetHasErrors(false);
  if (FItemPlatte) FItemPlatte->ClearErrors();
  FDispList->NotifyItem(nullptr);
  DisplayChanged();
}

// ---------------------------------------------------------------------------
// Loading and saving by file kind

namespace {

// The kind of a file: its extension upper-cased, without the dot.
std::string FileKind(const std::string& FileName) {
  std::string E = ExtractFileExt(FileName);
  if (!E.empty() && E[0] == '.') E.erase(0, 1);
  return UpperCase(E);
}

// The load frame of the LDF, DXF and KLW loads: hourglass, update, undo
// bracket and batch around Body, each ended on every way out.
template <class F>
void InLoadFrame(TKelmDoc& Doc, bool WithPanelChanged, F&& Body) {
  BeginWait();
  Doc.BeginUpdate();
  Doc.UndoStart();
  Doc.SetAddBatch(true);
  auto End = [&] {
    // The outermost EndUpdate draws the panel, which can fail: the
    // hourglass goes all the same.
    try {
      Doc.SetAddBatch(false);
      Doc.UndoEnd();
      if (WithPanelChanged) Doc.PanelChanged();
      Doc.EndUpdate();
    } catch (...) {
      EndWait();
      throw;
    }
    EndWait();
  };
  try {
    Body();
  } catch (...) {
    try {
      End();
    } catch (...) {
      // The load's own failure is the one to report.
    }
    throw;
  }
  End();
}

// PosNr as one file name: the characters Windows reserves, both
// separators, "." and control characters become "_".
std::string PosNrFileName(const std::string& PosNr) {
  std::string R = PosNr;
  for (char& C : R) {
    const unsigned char U = static_cast<unsigned char>(C);
    if (U < 32 || U == 127 || std::string_view(".:\\/<>\"|?*").find(C) != std::string_view::npos) C = '_';
  }
  return R;
}

}  // namespace

void TKelmDoc::LoadFromFile(const std::string& FileName) {
  LoadGlobals();
  if (FileName.empty()) return;
  const std::string Kind = FileKind(FileName);
  // The kinds that load nothing still end like a load.
  FFileTaken = Kind == "FLA" || Kind == "CNC" || Kind == "CSV";
  if (Kind == "LDF") {
    SystemRec.LastFilter = 1;
    LoadLDFFile(FileName, false, false);
  } else if (Kind == "DXF") {
    SystemRec.LastFilter = 2;
    LoadDXFFile(FileName, false, false);
  } else if (Kind == "FLA") {
    SystemRec.LastFilter = 4;
    LoadPCDFile(FileName, false, false);
  } else if (Kind == "WDX") {
    SystemRec.LastFilter = 3;
    LoadWDXFile(FileName, false);
  } else if (Kind == "CNC") {
    LoadCNCFile(FileName, false, false);
  } else if (Kind == "CSV") {
    LoadCSVFile(FileName, false, false);
  } else if (Kind == "KLW") {
    LoadKLWFile(FileName, false, false);
  } else {
    throw EUnknownFileType();
  }
  // A file that was not there, or that the reader did not accept, changed
  // nothing, its undo steps included.
  if (!FFileTaken) return;
  DropUndoRecords();
  StructureChanged();
}

void TKelmDoc::InsertFromFile(const std::string& FileName, bool NewGroup) {
  if (FileName.empty()) return;
  const std::string Kind = FileKind(FileName);
  if (Kind == "LDF") {
    LoadLDFFile(FileName, true, NewGroup);
    SystemRec.LastFilter = 1;
  } else if (Kind == "DXF") {
    LoadDXFFile(FileName, true, NewGroup);
    SystemRec.LastFilter = 2;
  } else if (Kind == "WDX") {
    LoadWDXFile(FileName, true);
    SystemRec.LastFilter = 3;
  } else if (Kind == "CNC") {
    LoadCNCFile(FileName, true, NewGroup);
    SystemRec.LastFilter = 5;
  } else if (Kind == "KLW") {
    LoadKLWFile(FileName, true, true);
  } else {
    throw EUnknownFileType();
  }
  StructureChanged();
}

void TKelmDoc::SaveToFile(const std::string& FileName) {
  if (FileName.empty()) return;
  const std::string Kind = FileKind(FileName);
  if (Kind == "LDF") {
    SystemRec.LastFilter = 1;
    SaveLDFFile(FileName);
  } else if (Kind == "DXF") {
    SystemRec.LastFilter = 2;
    SaveDxfFile(FileName);
  } else {
    throw EUnknownFileType();
  }
}

void TKelmDoc::LoadKeeping(bool Insert, const std::function<void()>& Load) {
  if (Insert) {
    Load();
    return;
  }
  // The tree goes aside whole, its items keeping their object ids, so that
  // the undo records and script handles that name them are good again when
  // it comes back. The load starts from a root as a new document has it.
  auto Fresh = NewItem<TItemPlatte>(nullptr);
  Fresh->LoadFromIni("");
  const std::string AktFile = FAktFile;
  const bool Modified = FModified;
  auto Undo = std::exchange(FUndoList, std::make_unique<TUndoList>(FUndoList->MaxCount()));
  auto Variables = std::exchange(FVariables, std::make_unique<TVariables>());
  std::unique_ptr<TItemPlatte> Kept = SwapItemPlatte(std::move(Fresh));
  try {
    Load();
  } catch (...) {
    SelectItem(nullptr);
    (void)SwapItemPlatte(std::move(Kept));
    FUndoList = std::move(Undo);
    FVariables = std::move(Variables);
    VariablesRebuilt();
    FAktFile = AktFile;
    try {
      ShowPanel(false);
    } catch (...) {
      // The load's own failure is the one to report.
    }
    FModified = Modified;
    UndoChanged();
    StructureChanged();
    throw;
  }
}

TItemGruppe* TKelmDoc::InsertTarget(bool NewGroup) {
  if (!NewGroup) return FItemPlatte.get();
  auto G = NewItem<TItemGruppe>(FItemPlatte.get());
  TItemGruppe* Raw = G.release();
  AddItem(Raw);
  return Raw;
}

void TKelmDoc::LoadLDFFile(const std::string& FileName0, bool Insert, bool NewGroup) {
  const std::string FileName = WithDefaultExt(FileName0, ".LDF");
  if (!FileExists(FileName)) return;
  // The whole file is read before anything changes: a damaged file leaves
  // the document as it was.
  std::vector<std::unique_ptr<TItemBase>> Read;
  {
    TStreamer Streamer;
    Streamer.OpenFile(FileName);
    while (!Streamer.EndOfFile())
      if (auto Item = Streamer.ReadItem(nullptr)) Read.push_back(std::move(Item));
    Streamer.CloseFile();
  }
  auto Body = [&] {
    if (!Insert) ClearData();
    TItemGruppe* Target = Insert ? InsertTarget(NewGroup) : nullptr;
    for (auto& Item : Read) {
      if (auto* Root = dynamic_cast<TItemPlatte*>(Item.get())) {
        if (Insert) {
          std::unique_ptr<TItemPlatte> R(static_cast<TItemPlatte*>(Item.release()));
          AddParams(R->Params());
          AddComment(R->Comment());
          Target->TakeElements(R.get(), [this](TItemBase* E) { UndoAdd(E); }, nullptr);
          R.reset();
          RecalcDisplay();
          SetModified(true);
        } else {
          (void)Item.release();
          SetItemPlatte(std::unique_ptr<TItemPlatte>(Root));
          PanelChanged();
        }
        continue;
      }
      // An inserted file never replaces the panel.
      if (Insert && Item->ClassName() == "TItemPanel") continue;
      if (auto* G = dynamic_cast<TItemGruppe*>(Item.get())) AddParams(G->Params());
      Item->Notify();
      if (Insert && NewGroup)
        Target->AddElement(Item.release());
      else
        AddItem(Item.release());
    }
    if (!Insert) {
      FAktFile = FileName;
      FFileTaken = true;
      SetModified(false);
    }
  };
  LoadKeeping(Insert, [&] { InLoadFrame(*this, false, Body); });
  if (!Insert) SetModified(false);
}

void TKelmDoc::SaveLDFFile(const std::string& FileName0) {
  BeginWait();
  try {
    const std::string FileName = ReplaceFileExt(FileName0, ".LDF");
    TStreamer Streamer;
    Streamer.CreateFile(FileName);
    try {
      Streamer.WriteItem(FItemPlatte.get());
    } catch (const EItemNotFinite& E) {
      // Nothing has reached the disk yet: the file stays as it was.
      throw EItemNotFinite(NameAsText(FileName) + ": " + E.what());
    }
    Streamer.CloseFile();
    if (SystemRec.AutoCreatePRM) SavePRMFile(FileName);
    if (SystemRec.AutoCreateEMF) SaveEMFFile(FileName);
    FAktFile = FileName;
    SetNcInvalid(true);
    SetModified(false);
  } catch (...) {
    EndWait();
    throw;
  }
  EndWait();
}

void TKelmDoc::LoadDXFFile(const std::string& FileName, bool Insert, bool NewGroup) {
  // A drawing that is not there is ignored, as a missing panel document is.
  if (!FileExists(FileName)) return;
  std::unique_ptr<nvdxf::TDxfPanelLoaderBase> Loader;
  if (FDxfType == 0)
    Loader = std::make_unique<nvdxf::TDxfPanelLoader1>();
  else if (FDxfType == 1)
    Loader = std::make_unique<nvdxf::TDxfPanelLoader2>();
  else
    throw EDxfLoaderType("[DXF] Type " + IntToStr(FDxfType) + " names no DXF loader (0 or 1)");
  Loader->OnEvaluate = [this](const std::string& T) { return Evaluate(T); };
  std::unique_ptr<TItemPlatte> Result = Loader->Load(FileName);
  Loader.reset();
  auto Body = [&] {
    if (!Insert) ClearData();
    TItemGruppe* Target = Insert ? InsertTarget(NewGroup) : nullptr;
    if (Result) {
      Result->Notify();
      if (Insert) {
        Target->TakeElements(Result.get(), nullptr, nullptr);
        Result.reset();
        SetModified(true);
      } else {
        SetItemPlatte(std::move(Result));
      }
    }
    if (!Insert) {
      FAktFile = FileName;
      FFileTaken = true;
      SetModified(false);
    }
  };
  LoadKeeping(Insert, [&] { InLoadFrame(*this, true, Body); });
}

void TKelmDoc::SaveDxfFile(const std::string& FileName) {
  nvdxf::TDxfExporter Exporter;
  FItemPlatte->AcceptItemVisitor(Exporter);
  Exporter.Save(FileName);
}

void TKelmDoc::LoadWDXFile(const std::string& FileName, bool Insert) {
  if (!Importer) return;
  std::string Name = FileName;
  std::unique_ptr<TPersistent> Read = Importer->Import(Name);
  // Anything but a panel is dropped.
  if (!dynamic_cast<TItemPlatte*>(Read.get())) return;
  std::unique_ptr<TItemPlatte> Result(static_cast<TItemPlatte*>(Read.release()));
  BeginWait();
  auto Body = [&] {
    if (Insert) {
      FItemPlatte->TakeElements(Result.get(), nullptr, nullptr);
      Result.reset();
      RecalcDisplay();
      SetModified(true);
      return;
    }
    ClearData();
    SetItemPlatte(std::move(Result));
    PanelChanged();
    const TItemPlatte& R = *FItemPlatte;
    const std::string Folder =
        IncludeTrailingPathDelimiter(ExtractFilePath(FileName) + ChangeFileExt(ExtractFileName(FileName), ""));
    const std::string Base = R.PosNr.empty() ? IntToStr(R.Nr) : PosNrFileName(R.PosNr);
    FAktFile = Folder + Base + ".LDF";
    FFileTaken = true;
    (void)ForceDirectories(Folder);
    SetModified(false);
  };
  try {
    LoadKeeping(Insert, [&] { InDocUpdate(*this, Body); });
  } catch (...) {
    EndWait();
    throw;
  }
  EndWait();
  if (!Insert) SetModified(false);
}

void TKelmDoc::LoadKLWFile(const std::string& FileName, bool Insert, bool NewGroup) {
  if (!FileExists(FileName) || !AlphaCAM_Importer) return;
  // Read before anything changes: a file that fails leaves the document
  // as it was.
  std::unique_ptr<TItemPlatte> Result = AlphaCAM_Importer->ImportFile(FileName);
  if (!Result && !Insert) return;
  auto Body = [&] {
    if (!Insert) ClearData();
    TItemGruppe* Target = Insert ? InsertTarget(NewGroup) : nullptr;
    if (Result) {
      if (Insert) {
        AddParams(Result->Params());
        Target->TakeElements(Result.get(), [this](TItemBase* E) { UndoAdd(E); }, nullptr);
        Result.reset();
        RecalcDisplay();
        SetModified(true);
      } else {
        SetItemPlatte(std::move(Result));
        PanelChanged();
      }
    }
    if (!Insert) {
      FAktFile = FileName;
      FFileTaken = true;
      SetModified(false);
    }
  };
  LoadKeeping(Insert, [&] { InLoadFrame(*this, false, Body); });
  if (!Insert) SetModified(false);
}

void TKelmDoc::LoadPCDFile(const std::string&, bool, bool) {}
void TKelmDoc::LoadCNCFile(const std::string&, bool, bool) {}
void TKelmDoc::LoadCSVFile(const std::string&, bool, bool) {}

bool TKelmDoc::CanPreview(const std::string& FileName) {
  const std::string Kind = FileKind(FileName);
  return Kind == "LDF" || Kind == "DXF";
}

void TKelmDoc::SavePRMFile(const std::string& FileName) {
  if (!FItemPlatte) return;
  TStringList L;
  L.Add("[COMMENT]");
  L.AddStrings(FItemPlatte->Comment());
  L.Add("");
  L.Add("[PARAMS]");
  L.AddStrings(FItemPlatte->Params());
  L.SaveToFile(ResolvePath(ReplaceFileExt(FileName, ".PRM")));
}

void TKelmDoc::SaveEMFFile(const std::string& FileName) {
  if (!FItemPlatte) return;
  constexpr Integer W = 640, H = 480;
  TRealWorld World(false, true);
  World.SetWorldOffset(FRealWorld->WorldOffset());
  World.SetWorldLimits(FRealWorld->WorldLimits());
  TMetafileCanvas Canvas(W, H, "Kelmora " + VersionText, FileName);
  World.SetCanvas(&Canvas);
  World.SetScreenSize(W, H);
  World.ZoomAll();
  Canvas.Brush.Color = ColorRec.BackGround;
  Canvas.Brush.Style = bsSolid;
  Canvas.FillRect(TRect{0, 0, W, H});
  Canvas.Brush.Style = bsClear;
  FItemPlatte->Draw(TDrawTarget(World));
  Canvas.SaveToFile(ResolvePath(ReplaceFileExt(FileName, ".EMF")));
}

}  // namespace kl
