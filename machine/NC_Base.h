// The classes every NC object shares: geometry common to operations and
// contour elements, contour elements, machining operations with their
// candidate tool positions and the checks that decide which tool place of
// the machine can do them, operations that own contour elements, and the
// small helpers of the step and point ordering.
#pragma once
#include <bitset>
#include <memory>
#include <string>
#include <vector>
#include "geometry/Geobase.h"
#include "geometry/Reflists.h"
#include "platform/Types.h"

namespace kl {

class TMachine;
class TMultiTool;
class TNC_WP;
class TNC_Obj;
class TK_Gruppe;
class TToolPosProxy;

// Places used together in one step; bit n is place n (0..255). The same
// type as the machine's place sets.
using TPlaceSet = std::bitset<256>;

// ---------------------------------------------------------------------------
// Geometry common to operations and contour elements.
class TGeoElement : public TRefNode {
public:
  TGeoElement() = default;
  std::string ClassName() const override { return "TGeoElement"; }
  std::unique_ptr<TRefNode> Create() const override;
  // Class references: true for this class and its ancestors, by name.
  // Every NC class extends it with its own name.
  virtual bool InheritsFrom(const std::string& Name) const;

  Extended RotAngle = 0;
  TVektor RotPoint;
  Integer WorkPieceIndex = 0;
  Extended StartDepth = 0, EndDepth = 0;
  TVektor StartBottom, EndBottom;  // the points moved by their depths
  Cardinal ItemId = 0;
  Integer TurnAxis = 0;
  Cardinal Face = 0;
  TVektor StartPoint, EndPoint;
  TVektor OrigStart, OrigEnd;  // as they were when the element was made
  Integer DeltaCount = 0;
  Extended DeltaDepth = 0;
  Extended Depth0 = 0;

  virtual TVektor GetRotPoint() const;
  virtual Extended GetRotAngle() const;
  virtual void SetRotPoint(const TVektor& P);
  virtual void SetRotAngle(Extended A);
  // Start and end become the original points.
  virtual void KeepOriginal();
  virtual void SetFace(Integer AFace);
  // Axis 1 X, 2 Y, 3 Z; other axes move nothing.
  virtual void TranslateAxis(Integer Axis, Extended Value);
  virtual void Translate(const TVektor& V);
  // Both depths grow; the bottom points stay.
  virtual void AddDepth(Extended D);
  virtual void Write(TMachine* Machine);
  virtual TVektor RotatePoint(const TVektor& P) const;
  virtual TVektor UnrotatePoint(const TVektor& P) const;
  virtual bool SameWorkPiece(const TGeoElement* Other) const;

  // Swaps the ends (points, bottoms, originals); the depths stay.
  void Reverse() override;

