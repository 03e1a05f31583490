/*
 * Holds the behaviour common to the items, the lists that own them, the registry of their classes
 * and the reading and writing of documents. An item passes questions about panel, edges and
 * coordinates up to its parent item; the topmost one answers from global records or with a
 * default. TItemList moves ownership in InsertItem and DeleteItem. A record is an id followed by
 * the item's body, and reading looks the id up in ItemRegistry, which must be filled first.
 * TStreamer keeps a document as an image in memory, which CloseFile compresses, enciphers and
 * saves.
 */
#include "items/TypeBase.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include "geometry/Global.h"
#include "items/DocCipher.h"
#include "machine/Loadbase.h"
#include "platform/IniFiles.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include <zlib.h>

namespace kl {

namespace {

// The position in this table is the error number, so 4 gives "diameter". Inserting a key in the
// middle would renumber the errors behind it.
constexpr const char* ErrorKeys[] = {"none",  "type",  "direction", "rotation",
                                     "diameter", "min_X", "min_Y", "min_Z",
                                     "max_X", "max_Y", "max_Z", "useLength"};
constexpr Integer ErrorKeyCount = sizeof(ErrorKeys) / sizeof(ErrorKeys[0]);

// Largest inflated document image we accept: far beyond any real panel
// program, small enough that a damaged or hostile file cannot exhaust memory.
constexpr std::size_t MaxImageSize = std::size_t(512) << 20;

// The item's Store; EItemNotFinite when it holds a number that is no finite
// number (defined with the item records).
void StoreItem(TItemBase& Item, TStream& Stream);

}  // namespace

// ---------------------------------------------------------------------------
// Records for the NC builder

TxParRec NewParRec(Integer Kind, Int64 ItemId, Integer Face) {
  // The record stores the id in 32 bits. The range is checked before the cast, since an id of
  // 4294967296 would otherwise silently become 0.
  if (Face < 0 || Face > 5 || ItemId < 0 || ItemId > static_cast<Int64>(UINT32_MAX))
    throw ERangeError();
  TxParRec Rec;
  Rec.Kind = Kind;
  Rec.ItemId = static_cast<Cardinal>(ItemId);
  Rec.SideNormal = VektorFromFace(Face);
  return Rec;
}

// ---------------------------------------------------------------------------
// Item base

TItemBase::TItemBase(TBaseObject* Owner) : TChangingObject(Owner) {
  FVersion = ItemVersion;
  FPriority = std::max<Integer>(0, SystemRec.AktPriority);
  FRef = std::make_unique<TPointRef>(this);
  FExistance = std::make_unique<TExpBoolean>(this);
  FExistance->SetValue(true);
  FUseZLaser = std::make_unique<TExpBoolean>(this);
  FLayer = std::make_unique<TExpInteger>(this);
}

// The parts were created with this item as owner, so they are released in reverse order of
// creation while the item itself still exists.
TItemBase::~TItemBase() {
  FSaveStream.reset();
  FLayer.reset();
  FUseZLaser.reset();
  FExistance.reset();
  FRef.reset();
}

void TItemBase::Initialize() {}

// The item that holds the list comes before the owner given at construction; the owner counts just
// while no parent item is found.
TBaseObject* TItemBase::GetParent() const {
  if (TItemBase* P = GetParentItem()) return P;
  return TChangingObject::GetParent();
}

// Picks the lowest version that can hold the item's state, so plain items stay readable for older
// readers. The test for 52 must come last: a disabled item on layer 3 first gets 50 and then 52,
// and 52 includes the layer too.
void TItemBase::DoGetVersionStore(Integer& V) {
  V = 49;
  if (FLayer->HasExpression() || FLayer->Value() > 0) V = 50;
  if (FEnabled == 0 || FExistance->HasExpression() || !FExistance->Value()) V = 52;
}

std::string TItemBase::Evaluate(const std::string& Text) {
  if (TItemBase* P = GetParentItem()) return P->Evaluate(Text);
  return TChangingObject::Evaluate(Text);
}

// Reads the fields in the order InternalStore writes them; a field a version does not have keeps
// its present value. Below version 52 a stored existence of false becomes FEnabled 0 with
// existence true, so the item stays disabled but by the newer switch.
void TItemBase::InternalLoad(TStream& Stream) {
  TChangingObject::InternalLoad(Stream);
  const Integer V = VersionLoad();
  if (V >= 40) FExistance->Load(Stream);
  if (V >= 32) FInfo = StreamReadString(Stream);
  FPriority = Stream.ReadInteger();
  FSide = Stream.ReadInteger();
  FEnabled = Stream.ReadByte();
  FPickKenn = Stream.ReadInteger();
  FRef->Load(Stream);
  if (V >= 45) FUseZLaser->Load(Stream);
  if (V >= 50) FLayer->Load(Stream);
  if (V < 52) {
    // Before 52 the expression was the enable switch.
    FEnabled = FExistance->Value() ? 1 : 0;
    FExistance->SetValue(true);
  }
}

void TItemBase::InternalStore(TStream& Stream) {
  TChangingObject::InternalStore(Stream);
  // The version chosen by DoGetVersionStore decides what a reader expects.
  const Integer V = VersionStore();
  FExistance->Store(Stream);
  StreamWriteString(Stream, FInfo);
  Stream.WriteInteger(FPriority);
  Stream.WriteInteger(FSide);
  Stream.WriteByte(FEnabled);
  Stream.WriteInteger(FPickKenn);
  FRef->Store(Stream);
  FUseZLaser->Store(Stream);
  // The versions chosen above start at 49, so the fields added with 32, 40 and 45 are written
  // without a test. The layer needs one, because a reader of version 49 would take its bytes for
  // whatever follows.
  if (V >= 50) FLayer->Store(Stream);
}

Integer TItemBase::GetAktEdgeNr() {
  if (TItemBase* P = GetParentItem()) return P->GetAktEdgeNr();
  return PanelRec.DefEdge;
}

// Resolves the position reference in the item's own coordinates first and then sends the point
// through the transformations of the parents. SetAktPosition goes the opposite way.
void TItemBase::GetAktPosition(TVektor& V) {
  TVektor P;
  GetRefPoint(GetPosition(), P);
  DoTransformation(P, V);
}

Extended TItemBase::GetAktPositionX() {
  TVektor V;
  GetAktPosition(V);
  return V.x;
}

Extended TItemBase::GetAktPositionY() {
  TVektor V;
  GetAktPosition(V);
  return V.y;
}

Extended TItemBase::GetAktPositionZ() {
  TVektor V;
  GetAktPosition(V);
  return V.z;
}

// Builds texts such as "Door #12", the form SetInfo takes apart again.
std::string TItemBase::GetInfo() {
  return (FInfo.empty() ? GetItemName() : FInfo) + GetInfoPriority();
}

std::string TItemBase::GetInfoPriority() { return " #" + IntToStr(FPriority); }

TPointRef* TItemBase::GetPEnd() { return FRef.get(); }

Integer TItemBase::GetPosEdgeX() {
  if (TItemBase* P = GetParentItem()) return P->GetPosEdgeX();
  return AktPosEdgeX;
}

Integer TItemBase::GetPosEdgeY() {
  if (TItemBase* P = GetParentItem()) return P->GetPosEdgeY();
  return AktPosEdgeY;
}

Integer TItemBase::GetPosEdgeZ() {
  if (TItemBase* P = GetParentItem()) return P->GetPosEdgeZ();
  return AktPosEdgeZ;
}

TPointRef* TItemBase::GetPosition() { return FRef.get(); }

TPointRef* TItemBase::GetPStart() { return FRef.get(); }

bool TItemBase::GetShowSaugerPos() {
  if (TItemBase* P = GetParentItem()) return P->GetShowSaugerPos();
  return false;
}

bool TItemBase::GetShowTraverse() {
  if (TItemBase* P = GetParentItem()) return P->GetShowTraverse();
  return true;
}

void TItemBase::LayerChanged() { ItemChanged(this); }

void TItemBase::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  SetSide(Ini.ReadInteger(Section, "Side", 0));
  FRef->ReadIni(Ini, Section, "Ref");
  FLayer->ReadIni(Ini, Section, "Layer");
  FExistance->ReadIni(Ini, Section, "Enabled");
}

