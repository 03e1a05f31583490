// The machine definition: heads, tool places, stop edges, fields and the
// placing grid (MAS file), the tools and tool pages (WKZ file), which tool
// sits on which place (BSL file) and the flat place record that the program
// writers read.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>
#include "geometry/Geobase.h"
#include "geometry/Global.h"
#include "platform/Types.h"

namespace kl {

class TKontur;
class TMaschDef;
class TPlaceDef;

// ---------------------------------------------------------------------------
// Reading machine files

// A machine, tool, tool-place or work-list file, or the NC module's
// settings, that cannot be read: the message names the file, the section
// and the key.
class EMachineFileError : public Exception {
public:
  using Exception::Exception;
};

// Typed reads that refuse what is not a number instead of taking the
// default; an absent or empty value gives the default.
class TCfgReader {
public:
  TCfgReader(TCustomIniFile& File, std::string FileName);
  std::string Str(const std::string& Section, const std::string& Key, const std::string& Default);
  Integer Int(const std::string& Section, const std::string& Key, Integer Default);
  Extended Float(const std::string& Section, const std::string& Key, Extended Default);
  bool Bool(const std::string& Section, const std::string& Key, bool Default);
  // Three keys: Name followed by X, Y and Z.
  TVektor Point(const std::string& Section, const std::string& Name, const TVektor& Default);
  // Numbers separated by ";" into the set.
  void Set(const std::string& Section, const std::string& Key, TIntSet& Bits);
  std::vector<Integer> List(const std::string& Section, const std::string& Key);
  bool HasSection(const std::string& Section);
  // The numbers N of the sections named Prefix followed by N, ascending.
  std::vector<Integer> SectionNumbers(const std::string& Prefix);
  Integer SectionCount();
  [[noreturn]] void Fail(const std::string& Section, const std::string& Key,
                         const std::string& What) const;
  const std::string& FileName() const { return FFileName; }

private:
  TCustomIniFile& FFile;
  std::string FFileName;
};

// Writes a real with full precision and "." as separator.
void CfgWriteFloat(TCustomIniFile& File, const std::string& Section, const std::string& Key,
                   Extended Value);
void CfgWritePoint(TCustomIniFile& File, const std::string& Section, const std::string& Name,
                   const TVektor& V);

// ---------------------------------------------------------------------------
// Tools and pages

class TToolDef {
public:
  TToolDef() = default;
  TToolDef(const TToolDef& Other);
  TToolDef& operator=(const TToolDef&) = delete;

  Integer Number = 0;
  std::string Caption, Hint;
  std::string Glyph;  // absolute; stored relative to the tool picture folder
  std::string Desc;
  Integer Tooltype = 0;
  Integer Identifier = 0;
  Integer Type = 0;
  bool TurnLeft = false, TurnRight = false;
  Extended UseLength = 0;
  Extended Diameter = 0, WearLength = 0, WearDiameter = 0;
  TVektor Correction;
  Extended OffsetC = 0;
  TVektor Security;
  Extended Raeumbreite = 0, Zustellung = 0;
  Integer Schneiden = 0;
  Extended Schnittspeed = 0, Speed = 0, MinSpeed = 0, MaxSpeed = 0;
  Extended ZahnFeed = 0, Feed = 0, MinFeed = 0, MaxFeed = 0;
  Extended Aufmass = 0, Overlap = 0, Schlichten = 0, Feed_Z = 0, F_Factor2 = 0;
  Integer PosDustControl = -2;
  Extended EdgeAngle = 0, EdgeOverlap = 0;
  std::array<Integer, 4> OemMode{0, 0, 0, 0};

  // The length seen from the place the tool is evaluated for: the place
  // length when that place does not use the norm length and its length is
  // not 0; the tool's own length otherwise.
  Extended GetLength() const;
  void SetLength(Extended Value);
  // The tool's own length, whatever place is set.
  Extended OwnLength() const { return FLength; }
  TPlaceDef* Place() const { return FPlace; }
  void SetPlace(TPlaceDef* Place) { FPlace = Place; }

  // Copies everything but EdgeAngle, EdgeOverlap and OemMode; the length
  // goes through the target's length setter.
  void AssignTo(TToolDef& Dest) const;

