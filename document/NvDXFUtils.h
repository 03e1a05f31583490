// The full DXF document model of the panel loaders and the exporter: a file
// with its entities, layer and block tables, entity classes that read and
// write their own group codes, the entity coordinate systems (arbitrary-axis
// scheme) and the visitors that walk a file, expanding block references.
//
// The simple picture reader of the geometry layer uses the same class names
// for another model, so everything here lives in kl::nvdxf.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>
#include "geometry/Geobase.h"
#include "geometry/KL_Modules.h"
#include "platform/Classes.h"
#include "platform/Types.h"

namespace kl::nvdxf {

// Errors of this model: truncated files, visitors without an item visitor,
// block expansions that are broken, and every reading or writing failure
// (then with ": " and the file name appended).
class EDxfException : public Exception {
public:
  using Exception::Exception;
};

class TDxfFile;
class TDxfItem;
class TDxfItemList;
class TDxfLine;
class TDxfArc;
class TDxfCircle;
class TDxfCurve;
class TDxfPolyline;
class TDxfLwPolyline;
class TDxfVertex;
class TDxfText;
class TDxfInsert;
class TDxfBlock;

// ------------------------------------------------------------- value helpers

// Trimmed text as a real: "." is the decimal separator and the first
// occurrence of the locale's separator is taken as one too; anything that is
// not a finite number reads as 0.
Extended DxfReal(std::string_view Text);
// DxfReal times the length factor [DXF] Factor.
Extended DxfScaledReal(std::string_view Text);
// The same readings; NotFinite tells whether the text named a number that
// is not finite (NaN, an infinity, beyond the range of a Double: the items
// hold the numbers of a drawing as Doubles), or the scaled value is none.
// Such a value reads as 0 all the same.
Extended DxfReal(std::string_view Text, bool& NotFinite);
Extended DxfScaledReal(std::string_view Text, bool& NotFinite);
// Trimmed text as a decimal integer (an optional sign and digits only); 0
// when it is not one.
Integer DxfInt(std::string_view Text);
// Fixed notation with 15 decimals for every magnitude (1e20 is
// "100000000000000000000.0"), trailing zeros dropped but one kept after the
// point ("100.0", "12.5"); "." always; a negative zero is "0.0".
std::string DxfRealToStr(Extended Value);

// ------------------------------------------------------------------ visitors

// Common root of the visitor interfaces, so that an item can ask a visitor
// which of them it implements. Visitors own nothing they visit.
class IDxfVisitor {
public:
  virtual ~IDxfVisitor() = default;
};

class IDxfItemVisitor : public virtual IDxfVisitor {
public:
  virtual void VisitItem(TDxfItem* Item) = 0;
};

class IDxfErrorHandler : public virtual IDxfVisitor {
public:
  // ItemClass is the class name of the item that raised ("TDxfInsert").
  virtual void ReportError(const std::string& ItemClass, const Exception& E) = 0;
};

class IDxfLineVisitor : public virtual IDxfVisitor {
public:
  virtual void Visit(TDxfLine& Item) = 0;
};
class IDxfArcVisitor : public virtual IDxfVisitor {
public:
  virtual void Visit(TDxfArc& Item) = 0;
};
class IDxfCircleVisitor : public virtual IDxfVisitor {
public:
  virtual void Visit(TDxfCircle& Item) = 0;
};
// Curves, and polylines of either kind when their own interface is missing.
class IDxfCurveVisitor : public virtual IDxfVisitor {
public:
  virtual void Visit(TDxfCurve& Item) = 0;
};
class IDxfPolylineVisitor : public virtual IDxfVisitor {
public:
  virtual void Visit(TDxfPolyline& Item) = 0;
};
class IDxfLwPolylineVisitor : public virtual IDxfVisitor {
public:
  virtual void Visit(TDxfLwPolyline& Item) = 0;
};
class IDxfVertexVisitor : public virtual IDxfVisitor {
public:
  virtual void Visit(TDxfVertex& Item) = 0;
};
class IDxfTextVisitor : public virtual IDxfVisitor {
public:
  virtual void Visit(TDxfText& Item) = 0;
};
class IDxfInsertVisitor : public virtual IDxfVisitor {
public:
  virtual void Visit(TDxfInsert& Item) = 0;
};

// Where TDxfBaseVisitor::ReportError sends a report: the item's class name
// and the message. The default appends the message to the exception log; the
// GUI installs one that gathers the reports of a load and shows them
// together.
using TDxfReportHook = std::function<void(const std::string& ItemClass, const std::string& Message)>;
extern TDxfReportHook DxfReportHook;
// The default hook.
void LogDxfReport(const std::string& ItemClass, const std::string& Message);

// The reports of one import, each distinct report (item class and message)
// once with how often it came: a drawing that repeats one fault ten thousand
// times must not give ten thousand boxes or log lines, and one with ten
// thousand different faults must not give a box of ten thousand lines.
// Every report is tallied in constant time.
class TDxfReportTally {
public:
  // Distinct reports handed over at most; a last line counts the others.
  static constexpr std::size_t MaxReports = 50;

