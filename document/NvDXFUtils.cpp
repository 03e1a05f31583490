/*
 * Reads a DXF drawing into a tree of items, writes such a tree back as DXF text, and walks it with
 * visitors. ReadGroup cuts the text into pairs of code and value and leaves the latest pair in
 * FLastCode and FLastValue; an item consumes pairs up to the next code 0 and leaves that one
 * pending for its caller. A walk starts at TDxfLoader::VisitFile, and an INSERT puts a
 * TDxfScaleVisitor around the walk of its block, which maps copies of the entities one level
 * outwards and hands them to the enclosing loader. A fault in one entity is reported and the walk
 * goes on, while EDxfFileError ends it.
 */
#include "document/NvDXFUtils.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string_view>
#include "geometry/DxfDatei.h"
#include "geometry/GlobUtil.h"
#include "geometry/Global.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace kl::nvdxf {

namespace {

// Every entity of a block instance passes through one scale visitor per
// enclosing instance, so an instance costs its entities times its depth. A
// panel drawing needs a few thousand such steps; a walk that needs more
// than this is a file built to multiply itself (blocks inserting
// themselves, arrays of arrays) and is refused before it costs seconds and
// memory for the items it would make. Nesting d levels deep costs at least
// d * d steps, so the limit bounds the depth of the walk as well.
constexpr std::size_t MaxExpansionSteps = 20000;
// Texts that every copy of an entity carries and every loader reads (layer
// words): this many bytes of them cost one step.
constexpr std::size_t TextBytesPerStep = 256;

// The steps of one pass over a block's entities: one per entity, one per
// vertex of a curve (each is copied and becomes a segment of its own) and
// one per TextBytesPerStep of its texts, so that no entity costs more than
// it is charged for, however much the file puts into it.
std::size_t BlockSteps(const TDxfBlock& Block) {
  // Starting at 1 charges even an empty block for its instance; an array of empty blocks would
  // otherwise never reach the limit. An INSERT among the entities counts as one entity here, since
  // VisitInsert charges for its block when the walk gets there.
  std::size_t Steps = 1;
  for (Integer I = 0; I < Block.Entities.Count(); ++I) {
    const TDxfItem& E = *Block.Entities.Items(I);
    // The text share is rounded down: names of 300 bytes together add one step, names of 200 bytes
    // add none.
    Steps += 1 + (E.Layer.size() + E.LineType.size()) / TextBytesPerStep;
    if (const auto* C = dynamic_cast<const TDxfCurve*>(&E))
      Steps += static_cast<std::size_t>(C->VertexCount());
  }
  return Steps;
}

// An absolute limit, applied to the components of directions as well as to coordinates that
// already carry the DXF factor.
constexpr Extended Tolerance = 1e-8L;

bool SameVektor(const TVektor& A, const TVektor& B) {
  return std::fabs(A.x - B.x) <= Tolerance && std::fabs(A.y - B.y) <= Tolerance &&
         std::fabs(A.z - B.z) <= Tolerance;
}

// With this extrusion the entity system coincides with the world system, so the conversions return
// the point untouched, without rounding. The opposite normal (0, 0, -1) does not qualify: it
// mirrors x.
bool IsUnitZ(const TVektor& N) { return SameVektor(N, TVektor{0, 0, 1}); }

}  // namespace

// ------------------------------------------------------------- value helpers

Extended DxfReal(std::string_view Text, bool& NotFinite) {
  const char Sep = FormatSettings().DecimalSeparator;
  // DxfToFloat drops the blanks around the text itself; a copy is needed
  // only where the locale's separator stands in for the point.
  if (Sep == '.' || Text.find(Sep) == std::string_view::npos) return DxfToFloat(Text, NotFinite);
  // With ',' as the locale's separator, "3,5" becomes "3.5" before conversion. A text written with
  // a point holds no such separator and has already been passed on above.
  std::string S = Trim(std::string(Text));
  const std::size_t At = S.find(Sep);
  if (At != std::string::npos) S[At] = '.';
  return DxfToFloat(S, NotFinite);
}

// For callers that do not care whether the number was finite; the flag is dropped.
Extended DxfReal(std::string_view Text) {
  bool NotFinite = false;
  return DxfReal(Text, NotFinite);
}

// Out of range yields 0 together with NotFinite, so the result alone cannot tell a failure from a
// true zero. Callers pass in a flag that starts as false and look at it afterwards.
Extended DxfScaledReal(std::string_view Text, bool& NotFinite) {
  const Extended V = DxfReal(Text, NotFinite) * FDxfFactor;
  // Scaled, a number may leave the range of the Double that holds it.
  if (FitsDouble(V)) return V;
  NotFinite = true;
  return 0;
}

Extended DxfScaledReal(std::string_view Text) {
  bool NotFinite = false;
  return DxfScaledReal(Text, NotFinite);
}

namespace {

// Accepts surrounding blanks, one optional sign and at least one decimal digit, and nothing else.
// Value is written on success only, so what the caller preset survives a failure.
bool DxfTryDecimal(std::string_view Text, Integer& Value) {
  while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ') Text.remove_prefix(1);
  while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ') Text.remove_suffix(1);
  bool Negative = false;
  if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) {
    Negative = Text.front() == '-';
    Text.remove_prefix(1);
  }
  if (Text.empty()) return false;
  // Group codes and integer values of a DXF file are decimal; "$14" or
  // "0x14" are no numbers here.
  const Int64 Limit = Negative ? -static_cast<Int64>(INT32_MIN) : INT32_MAX;
  // V holds the magnitude without its sign and is at most 2147483648 after a digit has passed the
  // test, so V * 10 + 9 still fits 64 bits and no overflow can hide from the comparison. The
  // larger limit for negative numbers lets -2147483648 through while 2147483648 is refused.
  Int64 V = 0;
  for (char C : Text) {
    if (C < '0' || C > '9') return false;
    V = V * 10 + (C - '0');
    if (V > Limit) return false;
  }
  Value = static_cast<Integer>(Negative ? -V : V);
  return true;
}

}  // namespace

// Malformed or out-of-range text counts as 0: " 12 " gives 12, but "12.0", an empty text and
// "9999999999" give 0.
Integer DxfInt(std::string_view Text) {
  Integer V = 0;
  return DxfTryDecimal(Text, V) ? V : 0;
}

std::string DxfRealToStr(Extended Value) {
  // Fixed notation for every magnitude: a reader of the file never meets
  // an exponent. An Extended reaches 10^4932, so the integer part may be long.
  char Buf[5000];
  // Fifteen digits are written after the point, whatever the size of the number; the zeros among
  // them that carry nothing are cut off below.
  const auto R = std::to_chars(Buf, Buf + sizeof Buf, Value, std::chars_format::fixed, 15);
  std::string S = R.ec == std::errc() ? std::string(Buf, R.ptr) : std::string("0.0");
  const std::size_t Dot = S.find('.');
  if (Dot != std::string::npos) {
    // 2.5 arrives as "2.500000000000000" and leaves as "2.5". For 3 the last character that is not
    // a zero is the point itself, so End moves on by one and "3.0" remains, still recognisable as
    // a real number.
    std::size_t End = S.find_last_not_of('0');
    if (End == Dot) ++End;  // keep one zero after the point
    S.erase(End + 1);
  }
  // A tiny negative value such as -1e-20 rounds to zero but keeps its sign in the text; readers
  // get a plain zero instead.
  if (S == "-0.0") S = "0.0";
  return S;
}

// ------------------------------------------------------------------ reports

void LogDxfReport(const std::string&, const std::string& Message) { LogException(Message); }

// The hook can be exchanged. Setting it to null silences the reports, because HandOver and
// ReportError both test it before the call.
TDxfReportHook DxfReportHook = LogDxfReport;

// Counts equal reports instead of storing them again. Class and message form one key with a NUL
// between them, which Reports splits at the first NUL, so a class name must not contain one.
void TDxfReportTally::Add(const std::string& ItemClass, const std::string& Message) {
  std::string Key;
  Key.reserve(ItemClass.size() + 1 + Message.size());
  Key.append(ItemClass).append(1, '\0').append(Message);
  auto [It, New] = FCounts.try_emplace(std::move(Key), 0);
  ++It->second;
  // FOrder remembers the order of first appearance by pointing at the map's own entries. These
  // stay where they are while further keys are added, but the pointers die as soon as FCounts is
  // cleared.
  if (New) FOrder.push_back(&*It);
}

// Takes over the reports of another tally, with new ones placed behind those already here. For a
// report known to both, the higher count is kept and not the sum: 3 and 5 give 5, so two walks
// that meet the same faults do not double them.
void TDxfReportTally::Merge(const TDxfReportTally& Other) {
  for (const TCounts::value_type* O : Other.FOrder) {
    auto [It, New] = FCounts.try_emplace(O->first, O->second);
    if (New)
      FOrder.push_back(&*It);
    else
      It->second = std::max(It->second, O->second);
  }
}

