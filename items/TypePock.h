// Pocket and groove items: the circular and the rectangular pocket about a
// centre, and the straight groove of a width between two points with an
// optional slanted wall.
#pragma once
#include <array>
#include <memory>
#include <string>
#include "geometry/BaseObjs.h"
#include "geometry/Geobase.h"
#include "items/TypeBase.h"
#include "platform/Types.h"

namespace kl {

class TCustomIniFile;
class TItemTasche;
class TItemKT;
class TItemRT;
class TItemNut;

class IItemTascheVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitTasche(TItemTasche* Item) = 0;
};

class IItemKTVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitKT(TItemKT* Item) = 0;
};

class IItemRTVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitRT(TItemRT* Item) = 0;
};

class IItemNutVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitNut(TItemNut* Item) = 0;
};

// ---------------------------------------------------------------------------
// Pocket base: positioned by the item's own reference point.

class TItemTasche : public TItemBase {
public:
  explicit TItemTasche(TBaseObject* Owner = nullptr);
  ~TItemTasche() override;

  std::string ClassName() const override { return "TItemTasche"; }
  static std::string ClassItemName() { return "TItemTasche"; }

  TExpInteger* Correct() const { return FCorrect.get(); }
  TExpInteger* DeltaCount() const { return FDeltaCount.get(); }
  TExpDouble* DeltaDepth() const { return FDeltaDepth.get(); }
  TExpDouble* Depth() const { return FDepth.get(); }
  TExpFeed* Feed() const { return FFeed.get(); }
  TExpInteger* Option() const { return FOption.get(); }
  TExpBoolean* Pocket() const { return FPocket.get(); }
  TExpDouble* ToolDiam() const { return FToolDiam.get(); }
  TExpInteger* Tooltype() const { return FTooltype.get(); }
  TPointRef* P0() const { return FRef.get(); }

  // The type id on face 0, -1 elsewhere.
  Integer GetFormId() override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  // The fields the old pocket records share, from offset Offset on (pocket
  // flag, tool type, tool diameter, old feed, correction, option).
  void SetOldFields(Byte Pocket, Integer Tooltype, Double ToolDiam, Integer OldFeed,
                    Integer Correct, Integer Option);
  // A record of Kind with the fields every pocket hands over.
  TxParRec PocketRecord(Integer Kind, TxBase& Nc, const TVektor& Centre);
  // True when the pocket shows on a display target (faces 0, 2, 3, or the
  // transparent mode); Centre is then projected onto the panel outside the
  // transparent mode.
  bool DisplayCentre(TVektor& Centre);

  std::unique_ptr<TExpInteger> FCorrect;
  std::unique_ptr<TExpInteger> FDeltaCount;
  std::unique_ptr<TExpDouble> FDeltaDepth;
  std::unique_ptr<TExpDouble> FDepth;
  std::unique_ptr<TExpFeed> FFeed;
  std::unique_ptr<TExpInteger> FOption;
  std::unique_ptr<TExpBoolean> FPocket;
  std::unique_ptr<TExpDouble> FToolDiam;
  std::unique_ptr<TExpInteger> FTooltype;
};

// ---------------------------------------------------------------------------
// Circular pocket

class TItemKT : public TItemTasche {
public:
  explicit TItemKT(TBaseObject* Owner = nullptr);
  ~TItemKT() override;

  std::string ClassName() const override { return "TItemKT"; }
  static Integer ClassItemId() { return 10; }
  static std::string ClassItemName() { return "TItemKT"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return "1.2.3|Kreistasche"; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemKT>(); }

  TExpDouble* Diameter() const { return FDiameter.get(); }

  void Draw(const TDrawTarget& Target) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  std::unique_ptr<TExpDouble> FDiameter;
};

// ---------------------------------------------------------------------------
// Rectangular pocket

class TItemRT : public TItemTasche {
public:
  explicit TItemRT(TBaseObject* Owner = nullptr);
  ~TItemRT() override;

  std::string ClassName() const override { return "TItemRT"; }
  static Integer ClassItemId() { return 11; }
  static std::string ClassItemName() { return "TItemRT"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return "1.2.2|Rechtecktasche"; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemRT>(); }

