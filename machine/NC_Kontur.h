// The milled contour: a chain of contour elements cut at a depth with a
// tool-radius correction side, lead-in and lead-out, optional depth passes
// and pocket clearing. The contour orders and orients its elements into one
// chain (taking loose elements that continue it), takes part in the tool
// search, and moves its chain to the tool-centre path when its tool is
// chosen: a parallel offset with corner repair, the offset of an inclined
// tool, or the corner lines of a V-shaped tool.
#pragma once
#include <memory>
#include <string>
#include "geometry/Geobase.h"
#include "machine/NC_Base.h"
#include "platform/Types.h"

namespace kl {

class TMachine;
class TMultiTool;
class TK_Element;
struct TPlaceRecord;

class TNC_KN : public TK_Gruppe {
public:
  TNC_KN();
  ~TNC_KN() override;
  std::string ClassName() const override { return "TNC_KN"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  // The workpiece's loose elements while CollectElements runs; not owned.
  TRefList* LooseList = nullptr;
  Extended TotalLength = 0;
  Extended AngleSum = 0;  // winding around Position (closed contours)
  bool Stop1 = false;     // a programmed stop after the last pass
  bool Stop0 = false;     // a programmed stop before the first pass
  bool Taken = false;     // the chain has been collected
  bool Pocket = false;    // the inside is cleared before the passes
  bool CounterClockwise = false;
  bool Reversible = false;  // may be reversed when no tool is found
  bool Closed = false;
  Integer Turns = 0;
  // 0 for a whole contour; the parts of an edge-banding split carry 1, 2,
  // 4 or 5.
  Integer PartCode = 0;
  // Lead modes (absolute value): 1 perpendicular line, 2 tangential line,
  // 3 quarter circle, 4 half circle, others none; negative: ramped.
  Integer LeadInType = 0;
  Extended LeadInValue = 0;
  Integer LeadOutType = 0;
  Extended LeadOutValue = 0;
  Integer KnOption = 0;     // milling direction: 1 or 2 with Correction
  Integer Correction = -1;  // -1 (or 0) none, 1 tool left, 2 tool right
  Integer ZOverride = 0;    // non-zero: every element takes the contour depth

  using TNC_Obj::Init;
  // The inherited Init (both depths Depth) and the lead-in type.
  void Init(const TVektor& P0, Integer AFeed, Integer AToolType, Extended Depth,
            Integer ALeadInType);

  // Reverses order and direction of the chain, the correction side and the
  // orientation; an open contour swaps lead-in and lead-out, and the end
  // depths move along the reversed chain unless ZOverride is set.
  void Reverse() override;
  void Translate(const TVektor& V) override;
  void AddDepth(Extended D) override;
  // SetContourPart (PartCode), then the post-processor's contour operation
  // (on a writer that is no post-processor: WriteTo when a tool is chosen).
  void Write(TMachine* Machine) override;

  // Collects the chain; a contour without elements is marked for removal,
  // otherwise box, total length and, when closed, area, orientation and
  // turns around Position are computed.
  void Prepare(TRefList* LooseElements) override;
  // Offsets the chain by D (negated for correction 2).
  void ApplyOffsetXY(Extended D) override;
  // The place selection, then the move to the tool-centre path unless the
  // control corrects.
  void SelectTool(TMachine* Machine) override;
  std::unique_ptr<TToolPos> MakeToolPos(Integer PlaceIndex, TMachine* Machine) override;
  // The required rotation follows from KnOption and Correction.
  bool CheckRotation(TMachine* Machine) override;
  bool CheckDirection(TMachine* Machine, Integer& Score) override;
  bool CheckDiameter(TMachine* Machine) override;
  bool CheckDepth(TMachine* Machine) override;
  // A reversible contour that finds no place is reversed and searched again,
  // and reversed back when still none fits.
  void MakeToolPositions(TMachine* Machine) override;
  bool CheckToolKind(Integer AToolType, Integer& Score) override;
  Integer GetRotation() const override;
  void ApplyMultiTool(const TMultiTool& Entry) override;
  // Class names, correction, element counts, then the elements pairwise;
  // -1, 0 or 1. Other must be given (EAssertionFailed).
  Integer CompareObject(const TNC_Obj* Other) const override;
  // The passes of the contour (defined with the contour writer).
  void WriteTo(TMachine* Machine) override;

  // Builds the chain from the own elements and LooseElements, once. Own
  // elements that do not join it go into a new contour of the same class
  // right behind this one, which collects its own chain.
  virtual void CollectElements(TRefList* LooseElements);
  // Parallel offset of the chain by D (positive to the left of the path)
  // with corner repair; returns 0.
  virtual Integer OffsetPath(Extended D);
  virtual void WritePassStart(TMachine* Machine, bool First);
  virtual void WritePassEnd(TMachine* Machine, bool Last);
  virtual void WritePocketRings(TMachine* Machine);

  // EndDepth; unless ZOverride, the deepest of it and every element's end
  // depth.
  Extended ContourDepth() const;
  // With ZOverride every element's depths become the contour's EndDepth.
  void ApplyZOverride();
  // Copies the fields (not LooseList) without the elements.
  void AssignFieldsTo(TNC_KN* Dest) const;

protected:
  // The fields and a copy of every element.
  void AssignTo(TPersistent* Dest) const override;

  // The offset of an inclined tool on face 0 with the C axis following the
  // path: each piece takes the correction code of its side, and a reversal
  // of the path continues on the other side. Correction must be 1 or 2
  // (EAssertionFailed).
  void CAxisOffset(Extended F);
  // Lines that let a V-shaped tool rise into the inner corners of its side.
  void EdgeAngleCorners(const TPlaceRecord& Place);

private:
  enum class TRepair { Advanced, Again, Restart };
  // The own elements that no chain has taken yet (defined with the chain).
  class TUnchained;

  // One chain of the elements not yet taken and the loose elements; when
  // any are left, a new contour for them is returned (none otherwise).
  TNC_KN* CollectChain(TRefList* LooseElements, TUnchained& Rest);
  TK_Element* StartSearch(bool Points, bool Nearest, const TVektor& P, bool& Exact,
                          TUnchained& Rest);
  TK_Element* ExactSearch(const TVektor& P, bool& Reversed, const TUnchained& Rest);
  bool ChainStep(TK_Element*& Head, TK_Element*& Tail, bool NearestStart, const TUnchained& Rest);
  // The corner walk over the offset chain; CAxis changes the bridge rule.
  void RepairWalk(bool CAxis);
  void FinishOffset();
  TRepair RepairCorner(TK_Element*& P, TK_Element*& R, bool CAxis);
  TRepair BridgeArc(TK_Element*& P, TK_Element*& R, bool CAxis);
  void DestroyElement(TK_Element* E);
  // A plunge line moved to At in the face plane; its depth coordinates stay.
  void MovePlunge(TK_Element* E, const TVektor& At);
  // A plunge line that starts at End, the end of its predecessor; its end
  // keeps its depth coordinate.
  void FollowEnd(TK_Element* E, const TVektor& End);

  Integer FDiameterScore = 0;  // the diameter check's addition to the score
};

// Start-up: the builder makes contours from contour-start records.
struct TNcBuildArgs;
// Takes over a contour record's fields; shared by every contour kind the
// builder makes (plain and edge-banding contours).
void InitContourFromRecord(TNC_KN& c, const TNcBuildArgs& A);
void RegisterNcContourKinds();

}  // namespace kl