  void SetStartDepth(Extended D);
  void SetEndDepth(Extended D);
  void UpdateBottoms();

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// ---------------------------------------------------------------------------
// One element of a contour path.
class TK_Element : public TGeoElement {
public:
  TK_Element() = default;
  std::string ClassName() const override { return "TK_Element"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  Extended FeedValue = 100;  // follows Feed (SetFeed)
  Byte Flag = 0;             // set by the contour kinds
  TK_Gruppe* Group = nullptr;  // owning operation, none for a loose element
  Integer PartCode = -1;
  Word ElementType = 0;  // 1 line, 2 arc; set by the concrete elements
  Extended Length = 0;
  Integer Option = 0;
  Integer Feed = 0;

  // Feed and the value that follows it: the feed from 10 up, ten times the
  // feed below 10 (also negative), 100 for 0.
  void SetFeed(Integer AFeed);

  void RemoveIt() override;
  TVektor GetRotPoint() const override;
  Extended GetRotAngle() const override;
  // An element of a group takes its rotation from the group and refuses its
  // own: ENcError "no SETROT on child elements".
  void SetRotPoint(const TVektor& P) override;
  void SetRotAngle(Extended A) override;

  // The correction code of the element's move.
  virtual Integer GetPartCode(TMachine* Machine) const;
  // Class names first, then the direction vectors component by component
  // within Eps; -1, 0 or 1.
  virtual Integer CompareElement(const TK_Element* Other) const;
  virtual void GetExtent(const TVektor& Ref, TVektor& Min, Extended& Angle, Extended& Area,
                         TVektor& Max) const;
  virtual Integer PointSide(const TVektor& P) const;
  // Number of intersection points (0..2), the points in P and P2.
  virtual Integer Intersect(const TK_Element* Other, TVektor& P, Integer& N, TVektor& P2) const;
  virtual Integer AngleInside(const TVektor& P, bool Reversed) const;
  virtual Extended TangentAngle(const TVektor& P) const;
  virtual void TrimTo(const TVektor& P, bool AtStart);
  virtual void Extend(Extended D);

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// ---------------------------------------------------------------------------
// One candidate way to do an operation with one tool place.
class TToolPos : public TRefNode {
public:
  TToolPos() = default;
  ~TToolPos() override;
  std::string ClassName() const override { return "TToolPos"; }
  std::unique_ptr<TRefNode> Create() const override;

  Word PlaceNr = 0;
  TVektor StartPoint, EndPoint;  // machine coordinates from the reach test
  Extended Extra1 = 0, Extra2 = 0;  // used by the kinds
  Extended EndDepth = 0;
  Integer HeadNr = 0;
  TNC_Obj* Owner = nullptr;
  Extended RangeValue = 0;  // what the reach test returned
  Integer Score = 0;        // lower is better
  Integer OrderKey = 0;
  Integer Feed = 0;
  TPlaceSet PlaceSet;
  TToolPosProxy* Proxy = nullptr;  // the active proxy referring to it
  bool Selectable = false;
  Integer OrderHeadNr = 0;  // the head the ordering compares

protected:
  // Copies the data; owner and proxy are not copied.
  void AssignTo(TPersistent* Dest) const override;
};

// A stand-in for a tool position while the step ordering runs.
class TToolPosProxy : public TRefNode {
public:
  TToolPosProxy() = default;
  ~TToolPosProxy() override;
  std::string ClassName() const override { return "TToolPosProxy"; }
  std::unique_ptr<TRefNode> Create() const override;

  TToolPos* ToolPos = nullptr;  // the main position
  bool Active = false;
  TPlaceSet PlaceSet;

  // The first position becomes the main one; every further one adds its
  // place, and the one with the smallest place number is the main one.
  void Add(TToolPos* Pos);
  // An active proxy registers itself in its position; registering over
  // another raises "Proxy-Error: not nil", leaving when another is
  // registered raises "Proxy-Error: not self".
  void SetActive(bool A);
};

class TToolPosProxyList : public TRefList {
public:
  std::string ClassName() const override { return "TToolPosProxyList"; }
  std::unique_ptr<TRefList> Create() const override;
};

// The most passes, rings or steps one operation is cut in. An item whose
// numbers ask for more is an error of the item: counting further would only
// hold the generation and fill the memory.
constexpr Extended MaxPassCount = 65535;
// The item error of an operation whose depth passes cannot be counted: the
// depth error (useLength).
constexpr Integer DepthPassError = 11;
// The item error of a pocket or groove whose rings or passes cannot be
// counted with the chosen tool: the tool's diameter.
constexpr Integer ToolDiameterError = 4;

// ---------------------------------------------------------------------------
// One machining operation.
class TNC_Obj : public TGeoElement {
public:
  TNC_Obj();
  ~TNC_Obj() override;
  std::string ClassName() const override { return "TNC_Obj"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  Integer Rotation = 0;  // 0 any, 1 not turning left, 2 turning left
  TRefList ToolPositions;  // of TToolPos, sorted by Score
  Integer OrderKey = 0;
  Cardinal SourceId = 0;
  Integer CopyNr = 0;
  TVektor BoxMin, BoxMax;
  TVektor Position;
  Extended Diameter = 0;
  Extended Area = 0;
  bool Through = false;
  bool Remove = true;  // cleared by the concrete constructors
  Integer Priority = 0;
  Integer SubOrder = 0;
  Integer KindIndex = -1;
  Integer Feed = 0;
  Integer ToolType = 0;
  Integer WorstError = 0;
  TToolPos* CurrentToolPos = nullptr;

  // The object this one continues in the NC object tree; none for an object
  // of its own. Not owned: a parent that is freed clears the reference.
  TNC_Obj* ParentObj() const { return FParentObj; }
  void SetParentObj(TNC_Obj* Parent);
  // Number given when the object was made; copies keep the number of the
  // object they were copied from.
  Cardinal CreationNr() const { return FCreationNr; }

  // Moves the box and the position as well.
  void Translate(const TVektor& V) override;
  // The machine's operation for the object's kind; WriteTo here.
  void Write(TMachine* Machine) override;

  virtual void Prepare(TRefList* LooseElements);
  virtual void ApplyOffsetXY(Extended D);
  virtual void SelectTool(TMachine* Machine);
  // The checks of tool place PlaceIndex; a new position or none.
  virtual std::unique_ptr<TToolPos> MakeToolPos(Integer PlaceIndex, TMachine* Machine);
  virtual bool CheckToolType(TMachine* Machine, Integer& Score);
  virtual bool CheckRotation(TMachine* Machine);
  virtual bool CheckDirection(TMachine* Machine, Integer& Score);
  virtual bool CheckDiameter(TMachine* Machine);
  virtual bool CheckDepth(TMachine* Machine);
  virtual void MakeToolPositions(TMachine* Machine);
  virtual bool IsMinimized(TMachine* Machine);
  // Machine priority of the kind + 100 x Priority + 10 x SubOrder;
  // EIntOverflow when it does not fit.
  virtual Integer CalcOrderKey(TMachine* Machine);
  virtual void AfterPrepare(TNC_WP* WorkPiece);
  virtual std::unique_ptr<TToolPos> NewToolPos(Integer HeadNr, Integer PlaceIndex,
                                               const TVektor& Start, const TVektor& End,
                                               Extended Value, Integer HeadNr2);
  virtual void SplitLeftRight();
  // Inserts behind the positions of equal or lower score; none is ignored.
  virtual void AddToolPos(std::unique_ptr<TToolPos> Pos);
  virtual bool CheckToolKind(Integer AToolType, Integer& Score);
  virtual Integer GetRotation() const;
  virtual void SetRotation(Integer R);
  // 0 without flag; else 1 with a successor, 2 for the last object.
  virtual Integer SequenceCode(bool Flag) const;
  virtual void WriteTo(TMachine* Machine);
  virtual void SelectPlaceTool(TMachine* Machine);
  // Announces the next tool that differs from PlaceNr/Places to the
  // machine, walking on along the list in a loop through AnnounceStep.
  void AnnounceNextTool(TMachine* Machine, Integer PlaceNr, const TPlaceSet& Places);
  // Run (none ends it) marks one write step of the object list. Within it
  // an announcement remembers, in every object it passes, where it ended:
  // the announcements of a long run on one tool then walk the run once,
  // not once per object.
  void SetAnnounceRun(const void* Run);
  // One object's part of AnnounceNextTool: the object the announcement
  // passes on to, or nullptr when it ends here.
  virtual TNC_Obj* AnnounceStep(TMachine* Machine, Integer PlaceNr, const TPlaceSet& Places);
  virtual void BeforeWrite(TMachine* Machine);
  virtual void AnnounceAfter(TMachine* Machine);
  virtual void ApplyMultiTool(const TMultiTool& Entry);
  virtual Integer CompareObject(const TNC_Obj* Other) const;
  virtual bool HasToolPos() const;

  TNC_Obj* NextObj() const;
  TToolPos* FirstToolPos() const;
  void Init(const TVektor& Pos, Integer AFeed, Extended Depth, Integer AToolType);
  Integer GetPriority() const { return Priority; }
  void SetPriority(Integer P) { Priority = P; }
  Integer ToolPosNr() const;
  TVektor ToolPosStart() const;
  TVektor ToolPosEnd() const;
  TPlaceSet ToolPosSet() const;
  Integer ToolPosHead() const;
  void SetCurrentToolPos(TToolPos* Pos);
  void SetToolPosSet(const TPlaceSet& Places);

  // A new object of this class with a deep copy of this one (the copy keeps
  // the creation number).
  std::unique_ptr<TNC_Obj> Copy() const;

protected:
  // Every field, the tool positions (the copy's current position is the copy
  // of this one's), the parent reference and the creation number.
  void AssignTo(TPersistent* Dest) const override;

private:
  // Where an announcement for Place/Places that passed this object ended
  // (none: at the end of the list), within the write step Run.
  struct TAnnounced {
    const void* Run = nullptr;
    Integer Place = 0;
    TPlaceSet Places;
    TNC_Obj* Stop = nullptr;
  };

  TNC_Obj* FParentObj = nullptr;
  std::vector<TNC_Obj*> FChildren;  // objects whose parent this is
  Cardinal FCreationNr = 0;
  const void* FAnnounceRun = nullptr;
  TAnnounced FAnnounced;
};

// ---------------------------------------------------------------------------
// An operation that owns contour elements.
class TK_Gruppe : public TNC_Obj {
public:
  TK_Gruppe() = default;
  std::string ClassName() const override { return "TK_Gruppe"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  TRefList Elements;  // of TK_Element

  // Appends E and makes this its group.
  virtual void AddElement(TK_Element* E);
  // Reverses the operation, then the order of its elements (each reversed).
  void Reverse() override;

  Integer ElementCount() const { return Elements.Size(); }
  TK_Element* FirstElement() const;
  TK_Element* LastElement() const;

  // The fields without the elements.
  void AssignFieldsTo(TK_Gruppe* Dest) const;

protected:
  // The fields and a copy of every element.
  void AssignTo(TPersistent* Dest) const override;
};

// ---------------------------------------------------------------------------
// Objects taken out of their list for the point ordering. Entry 0 stays
// empty; the array owns what it holds.
class TNC_Obj_Arr {
public:
  explicit TNC_Obj_Arr(Integer N = 0);
  Integer Length() const { return static_cast<Integer>(FItems.size()) - 1; }
  void Put(Integer I, std::unique_ptr<TNC_Obj> Obj);
  TNC_Obj* Get(Integer I) const;
  // Entry I handed over and cleared; none for I <= 0 or beyond the end.
  std::unique_ptr<TNC_Obj> Take(Integer I);
  // Raw slots 1..Length for sorting.
  std::vector<std::unique_ptr<TNC_Obj>>& Items() { return FItems; }

private:
  std::vector<std::unique_ptr<TNC_Obj>> FItems;
};

}  // namespace kl