  Extended GetRaeumbreite() const { return Raeumbreite; }
  void SetRaeumbreite(Extended V) { Raeumbreite = V; }
  Extended GetZustellung() const { return Zustellung; }
  void SetZustellung(Extended V) { Zustellung = V; }
  Extended GetSchnittspeed() const { return Schnittspeed; }
  void SetSchnittspeed(Extended V) { Schnittspeed = V; }
  Extended GetSpeed() const { return Speed; }
  void SetSpeed(Extended V) { Speed = V; }
  Extended GetMinSpeed() const { return MinSpeed; }
  void SetMinSpeed(Extended V) { MinSpeed = V; }
  Extended GetMaxSpeed() const { return MaxSpeed; }
  void SetMaxSpeed(Extended V) { MaxSpeed = V; }
  Extended GetZahnFeed() const { return ZahnFeed; }
  void SetZahnFeed(Extended V) { ZahnFeed = V; }
  Extended GetFeed() const { return Feed; }
  void SetFeed(Extended V) { Feed = V; }
  Extended GetMinFeed() const { return MinFeed; }
  void SetMinFeed(Extended V) { MinFeed = V; }
  Extended GetMaxFeed() const { return MaxFeed; }
  void SetMaxFeed(Extended V) { MaxFeed = V; }
  void SetEdgeAngle(Extended V) { EdgeAngle = V; }
  void SetEdgeOverlap(Extended V) { EdgeOverlap = V; }
  // Index 0..3; another index raises ERangeError.
  Integer GetOemMode(Integer Index) const;
  void SetOemMode(Integer Index, Integer Value);

private:
  Extended FLength = 0;
  TPlaceDef* FPlace = nullptr;
};

class TPageDef {
public:
  Integer Number = -1;
  std::string Caption;
  std::vector<Integer> Items;  // tool numbers in button order
};

// The tool file of a machine: tools by number and the pages of the tool
// buttons.
class TToolList {
public:
  // Name gets the extension WKZ and is taken in the configuration folder;
  // an empty name gives an empty list without a file, and so does a file
  // that does not exist. A file that has no [Global] or whose pages list a
  // tool without its section raises EMachineFileError.
  explicit TToolList(const std::string& Name);
  ~TToolList();
  TToolList(const TToolList&) = delete;
  TToolList& operator=(const TToolList&) = delete;

  // Rereads the file from disk. The list changes only when the whole file
  // was read; tools held before are freed then.
  void Reload();
  void Save();
  void SaveTool(TToolDef& Tool);
  void SavePage(const TPageDef& Page);
  // Numbers the tool MaxTool + 1, takes it over and lists it on Page.
  void AddTool(std::unique_ptr<TToolDef> Tool, TPageDef* Page);
  void DeleteTool(TToolDef* Tool);
  TToolDef* FindTool(Integer Number) const;
  TPageDef* GetPage(Integer Index) const;
  TPageDef* AddPage(const std::string& Caption);

  Integer Count() const { return static_cast<Integer>(FTools.size()); }
  TToolDef* Tool(Integer Index) const { return FTools.at(static_cast<std::size_t>(Index)).get(); }
  Integer PageCount() const { return static_cast<Integer>(FPages.size()); }
  Integer MaxTool() const { return FMaxTool; }
  Integer PageCounter() const { return FPageCounter; }
  const std::string& FileName() const { return FFileName; }

private:
  TMyIniFile& File();

  std::unique_ptr<TMyIniFile> FFile;
  std::vector<std::unique_ptr<TToolDef>> FTools;
  std::vector<std::unique_ptr<TPageDef>> FPages;
  Integer FMaxTool = 0;
  Integer FPageCounter = 0;
  std::string FFileName;
};

// ---------------------------------------------------------------------------
// Machine definition records

struct TFieldDef {
  std::string Name;  // at most 3 characters; empty: no such field
  TVektor Min, Max;
  bool Visible = true;
};

struct TEdgeRec {
  std::string Name;    // at most 10 characters
  std::string Fields;  // at most 10 characters
  TVektor Pos;
  Integer Id = 0;
  Integer Group = 0;
  Integer Code = 0;
  Integer EdgeX = 0, EdgeY = 0;  // 0 at the edge, 1 centred, 2 far side
  bool Enabled = false;
  bool MirrorX = false, MirrorY = false;
  TKontur* Kontur = nullptr;  // the edge picture; the definition owns it
  bool Visible = true;
  Integer Mode = 0;
  Extended StandardZOffset = -1000;
};

struct TGridDef {
  Integer RefEdge = 0;
  TVektor P1, P2;
  Extended DistX = 0, DistY = 0;
  Integer ModX = 5, ModY = 5;
};

// A head or aggregate carrier.
class THeadDef {
public:
  explicit THeadDef(TMaschDef* Owner);
  ~THeadDef();
  THeadDef(const THeadDef&) = delete;
  THeadDef& operator=(const THeadDef&) = delete;

