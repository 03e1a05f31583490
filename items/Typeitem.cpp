/*
 * Builds the tree of items that make up a workpiece and the undo records for changes to it. Calls
 * such as drawing, turning and loading handle the item's own part and pass on to the elements it
 * owns. Sizes flow downwards: the root answers with its panel's dimensions, and a group derives
 * and caches its extent from its parent and two corner points, so a change of either has to drop
 * the cache. Drawing serves contour, DXF, NC and display targets. Stream loading is gated by
 * version and relies on the field order used for storing. Undo records refer to items by id and
 * are replayed newest first.
 */
#include "items/Typeitem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "geometry/DxfDatei.h"
#include "geometry/GlobUtil.h"
#include "geometry/Global.h"
#include "geometry/Konturen.h"
#include "items/TypeCnt0.h"
#include "items/Typedisp.h"
#include "machine/Loadbase.h"
#include "platform/IniFiles.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "platform/Rounding.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {

// Axes count from 1 while the cached arrays are indexed with Axis - 1, so 0 or 4 has to be refused
// before it reaches them.
void CheckAxis(Integer Axis) {
  if (Axis < 1 || Axis > 3) throw ERangeError();
}

const char* const DefaultLayer = "Layer 1";

// Tells whether the layer list carries no information beyond the default. An empty list does not
// count as default.
bool IsDefaultLayers(const TStringList& Layers) {
  return Layers.Count() == 1 && Layers[0] == DefaultLayer;
}

// Fixed-layout fields of the older panel records (BlockDouble: TypeCnt0).
SmallInt BlockSmallInt(const Byte* Block, std::size_t Offset) {
  SmallInt V;
  // The block is a plain byte array without alignment guarantees, so the value is copied out
  // instead of being read through a cast pointer.
  std::memcpy(&V, Block + Offset, sizeof V);
  return V;
}

// A length byte and at most MaxLen characters.
std::string BlockShortString(const Byte* Block, std::size_t Offset, std::size_t MaxLen) {
  // The length byte comes from the stream and is capped: with MaxLen 10, a stored 200 gives 10
  // characters, so the read ends within the field.
  const std::size_t N = std::min<std::size_t>(Block[Offset], MaxLen);
  return std::string(reinterpret_cast<const char*>(Block + Offset + 1), N);
}

// The older stored form of a point: three times a reference type and a
// 64-bit offset.
TPointRefOld ReadOldPoint(TStreamer& Streamer) {
  TPointRefOld R;
  for (TPosRefOld* P : {&R.X, &R.Y, &R.Z}) {
    P->RefType = Streamer.ReadInteger();
    P->Offset = LegacyStream(Streamer).ReadDouble();
    // Types 0 to 2 pass. The check comes after the offset has been read, so the exception leaves
    // the stream just behind the bad pair.
    if (P->RefType < 0 || P->RefType > 2)
      throw EReadError(Format("invalid reference type %d", {Int64(P->RefType)}));
  }
  return R;
}

// Every item inside a list item, depth first in list order.
void CollectInner(TItemBase* Item, std::vector<TItemBase*>& Out) {
  // An item that is no list adds nothing. The order matters to TUndoDelete, which pairs the ids of
  // two such walks by position.
  auto* List = dynamic_cast<TItemBaseList*>(Item);
  if (!List) return;
  for (const auto& E : List->Elements().Nodes()) {
    Out.push_back(E.get());
    CollectInner(E.get(), Out);
  }
}

}  // namespace

// ===========================================================================
// TItemBaseList

TItemBaseList::TItemBaseList(TBaseObject* Owner) : TItemBase(Owner), FElements(this) {}

// The elements are freed while this object's other members still exist, not later during member
// destruction.
TItemBaseList::~TItemBaseList() { FElements.Clear(); }

// This and several of the following overrides share one pattern: the item's own base behaviour
// first, then the same call on the elements.
void TItemBaseList::AddSaugerPos(TStringList& List, const TVektor& Offset) {
  TItemBase::AddSaugerPos(List, Offset);
  FElements.AddSaugerPos(List, Offset);
}

void TItemBaseList::AddTraversenPos(TStringList& List, const TVektor& Offset) {
  TItemBase::AddTraversenPos(List, Offset);
  FElements.AddTraversenPos(List, Offset);
}

// The item itself has precedence; its elements are asked only when it finds no snap of its own.
TItemBase* TItemBaseList::CanSnapIn(TItemBase* Item, TVektor& Position) {
  if (TItemBase* R = TItemBase::CanSnapIn(Item, Position)) return R;
  return FElements.CanSnapIn(Item, Position);
}

void TItemBaseList::EvaluateAll() {
  TItemBase::EvaluateAll();
  FElements.EvaluateAll();
}

void TItemBaseList::Invalidate() {
  TItemBase::Invalidate();
  FElements.Invalidate();
}

void TItemBaseList::LayerChanged() {
  TItemBase::LayerChanged();
  FElements.SetSelectedLayerAll(SelectedLayer());
}

void TItemBaseList::SetLayer(Integer Layer) {
  TItemBase::SetLayer(Layer);
  for (const auto& E : FElements.Nodes()) E->SetLayer(Layer);
}

void TItemBaseList::ClearErrors() {
  TItemBase::ClearErrors();
  FElements.ClearErrors();
}

void TItemBaseList::FindMaxVersion(Integer& V) {
  TItemBase::FindMaxVersion(V);
  FElements.FindMaxVersion(V);
}

// The most derived visit interface that the visitor implements wins. Groups, roots and contour
// paths fall back to this method step by step, so a visitor that knows only IItemBaseListVisitor
// still receives them.
void TItemBaseList::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemBaseListVisitor*>(&Visitor))
    V->VisitItemBaseList(this);
  else
    TItemBase::AcceptItemVisitor(Visitor);
}

void TItemBaseList::VisitElements(IItemVisitorBase& Visitor) {
  // The walk uses copied pointers, so a visit may change the list. Elements that the walk has yet
  // to reach must stay alive, though.
  std::vector<TItemBase*> Items;
  for (const auto& E : FElements.Nodes()) Items.push_back(E.get());
  for (TItemBase* E : Items) {
    try {
      // The visitor's VisitItem sees every element first; it lets the
      // element choose its visit.
      auto* V = dynamic_cast<IItemVisitor*>(&Visitor);
      // Thrown inside the try block on purpose of reporting: a visitor without VisitItem produces
      // this error for each element instead of ending the walk.
      if (!V) throw Exception("no ItemVisitor");
      V->VisitItem(E);
    } catch (const std::exception& Ex) {
      // A failing element does not stop the others. Without IItemVisitorError the exception is
      // dropped. The element is still read for its class name, so a visit must not free it and
      // then throw.
      if (auto* R = dynamic_cast<IItemVisitorError*>(&Visitor)) R->ReportError(E->ClassName(), Ex);
    }
  }
}

// ===========================================================================
// TItemGruppe

TItemGruppe::TItemGruppe(TBaseObject* Owner) : TItemBaseList(Owner) {
  FRef0 = std::make_unique<TPointRef>(this);
  FRef1 = std::make_unique<TPointRef>(this);
  // The second corner starts with reference type 2 on X, Y and Z, while the first keeps the type
  // it was created with.
  for (Integer A = 1; A <= 3; ++A) FRef1->Pos(A)->SetRefType(2);
  FRotGrad = std::make_unique<TExpExtended>(this);
  FRotPunkt = std::make_unique<TPointRef>(this);
}

TItemGruppe::~TItemGruppe() {
  // The elements go first: they still ask the group while they are freed.
  FElements.Clear();
}

// The lower corner of the resolved extent, not the position of FRef0: when the two reference
// points lie the other way round, this comes from FRef1.
TVektor TItemGruppe::PRef0() { return Vektor(GetMin(1), GetMin(2), GetMin(3)); }

TVektor TItemGruppe::PRef1() { return Vektor(GetMax(1), GetMax(2), GetMax(3)); }

bool TItemGruppe::GetIsEmpty() { return FElements.Empty(); }

TPointRef* TItemGruppe::GetRef0() { return FRef0.get(); }

TPointRef* TItemGruppe::GetRef1() { return FRef1.get(); }

// The group takes ownership of Item. Selection and selected layer are copied from the group, so a
// newcomer matches the elements already there.
void TItemGruppe::AddElement(TItemBase* Item) {
  if (!Item) return;
  InUpdate(*Item, [&] {
    FElements.AddItem(Item);
    Item->SetSelected(Selected());
    Item->SetSelectedLayer(SelectedLayer());
  });
}

void TItemGruppe::TakeElements(TItemGruppe* Group, const TElementMoveAction& After,
                               const TElementMoveAction& Before) {
  // Taking elements from itself would not end, because each one removed from the list would be
  // added to it again.
  if (!Group || Group == this) return;
  InUpdate(*this, [&] {
    // The first element is fetched anew on each pass, since the loop body removes it from the
    // other group.
    while (TItemBase* E = Group->Elements().First()) {
      // Before sees the element while it is still in the old group, After when it already belongs
      // to this one.
      if (Before) Before(E);
      std::unique_ptr<TItemBase> Owned = Group->Elements().DeleteItem(E);
      // Joining makes this group the owner: the other one, often freed
      // next, lets the element go.
      AddElement(Owned.release());
      if (After) After(E);
    }
  });
}

// Ownership passes to the caller; ignoring the result frees the item.
std::unique_ptr<TItemBase> TItemGruppe::DeleteElement(TItemBase* Item) {
  std::unique_ptr<TItemBase> Owned;
  InUpdate(*this, [&] { Owned = FElements.DeleteItem(Item); });
  return Owned;
}

// Deletes nothing itself. True tells the caller that the group has no elements.
bool TItemGruppe::DeleteIfEmpty() { return GetIsEmpty(); }

