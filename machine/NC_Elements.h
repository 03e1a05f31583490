// The elements of a contour path as the NC objects see them: start points,
// straight lines, arcs and full circles with a depth at each end. Each
// answers the questions the contour algorithms ask (extent, winding, side,
// intersections, position along it, tangent), can be trimmed and offset in
// parallel, and writes itself to the machine as one move.
#pragma once
#include <memory>
#include <string>
#include "geometry/Geobase.h"
#include "machine/NC_Base.h"
#include "platform/Types.h"

namespace kl {

class TMachine;

// A contour's start point; it writes nothing.
class TK_Punkt : public TK_Element {
public:
  TK_Punkt();
  TK_Punkt(Integer AFace, const TVektor& P, Extended Depth, Integer AFeed, Integer AOption);
  std::string ClassName() const override { return "TK_Punkt"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;
};

class TK_Gerade : public TK_Element {
public:
  TK_Gerade();
  TK_Gerade(Integer AFace, const TVektor& Start, const TVektor& End, Extended Depth0,
            Extended Depth1, Integer AFeed, Integer AOption);
  std::string ClassName() const override { return "TK_Gerade"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  // One straight move to the end point.
  void Write(TMachine* Machine) override;
  void GetExtent(const TVektor& Ref, TVektor& Min, Extended& Angle, Extended& Area,
                 TVektor& Max) const override;
  // +1 left of the direction of travel, -1 right, 0 on the line.
  Integer PointSide(const TVektor& P) const override;
  // With a line or an arc: the result of the plane construction (a line
  // with a line: 1 on both, 0 beside them, -1 on one line, -2 parallel;
  // with an arc: the number of points on both, -1 degenerate), the points
  // in P and P2 and the raw count in N. Any other element raises ENcError.
  Integer Intersect(const TK_Element* Other, TVektor& P, Integer& N, TVektor& P2) const override;
  // -1 before the start, 0 between the ends, 1 beyond the end.
  Integer AngleInside(const TVektor& P, bool Reversed) const override;
  // Direction of travel in the face's frame, -pi..pi.
  Extended TangentAngle(const TVektor& P) const override;
  void TrimTo(const TVektor& P, bool AtStart) override;
  // Parallel offset, positive to the left.
  void Extend(Extended D) override;

  void SetStartPoint(const TVektor& P);
  void SetEndPoint(const TVektor& P);
};

class TK_Bogen : public TK_Element {
public:
  TK_Bogen();
  TK_Bogen(Integer AFace, const TVektor& ACentre, const TVektor& Start, Extended Depth0,
           Extended Depth1, Extended ASweep, Integer AFeed, Integer AOption, Integer ATurns);
  std::string ClassName() const override { return "TK_Bogen"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  TVektor Centre;
  Extended Radius = 0;
  Extended Sweep = 0;  // signed: positive counter-clockwise
  Integer Turns = 0;   // full turns of a helix, 0 none

  // Start, centre and sweep; the end point is the start turned about the
  // centre in the face's frame.
  void SetArc(const TVektor& ACentre, const TVektor& Start, Integer ATurns, Extended ASweep);

  // Swaps the ends and turns the direction.
  void Reverse() override;
  void Translate(const TVektor& V) override;
  void Write(TMachine* Machine) override;
  // Equal classes and directions are told apart by the radius.
  Integer CompareElement(const TK_Element* Other) const override;
  void GetExtent(const TVektor& Ref, TVektor& Min, Extended& Angle, Extended& Area,
                 TVektor& Max) const override;
  Integer PointSide(const TVektor& P) const override;
  Integer Intersect(const TK_Element* Other, TVektor& P, Integer& N, TVektor& P2) const override;
  Integer AngleInside(const TVektor& P, bool Reversed) const override;
  Extended TangentAngle(const TVektor& P) const override;
  void TrimTo(const TVektor& P, bool AtStart) override;
  // Parallel offset, positive to the left: the radius and the feed value
  // follow.
  void Extend(Extended D) override;

protected:
  void AssignTo(TPersistent* Dest) const override;
  // P turned about the centre by Angle in the face's frame.
  TVektor TurnAbout(const TVektor& P, Extended Angle) const;
  // The end point and centre of the move at depth D.
  void MovePoints(TMachine* Machine, bool Project, TVektor& E, TVektor& M) const;
  // Extent of an arc of at most half a turn.
  void PartExtent(const TVektor& Ref, TVektor& Min, Extended& Angle, Extended& Area,
                  TVektor& Max) const;
};

// A full circle: an arc of one whole turn.
class TK_Kreis : public TK_Bogen {
public:
  TK_Kreis();
  TK_Kreis(Integer AFace, const TVektor& ACentre, const TVektor& Start, Extended Depth,
           Integer AFeed, Integer AOption);
  std::string ClassName() const override { return "TK_Kreis"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  void Write(TMachine* Machine) override;
  void GetExtent(const TVektor& Ref, TVektor& Min, Extended& Angle, Extended& Area,
                 TVektor& Max) const override;
  // +1 outside, -1 inside, 0 on the circle.
  Integer PointSide(const TVektor& P) const override;
};

// Start-up: the builder makes these elements from the records of lines,
// arcs, circles and start points.
void RegisterNcElementKinds();

}  // namespace kl
