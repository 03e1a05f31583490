// The state of the NC simulation shared by the controller dialects' line
// interpreters and the simulator: position, origin, tool and face, path
// extents, the path elements in program order with the optional trace
// contour, and the frame transformation that the program's frame statements
// change.
#pragma once
#include <memory>
#include <vector>
#include "geometry/Geobase.h"
#include "geometry/Konturen.h"
#include "machine/Cfgtypes.h"
#include "platform/Classes.h"
#include "platform/Types.h"

namespace kl {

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

}  // namespace kl
