// The vacuum cups that hold a panel on the machine table (round,
// rectangular and contour cups) and the consoles and carriers that hold the
// cups. Consoles and carriers move along X only and are groups whose
// elements are cups; cups on them take their X. Cups, consoles and carriers
// keep one position per view layer.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "geometry/BaseObjs.h"
#include "geometry/Geobase.h"
#include "items/KlItemVisitorTypes.h"
#include "items/TypeBase.h"
#include "items/Typeitem.h"
#include "platform/Types.h"

namespace kl {

class TKontur;
class TConsole;
class TItemCustomTraverse;

// The positions of an item on view layers 1 to n, owned by the item; layer
// 0 is the item's own Ref.
class TLayerPositions {
public:
  TLayerPositions(TItemBase* Owner) : FOwner(Owner) {}
  ~TLayerPositions();
  TLayerPositions(const TLayerPositions&) = delete;
  TLayerPositions& operator=(const TLayerPositions&) = delete;

  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  // Nothing when N is the count; surplus positions are freed from the last
  // one down, new ones are copies of the owner's Ref. ERangeError below 0.
  void SetCount(Integer N);
  // 0: the owner's Ref; above the count the list grows first; ERangeError
  // below 0.
  TPointRef* Get(Integer I);
  // A count and the positions.
  void Load(TStream& Stream);
  void Store(TStream& Stream);
  // TurnPoint(Code) on positions 1 to n.
  void TurnAll(Integer Code);

private:
  TItemBase* FOwner;
  std::vector<std::unique_ptr<TPointRef>> FItems;
};

// ---------------------------------------------------------------------------
// Cups

// The cup base: position per layer, NC and display offsets, the Y limits
// on a console and the cup record for the NC builder.
class TItemSauger : public TItemBase {
public:
  explicit TItemSauger(TBaseObject* Owner = nullptr);
  ~TItemSauger() override;

  std::string ClassName() const override { return "TItemSauger"; }
  static std::string ClassItemName() { return "TItemSauger"; }

  void Initialize() override;

  // --- fields ---
  TExpDouble* CollisionDistance() const { return FCollisionDistance.get(); }
  // Takes the value and expression of D and signals a change.
  void SetCollisionDistance(const TExpDouble* D);
  Extended MaxX = 0;
  Extended MaxY = 0;
  Extended MinX = 0;
  Extended MinY = 0;
  Extended PosMinY = 0;
  Extended PosMaxY = 0;
  Extended OfsX = 0;
  Extended OfsY = 0;
  Extended DispOfsX = 0;
  Extended DispOfsY = 0;
  Extended OfsZ = 0;

  Integer LayerCount() const { return FLayers.Count(); }
  void SetLayerCount(Integer N) { FLayers.SetCount(N); }
  TPointRef* LayerPosition(Integer I) { return FLayers.Get(I); }
  // The parent item when it is a console or carrier, else none.
  TItemCustomTraverse* Traeger() const;
  // Into Carrier's elements (nothing when it is already the parent; nothing
  // for none). A cup in no list is handed to the carrier, which owns it.
  void SetTraeger(TItemCustomTraverse* Carrier);

  // --- new virtual operations ---
  virtual void GetDispOffset(TVektor& V);
  virtual void GetNcPosition(TVektor& V);

  TVektor DispOffset() {
    TVektor V;
    GetDispOffset(V);
    return V;
  }
  TVektor NcPosition() {
    TVektor V;
    GetNcPosition(V);
    return V;
  }
  // The position as the operator reads it on the table's edges.
  TVektor DispPosition();
  // "%d" of the Y on a console or carrier, else "%d,%d" of X and Y.
  std::string FormatDispPosition();

  // --- overrides ---
  void DoGetVersionStore(Integer& V) override;
  Extended GetMin(Integer Axis) override;
  Extended GetMax(Integer Axis) override;
  void GetAktPosition(TVektor& V) override;
  TPointRef* GetPosition() override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SetAktPosition(const TVektor& V) override;
  // "<id>=<x> <y> <offset x> <offset y>" with the cup as the line's object.
  void AddSaugerPos(TStringList& List, const TVektor& Offset) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  bool AcceptsLayer(Integer /*Layer*/) override { return true; }
  void TurnAround(Integer Code) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  // The cup record (kind 16) for a cup on face 0; nothing on other faces.
  void DrawNcRecord(TxBase& Nc);
  // The position label on display targets when the root shows cup
  // positions.
  void DrawLabel(const TDrawTarget& Target);

private:
  std::unique_ptr<TExpDouble> FCollisionDistance;
  TLayerPositions FLayers;
};

class TItemSaugerKreis : public TItemSauger {
public:
  explicit TItemSaugerKreis(TBaseObject* Owner = nullptr);
  ~TItemSaugerKreis() override;

