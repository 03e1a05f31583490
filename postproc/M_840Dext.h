// The 840D writer for controls whose tool change, drilling, drill groups,
// workpiece start and end are the control's own cycles with long parameter
// lists. It is registered under no number; only its descendants are.
#pragma once
#include "postproc/M_840D.h"

namespace kl {

// The X, Y and Z parameters of M's end position, each empty when the
// workpiece leaves that coordinate unset.
std::string EndPositionParams(TBase840D& M);

class TExtended840D : public TBase840D {
public:
  std::string ClassName() const override { return "TExtended840D"; }

  void ReadSettings() override;
  Integer SimulateLine(TAbstractSimulator& Simulator, const std::string& Line) override;
  void AfterWrite() override;
  // Direction is the groove's C angle (radians), Slope its inclination
  // (degrees), FeedCode the plunge feed, FeedCode2 the cutting feed.
  void WriteCompound(const TVektor& Start, const TVektor& End, Extended Direction,
                     Extended Slope, Integer FeedCode, Integer FeedCode2, Integer Place,
                     Integer CorrCode, Integer RetractCode, const TPlaceSet& Places) override;
  void WriteHorizontalDrilling(TNC_Obj* Obj) override;

  bool IsToolChangePending() override;
  void WriteInitProgram() override;
  void WriteEndProgram() override;
  void WriteSetFace() override;
  void WriteCupPositionLine(Extended X, Extended Y, Extended Z) override;
  void ChangeTool(Integer ToolId, Integer Edge, Extended ChangeZ, Extended C, const TVektor& Point,
                  Integer Direction) override;
  void WriteDrillGroup(Integer ToolPlaceNr, Integer ToolEdgeNr, const std::string& SpindleText,
                       Extended Z, const TVektor& Point, const std::vector<Integer>& Words) override;
  void WriteDrillMoves(Integer Feed, Integer CycleNr, Extended Depth, Extended Lift, Extended Z,
                       Extended Y, Extended X) override;
  void WriteHorizontalDrill(Integer Feed, Integer CycleNr, Extended Inclination,
                            Extended Direction, Extended Depth, Extended Approach, Extended Z,
                            Extended Y, Extended X) override;

  bool IsHbContinued() const { return HbContinued; }

protected:
  // The frame of an inclined groove: moved to P, turned by G about Z and
  // tilted by Inclination about the new X (degrees).
  void WriteArcFrame(const TVektor& P, Extended Inclination, Extended G);
  void WriteArcFrameBack();
  // The last horizontal drilling continues into the next one.
  bool HbContinued = false;
};

}  // namespace kl