void TItemBase::ParentChanges(bool /*After*/) {}

void TItemBase::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  Ini.WriteInteger(Section, "Side", FSide);
  FRef->WriteIni(Ini, Section, "Ref");
  FLayer->WriteIni(Ini, Section, "Layer");
  FExistance->WriteIni(Ini, Section, "Enabled");
}

// Expects the coordinates GetAktPosition delivers and takes them back through the parents before
// they reach the reference.
void TItemBase::SetAktPosition(const TVektor& V) {
  TVektor P;
  DoInversTransformation(V, P);
  GetPosition()->SetRelPos(P);
}

// Reads and writes the whole vector although one coordinate changes: under a turned parent, a move
// along the outer x axis may change another axis of the item.
void TItemBase::SetAktPositionX(Extended X) {
  TVektor V;
  GetAktPosition(V);
  V.x = X;
  SetAktPosition(V);
}

void TItemBase::SetAktPositionY(Extended Y) {
  TVektor V;
  GetAktPosition(V);
  V.y = Y;
  SetAktPosition(V);
}

void TItemBase::SetAktPositionZ(Extended Z) {
  TVektor V;
  GetAktPosition(V);
  V.z = Z;
  SetAktPosition(V);
}

// Takes "Door #12" apart into the name "Door" and the priority 12. Without a "#" the whole text
// becomes the name and the priority stays; "#12" sets just the priority, and "Door #x" just the
// name. Pos counts from 1, so 0 means not found.
void TItemBase::SetInfo(const std::string& Text) {
  const int Hash = Pos("#", Text);
  if (Hash == 0) {
    FInfo = Trim(Text);
    return;
  }
  const std::string Name = Trim(Copy(Text, 1, Hash - 1));
  Integer P = FPriority;
  // A failed conversion may have touched P, so the present priority is put back before it is set.
  if (!TryStrToInt(Trim(Copy(Text, Hash + 1, INT_MAX)), P)) P = FPriority;
  SetPriority(P);
  if (Name.empty()) return;
  // The default name is stored as an empty text, so GetInfo keeps following GetItemName.
  if (Name == GetItemName())
    FInfo.clear();
  else
    FInfo = Name;
}

void TItemBase::SetLayer(Integer Layer) { FLayer->SetValue(Layer); }

void TItemBase::SetPosEdgeX(Integer /*E*/) {}
void TItemBase::SetPosEdgeY(Integer /*E*/) {}
void TItemBase::SetPosEdgeZ(Integer /*E*/) {}

void TItemBase::SetPriority(Integer P) { FPriority = std::max<Integer>(0, P); }

void TItemBase::SetSelected(bool S) { FSelected = S; }

void TItemBase::SetSide(Integer S) {
  if (S == FSide) return;
  FSide = S;
  Changed();
}

// Overwrites V instead of raising it. Callers that collect a maximum must pass a fresh variable,
// as TItemList::FindMaxVersion does.
void TItemBase::FindMaxVersion(Integer& V) { DoGetVersionStore(V); }

void TItemBase::AddSaugerPos(TStringList& /*List*/, const TVektor& /*Offset*/) {}

void TItemBase::AddTraversenPos(TStringList& /*List*/, const TVektor& /*Offset*/) {}

// Last stop of the dispatch, for items whose class found no visit of its own. A visitor for the
// item base is preferred; otherwise the item goes back to VisitItem, where TItemVisitor recognises
// it as the one being dispatched and throws. A visitor that offers neither interface is passed
// over silently.
void TItemBase::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemBaseVisitor*>(&Visitor))
    V->VisitItemBase(this);
  else if (auto* V2 = dynamic_cast<IItemVisitor*>(&Visitor))
    V2->VisitItem(this);
}

bool TItemBase::AcceptsLayer(Integer Layer) { return Layer == GetLayer(); }

TItemBase* TItemBase::CanSnapIn(TItemBase* /*Item*/, TVektor& /*Position*/) { return nullptr; }

// Adds in 64 bits, because a priority near the upper limit plus Delta would overflow an Integer. A
// sum below zero ends at 0 in SetPriority: 3 with a Delta of -5 gives 0.
void TItemBase::ChgPriority(Integer Delta) {
  const Int64 P = static_cast<Int64>(FPriority) + Delta;
  SetPriority(static_cast<Integer>(std::clamp<Int64>(P, INT32_MIN, INT32_MAX)));
}

// The axes count 1 to 3 for x, y and z. The item's extent on the axis is handed over along with
// the new type, and the value that results is returned.
Extended TItemBase::ChgRefPos(Integer Axis, TPosRef* Pos, Integer NewType) {
  Pos->ChangeRefType(NewType, GetMin(Axis), GetMax(Axis));
  return Pos->Value();
}

void TItemBase::DoInversTransformation(const TVektor& P, TVektor& Out) {
  if (TItemBase* Parent = GetParentItem())
    Parent->DoInversTransformation(P, Out);
  else
    Out = P;
}

// An item adds no transformation of its own here; without a parent the point comes back unchanged.
// Callers such as DoKonturArc pass the same vector as P and Out, so an override must finish
// reading P before it writes Out.
void TItemBase::DoTransformation(const TVektor& P, TVektor& Out) {
  if (TItemBase* Parent = GetParentItem())
    Parent->DoTransformation(P, Out);
  else
    Out = P;
}

Extended TItemBase::GetDX() { return GetMax(1) - GetMin(1); }
Extended TItemBase::GetDY() { return GetMax(2) - GetMin(2); }
Extended TItemBase::GetDZ() { return GetMax(3) - GetMin(3); }