  TExpDouble* Angle() const { return FAngle.get(); }
  // The width direction in the marked-plane form of GradToVektor.
  const TVektor& AngleV() const { return FAngleV; }
  void SetAngleV(const TVektor& V);
  TExpDouble* Height() const { return FHeight.get(); }
  TExpDouble* Radius() const { return FRadius.get(); }
  TExpDouble* Width() const { return FWidth.get(); }

  // The four corners about the panel-coordinate centre PC with the width
  // direction V, in panel coordinates; with Depth the copies moved into the
  // face (Depth 0: none).
  void Corners(const TVektor& PC, const TVektor& V, Extended Depth,
               std::array<TVektor, 4>& Top, std::array<TVektor, 4>& Bottom);

  void ChildChanged(TPersistent* Sender) override;
  void Draw(const TDrawTarget& Target) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void TurnAround(Integer Code) override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  std::unique_ptr<TExpDouble> FAngle;
  TVektor FAngleV{1, 0, 2};
  std::unique_ptr<TExpDouble> FHeight;
  std::unique_ptr<TExpDouble> FRadius;
  std::unique_ptr<TExpDouble> FWidth;
};

// ---------------------------------------------------------------------------
// Groove

class TItemNut : public TItemBase {
public:
  explicit TItemNut(TBaseObject* Owner = nullptr);
  ~TItemNut() override;

  std::string ClassName() const override { return "TItemNut"; }
  static Integer ClassItemId() { return 13; }
  static std::string ClassItemName() { return "TItemNut"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return "1.2.1|Nut"; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemNut>(); }

  TExpInteger* Correct() const { return FCorrect.get(); }
  TExpInteger* CorrP0() const { return FCorrP0.get(); }
  TExpInteger* CorrP1() const { return FCorrP1.get(); }
  TExpFeed* Feed() const { return FFeed.get(); }
  TExpInteger* Option() const { return FOption.get(); }
  TPointRef* P0() const { return FP0.get(); }
  TPointRef* P1() const { return FP1.get(); }
  TExpDouble* Slope() const { return FSlope.get(); }
  TExpInteger* Tooltype() const { return FTooltype.get(); }
  TExpDouble* Width() const { return FWidth.get(); }
  bool SlopeInvert() const { return FSlopeInvert != 0; }
  void SetSlopeInvert(bool B);
  bool SlopeRefBottom() const { return FSlopeRefBottom != 0; }
  void SetSlopeRefBottom(bool B);

  // The two edges of the groove from the panel points S0, S1 of its run,
  // turned into the face plane: A shifted by the correction to one side,
  // B to the other.
  void EdgesInPlane(const TVektor& S0, const TVektor& S1, TVektor& A0, TVektor& A1, TVektor& B0,
                    TVektor& B1);

  void DoGetVersionStore(Integer& V) override;
  TPointRef* GetPStart() override { return FP0.get(); }
  TPointRef* GetPEnd() override { return FP1.get(); }
  void Draw(const TDrawTarget& Target) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void Swap() override;
  void TurnAround(Integer Code) override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  std::unique_ptr<TExpInteger> FCorrect;
  std::unique_ptr<TExpInteger> FCorrP0;
  std::unique_ptr<TExpInteger> FCorrP1;
  std::unique_ptr<TExpFeed> FFeed;
  std::unique_ptr<TExpInteger> FOption;
  std::unique_ptr<TPointRef> FP0;
  std::unique_ptr<TPointRef> FP1;
  std::unique_ptr<TExpDouble> FSlope;
  std::unique_ptr<TExpInteger> FTooltype;
  std::unique_ptr<TExpDouble> FWidth;
  Byte FSlopeInvert = 0;
  Byte FSlopeRefBottom = 0;
};

// The four outline corners of a groove in panel coordinates, in the order
// start and end of one edge, end and start of the other: for correction 0
// half the width to each side of the centre line, for correction 1 or 2
// the full width to one side.
std::array<TVektor, 4> GetNutCorners(TItemNut& Groove);
// The four corners of a rectangular pocket in panel coordinates; with Shift
// the path of the tool centre, the tool radius inside the outline.
std::array<TVektor, 4> GetRTCorners(TItemRT& Pocket, bool Shift);

// Registers the circular pocket (10), the rectangular pocket (11) and the
// groove (13) (item start-up).
void RegisterTypePockClasses(TItemRegistry& Registry);

}  // namespace kl
