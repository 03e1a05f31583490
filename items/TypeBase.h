// The item base of every panel-program item, the item registry with its type
// ids, the item lists that hold the children of list items, and the streamer
// that reads and writes item records and panel documents.
#pragma once
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>
#include "geometry/BaseObjs.h"
#include "geometry/Geobase.h"
#include "platform/StringList.h"
#include "platform/Types.h"

namespace kl {

class TStream;
class TMemoryStream;
class TCustomIniFile;
class TKontur;
class TDxfFile;
class TxBase;
struct TxParRec;
class TRealWorld;
class TDispList;
class TDispBase;
class TItemBase;
class TItemList;
class TStreamer;

// A record whose type id names no item class, or a legacy id out of range.
class EInvalidItemType : public Exception {
public:
  using Exception::Exception;
};

// An item holds a number that is no finite number, which no reader takes
// back: its record is not written. The message names the item as the item
// tree does.
class EItemNotFinite : public EWriteError {
public:
  using EWriteError::EWriteError;
};

// ---------------------------------------------------------------------------
// Draw targets

// What an item draws onto: a contour (its outline), a DXF drawing, the NC
// builder (parameter records), a viewport or a display list. Every item
// inspects the kind and renders accordingly; the target is not owned.
class TDrawTarget {
public:
  enum class TKind { Kontur, Dxf, Nc, World, DispList };

  TDrawTarget(TKontur& K) : FKind(TKind::Kontur), FPtr(&K) {}
  TDrawTarget(TDxfFile& D) : FKind(TKind::Dxf), FPtr(&D) {}
  TDrawTarget(TxBase& N) : FKind(TKind::Nc), FPtr(&N) {}
  TDrawTarget(TRealWorld& W) : FKind(TKind::World), FPtr(&W) {}
  TDrawTarget(TDispList& L) : FKind(TKind::DispList), FPtr(&L) {}

  TKind Kind() const { return FKind; }
  // The target of that kind, or none.
  TKontur* Kontur() const { return FKind == TKind::Kontur ? static_cast<TKontur*>(FPtr) : nullptr; }
  TDxfFile* Dxf() const { return FKind == TKind::Dxf ? static_cast<TDxfFile*>(FPtr) : nullptr; }
  TxBase* Nc() const { return FKind == TKind::Nc ? static_cast<TxBase*>(FPtr) : nullptr; }
  TRealWorld* World() const { return FKind == TKind::World ? static_cast<TRealWorld*>(FPtr) : nullptr; }
  TDispList* DispList() const { return FKind == TKind::DispList ? static_cast<TDispList*>(FPtr) : nullptr; }

private:
  TKind FKind;
  void* FPtr;
};

// A zero-filled NC parameter record of Kind for an item's step on Face: the
// item id and the face's side vector (VektorFromFace) are set. Raises
// ERangeError for a face outside 0..5 or a negative item id.
TxParRec NewParRec(Integer Kind, Int64 ItemId, Integer Face);

// ---------------------------------------------------------------------------
// Editor hook and visitors

// The node of the editor's item tree that shows an item; the item writes its
// caption into it. The editor owns the node.
class TItemTreeNode {
public:
  virtual ~TItemTreeNode() = default;
  virtual void SetText(const std::string& Text) = 0;
};

// Every item visitor derives from this; an item asks a visitor for its own
// class's interface with dynamic_cast and falls back to its parent class's.
class IItemVisitorBase {
public:
  virtual ~IItemVisitorBase() = default;
};

class IItemVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitItem(TItemBase* Item) = 0;
};

class IItemBaseVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitItemBase(TItemBase* Item) = 0;
};

// ---------------------------------------------------------------------------
// Item classes

// Makes an item of a class with the owner that evaluates its expressions
// (construct, then initialise).
using TItemFactory = std::function<std::unique_ptr<TItemBase>(TBaseObject* Owner)>;

// An item class as the registry keeps it: its factory and its class
// operations.
struct TItemClass {
  TItemFactory Create;
  // The type id the class stores itself under.
  std::function<Integer()> GetItemId;
  std::function<std::string()> GetItemName;
  // The creation menu caption for a registered id ("1.2.1|Nut"), or empty.
  std::function<std::string(Integer Id)> GetItemCaption;
};