Integer TItemBase::GetFormId() { return GetItemId(); }

// Mirrors at the middle of the item's extent: code 1 changes y, 2 changes x and 3 changes z. With
// Y0 = 100 and DY = 50, a y of 110 becomes 200 + 50 - 110 = 140. Other codes copy the point.
void TItemBase::GetMirPoint(Integer Code, const TVektor& P, TVektor& Out) {
  Out = P;
  switch (Code) {
    case 1:
      Out.y = 2 * GetY0() + GetDY() - P.y;
      break;
    case 2:
      Out.x = 2 * GetX0() + GetDX() - P.x;
      break;
    case 3:
      Out.z = 2 * GetZ0() + GetDZ() - P.z;
      break;
    default:
      break;
  }
}

Extended TItemBase::GetPanelDX() {
  if (TItemBase* P = GetParentItem()) return P->GetPanelDX();
  return PanelRec.DX;
}

Extended TItemBase::GetPanelDY() {
  if (TItemBase* P = GetParentItem()) return P->GetPanelDY();
  return PanelRec.DY;
}

Extended TItemBase::GetPanelDZ() {
  if (TItemBase* P = GetParentItem()) return P->GetPanelDZ();
  return PanelRec.DZ;
}

void TItemBase::GetPanelOrigin(TVektor& V) {
  // The edge setting picks the value for x and y: with X0 = 0 and D = 800, the edges 0, 1 and 2
  // give 0, 400 and -800, and other settings give 0.
  auto Axis = [](Integer Edge, Extended X0, Extended D) -> Extended {
    switch (Edge) {
      case 0:
        return X0;
      case 1:
        return D / 2;
      case 2:
        return -(X0 + D);
      default:
        return 0;
    }
  };
  V.x = Axis(GetPosEdgeX(), GetPanelX0(), GetPanelDX());
  V.y = Axis(GetPosEdgeY(), GetPanelY0(), GetPanelDY());
  V.z = GetPanelZ0() + GetPanelDZ();
}

Extended TItemBase::GetPanelX0() {
  if (TItemBase* P = GetParentItem()) return P->GetPanelX0();
  return 0;
}

Extended TItemBase::GetPanelY0() {
  if (TItemBase* P = GetParentItem()) return P->GetPanelY0();
  return 0;
}

Extended TItemBase::GetPanelZ0() {
  if (TItemBase* P = GetParentItem()) return P->GetPanelZ0();
  return 0;
}

void TItemBase::GetRefPoint(TPointRef* Ref, TVektor& V) { V = Ref->Ref(); }

Extended TItemBase::GetRefPos(Integer Axis, TPosRef* Pos) {
  return Pos->GetRefPos(GetMin(Axis), GetMax(Axis));
}

Extended TItemBase::GetRefPosX(TPosRef* Pos) { return GetRefPos(1, Pos); }
Extended TItemBase::GetRefPosY(TPosRef* Pos) { return GetRefPos(2, Pos); }
Extended TItemBase::GetRefPosZ(TPosRef* Pos) { return GetRefPos(3, Pos); }

Integer TItemBase::GetSubItemError(Integer SubItem) {
  return SubItem == FErrorSubItem ? FItemError : 0;
}

// Transforms P and a point one unit further along x and measures the angle of their difference, so
// a mere shift has no influence.
Extended TItemBase::GetTransformationAngle(const TVektor& P) {
  TVektor A, B;
  DoTransformation(P, A);
  DoTransformation(AddVektor(P, Vektor(1, 0, 0)), B);
  return VektorWinkel(SubVektor(B, A));
}

Extended TItemBase::GetX0() { return GetMin(1); }
Extended TItemBase::GetY0() { return GetMin(2); }
Extended TItemBase::GetZ0() { return GetMin(3); }

void TItemBase::Invalidate() {}

bool TItemBase::IsDispTarget(const TDrawTarget& Target) {
  return Target.World() != nullptr || Target.DispList() != nullptr;
}

// A change climbs the parents until an item with a handler takes it, and it goes no further from
// there. Item stays the one that changed, not the one that passes it on; null stands for this
// item.
void TItemBase::ItemChanged(TItemBase* Item) {
  if (!Item) Item = this;
  if (OnItemChanged)
    OnItemChanged(Item);
  else if (TItemBase* P = GetParentItem())
    P->ItemChanged(Item);
}

void TItemBase::Notify() {}

// One error is remembered per item: a new notice replaces the previous sub-item. It is set first,
// so it is in place when SetItemError refreshes the caption.
void TItemBase::NotifyItem(Integer SubItem, Integer Error) {
  FErrorSubItem = SubItem;
  SetItemError(Error);
}

void TItemBase::Print(const TDrawTarget& Target) { Draw(Target); }

// Puts the point on a face of the panel, which runs from 0 to the panel size; ProjToSide does the
// same with the item's own extent. The faces 0 and 5 fix z, 1 and 3 fix x, 2 and 4 fix y, and
// other faces leave the point as it is.
void TItemBase::ProjToPanelSide(Integer Face, const TVektor& P, TVektor& Out) {
  Out = P;
  switch (Face) {
    case 0:
      Out.z = 0;
      break;
    case 1:
      Out.x = 0;
      break;
    case 2:
      Out.y = 0;
      break;
    case 3:
      Out.x = GetPanelDX();
      break;
    case 4:
      Out.y = GetPanelDY();
      break;
    case 5:
      Out.z = GetPanelDZ();
      break;
    default:
      break;
  }
}

void TItemBase::ProjToSide(Integer Face, const TVektor& P, TVektor& Out) {
  Out = P;
  switch (Face) {
    case 0:
      Out.z = GetZ0();
      break;
    case 1:
      Out.x = GetX0();
      break;
    case 2:
      Out.y = GetY0();
      break;
    case 3:
      Out.x = GetX0() + GetDX();
      break;
    case 4:
      Out.y = GetY0() + GetDY();
      break;
    case 5:
      Out.z = GetZ0() + GetDZ();
      break;
    default:
      break;
  }
}

void TItemBase::ReadData(TStreamer& Streamer, Integer /*RecordVersion*/) {
  if (Streamer.Version() > 4096) FPriority = Streamer.ReadInteger();
}

// Brings back the state of the last SaveParams, which must have run before: otherwise
// GetSaveStream creates an empty stream and there is nothing to load.
void TItemBase::RestoreParams() {
  InUpdate(*this, [&] {
    TMemoryStream& S = GetSaveStream();
    S.SetPosition(0);
    Load(S);
    Changed();
  });
}

void TItemBase::SaveParams() {
  TMemoryStream& S = GetSaveStream();
  // Cleared first, so that a shorter state does not leave the tail of an older one behind it.
  S.Clear();
  StoreItem(*this, S);
}

void TItemBase::SnapIn(TItemBase* /*Item*/) {}

void TItemBase::Swap() {}

