// The parameter record through which every item hands one machining
// operation to the NC builder, the list of stored records, and the NC
// builder that turns the records into the NC objects of a workpiece.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include "geometry/Geobase.h"
#include "geometry/Reflists.h"
#include "platform/StringList.h"
#include "platform/Types.h"

namespace kl {

class TMachine;
class TNC_WP;
class TGeoElement;
class TK_Gruppe;

// An 80-bit extended real in its 10-byte stored form.
struct TxExt {
  Byte B[10];
  operator Extended() const;
  TxExt& operator=(Extended V);
};

// Three extended reals X, Y, Z: a vektor in its stored form.
struct TxVec {
  TxExt X, Y, Z;
  operator TVektor() const;
  TxVec& operator=(const TVektor& V);
};

#pragma pack(push, 1)
// The fixed 797-byte image of one record, fields in their stored order
// without gaps. Zero-filled by the writer before it sets the fields of its
// kind. The fields are unaligned: read them by value, never bind a
// reference or pointer to one.
struct TxParFields {
  Integer Kind;
  Cardinal ItemId;
  Integer CopyNr;  // drilling copies: 4 mirror X + 2 mirror Y + 1 mirror Z
  TxVec SideNormal;
  Integer Reserved1;
  Double PanelDX, PanelDY, PanelDZ;
  Integer Reserved2;
  Integer Priority;
  TxVec P0, P1, P2, P3, P4;
  Boolean UseFinX, UseFinY, UseFinZ;
  Integer ToolType;
  Double Diameter;
  Byte Reserved3[8];
  Double Radius;
  Double Angle;
  Double Angle2;
  Byte Reserved4[8];
  Double Width;
  Double Height;
  Integer Correct;
  Integer CorrP0;
  Integer CorrP1;
  Integer ZOverride;
  Double Depth;
  Double Depth0;
  Double DeltaDepth;
  Integer DeltaCount;
  Integer Turns;
  TxVec RotPoint;
  TxExt RotAngle;
  Boolean Through;
  Integer Cycle;
  Integer Feed;
  Integer Feed2;
  Byte Reserved5[4];
  TxExt SafetyDist[6];
  Boolean NoOption;
  Integer Option;
  Integer KnOption;
  Cardinal Flags;
  Integer LeadInType;
  TxExt LeadInValue;
  Integer LeadOutType;
  TxExt LeadOutValue;
  Integer Anschlag;
  Byte Reserved6[12];
  Byte Felder[16];  // length byte and at most 15 characters
  Byte Reserved7[256];
  // Stored as 0: the code lines travel in TxParRec::Lines, which the
  // record owns.
  Cardinal LinesRef;
};
#pragma pack(pop)

static_assert(sizeof(TxExt) == 10 && sizeof(TxVec) == 30);
static_assert(sizeof(TxParFields) == 797);
static_assert(offsetof(TxParFields, SideNormal) == 12);
static_assert(offsetof(TxParFields, PanelDX) == 46);
static_assert(offsetof(TxParFields, Priority) == 74);
static_assert(offsetof(TxParFields, P0) == 78);
static_assert(offsetof(TxParFields, P4) == 198);
static_assert(offsetof(TxParFields, UseFinX) == 228);
static_assert(offsetof(TxParFields, ToolType) == 231);
static_assert(offsetof(TxParFields, Diameter) == 235);
static_assert(offsetof(TxParFields, Radius) == 251);
static_assert(offsetof(TxParFields, Width) == 283);
static_assert(offsetof(TxParFields, Correct) == 299);
static_assert(offsetof(TxParFields, Depth) == 315);
static_assert(offsetof(TxParFields, DeltaCount) == 339);
static_assert(offsetof(TxParFields, RotPoint) == 347);
static_assert(offsetof(TxParFields, RotAngle) == 377);
static_assert(offsetof(TxParFields, Through) == 387);
static_assert(offsetof(TxParFields, Cycle) == 388);
static_assert(offsetof(TxParFields, SafetyDist) == 404);
static_assert(offsetof(TxParFields, NoOption) == 464);
static_assert(offsetof(TxParFields, Option) == 465);
static_assert(offsetof(TxParFields, Flags) == 473);
static_assert(offsetof(TxParFields, LeadInValue) == 481);
static_assert(offsetof(TxParFields, LeadOutValue) == 495);
static_assert(offsetof(TxParFields, Anschlag) == 505);
static_assert(offsetof(TxParFields, Felder) == 521);
static_assert(offsetof(TxParFields, LinesRef) == 793);

// Record kinds.
enum : Integer {
  pkPanel = 1,
  pkProbe = 2,
  pkDrilling = 3,
  pkGroove = 4,
  pkCirclePocket = 5,
  pkRectPocket = 6,
  pkContourStart = 7,
  pkLine = 8,
  pkArc = 9,
  pkCircle = 10,
  pkStartPoint = 11,
  pkCode = 12,
  pkContourEnd = 13,
  pkEdgeMode = 15,
  pkCup = 16,
};

// Bits of Flags.
enum : Cardinal {
  pfFlag1 = 0x01,
  pfPocket = 0x02,
  pfStop0 = 0x10,
  pfStop1 = 0x20,
  pfReversible = 0x40,
};

// Size of the edge data of the edge mode: the bytes from PanelDX on.
constexpr std::size_t EdgeDataSize = 40;
using TxEdgeData = std::array<Byte, EdgeDataSize>;

// One record: the 797-byte image plus, for an NC code block, the record's
// own copy of the block's lines (it never points into the item, which the
// user may edit while a generation runs in the background).
struct TxParRec : TxParFields {
  // Zero-filled.
  TxParRec();

  std::shared_ptr<const TStringList> Lines;

