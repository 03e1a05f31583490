// The list items of a panel program: the list item with its child list, the
// group with its own extent, rotation and parameter lines, the panel root of
// a document, the panel item with the panel's dimensions and set-up data,
// and the undo records and stack that take edits of the tree back.
#pragma once
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "geometry/BaseObjs.h"
#include "geometry/Geobase.h"
#include "items/TypeBase.h"
#include "platform/StringList.h"
#include "platform/Types.h"

namespace kl {

class TMemoryStream;
class TItemBaseList;
class TItemGruppe;
class TItemPlatte;
class TItemPanel;

// ---------------------------------------------------------------------------
// Visitor interfaces of the list items

class IItemBaseListVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitItemBaseList(TItemBaseList* Item) = 0;
};

class IItemGruppeVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitGruppe(TItemGruppe* Item) = 0;
};

class IItemPlatteVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitPlatte(TItemPlatte* Item) = 0;
};

class IItemPanelVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitPanel(TItemPanel* Item) = 0;
};

// Told of an element whose visit failed; the walk goes on.
class IItemVisitorError : public virtual IItemVisitorBase {
public:
  virtual void ReportError(const std::string& ItemClass, const std::exception& E) = 0;
};

// ---------------------------------------------------------------------------
// List item

// An item that owns a list of child items and passes list-wide operations on
// to them.
class TItemBaseList : public TItemBase {
public:
  explicit TItemBaseList(TBaseObject* Owner = nullptr);
  ~TItemBaseList() override;

  std::string ClassName() const override { return "TItemBaseList"; }
  static std::string ClassItemName() { return "TItemBaseList"; }

  TItemList& Elements() { return FElements; }
  const TItemList& Elements() const { return FElements; }

  void AddSaugerPos(TStringList& List, const TVektor& Offset) override;
  void AddTraversenPos(TStringList& List, const TVektor& Offset) override;
  TItemBase* CanSnapIn(TItemBase* Item, TVektor& Position) override;
  void EvaluateAll() override;
  void Invalidate() override;
  void LayerChanged() override;
  void SetLayer(Integer Layer) override;
  void ClearErrors() override;
  void FindMaxVersion(Integer& V) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;

  // Hands every element to the visitor; one element's failure goes to the
  // visitor's error interface (or is dropped) and the walk goes on.
  void VisitElements(IItemVisitorBase& Visitor);

protected:
  TItemList FElements;
};

// An action over the elements; false stops the walk.
using TElementAction = std::function<bool(TItemBase* Item, void* Data)>;
// Called with an element that changes groups.
using TElementMoveAction = std::function<void(TItemBase* Item)>;

// ---------------------------------------------------------------------------
// Group

class TItemGruppe : public TItemBaseList {
public:
  explicit TItemGruppe(TBaseObject* Owner = nullptr);
  ~TItemGruppe() override;

  std::string ClassName() const override { return "TItemGruppe"; }
  static Integer ClassItemId() { return 15; }
  static std::string ClassItemName() { return "TItemGruppe"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemGruppe>(); }

  // --- fields ---
  TPointRef* Ref0() const { return FRef0.get(); }
  TPointRef* Ref1() const { return FRef1.get(); }
  TStringList& Params() { return FParams; }
  const TVektor& RotAxis() const { return FRotAxis; }
  void SetRotAxis(const TVektor& V) { FRotAxis = V; }
  TExpExtended* RotGrad() const { return FRotGrad.get(); }
  TPointRef* RotPunkt() const { return FRotPunkt.get(); }
  bool ParamsOnly() const { return FParamsOnly; }

  Integer Count() const { return FElements.Count(); }
  bool IsEmpty() { return GetIsEmpty(); }
  // The element at the moved cursor, or none.
  TItemBase* First() { return MoveCursor(1); }
  TItemBase* Last() { return MoveCursor(2); }
  TItemBase* Next() { return MoveCursor(3); }
  TItemBase* Prev() { return MoveCursor(4); }
  // The extent minima and maxima of the three axes.
  TVektor PRef0();
  TVektor PRef1();