  TMaschDef* Owner = nullptr;
  Integer HeadNr = 0;       // head it is mounted on, 0 none
  Integer DispHeadNr = 0;   // head it is drawn on
  Integer ToolPlaceNr = 0;  // tool-place number of its tools
  Integer ToolPlaceId = 0;  // place it sits on, 0 none
  std::string Image;        // absolute; stored relative to the picture folder
  TVektor Position;
  Extended PositionC = 0;
  TVektor DispPosition;
  Extended DispPositionC = 0;
  TVektor RangeMin;
  Extended RangeMinC = 0;
  TVektor RangeMax;
  Extended RangeMaxC = 0;
  Integer HeadType = 0;
  Integer PosDustControl = -2;
  Extended ImageRot = 0;
  TVektor ImageTrans;
  Integer LiftMode = 1;
  Extended PosCforLift = -1;
  bool Enabled = true;
  Extended ButtonPosX = 0, ButtonPosY = 0;
  Integer ButtonId = -1;

  THeadDef* GetParentHead() const;
  THeadDef* GetDispParentHead() const;
  // The place the head sits on, or none.
  TPlaceDef* GetPlace() const;
  Extended GetAbsAngle() const;
  TVektor GetAbsPosition() const;
  Extended GetAbsDispAngle() const;
  TVektor GetAbsDispPosition() const;
  // A head of HeadType 2 moves its parent instead.
  void SetPosition(const TVektor& V);
  // Stores the angle relative to the parent's absolute angle.
  void SetPositionC(Extended A);
  bool IsEnabled() const;
  Integer GetPosDustControl() const;
  Integer GetToolPlaceNr() const;
  // The picture, loaded on first use; none when the file cannot be read.
  TKontur* GetImage();

private:
  std::unique_ptr<TKontur> FImage;
};

class TPlaceDef {
public:
  explicit TPlaceDef(TMaschDef* Owner);

  Integer Number = 0;     // position in the definition's list, 1-based
  Integer SectionNr = 0;  // the MAS section the place lives in
  Integer HeadNr = 0;
  Integer ToolEdgeNr = 1;
  Integer DispHeadNr = 0;
  TIntSet ValTools = TIntSet(4, false);
  bool TurnLeft = false, TurnRight = false;
  Integer Direction = 0;
  TVektor Position;
  bool UseCAxis = false;
  TVektor DispPosition;
  TVektor Correction;
  TVektor Security;
  Extended MinSpeed = 0, MaxSpeed = 0, MinFeed = 0, MaxFeed = 0;
  TToolDef* Tool = nullptr;  // not owned
  TMaschDef* Definition = nullptr;
  Extended PlaceLength = 0;
  bool UseNormLength = true;
  Integer PosDustControl = -2;
  Extended Neigung = 0;
  Extended Drehung = 0;
  Extended PositionC = 0;
  Extended DispPositionC = 0;
  Integer SpindleNr = 0;
  bool Enabled = true;
  Integer LiftMode = 1;
  Extended Transmission = 1;
  Extended ButtonPosY = 0, ButtonPosX = 0;
  Integer ButtonId = -1;
  std::array<Integer, 4> OemMode{0, 0, 0, 0};
  bool Selected = false;  // display only

  THeadDef* GetHead() const;
  THeadDef* GetDispHead() const;
  Integer GetToolPlaceNr() const;
  void SetToolPlaceNr(Integer Value);
  // The stored value: 0 when the head's number is inherited.
  Integer StoredToolPlaceNr() const { return FToolPlaceNr; }
  void SetStoredToolPlaceNr(Integer Value) { FToolPlaceNr = Value; }