// The factory step of every item: constructs T with the owner, then runs the
// initialisation that needs overridable operations.
template <class T>
std::unique_ptr<T> NewItem(TBaseObject* Owner) {
  auto Item = std::make_unique<T>(Owner);
  Item->Initialize();
  return Item;
}

// The class record of T, built from T's static class operations
// ClassItemId, ClassItemName and ClassItemCaption (a class that declares
// none inherits its parent class's).
template <class T>
const TItemClass& ItemClassOf() {
  static const TItemClass Class{
      [](TBaseObject* Owner) -> std::unique_ptr<TItemBase> { return NewItem<T>(Owner); },
      [] { return T::ClassItemId(); },
      [] { return T::ClassItemName(); },
      [](Integer Id) { return T::ClassItemCaption(Id); },
  };
  return Class;
}

// The items of an item list in order.
using TItemNodes = std::list<std::unique_ptr<TItemBase>>;

// ---------------------------------------------------------------------------
// Item base

class TItemBase : public TChangingObject {
public:
  // Current stream version: the highest body version read.
  static constexpr Integer ItemVersion = 52;

  explicit TItemBase(TBaseObject* Owner = nullptr);
  ~TItemBase() override;

  std::string ClassName() const override { return "TItemBase"; }

  // The initialisation step of the factory; descendants that need
  // overridable operations while being made call the inherited one first.
  virtual void Initialize();

  // --- class operations (static; a class hides its parent's) ---
  static Integer ClassItemId() { return 0; }
  static std::string ClassItemName() { return "TItemBase"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return ""; }
  // The record of the item's own class; every concrete class returns
  // ItemClassOf<itself>().
  virtual const TItemClass& ItemClass() const = 0;
  Integer GetItemId() const { return ItemClass().GetItemId(); }
  std::string GetItemName() const { return ItemClass().GetItemName(); }
  std::string GetItemCaption(Integer Id) const { return ItemClass().GetItemCaption(Id); }
  // Nothing in the base.
  virtual void EditLanguage() {}

  // --- overrides of the base object ---
  // The parent item when the item is in a list, else the owner.
  TBaseObject* GetParent() const override;
  void DoGetVersionStore(Integer& V) override;
  // Handed to the parent item, else the inherited evaluation.
  std::string Evaluate(const std::string& Text) override;

  // --- fields ---
  TExpBoolean* Existance() const { return FExistance.get(); }
  TExpInteger* LayerExp() const { return FLayer.get(); }
  TExpBoolean* UseZLaser() const { return FUseZLaser.get(); }
  TPointRef* Ref() const { return FRef.get(); }
  Byte Dragging() const { return FDragging; }
  Byte IsDragable() const { return FIsDragable; }
  Byte Enabled() const { return FEnabled; }
  const std::string& Info() const { return FInfo; }
  Integer ItemError() const { return FItemError; }
  Integer ErrorSubItem() const { return FErrorSubItem; }
  TItemList* ParentList() const { return FParentList; }
  Integer PickKenn() const { return FPickKenn; }
  void SetPickKenn(Integer V) { FPickKenn = V; }
  Integer Priority() const { return FPriority; }
  bool Selected() const { return FSelected; }
  Integer SelectedLayer() const { return FSelectedLayer; }
  Integer Side() const { return FSide; }
  TItemTreeNode* TreeNode() const { return FTreeNode; }

  // Called by ItemChanged; the document installs it on the root.
  std::function<void(TItemBase* Item)> OnItemChanged;
  // Fired by RemoveIt.
  std::function<void(TItemBase* Item)> OnRemove;