// Removes and frees the elements; the test for emptiness is GetIsEmpty.
void TItemGruppe::Empty() {
  InUpdate(*this, [&] { FElements.Clear(); });
}

// Returns the element whose action answered false, or null when the walk reached the end. With
// elements A, B, C walked backwards and a refusal at B, the order is C, B, the result is B, and A
// is not visited.
TItemBase* TItemGruppe::IterateElements(const TElementAction& Action, bool Forward, void* Data) {
  TItemBase* Stop = nullptr;
  InUpdate(*this, [&] {
    // A copy of the pointers lets the action change the list; an action must not free an element
    // that is still to come.
    std::vector<TItemBase*> Items;
    for (const auto& E : FElements.Nodes()) Items.push_back(E.get());
    if (!Forward) std::reverse(Items.begin(), Items.end());
    for (TItemBase* E : Items) {
      if (!Action(E, Data)) {
        Stop = E;
        break;
      }
    }
  });
  return Stop;
}

bool TItemGruppe::Search(TItemBase* Item) {
  // Scripts hand any pointer here, also one to a freed item or to an object
  // of another class: only addresses are compared, the object behind the
  // pointer is never read.
  if (!Item) return false;
  // Only direct elements are compared. An item inside a nested group is not found.
  for (const auto& E : FElements.Nodes())
    if (E.get() == Item) return true;
  return false;
}

// The parent's extent is the frame for the group's own points. Directly below a root with a panel
// 800 long, the X frame runs from 0 to 800. Without a parent that has an extent, the base class
// supplies it.
Extended TItemGruppe::ParentMin(Integer Axis) {
  if (auto* P = dynamic_cast<TChangingObject*>(GetParent())) return P->GetMin(Axis);
  return TChangingObject::GetMin(Axis);
}

Extended TItemGruppe::ParentMax(Integer Axis) {
  if (auto* P = dynamic_cast<TChangingObject*>(GetParent())) return P->GetMax(Axis);
  return TChangingObject::GetMax(Axis);
}

void TItemGruppe::CacheExtent(Integer Axis) {
  CheckAxis(Axis);
  const Integer I = Axis - 1;
  // The flags are set and cleared in pairs, so a request for the minimum also fills the maximum.
  if (FMinValid[I] && FMaxValid[I]) return;
  const Extended Lo = ParentMin(Axis), Hi = ParentMax(Axis);
  const Extended A = FRef0->Pos(Axis)->GetRefPos(Lo, Hi);
  const Extended B = FRef1->Pos(Axis)->GetRefPos(Lo, Hi);
  // The corners may be given in either order: positions 700 and 100 result in a minimum of 100 and
  // a maximum of 700.
  FMin[I] = std::min(A, B);
  FMax[I] = std::max(A, B);
  FMinValid[I] = FMaxValid[I] = true;
}

Extended TItemGruppe::GetMin(Integer Axis) {
  CacheExtent(Axis);
  return FMin[Axis - 1];
}

Extended TItemGruppe::GetMax(Integer Axis) {
  CacheExtent(Axis);
  return FMax[Axis - 1];
}

// Nested groups compute their extents from this one, so their caches have to go too. Dropping only
// this group's flags would leave them with sizes from before the change.
void TItemGruppe::InvalidateMinMax() {
  for (Integer I = 0; I < 3; ++I) FMinValid[I] = FMaxValid[I] = false;
  for (const auto& E : FElements.Nodes())
    if (auto* G = dynamic_cast<TItemGruppe*>(E.get())) G->InvalidateMinMax();
}

TVektor TItemGruppe::RotCentre() {
  TVektor M;
  GetRefPoint(FRotPunkt.get(), M);
  return M;
}

// The group's own rotation is applied first, about RotCentre, and the base transformation
// afterwards. DoInversTransformation depends on this order.
void TItemGruppe::DoTransformation(const TVektor& P, TVektor& Out) {
  TVektor Q = P;
  const Extended A = FRotGrad->Value();
  // A zero angle skips the rotation, so the centre need not be resolved.
  if (A != 0) Q = DrehVektor(A * GradPi, P, RotCentre());
  TItemBase::DoTransformation(Q, Out);
}

void TItemGruppe::DoInversTransformation(const TVektor& P, TVektor& Out) {
  TVektor Q;
  // Undone in reverse order: the base transformation first, then the rotation with the opposite
  // angle about the same centre. Exchanging the two would rotate a point that is not yet in the
  // group's coordinates.
  TItemBase::DoInversTransformation(P, Q);
  const Extended A = FRotGrad->Value();
  // The exact inverse of the forward rotation, which turns in the XY plane
  // on every face.
  Out = A != 0 ? DrehVektor(-A * GradPi, Q, RotCentre()) : Q;
}

void TItemGruppe::ChgPriority(Integer Delta) {
  InUpdate(*this, [&] {
    TItemBase::ChgPriority(Delta);
    FElements.ChangePriority(Delta);
  });
}

void TItemGruppe::SetSelected(bool S) {
  InUpdate(*this, [&] {
    TItemBase::SetSelected(S);
    FElements.SetSelectedAll(S);
  });
}

void TItemGruppe::TurnAround(Integer Code) {
  // An unknown code returns before anything has been touched, so a turn is not left half done.
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    TItemBase::TurnAround(Code);
    TurnPoint(Code, FRef0.get());
    TurnPoint(Code, FRef1.get());
    TurnPoint(Code, FRotPunkt.get());
    FRotAxis = TurnVektor(Code, FRotAxis);
    // For codes 11 to 13 the angle changes its sign, 30 becoming -30; other codes leave it as it
    // is.
    if (Code >= 11 && Code <= 13) FRotGrad->SetValue(-FRotGrad->Value());
    // Comes before the elements turn, so that an element asking the group for its extent gets the
    // turned one.
    InvalidateMinMax();
    FElements.TurnAround(Code);
  });
}

void TItemGruppe::SaveParams() {
  // While this flag is set, InternalStore and InternalLoad skip the element list. A snapshot then
  // holds the group's own values, and restoring it leaves the elements in place.
  FParamsOnly = true;
  try {
    TItemBase::SaveParams();
  } catch (...) {
    // The flag must be cleared on failure as well, otherwise a later full store would silently
    // leave out the elements.
    FParamsOnly = false;
    throw;
  }
  FParamsOnly = false;
}

void TItemGruppe::RestoreParams() {
  // Has to match SaveParams: without the flag InternalLoad would look for an element list where
  // the snapshot continues with the parameter lines.
  FParamsOnly = true;
  try {
    TItemBase::RestoreParams();
  } catch (...) {
    FParamsOnly = false;
    throw;
  }
  FParamsOnly = false;
}

void TItemGruppe::Draw(const TDrawTarget& Target) {
  InvalidateMinMax();
  const Integer S = Side();
  // The group's box is drawn for sides 0, 3 and 4; the other sides need the transparent view or
  // the view of all faces.
  if (IsDispTarget(Target) && (S == 0 || S == 3 || S == 4 || SystemRec.Transparent || AllFacesView)) {
    TVektor P0 = PRef0(), P1 = PRef1();
    // The opaque view shows the corners projected onto the panel's side; the transparent view
    // keeps them in space.
    if (!SystemRec.Transparent) {
      ProjToPanelSide(S, PRef0(), P0);
      ProjToPanelSide(S, PRef1(), P1);
    }
    AddDispItem(Target, std::make_unique<TDispGruppe>(S, P0, P1), 0);
  }
  // Elements are drawn for every kind of target, whereas the box above goes to a display only.
  FElements.Draw(Target);
}

void TItemGruppe::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemGruppeVisitor*>(&Visitor))
    V->VisitGruppe(this);
  else
    TItemBaseList::AcceptItemVisitor(Visitor);
}

void TItemGruppe::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemBaseList::LoadFromIniPrim(Ini, Section);
  FRef0->ReadIni(Ini, Section, "P0");
  FRef1->ReadIni(Ini, Section, "P1");
}

void TItemGruppe::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemBaseList::SaveToIniPrim(Ini, Section);
  FRef0->WriteIni(Ini, Section, "P0");
  FRef1->WriteIni(Ini, Section, "P1");
}

void TItemGruppe::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  TItemBaseList::ReadData(Streamer, RecordVersion);
  // Records up to version 3 have neither side nor corners and continue directly with the elements.
  if (RecordVersion > 3) {
    SetSide(Streamer.ReadInteger());
    FRef0->SetOld(ReadOldPoint(Streamer));
    FRef1->SetOld(ReadOldPoint(Streamer));
  }
  FElements.ReadData(Streamer);
  InvalidateMinMax();
}

void TItemGruppe::ParentChanges(bool After) {
  TItemBaseList::ParentChanges(After);
  // The extent depends on the parent, so the cache is dropped once the change is complete;
  // dropping it beforehand could refill it with old values.
  if (After) InvalidateMinMax();
}

void TItemGruppe::ChildChanged(TPersistent* Sender) {
  // Only the two corners determine the extent. The rotation point and angle do not enter it.
  if (Sender == FRef0.get() || Sender == FRef1.get()) InvalidateMinMax();
  TItemBaseList::ChildChanged(Sender);
}

// Modes 1 to 4 go to the first, last, next and previous element; another mode just returns the
// current one. The position is kept as an id, so an element freed in the meantime is noticed
// instead of being reached through a dangling pointer.
TItemBase* TItemGruppe::MoveCursor(Integer Mode) {
  // The element at the cursor, or none when it has left the group.
  TItemBase* At = nullptr;
  if (FCursor != 0) {
    At = dynamic_cast<TItemBase*>(FindBaseObjectById(FCursor));
    if (!FElements.Contains(At)) At = nullptr;
  }
  switch (Mode) {
    case 1: At = FElements.First(); break;
    case 2: At = FElements.Last(); break;
    // Without a current element, next starts at the front and previous at the back. Stepping past
    // the end gives null and resets the cursor, so with A and B repeated next yields A, B, null,
    // A.
    case 3: At = At ? FElements.Next(At) : FElements.First(); break;
    case 4: At = At ? FElements.Prev(At) : FElements.Last(); break;
    default: break;
  }
  FCursor = At ? At->Id() : 0;
  return At;
}

