// Drilling items: the single hole with its mirrored copies, the hole row
// along one panel axis in up to three parallel lines, and the classes that
// only read the drillings and hole rows of old documents.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "geometry/BaseObjs.h"
#include "geometry/Geobase.h"
#include "items/TypeBase.h"
#include "platform/Types.h"

namespace kl {

class TCustomIniFile;
class TMemoryStream;
class TStream;
class TItemBohrung;
class TItemLochreihe;

class IItemBohrungVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitBohrung(TItemBohrung* Item) = 0;
};

class IItemLochreiheVisitor : public virtual IItemVisitorBase {
public:
  virtual void VisitLochreihe(TItemLochreihe* Item) = 0;
};

// The most holes one line of a hole row may have ([System] MaxHoleCount);
// a row beyond it draws nothing and raises ERangeError.
extern Integer MaxHoleCount;
constexpr Integer DefaultMaxHoleCount = 10000;
// Reads [System] MaxHoleCount (a value below 1 keeps the default).
void LoadHoleRowLimit(TCustomIniFile& Ini);

// ---------------------------------------------------------------------------
// Old document records

// A fixed block of an old record: Count bytes read from the streamer, the
// rest up to Size zero-filled. Fields are read at byte offsets; reals are
// 64-bit doubles unless said.
class TOldRecord {
public:
  TOldRecord(TStreamer& Streamer, std::size_t Count, std::size_t Size = 0);
  ~TOldRecord();
  Byte At(std::size_t Offset);
  Integer Int(std::size_t Offset);
  Double Dbl(std::size_t Offset);
  // 80-bit real in its 10-byte form.
  Extended Ext(std::size_t Offset);
  TVektor Vek(std::size_t Offset);
  TPosRefOld PosRef(std::size_t Offset);
  TPointRefOld PointRef(std::size_t Offset);

private:
  std::unique_ptr<TMemoryStream> FData;
};

// The document image of a streamer that reads (EReadError when none).
TStream& RecordStream(TStreamer& Streamer);
// Face codes of old drilling records: 0, 1, 3, 5 stay, 2 and 4 swap.
Integer OldFaceCode(Integer Code);
// A feed in the plain value form: below 10 the older tenths.
void SetPlainFeed(TExpFeed& Feed, Integer Value);

// Settings-file form of a parameter that older palettes hold as a plain
// number: the number under the bare key (older readers take it), then the
// parameter's own entries with its expression.
void WritePlainAndParam(TCustomIniFile& Ini, const std::string& Section, const std::string& Key,
                        TExpDouble& P);
void WritePlainAndParam(TCustomIniFile& Ini, const std::string& Section, const std::string& Key,
                        TExpInteger& P);

// ---------------------------------------------------------------------------
// Drilling

class TItemBohrung : public TItemBase {
public:
  explicit TItemBohrung(TBaseObject* Owner = nullptr);
  ~TItemBohrung() override;

  std::string ClassName() const override { return "TItemBohrung"; }
  static Integer ClassItemId() { return 19; }
  static std::string ClassItemName() { return "TItemBohrung"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemBohrung>(); }

  // --- fields ---
  TExpInteger* Cycle() const { return FCycle.get(); }
  TExpDouble* Depth() const { return FDepth.get(); }
  TExpDouble* Diameter() const { return FDiameter.get(); }
  TExpFeed* Feed() const { return FFeed.get(); }
  TPointRef* Pos() const { return FPos.get(); }
  TExpInteger* Tooltype() const { return FTooltype.get(); }
  const TVektor& Direction() const { return FDirection; }
  // Ignored when within 1e-8 of the current direction in X, Y and Z.
  void SetDirection(const TVektor& V);
  bool MirX() const { return FMirX != 0; }
  bool MirY() const { return FMirY != 0; }
  bool MirZ() const { return FMirZ != 0; }
  bool Through() const { return FThrough != 0; }
  void SetMirX(bool B) { SetFlag(FMirX, B); }
  void SetMirY(bool B) { SetFlag(FMirY, B); }
  void SetMirZ(bool B) { SetFlag(FMirZ, B); }
  void SetThrough(bool B) { SetFlag(FThrough, B); }

  // The angles of the direction against the face's outward normal, in
  // degrees: azimuth difference and polar-angle difference (negated on
  // face 5).
  Extended Drehung();
  Extended Neigung();
  void SetDrehung(Extended Degrees);
  void SetNeigung(Extended Degrees);

  // One hole of a drilling: its face, copy number, direction and point in
  // item coordinates.
  using THoleCopy =
      std::function<void(Integer Face, Integer Copy, const TVektor& Dir, const TVektor& P)>;
  // The hole at P (item coordinates) and its mirrored copies, in drawing
  // order.
  void ForEachCopy(const TVektor& P, const THoleCopy& Hole);
  // The depth of a hole on Face: through the item's extent when Through.
  Extended HoleDepth(Integer Face);

  // --- overrides ---
  // Keeps Drehung and Neigung relative to the face.
  void SetSide(Integer S) override;
  void Draw(const TDrawTarget& Target) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void TurnAround(Integer Code) override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

  // The hole at P (item coordinates) and its mirrored copies.
  void DrawCopies(const TDrawTarget& Target, const TVektor& P);
  // One hole of copy number Copy on Face.
  void DrawHole(const TDrawTarget& Target, Integer Face, Integer Copy, const TVektor& Dir,
                const TVektor& P);
  // The fields of the old drilling records that every old class shares.
  void SetOldTail(Double Diameter, Double Depth, Integer OldFeed, Integer Cycle, Integer Tooltype);
  void SetFlag(Byte& Flag, bool B);