  // --- new virtual operations ---
  virtual Integer GetAktEdgeNr();
  virtual void GetAktPosition(TVektor& V);
  virtual Extended GetAktPositionX();
  virtual Extended GetAktPositionY();
  virtual Extended GetAktPositionZ();
  // Info, or the item name when it is empty, then GetInfoPriority.
  virtual std::string GetInfo();
  // " #" and the priority.
  virtual std::string GetInfoPriority();
  virtual TPointRef* GetPEnd();
  virtual Integer GetPosEdgeX();
  virtual Integer GetPosEdgeY();
  virtual Integer GetPosEdgeZ();
  virtual TPointRef* GetPosition();
  virtual TPointRef* GetPStart();
  virtual bool GetShowSaugerPos();
  virtual bool GetShowTraverse();
  virtual void LayerChanged();
  virtual void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section);
  // Called with false before and with true after the item changes lists.
  virtual void ParentChanges(bool After);
  virtual void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section);
  virtual void SetAktPosition(const TVektor& V);
  virtual void SetAktPositionX(Extended X);
  virtual void SetAktPositionY(Extended Y);
  virtual void SetAktPositionZ(Extended Z);
  virtual void SetInfo(const std::string& Text);
  virtual void SetLayer(Integer Layer);
  virtual void SetPosEdgeX(Integer E);
  virtual void SetPosEdgeY(Integer E);
  virtual void SetPosEdgeZ(Integer E);
  virtual void SetPriority(Integer P);
  virtual void SetSelected(bool S);
  virtual void SetSide(Integer S);
  virtual void FindMaxVersion(Integer& V);
  // Cup and console position lines for a panel offset (cups and consoles).
  virtual void AddSaugerPos(TStringList& List, const TVektor& Offset);
  virtual void AddTraversenPos(TStringList& List, const TVektor& Offset);
  virtual void AcceptItemVisitor(IItemVisitorBase& Visitor);
  virtual bool AcceptsLayer(Integer Layer);
  // The item that would take Item in at Position (which it may adjust), or
  // none.
  virtual TItemBase* CanSnapIn(TItemBase* Item, TVektor& Position);
  virtual void ChgPriority(Integer Delta);
  // Changes the reference type of Pos keeping its place against this item's
  // extent on Axis; returns the new value.
  virtual Extended ChgRefPos(Integer Axis, TPosRef* Pos, Integer NewType);
  virtual void DoInversTransformation(const TVektor& P, TVektor& Out);
  virtual void DoTransformation(const TVektor& P, TVektor& Out);
  // The one rendering entry.
  virtual void Draw(const TDrawTarget& Target) = 0;
  virtual Extended GetDX();
  virtual Extended GetDY();
  virtual Extended GetDZ();
  virtual Integer GetFormId();
  // Mirrors one coordinate inside the item's extent: code 1 Y, 2 X, 3 Z.
  virtual void GetMirPoint(Integer Code, const TVektor& P, TVektor& Out);
  virtual Extended GetPanelDX();
  virtual Extended GetPanelDY();
  virtual Extended GetPanelDZ();
  virtual void GetPanelOrigin(TVektor& V);
  virtual Extended GetPanelX0();
  virtual Extended GetPanelY0();
  virtual Extended GetPanelZ0();
  virtual void GetRefPoint(TPointRef* Ref, TVektor& V);
  virtual Extended GetRefPos(Integer Axis, TPosRef* Pos);
  virtual Extended GetRefPosX(TPosRef* Pos);
  virtual Extended GetRefPosY(TPosRef* Pos);
  virtual Extended GetRefPosZ(TPosRef* Pos);
  virtual Integer GetSubItemError(Integer SubItem);
  virtual Extended GetTransformationAngle(const TVektor& P);
  virtual Extended GetX0();
  virtual Extended GetY0();
  virtual Extended GetZ0();
  virtual void Invalidate();
  virtual bool IsDispTarget(const TDrawTarget& Target);
  // Item none means this item.
  virtual void ItemChanged(TItemBase* Item);
  virtual void Notify();
  virtual void NotifyItem(Integer SubItem, Integer Error);
  virtual void Print(const TDrawTarget& Target);
  virtual void ProjToPanelSide(Integer Face, const TVektor& P, TVektor& Out);
  virtual void ProjToSide(Integer Face, const TVektor& P, TVektor& Out);
  // The legacy body; the base reads the priority when the document version
  // is above 4096.
  virtual void ReadData(TStreamer& Streamer, Integer RecordVersion);
  virtual void RestoreParams();
  virtual void SaveParams();
  virtual void SnapIn(TItemBase* Item);
  virtual void Swap();
  // Codes 1..3 / -1..-3 quarter turns about X, Y, Z; 11..13 mirror Y, X, Z;
  // any other code changes nothing.
  virtual void TurnAround(Integer Code);
  virtual bool IsVisibleOnLayer(Integer Layer);
  virtual void ClearErrors();

  // --- not virtual ---
  TItemBase* GetParentItem() const;
  bool GetDisabled();
  Integer GetLayer();
  TMemoryStream& GetSaveStream();
  // Stores the list the item is in (ParentChanges around it); the list does
  // this itself.
  void SetParentList(TItemList* List);
  void SetSelectedLayer(Integer Layer);
  void SetEnabled(Byte E);
  void SetItemError(Integer E);
  void SetTreeNode(TItemTreeNode* Node);
  void SetDragging(Byte D) { FDragging = D; }
  void SetIsDragable(Byte D) { FIsDragable = D; }
  void RemoveIt();
  // The INI form against the user file (UserIni); an empty section means the
  // class name. Loading runs in a change bracket.
  void LoadFromIni(const std::string& Section);
  void SaveToIni(const std::string& Section);
  void LoadFromIni(TCustomIniFile& Ini, const std::string& Section);
  void SaveToIni(TCustomIniFile& Ini, const std::string& Section);
  bool InPanel(Extended X, Extended Y, Extended Tolerance);
  // Binds Obj to this item with Number as its sub-element number, then draws
  // it on a viewport (and frees it) or hands it to a display list. Defined
  // with the display objects.
  void AddDispItem(const TDrawTarget& Target, std::unique_ptr<TDispBase> Obj, Integer Number);
  // The priority label at (X, Y, 0) on display targets. Defined with the
  // display objects.
  void AddPriorityDisp(const TDrawTarget& Target, Integer Number, Extended X, Extended Y);
  Integer GetMaxVersion();
  // The current absolute position.
  TVektor GetAbsolutePosition();
  // A zero-filled NC record of Kind for this item on Face (see NewParRec).
  TxParRec NewNcRecord(Integer Kind, Integer Face);

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  // Text of the tree node: GetInfo and, with an error, " : " and its text.
  void UpdateTreeCaption();

  std::unique_ptr<TExpBoolean> FExistance;
  std::unique_ptr<TExpInteger> FLayer;
  std::unique_ptr<TExpBoolean> FUseZLaser;
  std::unique_ptr<TPointRef> FRef;
  std::unique_ptr<TMemoryStream> FSaveStream;
  Byte FDragging = 0;
  Byte FIsDragable = 0;
  Byte FEnabled = 1;
  std::string FInfo;
  Integer FItemError = 0;
  Integer FErrorSubItem = 0;
  TItemList* FParentList = nullptr;
  // The list whose nodes hold the item and its node there; kept by the list
  // alone (scripts may write ParentList).
  TItemList* FHolder = nullptr;
  TItemNodes::iterator FNode;
  Integer FPickKenn = 0;
  Integer FPriority = 0;
  bool FSelected = false;
  Integer FSelectedLayer = 0;
  Integer FSide = 0;
  TItemTreeNode* FTreeNode = nullptr;

  friend class TItemList;
};

