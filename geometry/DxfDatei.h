// The simple DXF picture reader: pictures of heads, beds, consoles, cups and
// contour groups drawn as text DXF files. Reads LINE, POINT, CIRCLE, ARC,
// POLYLINE, INSERT and BLOCK into entity objects, turns them into a contour,
// draws them on a viewport or onto the NC builder, and writes them back.
// A picture may also be composed in the settings from several DXF files
// (LoadImageKontur).
#pragma once
#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "geometry/Geobase.h"
#include "platform/Canvas.h"
#include "platform/Types.h"

namespace kl {

class TCustomIniFile;
class TStringList;
class TKontur;
class TRealWorld;
class TDxfFile;
class TDxfItem;
class TDxfBlock;

// A DXF picture that cannot be read (malformed or truncated groups) or drawn
// (a block that inserts itself, picture sections that name each other). The
// message names the file and, for reading errors, the line.
class EDxfFileError : public Exception {
public:
  using Exception::Exception;
};

// Bounds of one picture. A hand-drawn picture of a head or a cup has a few
// hundred elements, but a table drawing from a CAD program with its
// hatching exploded into lines has tens of thousands, and a machine whose
// table or edge picture is refused does not load. Reading and drawing take
// time in proportion to the elements, so pictures up to these bounds are
// read within about a second; beyond them a file is broken or hostile and
// refused before reading or building it would take noticeable time or
// memory.
// The file's size in bytes.
constexpr std::size_t MaxDxfPictureBytes = std::size_t(16) << 20;
// Entities read (blocks and polyline vertices counted) and elements drawn
// (every entity of an inserted block and every vertex counted each time).
constexpr std::size_t MaxDxfPictureElements = 100000;

// Text of a group value as a number; anything that is not one reads as 0.
Extended DxfToFloat(std::string_view Text);
// The same reading; NotFinite tells whether the text named a number that is
// not finite: NaN or an infinity as C and C++ write them ("nan", "-inf",
// "infinity"), as the Windows runtime wrote them ("1.#INF", "-1.#IND",
// "1.#QNAN"), or digits beyond the range of a Double ("1e999"), in which
// DXF holds its reals. Such a text reads as 0 too. A finite number keeps the
// digits of an Extended. Each reading costs time in proportion to its own
// text, also for a view into a larger buffer.
Extended DxfToFloat(std::string_view Text, bool& NotFinite);
Integer DxfToInt(std::string_view Text);
// The text without blanks around it as an integer, as the platform's
// TryStrToInt reads it; false (Value unchanged) when it is none.
bool DxfTryToInt(std::string_view Text, Integer& Value);
// Fixed notation with 6 decimals and "." whatever the locale.
std::string DxfFloatText(Extended Value);

// Helpers shared with the document layer's DXF model.
// The line of Data at Pos without its end (LF or CR LF), moving Pos past it;
// false at the end of Data.
bool DxfNextLine(const std::string& Data, std::size_t& Pos, std::string& Line);
// The same, with Line a view into Data (valid while Data is).
bool DxfNextLine(std::string_view Data, std::size_t& Pos, std::string_view& Line);
// The whole file at Path with one read into one buffer.
enum class TDxfFileRead { Done, CannotOpen, CannotRead };
TDxfFileRead DxfReadWholeFile(const std::string& Path, std::string& Text);
// A group code as written: right-aligned in three characters.
std::string DxfCodeText(Integer Code);
// One group of the HEADER section: code 9 names the variable (Var); X, Y, Z
// (codes 10, 20, 30) of $EXTMIN and $EXTMAX are read by ToFloat; other
// groups do nothing.
void DxfHeaderGroup(std::string& Var, Integer Code, const std::string& Value,
                    Extended (*ToFloat)(const std::string&), TVektor& ExtMin, TVektor& ExtMax);

// The placement of a block insertion: P -> Base + (P - Base) x factors,
// turned about Base by Angle (degrees) in the XY plane, plus Insertion.
class TScale {
public:
  TVektor Base;
  TVektor Insertion;
  Extended FactorX = 1, FactorY = 1, FactorZ = 1;
  Extended Angle = 0;

  TVektor Apply(const TVektor& P) const;
};

// One parameter record for the NC builder, as a DXF entity fills it; every
// field not set here is zero in the builder's record.
struct TDxfParRec {
  Integer Kind = 0;  // 8 line, 9 arc, 10 full circle
  Cardinal ItemId = 0;
  TVektor SideNormal;
  TVektor P0;  // line start; arc and circle centre
  TVektor P1;  // line end; arc start
  Double Radius = 0;
  Double Angle = 0;  // arc: signed sweep in radians
  bool NoOption = false;
  Integer ToolType = 0;
  Integer Option = 0;
  Integer Feed = 0;
};

// What the NC builder offers a DXF picture; the builder implements it.
class IDxfNcTarget {
public:
  virtual ~IDxfNcTarget() = default;
  virtual bool AddRecord(const TDxfParRec& Rec) = 0;
};

// Where the geometry of an entity goes: a contour, a viewport, the NC
// builder. Points arrive already placed by the insertion scale.
class TDxfTarget {
public:
  virtual ~TDxfTarget() = default;
  virtual void Line(const TDxfItem& Item, const TVektor& P0, const TVektor& P1) = 0;
  // Arc about Centre from Start by the signed Sweep (radians).
  virtual void Arc(const TDxfItem& Item, const TVektor& Centre, const TVektor& Start,
                   Extended Radius, Extended Sweep) = 0;
  virtual void Circle(const TDxfItem& Item, const TVektor& Centre, Extended Radius) = 0;
};

// ------------------------------------------------------------------ entities

class TDxfItem {
public:
  TDxfItem() = default;
  virtual ~TDxfItem() = default;
  TDxfItem(const TDxfItem&) = delete;
  TDxfItem& operator=(const TDxfItem&) = delete;