  // --- new virtual operations ---
  virtual bool GetIsEmpty();
  virtual TPointRef* GetRef0();
  virtual TPointRef* GetRef1();
  // Takes the item from its list or, when it is in none, from the caller.
  virtual void AddElement(TItemBase* Item);
  void AddElement(std::unique_ptr<TItemBase> Item) { AddElement(Item.release()); }
  // Moves every element of Group here, first to last; Before runs before an
  // element moves, After once it is here.
  virtual void TakeElements(TItemGruppe* Group, const TElementMoveAction& After,
                            const TElementMoveAction& Before);
  // Takes the item out without freeing it; none when it is no element.
  [[nodiscard]] virtual std::unique_ptr<TItemBase> DeleteElement(TItemBase* Item);
  // True when the caller may delete the group for being empty.
  virtual bool DeleteIfEmpty();
  // Frees every element.
  virtual void Empty();
  // The element at which the action stopped the walk, or none.
  virtual TItemBase* IterateElements(const TElementAction& Action, bool Forward, void* Data);
  // True when the address is that of a direct element. The pointer is only
  // compared, so it may point to anything (scripts pass any pointer).
  virtual bool Search(TItemBase* Item);

  // --- overrides ---
  Extended GetMin(Integer Axis) override;
  Extended GetMax(Integer Axis) override;
  void DoTransformation(const TVektor& P, TVektor& Out) override;
  void DoInversTransformation(const TVektor& P, TVektor& Out) override;
  void ChgPriority(Integer Delta) override;
  void SetSelected(bool S) override;
  void TurnAround(Integer Code) override;
  void SaveParams() override;
  void RestoreParams() override;
  void Draw(const TDrawTarget& Target) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;
  void ParentChanges(bool After) override;
  void ChildChanged(TPersistent* Sender) override;

  // Forgets the cached extent of this group and of the groups inside it,
  // whose extents are measured in this one's.
  void InvalidateMinMax();
  // Mode 1 first, 2 last, 3 next, 4 previous; the element at the new
  // cursor, or none.
  TItemBase* MoveCursor(Integer Mode);

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  // The extent of the parent (or, without one, the default extent).
  Extended ParentMin(Integer Axis);
  Extended ParentMax(Integer Axis);
  // The absolute rotation point.
  TVektor RotCentre();
  // Measures both corners on the axis in the parent's extent, unless the
  // axis's extent is cached; ERangeError outside 1..3.
  void CacheExtent(Integer Axis);

private:
  Extended FMin[3] = {0, 0, 0};
  Extended FMax[3] = {0, 0, 0};
  Cardinal FCursor = 0;  // object id of the element at the cursor
  std::unique_ptr<TPointRef> FRef0;
  std::unique_ptr<TPointRef> FRef1;
  TStringList FParams;
  TVektor FRotAxis{0, 0, 1};
  std::unique_ptr<TExpExtended> FRotGrad;
  std::unique_ptr<TPointRef> FRotPunkt;
  bool FMinValid[3] = {false, false, false};
  bool FMaxValid[3] = {false, false, false};
  bool FParamsOnly = false;
};

// ---------------------------------------------------------------------------
// Panel item

class TItemPanel : public TItemBase {
public:
  explicit TItemPanel(TBaseObject* Owner = nullptr);
  ~TItemPanel() override;

  std::string ClassName() const override { return "TItemPanel"; }
  static Integer ClassItemId() { return 1; }
  static std::string ClassItemName() { return "TItemPanel"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemPanel>(); }

  void Initialize() override;