// Builds the texts in order of first appearance. A message counted three times gets " (3 mal)"
// appended, a single one stays as it is, and whatever lies beyond MaxReports is summed up in one
// closing line with an empty class name.
std::vector<std::pair<std::string, std::string>> TDxfReportTally::Reports() const {
  std::vector<std::pair<std::string, std::string>> Result;
  const std::size_t Shown = std::min(FOrder.size(), MaxReports);
  Result.reserve(Shown + 1);
  for (std::size_t I = 0; I < Shown; ++I) {
    const auto& [Key, Count] = *FOrder[I];
    // The split must take the first NUL, since the message behind it may contain anything.
    const std::size_t Nul = Key.find('\0');
    std::string Message = Key.substr(Nul + 1);
    if (Count > 1) Message += " (" + std::to_string(Count) + " mal)";
    Result.emplace_back(Key.substr(0, Nul), std::move(Message));
  }
  // The box and the log stay readable however many faults a drawing holds.
  if (const std::size_t Others = FOrder.size() - Shown; Others > 0)
    Result.emplace_back(std::string(), "\x85 und " + std::to_string(Others) +
                                           (Others == 1 ? " weitere Meldung" : " weitere Meldungen"));
  return Result;
}

// Passes the collected reports to the hook and leaves the tally empty. The texts are copied out
// first because FOrder points into FCounts, and both are emptied before the first call, so a hook
// that throws leaves no reports behind to be delivered twice.
void TDxfReportTally::HandOver() {
  const auto All = Reports();
  FOrder.clear();
  FCounts.clear();
  if (DxfReportHook)
    for (const auto& [ItemClass, Message] : All) DxfReportHook(ItemClass, Message);
}

// --------------------------------------------------------------------- items

Integer TDxfItem::Flag(Integer I) const {
  return I >= 0 && I < static_cast<Integer>(Flags.size()) ? Flags[static_cast<std::size_t>(I)] : 0;
}

void TDxfItem::SetFlag(Integer I, Integer Value) {
  if (I >= 0 && I < static_cast<Integer>(Flags.size())) Flags[static_cast<std::size_t>(I)] = Value;
}

// Copies only into another TDxfItem; for anything else the base class decides. The derived
// versions call this level first and then add their own fields if the target has them, so a line
// assigned to a circle still passes on layer, colour and point.
void TDxfItem::AssignTo(TPersistent* Dest) const {
  auto* D = dynamic_cast<TDxfItem*>(Dest);
  if (!D) {
    TPersistent::AssignTo(Dest);
    return;
  }
  D->LineType = LineType;
  D->Layer = Layer;
  D->Thickness = Thickness;
  D->Flags = Flags;
  D->Extrusion = Extrusion;
  D->Color = Color;
  // The mark travels with the copy; otherwise the copy would pass a coordinate of 0 off as one the
  // file really gave.
  D->FNotFinite = FNotFinite;
}

// FNotFinite is only ever raised here, never lowered: one bad number marks the item for good, even
// if the groups after it are in order. TDxfLoader::VisitItem skips marked items.
Extended TDxfItem::Real(std::string_view Value) {
  bool Bad = false;
  const Extended V = DxfReal(Value, Bad);
  FNotFinite = FNotFinite || Bad;
  return V;
}

// For lengths and coordinates. Ratios, angles and the components of a direction go through Real,
// because the drawing's unit must not change them.
Extended TDxfItem::ScaledReal(std::string_view Value) {
  bool Bad = false;
  const Extended V = DxfScaledReal(Value, Bad);
  FNotFinite = FNotFinite || Bad;
  return V;
}

Double TDxfItem::ScaledDouble(std::string_view Value) {
  const Double V = static_cast<Double>(ScaledReal(Value));
  if (std::isfinite(V)) return V;
  FNotFinite = true;
  return 0;
}

// Stores one group; codes unknown at this level are dropped without a report. Derived classes take
// their own codes first and pass the rest down to here.
void TDxfItem::SetGroup(Integer Code, std::string_view Value) {
  switch (Code) {
    case 6: LineType = Value; break;
    case 8: Layer = Value; break;
    case 39: Thickness = ScaledReal(Value); break;
    case 62: Color = DxfInt(Value); break;
    case 210: Extrusion.x = Real(Value); break;
    case 220: Extrusion.y = Real(Value); break;
    case 230: Extrusion.z = Real(Value); break;
    default:
      // Codes 70 to 78 map to the flag indices 0 to 8, so group 75 ends up in flag 5.
      if (Code >= 70 && Code <= 78) SetFlag(Code - 70, DxfInt(Value));
      break;
  }
}

// Gives the value of a group as text, where an empty text means that the group has nothing to say
// and WriteItemGroup leaves it out.
std::string TDxfItem::GetGroup(Integer Code) {
  switch (Code) {
    case 6: return LineType;
    case 8:
      // Reading the layer also tidies the field: blanks are cut and an empty name becomes "0".
      // This change is why GetGroup cannot be const.
      Layer = Trim(Layer);
      if (Layer.empty()) Layer = "0";
      return Layer;
    case 39: return DxfRealToStr(Thickness);
    // 256 stands for the colour of the layer. It yields an empty text, so no group 62 is written
    // for it.
    case 62: return Color != 256 ? IntToStr(Color) : std::string();
    case 210: return DxfRealToStr(Extrusion.x);
    case 220: return DxfRealToStr(Extrusion.y);
    case 230: return DxfRealToStr(Extrusion.z);
    default:
      if (Code >= 70 && Code <= 78) return IntToStr(Flag(Code - 70));
      return "";
  }
}

// Takes groups until the next code 0, which opens the following record and stays in the file
// object for the caller. It relies on ReadGroup throwing at the end of the file; otherwise a
// cut-off record would loop here.
void TDxfItem::CreateFromFile(TDxfFile& File) {
  while (File.ReadGroup() != 0) SetGroup(File.LastCode(), File.LastValue());
  // The coordinate mappings are exact only for unit extrusions; a file may
  // hold any length, and a null vector means none was given.
  Extrusion = VektorNormalize(Extrusion);
  if (AbsVektor3D(Extrusion) == 0) Extrusion = TVektor{0, 0, 1};
}

// The group with code 0 must come first, since it opens the record and closes the one before it.
void TDxfItem::WriteHead(TDxfFile& File) { WriteGroups(File, {0, 8, 6, 62}); }

void TDxfItem::WriteGroups(TDxfFile& File, std::initializer_list<Integer> Codes) {
  for (Integer Code : Codes) File.WriteItemGroup(*this, Code);
}

void TDxfItem::WriteTo(TDxfFile& File) { WriteHead(File); }

// Items that do not override this are passed over silently in a walk.
void TDxfItem::Accept(IDxfVisitor&) {}

void TDxfNamed::AssignTo(TPersistent* Dest) const {
  TDxfItem::AssignTo(Dest);
  if (auto* D = dynamic_cast<TDxfNamed*>(Dest)) D->Name = Name;
}

void TDxfNamed::SetGroup(Integer Code, std::string_view Value) {
  if (Code == 2)
    Name = Trim(std::string(Value));
  else
    TDxfItem::SetGroup(Code, Value);
}

std::string TDxfNamed::GetGroup(Integer Code) {
  return Code == 2 ? Name : TDxfItem::GetGroup(Code);
}

std::string TDxfLayer::GetGroup(Integer Code) {
  return Code == 0 ? "LAYER" : TDxfNamed::GetGroup(Code);
}

std::size_t TDxfSymbolTable::TNameHash::operator()(const std::string& Name) const {
  // FNV-1a over the upper-cased bytes: names equal by SameText hash alike.
  std::size_t H = static_cast<std::size_t>(14695981039346656037ull);
  // Only the letters a to z are folded, so "Nut" and "NUT" give the same hash. The folding must
  // cover whatever TNameEqual treats as equal, otherwise a name could be missed in another
  // spelling.
  for (char C : Name) {
    const unsigned char U = static_cast<unsigned char>(C);
    H = (H ^ (U >= 'a' && U <= 'z' ? U - 32u : U)) * static_cast<std::size_t>(1099511628211ull);
  }
  return H;
}

bool TDxfSymbolTable::TNameEqual::operator()(const std::string& A, const std::string& B) const {
  return SameText(A, B);
}

// With several entries of one name this answers the one the index knows, which is the earliest.
TDxfItem* TDxfSymbolTable::Find(const std::string& Name) const {
  const auto It = FIndex.find(Name);
  return It == FIndex.end() ? nullptr : FItems[It->second].Item.get();
}

// Duplicates are kept in the list, reachable by position but not by name. The index takes the size
// before the push, which is the position the new entry is about to get.
TDxfItem* TDxfSymbolTable::Add(const std::string& Name, std::unique_ptr<TDxfItem> Item) {
  TDxfItem* Result = Item.get();
  // An earlier entry of the name keeps its place in the index.
  FIndex.try_emplace(Name, FItems.size());
  FItems.push_back(TEntry{Name, std::move(Item)});
  return Result;
}

// Puts Item in the place of Old, keeping its position; Old is destroyed by that, so pointers to it
// must be dropped. If Old is not in the table, Item is added at the end.
TDxfItem* TDxfSymbolTable::Replace(TDxfItem* Old, const std::string& Name,
                                   std::unique_ptr<TDxfItem> Item) {
  for (TEntry& E : FItems)
    if (E.Item.get() == Old) {
      const bool SameName = SameText(E.Name, Name);
      E.Name = Name;
      E.Item = std::move(Item);
      if (!SameName) {
        // Either name may now answer another entry first. A file replaces
        // at most its default layer, so the index is simply built again.
        FIndex.clear();
        // Going from front to back with try_emplace restores the rule that the first entry of a
        // name wins.
        for (std::size_t I = 0; I < FItems.size(); ++I) FIndex.try_emplace(FItems[I].Name, I);
      }
      return E.Item.get();
    }
  return Add(Name, std::move(Item));
}

