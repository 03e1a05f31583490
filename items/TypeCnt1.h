// The arc item and its four exchangeable arc definitions: start, end and
// radius; centre, start and swept angle; centre, radius and two angles; and
// three points. Every definition answers the transfer data from which the
// item draws itself and writes its NC record.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "geometry/BaseObjs.h"
#include "geometry/Geobase.h"
#include "items/TypeBase.h"
#include "items/TypeCnt0.h"
#include "platform/Types.h"

namespace kl {

class TItemArc;

// A conversion between arc definitions that is not possible (a full circle
// has no start-end-radius form).
class EArcDefError : public Exception {
public:
  using Exception::Exception;
};

class IItemArcVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitArc(TItemArc* Item) = 0;
};

// ---------------------------------------------------------------------------
// Arc definitions

// The transfer data of a definition: centre, start, end, radius, signed
// sweep in radians (negative clockwise) and the depths at start and end.
struct TArcTransfer {
  TVektor Centre, Start, End;
  Extended Radius = 0;
  Extended Angle = 0;
  Extended Depth0 = 0;
  Extended Depth1 = 0;
};

class TArcBase : public TChangingObject {
public:
  static constexpr Integer ArcVersion = 52;

  explicit TArcBase(TItemArc* Owner);
  ~TArcBase() override;

  std::string ClassName() const override { return "TArcBase"; }
  // The definition type 0..3 of the class.
  virtual Integer DefType() const = 0;

  TVektor Base1{1, 0, 0};
  TVektor Base2{0, 1, 0};
  bool Clock() const { return FClock; }
  void SetClock(bool C);
  TPosRef* Tiefe0() const { return FTiefe0.get(); }
  TPosRef* Tiefe1() const { return FTiefe1.get(); }
  TExpInteger* Turns() const { return FTurns.get(); }
  TItemArc* ParentArc() const { return FArc; }
  // The face of the owning item.
  Integer Side() const;
  bool IsVollKreis() { return GetIsVollKreis(); }

  // --- new virtual operations ---
  virtual bool GetIsVollKreis() { return false; }
  // Takes the geometry of Old (the common part first). Raises EArcDefError
  // where this form cannot hold Old's arc.
  virtual void AdaptFrom(TArcBase& Old);
  // P in item coordinates.
  virtual void ChangeEnd(const TVektor& P) = 0;
  virtual void ChangeStart(const TVektor& P) = 0;
  virtual void DrawDispPicks(const TDrawTarget& Target) = 0;
  // Give Ref the X and Y reference types of one of the definition's points.
  virtual void GetBestCenter(TPointRef* Ref) = 0;
  virtual void GetBestEnd(TPointRef* Ref) = 0;
  virtual void GetBestStart(TPointRef* Ref) = 0;
  // The base gives null points, radius and sweep 0 and the two depths.
  virtual TArcTransfer GetTransferData();
  virtual void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section);
  virtual void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section);
  virtual void SetPEnd(TPointRef* Ref);
  virtual void SetPStart(TPointRef* Ref);
  virtual void Swap();
  virtual void TurnAround(Integer Code);

  // Changes the X and Y reference types of Ref, keeping its position.
  void AdjustReftypeTo(TPointRef* Ref, Integer TypeX, Integer TypeY);
  void AdjustReftypeToPoint(TPointRef* Ref, TPointRef* Model);
  void DoTransformation(const TVektor& P, TVektor& Out);
  void GetRefPoint(TPointRef* Ref, TVektor& V);

  void DoGetVersionStore(Integer& V) override { V = 49; }
  void ChildChanged(TPersistent* Sender) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  // The points whose depth coordinate follows Tiefe1.
  virtual std::vector<TPointRef*> DepthPoints() = 0;
  // The absolute position of Ref turned into the XY plane of the face.
  TVektor PlanePoint(TPointRef* Ref);
  // A point of the XY plane turned back onto the face.
  TVektor FacePoint(const TVektor& P);
  // Puts Ref at the absolute position P with the depth of Tiefe1.
  void PlaceAt(TPointRef* Ref, const TVektor& P);
  // The sweep Old hands over: a full circle with less than a full turn
  // counts as a full turn.
  static Extended FullSweep(TArcBase& Old, Extended W);

  TItemArc* FArc;
  bool FClock = false;
  std::unique_ptr<TPosRef> FTiefe0;
  std::unique_ptr<TPosRef> FTiefe1;
  std::unique_ptr<TExpInteger> FTurns;
};

// Start, end, radius, large-arc flag.
class TArcDef0 : public TArcBase {
public:
  explicit TArcDef0(TItemArc* Owner);
  ~TArcDef0() override;
  std::string ClassName() const override { return "TArcDef0"; }
  Integer DefType() const override { return 0; }

  TExpBoolean* Large() const { return FLarge.get(); }
  TPointRef* PEnd() const { return FPEnd.get(); }
  TPointRef* PStart() const { return FPStart.get(); }
  TExpDouble* Radius() const { return FRadius.get(); }

