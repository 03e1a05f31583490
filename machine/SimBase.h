// The state of the NC simulation shared by the controller dialects' line
// interpreters and the simulator: position, origin, tool and face, path
// extents, the path elements in program order with the optional trace
// contour, and the frame transformation that the program's frame statements
// change. Also the tool symbol that the simulator and the job list draw over
// a view.
#pragma once
#include <memory>
#include <vector>
#include "geometry/Geobase.h"
#include "geometry/Konturen.h"
#include "machine/Cfgtypes.h"
#include "platform/Classes.h"
#include "platform/Types.h"

namespace kl {

class TMachine;
class TRealWorld;
class TRecordingCanvas;

// Path elements (TElement) and trace contours (TKontur) in program order;
// the list owns them.
using TSimElements = std::vector<std::unique_ptr<TPersistent>>;

class TAbstractSimulator {
public:
  TAbstractSimulator();
  virtual ~TAbstractSimulator();
  TAbstractSimulator(const TAbstractSimulator&) = delete;
  TAbstractSimulator& operator=(const TAbstractSimulator&) = delete;

  virtual void GetPosition(TVektor& P);
  virtual void SetPosition(const TVektor& P);
  virtual Extended GetToolAngle();
  virtual Extended GetToolZ();
  virtual void SetToolAngle(Extended A);
  virtual void SetToolZ(Extended Z);
  virtual void SetOrigin(const TVektor& P);
  // Simulation state back to zero and the frame to identity; the elements
  // and the trace stay.
  virtual void Reset();
  // Angle minus the C angle, within -180..180.
  virtual Extended AngleDelta(Extended Angle);

  // Element builders of the simulator. A C turn is the change of the C
  // angle during the element; feed -1 marks a rapid move.
  virtual void AddCorrection(Integer Flag) = 0;
  virtual void AddToolChange(const TPlaceRecord& Rec, const TVektor& Position, Extended CAngle) = 0;
  virtual void AddToolRot(Extended Angle) = 0;
  virtual void AddToolDyn(Extended Value) = 0;
  virtual void MoveTo(const TVektor& Target, Extended CTurn);
  virtual void MoveXY(Extended X, Extended Y, Extended CTurn);
  virtual void MoveZ(Extended Z, Extended CTurn);
  virtual void AddLine(const TVektor& Target, Integer Feed, Extended CTurn) = 0;
  virtual void AddMoveXY(Integer Feed, Extended X, Extended Y, Extended CTurn) = 0;
  virtual void AddMoveZ(Integer Feed, Extended Z, Extended CTurn) = 0;
  virtual void AddArc(bool Clockwise, const TVektor& Target, const TVektor& Centre,
                      Extended CTurn, Integer Feed, Integer Turns) = 0;
  virtual void AddRotation(Integer Feed, Extended Angle) = 0;
  virtual void AddDrillVer(Integer Feed, Extended Depth) = 0;
  virtual void AddDrillHor(Integer Feed, Extended Depth) = 0;

  // Frame statements. A later Add... acts on the point before the earlier
  // ones; the inverse is kept in step.
  virtual void ResetView();
  virtual void SetTrans(const TVektor& V);
  virtual void SetRot(const TVektor& Angles);
  virtual void SetMirror(const TVektor& V);
  virtual void AddTrans(const TVektor& V);
  // Degrees about X, then Y, then Z; zero components are skipped.
  virtual void AddRot(const TVektor& Angles);
  virtual void AddMirror(const TVektor& V);
  virtual void Transform(const TVektor& P, TVektor& Out);
  virtual void InverseTransform(const TVektor& P, TVektor& Out);