  // --- fields ---
  TExpInteger* Anschlag() const { return FAnschlag.get(); }
  TExpVektor* Dim() const { return FDim.get(); }
  Byte DoDrawOrigin() const { return FDoDrawOrigin; }
  void SetDoDrawOrigin(Byte B) { FDoDrawOrigin = B; }
  TExpString* Felder() const { return FFelder.get(); }
  TExpVektor* Fin() const { return FFin.get(); }
  TExpInteger* GutSeite() const { return FGutSeite.get(); }
  TExpDouble* Maserung() const { return FMaserung.get(); }
  TExpVektor* Ofs() const { return FOfs.get(); }
  Integer RefX() const { return FRefX; }
  Integer RefY() const { return FRefY; }
  Integer RefZ() const { return FRefZ; }
  // Index 0..5, else ERangeError.
  TExpDouble* GetSafetyDist(Integer Index) const;
  Byte UseDefOfsZ() const { return FUseDefOfsZ; }
  // True also puts the Z offset at the global default Z offset.
  void SetUseDefOfsZ(Byte B);
  Byte UseFinX() const { return FUseFinX; }
  Byte UseFinY() const { return FUseFinY; }
  Byte UseFinZ() const { return FUseFinZ; }
  void SetUseFinX(Byte B) { FUseFinX = B; }
  void SetUseFinY(Byte B) { FUseFinY = B; }
  void SetUseFinZ(Byte B) { FUseFinZ = B; }

  Double DX() const;
  Double DY() const;
  Double DZ() const;
  void SetDX(Double V);
  void SetDY(Double V);
  void SetDZ(Double V);
  Double OX() const;
  Double OY() const;
  Double OZ() const;
  void SetOX(Double V);
  void SetOY(Double V);
  void SetOZ(Double V);

  // --- overrides ---
  std::string GetInfoPriority() override { return ""; }
  Integer GetPosEdgeX() override { return FRefX; }
  Integer GetPosEdgeY() override { return FRefY; }
  Integer GetPosEdgeZ() override { return FRefZ; }
  void SetPosEdgeX(Integer E) override { FRefX = E; }
  void SetPosEdgeY(Integer E) override { FRefY = E; }
  void SetPosEdgeZ(Integer E) override { FRefZ = E; }
  bool AcceptsLayer(Integer /*Layer*/) override { return true; }
  bool IsVisibleOnLayer(Integer /*Layer*/) override { return true; }
  // Publishes the panel size and stop edge as the defaults of parentless
  // items.
  void Notify() override;
  void TurnAround(Integer Code) override;
  void Draw(const TDrawTarget& Target) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  // Every safety distance takes the Z finish allowance (older forms).
  void SafetyFromFinZ();

  std::unique_ptr<TExpInteger> FAnschlag;
  std::unique_ptr<TExpVektor> FDim;
  Byte FDoDrawOrigin = 0;
  std::unique_ptr<TExpString> FFelder;
  std::unique_ptr<TExpVektor> FFin;
  std::unique_ptr<TExpInteger> FGutSeite;
  std::unique_ptr<TExpDouble> FMaserung;
  std::unique_ptr<TExpVektor> FOfs;
  Integer FRefX = 0;
  Integer FRefY = 0;
  Integer FRefZ = 0;
  std::unique_ptr<TExpDouble> FSafetyDist[6];
  Byte FUseDefOfsZ = 0;
  Byte FUseFinX = 1;
  Byte FUseFinY = 1;
  Byte FUseFinZ = 1;
};

// ---------------------------------------------------------------------------
// Panel root

// The job data of a panel as one record.
struct TPlatteRec {
  Integer FNr = 0;
  std::string FName, FTyp, FMaterial, FPosNr, FCoutedTop, FCoutedDown;
};

class TItemPlatte : public TItemGruppe {
public:
  explicit TItemPlatte(TBaseObject* Owner = nullptr);
  ~TItemPlatte() override;

  std::string ClassName() const override { return "TItemPlatte"; }
  static Integer ClassItemId() { return 16; }
  static std::string ClassItemName() { return "TItemPlatte"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemPlatte>(); }

  // --- fields ---
  TStringList& Comment() { return FComment; }
  TStringList& Layers() { return FLayers; }
  // Called whenever the panel item is set or changes.
  std::function<void(TItemPanel* Panel)> OnPanelChange;
  const TVektor& Orientation() const { return FOrientation; }
  void SetOrientation(const TVektor& V) { FOrientation = V; }
  TItemPanel* Panel() const { return FPanel.get(); }
  Integer Nr = 0;
  std::string Name;
  std::string Typ;
  std::string Material;
  std::string PosNr;
  std::string CoutedTop;
  std::string CoutedDown;
  Byte ShowSaugerPos = 0;
  Byte ShowTraverse = 1;