// Side and reference point must turn together, or the point would refer to the wrong face. Codes
// that IsTurnCode does not know change nothing.
void TItemBase::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    SetSide(TurnSide(Code, FSide));
    TurnPoint(Code, FRef.get());
  });
}

bool TItemBase::IsVisibleOnLayer(Integer Layer) { return AcceptsLayer(Layer); }

void TItemBase::ClearErrors() {
  FErrorSubItem = 0;
  SetItemError(0);
}

TItemBase* TItemBase::GetParentItem() const {
  return FParentList ? FParentList->GetParentItem() : nullptr;
}

// A disabled ancestor disables the item. An item that lies in no list asks the object it was
// created for instead, if that is an item. On its own account it needs FEnabled to be exactly 1
// and a true existence.
bool TItemBase::GetDisabled() {
  TItemBase* P = GetParentItem();
  if (!P) P = dynamic_cast<TItemBase*>(TChangingObject::GetParent());
  if (P && P->GetDisabled()) return true;
  return !(FEnabled == 1 && FExistance->Value());
}

Integer TItemBase::GetLayer() { return FLayer->Value(); }

TMemoryStream& TItemBase::GetSaveStream() {
  if (!FSaveStream) FSaveStream = std::make_unique<TMemoryStream>();
  return *FSaveStream;
}

// ParentChanges runs twice: with false while the old list is still set, and with true once the new
// one is. An override can so let go of the old parent before it meets the new one.
void TItemBase::SetParentList(TItemList* List) {
  if (List == FParentList) return;
  ParentChanges(false);
  FParentList = List;
  ParentChanges(true);
}

void TItemBase::SetSelectedLayer(Integer Layer) {
  if (Layer == FSelectedLayer) return;
  FSelectedLayer = Layer;
  LayerChanged();
}

void TItemBase::SetEnabled(Byte E) {
  if (E == FEnabled) return;
  FEnabled = E;
  Changed();
}

void TItemBase::SetItemError(Integer E) {
  if (E == FItemError) return;
  FItemError = E;
  UpdateTreeCaption();
}

void TItemBase::SetTreeNode(TItemTreeNode* Node) {
  if (Node == FTreeNode) return;
  FTreeNode = Node;
  UpdateTreeCaption();
}

// With the info "Hole", priority 3 and error 4 the node shows "Hole #3 : " followed by the text
// for "diameter".
void TItemBase::UpdateTreeCaption() {
  if (!FTreeNode) return;
  std::string Text = GetInfo();
  if (FItemError != 0) Text += " : " + ItemErrorText(FItemError);
  FTreeNode->SetText(Text);
}

// The item does not free itself; without a handler the call has no effect.
void TItemBase::RemoveIt() {
  if (OnRemove) OnRemove(this);
}

void TItemBase::LoadFromIni(const std::string& Section) {
  if (UserIni) LoadFromIni(*UserIni, Section);
}

void TItemBase::SaveToIni(const std::string& Section) {
  if (UserIni) SaveToIni(*UserIni, Section);
}

// An empty section name means the class name, so items of one class share their settings unless a
// caller names a section.
void TItemBase::LoadFromIni(TCustomIniFile& Ini, const std::string& Section) {
  const std::string S = Section.empty() ? ClassName() : Section;
  InUpdate(*this, [&] { LoadFromIniPrim(Ini, S); });
}

void TItemBase::SaveToIni(TCustomIniFile& Ini, const std::string& Section) {
  SaveToIniPrim(Ini, Section.empty() ? ClassName() : Section);
}

bool TItemBase::InPanel(Extended X, Extended Y, Extended Tolerance) {
  return InRange(X, 0, GetPanelDX(), Tolerance) && InRange(Y, 0, GetPanelDY(), Tolerance);
}

Integer TItemBase::GetMaxVersion() {
  Integer V = 0;
  FindMaxVersion(V);
  return V;
}

TVektor TItemBase::GetAbsolutePosition() {
  TVektor V;
  GetAktPosition(V);
  return V;
}

TxParRec TItemBase::NewNcRecord(Integer Kind, Integer Face) {
  TxParRec Rec = NewParRec(Kind, Id(), Face);
  Rec.Priority = FPriority;
  return Rec;
}

std::string ItemErrorKey(Integer Error) {
  if (Error < 0 || Error >= ErrorKeyCount) return std::string();
  return ErrorKeys[Error];
}

// Numbers outside the key table still give a readable text, such as "error 12".
std::string ItemErrorText(Integer Error) {
  const std::string Key = ItemErrorKey(Error);
  if (Key.empty()) return "error " + IntToStr(Error);
  return TextLookup(Key);
}

// ---------------------------------------------------------------------------
// Turn and mirror routines

bool IsTurnCode(Integer Code) {
  // 1, 2 and 3 are quarter turns, their negatives turn back, and 11, 12 and 13 mirror.
  switch (Code) {
    case 1: case -1: case 2: case -2: case 3: case -3: case 11: case 12: case 13:
      return true;
    default:
      return false;
  }
}

// Code 1 leads face 0 to 4, then 5, 2 and back to 0, so four turns restore it; the negative code
// runs the same cycle backwards. Faces not named in a cycle lie on the turning axis and stay, as
// do the faces a mirror code does not name.
Integer TurnSide(Integer Code, Integer Face) {
  // Cycles of faces: each entry moves to the next.
  auto Step = [Face](std::initializer_list<std::pair<Integer, Integer>> Moves) {
    // Returns at the first match, so a face moves one place and not on along the cycle.
    for (const auto& [From, To] : Moves)
      if (Face == From) return To;
    return Face;
  };
  switch (Code) {
    case 1: return Step({{0, 4}, {2, 0}, {4, 5}, {5, 2}});
    case -1: return Step({{0, 2}, {2, 5}, {4, 0}, {5, 4}});
    case 2: return Step({{0, 3}, {1, 0}, {3, 5}, {5, 1}});
    case -2: return Step({{0, 1}, {1, 5}, {3, 0}, {5, 3}});
    case 3: return Step({{1, 2}, {2, 3}, {3, 4}, {4, 1}});
    case -3: return Step({{1, 4}, {2, 1}, {3, 2}, {4, 3}});
    case 11: return Step({{2, 4}, {4, 2}});
    case 12: return Step({{1, 3}, {3, 1}});
    case 13: return Step({{0, 5}, {5, 0}});
    default: return Face;
  }
}