  TVektor GetAbsPosition() const;
  Extended GetAbsX() const { return GetAbsPosition().x; }
  Extended GetAbsY() const { return GetAbsPosition().y; }
  Extended GetAbsZ() const { return GetAbsPosition().z; }
  void SetAbsX(Extended V);
  void SetAbsY(Extended V);
  void SetAbsZ(Extended V);
  TVektor GetAbsDispPosition() const;
  Extended GetAbsDispX() const { return GetAbsDispPosition().x; }
  Extended GetAbsDispY() const { return GetAbsDispPosition().y; }
  Extended GetAbsDispZ() const { return GetAbsDispPosition().z; }
  void SetAbsDispX(Extended V);
  void SetAbsDispY(Extended V);
  void SetAbsDispZ(Extended V);

  Extended GetAngleC() const;
  void SetDrehung(Extended V);
  Extended GetDirectionAngle() const;
  Integer GetPosDustControl() const;
  Integer GetLiftMode() const;
  void SetLiftMode(Integer V);
  Extended GetPosCForLift() const;
  void SetPosCForLift(Extended V);
  bool IsEnabled() const;
  bool AcceptsTool(const TToolDef& Tool) const;
  void SetTool(TToolDef* T);
  void SetUseNormLength(bool V) { UseNormLength = V; }
  void SetNeigung(Extended V) { Neigung = V; }
  void SetSpindleNr(Integer V) { SpindleNr = V; }
  void SetTransmission(Extended V) { Transmission = V; }
  Integer GetOemMode(Integer Index) const;
  void SetOemMode(Integer Index, Integer Value);

private:
  void SetAbsPosition(const TVektor& P);
  void SetAbsDispPosition(const TVektor& P);
  Integer FToolPlaceNr = 0;
};

// A place with its mounted tool, flat, as the program writers and the
// simulator read it.
struct TPlaceRecord {
  Integer PlaceNr = 0;
  Integer Tooltype = 0;
  Integer Type = 0;
  bool TurnLeft = false;
  Integer Direction = 0;
  Integer HeadNr = 0;
  Integer ToolPlaceNr = 0;
  Integer ToolEdgeNr = 0;
  Integer SpindleNr = 0;
  TVektor HeadPos;       // absolute position of the head
  TVektor Position;      // absolute position of the place
  TVektor DispPosition;  // absolute display position of the place
  bool UseCAxis = false;
  Extended OffsetC = 0;  // direction angle of the place plus the tool's OffsetC
  TVektor Correction;
  std::string Desc;  // at most 80 characters
  Integer Schneiden = 0;
  Integer Identifier = 0;
  Extended Length = 0;
  Extended UseLength = 0;
  Extended Diameter = 0;
  Extended WearLength = 0;
  Extended WearDiameter = 0;
  Extended Aufmass = 0;
  TVektor Security;
  Extended Raeumbreite = 0;
  Extended MinSpeed = 0;
  Extended MaxSpeed = 0;
  Extended Overlap = 0;
  Extended Schlichten = 0;
  Extended Zustellung = 0;
  Extended Feed_Z = 0;
  Extended F_Factor2 = 0;
  Extended Speed = 0;
  Extended Feed = 0;
  Extended Schnittspeed = 0;
  Extended ZahnFeed = 0;
  Extended MinFeed = 0;
  Extended MaxFeed = 0;
  Integer PosDustControl = 0;
  Extended ToolSecurityX = 0;
  Extended ToolSecurityZ = 0;
  Extended PosCforLift = 0;
  Integer LiftMode = 0;
  Extended AngleC = 0;
  Extended Neigung = 0;
  Extended Transmission = 0;
  Extended EdgeAngle = 0;
  Extended EdgeOverlap = 0;
  std::array<Integer, 4> OemMode{0, 0, 0, 0};
};

// Mode 0 the value, 1 half of it, 2 its negation; another mode raises
// ERangeError "value out of range".
Extended ApplyValueMode(Integer Mode, Extended Value);

// ---------------------------------------------------------------------------
// The machine definition

// Everything one reading of the MAS file yields; a reading fills a fresh set
// and replaces the old one only when the whole file was read.
struct TMaschDefData {
  TMaschDefData();
  ~TMaschDefData();
  TMaschDefData(TMaschDefData&&) noexcept;
  TMaschDefData& operator=(TMaschDefData&&) noexcept;