  TDxfReportTally() = default;
  TDxfReportTally(const TDxfReportTally&) = delete;
  TDxfReportTally& operator=(const TDxfReportTally&) = delete;

  // ItemClass is a class name ("TDxfInsert").
  void Add(const std::string& ItemClass, const std::string& Message);
  // Takes the reports of another pass over the same drawing: both passes
  // meet the same entities, so a report counts as often as the pass that
  // met it most.
  void Merge(const TDxfReportTally& Other);
  // The first MaxReports distinct reports in the order they first came, a
  // repeated one with " (<count> mal)" after its message; when there were
  // more, a last line without item class: an ellipsis, then
  // " und <n> weitere Meldungen" (" und 1 weitere Meldung").
  std::vector<std::pair<std::string, std::string>> Reports() const;
  // Hands Reports() to DxfReportHook and empties the tally.
  void HandOver();
  bool Empty() const { return FOrder.empty(); }

private:
  // Item class and message joined by a NUL (which no class name holds) ->
  // how often the report came.
  using TCounts = std::unordered_map<std::string, std::size_t>;
  TCounts FCounts;
  // The reports in the order they first came; elements of an unordered map
  // stay where they are when it grows.
  std::vector<TCounts::value_type*> FOrder;
};

// --------------------------------------------------------------------- items

// Every record of the model.
class TDxfItem : public TPersistent {
public:
  TDxfItem() = default;
  TDxfItem(const TDxfItem&) = delete;
  TDxfItem& operator=(const TDxfItem&) = delete;

  std::string LineType = "CONTINUOUS";  // 6
  std::string Layer;                    // 8, as read
  Extended Thickness = 0;               // 39, scaled; negative: a machining depth
  std::array<Integer, 9> Flags{};       // 70..78
  TVektor Extrusion{0, 0, 1};           // 210, 220, 230
  Integer Color = 256;                  // 62; 256 by layer, 0 by block

  std::string ClassName() const override { return "TDxfItem"; }
  // True when a real of the record (or of a curve's vertices) was written as
  // a number that is not finite: it reads as 0, and the panel loaders skip
  // the entity rather than place it there.
  virtual bool NotFinite() const { return FNotFinite; }
  // Flags[I]; indexes outside 0..8 read 0 and are not written.
  Integer Flag(Integer I) const;
  void SetFlag(Integer I, Integer Value);

