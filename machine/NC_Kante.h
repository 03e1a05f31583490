// Edge banding: a contour along which an edge band is applied. On a machine
// that checks left and right the edge contour replaces itself by the steps
// of the banding process: copies of the whole contour for the process
// steps, one edge contour per section between sharp corners, an end trim per
// section and a corner operation per corner.
#pragma once
#include <memory>
#include <string>
#include "machine/Loadbase.h"
#include "machine/NC_Base.h"
#include "machine/NC_Kontur.h"
#include "platform/Types.h"

namespace kl {

class TMachine;
class TMultiTool;

// Raised while an object is written when its item cannot be done with the
// chosen tool. The generation reports Code for the item (item id and copy
// number) in place of writing the object; the message is the code's text.
class ENcItemError : public Exception {
public:
  ENcItemError(Cardinal AItemId, Integer ACopyNr, Integer ACode, const std::string& Msg)
      : Exception(Msg), ItemId(AItemId), CopyNr(ACopyNr), Code(ACode) {}
  Cardinal ItemId;
  Integer CopyNr;
  Integer Code;
};

class TNC_Kante : public TNC_KN {
public:
  TNC_Kante();
  std::string ClassName() const override { return "TNC_Kante"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  // Non-zero: written as edge banding and split; 0: an ordinary contour.
  Integer EdgeBanding = 1;
  // A product of a split, or split already: not split (again).
  bool Split = false;
  // The builder's edge data, carried for the post-processors. Bytes 4 to 7:
  // 1 for a closed section, 0 for an open one; bytes 24 to 31: the largest
  // direction change in degrees that still counts as a smooth joint.
  TxEdgeData EdgeData{};

  // The closed-section flag and the smooth-joint limit in EdgeData.
  Integer SectionClosedFlag() const;
  void SetSectionClosedFlag(Integer V);
  Double SmoothLimit() const;
  void SetSmoothLimit(Double V);

  // SetContourPart (PartCode), then the edge-banding operation of the
  // post-processor, or its contour operation when EdgeBanding is 0 (on a
  // writer that is no post-processor: WriteTo when a tool is chosen).
  void Write(TMachine* Machine) override;
  // Correction 1 goes with a left-turning tool and 2 with a right-turning
  // one: the contour is reversed when the chosen place turns the other
  // way. Then the contour's own tool selection.
  void SelectTool(TMachine* Machine) override;
  // Replaces the object by the operations of the banding process, placed
  // right behind it; the object is then marked for removal.
  void SplitLeftRight() override;
  void ApplyMultiTool(const TMultiTool& Entry) override;

protected:
  // The contour copy (elements included), then EdgeBanding, Split and
  // EdgeData when the target is an edge contour.
  void AssignTo(TPersistent* Dest) const override;
};

// Trimming the band at the two ends of a section. Written only by
// post-processors with a cycle of their own.
class TNC_Kappen : public TNC_Obj {
public:
  TNC_Kappen();
  std::string ClassName() const override { return "TNC_Kappen"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  TNC_Kante* Section = nullptr;  // not owned
  Integer Side = 0;              // 0 or 1, alternating along the contour
  TVektor TrimStart, TrimEnd;    // reference points of the cuts
  Extended TrimStartAngle = 0;   // 90 minus the corner angle, degrees
  Extended TrimEndAngle = 0;

  void Write(TMachine* Machine) override;
  // Writes nothing, not even the place selection.
  void WriteTo(TMachine* Machine) override;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// The band around a sharp corner; StartPoint is the corner. Written only by
// post-processors with a cycle of their own.
class TNC_EckenRadius : public TNC_Obj {
public:
  TNC_EckenRadius();
  std::string ClassName() const override { return "TNC_EckenRadius"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  TNC_Kante* Section = nullptr;  // not owned
  Extended InAngle = 0;   // direction arriving at the corner, radians
  Extended OutAngle = 0;  // direction leaving it, radians

  void Write(TMachine* Machine) override;
  // Writes nothing, not even the place selection.
  void WriteTo(TMachine* Machine) override;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// The direction change in degrees at the joint of P and its successor Q
// (a change of 180 or more counts 180 less), and whether it stays within
// Limit + 0.1 (a smooth joint).
Extended JointAngle(const TK_Element& P, const TK_Element& Q);
bool SmoothJoint(const TK_Element& P, const TK_Element& Q, Extended Limit);

// Start-up: the builder makes edge contours from contour-start records once
// an edge-mode record has been read.
void RegisterNcEdgeKinds();

}  // namespace kl