void TItemGruppe::InternalLoad(TStream& Stream) {
  TItemBaseList::InternalLoad(Stream);
  const Integer V = VersionLoad();
  if (V >= 33) {
    FRef0->Load(Stream);
    FRef1->Load(Stream);
  }
  if (V >= 37) {
    FRotPunkt->Load(Stream);
    TVektor Axis = ReadVektor(Stream);
    // An axis whose three components are all below 0.001 has no usable direction. It is replaced
    // by the side's vector, provided the side is one of 0 to 5.
    if (std::fabs(Axis.x) < 0.001L && std::fabs(Axis.y) < 0.001L && std::fabs(Axis.z) < 0.001L &&
        Side() >= 0 && Side() <= 5)
      Axis = GetSideVektor(Side());
    FRotAxis = Axis;
    FRotGrad->Load(Stream);
  }
  // A parameter snapshot contains no elements; the lines follow directly.
  if (!FParamsOnly) FElements.Load(Stream);
  FParams.Clear();
  const Integer N = Stream.ReadInteger();
  // Every line takes at least its four length bytes: a huge count ends at
  // the end of the stream.
  for (Integer I = 0; I < N; ++I) {
    // Lines written as name:=value are brought to name=value, so "Width:=20" is kept as
    // "Width=20".
    const std::string Line = StringReplaceAll(StreamReadString(Stream), ":=", "=");
    FParams.Add(MakeInternationalString(Line));
  }
  InvalidateMinMax();
}

// Writes the order that InternalLoad reads from version 37 on. A new field has to be added to
// both, with a version check in the load.
void TItemGruppe::InternalStore(TStream& Stream) {
  TItemBaseList::InternalStore(Stream);
  FRef0->Store(Stream);
  FRef1->Store(Stream);
  FRotPunkt->Store(Stream);
  WriteVektor(Stream, FRotAxis);
  FRotGrad->Store(Stream);
  if (!FParamsOnly) FElements.Store(Stream);
  Stream.WriteInteger(FParams.Count());
  for (const std::string& Line : FParams) StreamWriteString(Stream, MakeNativeString(Line));
}

// ===========================================================================
// TItemPanel

TItemPanel::TItemPanel(TBaseObject* Owner) : TItemBase(Owner) {
  FAnschlag = std::make_unique<TExpInteger>(this);
  FDim = std::make_unique<TExpVektor>(this);
  FFelder = std::make_unique<TExpString>(this);
  FFin = std::make_unique<TExpVektor>(this);
  FGutSeite = std::make_unique<TExpInteger>(this);
  FMaserung = std::make_unique<TExpDouble>(this);
  FOfs = std::make_unique<TExpVektor>(this);
  for (auto& S : FSafetyDist) S = std::make_unique<TExpDouble>(this);
}

TItemPanel::~TItemPanel() = default;

void TItemPanel::Initialize() {
  TItemBase::Initialize();
  InUpdate(*this, [&] {
    // A new panel takes its values from the global PanelRec, whose dimensions and default edge
    // Notify updates from an existing panel.
    FAnschlag->SetValue(PanelRec.DefEdge);
    FDim->SetVektor(Vektor(PanelRec.DX, PanelRec.DY, PanelRec.DZ));
    FFelder->SetValue(PanelRec.Fields);
    FFin->SetVektor(Vektor(PanelRec.FinX, PanelRec.FinY, PanelRec.FinZ));
    FGutSeite->SetValue(PanelRec.GutSeite);
    FMaserung->SetValue(PanelRec.Maserung);
    FOfs->SetVektor(Vektor(PanelRec.OfsX, PanelRec.OfsY, PanelRec.OfsZ));
    for (Integer I = 0; I < 6; ++I) FSafetyDist[I]->SetValue(PanelRec.Safe[I]);
    FUseFinX = PanelRec.UseFinX ? 1 : 0;
    FUseFinY = PanelRec.UseFinY ? 1 : 0;
    FUseFinZ = PanelRec.UseFinZ ? 1 : 0;
    if (SwapX) FRef->PosX()->SetRefType(2);
    if (SwapY) FRef->PosY()->SetRefType(2);
    if (SwapZ) FRef->PosZ()->SetRefType(2);
    // Must follow the setting of the offsets: when the standard offset is on, this replaces the Z
    // value just taken from OfsZ.
    SetUseDefOfsZ(PanelRec.UseStandardZOffset ? 1 : 0);
  });
}

TExpDouble* TItemPanel::GetSafetyDist(Integer Index) const {
  if (Index < 0 || Index > 5) throw ERangeError();
  return FSafetyDist[Index].get();
}

// Switching on overwrites the Z offset with the standard one. Switching off leaves the present
// offset, as the former value is not kept.
void TItemPanel::SetUseDefOfsZ(Byte B) {
  FUseDefOfsZ = B;
  if (B) InUpdate(*this, [&] { FOfs->Z()->SetValue(static_cast<Double>(PanelRec.DefOfsZ)); });
}

Double TItemPanel::DX() const { return FDim->X()->Value(); }
Double TItemPanel::DY() const { return FDim->Y()->Value(); }
Double TItemPanel::DZ() const { return FDim->Z()->Value(); }
void TItemPanel::SetDX(Double V) { FDim->X()->SetValue(V); }
void TItemPanel::SetDY(Double V) { FDim->Y()->SetValue(V); }
void TItemPanel::SetDZ(Double V) { FDim->Z()->SetValue(V); }
Double TItemPanel::OX() const { return FOfs->X()->Value(); }
Double TItemPanel::OY() const { return FOfs->Y()->Value(); }
Double TItemPanel::OZ() const { return FOfs->Z()->Value(); }
void TItemPanel::SetOX(Double V) { FOfs->X()->SetValue(V); }
void TItemPanel::SetOY(Double V) { FOfs->Y()->SetValue(V); }
void TItemPanel::SetOZ(Double V) { FOfs->Z()->SetValue(V); }

// Only the dimensions and the edge go back to PanelRec; offsets, allowances and safety distances
// there stay as they are.
void TItemPanel::Notify() {
  PanelRec.DX = DX();
  PanelRec.DY = DY();
  PanelRec.DZ = DZ();
  PanelRec.DefEdge = FAnschlag->Value();
}

void TItemPanel::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    // A quarter turn exchanges the two dimensions across its axis, whichever way it goes: with
    // code 1 or -1 a panel of 800 x 400 x 19 becomes 800 x 19 x 400. The remaining codes keep the
    // dimensions.
    switch (Code) {
      case 1: case -1: FDim->Y()->SwapWith(FDim->Z()); break;
      case 2: case -2: FDim->Z()->SwapWith(FDim->X()); break;
      case 3: case -3: FDim->X()->SwapWith(FDim->Y()); break;
      default: break;
    }
    TItemBase::TurnAround(Code);
  });
}

void TItemPanel::Draw(const TDrawTarget& Target) {
  const Extended X = DX(), Y = DY(), Z = DZ();
  if (TKontur* K = Target.Kontur()) {
    const TVektor C[4] = {Vektor(0, 0), Vektor(X, 0), Vektor(X, Y), Vektor(0, Y)};
    // The modulo joins the last corner to the first, which closes the outline.
    for (Integer I = 0; I < 4; ++I) K->AddElement(TGerade::Init(C[I], C[(I + 1) % 4], 0, 0));
    return;
  }
  if (TDxfFile* D = Target.Dxf()) {
    const TVektor Edges[4][2] = {{Vektor(0, 0), Vektor(X, 0)},
                                 {Vektor(X, Y), Vektor(X, 0)},
                                 {Vektor(X, Y), Vektor(0, Y)},
                                 {Vektor(0, 0), Vektor(0, Y)}};
    for (const auto& E : Edges) {
      auto L = std::make_unique<TDxfLine>();
      L->ItemNo = static_cast<Integer>(Id());
      L->Layer = "0";
      L->Color = 7;
      // DXF thickness extrudes the line, so one line per edge stands for a whole side wall: a
      // panel 19 thick gives -19.
      L->Thickness = -Z;
      L->Point = D->ToFaceCoordinates(Side(), E[0]);
      L->Point2 = D->ToFaceCoordinates(Side(), E[1]);
      D->AddItem(std::move(L));
    }
    return;
  }
  if (TxBase* Nc = Target.Nc()) {
    // An NC target receives the whole panel as one record, with the offsets in P0 and the FFin
    // values in P1.
    TxParRec R = NewNcRecord(pkPanel, 0);
    R.PanelDX = DX();
    R.PanelDY = DY();
    R.PanelDZ = DZ();
    R.P0 = FOfs->Vektor();
    R.P1 = FFin->Vektor();
    R.Anschlag = FAnschlag->Value();
    R.SetFelder(FFelder->Value());
    R.UseFinX = FUseFinX != 0;
    R.UseFinY = FUseFinY != 0;
    R.UseFinZ = FUseFinZ != 0;
    for (Integer I = 0; I < 6; ++I) R.SafetyDist[I] = FSafetyDist[I]->Value();
    Nc->AddRecord(R);
    return;
  }
  if (!IsDispTarget(Target)) return;
  AddDispItem(Target, std::make_unique<TDispPanel>(X, Y, Z), 0);
  if (FDoDrawOrigin) {
    TVektor O;
    GetRefPoint(FRef.get(), O);
    AddDispItem(Target, std::make_unique<TDispOrigin>(O, Side()), 1);
  }
  const TVektor Edges[4][2] = {{Vektor(X, 0), Vektor(0, 0)},
                               {Vektor(X, Y), Vektor(X, 0)},
                               {Vektor(0, Y), Vektor(X, Y)},
                               {Vektor(0, 0), Vektor(0, Y)}};
  for (const auto& E : Edges) {
    // Each edge is passed twice, at height Z and at the base, so that the display item has both
    // ends of the panel's thickness.
    const TVektor F1 = Vektor(E[0].x, E[0].y, Z), F2 = Vektor(E[1].x, E[1].y, Z);
    AddDispItem(Target,
                std::make_unique<TDispLine>(0, ColorRec.PanelFrame, 1, F1, F2, E[0], E[1]), 1);
  }
}