void TDxfSymbolTable::Clear() {
  FIndex.clear();
  FItems.clear();
}

// Takes ownership and returns the plain pointer for further use; null is not stored and is
// returned as null.
TDxfItem* TDxfItemList::Add(std::unique_ptr<TDxfItem> Item) {
  TDxfItem* Result = Item.get();
  if (Item) FItems.push_back(std::move(Item));
  return Result;
}

// Walks the list in order and confines an error to the entity that raised it: the error is handed
// to the visitor if it handles errors, and the next entity follows. Without an error handler the
// entity is dropped silently.
void TDxfItemList::AcceptAll(IDxfVisitor& Visitor) {
  for (std::size_t I = 0; I < FItems.size(); ++I) {
    TDxfItem* Item = FItems[I].get();
    try {
      auto* V = dynamic_cast<IDxfItemVisitor*>(&Visitor);
      if (!V) throw EDxfException("no DxfItemVisitor");
      V->VisitItem(Item);
    } catch (const EDxfFileError&) {
      // The whole file is refused, not one entity.
      throw;
    } catch (const Exception& E) {
      if (auto* H = dynamic_cast<IDxfErrorHandler*>(&Visitor)) H->ReportError(Item->ClassName(), E);
    }
  }
}

void TDxf1Point::AssignTo(TPersistent* Dest) const {
  TDxfEntity::AssignTo(Dest);
  if (auto* D = dynamic_cast<TDxf1Point*>(Dest)) D->Point = Point;
}

void TDxf1Point::SetGroup(Integer Code, std::string_view Value) {
  switch (Code) {
    case 10: Point.x = ScaledReal(Value); break;
    case 20: Point.y = ScaledReal(Value); break;
    case 30: Point.z = ScaledReal(Value); break;
    default: TDxfEntity::SetGroup(Code, Value);
  }
}

std::string TDxf1Point::GetGroup(Integer Code) {
  switch (Code) {
    case 10: return DxfRealToStr(Point.x);
    case 20: return DxfRealToStr(Point.y);
    case 30: return DxfRealToStr(Point.z);
    default: return TDxfEntity::GetGroup(Code);
  }
}

void TDxf2Point::AssignTo(TPersistent* Dest) const {
  TDxf1Point::AssignTo(Dest);
  if (auto* D = dynamic_cast<TDxf2Point*>(Dest)) D->Point2 = Point2;
}

void TDxf2Point::SetGroup(Integer Code, std::string_view Value) {
  switch (Code) {
    case 11: Point2.x = ScaledReal(Value); break;
    case 21: Point2.y = ScaledReal(Value); break;
    case 31: Point2.z = ScaledReal(Value); break;
    default: TDxf1Point::SetGroup(Code, Value);
  }
}

std::string TDxf2Point::GetGroup(Integer Code) {
  switch (Code) {
    case 11: return DxfRealToStr(Point2.x);
    case 21: return DxfRealToStr(Point2.y);
    case 31: return DxfRealToStr(Point2.z);
    default: return TDxf1Point::GetGroup(Code);
  }
}

std::string TDxfLine::GetGroup(Integer Code) {
  return Code == 0 ? "LINE" : TDxf2Point::GetGroup(Code);
}

void TDxfLine::WriteTo(TDxfFile& File) {
  WriteHead(File);
  WriteGroups(File, {39, 10, 20, 30, 11, 21, 31, 210, 220, 230});
}

void TDxfLine::Accept(IDxfVisitor& Visitor) {
  if (auto* V = dynamic_cast<IDxfLineVisitor*>(&Visitor)) V->Visit(*this);
}

void TDxfBlock::AssignTo(TPersistent* Dest) const {
  TDxf1Point::AssignTo(Dest);
  auto* D = dynamic_cast<TDxfBlock*>(Dest);
  // Assigning a block to itself must stop here, because the Clear below would destroy the entities
  // that are to be copied.
  if (!D || D == this) return;
  D->Name = Name;
  D->Entities.Clear();
  for (Integer I = 0; I < Entities.Count(); ++I) {
    const TDxfItem* Item = Entities.Items(I);
    // The copy is deep: NewItem supplies an empty item to match the source and Assign fills it, so
    // neither block depends on the lifetime of the other's entities.
    std::unique_ptr<TDxfItem> Copy = Item->NewItem();
    Copy->Assign(Item);
    D->Entities.Add(std::move(Copy));
  }
}

void TDxfBlock::SetGroup(Integer Code, std::string_view Value) {
  if (Code == 2)
    Name = Trim(std::string(Value));
  else
    TDxf1Point::SetGroup(Code, Value);
}

std::string TDxfBlock::GetGroup(Integer Code) {
  switch (Code) {
    case 0: return "BLOCK";
    case 2:
    case 3: return Name;
    default: return TDxf1Point::GetGroup(Code);
  }
}

// The base call reads the block's own groups and stops at the first entity's code 0, which
// ReadEntities takes up without reading on. ENDBLK is left as the current group, and the caller
// skips it.
void TDxfBlock::CreateFromFile(TDxfFile& File) {
  TDxf1Point::CreateFromFile(File);
  File.ReadEntities(Entities, "ENDBLK");
}

// The entities stand between the block's own groups and ENDBLK, the same nesting that
// CreateFromFile expects.
void TDxfBlock::WriteTo(TDxfFile& File) {
  WriteHead(File);
  File.WriteItemGroup(*this, 100, "AcDbBlockBegin");
  WriteGroups(File, {2, 70, 71, 10, 20, 30, 3});
  for (Integer I = 0; I < Entities.Count(); ++I) File.WriteRecord(*Entities.Items(I));
  File.WriteGroup(0, "ENDBLK");
}

void TDxfCircularCurve::AssignTo(TPersistent* Dest) const {
  TDxf1Point::AssignTo(Dest);
  if (auto* D = dynamic_cast<TDxfCircularCurve*>(Dest)) D->Radius = Radius;
}

void TDxfCircularCurve::SetGroup(Integer Code, std::string_view Value) {
  if (Code == 40)
    Radius = ScaledReal(Value);
  else
    TDxf1Point::SetGroup(Code, Value);
}

std::string TDxfCircularCurve::GetGroup(Integer Code) {
  return Code == 40 ? DxfRealToStr(Radius) : TDxf1Point::GetGroup(Code);
}

std::string TDxfCircle::GetGroup(Integer Code) {
  return Code == 0 ? "CIRCLE" : TDxfCircularCurve::GetGroup(Code);
}

void TDxfCircle::WriteTo(TDxfFile& File) {
  WriteHead(File);
  WriteGroups(File, {39, 10, 20, 30, 40, 210, 220, 230});
}

void TDxfCircle::Accept(IDxfVisitor& Visitor) {
  if (auto* V = dynamic_cast<IDxfCircleVisitor*>(&Visitor)) V->Visit(*this);
}

void TDxfArc::AssignTo(TPersistent* Dest) const {
  TDxfCircularCurve::AssignTo(Dest);
  if (auto* D = dynamic_cast<TDxfArc*>(Dest)) {
    D->FStartAngle = FStartAngle;
    D->FSweep = FSweep;
  }
}

// Brings any finite angle into the range from 0 up to but not including 2pi: 370 degrees become 10
// and -90 become 270. The sweep is left alone, so a new start angle turns the arc as a whole.
void TDxfArc::SetStartAngle(Extended Radians) {
  Extended A = std::fmod(Radians, Pi2);
  if (A < 0) A += Pi2;
  // fmod of a tiny negative angle plus 2pi rounds to 2pi itself.
  if (A >= Pi2) A = 0;
  FStartAngle = A;
}

// An arc runs counter-clockwise from its start, so a negative sweep means that the end lies beyond
// the zero direction. From 350 to 10 degrees the difference is -340, and one full turn makes it
// 20.
void TDxfArc::SetSweep(Extended Radians) { FSweep = Radians < 0 ? Radians + Pi2 : Radians; }

// The result may exceed a full turn: for a start of 350 and a sweep of 20 degrees it is 370, not
// 10, so the end never lies before the start.
Extended TDxfArc::EndAngle() const {
  Extended E = FStartAngle + FSweep;
  // A sweep read from a file is at least -2pi, so this ends at once; the
  // bound keeps a non-finite value from looping.
  for (int I = 0; I < 4 && E < FStartAngle; ++I) E += Pi2;
  return E;
}

// The angle is stored as a sweep from the present start angle, so the start has to be set first.
// In a record that means group 50 before group 51.
void TDxfArc::SetEndAngle(Extended Radians) { SetSweep(Radians - FStartAngle); }

TVektor TDxfArc::StartPoint() const { return AddPolar(Point, Radius, FStartAngle); }

// Derives radius and start angle from the distance and direction seen from Point, so the centre
// must already be set. The sweep keeps its value.
void TDxfArc::SetStartPoint(const TVektor& P) {
  Radius = Abstand(Point, P);
  SetStartAngle(GetAngle(Point, P));
}