// The text key of an item error code ("none", "type", ...); empty outside
// the table.
std::string ItemErrorKey(Integer Error);
// The language text of an error code; a code outside the table gives a
// generic "error <code>".
std::string ItemErrorText(Integer Error);

// ---------------------------------------------------------------------------
// Turn and mirror routines

// The face that Face becomes under turn code Code.
Integer TurnSide(Integer Code, Integer Face);
// Turns or mirrors the point reference inside one change bracket.
void TurnPoint(Integer Code, TPointRef* Ref);
// Reference type 0 <-> 2; a centred value is negated.
void GetMirPos(TPosRef* Pos);
// 1: faces 2<->4; 2: 1<->3; 3: 0<->5.
Integer GetMirSide(Integer Code, Integer Face);
// Directions 0..3 (0, 90, 180, 270 degrees).
Integer GetMirDirX(Integer Dir);
Integer GetMirDirY(Integer Dir);
// Left and right tool correction (1, 2) swap under a mirror code.
void TurnCorrect(Integer Code, TExpInteger* Correct);
// The reference corner 0..8: 3 x type of Y + type of X.
Integer GetReferenz(TPointRef* Ref);
// Puts one axis at value 0 of the edge's end.
void SetEdgeRef(Integer Edge, TPointRef* Ref);
// True for the quarter turns and mirrors that TurnAround applies.
bool IsTurnCode(Integer Code);