  void AdaptFrom(TArcBase& Old) override;
  void ChangeEnd(const TVektor& P) override;
  void ChangeStart(const TVektor& P) override;
  void DrawDispPicks(const TDrawTarget& Target) override;
  void GetBestCenter(TPointRef* Ref) override;
  void GetBestEnd(TPointRef* Ref) override { AdjustReftypeToPoint(Ref, FPEnd.get()); }
  void GetBestStart(TPointRef* Ref) override { AdjustReftypeToPoint(Ref, FPStart.get()); }
  TArcTransfer GetTransferData() override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SetPEnd(TPointRef* Ref) override { Ref->Assign(FPEnd.get()); }
  void SetPStart(TPointRef* Ref) override { Ref->Assign(FPStart.get()); }
  void Swap() override;
  void TurnAround(Integer Code) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  std::vector<TPointRef*> DepthPoints() override { return {FPStart.get(), FPEnd.get()}; }

private:
  std::unique_ptr<TExpBoolean> FLarge;
  std::unique_ptr<TPointRef> FPEnd;
  std::unique_ptr<TPointRef> FPStart;
  std::unique_ptr<TExpDouble> FRadius;
};

// Centre, start, swept angle in degrees.
class TArcDef1 : public TArcBase {
public:
  explicit TArcDef1(TItemArc* Owner);
  ~TArcDef1() override;
  std::string ClassName() const override { return "TArcDef1"; }
  Integer DefType() const override { return 1; }

  TExpDouble* Grad() const { return FGrad.get(); }
  TPointRef* PCenter() const { return FPCenter.get(); }
  TPointRef* PStart() const { return FPStart.get(); }

  // |Grad| of 360 degrees or more.
  bool GetIsVollKreis() override;
  void AdaptFrom(TArcBase& Old) override;
  void ChangeEnd(const TVektor& P) override;
  void ChangeStart(const TVektor& P) override;
  void DrawDispPicks(const TDrawTarget& Target) override;
  void GetBestCenter(TPointRef* Ref) override { AdjustReftypeToPoint(Ref, FPCenter.get()); }
  void GetBestEnd(TPointRef* Ref) override { AdjustReftypeToPoint(Ref, FPCenter.get()); }
  void GetBestStart(TPointRef* Ref) override { AdjustReftypeToPoint(Ref, FPStart.get()); }
  TArcTransfer GetTransferData() override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SetPStart(TPointRef* Ref) override { Ref->Assign(FPStart.get()); }
  void Swap() override;
  void TurnAround(Integer Code) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  std::vector<TPointRef*> DepthPoints() override { return {FPStart.get(), FPCenter.get()}; }

private:
  // After a move of an end: when the sweep changed its sign, the other way
  // round the circle.
  void FollowSign(Extended W1);

  std::unique_ptr<TExpDouble> FGrad;
  std::unique_ptr<TPointRef> FPCenter;
  std::unique_ptr<TPointRef> FPStart;
};

// Centre, radius, start and end angle in degrees.
class TArcDef2 : public TArcBase {
public:
  explicit TArcDef2(TItemArc* Owner);
  ~TArcDef2() override;
  std::string ClassName() const override { return "TArcDef2"; }
  Integer DefType() const override { return 2; }

  TExpDouble* Grad0() const { return FGrad0.get(); }
  TExpDouble* Grad1() const { return FGrad1.get(); }
  const TVektor& Grad0V() const { return FGrad0V; }
  const TVektor& Grad1V() const { return FGrad1V; }
  // Scripts write the direction vectors as they are: no change notice, and
  // Grad0 and Grad1 keep their values.
  void SetGrad0V(const TVektor& V) { FGrad0V = V; }
  void SetGrad1V(const TVektor& V) { FGrad1V = V; }
  TPointRef* PCenter() const { return FPCenter.get(); }
  TExpDouble* Radius() const { return FRadius.get(); }

  void AdaptFrom(TArcBase& Old) override;
  void ChangeEnd(const TVektor& P) override;
  void ChangeStart(const TVektor& P) override;
  void DrawDispPicks(const TDrawTarget& Target) override;
  void GetBestCenter(TPointRef* Ref) override { AdjustReftypeToPoint(Ref, FPCenter.get()); }
  void GetBestEnd(TPointRef* Ref) override { AdjustReftypeToPoint(Ref, FPCenter.get()); }
  void GetBestStart(TPointRef* Ref) override { AdjustReftypeToPoint(Ref, FPCenter.get()); }
  TArcTransfer GetTransferData() override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void Swap() override;
  void TurnAround(Integer Code) override;
  void ChildChanged(TPersistent* Sender) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  std::vector<TPointRef*> DepthPoints() override { return {FPCenter.get()}; }

private:
  // The direction angle (degrees) from the centre to P, in the face plane.
  Extended AngleTo(const TVektor& P);