void TDxfArc::SetGroup(Integer Code, std::string_view Value) {
  switch (Code) {
    case 50: SetStartAngle(Real(Value) * GradPi); break;
    // The file gives angles in degrees, the fields hold radians; GetGroup converts back.
    case 51: SetEndAngle(Real(Value) * GradPi); break;
    default: TDxfCircularCurve::SetGroup(Code, Value);
  }
}

std::string TDxfArc::GetGroup(Integer Code) {
  switch (Code) {
    case 0: return "ARC";
    case 50: return DxfRealToStr(FStartAngle * PiGrad);
    case 51: return DxfRealToStr(EndAngle() * PiGrad);
    default: return TDxfCircularCurve::GetGroup(Code);
  }
}

void TDxfArc::WriteTo(TDxfFile& File) {
  WriteHead(File);
  WriteGroups(File, {39, 10, 20, 30, 40, 50, 51, 210, 220, 230});
}

void TDxfArc::Accept(IDxfVisitor& Visitor) {
  if (auto* V = dynamic_cast<IDxfArcVisitor*>(&Visitor)) V->Visit(*this);
}

void TDxfInsert::AssignTo(TPersistent* Dest) const {
  TDxf1Point::AssignTo(Dest);
  auto* D = dynamic_cast<TDxfInsert*>(Dest);
  if (!D) return;
  D->BlockName = BlockName;
  D->ScaleX = ScaleX;
  D->ScaleY = ScaleY;
  D->ScaleZ = ScaleZ;
  D->Rotation = Rotation;
  D->ColumnCount = ColumnCount;
  D->RowCount = RowCount;
  D->ColumnSpacing = ColumnSpacing;
  D->RowSpacing = RowSpacing;
}

void TDxfInsert::SetGroup(Integer Code, std::string_view Value) {
  switch (Code) {
    case 2: BlockName = Trim(std::string(Value)); break;
    case 41: ScaleX = Real(Value); break;
    case 42: ScaleY = Real(Value); break;
    case 43: ScaleZ = Real(Value); break;
    case 44: ColumnSpacing = ScaledReal(Value); break;
    case 45: RowSpacing = ScaledReal(Value); break;
    // The rotation stays in degrees here, unlike an arc's angles; TDxfScale::Transform converts it
    // when it is used.
    case 50: Rotation = Real(Value); break;
    case 70:
      // In an INSERT the groups 70 and 71 are the counts of the array. They are also passed down,
      // so the general flags 0 and 1 hold the same numbers.
      ColumnCount = DxfInt(Value);
      TDxf1Point::SetGroup(Code, Value);
      break;
    case 71:
      RowCount = DxfInt(Value);
      TDxf1Point::SetGroup(Code, Value);
      break;
    default: TDxf1Point::SetGroup(Code, Value);
  }
}

std::string TDxfInsert::GetGroup(Integer Code) {
  switch (Code) {
    case 0: return "INSERT";
    case 2: return BlockName;
    case 41: return DxfRealToStr(ScaleX);
    case 42: return DxfRealToStr(ScaleY);
    case 43: return DxfRealToStr(ScaleZ);
    case 44: return DxfRealToStr(ColumnSpacing);
    case 45: return DxfRealToStr(RowSpacing);
    case 50: return DxfRealToStr(Rotation);
    case 70: return IntToStr(ColumnCount);
    case 71: return IntToStr(RowCount);
    default: return TDxf1Point::GetGroup(Code);
  }
}

void TDxfInsert::WriteTo(TDxfFile& File) {
  WriteHead(File);
  File.WriteItemGroup(*this, 100, "AcDbBlockReference");
  WriteGroups(File, {2, 10, 20, 30, 41, 42, 43, 50, 210, 220, 230});
}

void TDxfInsert::Accept(IDxfVisitor& Visitor) {
  if (auto* V = dynamic_cast<IDxfInsertVisitor*>(&Visitor)) V->Visit(*this);
}

void TDxfPoint::AssignTo(TPersistent* Dest) const {
  TDxf1Point::AssignTo(Dest);
  if (auto* D = dynamic_cast<TDxfPoint*>(Dest)) D->Angle = Angle;
}

void TDxfPoint::SetGroup(Integer Code, std::string_view Value) {
  if (Code == 50)
    Angle = Real(Value);
  else
    TDxf1Point::SetGroup(Code, Value);
}

std::string TDxfPoint::GetGroup(Integer Code) {
  switch (Code) {
    case 0: return "POINT";
    case 50: return DxfRealToStr(Angle);
    default: return TDxf1Point::GetGroup(Code);
  }
}

void TDxfPoint::WriteTo(TDxfFile& File) {
  WriteHead(File);
  WriteGroups(File, {39, 10, 20, 30, 210, 220, 230, 50});
}

void TDxfVertex::AssignTo(TPersistent* Dest) const {
  TDxf1Point::AssignTo(Dest);
  if (auto* D = dynamic_cast<TDxfVertex*>(Dest)) D->Bulge = Bulge;
}

void TDxfVertex::SetGroup(Integer Code, std::string_view Value) {
  if (Code == 42)
    Bulge = Real(Value);
  else
    TDxf1Point::SetGroup(Code, Value);
}

std::string TDxfVertex::GetGroup(Integer Code) {
  switch (Code) {
    case 0: return "VERTEX";
    case 42: return DxfRealToStr(Bulge);
    default: return TDxf1Point::GetGroup(Code);
  }
}

void TDxfVertex::WriteTo(TDxfFile& File) {
  WriteHead(File);
  WriteGroups(File, {10, 20, 30, 42, 70});
}

void TDxfVertex::Accept(IDxfVisitor& Visitor) {
  if (auto* V = dynamic_cast<IDxfVertexVisitor*>(&Visitor)) V->Visit(*this);
}

void TDxfText::AssignTo(TPersistent* Dest) const {
  TDxf1Point::AssignTo(Dest);
  if (auto* D = dynamic_cast<TDxfText*>(Dest)) D->Text = Text;
}

void TDxfText::SetGroup(Integer Code, std::string_view Value) {
  if (Code == 1)
    Text = Trim(std::string(Value));
  else
    TDxf1Point::SetGroup(Code, Value);
}

std::string TDxfText::GetGroup(Integer Code) {
  switch (Code) {
    case 0: return "TEXT";
    case 1: return Text;
    default: return TDxf1Point::GetGroup(Code);
  }
}

void TDxfText::Accept(IDxfVisitor& Visitor) {
  if (auto* V = dynamic_cast<IDxfTextVisitor*>(&Visitor)) V->Visit(*this);
}

// --------------------------------------------------------------------- curves

void TDxfCurve::AssignTo(TPersistent* Dest) const {
  TDxf1Point::AssignTo(Dest);
  auto* D = dynamic_cast<TDxfCurve*>(Dest);
  // The test for self-assignment protects the vertices, which are cleared below before they are
  // copied.
  if (!D || D == this) return;
  D->Elevation = Elevation;
  D->StartWidth = StartWidth;
  D->EndWidth = EndWidth;
  D->Vertices.clear();
  for (const auto& V : Vertices) {
    auto Copy = std::make_unique<TDxfVertex>();
    Copy->Assign(V.get());
    D->Vertices.push_back(std::move(Copy));
  }
}

void TDxfCurve::AddVertex(std::unique_ptr<TDxfVertex> V) {
  if (V) Vertices.push_back(std::move(V));
}

// Breaks the curve into separate lines and arcs, or returns null if no segment is left. The pieces
// are new items owned by the result, and the curve itself stays unchanged.
std::unique_ptr<TDxfItemList> TDxfCurve::Explode() const {
  auto Result = std::make_unique<TDxfItemList>();
  const std::size_t N = Vertices.size();
  // Four vertices give three segments when open and four when closed; in the latter case the index
  // below wraps from the last vertex to the first. A single vertex has no segment.
  const std::size_t Segments = N < 2 ? 0 : (IsClosed() ? N : N - 1);
  // The elevation is held apart from the vertices and is added along the extrusion while the
  // points are still in the entity system.
  auto Raised = [this](TVektor P) {
    P.z += Elevation;
    return P;
  };
  for (std::size_t I = 0; I < Segments; ++I) {
    const TDxfVertex& A = *Vertices[I];
    const TDxfVertex& B = *Vertices[(I + 1) % N];
    // Two vertices on the same spot have no direction between them, so the segment is dropped
    // together with its bulge. Height is not compared here.
    if (std::fabs(A.Point.x - B.Point.x) <= Tolerance && std::fabs(A.Point.y - B.Point.y) <= Tolerance)
      continue;
    std::unique_ptr<TDxfItem> Piece;
    TVektor Centre;
    Extended R = 0;
    // The bulge is the tangent of a quarter of the enclosed angle: 1 gives 4 * 45 = 180 degrees, a
    // half circle, and about 0.4142 gives 90 degrees. Its sign is the sense of rotation. If no
    // centre is found, the segment becomes a line.
    const Extended Angle = 4 * std::atan(A.Bulge);
    if (A.Bulge != 0 && BogenMittelpunkt(A.Point, B.Point, Angle, Centre, R)) {
      auto Arc = std::make_unique<TDxfArc>();
      // The centre goes in before SetStartPoint, which measures radius and angle from it. The arc
      // stays in the entity system, as its Extrusion is set below.
      Arc->Point = Raised(Centre);
      // Arcs only run counter-clockwise. A negative bulge means clockwise from A to B, which is
      // the same curve as counter-clockwise from B to A, hence the swapped start and the positive
      // sweep.
      Arc->SetStartPoint(Raised(A.Bulge > 0 ? A.Point : B.Point));
      Arc->SetSweep(std::fabs(Angle));
      Piece = std::move(Arc);
    } else {
      auto Line = std::make_unique<TDxfLine>();
      // The ends of a line are world coordinates, whatever its extrusion, so they are converted
      // here while an arc's points are not.
      Line->Point = DxfOcsToWcs(Raised(A.Point), Extrusion);
      Line->Point2 = DxfOcsToWcs(Raised(B.Point), Extrusion);
      Piece = std::move(Line);
    }
    Piece->Color = Color;
    Piece->Extrusion = Extrusion;
    Piece->Flags = Flags;
    Piece->Thickness = Thickness;
    Piece->Layer = Layer;
    Piece->LineType = LineType;
    Result->Add(std::move(Piece));
  }
  if (Result->Count() == 0) return nullptr;
  return Result;
}