  std::string ClassName() const override { return "TItemSaugerKreis"; }
  static Integer ClassItemId() { return 24; }
  static std::string ClassItemName() { return "TItemSaugerKreis"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return "2.1.3|Sauger rund"; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemSaugerKreis>(); }

  void Initialize() override;

  TExpDouble* Diameter() const { return FDiameter.get(); }

  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void Draw(const TDrawTarget& Target) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  std::unique_ptr<TExpDouble> FDiameter;
};

class TItemSaugerRechteck : public TItemSauger {
public:
  explicit TItemSaugerRechteck(TBaseObject* Owner = nullptr);
  ~TItemSaugerRechteck() override;

  std::string ClassName() const override { return "TItemSaugerRechteck"; }
  static Integer ClassItemId() { return 25; }
  static std::string ClassItemName() { return "TItemSaugerRechteck"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return "2.1.4|Sauger eckig"; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemSaugerRechteck>(); }

  void Initialize() override;

  // Extent along X and Y before the rotation; rotation in degrees.
  TExpDouble* Breite() const { return FBreite.get(); }
  TExpDouble* Drehung() const { return FDrehung.get(); }
  TExpDouble* Hoehe() const { return FHoehe.get(); }

  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void Draw(const TDrawTarget& Target) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  std::unique_ptr<TExpDouble> FBreite;
  std::unique_ptr<TExpDouble> FDrehung;
  std::unique_ptr<TExpDouble> FHoehe;
};

// A cup whose outline, extents, limits and offsets come from the machine's
// console configuration file (section "Sauger" and the type number).
class TItemSaugerKontur : public TItemSauger {
public:
  explicit TItemSaugerKontur(TBaseObject* Owner = nullptr);
  ~TItemSaugerKontur() override;

  std::string ClassName() const override { return "TItemSaugerKontur"; }
  static Integer ClassItemId() { return 30; }
  static std::string ClassItemName() { return "TItemSaugerKontur"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return "2.1.2|Sauger"; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemSaugerKontur>(); }

  // --- fields ---
  TExpInteger* Typ() const { return FTyp.get(); }
  Byte Swapped() const { return FSwapped; }
  void SetSwapped(Byte S);
  Byte AsymX() const { return FAsymX; }
  Byte AsymY() const { return FAsymY; }
  Extended LaserXMin = 0;
  Extended LaserXMax = 0;
  Extended LaserYMin = 0;
  Extended LaserYMax = 0;
  // The cup type's outline from the configuration, in its own coordinates
  // (reads the type when it changed); never none.
  TKontur* MachineKontur();

  // The display outline at the cup's position, built on first use.
  TKontur* DoGetKontur();
  TKontur* Kontur() { return DoGetKontur(); }
  // Drops the display outline; the next use rebuilds it.
  void RecalcKontur();
  // Reads the cup type when Typ differs from the type last read.
  void CheckCupType();

  // --- overrides ---
  void Swap() override;
  void GetDispOffset(TVektor& V) override;
  void GetNcPosition(TVektor& V) override;
  void TurnAround(Integer Code) override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void Draw(const TDrawTarget& Target) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  void LoadCupType();

  std::unique_ptr<TKontur> FKontur;
  Integer FTypeCache = -1;
  std::unique_ptr<TKontur> FMachineKontur;
  Byte FSwapped = 0;
  std::unique_ptr<TExpInteger> FTyp;
  Byte FAsymX = 0;
  Byte FAsymY = 0;
};

// ---------------------------------------------------------------------------
// Consoles and carriers

// The common base of consoles and carriers: a group of cups that moves
// along X, with axes that may be measured on the machine table.
class TItemCustomTraverse : public TItemGruppe {
public:
  explicit TItemCustomTraverse(TBaseObject* Owner = nullptr);
  ~TItemCustomTraverse() override;

  std::string ClassName() const override { return "TItemCustomTraverse"; }
  static std::string ClassItemName() { return "TItemCustomTraverse"; }

  void Initialize() override;

  // --- fields ---
  Byte FixedX() const { return FFixedX; }
  Byte FixedY() const { return FFixedY; }
  void SetFixedX(Byte F);
  void SetFixedY(Byte F);
  Extended MaxX = 0;
  Extended MaxY = 0;
  Extended MinX = 0;
  Extended MinY = 0;
  Extended PosMaxX = 0;
  Extended PosMinX = 0;
  Byte CanMirrorX = 1;
  Byte CanMirrorY = 0;
  Byte CanMirrorZ = 0;