void TItemPanel::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemPanelVisitor*>(&Visitor))
    V->VisitPanel(this);
  else
    TItemBase::AcceptItemVisitor(Visitor);
}

void TItemPanel::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemBase::LoadFromIniPrim(Ini, Section);
  FDim->ReadIni(Ini, Section, "Dim");
  FOfs->ReadIni(Ini, Section, "Ofs");
  FFin->ReadIni(Ini, Section, "Fin");
  FFelder->ReadIni(Ini, Section, "Felder");
  // Both keys are accepted, with "Fields" read last; SaveToIniPrim writes only "Fields".
  FFelder->ReadIni(Ini, Section, "Fields");
  for (Integer I = 0; I < 6; ++I) FSafetyDist[I]->ReadIni(Ini, Section, "SafetyDist" + IntToStr(I));
  // The present value serves as the default, so a missing key leaves the flag unchanged.
  FUseFinX = Ini.ReadBool(Section, "UseFinX", FUseFinX != 0) ? 1 : 0;
  FUseFinY = Ini.ReadBool(Section, "UseFinY", FUseFinY != 0) ? 1 : 0;
  FUseFinZ = Ini.ReadBool(Section, "UseFinZ", FUseFinZ != 0) ? 1 : 0;
}

void TItemPanel::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemBase::SaveToIniPrim(Ini, Section);
  FDim->WriteIni(Ini, Section, "Dim");
  FOfs->WriteIni(Ini, Section, "Ofs");
  FFin->WriteIni(Ini, Section, "Fin");
  FFelder->WriteIni(Ini, Section, "Fields");
  for (Integer I = 0; I < 6; ++I)
    FSafetyDist[I]->WriteIni(Ini, Section, "SafetyDist" + IntToStr(I));
  Ini.WriteBool(Section, "UseFinX", FUseFinX != 0);
  Ini.WriteBool(Section, "UseFinY", FUseFinY != 0);
  Ini.WriteBool(Section, "UseFinZ", FUseFinZ != 0);
}

// For records that hold no safety distances: the six sides all take the Z allowance.
void TItemPanel::SafetyFromFinZ() {
  const Double F = FFin->Z()->Value();
  for (auto& S : FSafetyDist) S->SetValue(F);
}

void TItemPanel::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  TItemBase::ReadData(Streamer, RecordVersion);
  // Block length by version, each a prefix of the next. Version 0 ends after the three dimensions.
  // Version 3 has a length byte and 8 characters from offset 82, hence 91 bytes; version 4 allows
  // 10 characters, hence 93.
  static constexpr std::size_t Lengths[] = {24, 26, 82, 91, 93};
  if (RecordVersion < 0 || RecordVersion > 4)
    throw EReadError(Format("version %d not supported", {Int64(RecordVersion)}));
  // Zero-filled, so fields beyond a shorter record's end come out as 0 or as an empty text.
  Byte B[93] = {};
  Streamer.ReadBuffer(B, Lengths[RecordVersion]);
  InUpdate(*this, [&] {
    FDim->SetVektor(Vektor(BlockDouble(B, 0), BlockDouble(B, 8), BlockDouble(B, 16)));
    FGutSeite->SetValue(BlockSmallInt(B, 24));
    FOfs->SetVektor(Vektor(BlockDouble(B, 26), BlockDouble(B, 34), BlockDouble(B, 42)));
    FFin->SetVektor(Vektor(BlockDouble(B, 50), BlockDouble(B, 58), BlockDouble(B, 66)));
    FMaserung->SetValue(BlockDouble(B, 74));
    FFelder->SetValue(BlockShortString(B, 82, 10));
    SafetyFromFinZ();
  });
}

void TItemPanel::InternalLoad(TStream& Stream) {
  TItemBase::InternalLoad(Stream);
  const Integer V = VersionLoad();
  // Up to version 32 the panel is one packed block. The first fields lie as in ReadData, but
  // FMaserung is at 136 and the text at 144, limited to 8 characters.
  if (V <= 32) {
    Byte B[159];
    Stream.ReadBuffer(B, sizeof B);
    FDim->SetVektor(Vektor(BlockDouble(B, 0), BlockDouble(B, 8), BlockDouble(B, 16)));
    FGutSeite->SetValue(BlockSmallInt(B, 24));
    FOfs->SetVektor(Vektor(BlockDouble(B, 26), BlockDouble(B, 34), BlockDouble(B, 42)));
    FFin->SetVektor(Vektor(BlockDouble(B, 50), BlockDouble(B, 58), BlockDouble(B, 66)));
    FMaserung->SetValue(BlockDouble(B, 136));
    FFelder->SetValue(BlockShortString(B, 144, 8));
    SafetyFromFinZ();
    return;
  }
  FDim->Load(Stream);
  FOfs->Load(Stream);
  FFin->Load(Stream);
  FGutSeite->Load(Stream);
  FMaserung->Load(Stream);
  FFelder->Load(Stream);
  // Assigned directly, not through SetUseDefOfsZ, which would replace the offset just loaded with
  // the current standard one.
  if (V >= 36) FUseDefOfsZ = Stream.ReadInteger() != 0 ? 1 : 0;
  if (V >= 38)
    for (auto& S : FSafetyDist) S->Load(Stream);
  else
    SafetyFromFinZ();
  // Streams before version 40 leave the three flags at the values the panel already has.
  if (V >= 40) {
    FUseFinX = Stream.ReadByte();
    FUseFinY = Stream.ReadByte();
    FUseFinZ = Stream.ReadByte();
  }
  if (V >= 42) FAnschlag->Load(Stream);
}

// The order has to stay that of the later branch of InternalLoad, which reads these fields one
// after the other without names.
void TItemPanel::InternalStore(TStream& Stream) {
  TItemBase::InternalStore(Stream);
  FDim->Store(Stream);
  FOfs->Store(Stream);
  FFin->Store(Stream);
  FGutSeite->Store(Stream);
  FMaserung->Store(Stream);
  FFelder->Store(Stream);
  Stream.WriteInteger(FUseDefOfsZ ? 1 : 0);
  for (auto& S : FSafetyDist) S->Store(Stream);
  Stream.WriteByte(FUseFinX);
  Stream.WriteByte(FUseFinY);
  Stream.WriteByte(FUseFinZ);
  FAnschlag->Store(Stream);
}

// ===========================================================================
// TItemPlatte

TItemPlatte::TItemPlatte(TBaseObject* Owner) : TItemGruppe(Owner) {
  InitLayers();
  LoadDefaultComment();
  ShowTraverse = 1;
}

TItemPlatte::~TItemPlatte() {
  // The elements go while the panel still exists, because GetMax, which an element may ask, reads
  // the panel's size.
  FElements.Clear();
  FreePanel();
}

void TItemPlatte::LoadDefaultComment() {
  // The default comment is optional: without a configuration directory or the file, FComment stays
  // as it is.
  if (ConfDir.empty()) return;
  const std::string Name = MakeAbsolutePath("COMMENT.DEF", ConfDir);
  if (!FileExists(Name)) return;
  FComment.LoadFromFile(ResolvePath(Name));
}

std::string TItemPlatte::ShortComment() const {
  return FComment.Count() > 0 ? FComment[0] : std::string();
}

// Replaces the first line only; further comment lines are kept.
void TItemPlatte::SetShortComment(const std::string& Text) {
  if (FComment.Count() > 0)
    FComment.SetString(0, Text);
  else
    FComment.Add(Text);
}

// Resets elements, comment and layers. The panel and the descriptive fields such as Name and
// Material survive.
void TItemPlatte::Clear() {
  InUpdate(*this, [&] {
    FElements.Clear();
    FComment.Clear();
    InitLayers();
    LoadDefaultComment();
    Changed();
  });
}

void TItemPlatte::InitLayers() {
  FLayers.Clear();
  FLayers.Add(DefaultLayer);
}

void TItemPlatte::FreePanel() {
  if (!FPanel) return;
  // The handler captures the root, so it is detached first and nothing that happens while the
  // panel is freed ends up in PanelChanged.
  FPanel->OnChange = nullptr;
  FPanel.reset();
}

void TItemPlatte::PanelChanged() {
  // Comes before the handler, which may ask groups for extents that depend on the new panel. The
  // handler receives null when the panel has been removed.
  InvalidateMinMax();
  if (OnPanelChange) OnPanelChange(FPanel.get());
}

void TItemPlatte::SetPanel(std::unique_ptr<TItemPanel> Panel) {
  if (Panel && Panel.get() == FPanel.get()) {
    // The root already owns this panel. Releasing the argument keeps it from freeing the panel on
    // return.
    Panel.release();
    return;
  }
  InUpdate(*this, [&] {
    FreePanel();
    FPanel = std::move(Panel);
    if (FPanel) {
      FPanel->SetParent(this);
      FPanel->OnChange = [this](TPersistent*) { PanelChanged(); };
      FPanel->SetSelectedLayer(SelectedLayer());
    }
    // Called directly, since the exchange itself raises no OnChange: the old panel is already
    // detached and the new one has not changed.
    PanelChanged();
  });
}