void TDxfCurve::AcceptVertices(IDxfVisitor& Visitor) {
  for (const auto& V : Vertices) V->Accept(Visitor);
}

// The vertices read their own numbers and keep their own marks, so one bad vertex must count
// against the whole curve.
bool TDxfCurve::NotFinite() const {
  return TDxf1Point::NotFinite() ||
         std::any_of(Vertices.begin(), Vertices.end(), [](const auto& V) { return V->NotFinite(); });
}

void TDxfCurve::SetGroup(Integer Code, std::string_view Value) {
  switch (Code) {
    case 40: StartWidth = ScaledDouble(Value); break;
    case 41: EndWidth = ScaledDouble(Value); break;
    // Group 43 gives one constant width, which stands for both ends.
    case 43: StartWidth = EndWidth = ScaledDouble(Value); break;
    default: TDxf1Point::SetGroup(Code, Value);
  }
}

std::string TDxfCurve::GetGroup(Integer Code) {
  // The count is taken from the vertices present, so it cannot disagree with those written after
  // it.
  return Code == 90 ? IntToStr(VertexCount()) : TDxf1Point::GetGroup(Code);
}

void TDxfCurve::Accept(IDxfVisitor& Visitor) {
  if (auto* V = dynamic_cast<IDxfCurveVisitor*>(&Visitor)) V->Visit(*this);
}

// Group 30 of a POLYLINE is its elevation. It is passed on as well, so Point.z receives the same
// height until the first vertex replaces Point.
void TDxfPolyline::SetGroup(Integer Code, std::string_view Value) {
  if (Code == 30) Elevation = ScaledDouble(Value);
  TDxfCurve::SetGroup(Code, Value);
}

std::string TDxfPolyline::GetGroup(Integer Code) {
  switch (Code) {
    case 0: return "POLYLINE";
    case 30: return DxfRealToStr(Elevation);
    default: return TDxfCurve::GetGroup(Code);
  }
}

// The vertices follow as records of their own and end with SEQEND. Reading a vertex stops at the
// next code 0, which the loop tests again, and other records in between are skipped.
void TDxfPolyline::CreateFromFile(TDxfFile& File) {
  TDxfCurve::CreateFromFile(File);
  while (!(File.LastCode() == 0 && File.LastValue() == "SEQEND")) {
    if (File.LastCode() == 0 && File.LastValue() == "VERTEX") {
      auto V = std::make_unique<TDxfVertex>();
      V->CreateFromFile(File);
      // The curve's reference point becomes the first vertex, in place of the point in the
      // polyline's own record.
      if (Vertices.empty()) Point = V->Point;
      AddVertex(std::move(V));
    } else {
      File.SkipTo(0);
    }
  }
}

void TDxfPolyline::WriteTo(TDxfFile& File) {
  WriteHead(File);
  File.WriteItemGroup(*this, 66, "1");
  WriteGroups(File, {10, 20, 30, 39, 70, 75, 210, 220, 230});
  for (const auto& V : Vertices) File.WriteRecord(*V);
  File.WriteGroup(0, "SEQEND");
}

// A visitor that knows this kind of polyline gets it as such; for others it passes as a general
// curve. TDxfLwPolyline follows the same pattern.
void TDxfPolyline::Accept(IDxfVisitor& Visitor) {
  if (auto* V = dynamic_cast<IDxfPolylineVisitor*>(&Visitor))
    V->Visit(*this);
  else
    TDxfCurve::Accept(Visitor);
}

// The vertices have no records of their own here: group 10 opens a new one, and the groups 20 and
// 42 after it belong to it. The sequence 10, 20, 42, 10, 20 thus makes two vertices, with the
// bulge on the first.
void TDxfLwPolyline::SetGroup(Integer Code, std::string_view Value) {
  switch (Code) {
    case 10: {
      auto V = std::make_unique<TDxfVertex>();
      // The plain pointer outlives the handover, because the vertex is held by a unique_ptr and
      // growth of the list moves only the owners.
      FFilling = V.get();
      AddVertex(std::move(V));
      ++FCount;
      FFilling->SetGroup(Code, Value);
      // The first vertex also supplies the curve's own reference point. Later vertices must not
      // reach it.
      if (FCount == 1) TDxfCurve::SetGroup(Code, Value);
      break;
    }
    case 20:
    case 40:
    case 41:
    case 42:
      // Before the first group 10 there is no vertex to fill, so these codes go to the curve
      // itself. That is also how widths standing ahead of the vertices are picked up.
      if (FFilling) {
        FFilling->SetGroup(Code, Value);
        if (FCount == 1) TDxfCurve::SetGroup(Code, Value);
      } else {
        TDxfCurve::SetGroup(Code, Value);
      }
      break;
    case 38: Elevation = ScaledDouble(Value); break;
    default: TDxfCurve::SetGroup(Code, Value);
  }
}

std::string TDxfLwPolyline::GetGroup(Integer Code) {
  switch (Code) {
    case 0: return "LWPOLYLINE";
    case 38: return DxfRealToStr(Elevation);
    default: return TDxfCurve::GetGroup(Code);
  }
}

void TDxfLwPolyline::WriteTo(TDxfFile& File) {
  WriteHead(File);
  File.WriteItemGroup(*this, 100, "AcDbPolyline");
  WriteGroups(File, {90, 70, 38, 39});
  for (const auto& V : Vertices)
    for (Integer Code : {10, 20, 42}) File.WriteItemGroup(*V, Code);
  // The extrusion comes after the vertices, which is harmless for reading because its codes do not
  // depend on the vertex being filled.
  WriteGroups(File, {210, 220, 230});
}

void TDxfLwPolyline::Accept(IDxfVisitor& Visitor) {
  if (auto* V = dynamic_cast<IDxfLwPolylineVisitor*>(&Visitor))
    V->Visit(*this);
  else
    TDxfCurve::Accept(Visitor);
}

// Resolves 256 through the item's layer, provided there is a file and it knows the layer;
// otherwise 256 is returned unresolved. The layer's number is passed on as stored, sign included.
// A colour of 0 on the item becomes 7.
Integer DxfEntityColor(const TDxfFile* File, const TDxfItem& Item) {
  if (Item.Color == 256 && File) {
    const TDxfLayer* L = File->FindLayer(Item.Layer);
    return L ? L->Color : 256;
  }
  return Item.Color == 0 ? 7 : Item.Color;
}

// ---------------------------------------------------------------------- file

TDxfFile::TDxfFile() { Clear(); }

TDxfFile::~TDxfFile() = default;

// Layer "0" is created anew, so that entities without a layer of their own find one even if the
// file has no table. FDefaultLayer marks it as not coming from the file.
void TDxfFile::Clear() {
  for (TDxfSymbolTable& T : Tables) T.Clear();
  Entities.Clear();
  FDefaultLayer = Layers().Add("0", std::make_unique<TDxfLayer>());
}

void TDxfFile::AddEntity(std::unique_ptr<TDxfItem> Item) {
  // Blocks go through AddBlock; anything else here is a programming error.
  if (dynamic_cast<TDxfBlock*>(Item.get())) throw EAssertionFailed("AddEntity given a TDxfBlock");
  Entities.Add(std::move(Item));
}

void TDxfFile::AddBlock(std::unique_ptr<TDxfBlock> Block) {
  if (!Block) return;
  // The name is copied first: within one call, the block could be moved away before Block->Name is
  // evaluated.
  const std::string Name = Block->Name;
  Blocks().Add(Name, std::move(Block));
}

TDxfBlock* TDxfFile::FindBlock(const std::string& Name) const {
  return dynamic_cast<TDxfBlock*>(Blocks().Find(Name));
}

TDxfLayer* TDxfFile::FindLayer(const std::string& Name) const {
  return dynamic_cast<TDxfLayer*>(Layers().Find(Name));
}

void TDxfFile::AddFileLayer(std::unique_ptr<TDxfLayer> Layer) {
  // The file's own layer of the default's name takes the default's place;
  // otherwise the default would be found first and the file's colour lost.
  const std::string Name = Layer->Name;
  // Comparing the pointer, not just the name, makes sure that only the built-in layer is replaced.
  // A second layer "0" in the same file is added behind the first and changes nothing.
  if (FDefaultLayer && Layers().Find(Name) == FDefaultLayer) {
    Layers().Replace(FDefaultLayer, Name, std::move(Layer));
    // Replace has destroyed the default layer, so the pointer must not be kept.
    FDefaultLayer = nullptr;
  } else {
    Layers().Add(Name, std::move(Layer));
  }
}