  Integer LayerCount() const { return FLayers.Count(); }
  void SetLayerCount(Integer N) { FLayers.SetCount(N); }
  TPointRef* LayerPosition(Integer I) { return FLayers.Get(I); }

  // --- new virtual operations ---
  virtual Extended GetMaxX() { return MaxX; }
  virtual Extended GetMaxY() { return MaxY; }
  virtual Extended GetMinX() { return MinX; }
  virtual Extended GetMinY() { return MinY; }

  // --- overrides ---
  void DoGetVersionStore(Integer& V) override;
  void GetAktPosition(TVektor& V) override;
  TPointRef* GetPosition() override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SetAktPosition(const TVektor& V) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  bool AcceptsLayer(Integer /*Layer*/) override { return true; }
  // Position.x is the proposed X of the dragged item (see the snapping
  // rules in the source).
  TItemBase* CanSnapIn(TItemBase* Item, TVektor& Position) override;
  // A cup is taken in; other items are ignored.
  void SnapIn(TItemBase* Item) override;
  void TurnAround(Integer Code) override;
  // A cup is put on the console's line (X centred, value 0) first.
  void AddElement(TItemBase* Item) override;
  using TItemGruppe::AddElement;
  bool DeleteIfEmpty() override { return false; }

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  // The X offset a and the Y offset b of the table.
  Extended TableOffsetX();
  Extended TableOffsetY();

private:
  Byte FFixedX = 0;
  Byte FFixedY = 1;
  TLayerPositions FLayers;
};

// A cup holder of a given length (along Y) and width (along X).
class TItemSaugerTraeger : public TItemCustomTraverse {
public:
  explicit TItemSaugerTraeger(TBaseObject* Owner = nullptr);
  ~TItemSaugerTraeger() override;

  std::string ClassName() const override { return "TItemSaugerTraeger"; }
  static Integer ClassItemId() { return 28; }
  static std::string ClassItemName() { return "TItemSaugerTraeger"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemSaugerTraeger>(); }

  void Initialize() override;

  TExpDouble* Leng() const { return FLeng.get(); }
  TExpDouble* Width() const { return FWidth.get(); }
  // The middle of the carrier.
  TVektor GetCenterPos();

  Extended GetMaxX() override;
  Extended GetMaxY() override;
  Extended GetMinX() override;
  Extended GetMinY() override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void Draw(const TDrawTarget& Target) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  std::unique_ptr<TExpDouble> FLeng;
  std::unique_ptr<TExpDouble> FWidth;
};

// A console of the machine table in the panel program; bound to a machine
// console by SetConsole, which gives it its outline and X range.
class TItemTraverse : public TItemCustomTraverse {
public:
  explicit TItemTraverse(TBaseObject* Owner = nullptr);
  ~TItemTraverse() override;

  std::string ClassName() const override { return "TItemTraverse"; }
  static Integer ClassItemId() { return 29; }
  static std::string ClassItemName() { return "TItemTraverse"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return "2.1.1|Konsole"; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemTraverse>(); }

  TExpInteger* Typ() const { return FTyp.get(); }
  // The machine console's outline taken by SetConsole, or none.
  TKontur* ConsoleKontur() const { return FConsoleKontur.get(); }

  // Binds the item to a machine console: outline (moved by Shift), extents
  // and X range (less Offset.x). True when the item's X lies in that range
  // (widened by 1). Without a console: false, nothing changes.
  bool SetConsole(TConsole* Console, const TVektor& Shift, const TVektor& Offset);
  // The display outline: the console outline at the item's position, built
  // on first use.
  TKontur* GetDispKontur();
  // The display outline with every element's Feed marking whether the
  // console stands within its range (0) or outside (-1, dashed).
  TKontur* DoGetKontur();
  // Drops the display outline; the next use rebuilds it.
  void RecalcKontur();

  void SetAktPosition(const TVektor& V) override;
  // The console position line ("00000.000" of X plus Offset.x), then its
  // cups.
  void AddTraversenPos(TStringList& List, const TVektor& Offset) override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void Draw(const TDrawTarget& Target) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  std::unique_ptr<TKontur> FDispKontur;
  std::unique_ptr<TKontur> FConsoleKontur;
  std::unique_ptr<TExpInteger> FTyp;
};

// Registers the cup, carrier and console classes (item start-up): 24, 25,
// 28, 29, 30.
void RegisterTypeSaugClasses(TItemRegistry& Registry);

}  // namespace kl