  Extended DX() { return GetMax(1); }
  Extended DY() { return GetMax(2); }
  Extended DZ() { return GetMax(3); }
  Extended OX() { return GetPanelX0(); }
  Extended OY() { return GetPanelY0(); }
  Extended OZ() { return GetPanelZ0(); }
  TPlatteRec PlatteRec() const { return {Nr, Name, Typ, Material, PosNr, CoutedTop, CoutedDown}; }
  void SetPlatteRec(const TPlatteRec& R) {
    Nr = R.FNr;
    Name = R.FName;
    Typ = R.FTyp;
    Material = R.FMaterial;
    PosNr = R.FPosNr;
    CoutedTop = R.FCoutedTop;
    CoutedDown = R.FCoutedDown;
  }
  // The first comment line, or empty.
  std::string ShortComment() const;
  // Replaces the first comment line, or adds it.
  void SetShortComment(const std::string& Text);

  // --- operations ---
  // Frees the elements, the comment and the layer names (back to their
  // defaults); the panel, the parameter lines and the identification stay.
  void Clear();
  void InitLayers();
  // Takes the panel (the previous one is freed), makes the root its parent
  // and tells OnPanelChange of it now and at every change.
  void SetPanel(std::unique_ptr<TItemPanel> Panel);
  // Creates the panel when there is none; sets its size.
  void SetSize(Extended DX, Extended DY, Extended DZ);
  // The first direct element that is a contour path (of the class given,
  // which answers its number with Nr()) with that number, or none.
  template <class TKonturItem>
  TKonturItem* FindKontur(Integer ANr) {
    for (const auto& E : FElements.Nodes())
      if (auto* K = dynamic_cast<TKonturItem*>(E.get()))
        if (K->Nr() == ANr) return K;
    return nullptr;
  }
  // Turns the root back until Orientation is (1, 2, 3); an Orientation that
  // is no signed permutation of 1, 2, 3 raises EAssertionFailed.
  void TurnOrigin();
  void SetComment(const TStringList& Lines);

  // --- overrides ---
  std::string GetInfoPriority() override { return ""; }
  void AddElement(TItemBase* Item) override;
  using TItemGruppe::AddElement;
  bool DeleteIfEmpty() override { return false; }
  Extended GetMin(Integer Axis) override;
  Extended GetMax(Integer Axis) override;
  Extended GetDX() override { return GetMax(1); }
  Extended GetDY() override { return GetMax(2); }
  Extended GetDZ() override { return GetMax(3); }
  Extended GetPanelDX() override { return GetMax(1); }
  Extended GetPanelDY() override { return GetMax(2); }
  Extended GetPanelDZ() override { return GetMax(3); }
  Extended GetPanelX0() override;
  Extended GetPanelY0() override;
  Extended GetPanelZ0() override;
  Integer GetPosEdgeX() override;
  Integer GetPosEdgeY() override;
  Integer GetPosEdgeZ() override;
  void SetPosEdgeX(Integer E) override;
  void SetPosEdgeY(Integer E) override;
  void SetPosEdgeZ(Integer E) override;
  Integer GetAktEdgeNr() override;
  bool GetShowSaugerPos() override { return ShowSaugerPos != 0; }
  bool GetShowTraverse() override { return ShowTraverse != 0; }
  bool AcceptsLayer(Integer /*Layer*/) override { return true; }
  void SetLayer(Integer /*Layer*/) override {}
  void LayerChanged() override;
  void Draw(const TDrawTarget& Target) override;
  void TurnAround(Integer Code) override;
  void FindMaxVersion(Integer& V) override;
  void DoGetVersionStore(Integer& V) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  // Unhooks and frees the panel.
  void FreePanel();
  void PanelChanged();
  // The lines of "COMMENT.DEF" in the configuration folder, when it exists.
  void LoadDefaultComment();

  TStringList FComment;
  TStringList FLayers;
  TVektor FOrientation{1, 2, 3};
  std::unique_ptr<TItemPanel> FPanel;
};

// ---------------------------------------------------------------------------
// Contour path

class TItemKontur;
class TItemLine;

class IItemKonturVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitKontur(TItemKontur* Item) = 0;
};