  std::unique_ptr<TExpDouble> FGrad0;
  TVektor FGrad0V{1, 0, 2};
  std::unique_ptr<TExpDouble> FGrad1;
  TVektor FGrad1V{1, 0, 2};
  std::unique_ptr<TPointRef> FPCenter;
  std::unique_ptr<TExpDouble> FRadius;
};

// Start, middle and end point.
class TArcDef3 : public TArcBase {
public:
  explicit TArcDef3(TItemArc* Owner);
  ~TArcDef3() override;
  std::string ClassName() const override { return "TArcDef3"; }
  Integer DefType() const override { return 3; }

  TPointRef* PEnd() const { return FPEnd.get(); }
  TPointRef* PMid() const { return FPMid.get(); }
  TPointRef* PStart() const { return FPStart.get(); }

  void AdaptFrom(TArcBase& Old) override;
  void ChangeEnd(const TVektor& P) override;
  void ChangeStart(const TVektor& P) override;
  void DrawDispPicks(const TDrawTarget& Target) override;
  void GetBestCenter(TPointRef* Ref) override { AdjustReftypeToPoint(Ref, FPMid.get()); }
  void GetBestEnd(TPointRef* Ref) override { AdjustReftypeToPoint(Ref, FPEnd.get()); }
  void GetBestStart(TPointRef* Ref) override { AdjustReftypeToPoint(Ref, FPStart.get()); }
  TArcTransfer GetTransferData() override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SetPEnd(TPointRef* Ref) override { Ref->Assign(FPEnd.get()); }
  void SetPStart(TPointRef* Ref) override { Ref->Assign(FPStart.get()); }
  void Swap() override;
  void TurnAround(Integer Code) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  std::vector<TPointRef*> DepthPoints() override {
    return {FPStart.get(), FPMid.get(), FPEnd.get()};
  }

private:
  // After a move of an end: when the sweep changed its sign, the middle
  // point goes to the other side.
  void FollowSign(Extended W1);

  std::unique_ptr<TPointRef> FPEnd;
  std::unique_ptr<TPointRef> FPMid;
  std::unique_ptr<TPointRef> FPStart;
};

// A new definition of Type (0..3, else EArcDefError) for the arc item.
std::unique_ptr<TArcBase> NewArcDef(Integer Type, TItemArc* Owner);

// ---------------------------------------------------------------------------
// Arc item

class TItemArc : public TItemKonturArc {
public:
  explicit TItemArc(TBaseObject* Owner = nullptr);
  ~TItemArc() override;

  std::string ClassName() const override { return "TItemArc"; }
  static Integer ClassItemId() { return 12; }
  static std::string ClassItemName() { return "TItemArc"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemArc>(); }

  TArcBase* ArcDef() const { return FArcDef.get(); }
  Integer DefType() const { return FDefType; }
  // A different type converts the definition.
  void SetDefType(Integer Type);
  // Nothing for the current type or a full circle; else the definition of
  // Type is built from the current one, which it replaces.
  void ConvertDeftype(Integer Type);
  bool IsVollKreis() const { return FArcDef && FArcDef->GetIsVollKreis(); }

  // The depth of a depth position on the item's face.
  Extended GetDepth(TPosRef* Pos);
  void SetData0(const TVektor& Start, const TVektor& End, Extended Radius, bool Large,
                bool Clockwise);
  void SetData1(const TVektor& Start, const TVektor& Centre, Extended Angle, bool Clockwise);
  void SetData2(const TVektor& Centre, Extended Radius, Extended StartAngle, Extended EndAngle,
                bool Clockwise);
  void SetData3(const TVektor& Start, const TVektor& Middle, const TVektor& End);

  // --- overrides ---
  TPointRef* GetPEnd() override;
  TPointRef* GetPStart() override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void FindMaxVersion(Integer& V) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void Draw(const TDrawTarget& Target) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;
  void Swap() override;
  void TurnAround(Integer Code) override;
  std::unique_ptr<TElement> GetKonturElement() override;
  void ChangeEnd(const TVektor& P) override;
  void ChangeStart(const TVektor& P) override;
  bool MakeParallel(Extended Distance) override;
  void GetTransferData(TVektor& Centre, TVektor& Start, TVektor& End, Extended& Radius,
                       Extended& Angle, Extended& Depth0, Extended& Depth1) override;
  TArcTransfer GetTransferData();

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  // The definition of Type for SetData: a full circle that refuses to
  // convert is replaced, keeping the common part.
  void ForceDefType(Integer Type);
  // A fresh definition of Type in place of the current one (no conversion).
  void ReplaceDef(Integer Type);

  std::unique_ptr<TArcBase> FArcDef;
  Integer FDefType = 0;
};

// Registers the item classes of this unit (item start-up).
void RegisterTypeCnt1Classes(TItemRegistry& Registry);

}  // namespace kl