void TurnPoint(Integer Code, TPointRef* Ref) {
  if (!Ref) return;
  // The negative codes perform the steps of the positive ones in reverse order, so that turning
  // back restores the point: code 1 swaps Y and Z and then mirrors Y, code -1 mirrors Y and then
  // swaps.
  InUpdate(*Ref, [&] {
    TPosRef* X = Ref->PosX();
    TPosRef* Y = Ref->PosY();
    TPosRef* Z = Ref->PosZ();
    switch (Code) {
      case 1: Y->SwapWith(Z); GetMirPos(Y); break;
      case -1: GetMirPos(Y); Y->SwapWith(Z); break;
      case 2: X->SwapWith(Z); GetMirPos(X); break;
      case -2: GetMirPos(X); X->SwapWith(Z); break;
      case 3: X->SwapWith(Y); GetMirPos(X); break;
      case -3: GetMirPos(X); X->SwapWith(Y); break;
      case 11: GetMirPos(Y); break;
      case 12: GetMirPos(X); break;
      case 13: GetMirPos(Z); break;
      default: break;
    }
    Ref->InitAxis();
  });
}

// The types 0 and 2 change places, while type 1 keeps its type and negates its value: 30 becomes
// -30. Doing it twice restores the reference, which TurnPoint relies on for its opposite codes.
void GetMirPos(TPosRef* Pos) {
  if (!Pos) return;
  switch (Pos->RefType()) {
    case 0: Pos->SetRefType(2); break;
    case 2: Pos->SetRefType(0); break;
    case 1: Pos->SetValue(-Pos->Value()); break;
    default: break;
  }
}

// Numbers the mirror axes 1, 2 and 3, whereas TurnSide uses 11, 12 and 13 for the same exchanges.
// A code of the other kind leaves the face unchanged.
Integer GetMirSide(Integer Code, Integer Face) {
  auto Pair = [Face](Integer A, Integer B) { return Face == A ? B : Face == B ? A : Face; };
  switch (Code) {
    case 1: return Pair(2, 4);
    case 2: return Pair(1, 3);
    case 3: return Pair(0, 5);
    default: return Face;
  }
}

// Exchanges the directions 0 and 2 and leaves 1 and 3 alone; GetMirDirY exchanges 1 and 3 and
// leaves 0 and 2.
Integer GetMirDirX(Integer Dir) { return Dir % 2 != 0 ? Dir : 2 - Dir; }

Integer GetMirDirY(Integer Dir) { return Dir % 2 == 0 ? Dir : 4 - Dir; }

// Mirror codes of either sign exchange the values 1 and 2 (3 - 1 = 2, 3 - 2 = 1). Quarter turns
// and other values leave the setting as it is.
void TurnCorrect(Integer Code, TExpInteger* Correct) {
  if (!Correct) return;
  const Integer A = Code < 0 ? -Code : Code;
  if (A < 11 || A > 13) return;
  const Integer V = Correct->Value();
  if (V == 1 || V == 2) Correct->SetValue(3 - V);
}

// Packs two types from 0 to 2 into one number from 0 to 8: type 2 in y and type 1 in x give 7.
Integer GetReferenz(TPointRef* Ref) { return 3 * Ref->PosY()->RefType() + Ref->PosX()->RefType(); }

// Ties the point to a face by setting the one axis that crosses it to the value 0, with type 0 for
// the faces 0 to 2 and type 2 for 3 to 5. The other two axes keep their references.
void SetEdgeRef(Integer Edge, TPointRef* Ref) {
  if (!Ref) return;
  InUpdate(*Ref, [&] {
    switch (Edge) {
      case 0: Ref->PosZ()->SetPosRef(0, 0, std::string()); break;
      case 1: Ref->PosX()->SetPosRef(0, 0, std::string()); break;
      case 2: Ref->PosY()->SetPosRef(0, 0, std::string()); break;
      case 3: Ref->PosX()->SetPosRef(2, 0, std::string()); break;
      case 4: Ref->PosY()->SetPosRef(2, 0, std::string()); break;
      case 5: Ref->PosZ()->SetPosRef(2, 0, std::string()); break;
      default: break;
    }
  });
}

// ---------------------------------------------------------------------------
// Item lists

TItemList::TItemList(TItemBase* ParentItem) : FParentItem(ParentItem) {}

// No persistent base: script handles to it learn here that it is gone.
TItemList::~TItemList() {
  Clear();
  NotifyObjectDestroyed(this);
}

// Walks the linked list, so its cost grows with the distance: of 10 items, number 7 is reached by
// 3 steps back from the end. To run through a list, Next is cheaper than counting up an index.
TItemBase* TItemList::Items(Integer I) const {
  if (I < 0 || I >= Count()) throw ERangeError();
  // From the nearer end.
  if (I < Count() / 2) return std::next(FItems.begin(), I)->get();
  return std::prev(FItems.end(), Count() - I)->get();
}

// Starts from the node the item remembers instead of searching for it. That node is valid just
// while the item is in this list, hence the test first.
TItemBase* TItemList::Next(const TItemBase* Item) const {
  if (!Contains(Item)) return nullptr;
  auto It = std::next(TItemNodes::const_iterator(Item->FNode));
  return It == FItems.end() ? nullptr : It->get();
}

TItemBase* TItemList::Prev(const TItemBase* Item) const {
  if (!Contains(Item) || Item->FNode == FItems.begin()) return nullptr;
  return std::prev(TItemNodes::const_iterator(Item->FNode))->get();
}

Integer TItemList::IndexOf(const TItemBase* Item) const {
  if (!Contains(Item)) return -1;
  return static_cast<Integer>(std::distance(FItems.begin(), TItemNodes::const_iterator(Item->FNode)));
}

void TItemList::Clear() {
  // Items go last to first; each is out of the list before it is freed.
  while (!FItems.empty()) {
    std::unique_ptr<TItemBase> Item = std::move(FItems.back());
    FItems.pop_back();
    // Cleared directly and not by SetParentList, so ParentChanges is not called for an item that
    // is about to be freed.
    Item->FParentList = nullptr;
    Item->FHolder = nullptr;
  }
}

// DeleteItem hands over the ownership, and the local pointer frees the item on return. An item of
// another list is left untouched.
void TItemList::FreeItem(TItemBase* Item) {
  std::unique_ptr<TItemBase> Gone = DeleteItem(Item);
}

void TItemList::AddItem(TItemBase* Item) {
  if (!Item || Contains(Item)) return;
  InsertItem(Item, nullptr);
}

// Takes over ownership: an item in a list is moved out of it, and one in no list is adopted, so
// the caller must not free it afterwards. Null or an item of another list as Before appends.
void TItemList::InsertItem(TItemBase* Item, TItemBase* Before) {
  if (!Item) return;
  InUpdate(*Item, [&] {
    std::unique_ptr<TItemBase> Owned;
    if (TItemList* Old = Item->FHolder) Owned = Old->DeleteItem(Item);
    if (!Owned) Owned.reset(Item);
    // Before it joins: an item that kept the group it was read into or moved
    // from as owner would report to it, and stay in its list of dependants,
    // after that group is freed.
    if (FParentItem && Item->TBaseObject::GetParent() != FParentItem) Item->SetParent(FParentItem);
    // Looked up after the removal from the old list, so an item given as its own Before goes to
    // the end instead of using a node that has been erased.
    const auto At = Contains(Before) ? Before->FNode : FItems.end();
    Item->FNode = FItems.insert(At, std::move(Owned));
    // Node and holder are set before SetParentList, so that ParentChanges(true) finds the item
    // already in the list.
    Item->FHolder = this;
    Item->SetParentList(this);
    if (auto* P = dynamic_cast<TChangingObject*>(Item->GetParent())) P->SetChild(Item);
  });
}

