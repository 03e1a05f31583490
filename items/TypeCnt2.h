// Further contour element items: the polyline, the cornice (a profile of
// three tangent arcs over a chord) and the quarter ellipse machined as a
// chain of circular arcs.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include "geometry/BaseObjs.h"
#include "geometry/Geobase.h"
#include "items/TypeBase.h"
#include "items/TypeCnt0.h"
#include "platform/Types.h"

namespace kl {

class TCustomIniFile;
class TStream;
class TItemPolyline;
class TItemCornice;
class TItemEllipse;

class IItemPolylineVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitPolyline(TItemPolyline* Item) = 0;
};

class IItemCorniceVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitCornice(TItemCornice* Item) = 0;
};

class IItemEllipseVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitEllipse(TItemEllipse* Item) = 0;
};

// One arc of a decomposition: about Centre from Start to End by the signed
// Sweep (radians, in the face plane).
struct TItemArcPiece {
  TVektor Centre, Start, End;
  Extended Radius = 0;
  Extended Sweep = 0;
};

// The point array in the component-filer form of the document body: the
// class name, the count, the element size, the block.
void WriteVektorArrayBody(TStream& Stream, const TVektorArray& Points);
// Reads that form into Points; bad counts, sizes, flags, markers and block
// lengths are refused before anything is allocated.
void ReadVektorArrayBody(TStream& Stream, TVektorArray& Points);

// ---------------------------------------------------------------------------
// Polyline

class TItemPolyline : public TItemKonturElement {
public:
  explicit TItemPolyline(TBaseObject* Owner = nullptr);
  ~TItemPolyline() override;

  std::string ClassName() const override { return "TItemPolyline"; }
  static Integer ClassItemId() { return 22; }
  static std::string ClassItemName() { return "TItemPolyline"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemPolyline>(); }

  // Offsets from the absolute position of Ref.
  TVektorArray& Punkt() { return *FPunkt; }
  Integer MaxIndex() const { return FPunkt->Count() - 1; }
  // Resizes to MaxIndex + 1 points (new points are 0); below 0 is refused.
  void SetMaxIndex(Integer N);
  // The offsets turned into panel orientation by the groups above the item
  // (the caller owns the array).
  std::unique_ptr<TVektorArray> MakeTempArray();

  std::unique_ptr<TElement> GetKonturElement() override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void Draw(const TDrawTarget& Target) override;
  void Swap() override;
  void TurnAround(Integer Code) override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  std::unique_ptr<TVektorArray> FPunkt;
};

// ---------------------------------------------------------------------------
// Cornice

class TItemCornice : public TItemKonturLine {
public:
  explicit TItemCornice(TBaseObject* Owner = nullptr);
  ~TItemCornice() override;

  std::string ClassName() const override { return "TItemCornice"; }
  static Integer ClassItemId() { return 18; }
  static std::string ClassItemName() { return "TItemCornice"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemCornice>(); }

  TExpDouble* Height() const { return FHeight.get(); }
  TExpDouble* Ratio1() const { return FRatio1.get(); }
  TExpDouble* Ratio2() const { return FRatio2.get(); }

  // True when one of the three parameters is 0: the cornice is a line.
  bool IsLine();
  // The three arcs from A to B (both already in the coordinates wanted) on
  // the item's face; false when A and B meet in the face plane or the two
  // ratios add up to 0.
  bool Profile(const TVektor& A, const TVektor& B, std::array<TItemArcPiece, 3>& Arcs);

  bool MakeParallel(Extended Distance) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void Draw(const TDrawTarget& Target) override;
  void Swap() override;
  void TurnAround(Integer Code) override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  std::unique_ptr<TExpDouble> FHeight;
  std::unique_ptr<TExpDouble> FRatio1;
  std::unique_ptr<TExpDouble> FRatio2;
};

// ---------------------------------------------------------------------------
// Ellipse

class TItemEllipse : public TItemKonturElement {
public:
  explicit TItemEllipse(TBaseObject* Owner = nullptr);
  ~TItemEllipse() override;

  std::string ClassName() const override { return "TItemEllipse"; }
  static Integer ClassItemId() { return 26; }
  static std::string ClassItemName() { return "TItemEllipse"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemEllipse>(); }

  const TVektor& Base1() const { return FBase1; }
  const TVektor& Base2() const { return FBase2; }
  void SetBase1(const TVektor& V) { FBase1 = V; }
  void SetBase2(const TVektor& V) { FBase2 = V; }
  bool Clock() const { return FClock; }
  void SetClock(bool B);
  TExpDouble* Drehung() const { return FDrehung.get(); }
  TPointRef* PCenter() const { return FPCenter.get(); }
  TExpDouble* Radius1() const { return FRadius1.get(); }
  TExpDouble* Radius2() const { return FRadius2.get(); }
  // The document variable "_SystemEllipsePrecision"; 0 when it is no
  // number or cannot be evaluated.
  Extended Resolution();

  // One piece of the decomposition in panel coordinates: an arc, or a line
  // from Start to End when Arc is false.
  using TEllipsePiece = std::function<void(bool Arc, const TItemArcPiece& Piece)>;
  // The quarter from the tip of the longer half axis to the tip of the
  // shorter one as arcs within the tolerance, in order; Depth is the depth
  // of the centre.
  void Decompose(const TEllipsePiece& Piece, Extended& Depth);

  TPointRef* GetPEnd() override;
  TPointRef* GetPStart() override;
  TVektor GetKorrPunkt(Extended Distance) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void Draw(const TDrawTarget& Target) override;
  void Swap() override;
  void TurnAround(Integer Code) override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  // Tip 1 or 2 into Ref (item coordinates).
  TPointRef* Tip(Integer I, TPointRef* Ref);
  // Drehung in radians, with the groups' turn on faces 0 and 5; C the
  // transformed centre.
  Extended TurnAngle(TVektor& C);

  TVektor FBase1{1, 0, 0};
  TVektor FBase2{0, 1, 0};
  bool FClock = false;
  std::unique_ptr<TExpDouble> FDrehung;
  std::unique_ptr<TPointRef> FPCenter;
  std::unique_ptr<TPointRef> FPEnd;
  std::unique_ptr<TPointRef> FPStart;
  std::unique_ptr<TExpDouble> FRadius1;
  std::unique_ptr<TExpDouble> FRadius2;
};

// Registers the polyline (22), the cornice (18) and the ellipse (26) (item
// start-up).
void RegisterTypeCnt2Classes(TItemRegistry& Registry);

}  // namespace kl