// ---------------------------------------------------------------------------
// Item lists

// The children of a list item, in order. The list owns its items: deleting a
// node frees its item; DeleteItem hands it out instead. An item knows its
// node, so adding, inserting before an item, taking out and the neighbours
// of an item take constant time; positions are counted.
class TItemList {
public:
  explicit TItemList(TItemBase* ParentItem = nullptr);
  virtual ~TItemList();
  TItemList(const TItemList&) = delete;
  TItemList& operator=(const TItemList&) = delete;

  TItemBase* GetParentItem() const { return FParentItem; }
  void SetParentItem(TItemBase* P) { FParentItem = P; }

  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  // Index 0..Count-1, else ERangeError.
  TItemBase* Items(Integer I) const;
  TItemBase* First() const { return FItems.empty() ? nullptr : FItems.front().get(); }
  TItemBase* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
  // The item after / before Item; none at the end or when Item is not here.
  TItemBase* Next(const TItemBase* Item) const;
  TItemBase* Prev(const TItemBase* Item) const;
  // -1 when the item is not in the list.
  Integer IndexOf(const TItemBase* Item) const;
  // Asks the item for its list: Item must be a live item.
  bool Contains(const TItemBase* Item) const { return Item && Item->FHolder == this; }
  const TItemNodes& Nodes() const { return FItems; }
  // Frees every item.
  void Clear();
  // Takes the item out of the list and frees it.
  void FreeItem(TItemBase* Item);

  // Appends the item, taking it from its current list or, when it is in
  // none, from the caller (who gives up ownership). Nothing for none or an
  // item already here. Before an item joins, the list's parent item (when
  // there is one) becomes its owner: the item reports and evaluates through
  // it, and that owner's end lets it go, wherever the item came from.
  virtual void AddItem(TItemBase* Item);
  void AddItem(std::unique_ptr<TItemBase> Item) { AddItem(Item.release()); }
  virtual void AddSaugerPos(TStringList& List, const TVektor& Offset);
  virtual void AddTraversenPos(TStringList& List, const TVektor& Offset);
  virtual TItemBase* CanSnapIn(TItemBase* Item, TVektor& Position);
  // Unlinks the item without freeing it and hands it to the caller; none
  // when it is not in the list. The item keeps its owner until it joins
  // another list.
  [[nodiscard]] virtual std::unique_ptr<TItemBase> DeleteItem(TItemBase* Item);
  // Every item; an NC builder skips disabled items.
  virtual void Draw(const TDrawTarget& Target);
  virtual void EvaluateAll();
  // Inserts before Before (at the end when Before is none or not here); the
  // owner as for AddItem.
  virtual void InsertItem(TItemBase* Item, TItemBase* Before);
  void InsertItem(std::unique_ptr<TItemBase> Item, TItemBase* Before) {
    InsertItem(Item.release(), Before);
  }
  virtual void Invalidate();
  // Empties the list, then reads a count and that many item records (owned
  // by the list's parent item).
  virtual void Load(TStream& Stream);
  // The legacy form: a count and that many legacy records, appended.
  virtual void ReadData(TStreamer& Streamer);
  virtual void Store(TStream& Stream);
  virtual void TurnAround(Integer Code);

  // The small list actions.
  void SetSelectedAll(bool S);
  void SetEnabledAll(Byte E);
  void SetSelectedLayerAll(Integer Layer);
  void FindMaxVersion(Integer& V);
  void ClearErrors();
  void ChangePriority(Integer Delta);

private:
  TItemBase* FParentItem;
  TItemNodes FItems;
};