  std::unique_ptr<TExpInteger> FCycle;
  std::unique_ptr<TExpDouble> FDepth;
  std::unique_ptr<TExpDouble> FDiameter;
  TVektor FDirection{0, 0, -1};
  std::unique_ptr<TExpFeed> FFeed;
  Byte FMirX = 0;
  Byte FMirY = 0;
  Byte FMirZ = 0;
  std::unique_ptr<TPointRef> FPos;
  Byte FThrough = 0;
  std::unique_ptr<TExpInteger> FTooltype;
};

// Old vertical drilling (top or bottom face); read only, stored as 19.
class TItemVert : public TItemBohrung {
public:
  using TItemBohrung::TItemBohrung;
  std::string ClassName() const override { return "TItemVert"; }
  static std::string ClassItemName() { return "TItemVert"; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemVert>(); }

  bool Bottom() const { return Side() == 5; }
  void SetBottom(bool B) { SetSide(B ? 5 : 0); }

  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;
};

// Old horizontal drilling (faces 1 to 4); read only, stored as 19.
class TItemHori : public TItemBohrung {
public:
  using TItemBohrung::TItemBohrung;
  std::string ClassName() const override { return "TItemHori"; }
  static std::string ClassItemName() { return "TItemHori"; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemHori>(); }

  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;
};

// ---------------------------------------------------------------------------
// Hole row

class TItemLochreihe : public TItemBohrung {
public:
  explicit TItemLochreihe(TBaseObject* Owner = nullptr);
  ~TItemLochreihe() override;

  std::string ClassName() const override { return "TItemLochreihe"; }
  static Integer ClassItemId() { return 20; }
  static std::string ClassItemName() { return "TItemLochreihe"; }
  static std::string ClassItemCaption(Integer /*Id*/) { return ""; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemLochreihe>(); }

  // --- fields ---
  Integer AdjType() const { return FAdjType; }
  void SetAdjType(Integer V);
  bool C_Count() const { return FC_Count != 0; }
  void SetC_Count(bool B) { SetFlag(FC_Count, B); }
  Integer Richtung() const { return FRichtung; }
  void SetRichtung(Integer V);
  // Index 1..3, else ERangeError "Index ausserhalb Bereich".
  bool ChkA(Integer I) const;
  void SetChkA(Integer I, bool B);
  TPosRef* PosA(Integer I) const;
  TExpInteger* Count() const { return FCount.get(); }
  TExpDouble* Grid() const { return FGrid.get(); }
  TExpDouble* Margin() const { return FMargin.get(); }
  // The coordinate of Pos along the row; Exception "invalid direction of
  // row" when Richtung is not 0, 1 or 2.
  TPosRef* Start() const;

  // The number of holes of one line starting at S (row coordinate); 0 for a
  // direction or alignment outside 0..2. Raises ERangeError naming the item
  // when the count exceeds MaxHoleCount.
  Integer HoleCount(Extended S);
  // Hole I (1-based in its line) at P (item coordinates; TP transformed)
  // of a row line, for the holes inside the panel.
  using TRowHole = std::function<void(Integer I, const TVektor& P, const TVektor& TP)>;
  // Every line is measured first (ERangeError beyond the hole limit), then
  // the holes inside the panel are handed on line by line.
  void ForEachHole(const TRowHole& Hole);

  // --- overrides ---
  Integer GetFormId() override;
  void Draw(const TDrawTarget& Target) override;
  void AcceptItemVisitor(IItemVisitorBase& Visitor) override;
  void TurnAround(Integer Code) override;
  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void SaveToIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;

protected:
  void InternalLoad(TStream& Stream) override;
  void InternalStore(TStream& Stream) override;

  // The start point of the line with cross position Cross (none: Pos as it
  // is), in item coordinates.
  TVektor LineStart(TPosRef* Cross);
  void ForEachLineHole(TVektor P, Integer N, const TRowHole& Hole);
  // The body that follows the drilling's in the newer old records.
  void ReadRowBody(TStreamer& Streamer);
  void ReadPosAList(TStream& Stream);

  Integer FAdjType = 0;
  Byte FChkA[3] = {0, 0, 0};
  std::unique_ptr<TExpInteger> FCount;
  Byte FC_Count = 0;
  std::unique_ptr<TExpDouble> FGrid;
  std::unique_ptr<TExpDouble> FMargin;
  std::unique_ptr<TPosRef> FPosA[3];
  Integer FRichtung = 0;
};

// Old vertical hole row; read only, stored as 20.
class TItemLRVert : public TItemLochreihe {
public:
  using TItemLochreihe::TItemLochreihe;
  std::string ClassName() const override { return "TItemLRVert"; }
  static std::string ClassItemName() { return "TItemLRVert"; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemLRVert>(); }

  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;
};

// Old horizontal hole row; read only, stored as 20.
class TItemLrHori : public TItemLochreihe {
public:
  using TItemLochreihe::TItemLochreihe;
  std::string ClassName() const override { return "TItemLrHori"; }
  static std::string ClassItemName() { return "TItemLrHori"; }
  const TItemClass& ItemClass() const override { return ItemClassOf<TItemLrHori>(); }

  void LoadFromIniPrim(TCustomIniFile& Ini, const std::string& Section) override;
  void ReadData(TStreamer& Streamer, Integer RecordVersion) override;
};

// Registers the drilling classes under 19, 2, 6, 20, 3, 7 (item start-up).
void RegisterTypeBohrClasses(TItemRegistry& Registry);

}  // namespace kl