// ------------------------------------------------------------------ reading

Integer TDxfFile::ReadGroup() {
  // Lines are views into the file's text; nothing is copied per group.
  auto NextLine = [this](std::string_view& Line) {
    if (!DxfNextLine(std::string_view(FData), FPos, Line)) return false;
    ++FLine;
    return true;
  };
  for (;;) {
    std::string_view CodeLine;
    Integer Code = -1;
    bool Complete = NextLine(CodeLine);
    if (Complete && !DxfTryDecimal(CodeLine, Code)) {
      // Not a number: no value line belongs to it.
      FLastCode = -1;
      FLastValue = {};
      return FLastCode;
    }
    // A negative code gets no value line either, and its value stays empty.
    std::string_view Value;
    if (Complete && Code >= 0) Complete = NextLine(Value);
    if (!Complete) {
      FLastCode = -1;
      FLastValue = {};
      // Set before the throw too. FBetweenSections decides which case applies, so NextSection has
      // to switch it on and off around its search.
      FEof = true;
      if (FBetweenSections) return FLastCode;
      throw EDxfException("DXF file ends inside " + FInside + " (line " + IntToStr(FLine) + ")");
    }
    if (Code == 999) continue;
    FLastCode = Code;
    FLastValue = Value;
    return FLastCode;
  }
}

// Reads at least one group, so a call made while code 0 is current moves on to the next record.
// Without a keyword any value will do. No test for the end is needed, because ReadGroup throws
// there.
void TDxfFile::SkipTo(Integer Code, const char* Keyword) {
  do ReadGroup();
  while (FLastCode != Code || (Keyword && FLastValue != Keyword));
}

std::string TDxfFile::NextSection() {
  // The end of the file after a complete section ends the file, with or
  // without its EOF group.
  FBetweenSections = true;
  // Passes over whatever is left up to the next record start. The test of FEof is needed because
  // between sections ReadGroup reports the end instead of throwing.
  do ReadGroup();
  while (FLastCode != 0 && !FEof);
  FBetweenSections = false;
  if (FEof) return "EOF";
  // Anything other than SECTION followed by a name in group 2 counts as the end of the drawing, so
  // stray records between sections stop the reading there.
  if (FLastValue == "SECTION") {
    FInside = "a section";
    ReadGroup();
    if (FLastCode == 2) {
      FInside.assign("section ").append(FLastValue);
      return std::string(FLastValue);
    }
  }
  return "EOF";
}

// Var is kept across the groups because a header variable is spread over several of them: its name
// comes first, its values follow.
void TDxfFile::ReadHeader() {
  std::string Var;
  for (;;) {
    ReadGroup();
    if (FLastCode == 0 || FLastValue == "ENDSEC") return;
    DxfHeaderGroup(Var, FLastCode, std::string(FLastValue),
                   [](const std::string& T) { return DxfReal(T); }, ExtMin, ExtMax);
  }
}

void TDxfFile::ReadTables() {
  // FInside names the place for the message about a file that ends too early. It is overwritten
  // further in, so a copy is needed to restore it.
  const std::string Section = FInside;
  ReadGroup();
  while (!(FLastCode == 0 && FLastValue == "ENDSEC")) {
    if (FLastCode == 0 && FLastValue == "TABLE") {
      TDxfNamed Table;
      FInside = "a table";
      // Reading the table's head stops at its first record or at ENDTAB, which the branches below
      // pick up as the current group.
      Table.CreateFromFile(*this);
      FInside = "table " + Table.Name;
      if (Table.Name != "LAYER") {
        // An empty table already stands on its ENDTAB; skipping again would run on to the end of
        // the next table and swallow that one.
        if (FLastValue != "ENDTAB") SkipTo(0, "ENDTAB");
      } else {
        while (FLastValue != "ENDTAB") {
          if (FLastValue == "LAYER") {
            auto L = std::make_unique<TDxfLayer>();
            L->CreateFromFile(*this);
            AddFileLayer(std::move(L));
          } else {
            SkipTo(0);
          }
        }
      }
      FInside = Section;
      ReadGroup();
    } else if (FLastCode == 0) {
      // A stray record between the tables.
      SkipTo(0);
    }
    // The loop decides by records, so groups left over after ENDTAB are passed over before the
    // next test.
    if (FLastCode != 0) SkipTo(0);
  }
}

void TDxfFile::ReadBlocks() {
  const std::string Section = FInside;
  ReadGroup();
  while (!(FLastCode == 0 && FLastValue == "ENDSEC")) {
    if (FLastCode == 0 && FLastValue == "BLOCK") {
      auto B = std::make_unique<TDxfBlock>();
      FInside = "a block";
      B->CreateFromFile(*this);
      AddBlock(std::move(B));
      FInside = Section;
    } else {
      // This also takes care of the ENDBLK that a finished block leaves as the current group,
      // along with the groups belonging to it.
      SkipTo(0);
    }
    if (FLastCode != 0) SkipTo(0);
  }
}

void TDxfFile::ReadEntities(TDxfItemList& List, const std::string& EndKeyword) {
  const std::string Outer = FInside;
  // Starts with the group that is already current. In a block this is the first entity; in the
  // ENTITIES section it is still the section's name, which has another code and is skipped by the
  // last branch.
  while (!(FLastCode == 0 && FLastValue == EndKeyword)) {
    std::unique_ptr<TDxfItem> Item;
    if (FLastCode == 0) {
      const std::string_view V = FLastValue;
      if (V == "LINE" || V == "3DLINE")
        Item = std::make_unique<TDxfLine>();
      else if (V == "POINT")
        Item = std::make_unique<TDxfPoint>();
      else if (V == "CIRCLE")
        Item = std::make_unique<TDxfCircle>();
      else if (V == "ARC")
        Item = std::make_unique<TDxfArc>();
      else if (V == "POLYLINE")
        Item = std::make_unique<TDxfPolyline>();
      else if (V == "LWPOLYLINE")
        Item = std::make_unique<TDxfLwPolyline>();
      else if (V == "TEXT")
        Item = std::make_unique<TDxfText>();
      else if (V == "INSERT")
        Item = std::make_unique<TDxfInsert>();
    }
    if (Item) {
      // The name has to be taken now, because CreateFromFile moves FLastValue on to the next
      // record.
      FInside.assign("entity ").append(FLastValue);
      Item->CreateFromFile(*this);
      List.Add(std::move(Item));
      FInside = Outer;
    } else if (FLastCode == 0 && FLastValue == "ATTRIB") {
      FInside = "the attributes of an INSERT";
      // Attributes follow their INSERT as records of their own and close with SEQEND, so they are
      // skipped in one go.
      SkipTo(0, "SEQEND");
      FInside = Outer;
    } else {
      SkipTo(0);
    }
    if (FLastCode != 0) SkipTo(0);
  }
}

// Returns false only if the file does not exist; other failures are thrown. The text is read in
// full before the old content is touched, so a file that cannot be opened or read leaves the
// present drawing in place.
bool TDxfFile::LoadFromFile(const std::string& FileName) {
  const std::string Name = WithDefaultExt(FileName, ".DXF");
  if (!FileExists(Name)) return false;
  std::string Text;
  switch (DxfReadWholeFile(ResolvePath(Name), Text)) {
    case TDxfFileRead::CannotOpen: throw EDxfException("DXF file cannot be opened: " + NameAsText(Name));
    case TDxfFileRead::CannotRead: throw EDxfException("DXF file cannot be read: " + NameAsText(Name));
    case TDxfFileRead::Done: break;
  }
  Clear();
  FFileName = Name;
  FData = std::move(Text);
  FPos = 0;
  FLine = 0;
  FLastCode = -1;
  FLastValue = {};
  FEof = false;
  FInside = "the file";
  // Entities take about a hundred bytes of text or more each.
  Entities.Reserve(FData.size() / 128);
  // Has to run on every way out. FLastValue is a view into FData and must be dropped before the
  // text is released.
  auto Done = [this] {
    FLastValue = {};
    FData.clear();
    FData.shrink_to_fit();
    FBetweenSections = false;
    Entities.ShrinkToFit();
  };
  try {
    std::string S = NextSection();
    // An empty file, a text or random bytes hold no section: they are no
    // drawing, and reading them as an empty one would replace the open
    // document by an empty panel.
    if (S == "EOF")
      throw EDxfFileError("DXF file \"" + NameAsText(Name) + "\": no SECTION in the file, it is no DXF drawing");
    for (; S != "EOF"; S = NextSection()) {
      if (S == "HEADER")
        ReadHeader();
      else if (S == "BLOCKS")
        ReadBlocks();
      else if (S == "TABLES")
        ReadTables();
      else if (S == "ENTITIES")
        ReadEntities(Entities, "ENDSEC");
      else
        SkipTo(0, "ENDSEC");
    }
  } catch (const EDxfFileError&) {
    // This message already names the file and goes on unchanged, with its type kept; the general
    // handler below adds the name and turns the error into an EDxfException.
    Done();
    throw;
  } catch (const Exception& E) {
    Done();
    throw EDxfException(E.Message() + ": " + NameAsText(Name));
  } catch (...) {
    Done();
    throw;
  }
  Done();
  return true;
}

// ------------------------------------------------------------------ writing