void TItemPlatte::SetSize(Extended DX, Extended DY, Extended DZ) {
  InUpdate(*this, [&] {
    // The first call creates the panel, so a size can be set on an empty root.
    if (!FPanel) SetPanel(NewItem<TItemPanel>(this));
    FPanel->Dim()->SetVektor(Vektor(DX, DY, DZ));
  });
}

void TItemPlatte::SetComment(const TStringList& Lines) {
  InUpdate(*this, [&] {
    FComment.Assign(Lines);
    Changed();
  });
}

void TItemPlatte::AddElement(TItemBase* Item) {
  // A panel does not join the element list. It becomes the root's single panel, and SetPanel frees
  // the one before it.
  if (auto* P = dynamic_cast<TItemPanel*>(Item)) {
    // Out of its list, if it is in one; the root owns it from here on.
    if (TItemList* L = P->ParentList()) (void)L->DeleteItem(P).release();
    SetPanel(std::unique_ptr<TItemPanel>(P));
    return;
  }
  TItemGruppe::AddElement(Item);
}

// The root is the origin of the coordinates, so its lower corner is 0 on each axis; together with
// GetMax it ends the chain of parent extents.
Extended TItemPlatte::GetMin(Integer /*Axis*/) { return 0; }

// Read from the panel on each call, without the group's cache. No panel, or an axis outside 1 to
// 3, gives 0 and no exception.
Extended TItemPlatte::GetMax(Integer Axis) {
  if (!FPanel) return 0;
  switch (Axis) {
    case 1: return FPanel->DX();
    case 2: return FPanel->DY();
    case 3: return FPanel->DZ();
    default: return 0;
  }
}

Extended TItemPlatte::GetPanelX0() { return FPanel ? FPanel->OX() : 0; }
Extended TItemPlatte::GetPanelY0() { return FPanel ? FPanel->OY() : 0; }
Extended TItemPlatte::GetPanelZ0() { return FPanel ? FPanel->OZ() : 0; }

// The reference edges belong to the panel. Without one, reading falls back to the group, while the
// setters below do nothing.
Integer TItemPlatte::GetPosEdgeX() { return FPanel ? FPanel->RefX() : TItemGruppe::GetPosEdgeX(); }
Integer TItemPlatte::GetPosEdgeY() { return FPanel ? FPanel->RefY() : TItemGruppe::GetPosEdgeY(); }
Integer TItemPlatte::GetPosEdgeZ() { return FPanel ? FPanel->RefZ() : TItemGruppe::GetPosEdgeZ(); }

void TItemPlatte::SetPosEdgeX(Integer E) {
  if (FPanel) FPanel->SetPosEdgeX(E);
}
void TItemPlatte::SetPosEdgeY(Integer E) {
  if (FPanel) FPanel->SetPosEdgeY(E);
}
void TItemPlatte::SetPosEdgeZ(Integer E) {
  if (FPanel) FPanel->SetPosEdgeZ(E);
}

Integer TItemPlatte::GetAktEdgeNr() {
  return FPanel ? FPanel->Anschlag()->Value() : TItemGruppe::GetAktEdgeNr();
}

void TItemPlatte::LayerChanged() {
  TItemGruppe::LayerChanged();
  if (FPanel) FPanel->SetSelectedLayer(SelectedLayer());
}

void TItemPlatte::Draw(const TDrawTarget& Target) {
  // The panel comes first, so that an NC target receives the panel record ahead of the records of
  // the elements.
  if (FPanel) FPanel->Draw(Target);
  TItemGruppe::Draw(Target);
}

void TItemPlatte::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    // The panel turns before the elements, because their extents are resolved against its
    // dimensions, which by then must be the turned ones.
    if (FPanel) FPanel->TurnAround(Code);
    TItemGruppe::TurnAround(Code);
    // Records the turns made so far as a signed permutation of 1, 2, 3, which TurnOrigin uses to
    // undo them.
    FOrientation = TurnVektor(Code, FOrientation);
  });
}

// Turns the workpiece until FOrientation reads 1, 2, 3 again. The helpers read the member afresh
// each time, so every step sees the effect of the turns before it.
void TItemPlatte::TurnOrigin() {
  auto Comp = [this](Integer I) {
    return I == 0 ? FOrientation.x : I == 1 ? FOrientation.y : FOrientation.z;
  };
  auto Abs = [&](Integer I) { return std::llabs(Round(Comp(I))); };
  bool Seen[4] = {false, false, false, false};
  // Each of 1, 2 and 3 must occur exactly once, regardless of sign; the steps below would not lead
  // back from values such as 1, 1, 3. The check precedes the first turn, so nothing has moved when
  // it fails.
  for (Integer I = 0; I < 3; ++I) {
    const long long A = Abs(I);
    if (A < 1 || A > 3 || Seen[A])
      throw EAssertionFailed("the panel's orientation is no signed permutation of 1, 2, 3");
    Seen[A] = true;
  }
  InUpdate(*this, [&] {
    // First the 1 is brought to X, from Y with code 3 or from Z with code 2, the sign choosing the
    // direction. From (2, 1, 3) code -3 is used; 1 and 2 change places and the next step has
    // nothing to do.
    if (Abs(0) != 1) {
      if (Abs(1) == 1)
        TurnAround(Comp(1) >= 0 ? -3 : 3);
      else
        TurnAround(Comp(2) >= 0 ? -2 : 2);
    }
    // With the 1 in place, 2 and 3 can at most be exchanged, which takes one turn about X.
    if (Abs(1) != 2) TurnAround(Comp(2) >= 0 ? -1 : 1);
    // What remains are signs. The codes do not follow the order of the axes: X takes 12, Y takes
    // 11 and Z takes 13.
    if (Comp(0) < 0) TurnAround(12);
    if (Comp(1) < 0) TurnAround(11);
    if (Comp(2) < 0) TurnAround(13);
  });
}

void TItemPlatte::FindMaxVersion(Integer& V) {
  TItemGruppe::FindMaxVersion(V);
  if (FPanel) {
    Integer W = 0;
    FPanel->FindMaxVersion(W);
    V = std::max(V, W);
  }
}

void TItemPlatte::DoGetVersionStore(Integer& V) {
  TItemGruppe::DoGetVersionStore(V);
  // Layer names are stored from version 50 on: any layer list but the
  // single default needs it.
  if (V < 50 && !IsDefaultLayers(FLayers)) V = 50;
}

void TItemPlatte::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  InUpdate(*this, [&] {
    Nr = Streamer.ReadInteger();
    for (std::string* S : {&Name, &Typ, &Material, &PosNr, &CoutedTop, &CoutedDown})
      *S = Streamer.ReadString();
    // The old panel goes before the new one is read, so a record without a panel leaves the root
    // without one.
    FreePanel();
    std::unique_ptr<TItemBase> P = Streamer.ReadItem(this);
    if (P) {
      // Checked while P still owns the item, so it is freed if the exception is thrown; ownership
      // moves on only after that.
      if (!dynamic_cast<TItemPanel*>(P.get())) throw EInvalidCast();
      SetPanel(std::unique_ptr<TItemPanel>(static_cast<TItemPanel*>(P.release())));
    }
    TItemGruppe::ReadData(Streamer, RecordVersion);
  });
}

void TItemPlatte::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemPlatteVisitor*>(&Visitor))
    V->VisitPlatte(this);
  else
    TItemGruppe::AcceptItemVisitor(Visitor);
}

void TItemPlatte::InternalLoad(TStream& Stream) {
  TItemGruppe::InternalLoad(Stream);
  const Integer V = VersionLoad();
  Nr = Stream.ReadInteger();
  for (std::string* S : {&Name, &Typ, &Material, &PosNr, &CoutedTop, &CoutedDown})
    *S = StreamReadString(Stream);
  FreePanel();
  // Any record but a panel's is refused before it is read.
  const Int64 At = Stream.Position();
  const Integer PanelId = Stream.ReadInteger();
  if (PanelId > 0 && PanelId != TItemPanel::ClassItemId()) throw EInvalidCast();
  // The id was only looked at; ReadItemBase reads it again and needs the stream at the start of
  // the record.
  Stream.SetPosition(At);
  std::unique_ptr<TItemBase> P = ReadItemBase(Stream, this);
  if (P) {
    if (!dynamic_cast<TItemPanel*>(P.get())) throw EInvalidCast();
    SetPanel(std::unique_ptr<TItemPanel>(static_cast<TItemPanel*>(P.release())));
  }
  if (V >= 41) StreamReadStringS(Stream, FComment);
  if (V >= 50)
    StreamReadStringS(Stream, FLayers);
  else
    InitLayers();
}

void TItemPlatte::InternalStore(TStream& Stream) {
  TItemGruppe::InternalStore(Stream);
  Stream.WriteInteger(Nr);
  for (const std::string* S : {&Name, &Typ, &Material, &PosNr, &CoutedTop, &CoutedDown})
    StreamWriteString(Stream, *S);
  WriteItemBase(Stream, FPanel.get());
  StreamWriteStringS(Stream, FComment);
  // The mirror of the check in InternalLoad. The default list needs no entry, because InitLayers
  // recreates it when an earlier version is read.
  if (VersionStore() >= 50) StreamWriteStringS(Stream, FLayers);
}

// ===========================================================================
// TItemKontur