  // Keeps a copy of the lines.
  void SetLines(const TStringList& Source);
  // The Felder text (at most 15 characters kept).
  std::string GetFelder() const;
  void SetFelder(const std::string& Text);
  // The raw image.
  const Byte* Bytes() const { return reinterpret_cast<const Byte*>(static_cast<const TxParFields*>(this)); }
  Byte* Bytes() { return reinterpret_cast<Byte*>(static_cast<TxParFields*>(this)); }
  // The 40 bytes that begin at PanelDX.
  TxEdgeData EdgeData() const;
};

// One stored copy of a record.
class TxParObj : public TRefNode {
public:
  TxParObj() = default;
  explicit TxParObj(const TxParRec& Rec) : Rec(Rec) {}
  std::string ClassName() const override { return "TxParObj"; }
  std::unique_ptr<TRefNode> Create() const override { return std::make_unique<TxParObj>(); }

  TxParRec Rec;
};

// The stored records, in arrival order, with a read cursor. The target an
// item draws onto when it hands over its machining operations.
class TxBase : public TRefList {
public:
  TxBase() = default;
  std::string ClassName() const override { return "TxBase"; }
  std::unique_ptr<TRefList> Create() const override;

  // Frees every stored record and resets the cursor.
  void Clear() override;
  // Resets the cursor only.
  void Reset() override;
  // The point an item hands over for a side; unchanged here.
  virtual TVektor ConvertPoint(Integer Side, const TVektor& P);
  virtual TVektor ConvertPoint2(Integer Side, const TVektor& P);
  virtual bool IsReady() = 0;
  virtual bool SetJobName(const std::string& Name) = 0;
  // Stores a copy at the end; true.
  virtual bool AddRecord(const TxParRec& Rec);
  // The next record (the first after Reset); false when there is none.
  virtual bool NextRecord(TxParRec& Rec);

private:
  TRefNode* FCursor = nullptr;
  bool FCursorAtStart = true;
};

// ---------------------------------------------------------------------------
// The NC classes the builder makes. The concrete classes register a factory
// for their kind with RegisterNcKind at start-up; the builder chooses the
// kind from the record and finishes the object the factory made.
enum class TNcKind {
  Probe,          // TNC_Tast
  VertDrilling,   // TNC_VB
  ThroughDrilling,  // TNC_DB
  HorDrilling,    // TNC_HB
  Groove,         // TNC_NT
  CirclePocket,   // TNC_KT
  RectPocket,     // TNC_RT
  Contour,        // TNC_KN
  EdgeContour,    // TNC_Kante
  Line,           // TK_Gerade
  Arc,            // TK_Bogen
  Circle,         // TK_Kreis
  Point,          // TK_Punkt
  Text,           // TNC_Txt
  Cup,            // TNC_Sauger
};
constexpr int NcKindCount = 15;

// What a factory is given: the record, its face and, for an edge contour,
// the edge data.
struct TNcBuildArgs {
  const TxParRec& Rec;
  Integer Face;
  const TxEdgeData& EdgeData;
};

// Makes the object of its kind from the record: the class's initialisation
// with the record's fields of its kind and the kind's own settings. The
// builder then sets what every object shares (face, priority, ids, copy
// number, panel index). Contour kinds return a TK_Gruppe, element kinds a
// TK_Element (its face already set), the others a TNC_Obj.
using TNcFactory = std::function<std::unique_ptr<TGeoElement>(const TNcBuildArgs& Args)>;

void RegisterNcKind(TNcKind Kind, TNcFactory Factory);
// Forgets every registration (for tests).
void ClearNcKinds();
bool NcKindRegistered(TNcKind Kind);

class ENcBuildError : public Exception {
public:
  using Exception::Exception;
};

// Called for every NC object that failed its check: item id, copy number,
// error code.
using TNcErrorEvent = std::function<void(Cardinal ItemId, Integer CopyNr, Integer Code)>;

// The face code of a side vector: the first face-table entry equal to it
// component by component, 0 when none is (the zero vector included).
Integer FaceOfNormal(const TVektor& V);

class TxNcGen : public TxBase {
public:
  TxNcGen();
  ~TxNcGen() override;
  std::string ClassName() const override { return "TxNcGen"; }
  std::unique_ptr<TRefList> Create() const override;

  TNcErrorEvent ErrorCallback;

  // The records, a new NC workpiece, no open contours. The edge mode and
  // the stop flag stay.
  void Clear() override;
  bool IsReady() override { return true; }
  // Gives the NC workpiece its name and output name; true.
  bool SetJobName(const std::string& Name) override;
  // Stores the record, then builds from it; true.
  bool AddRecord(const TxParRec& Rec) override;
  // Forwards to ErrorCallback when one is set.
  virtual void ReportError(Cardinal ItemId, Integer CopyNr, Integer Code);

  // Runs the generation pipeline of the NC workpiece on the machine; true
  // only when the whole program was written.
  bool Generate(TMachine* Machine);
  // Makes the pipeline end at its next check; once stopped it stays so.
  // May be called from another thread than the one generating.
  void Stop();
  bool Stopped() const { return FStopped.load(); }

  TNC_WP* WorkPiece() const { return FWorkPiece.get(); }
  TK_Gruppe* CurrentContour() const { return FContour; }
  bool EdgeMode() const { return FEdgeMode; }

private:
  void Build(const TxParRec& Rec);
  std::unique_ptr<TGeoElement> Make(TNcKind Kind, const TxParRec& Rec, Integer Face);

  std::unique_ptr<TNC_WP> FWorkPiece;
  TK_Gruppe* FContour = nullptr;  // owned by the workpiece
  TPointerStack FStack;
  bool FEdgeMode = false;
  TxEdgeData FEdgeData{};
  std::atomic<bool> FStopped{false};
};

}  // namespace kl
