// The pocket and groove operations: circular and rectangular pockets milled
// in depth passes along their outline or cleared with concentric rings, and
// straight grooves cut with a saw or a cutter in one or more passes across
// their width. Each writes its whole path through the machine's generic
// moves unless the post-processor has a cycle of its own for the kind.
#pragma once
#include <memory>
#include <string>
#include "machine/NC_Base.h"
#include "platform/Types.h"

namespace kl {

class TMachine;
class TNC_WP;

// The depth passes of a pocket: at least one; each pass's depth is the
// previous one's plus the step, limited to the total depth.
struct TPocketPasses {
  Extended Step = 0;
  Extended Total = 0;
  Int64 Count = 1;
  bool Countable = true;  // false: more passes than MaxPassCount, Count is 0
  Extended Next(Extended Previous) const;
};
// The step is the infeed count's share of the total, else the tool's step
// depth or the item's, the smaller of both when both are set; without any
// the pocket is milled in one pass.
TPocketPasses PocketPasses(Extended Total, Integer DeltaCount, Extended DeltaDepth,
                           Extended ToolStep);

// ---------------------------------------------------------------------------
// A circular pocket.
class TNC_KT : public TNC_Obj {
public:
  TNC_KT();
  std::string ClassName() const override { return "TNC_KT"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  // Pocket radius; less the tool radius once the tool is chosen when the
  // machine does no radius correction.
  Extended Radius = 0;
  Extended Reserved = 0;
  Integer ArcFeed = 0;  // arcs; Feed serves approach and straight moves
  Byte Clockwise = 0;
  Byte Pocket = 0;  // clear the whole area; 0 mills the outline ring only

  // Feed holds AFeed2, ArcFeed AFeed.
  void Init(const TVektor& P0, Integer AFeed, Extended Depth, Extended ARadius, Integer AFeed2,
            Integer AToolType);

  // The machine's circular-pocket operation (on a writer that is no
  // post-processor: WriteTo when the pocket has a tool position).
  void Write(TMachine* Machine) override;
  void Prepare(TRefList* LooseElements) override;
  void SelectTool(TMachine* Machine) override;
  // The base's checks; a tool of another diameter than the one asked for
  // costs one point.
  std::unique_ptr<TToolPos> MakeToolPos(Integer PlaceIndex, TMachine* Machine) override;
  bool CheckDiameter(TMachine* Machine) override;
  void AfterPrepare(TNC_WP* WorkPiece) override;
  // Cutters; drills with one point against them.
  bool CheckToolKind(Integer AToolType, Integer& Score) override;
  void WriteTo(TMachine* Machine) override;

protected:
  void AssignTo(TPersistent* Dest) const override;

private:
  Integer FPenalty = 0;  // of the place being checked
};

// ---------------------------------------------------------------------------
// A rectangular pocket, turned about its centre, with rounded corners.
class TNC_RT : public TNC_Obj {
public:
  TNC_RT();
  std::string ClassName() const override { return "TNC_RT"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  // In ring order: each corner's neighbours are the previous and the next.
  TVektor Corner1, Corner2, Corner3, Corner4;
  TVektor Centre;
  Extended Width = 0;   // along the rectangle's own X axis
  Extended Height = 0;  // along its Y axis
  Extended Angle = 0;   // radians
  Extended Radius = 0;  // corner radius
  Integer ArcFeed = 0;
  Byte Clockwise = 0;
  Byte Pocket = 0;

  void Init(const TVektor& P0, const TVektor& P1, const TVektor& P2, const TVektor& P3,
            const TVektor& P4, Extended Depth, Integer AFeed, Integer AToolType);

  void Translate(const TVektor& V) override;
  void Write(TMachine* Machine) override;
  void Prepare(TRefList* LooseElements) override;
  void SelectTool(TMachine* Machine) override;
  std::unique_ptr<TToolPos> MakeToolPos(Integer PlaceIndex, TMachine* Machine) override;
  bool CheckDiameter(TMachine* Machine) override;
  void AfterPrepare(TNC_WP* WorkPiece) override;
  // Cutters only.
  bool CheckToolKind(Integer AToolType, Integer& Score) override;
  void WriteTo(TMachine* Machine) override;

protected:
  void AssignTo(TPersistent* Dest) const override;

private:
  Integer FPenalty = 0;
};

// ---------------------------------------------------------------------------
// A straight groove of a given width along the line from StartPoint to
// EndPoint, whose Z values are the depths at the two ends.
class TNC_NT : public TNC_Obj {
public:
  TNC_NT();
  std::string ClassName() const override { return "TNC_NT"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  // 0 the line is the groove's centre line, 1 the groove lies left of it,
  // 2 right (seen from start to end).
  Integer Correct = 0;
  Extended DirAngle = 0;      // from start to end, radians
  Extended GrooveLength = 0;  // in the XY plane
  Extended Width = 0;
  Integer Feed2 = 0;
  Integer ToolPass = 0;  // 0 while saws are sought, 1 while cutters are
  Double Slope = 0;      // in the unit of the place's inclination

  void Init(const TVektor& P0, const TVektor& P1, Extended AWidth, Integer AFeed, Integer AFeed2,
            Integer AToolType);

  void Write(TMachine* Machine) override;
  void Prepare(TRefList* LooseElements) override;
  // Lengthens the line at ends on the panel border, shortens it at ends
  // inside the panel.
  void SelectTool(TMachine* Machine) override;
  // Saws first; cutters only when no saw can cut the groove.
  void MakeToolPositions(TMachine* Machine) override;
  // A tool narrower than the groove costs one point. The passes across a
  // groove wider than the tool must lie in the machine's range as its line
  // does, with the same error.
  std::unique_ptr<TToolPos> MakeToolPos(Integer PlaceIndex, TMachine* Machine) override;
  bool CheckToolKind(Integer AToolType, Integer& Score) override;
  bool CheckDirection(TMachine* Machine, Integer& Score) override;
  // The spindle rotation is taken into account when the passes are written.
  bool CheckRotation(TMachine* Machine) override;
  bool CheckDiameter(TMachine* Machine) override;
  bool CheckDepth(TMachine* Machine) override;
  void WriteTo(TMachine* Machine) override;

  // Start and end overrun with the machine's current place; false when the
  // tool cannot cut the groove (its reach is not defined at that depth, or
  // shortening the inner ends would eat the whole groove).
  bool Overrun(TMachine* Machine, Extended& E0, Extended& E1) const;

protected:
  void AssignTo(TPersistent* Dest) const override;

private:
  // The passes side by side that cut the groove with the machine's current
  // place: the first pass, and how far the others lie beside it.
  struct TPasses {
    bool Path = false;     // along a path (C axis or cutter), else along a machine axis
    bool Writes = true;    // false: the path branch cuts nothing on this face
    bool Spindle = false;  // path: the spindle turns against the cut
    Extended G = 1;        // path: -1 when the cut runs from the end to the start
    TVektor A, B;          // the first pass
    Integer C = 0;         // its correction
    Extended Dir = 0;      // direction handed to the machine
    Extended Side = 0;     // path: the angle the passes step towards
    Extended TVektor::*Axis = nullptr;  // axis: the coordinate the passes step along
    Extended Across = 0;   // from the first pass to the last
    Extended Count = 0;    // the groove's width in pass widths; 0: one pass along the line
    TVektor Shifted(const TVektor& P, Extended By) const;
  };
  Integer FPenalty = 0;
  TPasses Passes(TMachine* Machine) const;
  // Range check of the outer passes (code and result as TMachine::CheckRange).
  bool PassesInRange(TMachine* Machine, Integer& Code) const;
  void WritePasses(TMachine* Machine, const TPasses& P);
};

// Start-up: the builder makes these operations from the groove and pocket
// records.
void RegisterNcPocketKinds();

}  // namespace kl