namespace {

// The axes of a face's plane, which the start point takes from the first
// element.
bool InFacePlane(Integer Face, Integer Axis) {
  // Sides 0 and 5 span X and Y, sides 1 and 3 span Y and Z, sides 2 and 4 span X and Z. The axis
  // left out is the depth, which FollowElement therefore does not touch.
  switch (Axis) {
    case 1: return Face == 0 || Face == 2 || Face == 4 || Face == 5;
    case 2: return Face == 0 || Face == 1 || Face == 3 || Face == 5;
    case 3: return Face >= 1 && Face <= 4;
    default: return false;
  }
}

// For older streams, which hold the bare values; newer ones load the whole object.
void ReadAttachValues(TAttach& A, TStream& Stream) {
  A.Typ()->ReadValue(Stream);
  A.Distance()->ReadValue(Stream);
  A.Flying()->ReadValue(Stream);
}

}  // namespace

TItemKontur::TItemKontur(TBaseObject* Owner) : TItemGruppe(Owner), FProfil(this) {
  FAbfahr = std::make_unique<TAttach>(this);
  FAnfahr = std::make_unique<TAttach>(this);
  FDeltaCount = std::make_unique<TExpInteger>(this);
  FDeltaDepth = std::make_unique<TExpDouble>(this);
  FDiameter = std::make_unique<TExpDouble>(this);
  FDiameter->SetValue(10);
  FFeed = std::make_unique<TExpFeed>(this);
  FKorrekt = std::make_unique<TExpInteger>(this);
  FOption = std::make_unique<TExpInteger>(this);
  FStartRef = std::make_unique<TPointRef>(this);
  FReversible = std::make_unique<TExpBoolean>(this);
  FStop0 = std::make_unique<TExpBoolean>(this);
  FStop1 = std::make_unique<TExpBoolean>(this);
  FTooltype = std::make_unique<TExpInteger>(this);
  FZOverride = std::make_unique<TExpInteger>(this);
  FZOverride->SetValue(1);
}

TItemKontur::~TItemKontur() {
  // The observer lives in the element's list and calls back into the path:
  // it goes before the elements do.
  DropObserver();
  FProfil.Clear();
  FElements.Clear();
}

// The element is looked up by id, so the result is null once it is gone.
TItemBase* TItemKontur::FollowedElement() const {
  if (!FObserver) return nullptr;
  return dynamic_cast<TItemBase*>(FindBaseObjectById(FObservedId));
}

void TItemKontur::DropObserver() {
  if (!FObserver) return;
  TUpdateNotifier* O = FObserver;
  // The members are cleared and the callbacks removed before the delete, so the notifier's end
  // does not call back into the path.
  FObserver = nullptr;
  FObservedId = 0;
  O->OnDestroy = nullptr;
  O->OnUpdate = nullptr;
  delete O;  // unlinks it from the element's list
}

void TItemKontur::Observe(TItemBase* Item) {
  // The path follows one element at a time; passing null just ends the following.
  DropObserver();
  if (!Item) return;
  auto* O = new TUpdateNotifier;
  // Here the notifier is already being destroyed, so the path merely forgets it. Deleting it as
  // well would free it twice.
  O->OnDestroy = [this](TPersistent*) {
    FObserver = nullptr;
    FObservedId = 0;
  };
  const Cardinal Id = Item->Id();
  // The lambda keeps the id and not the pointer, and looks the element up on each update.
  O->OnUpdate = [this, Id](TPersistent*) {
    TItemBase* E = dynamic_cast<TItemBase*>(FindBaseObjectById(Id));
    // An element that has left the path is no longer followed.
    if (!E || !FElements.Contains(E)) {
      DropObserver();
      return;
    }
    FollowElement(E);
  };
  FObserver = O;
  FObservedId = Id;
  Item->AddUpdate(O);
}

void TItemKontur::FollowElement(TItemBase* Item) {
  // Moving the start point changes the path and may cause another update; the flag stops that from
  // coming back in here.
  if (FFollowing || !Item) return;
  FFollowing = true;
  try {
    bool Moved = false;
    InUpdate(*this, [&] {
      InvalidateMinMax();
      // A path that does not float keeps its own start point, but its cached extent is dropped all
      // the same.
      if (!FFloating) return;
      TPointRef* S = Item->GetPStart();
      if (!S) return;
      TVektor P;
      Item->GetRefPoint(S, P);
      const TVektor Old = FStartRef->Ref();
      const Extended New[3] = {P.x, P.y, P.z};
      const Extended Was[3] = {Old.x, Old.y, Old.z};
      for (Integer A = 1; A <= 3; ++A) {
        // Only coordinates in the face plane that really differ are written. On side 0, a start
        // going from (10, 20) to (30, 20) sets X alone, and an unmoved start reports no change.
        if (!InFacePlane(Side(), A) || New[A - 1] == Was[A - 1]) continue;
        FStartRef->Pos(A)->SetRel(static_cast<Double>(New[A - 1]));
        Moved = true;
      }
    });
    // Reported after the update bracket has closed, when the new start point is complete.
    if (Moved) ItemChanged(this);
  } catch (...) {
    // If the flag stayed set after an exception, the path would ignore all later changes of its
    // first element.
    FFollowing = false;
    throw;
  }
  FFollowing = false;
}

void TItemKontur::AddElement(TItemBase* Item) {
  if (!Item) return;
  InUpdate(*this, [&] {
    // Has to be read before the element joins, as the list is no longer empty afterwards. Only the
    // first element leads the start point.
    const bool First = FElements.Empty();
    TItemGruppe::AddElement(Item);
    // The element joins first, so that its start is measured where the
    // path measures its own start point.
    if (First && FFloating) Observe(Item);
  });
}

std::unique_ptr<TKontur> TItemKontur::GetKontur() {
  auto K = std::make_unique<TKontur>();
  // Elements that have no contour form are left out. The topology is computed after the loop, when
  // the contour is complete.
  for (const auto& E : FElements.Nodes())
    if (auto* KE = dynamic_cast<TItemKonturElement*>(E.get()))
      if (std::unique_ptr<TElement> El = KE->GetKonturElement()) K->InsertAtEnd(El.release());
  K->GetTopology();
  return K;
}

void TItemKontur::AddProfil(std::unique_ptr<TItemLine> Line) { AddProfil(Line.release()); }

void TItemKontur::AddProfil(TItemLine* Line) {
  if (!Line) return;
  InUpdate(*this, [&] {
    TVektor S, E;
    Line->GetRefPoint(Line->GetPStart(), S);
    Line->GetRefPoint(Line->GetPEnd(), E);
    // The lower of the line's two ends counts as its depth: ends at Y -3 and -12 give 12.
    const Double A = static_cast<Double>(std::max(-S.y, -E.y));
    TPosRef* Z = FStartRef->PosZ();
    if (!FProfil.Empty()) {
      // Further lines can only deepen the start point: with 12 set, a line reaching 5 keeps 12.
      // The first line sets both reference type and value, regardless of what was there.
      Z->SetValue(std::max(A, Z->Value()));
    } else {
      Z->SetRefType(Side() != 0 ? 2 : 0);
      Z->SetValue(A);
    }
    FProfil.AddItem(Line);
  });
}

TVektor TItemKontur::GetKorrPunkt(const TVektor& P) {
  auto* E = dynamic_cast<TItemKonturElement*>(FElements.First());
  // Without a leading contour element, or when the path does not float, the point is returned
  // unchanged.
  if (!E || !FFloating) return P;
  Extended Offset = 0;
  // The centre is shifted by the tool radius: for a diameter of 10, correction 1 gives 5 and
  // correction 2 gives -5, while 0 stays on the path.
  if (FKorrekt->Value() != 0) {
    Offset = FDiameter->Value() / 2;
    if (FKorrekt->Value() == 2) Offset = -Offset;
  }
  TVektor Q = E->GetKorrPunkt(Offset);
  ProjToSide(Side(), Q, Q);
  E->DoTransformation(Q, Q);
  return Q;
}

// True for a path made of a single straight line.
bool TItemKontur::IsGroovable() {
  return FElements.Count() == 1 && dynamic_cast<TItemLine*>(FElements.First()) != nullptr;
}

// Reorders nothing. It sets the correction from the side of the first element that is not a mere
// point on which the start point lies: -1 becomes 1, 0 stays 0 and 1 becomes 2.
void TItemKontur::SortElements() {
  std::unique_ptr<TKontur> K = GetKontur();
  TElement* E = K->Head();
  while (E && dynamic_cast<TPunkt*>(E)) E = E->Next();
  // A path without elements, or made of points only, gives no direction and keeps its correction.
  if (!E) return;
  TVektor S;
  GetRefPoint(FStartRef.get(), S);
  switch (E->GetSide(S)) {
    case -1: FKorrekt->SetValue(1); break;
    case 0: FKorrekt->SetValue(0); break;
    case 1: FKorrekt->SetValue(2); break;
    default: break;
  }
}

void TItemKontur::TurnAround(Integer Code) {
  if (!IsTurnCode(Code)) return;
  InUpdate(*this, [&] {
    TurnPoint(Code, FStartRef.get());
    TItemGruppe::TurnAround(Code);
    TurnCorrect(Code, FKorrekt.get());
  });
}