  Integer Version = 0;
  TVektor MinP, MaxP;
  Extended MinC = 0, MaxC = 0;
  Extended MinX = 0, MinY = 0, OffsetC = 0;
  Integer AxisX = 1, AxisY = 1, AxisZ = 1;
  Integer SwapXY = 0;
  Integer EdgeX = 1, EdgeY = 1, EdgeZ = 1;
  TGridDef Grid;
  std::string BackImage;  // absolute; stored relative to the picture folder
  Integer MaxTNrLeng = 3, MaxHNrLeng = 0, MaxDNrLeng = 0;
  std::string ValidStandardTools;
  std::string Traversen = "Traversen.ini";

protected:
  friend class TMaschDef;
  std::array<TFieldDef, 4> FFields;
  std::vector<TEdgeRec> FEdges;
  std::vector<std::unique_ptr<TKontur>> FEdgePictures;
  std::vector<std::unique_ptr<THeadDef>> FHeads;
  std::vector<std::unique_ptr<TPlaceDef>> FPlaces;
  std::unique_ptr<TKontur> FBackPicture;
};

class TMaschDef : public TMaschDefData {
public:
  // DefName names the MAS file and ToolListName the WKZ file, both in the
  // configuration folder. Raises EMachineFileError when the MAS file is
  // missing or bad. An empty DefName gives a definition without file: head
  // 0 only, no stops and no places; loading and saving leave it as it is.
  TMaschDef(const std::string& DefName, const std::string& ToolListName);
  ~TMaschDef();
  TMaschDef(const TMaschDef&) = delete;
  TMaschDef& operator=(const TMaschDef&) = delete;

  // Rereads the MAS file. On a bad file the definition stays as it was.
  void Load();
  void Save();
  void SaveDefinition();
  void SaveHeads();
  // Load, then ReloadPlaces; on a bad file of either kind the definition
  // stays as it was.
  void Reload();

  const std::string& FileName() const { return FFileName; }
  TMyIniFile& File() { return *FFile; }

  THeadDef* GetHead(Integer Index) const;
  Integer MaxHeadIndex() const { return static_cast<Integer>(FHeads.size()) - 1; }
  // Appends a head (for the configuration editor); returns its index.
  Integer AddHead(std::unique_ptr<THeadDef> Head);

  TFieldDef GetField(Integer N) const;
  void SetField(Integer N, const TFieldDef& Field);
  Integer EdgeCount() const { return static_cast<Integer>(FEdges.size()); }
  TEdgeRec GetEdge(Integer N) const;
  void SetEdge(Integer N, const TEdgeRec& Edge);
  void SetGrid(const TGridDef& G) { Grid = G; }
  TKontur* GetBackImage();

  // Places
  Integer PlaceCount() const { return static_cast<Integer>(FPlaces.size()); }
  Integer MaxPlace() const { return PlaceCount(); }
  TPlaceDef* GetPlace(Integer N) const;
  // Appends a place (for the configuration editor); it gets the next place
  // number and a new section.
  TPlaceDef* AddPlace(std::unique_ptr<TPlaceDef> Place);
  // Reads which tool sits on which place. The tool list is read again first;
  // nothing changes when either file is bad (one that exists without the
  // section its layout needs). A place file that does not exist leaves
  // every place without a tool.
  void LoadPlaces(const std::string& FileName);
  void SavePlaces(const std::string& FileName);
  void SetPlaceFileName(const std::string& Name) { FPlaceFileName = Name; }
  const std::string& PlaceFileName() const { return FPlaceFileName; }
  void ReloadPlaces();
  TPlaceRecord GetPlaceData(Integer N) const;
  void GetPlaceData(Integer N, TPlaceRecord& Rec) const { Rec = GetPlaceData(N); }
  Integer StorePlace(TPlaceDef* Place);

  // Tools
  TToolList& Tools() { return *FTools; }
  void DeleteTool(TToolDef* Tool);
  void SaveTools() { FTools->Save(); }

  // Transfer of the configuration to the control (nothing is sent here).
  Integer TransferMachineData();
  Integer TransferToolData() { return 0; }
  std::string TransmissionErrorText(Integer Result) const;
  void TransmissionErrorText(Integer Result, std::string& Text) const {
    Text = TransmissionErrorText(Result);
  }

private:
  void ReadInto(TMaschDefData& D);
  void SavePlace(TPlaceDef& P);
  void CheckChains();
  void LoadAndThen(void (TMaschDef::*Then)());

  std::string FFileName;
  std::unique_ptr<TMyIniFile> FFile;
  std::unique_ptr<TToolList> FTools;
  std::string FPlaceFileName;
};

}  // namespace kl