// The list action that changes the priority of Item by Delta.
void ItemChangePriority(TItemBase* Item, Integer Delta);
// -1, 0 or 1 by address.
Integer ItemCompare(const TItemBase* A, const TItemBase* B);
// A copy through the record form: a new object id, no list, no root.
std::unique_ptr<TItemBase> CloneItem(TItemBase* Item);
// The item with that object id, or none; EInvalidCast when the object is no
// item.
TItemBase* FindItemById(Cardinal Id);

// ---------------------------------------------------------------------------
// Item registry

// Type ids to item classes, and the creation captions. Entries are kept in
// registration order; lookups compare the decimal id text.
class TItemRegistry : public TStringList {
public:
  TItemRegistry() = default;
  ~TItemRegistry();

  // An id below 1 means the class's own id; an id already present is
  // replaced; a non-empty caption for the id is appended to the captions.
  void RegisterItemClass(Integer Id, const TItemClass& Class);
  // None for a negative id or one that is not registered.
  const TItemClass* GetItemClass(Integer Id) const;
  // An item of the registered class with Root as owner, loaded from the user
  // file section (empty: the class name); none for an unregistered id.
  std::unique_ptr<TItemBase> Id2Item(Integer Id, TBaseObject* Root, const std::string& Section);
  // Assigns the caption list (caption, id as object).
  void GetItemCaptions(TStringList& Strings) const;
  const TStringList& Captions() const { return FCaptions; }

private:
  std::vector<std::unique_ptr<TItemClass>> FClasses;  // the entries' objects
  TStringList FCaptions;
};

// The program-wide registry; none outside InitItemSubsystem..DoneItemSubsystem.
extern std::unique_ptr<TItemRegistry> ItemRegistry;
// The program-wide registry, raising when it is not made.
TItemRegistry& GetItemRegistry();

// ---------------------------------------------------------------------------
// Item records and the streamer

// Type id (0 for none), then the item's Store; a number in the item that
// is no finite number raises EItemNotFinite naming the item.
void WriteItemBase(TStream& Stream, TItemBase* Item);
// Type id; 0 or below gives none; an unknown positive id raises
// EInvalidItemType naming the id and its offset; else the item of the class
// with Root as owner, loaded with its Load.
std::unique_ptr<TItemBase> ReadItemBase(TStream& Stream, TBaseObject* Root);

class TStreamer {
public:
  static constexpr Integer CurrentVersion = 4098;

  TStreamer();
  ~TStreamer();
  TStreamer(const TStreamer&) = delete;
  TStreamer& operator=(const TStreamer&) = delete;

  const std::string& FileName() const { return FFileName; }
  Integer Version() const { return FVersion; }
  // The memory image; none when no image is open.
  TMemoryStream* Stream() const { return FStream.get(); }

  // A new image with the reserved word and the version; nothing reaches the
  // file before CloseFile. File names are the program's (resolved on the
  // way to the disk), as documents and scripts give them.
  void CreateFile(const std::string& FileName);
  void WriteItem(TItemBase* Item);
  // With a file name: writes the envelope (the previous file is replaced
  // only when the new one is complete). Frees the image.
  void CloseFile();
  // Reads and decodes the whole file; raises naming the file when it is
  // damaged.
  void OpenFile(const std::string& FileName);
  // The next record, or none.
  std::unique_ptr<TItemBase> ReadItem(TBaseObject* Root);
  bool EndOfFile() const;
  void ReadBuffer(void* Buffer, std::size_t Count);
  void WriteBuffer(const void* Buffer, std::size_t Count);
  std::string ReadString();
  void WriteString(const std::string& S);
  Integer ReadInteger();
  void CreateMemory();
  void ResetMemory();
  void FreeMemory();

  // Decodes a file image already in memory (what OpenFile does after
  // reading the file); FileName only names the file in errors.
  void OpenImage(const std::string& Bytes, const std::string& FileName);

private:
  TMemoryStream& Image() const;

  std::string FFileName;
  std::string FSourceName;  // the file being read, for error texts
  std::unique_ptr<TMemoryStream> FStream;
  Integer FVersion = 0;
};

// Raw deflate (no header, window bits -15) of Data.
std::string DeflateRaw(const std::string& Data);
// Raw inflate; raises Exception naming FileName when the data is damaged.
std::string InflateRaw(const std::string& Data, const std::string& FileName);

}  // namespace kl
