// The 840D writer whose C axis is positioned absolutely, with the control's
// own cycles for tool change, drill groups and drillings, and a G500 block
// at the program end when no end cycle is configured. Registered under the
// post-processor numbers 16 and 18.
#pragma once
#include "postproc/M_840D.h"

namespace kl {

class TS840D : public TBase840D {
public:
  std::string ClassName() const override { return "TS840D"; }

  Integer SimulateLine(TAbstractSimulator& Simulator, const std::string& Line) override;
  void WriteHorizontalDrilling(TNC_Obj* Obj) override;
  std::string FormatCAxis(Integer Kind, Extended Degrees) override;
  void WriteInitProgram() override;
  void WriteEndProgram() override;
  void ChangeTool(Integer ToolId, Integer Edge, Extended ChangeZ, Extended C, const TVektor& Point,
                  Integer Direction) override;
  void WriteDrillGroup(Integer ToolPlaceNr, Integer ToolEdgeNr, const std::string& SpindleText,
                       Extended Z, const TVektor& Point, const std::vector<Integer>& Words) override;
  void WriteDrillMoves(Integer Feed, Integer CycleNr, Extended Depth, Extended Lift, Extended Z,
                       Extended Y, Extended X) override;
  void WriteHorizontalDrill(Integer Feed, Integer CycleNr, Extended Inclination,
                            Extended Direction, Extended Depth, Extended Approach, Extended Z,
                            Extended Y, Extended X) override;

private:
  // The tool change of a classified line: the trace ends unless no tool is
  // mounted yet, the tool goes up to LiftZ, correction off, then the change
  // with Rec at At (program coordinates), or at the position reached when
  // At is none.
  void SimToolChange(TAbstractSimulator& Simulator, const TPlaceRecord& Rec, Extended LiftZ,
                     const TVektor* At);
};

}  // namespace kl
