#include "document/KelmDocs.h"

#include <cctype>
#include <vector>
#include "document/AlphaCAM.h"
#include "document/KlDxfExport.h"
#include "document/KlDxfImport.h"
#include "geometry/KL_Modules.h"
#include "geometry/GlobUtil.h"
#include "geometry/Global.h"
#include "geometry/LengUnits.h"
#include "geometry/Realwrld.h"
#include "items/TypeBase.h"
#include "items/Typedisp.h"
#include "items/Typeitem.h"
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
  int i = IndexOf(Name);
  if (i < 0) {
    FValues.push_back(Value);
    return AddObject(Name, &FValues.back());
  }
  *static_cast<Extended*>(Objects(i)) = Value;
  return i;
}

Extended TVariables::Value(const std::string& Name) const {
  const int i = IndexOf(Name);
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
  FValues.push_back(V);
  SetObject(Index, &FValues.back());
}

void TVariables::Clear() {
  TStringList::Clear();
  FValues.clear();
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

// Sets a flag for the time of a scope.
class TFlagScope {
public:
  explicit TFlagScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

private:
  bool& FFlag;
};

bool InTree(TItemBase* Item, TItemBase* Root) {
  for (TItemBase* I = Item; I; I = I->GetParentItem())
    if (I == Root) return true;
  return false;
}

std::string FileTitle(const std::string& Name) { return ChangeFileExt(ExtractFileName(Name), ""); }

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

TKelmDoc::TKelmDoc()
    : FGlobals(std::make_unique<TStringList>()),
      FFunctions(std::make_unique<TStringList>()),
      FVarExpr(std::make_unique<TStringList>()),
      FVariables(std::make_unique<TVariables>()),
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
  FFuncScripter->SetLanguage("VBScript");
  FFuncScripter->SetModalRun(true);
  BindEngine(*FFuncScripter);
  FSelectList->OnCountChange = [this](TSelectList* Sender) { SelectedCountChanged(Sender); };
  FSelectList->OnDeleteItem = [this](TItemBase* Item) {
    // The document's removal of one selected item, with its undo record.
    if (!Item || Item == FItemPlatte.get()) return;
    DispDeleteItem(Item);
    if (FUseUndo) {
      FUndoList->Push(std::make_unique<TUndoDelete>(Item));
      UndoChanged();
    }
    if (FAktItem == Item) FAktItem = nullptr;
    if (TItemList* L = Item->ParentList()) L->FreeItem(Item);
  };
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
  if (FEdItem) {
    FEdItem->OnChange = FSavedChangeHook;
    // A detached item belongs to the edit.
    if (!FEdItem->ParentList() && FEdItem != FItemPlatte.get() && FEdItem != ItemPanel())
      delete FEdItem;
    FEdItem = nullptr;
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
  Engine.OnSetUserVar = [this](const std::string& N, int Id, const TScriptValue& V) {
    EvalScripterSetUserVar(N, Id, V);
  };
}

// ---------------------------------------------------------------------------
// Root item and panel

void TKelmDoc::SetItemPlatte(std::unique_ptr<TItemPlatte> Root) {
  TItemPlatte* Old = FItemPlatte.get();
  if (Old && Root.get() == Old) {
    (void)Root.release();
    return;
  }
  if (Old) {
    // Nothing may point into the tree that goes.
    if (FEdItem && InTree(FEdItem, Old)) {
      FEdItem->OnChange = FSavedChangeHook;
      FEdItem = nullptr;
    }
    if (FAktItem && InTree(FAktItem, Old)) FAktItem = nullptr;
    Old->OnItemChanged = nullptr;
    Old->OnPanelChange = nullptr;
    Old->OnEvaluate = nullptr;
  }
  FItemPlatte = std::move(Root);
  if (TItemPlatte* R = FItemPlatte.get()) {
    R->OnEvaluate = [this](const std::string& T) { return Evaluate(T); };
    R->OnItemChanged = [this](TItemBase* Item) { TreeItemChanged(Item); };
    R->OnPanelChange = [this](TItemPanel* P) { RootPanelChanged(P); };
    if (TItemPanel* P = R->Panel()) FAnschlag = P->Anschlag()->Value();
  }
  DoLayersChanged();
}

TItemPanel* TKelmDoc::ItemPanel() const { return FItemPlatte ? FItemPlatte->Panel() : nullptr; }

void TKelmDoc::SetItemPanel(std::unique_ptr<TItemPanel> Panel) {
  if (!FItemPlatte) return;
  InDocUpdate(*this, [&] {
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
      if (FItemPlatte) FItemPlatte->Clear();
      FDispList->Clear();
      ClearParams();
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
    UndoReset();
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

void TKelmDoc::PanelChanged() {
  if (FUpdateCount > 0 || FInPanelChanged) return;
  TFlagScope Guard(FInPanelChanged);
  CalcScale();
  FDispList->Clear();
  FTraversenPositionen->Clear();
  FSaugerPositionen->Clear();
  RecalcVariables();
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
    Scratch.Clear();
    FItemPlatte->AddSaugerPos(Scratch, Offset);
    FSaugerPositionen->Assign(Scratch);
    SetModified(true);
  } else {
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
  if (!Def) return FAnschlag;
  const Integer Count = Def->EdgeCount();
  if (FAnschlag >= 1 && FAnschlag <= Count) return FAnschlag;
  if (PanelRec.DefEdge >= 1 && PanelRec.DefEdge <= Count) return PanelRec.DefEdge;
  return 1;
}

void TKelmDoc::SetPosRotate(Integer V) {
  FPosRotate = V;
  CalcScale();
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
  const TVektor A = Projection(Vektor(R.Max.x, R.Min.y, R.Max.z));
  const TVektor B = Projection(Vektor(R.Min.x, R.Max.y, R.Min.z));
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

void TKelmDoc::SetAktItem(TItemBase* Item) {
  FAktItem = Item;
  AktItemChanged();
  DisplayChanged();
}

void TKelmDoc::SetEdItem(TItemBase* Item) {
  if (TItemBase* Old = FEdItem) {
    FEdItem = nullptr;
    Old->RemoveIt();
    Old->OnChange = FSavedChangeHook;
    FSavedChangeHook = nullptr;
  }
  FEdItem = Item;
  if (Item) {
    FSavedChangeHook = Item->OnChange;
    Item->OnChange = [this](TPersistent*) { RealWorldChanged(); };
  }
  EdItemChanged();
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

void TKelmDoc::AddItem(TItemBase* Item) {
  if (!Item) return;
  if (auto* P = dynamic_cast<TItemPanel*>(Item)) {
    if (TItemList* L = P->ParentList()) (void)L->DeleteItem(P).release();
    SetItemPanel(std::unique_ptr<TItemPanel>(P));
  } else {
    if (!FItemPlatte) {
      delete Item;
      return;
    }
    FItemPlatte->AddElement(Item);
    UndoAdd(Item);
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

void TKelmDoc::UndoAdd(TItemBase* Item) {
  if (!FUseUndo || !Item) return;
  (FUndoGroup ? FUndoGroup->UndoList() : *FUndoList).Push(std::make_unique<TUndoAdd>(Item));
  UndoChanged();
}

void TKelmDoc::UndoReset() {
  FUndoList->Clear();
  UndoChanged();
}

// ---------------------------------------------------------------------------
// Expressions and variables

std::string TKelmDoc::Evaluate(const std::string& Text) {
  if (IsPlainNumber(Text)) return Text;
  try {
    return MakeInternationalString(EvaluateText(MakeNativeString(Text)));
  } catch (...) {
    return std::string();
  }
}

std::string TKelmDoc::EvaluateText(const std::string& Text) {
  try {
    std::string T = Text;
    if (KnownUnits)
      for (int i = 0; i < KnownUnits->Count(); ++i)
        T = SubstituteUnit(T, KnownUnits->Names(i), KnownUnits->ValueFromIndex(i));
    const TScriptValue V = FEvalScripter->Evaluate(T);
    if (V.IsEmpty()) return std::string();
    return MakeNativeString(ScriptVarToStr(V));
  } catch (...) {
    return std::string();
  }
}

void TKelmDoc::EvalScripterGetUserVarID(const std::string& VarName, int& VarID) {
  VarID = FVariables->IndexOf(VarName);
  if (VarID < 0) VarID = FVariables->AddVar(VarName, 0);
}

void TKelmDoc::EvalScripterGetUserVar(const std::string&, int VarID, TScriptValue& VarValue) {
  if (VarID >= 0 && VarID < FVariables->Count()) VarValue = TScriptValue(FVariables->VarValue(VarID));
}

void TKelmDoc::EvalScripterSetUserVar(const std::string&, int VarID, const TScriptValue& VarValue) {
  if (VarID >= 0 && VarID < FVariables->Count()) FVariables->SetVarValue(VarID, VarValue.AsReal());
}

void TKelmDoc::EvalScripterError(const std::string&, int, int, bool& Handled) { Handled = false; }

Extended TKelmDoc::Variable(const std::string& Name) const { return FVariables->Value(Name); }

void TKelmDoc::SetVariable(const std::string& Name, Extended V) { FVariables->AddVar(Name, V); }

std::string TKelmDoc::VarExpr(const std::string& Name) const { return FVarExpr->Values(Name); }

void TKelmDoc::SetVarExpr(const std::string& Name, const std::string& Text) {
  FVarExpr->SetValue(Name, Text);
}

bool TKelmDoc::GlobalsDefine(const std::string& Name) const {
  std::string N, T;
  for (int i = 0; i < FGlobals->Count(); ++i)
    if (SplitGlobalLine((*FGlobals)[i], N, T) && SameText(N, Name)) return true;
  return false;
}

void TKelmDoc::ProcessGlobalLine(const std::string& Line) {
  std::string Name, Text;
  if (!SplitGlobalLine(Line, Name, Text) || Name.empty()) return;
  Text = Evaluate(Text);
  SetVarExpr(Name, Text);
  Extended V;
  if (IsPlainNumber(Text) && TextToReal(Text, V)) SetVariable(Name, V);
}

void TKelmDoc::DefinePanelVariable(const std::string& Name, TExpBase* Expression) {
  auto* E = dynamic_cast<TExpDouble*>(Expression);
  if (!E) return;
  if (GlobalsDefine(Name)) {
    E->SetExpression(Name);
    return;
  }
  const Extended V = E->Value();
  SetVarExpr(Name, FloatToStr(V));
  SetVariable(Name, V);
}

void TKelmDoc::RecalcVariables() {
  TItemPanel* Panel = ItemPanel();
  if (!Panel) return;
  for (int i = 0; i < FGlobals->Count(); ++i) ProcessGlobalLine((*FGlobals)[i]);
  DefinePanelVariable("DX", Panel->Dim()->X());
  DefinePanelVariable("DY", Panel->Dim()->Y());
  DefinePanelVariable("DZ", Panel->Dim()->Z());
  DefinePanelVariable("OX", Panel->Ofs()->X());
  DefinePanelVariable("OY", Panel->Ofs()->Y());
  DefinePanelVariable("OZ", Panel->Ofs()->Z());
  // A copy: a line may change the parameter lines while it is evaluated.
  TStringList Lines;
  Lines.Assign(FItemPlatte->Params());
  for (int i = 0; i < Lines.Count(); ++i) ProcessGlobalLine(Lines[i]);
}

void TKelmDoc::UpdateParams() {
  TStringList* P = Params();
  if (!P) return;
  for (int i = 0; i < FVariables->Count(); ++i) {
    const std::string Name = (*FVariables)[i];
    if (Name == "DX" || Name == "DY" || Name == "DZ" || Name == "OX" || Name == "OY" || Name == "OZ")
      continue;
    if (GlobalsDefine(Name) || P->IndexOfName(Name) >= 0) continue;
    P->Add(Name + "=" + Format("%.3f", InvariantFormat(), {FVariables->VarValue(i)}));
  }
}

void TKelmDoc::AddParams(const TStringList& Lines) {
  TStringList* P = Params();
  if (!P) return;
  for (int i = 0; i < Lines.Count(); ++i) {
    const std::string Name = Lines.Names(i);
    if (Name.empty()) continue;
    if (P->Values(Name).empty()) P->SetValue(Name, Lines.ValueFromIndex(i));
  }
}

void TKelmDoc::AddComment(const TStringList& Lines) {
  if (FItemPlatte) FItemPlatte->Comment().AddStrings(Lines);
}

void TKelmDoc::ClearParams() {
  if (TStringList* P = Params()) P->Clear();
  FVariables->Clear();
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

void TKelmDoc::LoadGlobals() {
  const std::string& GlobFile = SystemRec.GlobFile;
  if (!GlobFile.empty() && FileExists(GlobFile)) FGlobals->LoadFromFile(ResolvePath(GlobFile));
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
// Undo bracket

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
  if (G->UndoList().IsEmpty()) return;
  FUndoList->Push(std::move(G));
  UndoChanged();
}

void TKelmDoc::Undo() {
  SelectItem(nullptr);
  InDocUpdate(*this, [&] {
    // The display objects of restored items would point at freed ones.
    FDispList->Clear();
    try {
      FUndoList->Undo();
    } catch (...) {
      UndoChanged();
      RecalcDisplay();
      throw;
    }
    UndoChanged();
    RecalcDisplay();
    SetModified(true);
    StructureChanged();
  });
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
    Doc.SetAddBatch(false);
    Doc.UndoEnd();
    if (WithPanelChanged) Doc.PanelChanged();
    Doc.EndUpdate();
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
  UndoReset();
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
    Streamer.OpenFile(ResolvePath(FileName));
    while (!Streamer.EndOfFile())
      if (auto Item = Streamer.ReadItem(nullptr)) Read.push_back(std::move(Item));
    Streamer.CloseFile();
  }
  InLoadFrame(*this, false, [&] {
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
  });
  if (!Insert) SetModified(false);
}

void TKelmDoc::SaveLDFFile(const std::string& FileName0) {
  BeginWait();
  try {
    const std::string FileName = ChangeFileExt(FileName0, ".LDF");
    TStreamer Streamer;
    Streamer.CreateFile(ResolvePath(FileName));
    Streamer.WriteItem(FItemPlatte.get());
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
  std::unique_ptr<TItemPlatte> Result = Loader->Load(ResolvePath(FileName));
  Loader.reset();
  InLoadFrame(*this, true, [&] {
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
  });
}

void TKelmDoc::SaveDxfFile(const std::string& FileName) {
  nvdxf::TDxfExporter Exporter;
  FItemPlatte->AcceptItemVisitor(Exporter);
  Exporter.Save(ResolvePath(FileName));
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
    InDocUpdate(*this, Body);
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
  InLoadFrame(*this, false, [&] {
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
  });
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
  L.SaveToFile(ResolvePath(ChangeFileExt(FileName, ".PRM")));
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
  Canvas.SaveToFile(ResolvePath(ChangeFileExt(FileName, ".EMF")));
}

}  // namespace kl