void TItemList::AddSaugerPos(TStringList& List, const TVektor& Offset) {
  for (const auto& I : FItems) I->AddSaugerPos(List, Offset);
}

void TItemList::AddTraversenPos(TStringList& List, const TVektor& Offset) {
  for (const auto& I : FItems) I->AddTraversenPos(List, Offset);
}

// Asks the items in list order; the first one that accepts decides.
TItemBase* TItemList::CanSnapIn(TItemBase* Item, TVektor& Position) {
  for (const auto& I : FItems)
    if (TItemBase* R = I->CanSnapIn(Item, Position)) return R;
  return nullptr;
}

// Takes the item out without freeing it: the pointer is moved from the node before the node is
// erased. The caller owns the result, and dropping it frees the item. A null result means the item
// was not in this list.
std::unique_ptr<TItemBase> TItemList::DeleteItem(TItemBase* Item) {
  if (!Contains(Item)) return nullptr;
  std::unique_ptr<TItemBase> Owned = std::move(*Item->FNode);
  FItems.erase(Item->FNode);
  Owned->FHolder = nullptr;
  Owned->SetParentList(nullptr);
  return Owned;
}

namespace {
// The items as they are now: an action may move or free items of the list.
std::vector<TItemBase*> Snapshot(const TItemNodes& Items) {
  std::vector<TItemBase*> R;
  R.reserve(Items.size());
  for (const auto& I : Items) R.push_back(I.get());
  return R;
}
}  // namespace

void TItemList::Draw(const TDrawTarget& Target) {
  const bool Nc = Target.Nc() != nullptr;
  for (TItemBase* I : Snapshot(FItems)) {
    // Disabled items are left out of NC output but still go to the other targets.
    if (Nc && I->GetDisabled()) continue;
    I->Draw(Target);
  }
}

void TItemList::EvaluateAll() {
  for (TItemBase* I : Snapshot(FItems)) I->EvaluateAll();
}

void TItemList::Invalidate() {
  for (TItemBase* I : Snapshot(FItems)) I->Invalidate();
}

void TItemList::Load(TStream& Stream) {
  Clear();
  const Integer N = Stream.ReadInteger();
  // Every record takes at least four bytes: a huge count ends at the end of
  // the stream, not in memory.
  for (Integer i = 0; i < N; ++i) {
    std::unique_ptr<TItemBase> Item = ReadItemBase(Stream, FParentItem);
    // An empty record gives no item and is left out, so the list may end up shorter than the
    // stored count.
    if (Item) AddItem(std::move(Item));
  }
}

// Reads the list through the streamer, which also knows the older record forms. Unlike Load it
// does not clear first, so the items are added to those already present.
void TItemList::ReadData(TStreamer& Streamer) {
  const Integer N = Streamer.ReadInteger();
  for (Integer i = 0; i < N; ++i) {
    std::unique_ptr<TItemBase> Item = Streamer.ReadItem(FParentItem);
    if (Item) AddItem(std::move(Item));
  }
}

void TItemList::Store(TStream& Stream) {
  Stream.WriteInteger(Count());
  for (const auto& I : FItems) WriteItemBase(Stream, I.get());
}

void TItemList::TurnAround(Integer Code) {
  for (TItemBase* I : Snapshot(FItems)) I->TurnAround(Code);
}

void TItemList::SetSelectedAll(bool S) {
  for (const auto& I : FItems) I->SetSelected(S);
}

void TItemList::SetEnabledAll(Byte E) {
  for (TItemBase* I : Snapshot(FItems)) I->SetEnabled(E);
}

void TItemList::SetSelectedLayerAll(Integer Layer) {
  for (TItemBase* I : Snapshot(FItems)) I->SetSelectedLayer(Layer);
}

void TItemList::FindMaxVersion(Integer& V) {
  for (const auto& I : FItems) {
    // Reset for each item, since a plain item overwrites the variable: after a 52, a following 49
    // would otherwise hide it.
    Integer W = 0;
    I->FindMaxVersion(W);
    V = std::max(V, W);
  }
}

void TItemList::ClearErrors() {
  for (const auto& I : FItems) I->ClearErrors();
}

void TItemList::ChangePriority(Integer Delta) {
  for (const auto& I : FItems) ItemChangePriority(I.get(), Delta);
}

void ItemChangePriority(TItemBase* Item, Integer Delta) {
  if (Item) Item->ChgPriority(Delta);
}

// Orders items by address, which serves to sort and find them but says nothing about their place
// in a list. The addresses are compared as numbers, because comparing unrelated pointers with <
// has no defined order.
Integer ItemCompare(const TItemBase* A, const TItemBase* B) {
  const auto a = reinterpret_cast<std::uintptr_t>(A);
  const auto b = reinterpret_cast<std::uintptr_t>(B);
  return a < b ? -1 : a > b ? 1 : 0;
}

// Copies by writing a record and reading it back, so the clone carries what the class stores and
// begins without an owner or list. Null, or an item with an id below 1, gives null.
std::unique_ptr<TItemBase> CloneItem(TItemBase* Item) {
  TMemoryStream S;
  WriteItemBase(S, Item);
  S.SetPosition(0);
  return ReadItemBase(S, nullptr);
}

// An unknown id gives null, but an id that belongs to some other kind of object raises an
// exception.
TItemBase* FindItemById(Cardinal Id) {
  TBaseObject* Obj = FindBaseObjectById(Id);
  if (!Obj) return nullptr;
  auto* Item = dynamic_cast<TItemBase*>(Obj);
  if (!Item) throw EInvalidCast();
  return Item;
}

// ---------------------------------------------------------------------------
// Item registry

std::unique_ptr<TItemRegistry> ItemRegistry;

TItemRegistry& GetItemRegistry() {
  if (!ItemRegistry) throw Exception("item registry not initialised");
  return *ItemRegistry;
}

TItemRegistry::~TItemRegistry() = default;

// Keeps its own copy of the class on the heap, so the stored pointer stays valid while FClasses
// grows. Registering an id again replaces the entry, but the earlier copy is kept and pointers to
// it remain usable. An id below 1 means the one the class reports.
void TItemRegistry::RegisterItemClass(Integer Id, const TItemClass& Class) {
  if (Id < 1) Id = Class.GetItemId();
  FClasses.push_back(std::make_unique<TItemClass>(Class));
  void* Obj = FClasses.back().get();
  const std::string Key = IntToStr(Id);
  const int At = IndexOf(Key);
  if (At >= 0)
    SetObject(At, Obj);
  else
    AddObject(Key, Obj);
  const std::string Caption = Class.GetItemCaption ? Class.GetItemCaption(Id) : std::string();
  if (!Caption.empty())
    FCaptions.AddObject(Caption, reinterpret_cast<void*>(static_cast<std::intptr_t>(Id)));
}