void TDxfFile::WriteGroup(Integer Code, const std::string& Value) {
  // FOut is set only while SaveToFile is running; at other times writing has no effect.
  if (!FOut) return;
  *FOut += DxfCodeText(Code);
  *FOut += "\r\n";
  // A line break inside a value would split the group and spoil the file.
  for (char Ch : Value) *FOut += (Ch == '\r' || Ch == '\n') ? ' ' : Ch;
  *FOut += "\r\n";
}

// A given value takes precedence, and a blank one means that the item is asked. If the text is
// still blank, the whole group is left out, since a code without content would carry nothing.
void TDxfFile::WriteItemGroup(TDxfItem& Item, Integer Code, const std::string& Value) {
  std::string Text = Trim(Value).empty() ? Item.GetGroup(Code) : Value;
  if (!Trim(Text).empty()) WriteGroup(Code, Text);
}

void TDxfFile::WriteRecord(TDxfItem& Item) {
  // An item without a record name (a bare curve) has no DXF form; its groups
  // alone would corrupt the record before it.
  if (Trim(Item.GetGroup(0)).empty()) return;
  Item.WriteTo(*this);
}

void TDxfFile::SaveToFile(const std::string& FileName) {
  const std::string Name = WithDefaultExt(FileName, ".DXF");
  std::string Out;
  // FOut points at a local string, so it is reset on each way out before that string is gone or
  // moved.
  FOut = &Out;
  try {
    WriteGroup(0, "SECTION");
    WriteGroup(2, "HEADER");
    WriteGroup(0, "ENDSEC");
    WriteGroup(0, "SECTION");
    WriteGroup(2, "BLOCKS");
    for (Integer I = 0; I < Blocks().Count(); ++I) WriteRecord(*Blocks().Items(I));
    WriteGroup(0, "ENDSEC");
    WriteGroup(0, "SECTION");
    WriteGroup(2, "ENTITIES");
    for (Integer I = 0; I < Entities.Count(); ++I) WriteRecord(*Entities.Items(I));
    WriteGroup(0, "ENDSEC");
    WriteGroup(0, "EOF");
  } catch (const Exception& E) {
    FOut = nullptr;
    throw EDxfException(E.Message() + ": " + NameAsText(Name));
  } catch (...) {
    FOut = nullptr;
    throw;
  }
  FOut = nullptr;
  // The whole file at once, so a failed write keeps the old one; the
  // writer's message names the file.
  TMemoryStream S(std::move(Out));
  try {
    S.SaveToFile(ResolvePath(Name));
  } catch (const Exception& E) {
    throw EDxfException(E.Message());
  }
}

// ------------------------------------------------------ coordinate systems

void DxfArbitraryX(const TVektor& N, TVektor& Ax, TVektor& Ay) {
  constexpr Extended Limit = 1.0L / 64;
  if (std::fabs(N.x) < Limit && std::fabs(N.y) < Limit)
    Ax = VektorNormalize(VektorProdukt(TVektor{0, 1, 0}, N));
  else
    Ax = VektorNormalize(VektorProdukt(TVektor{0, 0, 1}, N));
  Ay = VektorNormalize(VektorProdukt(N, Ax));
}

// Takes the coordinates as multiples of the axes Ax, Ay and N. With N = (0, 0, -1) the point (5,
// 3, 2) becomes (-5, 3, -2).
TVektor DxfOcsToWcs(const TVektor& P, const TVektor& N) {
  if (IsUnitZ(N)) return P;
  TVektor Ax, Ay;
  DxfArbitraryX(N, Ax, Ay);
  return MatrixVektorProdukt(Ax, Ay, N, P);
}

TVektor DxfWcsToOcs(const TVektor& P, const TVektor& N) {
  if (IsUnitZ(N)) return P;
  TVektor Ax, Ay;
  DxfArbitraryX(N, Ax, Ay);
  // Rows of the adjugate of the matrix with columns Ax, Ay, N: the inverse
  // for a unit N, whose determinant is 1.
  return TVektor{SkalarProdukt3D(P, VektorProdukt(Ay, N)), SkalarProdukt3D(P, VektorProdukt(N, Ax)),
                 SkalarProdukt3D(P, VektorProdukt(Ax, Ay))};
}

TVektor DxfFaceExtrusion(Integer Face) { return GetSideVektor(Face); }

// --------------------------------------------------------------- rectangles

bool TPolylineRect::LoadFromCurve(const TDxfCurve& Curve, bool ALongSideFirst) {
  LongSideFirst = ALongSideFirst;
  const Integer N = Curve.VertexCount();
  // Five vertices are taken if the last repeats the first within 0.001, whether or not the curve
  // is marked closed; four need the mark.
  if (N == 5) {
    const TVektor& A = Curve.Vertex(0)->Point;
    const TVektor& B = Curve.Vertex(4)->Point;
    if (std::fabs(A.x - B.x) > 0.001L || std::fabs(A.y - B.y) > 0.001L ||
        std::fabs(A.z - B.z) > 0.001L)
      return false;
  } else if (N != 4 || !Curve.IsClosed()) {
    return false;
  }
  for (Integer I = 0; I < N; ++I)
    if (std::fabs(Curve.Vertex(I)->Bulge) > 1e-12L) return false;
  std::array<TVektor, 4> C, S;
  for (std::size_t I = 0; I < 4; ++I) {
    const TVektor& P = Curve.Vertex(static_cast<Integer>(I))->Point;
    // The height comes from the curve's elevation alone, so the four corners lie in one plane.
    C[I] = TVektor{P.x, P.y, Curve.Elevation};
  }
  Extended L = 0;
  for (std::size_t I = 0; I < 4; ++I) {
    S[I] = SubVektor(C[(I + 1) % 4], C[I]);
    L = std::max(L, AbsVektor3D(S[I]));
  }
  if (L <= 0) return false;
  // Dividing by the square of the longest side makes the angle test independent of the drawing's
  // size. Sides of 100 and 50 at 89 degrees give about 87 / 10000 = 0.0087 and are refused. Three
  // right angles are enough, as the fourth follows in a closed quadrilateral.
  const Extended L2 = L * L;
  for (std::size_t I = 0; I < 3; ++I)
    if (std::fabs(SkalarProdukt3D(S[I], S[I + 1]) / L2) > 0.001L) return false;
  if (ALongSideFirst && AbsVektor3D(S[1]) > AbsVektor3D(S[0])) {
    // Corners and sides move on together by one place, so that Sides[I] still starts at
    // Corners[I]. A rectangle of 50 by 100 thus becomes one of 100 by 50 that starts at its former
    // second corner.
    std::rotate(C.begin(), C.begin() + 1, C.end());
    std::rotate(S.begin(), S.begin() + 1, S.end());
  }
  Corners = C;
  Sides = S;
  FSize = TVektor{AbsVektor3D(S[0]), AbsVektor3D(S[1]), 0};
  FDirection = MultVektor(1 / FSize.x, S[0]);
  FSideDirection = MultVektor(1 / FSize.y, S[1]);
  Valid = true;
  return true;
}

// Both senses of either axis count. The second side needs no test, being perpendicular to the
// first.
bool TPolylineRect::IsAxisParallel() const {
  const TVektor D = Direction();
  auto Is = [&](Extended X, Extended Y) {
    return std::fabs(D.x - X) <= 1e-8L && std::fabs(D.y - Y) <= 1e-8L;
  };
  return Is(1, 0) || Is(-1, 0) || Is(0, 1) || Is(0, -1);
}

// Guards the getters, which would otherwise return values that no curve has filled in.
void TPolylineRect::CheckValid() const {
  if (!Valid) throw EPolylineRect("TPolylineRect: Data not valid!");
}

TVektor TPolylineRect::Size() const {
  CheckValid();
  return FSize;
}

TVektor TPolylineRect::Direction() const {
  CheckValid();
  return FDirection;
}

TVektor TPolylineRect::SideDirection() const {
  CheckValid();
  return FSideDirection;
}

TVektor TPolylineRect::FirstCorner() const {
  CheckValid();
  return Corners[0];
}

TVektor TPolylineRect::OppositeCorner() const {
  CheckValid();
  return Corners[2];
}

// The centre line runs along the first side at half the width. For a rectangle of 100 by 50 at the
// origin it goes from (0, 25) to (100, 25); the end is found by stepping back from the opposite
// corner.
TVektor TPolylineRect::CentreLineStart() const {
  CheckValid();
  return AddVektor(Corners[0], MultVektor(FSize.y / 2, FSideDirection));
}

TVektor TPolylineRect::CentreLineEnd() const {
  CheckValid();
  return SubVektor(Corners[2], MultVektor(FSize.y / 2, FSideDirection));
}

// ----------------------------------------------------------------- visitors

void TDxfBaseVisitor::VisitItem(TDxfItem* Item) {
  if (Item) Item->Accept(*this);
}

// A tally, if set, collects the report for a later HandOver; without one it goes to the hook at
// once.
void TDxfBaseVisitor::ReportError(const std::string& ItemClass, const Exception& E) {
  if (Tally)
    Tally->Add(ItemClass, E.Message());
  else if (DxfReportHook)
    DxfReportHook(ItemClass, E.Message());
}