  // A fresh item of the same class with the defaults.
  virtual std::unique_ptr<TDxfItem> NewItem() const { return std::make_unique<TDxfItem>(); }
  // Stores one group read from a file; unknown codes are ignored. Value may
  // be a view into the file's text: what is kept is copied.
  virtual void SetGroup(Integer Code, std::string_view Value);
  // The text written for a group; empty: the group is left out. Group 8
  // trims Layer and stores it back, "0" when it is empty.
  virtual std::string GetGroup(Integer Code);
  // Reads the item's groups from the file's next group up to the code-0
  // group that ends it (left as the file's current group); the extrusion is
  // then made a unit vector.
  virtual void CreateFromFile(TDxfFile& File);
  // Writes the item's record; the record head is 0, 8, 6, 62.
  virtual void WriteTo(TDxfFile& File);
  // Calls the Visit of this class's interface when the visitor has it.
  virtual void Accept(IDxfVisitor& Visitor);

protected:
  void AssignTo(TPersistent* Dest) const override;
  void WriteHead(TDxfFile& File);
  void WriteGroups(TDxfFile& File, std::initializer_list<Integer> Codes);
  // DxfReal and DxfScaledReal of a group value, noting a number that is not
  // finite.
  Extended Real(std::string_view Value);
  Extended ScaledReal(std::string_view Value);
  // ScaledReal for a field held as a Double, which must hold it finite.
  Double ScaledDouble(std::string_view Value);

private:
  bool FNotFinite = false;
};

// Base of the drawable entities.
class TDxfEntity : public TDxfItem {
public:
  std::string ClassName() const override { return "TDxfEntity"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxfEntity>(); }
  void SetClosed() { Flags[0] |= 1; }
};

// A record with a name (group 2, trimmed).
class TDxfNamed : public TDxfItem {
public:
  std::string Name;
  std::string ClassName() const override { return "TDxfNamed"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxfNamed>(); }
  void SetGroup(Integer Code, std::string_view Value) override;
  std::string GetGroup(Integer Code) override;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// A layer; its Color is the layer colour.
class TDxfLayer : public TDxfNamed {
public:
  TDxfLayer() { Name = "0"; }
  std::string ClassName() const override { return "TDxfLayer"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxfLayer>(); }
  std::string GetGroup(Integer Code) override;
};

// Name -> item in insertion order; names compare as SameText does (ASCII
// letters without case) and the first of a name wins. Names are found
// through an index, without walking the table. The table frees its items:
// the file owns them through its tables and empties them in Clear.
class TDxfSymbolTable : public TDxfNamed {
public:
  std::string ClassName() const override { return "TDxfSymbolTable"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxfSymbolTable>(); }

  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  const std::string& Names(Integer I) const { return FItems.at(static_cast<std::size_t>(I)).Name; }
  TDxfItem* Items(Integer I) const { return FItems.at(static_cast<std::size_t>(I)).Item.get(); }
  TDxfItem* Find(const std::string& Name) const;
  TDxfItem* Add(const std::string& Name, std::unique_ptr<TDxfItem> Item);
  // Puts Item in the place of Old (which is freed); appends when Old is not
  // in the table.
  TDxfItem* Replace(TDxfItem* Old, const std::string& Name, std::unique_ptr<TDxfItem> Item);
  void Clear();

private:
  struct TEntry {
    std::string Name;
    std::unique_ptr<TDxfItem> Item;
  };
  struct TNameHash {
    std::size_t operator()(const std::string& Name) const;
  };
  struct TNameEqual {
    bool operator()(const std::string& A, const std::string& B) const;
  };
  std::vector<TEntry> FItems;
  // Each name -> the position of its first entry.
  std::unordered_map<std::string, std::size_t, TNameHash, TNameEqual> FIndex;
};

// Owning list of items in order.
class TDxfItemList {
public:
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  TDxfItem* Items(Integer I) const { return FItems.at(static_cast<std::size_t>(I)).get(); }
  TDxfItem* Add(std::unique_ptr<TDxfItem> Item);
  void Clear() { FItems.clear(); }
  // Room for Count items without growing; ShrinkToFit gives back what was
  // not used.
  void Reserve(std::size_t Count) { FItems.reserve(Count); }
  void ShrinkToFit() { FItems.shrink_to_fit(); }
  // Lets every item accept the visitor through its VisitItem. An error of
  // the system's exception family goes to the visitor's error handler (when
  // it has one) and the walk goes on with the next item.
  void AcceptAll(IDxfVisitor& Visitor);

private:
  std::vector<std::unique_ptr<TDxfItem>> FItems;
};

class TDxf1Point : public TDxfEntity {
public:
  TVektor Point;  // 10, 20, 30, scaled
  std::string ClassName() const override { return "TDxf1Point"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxf1Point>(); }
  void SetGroup(Integer Code, std::string_view Value) override;
  std::string GetGroup(Integer Code) override;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

class TDxf2Point : public TDxf1Point {
public:
  TVektor Point2;  // 11, 21, 31, scaled
  std::string ClassName() const override { return "TDxf2Point"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxf2Point>(); }
  void SetGroup(Integer Code, std::string_view Value) override;
  std::string GetGroup(Integer Code) override;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// LINE and 3DLINE.
class TDxfLine : public TDxf2Point {
public:
  std::string ClassName() const override { return "TDxfLine"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxfLine>(); }
  std::string GetGroup(Integer Code) override;
  void WriteTo(TDxfFile& File) override;
  void Accept(IDxfVisitor& Visitor) override;
};

// A block definition; Point is its base point.
class TDxfBlock : public TDxf1Point {
public:
  std::string Name;       // 2, trimmed
  TDxfItemList Entities;  // owned
  std::string ClassName() const override { return "TDxfBlock"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxfBlock>(); }
  void AddEntity(std::unique_ptr<TDxfItem> Item) { Entities.Add(std::move(Item)); }
  void SetGroup(Integer Code, std::string_view Value) override;
  std::string GetGroup(Integer Code) override;
  // The block's groups, then its entities up to ENDBLK.
  void CreateFromFile(TDxfFile& File) override;
  void WriteTo(TDxfFile& File) override;
  // Blocks are never visited.
  void Accept(IDxfVisitor&) override {}

protected:
  void AssignTo(TPersistent* Dest) const override;
};

class TDxfCircularCurve : public TDxf1Point {
public:
  Extended Radius = 0;  // 40, scaled
  std::string ClassName() const override { return "TDxfCircularCurve"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxfCircularCurve>(); }
  void SetGroup(Integer Code, std::string_view Value) override;
  std::string GetGroup(Integer Code) override;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

class TDxfCircle : public TDxfCircularCurve {
public:
  std::string ClassName() const override { return "TDxfCircle"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxfCircle>(); }
  std::string GetGroup(Integer Code) override;
  void WriteTo(TDxfFile& File) override;
  void Accept(IDxfVisitor& Visitor) override;
};

// An arc counter-clockwise from StartAngle by Sweep, both in radians; the
// file holds start and end angle in degrees (group 51 after group 50).
class TDxfArc : public TDxfCircularCurve {
public:
  std::string ClassName() const override { return "TDxfArc"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxfArc>(); }