const TItemClass* TItemRegistry::GetItemClass(Integer Id) const {
  if (Id < 0) return nullptr;
  const int At = IndexOf(IntToStr(Id));
  if (At < 0) return nullptr;
  return static_cast<const TItemClass*>(Objects(At));
}

// Creates an item with the settings of its class already loaded. ReadItem counts on this for older
// records, whose data are then read over these values.
std::unique_ptr<TItemBase> TItemRegistry::Id2Item(Integer Id, TBaseObject* Root,
                                                  const std::string& Section) {
  const TItemClass* Class = GetItemClass(Id);
  if (!Class) return nullptr;
  std::unique_ptr<TItemBase> Item = Class->Create(Root);
  Item->LoadFromIni(Section);
  return Item;
}

void TItemRegistry::GetItemCaptions(TStringList& Strings) const { Strings.Assign(FCaptions); }

// ---------------------------------------------------------------------------
// Item records

namespace {

void StoreItem(TItemBase& Item, TStream& Stream) {
  try {
    Item.Store(Stream);
  } catch (const ENotFiniteError& E) {
    // Records nest: the innermost item, the one that holds the number, is
    // named, and the items around it pass that on.
    throw EItemNotFinite(Item.GetInfo() + ": " + E.what());
  }
}

}  // namespace

// Null, or an item with an id below 1, leaves just the number with no body behind it. ReadItemBase
// returns null for such a record and stands right at the next one.
void WriteItemBase(TStream& Stream, TItemBase* Item) {
  if (!Item) {
    Stream.WriteInteger(0);
    return;
  }
  const Integer Id = Item->GetItemId();
  Stream.WriteInteger(Id);
  if (Id > 0) StoreItem(*Item, Stream);
}