// The observer through which a contour path follows its first element; it
// lives in the element's list of observers.
class TUpdateNotifier : public TUpdateObj {
public:
  std::string ClassName() const override { return "TUpdateNotifier"; }
};

// A milled contour path: a group of contour elements with the machining
// parameters of the whole path and a start point of its own, which follows
// the first element's start while Floating is set.
class TItemKontur : public TItemGruppe {
public:
  explicit TItemKontur(TBaseObject* Owner = nullptr);
  ~TItemKontur() override;

  std::string ClassName() const override { return "TItemKontur"; }
  static Integer ClassItemId() { return 14; }
  static std::string ClassItemName() { return "TItemKontur"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return "1.1.1|Konturstartpunkt"; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemKontur>(); }

  // --- fields ---
  TAttach* Abfahr() const { return FAbfahr.get(); }
  TAttach* Anfahr() const { return FAnfahr.get(); }
  TExpInteger* DeltaCount() const { return FDeltaCount.get(); }
  TExpDouble* DeltaDepth() const { return FDeltaDepth.get(); }
  TExpDouble* Diameter() const { return FDiameter.get(); }
  TExpFeed* Feed() const { return FFeed.get(); }
  Byte Floating() const { return FFloating; }
  void SetFloating(Byte F) { FFloating = F; }
  TExpInteger* Korrekt() const { return FKorrekt.get(); }
  Integer Nr() const { return FNr; }
  void SetNr(Integer N) { FNr = N; }
  TExpInteger* Option() const { return FOption.get(); }
  TItemList& Profil() { return FProfil; }
  // The path's own start point; the item base's position (Ref) is another
  // point, although the settings file reads both from the key "Ref".
  TPointRef* StartRef() const { return FStartRef.get(); }
  TExpBoolean* Reversible() const { return FReversible.get(); }
  TExpBoolean* Stop0() const { return FStop0.get(); }
  TExpBoolean* Stop1() const { return FStop1.get(); }
  TExpInteger* Tooltype() const { return FTooltype.get(); }
  TExpInteger* ZOverride() const { return FZOverride.get(); }
  // The element whose start the path follows, or none.
  TItemBase* FollowedElement() const;

  // --- operations ---
  // A new contour of the elements' contour elements, in order; the caller
  // owns it.
  std::unique_ptr<TKontur> GetKontur();
  // Appends a profile line; its depth sets the start point's Z.
  void AddProfil(TItemLine* Line);
  void AddProfil(std::unique_ptr<TItemLine> Line);
  // The tool-corrected start of the first element (while floating), else
  // P itself.
  TVektor GetKorrPunkt(const TVektor& P);
  // Exactly one element, a line.
  bool IsGroovable();
  // The correction side from where the start point lies against the first
  // element.
  void SortElements();

  // --- overrides ---
  TPointRef* GetPStart() override { return FStartRef.get(); }
  TPointRef* GetPEnd() override { return FStartRef.get(); }
  void AddElement(TItemBase* Item) override;
  using TItemGruppe::AddElement;
  void TurnAround(Integer Code) override;
  void Draw(const TDrawTarget& Target) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;
  void FindMaxVersion(Integer& V) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  // Follows Item (none: follows nothing), replacing an earlier observer.
  void Observe(TItemBase* Item);
  void DropObserver();
  // The observer's work: the start point takes the element's start on the
  // face plane's two axes.
  void FollowElement(TItemBase* Item);

  std::unique_ptr<TAttach> FAbfahr;
  std::unique_ptr<TAttach> FAnfahr;
  std::unique_ptr<TExpInteger> FDeltaCount;
  std::unique_ptr<TExpDouble> FDeltaDepth;
  std::unique_ptr<TExpDouble> FDiameter;
  std::unique_ptr<TExpFeed> FFeed;
  Byte FFloating = 1;
  std::unique_ptr<TExpInteger> FKorrekt;
  Integer FNr = 0;
  std::unique_ptr<TExpInteger> FOption;
  TItemList FProfil;
  std::unique_ptr<TPointRef> FStartRef;
  TUpdateNotifier* FObserver = nullptr;  // owned by the followed element
  Cardinal FObservedId = 0;
  std::unique_ptr<TExpBoolean> FReversible;
  std::unique_ptr<TExpBoolean> FStop0;
  std::unique_ptr<TExpBoolean> FStop1;
  std::unique_ptr<TExpInteger> FTooltype;
  std::unique_ptr<TExpInteger> FZOverride;
  bool FFollowing = false;  // guards the observer against re-entry
};