  Extended StartAngle() const { return FStartAngle; }
  Extended Sweep() const { return FSweep; }
  // Normalised into 0..2pi.
  void SetStartAngle(Extended Radians);
  // A negative sweep is taken plus 2pi.
  void SetSweep(Extended Radians);
  // StartAngle + Sweep, raised by 2pi until it is not below StartAngle.
  Extended EndAngle() const;
  void SetEndAngle(Extended Radians);
  // Point plus the polar offset (StartAngle, Radius) in X and Y.
  TVektor StartPoint() const;
  // Radius and StartAngle from the X/Y offset of P from Point.
  void SetStartPoint(const TVektor& P);

  void SetGroup(Integer Code, std::string_view Value) override;
  std::string GetGroup(Integer Code) override;
  void WriteTo(TDxfFile& File) override;
  void Accept(IDxfVisitor& Visitor) override;

protected:
  void AssignTo(TPersistent* Dest) const override;

private:
  Extended FStartAngle = 0;
  Extended FSweep = 0;
};

class TDxfInsert : public TDxf1Point {
public:
  std::string BlockName;                        // 2, trimmed
  Extended ScaleX = 1, ScaleY = 1, ScaleZ = 1;  // 41, 42, 43
  Extended Rotation = 0;                        // 50, degrees
  Integer ColumnCount = 1;                      // 70 (also Flags[0])
  Integer RowCount = 1;                         // 71 (also Flags[1])
  Extended ColumnSpacing = 0;                   // 44, scaled
  Extended RowSpacing = 0;                      // 45, scaled
  std::string ClassName() const override { return "TDxfInsert"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxfInsert>(); }
  void SetGroup(Integer Code, std::string_view Value) override;
  std::string GetGroup(Integer Code) override;
  void WriteTo(TDxfFile& File) override;
  void Accept(IDxfVisitor& Visitor) override;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// POINT; never visited.
class TDxfPoint : public TDxf1Point {
public:
  Extended Angle = 0;  // 50, not scaled
  std::string ClassName() const override { return "TDxfPoint"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxfPoint>(); }
  void SetGroup(Integer Code, std::string_view Value) override;
  std::string GetGroup(Integer Code) override;
  void WriteTo(TDxfFile& File) override;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

class TDxfVertex : public TDxf1Point {
public:
  Extended Bulge = 0;  // 42, not scaled
  std::string ClassName() const override { return "TDxfVertex"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxfVertex>(); }
  void SetGroup(Integer Code, std::string_view Value) override;
  std::string GetGroup(Integer Code) override;
  void WriteTo(TDxfFile& File) override;
  void Accept(IDxfVisitor& Visitor) override;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

class TDxfText : public TDxf1Point {
public:
  std::string Text;  // 1, trimmed
  std::string ClassName() const override { return "TDxfText"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxfText>(); }
  void SetGroup(Integer Code, std::string_view Value) override;
  std::string GetGroup(Integer Code) override;
  void Accept(IDxfVisitor& Visitor) override;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// A polyline of vertices with bulges; Point is the first vertex's point.
class TDxfCurve : public TDxf1Point {
public:
  std::vector<std::unique_ptr<TDxfVertex>> Vertices;  // owned
  Double Elevation = 0;
  Double StartWidth = 0;  // 40, scaled; 43 sets both widths
  Double EndWidth = 0;    // 41, scaled
  std::string ClassName() const override { return "TDxfCurve"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxfCurve>(); }