  Integer ItemNo = 0;     // id of the document item that made the entity
  std::string LineType;   // 6
  std::string Layer;      // 8
  Extended Thickness = 0; // 39
  Integer Color = 0;      // 62, DXF colour number
  std::array<Integer, 9> Flags{};  // 70..78
  TVektor Extrusion;      // 210, 220, 230

  // The entity name written as group 0 ("LINE", ...).
  virtual std::string EntityName() const { return ""; }
  virtual void SetValue(Integer Code, std::string_view Text);
  // The text written for the group; empty: the group is not written.
  virtual std::string GetValue(Integer Code) const;
  // Reads groups from the current one up to the next code-0 group.
  virtual void CreateFrom(TDxfFile& File);
  virtual void Draw(TDxfFile& File, TDxfTarget& Target, const TScale& Scale) const;
  virtual void Write(TDxfFile& File) const;

  // Layer name's first character as a feed code; 0 when it is not a digit.
  Integer FeedFromLayer() const;
};

class TDxf1Point : public TDxfItem {
public:
  TVektor Point;  // 10, 20, 30
  void SetValue(Integer Code, std::string_view Text) override;
  std::string GetValue(Integer Code) const override;
};

class TDxf2Point : public TDxf1Point {
public:
  TVektor Point2;  // 11, 21, 31
  void SetValue(Integer Code, std::string_view Text) override;
  std::string GetValue(Integer Code) const override;
};

class TDxfLine : public TDxf2Point {
public:
  std::string EntityName() const override { return "LINE"; }
  void Draw(TDxfFile& File, TDxfTarget& Target, const TScale& Scale) const override;
};

class TDxfPoint : public TDxf1Point {
public:
  Extended Angle = 0;  // 50
  std::string EntityName() const override { return "POINT"; }
  void SetValue(Integer Code, std::string_view Text) override;
  std::string GetValue(Integer Code) const override;
};

class TDxfCircle : public TDxf1Point {
public:
  Extended Radius = 0;  // 40
  std::string EntityName() const override { return "CIRCLE"; }
  void SetValue(Integer Code, std::string_view Text) override;
  std::string GetValue(Integer Code) const override;
  void Draw(TDxfFile& File, TDxfTarget& Target, const TScale& Scale) const override;
};

class TDxfArc : public TDxfCircle {
public:
  Extended StartAngle = 0;  // 50, degrees
  Extended EndAngle = 0;    // 51, degrees
  std::string EntityName() const override { return "ARC"; }
  void SetValue(Integer Code, std::string_view Text) override;
  std::string GetValue(Integer Code) const override;
  void Draw(TDxfFile& File, TDxfTarget& Target, const TScale& Scale) const override;
  // Counter-clockwise sweep from the start to the end angle, in radians.
  Extended Sweep() const;
};

class TDxfVertex : public TDxf1Point {
public:
  Extended Bulge = 0;  // 42
  std::string EntityName() const override { return "VERTEX"; }
  void SetValue(Integer Code, std::string_view Text) override;
  std::string GetValue(Integer Code) const override;
};

class TDxfPolyline : public TDxf1Point {
public:
  std::vector<std::unique_ptr<TDxfVertex>> Vertices;
  std::string EntityName() const override { return "POLYLINE"; }
  bool Closed() const { return (Flags[0] & 1) != 0; }
  void CreateFrom(TDxfFile& File) override;
  void Draw(TDxfFile& File, TDxfTarget& Target, const TScale& Scale) const override;
  void Write(TDxfFile& File) const override;
};

class TDxfBlock : public TDxf1Point {
public:
  std::string Name;  // 2; the point is the base point
  std::vector<std::unique_ptr<TDxfItem>> Items;
  std::string EntityName() const override { return "BLOCK"; }
  void SetValue(Integer Code, std::string_view Text) override;
  std::string GetValue(Integer Code) const override;
  void CreateFrom(TDxfFile& File) override;
  void Draw(TDxfFile& File, TDxfTarget& Target, const TScale& Scale) const override;
  void Write(TDxfFile& File) const override;
};

class TDxfInsert : public TDxf1Point {
public:
  std::string BlockName;  // 2
  Extended ScaleX = 1, ScaleY = 1, ScaleZ = 1;  // 41, 42, 43
  Extended Rotation = 0;  // 50, degrees
  Integer Columns = 1;    // 70
  Integer Rows = 1;       // 71
  Extended ColumnSpacing = 0;  // 44
  Extended RowSpacing = 0;     // 45
  std::string EntityName() const override { return "INSERT"; }
  void SetValue(Integer Code, std::string_view Text) override;
  std::string GetValue(Integer Code) const override;
  void Draw(TDxfFile& File, TDxfTarget& Target, const TScale& Scale) const override;
};

// ---------------------------------------------------------------------- file

class TDxfFile {
public:
  TDxfFile();
  virtual ~TDxfFile();
  TDxfFile(const TDxfFile&) = delete;
  TDxfFile& operator=(const TDxfFile&) = delete;