void TItemKontur::Draw(const TDrawTarget& Target) {
  InvalidateMinMax();
  TxBase* Nc = Target.Nc();
  // Brings the start point up to date before it is written, so that the NC record agrees with the
  // first element.
  if (Nc && FFloating) FollowElement(FElements.First());
  const Integer S = Side();
  const Extended R = FDiameter->Value() / 2;
  TVektor P, Q;
  GetRefPoint(FStartRef.get(), P);
  ProjToSide(S, P, Q);
  const Extended Angle = GetTransformationAngle(P);  // radians
  const Extended Depth = SideGetDepth(S, Q, P);
  // Limited to values up to 0: a depth of -5 stays -5, a depth of 5 becomes 0.
  const Extended Depth0 = Depth < 0 ? Depth : 0;

  if (TDxfFile* D = Target.Dxf()) {
    Integer Corr = FKorrekt->Value();
    // 3 - Corr exchanges 1 and 2; 0, no correction, is left alone.
    if (FSwitchCorrection && (Corr == 1 || Corr == 2)) Corr = 3 - Corr;
    auto C = std::make_unique<TDxfCircle>();
    C->Point = D->ToFaceCoordinates(S, Q);
    C->Radius = R;
    C->Thickness = -Depth;
    C->Color = 2;
    C->Extrusion = GetSideVektor(S);
    // The layer name encodes both values: correction 2 with an old feed value of 3 gives layer
    // "23".
    C->Layer = IntToStr(10 * Corr + FFeed->OldValue());
    D->AddItem(std::move(C));
  } else if (Nc) {
    TxParRec Rec = NewNcRecord(pkContourStart, S);
    TVektor Start = Q;
    // On side 0 the start is transformed here. For other sides it stays untransformed, and the
    // record carries the rotation point and angle instead.
    if (S == 0) {
      DoTransformation(Q, Start);
    } else {
      TVektor RP;
      GetRefPoint(RotPunkt(), RP);
      Rec.RotPoint = RP;
      Rec.RotAngle = RotGrad()->Value();
    }
    Rec.P0 = Nc->ConvertPoint(S, Start);
    Rec.Depth = static_cast<Double>(Depth);
    Rec.Depth0 = static_cast<Double>(Depth0);
    // Counts as going through only on side 0, with a Z reference of type 2 and a value of exactly
    // 0.
    Rec.Through = S == 0 && FStartRef->PosZ()->RefType() == 2 && FStartRef->PosZ()->Value() == 0;
    Rec.Feed = FFeed->Value();
    Rec.ToolType = FTooltype->Value();
    Rec.Diameter = FDiameter->Value();
    Rec.Correct = FKorrekt->Value();
    Rec.KnOption = FOption->Value();
    Cardinal Flags = 0;
    if (FReversible->Value()) Flags |= pfReversible;
    if (FStop0->Value()) Flags |= pfStop0;
    if (FStop1->Value()) Flags |= pfStop1;
    Rec.Flags = Flags;
    Rec.ZOverride = FZOverride->Value();
    // A flying lead-in is passed as a negative type, so type 2 becomes -2; the lead-out below
    // follows the same convention.
    Rec.LeadInType = FAnfahr->Flying()->Value() ? -FAnfahr->Typ()->Value() : FAnfahr->Typ()->Value();
    Rec.LeadInValue = FAnfahr->Distance()->Value();
    Rec.LeadOutType =
        FAbfahr->Flying()->Value() ? -FAbfahr->Typ()->Value() : FAbfahr->Typ()->Value();
    Rec.LeadOutValue = FAbfahr->Distance()->Value();
    Rec.Option = 0;
    Rec.DeltaCount = FDeltaCount->Value();
    Rec.DeltaDepth = FDeltaDepth->Value();
    Nc->AddRecord(Rec);
  } else if (IsDispTarget(Target)) {
    DoTransformation(Q, Q);
    DoTransformation(P, P);
    if (IsFaceShown(S) || SystemRec.Transparent) {
      Q = GetKorrPunkt(Q);
      AddDispItem(Target,
                  std::make_unique<TDispCylinder>(S, -1, ColorRec.Startpunkt, Angle,
                                                  (S == 0 || S == 5) ? 180 : 0, R, Depth, Q),
                  0);
      if (S == 0) AddPriorityDisp(Target, 0, Q.x, Q.y);
    }
  }
  // The elements must lie between the start record above and the end record below, since the pair
  // encloses their records.
  TItemGruppe::Draw(Target);
  if (Nc) {
    TxParRec End;
    End.Kind = pkContourEnd;
    Nc->AddRecord(End);
  }
}

void TItemKontur::AcceptItemVisitor(IItemVisitorBase& Visitor) {
  if (auto* V = dynamic_cast<IItemKonturVisitor*>(&Visitor))
    V->VisitKontur(this);
  else
    TItemGruppe::AcceptItemVisitor(Visitor);
}

void TItemKontur::LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  InUpdate(*this, [&] {
    TItemGruppe::LoadFromIniPrim(Ini, Section);
    FKorrekt->ReadIni(Ini, Section, "Correct");
    // The same key as the item base's position, by the file's convention.
    FStartRef->ReadIni(Ini, Section, "Ref");
    FDiameter->ReadIni(Ini, Section, "Diameter");
    FFeed->ReadIni(Ini, Section, "Feed");
    FTooltype->ReadIni(Ini, Section, "Type");
    FOption->ReadIni(Ini, Section, "Option");
    // Both spellings of the lead-in and lead-out keys are accepted, the English one read last;
    // saving writes only the English one.
    FAnfahr->ReadIni(Ini, Section, "Anfahr");
    FAnfahr->ReadIni(Ini, Section, "LeadIn");
    FAbfahr->ReadIni(Ini, Section, "Abfahr");
    FAbfahr->ReadIni(Ini, Section, "LeadOut");
    FZOverride->ReadIni(Ini, Section, "ZOverride");
    FReversible->ReadIni(Ini, Section, "Reversible");
    FStop0->ReadIni(Ini, Section, "Stop0");
    FStop1->ReadIni(Ini, Section, "Stop1");
    FDeltaDepth->ReadIni(Ini, Section, "DeltaDepth");
    FDeltaCount->ReadIni(Ini, Section, "DeltaCount");
    UseZLaser()->ReadIni(Ini, Section, "UseZLaser");
    // The number is not part of the INI data, so a path read from there starts at 0.
    FNr = 0;
  });
}

void TItemKontur::SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) {
  TItemGruppe::SaveToIniPrim(Ini, Section);
  FKorrekt->WriteIni(Ini, Section, "Correct");
  FStartRef->WriteIni(Ini, Section, "Ref");
  FDiameter->WriteIni(Ini, Section, "Diameter");
  FFeed->WriteIni(Ini, Section, "Feed");
  FTooltype->WriteIni(Ini, Section, "Type");
  FOption->WriteIni(Ini, Section, "Option");
  FAnfahr->WriteIni(Ini, Section, "LeadIn");
  FAbfahr->WriteIni(Ini, Section, "LeadOut");
  FZOverride->WriteIni(Ini, Section, "ZOverride");
  FReversible->WriteIni(Ini, Section, "Reversible");
  FStop0->WriteIni(Ini, Section, "Stop0");
  FStop1->WriteIni(Ini, Section, "Stop1");
  FDeltaDepth->WriteIni(Ini, Section, "DeltaDepth");
  FDeltaCount->WriteIni(Ini, Section, "DeltaCount");
  UseZLaser()->WriteIni(Ini, Section, "UseZLaser");
}

void TItemKontur::ReadData(TStreamer& Streamer, Integer RecordVersion) {
  TItemGruppe::ReadData(Streamer, RecordVersion);
  TStream& S = LegacyStream(Streamer);
  if (RecordVersion >= 16) {
    FFloating = S.ReadByte();
    FNr = Streamer.ReadInteger();
    FKorrekt->ReadValue(S);
    FStartRef->Load(S);
    FDiameter->Load(S);
    FFeed->ReadValue(S);
    FTooltype->ReadValue(S);
    FOption->ReadValue(S);
    ReadAttachValues(*FAnfahr, S);
    ReadAttachValues(*FAbfahr, S);
    FZOverride->ReadValue(S);
  } else {
    if (RecordVersion >= 2) FFloating = S.ReadByte();
    // Each step appends fields: 98 adds FZOverride at 94, 100 adds the two stop flags, and 112
    // adds the 8-byte depth and the 4-byte count. The zero-filled block supplies what a shorter
    // record lacks.
    const std::size_t Length = RecordVersion >= 4   ? 112
                               : RecordVersion == 3 ? 100
                               : RecordVersion >= 1 ? 98
                                                    : 94;
    Byte B[112] = {};
    Streamer.ReadBuffer(B, Length);
    // Versions 0 and 1 have no floating flag; a path with elements is taken as floating.
    if (RecordVersion <= 1 && !FElements.Empty()) FFloating = 1;
    FNr = BlockInteger(B, 0);
    SetSide(BlockInteger(B, 4));
    FKorrekt->SetValue(BlockInteger(B, 8));
    FStartRef->SetOld(BlockPointRefOld(B, 12));
    FDiameter->SetValue(BlockDouble(B, 48));
    FFeed->SetOldValue(BlockInteger(B, 56));
    FTooltype->SetValue(BlockInteger(B, 60));
    FOption->SetValue(BlockInteger(B, 64));
    FAnfahr->Typ()->SetValue(BlockInteger(B, 68));
    FAnfahr->Distance()->SetValue(BlockDouble(B, 72));
    FAnfahr->Flying()->SetValue(B[80] != 0);
    // The block is packed without padding: the flag at 80 is one byte, so the next integer starts
    // at 81.
    FAbfahr->Typ()->SetValue(BlockInteger(B, 81));
    FAbfahr->Distance()->SetValue(BlockDouble(B, 85));
    FAbfahr->Flying()->SetValue(B[93] != 0);
    FZOverride->SetValue(BlockInteger(B, 94));
    FStop0->SetValue(B[98] != 0);
    FStop1->SetValue(B[99] != 0);
    FDeltaDepth->SetValue(BlockDouble(B, 100));
    FDeltaCount->SetValue(BlockInteger(B, 108));
  }
  FProfil.ReadData(Streamer);
  // The observer is not stored. It is set up again after the elements exist, and null removes one
  // left from before.
  Observe(FFloating && !FElements.Empty() ? FElements.First() : nullptr);
}

void TItemKontur::FindMaxVersion(Integer& V) {
  TItemGruppe::FindMaxVersion(V);
  // The profile lines are kept apart from FElements, so the group's call does not reach them.
  FProfil.FindMaxVersion(V);
}