  Integer VertexCount() const { return static_cast<Integer>(Vertices.size()); }
  TDxfVertex* Vertex(Integer I) const { return Vertices.at(static_cast<std::size_t>(I)).get(); }
  bool IsClosed() const { return (Flags[0] & 1) != 0; }
  // Ignores nil.
  void AddVertex(std::unique_ptr<TDxfVertex> V);
  // One TDxfLine or TDxfArc per segment (lines in world coordinates, arcs in
  // the curve's entity coordinates); none when no segment remains.
  std::unique_ptr<TDxfItemList> Explode() const;
  void AcceptVertices(IDxfVisitor& Visitor);
  bool NotFinite() const override;

  void SetGroup(Integer Code, std::string_view Value) override;
  std::string GetGroup(Integer Code) override;
  void Accept(IDxfVisitor& Visitor) override;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// POLYLINE with VERTEX records up to SEQEND.
class TDxfPolyline : public TDxfCurve {
public:
  std::string ClassName() const override { return "TDxfPolyline"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxfPolyline>(); }
  void SetGroup(Integer Code, std::string_view Value) override;
  std::string GetGroup(Integer Code) override;
  void CreateFromFile(TDxfFile& File) override;
  void WriteTo(TDxfFile& File) override;
  void Accept(IDxfVisitor& Visitor) override;
};

// LWPOLYLINE: the vertices are groups of the record itself.
class TDxfLwPolyline : public TDxfCurve {
public:
  std::string ClassName() const override { return "TDxfLwPolyline"; }
  std::unique_ptr<TDxfItem> NewItem() const override { return std::make_unique<TDxfLwPolyline>(); }
  void SetGroup(Integer Code, std::string_view Value) override;
  std::string GetGroup(Integer Code) override;
  void WriteTo(TDxfFile& File) override;
  void Accept(IDxfVisitor& Visitor) override;

private:
  Integer FCount = 0;               // vertices read so far
  TDxfVertex* FFilling = nullptr;  // the vertex the next groups go to
};

// The effective colour number of an entity: by layer (256) looked up in the
// file's layers (256 stays when the layer is unknown or there is no file),
// by block (0) gives 7.
Integer DxfEntityColor(const TDxfFile* File, const TDxfItem& Item);

// ----------------------------------------------------------------- rectangles

// Reading a result of TPolylineRect that is not valid.
class EPolylineRect : public EDxfException {
public:
  using EDxfException::EDxfException;
};

// A closed polyline recognised as a rectangle: side I runs from corner I to
// corner I + 1 (side 3 back to corner 0).
class TPolylineRect : public TPersistent {
public:
  std::array<TVektor, 4> Corners{};
  std::array<TVektor, 4> Sides{};
  bool Valid = false;
  bool LongSideFirst = false;

  std::string ClassName() const override { return "TPolylineRect"; }
  // Four vertices and closed, or five whose last repeats the first; no
  // bulges; sides at right angles. With ALongSideFirst side 0 is a long
  // side. False leaves the previous result unchanged.
  bool LoadFromCurve(const TDxfCurve& Curve, bool ALongSideFirst);
  // Side 0 runs along X or Y (either sense).
  bool IsAxisParallel() const;

  // These raise EPolylineRect while Valid is false.
  TVektor Size() const;           // lengths of side 0 and side 1
  TVektor Direction() const;      // unit vector of side 0
  TVektor SideDirection() const;  // unit vector of side 1
  TVektor FirstCorner() const;
  TVektor OppositeCorner() const;
  // The middles of the sides 3 and 1: the centre line along side 0.
  TVektor CentreLineStart() const;
  TVektor CentreLineEnd() const;

private:
  void CheckValid() const;
  TVektor FSize, FDirection, FSideDirection;
};

// ---------------------------------------------------------------------- file

class TDxfFile {
public:
  TDxfFile();
  virtual ~TDxfFile();
  TDxfFile(const TDxfFile&) = delete;
  TDxfFile& operator=(const TDxfFile&) = delete;