namespace {
// Records nest through list bodies; a damaged or hostile file must not nest
// them deep enough to exhaust the stack.
constexpr int MaxRecordDepth = 1000;
// Counted per thread, because threads have separate stacks and may read documents at the same
// time.
thread_local int gRecordDepth = 0;

// Counts the records being read one inside another, for ReadItemBase and for the older form in
// ReadItem. The check comes before the increment: when the constructor throws, the destructor does
// not run, and the count must still be right.
struct TDepthGuard {
  TDepthGuard() {
    if (gRecordDepth >= MaxRecordDepth)
      throw EReadError(Format("item records nested deeper than %d levels", {Int64(MaxRecordDepth)}));
    ++gRecordDepth;
  }
  ~TDepthGuard() { --gRecordDepth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;
};
}  // namespace

std::unique_ptr<TItemBase> ReadItemBase(TStream& Stream, TBaseObject* Root) {
  const TDepthGuard Guard;
  // Taken before the id is read, so the error message points to the start of the record.
  const Int64 Offset = Stream.Position();
  const Integer Id = Stream.ReadInteger();
  if (Id <= 0) return nullptr;
  const TItemClass* Class = GetItemRegistry().GetItemClass(Id);
  // A body carries no length: a record of an unknown class cannot be
  // skipped, and reading on would misread everything after it.
  if (!Class)
    throw EInvalidItemType(Format("invalid type ID %d at offset %d", {Int64(Id), Offset}));
  std::unique_ptr<TItemBase> Item = Class->Create(Root);
  Item->Load(Stream);
  return Item;
}

// ---------------------------------------------------------------------------
// Streamer

TStreamer::TStreamer() = default;
// No persistent base: script handles to it learn here that it is gone.
TStreamer::~TStreamer() { NotifyObjectDestroyed(this); }

TMemoryStream& TStreamer::Image() const {
  if (!FStream) throw EStreamError("no document image open");
  return *FStream;
}

// Starts an image with a reserved number and the version, the two numbers OpenImage expects after
// unpacking. Nothing reaches the disk before CloseFile.
void TStreamer::CreateFile(const std::string& FileName) {
  FFileName = FileName;
  FSourceName.clear();
  FVersion = CurrentVersion;
  FStream = std::make_unique<TMemoryStream>();
  FStream->WriteInteger(0);
  FStream->WriteInteger(CurrentVersion);
}

void TStreamer::WriteItem(TItemBase* Item) { WriteItemBase(Image(), Item); }

// The image leaves FStream first, so the streamer is closed even when saving fails. Without a file
// name, as after CreateMemory or OpenFile, the image is simply dropped.
void TStreamer::CloseFile() {
  std::unique_ptr<TMemoryStream> Img = std::move(FStream);
  if (FFileName.empty() || !Img) return;
  TMemoryStream Compressed(DeflateRaw(Img->Bytes()));
  Img.reset();
  TMemoryStream Out;
  // Of the header word, OpenImage uses two things: it lies between 0x4000 and 0x7FFF, which
  // announces a key and enciphered data, and its bit 0x40 is set, which says the data are
  // compressed.
  Out.WriteInteger(0x40C0);
  const TCipherKey Key = NewCipherKey();
  Out.WriteBuffer(Key.data(), Key.size());
  CipherStream(Compressed, Out, Key, 1, true);
  // The whole file at once, so a failed write keeps the old one.
  Out.SaveToFile(ResolvePath(FFileName));
}

void TStreamer::OpenFile(const std::string& FileName) {
  FFileName.clear();
  TMemoryStream File;
  File.LoadFromFile(ResolvePath(FileName));
  OpenImage(File.Bytes(), FileName);
}

void TStreamer::OpenImage(const std::string& Bytes, const std::string& FileName) {
  FFileName.clear();
  FSourceName = FileName;
  // The former image goes before anything is checked, and the new one is set at the very end, so a
  // failed opening leaves no image rather than the wrong one.
  FStream.reset();
  auto Fail = [&](const std::string& What) -> void {
    throw Exception(NameAsText(FileName) + ": " + What);
  };
  if (Bytes.size() < 4) Fail("not a panel document (the file is shorter than its header)");
  auto S = std::make_unique<TMemoryStream>(Bytes);
  const Integer W = S->ReadInteger();
  // The first number tells the form. Below 4096 there is no header: the number belongs to the
  // data, so the stream is rewound and the version is 0. From 4096 to 0x3FFF it is the version
  // itself and the records follow at once. Up to 0x7FFF the version lies inside the enciphered
  // image, and larger numbers are refused.
  if (W < 4096) {
    FVersion = 0;
    S->SetPosition(0);
  } else if (W <= 0x3FFF) {
    FVersion = W;
  } else if (W <= 0x7FFF) {
    // The header takes 4 bytes and the key the rest up to 20, where the enciphered data begin.
    if (Bytes.size() < 20) Fail("not a panel document (the key is cut off)");
    TCipherKey Key;
    S->ReadBuffer(Key.data(), Key.size());
    TMemoryStream In(Bytes.substr(20));
    TMemoryStream Out;
    try {
      CipherStream(In, Out, Key, 1, false);
    } catch (const ECipherException& E) {
      throw ECipherException(NameAsText(FileName) + ": " + E.what());
    }
    std::string Image = (W & 0x40) ? InflateRaw(Out.Bytes(), NameAsText(FileName)) : std::move(Out.Bytes());
    if (Image.size() < 8) Fail("not a panel document (the image has no version)");
    S = std::make_unique<TMemoryStream>(std::move(Image));
    S->ReadInteger();  // reserved
    FVersion = S->ReadInteger();
  } else {
    Fail(Format("not a panel document (unknown header word %d)", {Int64(W)}));
  }
  FStream = std::move(S);
}

std::unique_ptr<TItemBase> TStreamer::ReadItem(TBaseObject* Root) {
  TMemoryStream& S = Image();
  try {
    // Current documents use the plain record form. Older ones are read below: an id from 1 to 26,
    // then a record version unless the document has version 0, then the fields that ReadData of
    // the class picks up.
    if (FVersion >= CurrentVersion) return ReadItemBase(S, Root);
    const Int64 Offset = S.Position();
    const Integer Id = S.ReadInteger();
    if (Id < 1 || Id > 26) throw EInvalidItemType(Format("invalid type ID %d", {Int64(Id)}));
    const TDepthGuard Guard;
    const Integer RecordVersion = FVersion != 0 ? S.ReadInteger() : 0;
    std::unique_ptr<TItemBase> Item = GetItemRegistry().Id2Item(Id, Root, std::string());
    if (!Item)
      throw EInvalidItemType(Format("invalid type ID %d at offset %d", {Int64(Id), Offset}));
    Item->ReadData(*this, RecordVersion);
    return Item;
  } catch (const EInvalidItemType& E) {
    if (FSourceName.empty()) throw;
    throw EInvalidItemType(NameAsText(FSourceName) + ": " + E.what());
  } catch (const EReadError& E) {
    if (FSourceName.empty()) throw;
    throw EReadError(NameAsText(FSourceName) + ": " + E.what());
  } catch (const EInvalidCast& E) {
    // Records of older documents nest through this reader: name the file once.
    const std::string Named = NameAsText(FSourceName) + ": ";
    // Finding the name at position 0 means that an inner call of this reader has already put it in
    // front.
    if (FSourceName.empty() || E.Message().rfind(Named, 0) == 0) throw;
    throw EInvalidCast(Named + E.what());
  } catch (const Exception& E) {
    // A record of a version above the one its class reads (a newer program's,
    // or a damaged number) raises the bare text key: the user is told in the
    // language's words, with the file it concerns.
    if (E.Message() != "incompatible_file_version") throw;
    const std::string Text = TextLookup(E.Message());
    throw Exception(FSourceName.empty() ? Text : NameAsText(FSourceName) + ": " + Text);
  }
}

// A streamer without an image counts as being at its end, so a loop that tests this first does not
// run into the exception of Image.
bool TStreamer::EndOfFile() const { return !FStream || FStream->Position() >= FStream->Size(); }

void TStreamer::ReadBuffer(void* Buffer, std::size_t Count) { Image().ReadBuffer(Buffer, Count); }

void TStreamer::WriteBuffer(const void* Buffer, std::size_t Count) {
  Image().WriteBuffer(Buffer, Count);
}

std::string TStreamer::ReadString() { return StreamReadString(Image()); }

void TStreamer::WriteString(const std::string& S) { StreamWriteString(Image(), S); }

Integer TStreamer::ReadInteger() { return Image().ReadInteger(); }

// Unlike a file image this one begins with the version alone, without the reserved number, and
// ResetMemory reads it that way. The order is CreateMemory, write the items, ResetMemory, read
// them, FreeMemory.
void TStreamer::CreateMemory() {
  FFileName.clear();
  FSourceName.clear();
  FVersion = CurrentVersion;
  FStream = std::make_unique<TMemoryStream>();
  FStream->WriteInteger(CurrentVersion);
}

void TStreamer::ResetMemory() {
  TMemoryStream& S = Image();
  S.SetPosition(0);
  const Integer V = S.ReadInteger();
  if (V < 4096) {
    FVersion = 0;
    S.SetPosition(0);
  } else {
    FVersion = V;
  }
}

void TStreamer::FreeMemory() { FStream.reset(); }

// ---------------------------------------------------------------------------
// Raw deflate

std::string DeflateRaw(const std::string& Data) {
  z_stream Z{};
  // The negative window size asks zlib for raw data without header or checksum; InflateRaw must
  // use the same value.
  if (deflateInit2(&Z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw Exception("deflate: cannot start");
  std::string Out;
  // The buffer is sized for the worst case, so a single call with Z_FINISH completes the work and
  // a result other than Z_STREAM_END is an error.
  Out.resize(deflateBound(&Z, static_cast<uLong>(Data.size())) + 16);
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  Z.avail_in = static_cast<uInt>(Data.size());
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = static_cast<uInt>(Out.size());
  const int R = deflate(&Z, Z_FINISH);
  const std::size_t N = Z.total_out;
  deflateEnd(&Z);
  if (R != Z_STREAM_END) throw Exception("deflate: the image could not be compressed");
  Out.resize(N);
  return Out;
}

// Unpacks in pieces of 64 KB, since the final size is not known beforehand. The ways out after a
// successful start release the zlib state first.
std::string InflateRaw(const std::string& Data, const std::string& FileName) {
  z_stream Z{};
  if (inflateInit2(&Z, -15) != Z_OK) throw Exception(FileName + ": inflate: cannot start");
  std::string Out;
  char Buf[65536];
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  Z.avail_in = static_cast<uInt>(Data.size());
  int R = Z_OK;
  while (R != Z_STREAM_END) {
    Z.next_out = reinterpret_cast<Bytef*>(Buf);
    Z.avail_out = sizeof(Buf);
    R = inflate(&Z, Z_NO_FLUSH);
    if (R != Z_OK && R != Z_STREAM_END) {
      inflateEnd(&Z);
      throw Exception(FileName + ": the compressed document image is damaged");
    }
    const std::size_t Got = sizeof(Buf) - Z.avail_out;
    // The input is used up and yields nothing more, yet the end mark has not come: the data stop
    // too early.
    if (R == Z_OK && Got == 0 && Z.avail_in == 0) {
      inflateEnd(&Z);
      throw Exception(FileName + ": the compressed document image is cut off");
    }
    // Checked before the piece is added, so the result stays within 512 MB however far a small
    // file would expand.
    if (Out.size() + Got > MaxImageSize) {
      inflateEnd(&Z);
      throw Exception(FileName + ": the document image is too large");
    }
    Out.append(Buf, Got);
  }
  inflateEnd(&Z);
  return Out;
}

}  // namespace kl
