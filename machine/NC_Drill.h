// The drilling operations: vertical drillings from the top or the bottom,
// through drillings, and horizontal drillings into the panel's edges. They
// supply the geometry, the tool tests and the place selection; the drilling
// cycle itself comes from the post-processor.
#pragma once
#include <memory>
#include <string>
#include "machine/NC_Base.h"
#include "platform/Types.h"

namespace kl {

class TMachine;

// A vertical drilling on face 0 or 5.
class TNC_VB : public TNC_Obj {
public:
  TNC_VB();
  std::string ClassName() const override { return "TNC_VB"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  Integer Cycle = 0;

  void Init(const TVektor& Pos, Integer AFeed, Extended Depth, Extended ADiameter,
            Integer AToolType);

  // The machine's vertical-drilling operation (on a writer that is no
  // post-processor: WriteTo when the drilling has a tool position).
  void Write(TMachine* Machine) override;
  // The bore from the position down to the depth.
  void Prepare(TRefList* LooseElements) override;
  // The tool's diameter equals the drilling's within Eps.
  bool CheckDiameter(TMachine* Machine) override;
  // Drills (kind 0) and, one point behind them, cutters (kind 1).
  bool CheckToolKind(Integer AToolType, Integer& Score) override;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// A drilling through the panel on face 0 or 5.
class TNC_DB : public TNC_VB {
public:
  TNC_DB() = default;
  std::string ClassName() const override { return "TNC_DB"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  Integer Feed2 = 0;

  void Init(const TVektor& Pos, Integer AFeed, Extended Depth, Extended ADiameter, Integer AFeed2,
            Integer AToolType);

  void Write(TMachine* Machine) override;
  // On face 0 the depth goes through the panel plus the tool's overlap,
  // measured from the drilling's start height; then the drilling is
  // written as a vertical one.
  void WriteTo(TMachine* Machine) override;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// A drilling into one of the faces 1 to 4. The inherited depths hold the
// height of the drilling axis; the drilling's own depth is DrillDepth.
class TNC_HB : public TNC_VB {
public:
  TNC_HB();
  std::string ClassName() const override { return "TNC_HB"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  Extended DrillAngle = 0;  // direction in the face plane, radians
  Extended DrillDepth = 0;
  Integer Feed2 = 0;
  Extended Inclination = 0;  // degrees

  // Direction in degrees: the face's angle plus the item's rotation.
  void Init(const TVektor& Pos, Integer AFeed, Extended AxisZ, Extended ADiameter,
            Extended Direction, Extended AInclination, Extended Depth, Integer AFeed2,
            Integer AToolType);

  void Write(TMachine* Machine) override;
  void Prepare(TRefList* LooseElements) override;
  // At the face's own angle the inherited test; at any other angle only a
  // place that turns with the C axis. The place's inclination must match.
  bool CheckDirection(TMachine* Machine, Integer& Score) override;
  bool CheckDepth(TMachine* Machine) override;
  // Ordered among the vertical drillings when the machine can reach the
  // whole panel.
  Integer CalcOrderKey(TMachine* Machine) override;
  void AfterPrepare(TNC_WP* WorkPiece) override;
  std::unique_ptr<TToolPos> NewToolPos(Integer HeadNr, Integer PlaceIndex, const TVektor& Start,
                                       const TVektor& End, Extended Value,
                                       Integer HeadNr2) override;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// Start-up: the builder makes these drillings from the drilling records.
void RegisterNcDrillKinds();

}  // namespace kl