void TItemKontur::InternalLoad(TStream& Stream) {
  TItemGruppe::InternalLoad(Stream);
  FFloating = Stream.ReadByte();
  FNr = Stream.ReadInteger();
  if (VersionLoad() >= 33) {
    // The list must name the objects in the same order as the one in InternalStore.
    for (TBaseObject* O : std::initializer_list<TBaseObject*>{
             FKorrekt.get(), FStartRef.get(), FDiameter.get(), FFeed.get(), FTooltype.get(),
             FOption.get(), FAnfahr.get(), FAbfahr.get(), FZOverride.get(), FReversible.get(),
             FStop0.get(), FStop1.get(), FDeltaCount.get(), FDeltaDepth.get()})
      O->Load(Stream);
  } else {
    // Older streams hold bare values and lack the reversible and stop flags and the delta values,
    // which keep their present state.
    FKorrekt->ReadValue(Stream);
    FStartRef->Load(Stream);
    FDiameter->Load(Stream);
    FFeed->ReadValue(Stream);
    FTooltype->ReadValue(Stream);
    FOption->ReadValue(Stream);
    ReadAttachValues(*FAnfahr, Stream);
    ReadAttachValues(*FAbfahr, Stream);
    FZOverride->ReadValue(Stream);
  }
  FProfil.Load(Stream);
  Observe(FFloating && !FElements.Empty() ? FElements.First() : nullptr);
}

void TItemKontur::InternalStore(TStream& Stream) {
  TItemGruppe::InternalStore(Stream);
  Stream.WriteByte(FFloating);
  Stream.WriteInteger(FNr);
  for (TBaseObject* O : std::initializer_list<TBaseObject*>{
           FKorrekt.get(), FStartRef.get(), FDiameter.get(), FFeed.get(), FTooltype.get(),
           FOption.get(), FAnfahr.get(), FAbfahr.get(), FZOverride.get(), FReversible.get(),
           FStop0.get(), FStop1.get(), FDeltaCount.get(), FDeltaDepth.get()})
    O->Store(Stream);
  // The profile does not depend on FParamsOnly, so it is part of a parameter snapshot too and
  // comes back when a change is undone.
  FProfil.Store(Stream);
}

// ===========================================================================
// Undo

TUndoList::TUndoList() : FMaxCount(SystemRec.MaxUndoCount) {}

TUndoList::TUndoList(Integer MaxCount) : FMaxCount(MaxCount) {}

// No persistent base: script handles to it learn here that it is gone.
TUndoList::~TUndoList() {
  Clear();
  NotifyObjectDestroyed(this);
}

void TUndoList::Trim() {
  // A limit of zero or less keeps no records at all; otherwise the oldest are dropped first.
  const std::size_t Limit = FMaxCount > 0 ? static_cast<std::size_t>(FMaxCount) : 0;
  while (FItems.size() > Limit) FItems.pop_front();
}

void TUndoList::SetMaxCount(Integer N) {
  FMaxCount = N;
  Trim();
}

// The list owns the record. With a limit of 0 it is freed again before Push returns.
void TUndoList::Push(std::unique_ptr<TUndoBase> Record) {
  if (!Record) return;
  FItems.push_back(std::move(Record));
  Trim();
}

void TUndoList::Undo() {
  if (FItems.empty()) return;
  std::unique_ptr<TUndoBase> Record = std::move(FItems.back());
  // The record leaves the list before it is replayed, so it is gone even if Restore throws, and a
  // Restore that adds records cannot disturb it.
  FItems.pop_back();
  Record->Restore();
}

void TUndoList::Clear() {
  // Newest first, as they were made.
  while (!FItems.empty()) FItems.pop_back();
}

TUndoItem::TUndoItem(TItemBase* Item) {
  if (!Item) throw EAssertionFailed("undo record without an item");
  FStream = std::make_unique<TMemoryStream>();
  // An id is kept instead of a pointer, because the item may be freed and later recreated under
  // the same id.
  FItemId = Item->Id();
}

TUndoItem::~TUndoItem() = default;

TItemBase* TUndoItem::FindItem() {
  // Id 0 marks a record that has already been used.
  if (FItemId == 0) return nullptr;
  return dynamic_cast<TItemBase*>(FindBaseObjectById(FItemId));
}

TUndoChange::TUndoChange(TItemBase* Item) : TUndoItem(Item) {
  // Copies what the item's save stream holds at this moment, so the stream must contain the state
  // before the change when the record is made.
  FStream->Bytes() = Item->GetSaveStream().Bytes();
}

void TUndoChange::Restore() {
  TItemBase* Item = FindItem();
  if (!Item) throw EAssertionFailed("undo: the changed item is gone");
  TMemoryStream& S = Item->GetSaveStream();
  S.Clear();
  S.Bytes() = FStream->Bytes();
  Item->RestoreParams();
  // The record is used up; a second Restore finds no item and throws.
  FItemId = 0;
}

TUndoRestruct::TUndoRestruct(TItemBase* Item) : TUndoItem(Item) {
  TItemBase* Parent = Item->GetParentItem();
  TItemList* List = Item->ParentList();
  if (!Parent || !List) throw EAssertionFailed("undo: the item has no parent list");
  if (!List->Contains(Item)) throw EAssertionFailed("undo: the item is not in its parent list");
  FParentId = Parent->Id();
  if (FParentId == 0) throw EAssertionFailed("undo: the parent has no id");
  TItemBase* Next = List->Next(Item);
  // The place is remembered by its follower: in a list A, B, C the record of B keeps C's id, and
  // that of C keeps 0 for the end of the list.
  FNextId = Next ? Next->Id() : 0;
}

void TUndoRestruct::Restore() {
  // FindItem decides what is put back: here the living item, in TUndoDelete a copy read from the
  // stream.
  TItemBase* Item = FindItem();
  if (!Item || FParentId == 0) return;
  auto* Parent = dynamic_cast<TItemBaseList*>(FindBaseObjectById(FParentId));
  if (!Parent) throw EAssertionFailed("undo: the parent list item is gone");
  TItemBase* Next = nullptr;
  if (FNextId != 0) {
    Next = dynamic_cast<TItemBase*>(FindBaseObjectById(FNextId));
    // The follower has to exist again by now. Replaying newest first ensures this: if B and then C
    // were deleted, C returns first and B finds it.
    if (!Next) throw EAssertionFailed("undo: the following item is gone");
  }
  // An item that was read back comes with ownership and is handed to the list; one that still
  // exists is passed by pointer.
  if (std::unique_ptr<TItemBase> Owned = TakeFound())
    Parent->Elements().InsertItem(std::move(Owned), Next);
  else
    Parent->Elements().InsertItem(Item, Next);
}

TUndoDelete::TUndoDelete(TItemBase* Item) : TUndoRestruct(Item) {
  // The record must be made before the deletion, while the item is complete and in its list. The
  // inner ids are kept separately, in the order of CollectInner.
  WriteItemBase(*FStream, Item);
  std::vector<TItemBase*> Inner;
  CollectInner(Item, Inner);
  for (TItemBase* I : Inner) FInnerIds.push_back(I->Id());
}

TUndoDelete::~TUndoDelete() = default;

TItemBase* TUndoDelete::FindItem() {
  FStream->SetPosition(0);
  FFound = ReadItemBase(*FStream, nullptr);
  if (!FFound) throw EAssertionFailed("undo: the deleted item could not be read back");
  // The item read back takes over the old id, so that earlier records and the follower ids of its
  // neighbours refer to it again.
  FFound->SetId(FItemId);
  // The items inside take their old ids too, so that older records of them
  // find them again.
  std::vector<TItemBase*> Inner;
  CollectInner(FFound.get(), Inner);
  for (std::size_t I = 0; I < Inner.size() && I < FInnerIds.size(); ++I)
    if (FInnerIds[I] != 0) Inner[I]->SetId(FInnerIds[I]);
  return FFound.get();
}

TUndoAdd::TUndoAdd(TItemBase* Item) : TUndoItem(Item) {}

// Undoing an addition takes the item out of its list and frees it.
void TUndoAdd::Restore() {
  TItemBase* Item = FindItem();
  if (!Item) throw EAssertionFailed("undo: the added item is gone");
  TItemList* List = Item->ParentList();
  if (!List) throw EAssertionFailed("undo: the added item is in no list");
  std::unique_ptr<TItemBase> Gone = List->DeleteItem(Item);
  Gone.reset();
  FItemId = 0;
}

// The group has its own limit instead of the user's undo setting, as trimming would lose the
// oldest steps of one combined action.
TUndoGroup::TUndoGroup() : FUndoList(std::make_unique<TUndoList>(10000)) {}

TUndoGroup::~TUndoGroup() = default;

void TUndoGroup::Restore() {
  std::exception_ptr First;
  // A failing step does not hold back the others, and the first error is passed on at the end. The
  // loop terminates because Undo removes a record before replaying it.
  while (!FUndoList->IsEmpty()) {
    try {
      FUndoList->Undo();
    } catch (...) {
      if (!First) First = std::current_exception();
    }
  }
  if (First) std::rethrow_exception(First);
}

// ===========================================================================

void RegisterTypeitemClasses(TItemRegistry& Registry) {
  // The root's InternalLoad compares the class id at the start of a stored record with the
  // panel's, so these numbers are part of the stream format and must not change.
  Registry.RegisterItemClass(1, ItemClassOf<TItemPanel>());
  Registry.RegisterItemClass(15, ItemClassOf<TItemGruppe>());
  Registry.RegisterItemClass(16, ItemClassOf<TItemPlatte>());
  Registry.RegisterItemClass(14, ItemClassOf<TItemKontur>());
}

}  // namespace kl