  TDxfItemList Entities;
  // Nine symbol tables; 2 holds the layers and 8 the blocks.
  std::array<TDxfSymbolTable, 9> Tables;
  TVektor ExtMin;  // $EXTMIN, as read
  TVektor ExtMax;  // $EXTMAX, as read

  TDxfSymbolTable& Layers() { return Tables[2]; }
  const TDxfSymbolTable& Layers() const { return Tables[2]; }
  TDxfSymbolTable& Blocks() { return Tables[8]; }
  const TDxfSymbolTable& Blocks() const { return Tables[8]; }

  // Frees the layers, blocks and entities, then adds the default layer "0".
  virtual void Clear();
  // False, changing nothing, when the file (extension DXF when it has none)
  // does not exist; otherwise clears the model and reads the file. A file
  // without a single section raises EDxfFileError naming it; other errors
  // raise EDxfException with ": " and the file name appended. The model then
  // holds what was read so far.
  virtual bool LoadFromFile(const std::string& FileName);
  // Writes HEADER, BLOCKS and ENTITIES with CR LF lines; the previous file
  // is replaced only once the new one is complete.
  virtual void SaveToFile(const std::string& FileName);
  // The file LoadFromFile read last; empty for a model built in memory.
  const std::string& FileName() const { return FFileName; }
  virtual void AddEntity(std::unique_ptr<TDxfItem> Item);
  virtual void AddBlock(std::unique_ptr<TDxfBlock> Block);
  TDxfBlock* FindBlock(const std::string& Name) const;
  TDxfLayer* FindLayer(const std::string& Name) const;

  // --- group reader, while LoadFromFile runs ---
  // Reads the next group, skipping comments (999). A code line that is no
  // decimal integer gives code -1 and no value. The value is a view into the file's
  // text, valid until LoadFromFile returns. The end of the file raises
  // EDxfException naming the line and what was open, except between
  // sections.
  Integer ReadGroup();
  Integer LastCode() const { return FLastCode; }
  std::string_view LastValue() const { return FLastValue; }
  // Reads groups until one has Code (and, when given, the value Keyword).
  void SkipTo(Integer Code, const char* Keyword = nullptr);
  // Reads the entities from the current group up to the code-0 group
  // EndKeyword into List.
  void ReadEntities(TDxfItemList& List, const std::string& EndKeyword);

  // --- group writer, while SaveToFile runs ---
  // Code right-aligned in three characters, then the value, each on a line
  // of its own.
  void WriteGroup(Integer Code, const std::string& Value);
  // Value, or the item's GetGroup(Code) when Value is empty after trimming;
  // nothing when that is empty after trimming too.
  void WriteItemGroup(TDxfItem& Item, Integer Code, const std::string& Value = "");
  // The item's record, unless it has no record name.
  void WriteRecord(TDxfItem& Item);

private:
  std::string NextSection();
  void ReadHeader();
  void ReadTables();
  void ReadBlocks();
  void AddFileLayer(std::unique_ptr<TDxfLayer> Layer);

  TDxfItem* FDefaultLayer = nullptr;  // the layer "0" that Clear adds

  // reader state
  std::string FData;
  std::size_t FPos = 0;
  Integer FLine = 0;
  Integer FLastCode = -1;
  std::string_view FLastValue;  // into FData
  bool FBetweenSections = false;
  bool FEof = false;
  std::string FInside;  // what is open, for the end-of-file message
  std::string FFileName;
  // writer state
  std::string* FOut = nullptr;
};

// ------------------------------------------------------ coordinate systems

// The entity X axis Ax and Y axis Ay of the extrusion N (arbitrary-axis
// scheme).
void DxfArbitraryX(const TVektor& N, TVektor& Ax, TVektor& Ay);
// Entity to world coordinates and back; unchanged for N = (0, 0, 1). Exact
// inverses of each other for a unit N.
TVektor DxfOcsToWcs(const TVektor& P, const TVektor& N);
TVektor DxfWcsToOcs(const TVektor& P, const TVektor& N);
// The outward normal of machining face 0..5.
TVektor DxfFaceExtrusion(Integer Face);

// ----------------------------------------------------- visitor base classes

// An item visitor and error handler; reports go to Tally when it is set,
// else straight to DxfReportHook.
class TDxfBaseVisitor : public TInterfacedPersistent, public IDxfItemVisitor, public IDxfErrorHandler {
public:
  TDxfReportTally* Tally = nullptr;  // not owned