// ---------------------------------------------------------------------------
// Undo

class TUndoBase {
public:
  TUndoBase() = default;
  // Script handles to the record learn that it is gone.
  virtual ~TUndoBase() { NotifyObjectDestroyed(this); }
  TUndoBase(const TUndoBase&) = delete;
  TUndoBase& operator=(const TUndoBase&) = delete;

  virtual void Restore() = 0;
};

// The stack of undo records, newest last; it frees the records it drops.
class TUndoList {
public:
  TUndoList();
  explicit TUndoList(Integer MaxCount);
  ~TUndoList();
  TUndoList(const TUndoList&) = delete;
  TUndoList& operator=(const TUndoList&) = delete;

  Integer MaxCount() const { return FMaxCount; }
  // Drops the oldest records until the count fits (a negative limit counts
  // as 0).
  void SetMaxCount(Integer N);
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  // Appends the record as the newest; the oldest go beyond MaxCount.
  void Push(std::unique_ptr<TUndoBase> Record);
  // Restores the newest record and drops it; when the restore fails the
  // record is dropped all the same and the failure is raised, so the next
  // Undo goes on with the next record. Nothing when empty.
  void Undo();
  void Clear();

private:
  void Trim();

  std::deque<std::unique_ptr<TUndoBase>> FItems;
  Integer FMaxCount = 100;
};

// A record of one item, kept by its object id.
class TUndoItem : public TUndoBase {
public:
  // The item must be given (EAssertionFailed).
  explicit TUndoItem(TItemBase* Item);
  ~TUndoItem() override;

  Cardinal ItemId() const { return FItemId; }
  TMemoryStream& Stream() { return *FStream; }
  // The item with the stored id, or none.
  virtual TItemBase* FindItem();

protected:
  Cardinal FItemId = 0;
  std::unique_ptr<TMemoryStream> FStream;
};

// Takes a parameter change back: holds the snapshot made by SaveParams.
class TUndoChange : public TUndoItem {
public:
  explicit TUndoChange(TItemBase* Item);
  void Restore() override;
};

// Takes a move in the tree back: holds the parent and the following sibling.
class TUndoRestruct : public TUndoItem {
public:
  explicit TUndoRestruct(TItemBase* Item);
  void Restore() override;

  Cardinal ParentId() const { return FParentId; }
  Cardinal NextId() const { return FNextId; }

protected:
  // The item FindItem made, when the record owns it until it is back in
  // its list.
  virtual std::unique_ptr<TItemBase> TakeFound() { return nullptr; }

  Cardinal FParentId = 0;
  Cardinal FNextId = 0;
};

// Takes a deletion back: holds the whole item record and the ids of the
// item and of every item inside it.
class TUndoDelete : public TUndoRestruct {
public:
  explicit TUndoDelete(TItemBase* Item);
  ~TUndoDelete() override;
  // The item read back from the record with its old ids.
  TItemBase* FindItem() override;

protected:
  std::unique_ptr<TItemBase> TakeFound() override { return std::move(FFound); }

private:
  std::vector<Cardinal> FInnerIds;
  std::unique_ptr<TItemBase> FFound;
};

// Takes an addition back: frees the item.
class TUndoAdd : public TUndoItem {
public:
  explicit TUndoAdd(TItemBase* Item);
  void Restore() override;
};

// Several records undone as one step, newest first.
class TUndoGroup : public TUndoBase {
public:
  TUndoGroup();
  ~TUndoGroup() override;

  TUndoList& UndoList() { return *FUndoList; }
  // Undoes every inner record; when one fails the others are still undone
  // and the first failure is raised at the end.
  void Restore() override;

private:
  std::unique_ptr<TUndoList> FUndoList;
};

// Registers the item classes of this unit (item start-up).
void RegisterTypeitemClasses(TItemRegistry& Registry);

}  // namespace kl