  // Tags the element with the line number, widens the extents, hands it to
  // the trace or the list and moves the position to its end.
  void AddElement(std::unique_ptr<TElement> Element);
  TSimElements& GetElements();
  void StartTrace();
  void EndTrace() { FTrace = nullptr; }
  void SetFace(Integer Face);
  void SetLineNr(Integer N) { FLineNr = N; }
  void SetCAngle(Extended A) { FCAngle = A; }
  void SetPlaceData(const TPlaceRecord& Rec) { FPlace = Rec; }
  void SetFaceVektor(const TVektor& V) { FFaceVektor = V; }
  void SetMaxPoint(const TVektor& P) { FMaxPoint = P; }
  void SetMinPoint(const TVektor& P) { FMinPoint = P; }

  const TVektor& FaceVektor() const { return FFaceVektor; }
  const TVektor& Origin() const { return FOrigin; }
  const TPlaceRecord& PlaceData() const { return FPlace; }
  Extended CAngle() const { return FCAngle; }
  const TVektor& Position() const { return FPosition; }
  const TVektor& MaxPoint() const { return FMaxPoint; }
  const TVektor& MinPoint() const { return FMinPoint; }
  TKontur* Trace() const { return FTrace; }
  Integer LineNr() const { return FLineNr; }
  Integer Face() const { return FFace; }
  const TMatrix& ViewMatrix() const { return FView; }
  const TMatrix& InverseMatrix() const { return FInverse; }

private:
  // Prepends M (and appends its inverse MInv) to the frame.
  void Compose(const TMatrix& M, const TMatrix& MInv);

  std::unique_ptr<TSimElements> FElements;
  TVektor FFaceVektor;
  TVektor FOrigin;
  TPlaceRecord FPlace{};
  Extended FCAngle = 0;
  TVektor FPosition;
  Extended FToolZ = 0;
  Extended FToolAngle = 0;
  TVektor FMaxPoint, FMinPoint;
  TKontur* FTrace = nullptr;
  Integer FLineNr = 0;
  Integer FFace = 0;
  TMatrix FView{};
  TMatrix FInverse{};
};

// One spindle of a tool change.
class TToolAdd {
public:
  TVektor ToolOffset;
  TVektor Position;  // relative to the tool change's place
  Extended CAngle = 0;
  Extended Diameter = 0;
  Extended Length = 0;
  Integer ToolType = 0;
  Integer Direction = 0;
  // Where the spindle's path lies relative to the programmed one.
  TVektor DrawOffset() const { return SubVektor(Position, ToolOffset); }
};
using TToolAddList = std::vector<std::unique_ptr<TToolAdd>>;

// The machine's tool-head assembly drawn as a symbol over a view: the
// pictures of the heads, the outline of the active tool and of the spindles
// working with it, with the tool point at a 3D position and turned by the C
// angle. It is rendered into a recorded picture when its shape changes and
// drawn in not-xor mode, so drawing it twice at one place erases it; over a
// paint box with an overlay (TOverlayBox) it is shown in the overlay and
// never drawn into the view's canvas.
class TToolDraw {
public:
  TToolDraw();
  virtual ~TToolDraw();
  TToolDraw(const TToolDraw&) = delete;
  TToolDraw& operator=(const TToolDraw&) = delete;

  // Shows the symbol at the shown point, or (Hide) draws it again at the
  // last screen point, which erases it (an overlay hides it).
  virtual void Draw(bool Hide);
  virtual void RebuildOutline();
  virtual void RenderSymbol();

  // The symbol is visible only while the counter is 0 (1 after creation).
  void BeginUpdate();
  void EndUpdate();

