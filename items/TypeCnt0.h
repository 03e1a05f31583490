// The contour element items that a milled contour path holds: the common
// element base with its start and end point and feed, single points, lines,
// the base of arcs, and the stand-alone item that carries a ready-made
// contour (pictures of machine parts, scripts).
#pragma once
#include <memory>
#include <string>
#include "geometry/BaseObjs.h"
#include "geometry/Geobase.h"
#include "items/TypeBase.h"
#include "platform/Types.h"

namespace kl {

class TElement;
class TKontur;
class TItemKonturElement;
class TItemPoint;
class TItemKonturLine;
class TItemKonturArc;
class TItemLine;
class TItemKonturGruppe;

// ---------------------------------------------------------------------------
// Visitor interfaces

class IItemKonturElementVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitKonturElement(TItemKonturElement* Item) = 0;
};

class IItemPointVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitPoint(TItemPoint* Item) = 0;
};

class IItemKonturLineVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitKonturLine(TItemKonturLine* Item) = 0;
};

class IItemLineVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitLine(TItemLine* Item) = 0;
};

class IItemKonturArcVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitKonturArc(TItemKonturArc* Item) = 0;
};

class IItemKonturGruppeVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitKonturGruppe(TItemKonturGruppe* Item) = 0;
};

// ---------------------------------------------------------------------------
// Helpers of the older record forms

// The older point form at Offset of a fixed-layout block: three times an
// int32 reference type and a 64-bit offset (36 bytes).
TPointRefOld BlockPointRefOld(const Byte* Block, std::size_t Offset);
Integer BlockInteger(const Byte* Block, std::size_t Offset);
Double BlockDouble(const Byte* Block, std::size_t Offset);
// The stream of the image a legacy record is read from; raises EReadError
// when the streamer has none open.
TStream& LegacyStream(TStreamer& Streamer);

// ---------------------------------------------------------------------------
// Element base

class TItemKonturElement : public TItemBase {
public:
  explicit TItemKonturElement(TBaseObject* Owner = nullptr);
  ~TItemKonturElement() override;

  std::string ClassName() const override { return "TItemKonturElement"; }
  static std::string ClassItemName() { return "TItemKonturElement"; }

  TExpFeed* Feed() const { return FFeed.get(); }
  TPointRef* P0() const { return FP0.get(); }
  TPointRef* P1() const { return FP1.get(); }

  // --- new virtual operations ---
  // A new contour element of the item's geometry (the caller owns it), or
  // none.
  virtual std::unique_ptr<TElement> GetKonturElement();
  // Moves the end (start) to the panel point P, keeping the reference types.
  virtual void ChangeEnd(const TVektor& P);
  virtual void ChangeStart(const TVektor& P);
  // On face 0, when the parent item uses the Z laser, appends the element.
  virtual void DrawKontur(TKontur& Kontur);
  // The start point, shifted sideways by Distance when the element allows.
  virtual TVektor GetKorrPunkt(Extended Distance);
  virtual bool MakeParallel(Extended Distance);

  // --- overrides ---
  std::string GetInfoPriority() override { return ""; }
  TPointRef* GetPEnd() override { return FP1.get(); }
  TPointRef* GetPStart() override { return FP0.get(); }
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;
  void Swap() override;
  void TurnAround(Integer Code) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
  // The element's points and feed of an older record block: face at +0,
  // points at the given offsets (none: not in the block), old feed.
  void ApplyOldBlock(const Byte* Block, std::size_t P0At, std::size_t P1At, std::size_t FeedAt);

  std::unique_ptr<TExpFeed> FFeed;
  std::unique_ptr<TPointRef> FP0;
  std::unique_ptr<TPointRef> FP1;
};

// ---------------------------------------------------------------------------
// Point element (made by scripts only; it has no type id)

class TItemPoint : public TItemKonturElement {
public:
  explicit TItemPoint(TBaseObject* Owner = nullptr);
  ~TItemPoint() override;

  std::string ClassName() const override { return "TItemPoint"; }
  // A point element is never stored as an item of its own: asking for its
  // type id raises naming the class.
  static Integer ClassItemId();
  static std::string ClassItemName() { return "TItemPoint"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemPoint>(); }

  Integer Anfahren() const { return FAnfahren; }
  void SetAnfahren(Integer A);

  std::unique_ptr<TElement> GetKonturElement() override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void Draw(const TDrawTarget& Target) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  Integer FAnfahren = 0;
};

// ---------------------------------------------------------------------------
// Line elements

class TItemKonturLine : public TItemKonturElement {
public:
  using TItemKonturElement::TItemKonturElement;

  std::string ClassName() const override { return "TItemKonturLine"; }
  static std::string ClassItemName() { return "TItemKonturLine"; }

  std::unique_ptr<TElement> GetKonturElement() override;
  bool MakeParallel(Extended Distance) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void Draw(const TDrawTarget& Target) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;
};

class TItemLine : public TItemKonturLine {
public:
  using TItemKonturLine::TItemKonturLine;

  std::string ClassName() const override { return "TItemLine"; }
  static Integer ClassItemId() { return 8; }
  static std::string ClassItemName() { return "TItemLine"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemLine>(); }

  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;
};

// ---------------------------------------------------------------------------
// Arc element base

class TItemKonturArc : public TItemKonturElement {
public:
  using TItemKonturElement::TItemKonturElement;

  std::string ClassName() const override { return "TItemKonturArc"; }
  static std::string ClassItemName() { return "TItemKonturArc"; }

  // Centre, start, end, radius, signed sweep (radians) and the depths at
  // start and end.
  virtual void GetTransferData(TVektor& Centre, TVektor& Start, TVektor& End, Extended& Radius,
                               Extended& Angle, Extended& Depth0, Extended& Depth1) = 0;

  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
};

// ---------------------------------------------------------------------------
// Contour picture item

class TItemKonturGruppe : public TItemBase {
public:
  explicit TItemKonturGruppe(TBaseObject* Owner = nullptr);
  ~TItemKonturGruppe() override;

  std::string ClassName() const override { return "TItemKonturGruppe"; }
  static Integer ClassItemId() { return 17; }
  static std::string ClassItemName() { return "TItemKonturGruppe"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemKonturGruppe>(); }

  // The contour, or none after a failed LoadFromFile.
  TKontur* Kontur() const { return FKontur.get(); }
  TKontur* DoGetKontur() const { return FKontur.get(); }
  // Takes the contour (none clears it).
  void SetKontur(std::unique_ptr<TKontur> K);
  TPointRef* KonturRef() const { return FKonturRef.get(); }

  // Fields that are only stored and read back.
  std::string TextA, TextB;  // at most 12 characters are stored
  Integer Value1 = 0, Value2 = 0, Value3 = 0, Value4 = 0;
  Byte Block[16] = {};

  // Loads the contour of a DXF picture file; a file that cannot be read
  // leaves the item without a contour.
  void LoadFromFile(const std::string& FileName);

  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void Draw(const TDrawTarget& Target) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

private:
  // The fields of the document body after the base body, without the
  // contour.
  void LoadFields(TStream& Stream);
  // The contour flag and, when set, the contour.
  void LoadKontur(TStream& Stream);

  std::unique_ptr<TKontur> FKontur;
  std::unique_ptr<TPointRef> FKonturRef;
};

// Registers the item classes of this unit (item start-up).
void RegisterTypeCnt0Classes(TItemRegistry& Registry);

}  // namespace kl