  std::string ClassName() const override { return "TDxfBaseVisitor"; }
  void VisitItem(TDxfItem* Item) override;
  void ReportError(const std::string& ItemClass, const Exception& E) override;
};

// Walks a file: explodes curves into lines and arcs and expands block
// references (INSERT) through TDxfScaleVisitor.
class TDxfLoader : public TDxfBaseVisitor, public IDxfInsertVisitor, public IDxfCurveVisitor {
public:
  TDxfFile* File = nullptr;  // not owned

  std::string ClassName() const override { return "TDxfLoader"; }
  void Visit(TDxfInsert& Item) override { VisitInsert(Item); }
  void Visit(TDxfCurve& Item) override { VisitCurve(Item); }
  // An entity with a number that is not finite is reported and not visited.
  void VisitItem(TDxfItem* Item) override;

  virtual TDxfFile* GetFile() { return File; }
  // One instance per row and column of the array, each between BlockBegin
  // and BlockEnd. A missing block is ignored; an INSERT with a scale other
  // than 1, or of a block whose base point is not finite, is reported and
  // ignored. Blocks that expand too far in all
  // (instances times their entities, curve vertices and text bytes times
  // their depth) raise EDxfFileError, which ends the whole walk.
  virtual void VisitInsert(TDxfInsert& Insert);
  virtual void VisitCurve(TDxfCurve& Curve);
  virtual void VisitFile(TDxfFile& AFile);
  virtual void BlockBegin() {}
  virtual void BlockEnd() {}

private:
  // Raises EDxfFileError naming the file and the block: the file is refused.
  [[noreturn]] void Refuse(const TDxfBlock& Block, const std::string& What);
  // Kept by the outermost loader of a walk: the entities handed through
  // scale visitors so far, each counted once per enclosing instance.
  std::size_t FExpansionSteps = 0;
};

// The placement of one block instance.
class TDxfScale : public TPersistent {
public:
  TVektor BasePoint;
  TVektor InsertPoint;
  TVektor Factors{1, 1, 1};
  Extended Rotation = 0;  // degrees
  TVektor Extrusion;
  TVektor Offset;  // of the instance in the array

  std::string ClassName() const override { return "TDxfScale"; }
  // (P - BasePoint) times the factors, plus Offset, turned by Rotation in
  // the XY plane, plus InsertPoint, from the insert's entity coordinates to
  // world coordinates.
  TVektor Transform(const TVektor& P) const;
  TVektor TransformDirection(const TVektor& V) const;
};

// Hands transformed copies of a block's entities to Loader; the block's own
// entities never change. Nested inserts pass through every enclosing scale
// visitor, so their transformations compose.
class TDxfScaleVisitor : public TDxfLoader,
                         public IDxfCircleVisitor,
                         public IDxfArcVisitor,
                         public IDxfLineVisitor {
public:
  // Reports of the block's entities go where the loader's go.
  TDxfScaleVisitor(TDxfLoader* ALoader, TDxfScale* AScale) : Loader(ALoader), Scale(AScale) {
    if (ALoader) Tally = ALoader->Tally;
  }
  TDxfLoader* Loader = nullptr;  // not owned
  TDxfScale* Scale = nullptr;    // not owned

  std::string ClassName() const override { return "TDxfScaleVisitor"; }
  using TDxfLoader::Visit;
  void Visit(TDxfCircle& Item) override { VisitCircle(Item); }
  void Visit(TDxfArc& Item) override { VisitArc(Item); }
  void Visit(TDxfLine& Item) override { VisitLine(Item); }

  TDxfFile* GetFile() override;
  void VisitCurve(TDxfCurve& Curve) override;
  void BlockBegin() override;
  void BlockEnd() override;
  virtual void VisitLine(TDxfLine& Line);
  virtual void VisitArc(TDxfArc& Arc);
  virtual void VisitCircle(TDxfCircle& Circle);

private:
  TVektor MapPoint(const TVektor& P, const TVektor& OldExtrusion, const TVektor& NewExtrusion) const;
};

}  // namespace kl::nvdxf