// Sorts out marked items before the visit, and reports them so that the gap is noticed. For a
// curve the mark includes its vertices.
void TDxfLoader::VisitItem(TDxfItem* Item) {
  if (Item && Item->NotFinite()) {
    // Read as 0 it would be drilled or milled where the drawing puts nothing.
    ReportError(Item->ClassName(),
                EDxfException(Item->GetGroup(0) + " ignored: one of its numbers is not finite"));
    return;
  }
  TDxfBaseVisitor::VisitItem(Item);
}

// Starts a new walk with a fresh count. File must be set before the entities are visited, because
// inserts look up their blocks through it.
void TDxfLoader::VisitFile(TDxfFile& AFile) {
  File = &AFile;
  FExpansionSteps = 0;
  AFile.Entities.AcceptAll(*this);
}

void TDxfLoader::VisitCurve(TDxfCurve& Curve) {
  // A curve of fewer than two distinct points has nothing to visit.
  if (auto Pieces = Curve.Explode()) Pieces->AcceptAll(*this);
}

void TDxfLoader::VisitInsert(TDxfInsert& Insert) {
  TDxfFile* F = GetFile();
  TDxfBlock* Block = F ? F->FindBlock(Insert.BlockName) : nullptr;
  // An INSERT naming an unknown block is passed over without a report.
  if (!Block) return;
  if (std::fabs(Insert.ScaleX - 1) >= 1e-12L || std::fabs(Insert.ScaleY - 1) >= 1e-12L ||
      std::fabs(Insert.ScaleZ - 1) >= 1e-12L) {
    // Scaled blocks are not taken, but a panel missing their drillings and
    // contours must not pass unnoticed.
    ReportError(Insert.ClassName(),
                EDxfException("INSERT of block \"" + Block->Name +
                              "\" ignored: only the scale 1 is supported"));
    return;
  }
  if (Block->NotFinite()) {
    ReportError(Insert.ClassName(), EDxfException("INSERT of block \"" + Block->Name +
                                                  "\" ignored: the block's base point is not finite"));
    return;
  }
  // The outermost loader keeps the count for the whole walk.
  TDxfLoader* Root = this;
  Integer Depth = 0;
  while (auto* S = dynamic_cast<TDxfScaleVisitor*>(Root)) {
    if (!S->Loader) break;
    Root = S->Loader;
    ++Depth;
  }
  // Serves all copies of the array, with only Offset changing between them. The visitor holds just
  // a pointer to it, so it must outlive the walk of the block.
  TDxfScale Scale;
  Scale.InsertPoint = Insert.Point;
  Scale.Factors = TVektor{Insert.ScaleX, Insert.ScaleY, Insert.ScaleZ};
  Scale.Rotation = Insert.Rotation;
  Scale.BasePoint = Block->Point;
  Scale.Extrusion = Insert.Extrusion;
  // A copy at depth 1 passes through two visitors and is charged twice. A block of ten entities
  // with short names costs 11 steps per copy at the top, 132 for an array of 3 by 4, and 22 per
  // copy one level down.
  const std::size_t Steps = BlockSteps(*Block) * static_cast<std::size_t>(Depth + 1);
  for (Integer Row = 1; Row <= Insert.RowCount; ++Row)
    for (Integer Col = 1; Col <= Insert.ColumnCount; ++Col) {
      // Each copy is charged before it is walked, so a block that inserts itself and an array with
      // huge counts both hit the limit instead of running on.
      Root->FExpansionSteps += Steps;
      if (Root->FExpansionSteps > MaxExpansionSteps)
        Refuse(*Block, "block insertions expand too far (more than " +
                           IntToStr(static_cast<Int64>(MaxExpansionSteps)) +
                           " entity steps) at block");
      // The first row and column stand at the insertion point itself; the third column at a
      // spacing of 32 lies 64 away.
      Scale.Offset = TVektor{(Col - 1) * Insert.ColumnSpacing, (Row - 1) * Insert.RowSpacing, 0};
      BlockBegin();
      try {
        // The new visitor takes this loader as its target. If this one is a scale visitor too, the
        // copies pass through both mappings, the inner one first.
        TDxfScaleVisitor Visitor(this, &Scale);
        Block->Entities.AcceptAll(Visitor);
      } catch (...) {
        // Each BlockBegin gets its BlockEnd even when the walk is broken off, so a loader that
        // tracks nesting stays balanced.
        BlockEnd();
        throw;
      }
      BlockEnd();
    }
}

// Always throws, and with the type that AcceptAll lets through, so the refusal travels up through
// nested inserts to the caller of the walk.
void TDxfLoader::Refuse(const TDxfBlock& Block, const std::string& What) {
  TDxfFile* F = GetFile();
  const std::string Where =
      F && !F->FileName().empty() ? "DXF file \"" + NameAsText(F->FileName()) + "\"" : std::string("DXF drawing");
  throw EDxfFileError(Where + ": " + What + " \"" + Block.Name + "\"");
}

// The order matters: the base point goes to the origin first, so that scaling and rotation act
// around it. The array offset is added before the rotation, which turns the grid along with the
// block. The insertion point belongs to the insert's entity system, so the step into world
// coordinates comes last.
TVektor TDxfScale::Transform(const TVektor& P) const {
  TVektor Q = SubVektor(P, BasePoint);
  Q = TVektor{Q.x * Factors.x, Q.y * Factors.y, Q.z * Factors.z};
  Q = AddVektor(Q, Offset);
  Q = RotVektor(Rotation * GradPi, Q);
  Q = AddVektor(Q, InsertPoint);
  return DxfOcsToWcs(Q, Extrusion);
}

// Subtracting the image of the origin removes the shifts and leaves the turning, which is what a
// direction needs. At scale 1 a unit vector keeps its length.
TVektor TDxfScale::TransformDirection(const TVektor& V) const {
  return SubVektor(Transform(V), Transform(NullVektor));
}

// Asks outwards until a loader with a file is found, so nested inserts search the same drawing for
// their blocks.
TDxfFile* TDxfScaleVisitor::GetFile() {
  if (File) return File;
  return Loader ? Loader->GetFile() : nullptr;
}

void TDxfScaleVisitor::BlockBegin() {
  if (Loader) Loader->BlockBegin();
}

void TDxfScaleVisitor::BlockEnd() {
  if (Loader) Loader->BlockEnd();
}

// The transformation works on world coordinates, while arcs, circles and curves hold theirs in the
// system of their extrusion. The point is therefore taken out of the old system, moved, and put
// into that of the new extrusion.
TVektor TDxfScaleVisitor::MapPoint(const TVektor& P, const TVektor& OldExtrusion,
                                   const TVektor& NewExtrusion) const {
  return DxfWcsToOcs(Scale->Transform(DxfOcsToWcs(P, OldExtrusion)), NewExtrusion);
}

void TDxfScaleVisitor::VisitLine(TDxfLine& Line) {
  if (!Loader || !Scale) return;
  TDxfLine Copy;
  Copy.Assign(&Line);
  // Line ends are world coordinates and need no MapPoint; only the extrusion is turned as a
  // direction.
  Copy.Extrusion = Scale->TransformDirection(Line.Extrusion);
  Copy.Point = Scale->Transform(Line.Point);
  Copy.Point2 = Scale->Transform(Line.Point2);
  Copy.Accept(*Loader);
}

void TDxfScaleVisitor::VisitArc(TDxfArc& Arc) {
  if (!Loader || !Scale) return;
  // Work is done on a copy, because the block's entity is needed again unchanged for the next
  // insertion.
  TDxfArc Copy;
  Copy.Assign(&Arc);
  Copy.Extrusion = Scale->TransformDirection(Arc.Extrusion);
  Copy.Point = MapPoint(Arc.Point, Arc.Extrusion, Copy.Extrusion);
  // The centre is already mapped at this point. Radius and start angle follow from the mapped
  // start point, and the copied sweep still fits, since the mapping turns and shifts but does not
  // mirror.
  Copy.SetStartPoint(MapPoint(Arc.StartPoint(), Arc.Extrusion, Copy.Extrusion));
  Copy.Accept(*Loader);
}

void TDxfScaleVisitor::VisitCircle(TDxfCircle& Circle) {
  if (!Loader || !Scale) return;
  TDxfCircle Copy;
  Copy.Assign(&Circle);
  // The radius is taken over as copied; this holds because VisitInsert lets only scale 1 through.
  Copy.Extrusion = Scale->TransformDirection(Circle.Extrusion);
  Copy.Point = MapPoint(Circle.Point, Circle.Extrusion, Copy.Extrusion);
  Copy.Accept(*Loader);
}

void TDxfScaleVisitor::VisitCurve(TDxfCurve& Curve) {
  if (!Loader || !Scale) return;
  // A plain curve, so the loader sees polylines of both kinds through its
  // curve interface.
  TDxfCurve Copy;
  Copy.Assign(&Curve);
  Copy.Extrusion = Scale->TransformDirection(Curve.Extrusion);
  // The new extrusion has to be known before any point is mapped, as it defines the system the
  // points end up in. The bulges are independent of position and stay as they are.
  Copy.Point = MapPoint(Curve.Point, Curve.Extrusion, Copy.Extrusion);
  for (const auto& V : Copy.Vertices) {
    V->Point = MapPoint(V->Point, Curve.Extrusion, Copy.Extrusion);
    V->Extrusion = Copy.Extrusion;
  }
  Copy.Accept(*Loader);
}

}  // namespace kl::nvdxf