  TVektor ExtMin;  // $EXTMIN as read
  TVektor ExtMax;  // $EXTMAX as read

  virtual void Clear();
  // The Windows colour of a DXF colour number, through the settings'
  // colour map first.
  virtual TColor ColorOf(Integer Number) const;
  virtual TPenStyle LineTypeOf(const std::string& Name) const;
  // False (nothing changed) when the file does not exist; raises
  // EDxfFileError for a malformed or truncated file, leaving the content as
  // it was.
  virtual bool LoadFromFile(const std::string& FileName);
  // The extension DXF is added when the name has none. Lines end with CR LF.
  virtual void SaveToFile(const std::string& FileName);
  // Black solid pen, clear brush, then every entity in its own colour.
  virtual void Draw(TRealWorld& World);
  virtual void DrawTo(TDxfTarget& Target);
  void DrawTo(TKontur& Target);
  void DrawTo(IDxfNcTarget& Target);
  // Takes the entity: a block goes into the block dictionary, anything else
  // to the end of the top-level entities.
  virtual void AddItem(std::unique_ptr<TDxfItem> Item);
  // A point of a face in the drawing's coordinates (the depth negated
  // first); an unknown face returns P as it is.
  virtual TVektor ToFaceCoordinates(Integer Face, const TVektor& P) const;

  // The contour of the top-level entities, rebuilt when the number of its
  // elements differs from the number of entities. Owned by the file.
  TKontur& GetKontur();

  const std::vector<std::unique_ptr<TDxfItem>>& Items() const { return FItems; }
  const std::vector<std::unique_ptr<TDxfBlock>>& Blocks() const { return FBlocks; }
  TDxfBlock* FindBlock(const std::string& Name) const;

  // --- group reader, while LoadFromFile runs ---
  // The next group; comments (999) are skipped. Raises EDxfFileError at the
  // end of the file, at a code line that is no integer and at a missing
  // value line.
  void ReadGroup();
  Integer GroupCode() const { return FCode; }
  std::string_view GroupValue() const { return FValue; }
  bool AtGroup(Integer Code, const char* Value) const { return FCode == Code && FValue == Value; }
  // Reads groups until one with code 0; the current group does not count.
  void SkipToEntity();
  // Reads the entities from the current group up to the code-0 group
  // EndName into List.
  void ReadEntities(std::vector<std::unique_ptr<TDxfItem>>& List, const char* EndName);

  // --- group writer, while SaveToFile runs ---
  void WriteGroup(Integer Code, const std::string& Value);

  // Counts one entity (or vertex) read; refuses a file that holds more
  // than a picture may.
  void CountEntity();

  // --- block nesting guard, while drawing ---
  void EnterBlock(const TDxfBlock& Block);
  void LeaveBlock(const TDxfBlock& Block);

private:
  std::string NextSection();
  void ReadHeader();
  void ReadBlocks();
  [[noreturn]] void Fail(const std::string& What) const;
  void PutBlock(std::unique_ptr<TDxfBlock> Block);

  std::vector<std::unique_ptr<TDxfItem>> FItems;
  std::vector<std::unique_ptr<TDxfBlock>> FBlocks;
  std::map<std::string, std::size_t> FBlockIndex;  // upper-cased name -> FBlocks
  std::unique_ptr<TKontur> FKontur;
  TScale FScale;

  // reader state
  std::string FFileName;
  std::string FData;
  std::size_t FPos = 0;
  Integer FLine = 0;
  Integer FCode = -1;
  std::string_view FValue;  // into FData
  // writer state
  TStringList* FOut = nullptr;
  // blocks being drawn, innermost last
  std::vector<const TDxfBlock*> FDrawing;
  std::size_t FReadCount = 0;  // entities and vertices read so far
  std::size_t FDrawWork = 0;   // entities and polyline vertices drawn so far, blocks expanded
};

// The picture of a DXF file as a new contour (the caller owns it), or none
// when the file does not exist.
std::unique_ptr<TKontur> LoadDxfKontur(const std::string& FileName);
// The picture that a settings section composes: its "Image" file (in the
// configuration picture folder), the pictures of the sections named by the
// keys "1" .. "Count", turned by "ImageRot" degrees and moved by
// "ImageTransX/Y/Z". None when the section has neither.
std::unique_ptr<TKontur> LoadImageKontur(TCustomIniFile& Ini, const std::string& Section);

}  // namespace kl