  void SetMachine(TMachine* Machine);
  void SetDiameter(Extended D);
  // Spindles is not owned and may be none.
  void SetTool(Integer PlaceNr, Integer ToolType, const TToolAddList* Spindles,
               const TVektor& ToolOffset, Extended CAngle, Extended Length, Extended Diameter,
               Integer Direction);
  void MoveTo(const TVektor& P);
  bool PositionChanged(const TVektor& Q) const;
  void SetAngle(Extended A);
  bool AngleChanged(Extended A) const;
  void SetZ(Extended Z);
  void SetToolRotation(Extended A);
  void SetCorrection(bool Flag);
  void SetDynamic(bool Flag);
  void SetDynamicValue(Extended V) { FDynamicValue = V; }
  void SetHeadAngle(Extended A) { FHeadAngle = A; }
  void SetReference(const TVektor& P) { FReference = P; }
  void SetRotateOutline(bool Flag) { FTurnOutline = Flag; }
  // The owner sets the view and, for a symbol shown at once, the counter.
  void SetView(TRealWorld* View) { FView = View; }
  void SetUpdateCount(Integer N) { FUpdateCount = N; }

  TVektor GetToolPoint() const;
  // The width the tool cuts in the top view.
  Extended ToolDiameter() const;
  Extended ToolExtent() const;
  void UpdateToolOffset();

  TMachine* Machine() const { return FMachine; }
  TRealWorld* View() const { return FView; }
  Integer PlaceNr() const { return FPlaceNr; }
  Integer ToolType() const { return FToolType; }
  Extended Diameter() const { return FDiameter; }
  Extended Length() const { return FLength; }
  Integer UpdateCount() const { return FUpdateCount; }
  Integer Direction() const { return FDirection; }
  const TVektor& ToolOffset() const { return FToolOffset; }
  const TVektor& ShownPoint() const { return FShownPoint; }
  const TPoint& LastScreenPoint() const { return FLastScreen; }
  const TPoint& HotSpot() const { return FHotSpot; }
  Extended Angle() const { return FAngle; }
  Extended PlaceAngle() const { return FPlaceAngle; }
  const TToolAddList* Spindles() const { return FSpindles; }
  Extended ToolRotation() const { return FToolRotation; }
  const TVektor& SymbolOffset() const { return FSymbolOffset; }
  const TVektor& Reference() const { return FReference; }
  bool Correction() const { return FCorrection; }
  bool Dynamic() const { return FDynamic; }
  Extended DynamicValue() const { return FDynamicValue; }
  Extended HeadAngle() const { return FHeadAngle; }
  bool RotateOutline() const { return FTurnOutline; }
  TKontur* HeadOutlines() const { return FHeadOutlines.get(); }
  TKontur* ToolOutline() const { return FToolOutline.get(); }
  TKontur* RenderedOutline() const { return FRendered.get(); }
  // The rendered symbol; empty until something was rendered.
  const TRecordingCanvas& Picture() const { return *FPicture; }

private:
  // The picture of head Index turned by its absolute C angle; none when the
  // head has no picture.
  std::unique_ptr<TKontur> HeadOutline(Integer Index) const;
  void AddToolOutline(const TVektor& P, Integer Direction, Integer ToolType, Extended Length,
                      Extended Diameter, Extended CAngle);

  TMachine* FMachine = nullptr;
  Integer FPlaceNr = -1;
  Integer FToolType = 0;
  Extended FDiameter = 0;
  Extended FLength = 0;
  Integer FUpdateCount = 1;
  TRealWorld* FView = nullptr;
  std::unique_ptr<TRecordingCanvas> FPicture;
  TPoint FHotSpot;
  Integer FDirection = -1;
  TVektor FToolOffset;
  TVektor FShownPoint;
  TPoint FLastScreen;
  Extended FAngle = 0;
  Extended FPlaceAngle = 0;
  std::unique_ptr<TKontur> FHeadOutlines;
  std::unique_ptr<TKontur> FToolOutline;
  std::unique_ptr<TKontur> FRendered;
  const TToolAddList* FSpindles = nullptr;
  Extended FToolRotation = 0;
  TVektor FSymbolOffset;
  TVektor FReference;
  bool FCorrection = false;
  bool FDynamic = false;
  Extended FDynamicValue = 0;
  Extended FHeadAngle = 0;
  bool FTurnOutline = false;
};

}  // namespace kl
