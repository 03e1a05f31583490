// The 840D writer for Sorvig machines: the control's own cycles for the
// workpiece start and end, tool change, drill groups, vertical and
// horizontal drillings and grooves, each with a fixed parameter list.
// Registered under the post-processor number 14.
#pragma once
#include <array>

#include "postproc/M_840D.h"

namespace kl {

class TSorvig : public TBase840D {
public:
  std::string ClassName() const override { return "TSorvig"; }

  void ReadSettings() override;
  Integer SimulateLine(TAbstractSimulator& Simulator, const std::string& Line) override;
  // Horizontal drillings (kind 3) keep their place as well.
  bool KindKeepsPlace(Integer Kind) override;
  void AddStopLines(TStringList& Lines, Integer Stop) override;
  Integer ToolIdOfPlace(Integer Place) override;
  void WriteCompound(const TVektor& Start, const TVektor& End, Extended Direction,
                     Extended Slope, Integer FeedCode, Integer FeedCode2, Integer Place,
                     Integer CorrCode, Integer RetractCode, const TPlaceSet& Places) override;
  void WriteHorizontalDrilling(TNC_Obj* Obj) override;

  std::string FormatSpeed() override;
  void WriteInitProgram() override;
  void WriteEndProgram() override;
  void WriteToolRot(Extended Degrees) override;
  void ChangeTool(Integer ToolId, Integer Edge, Extended ChangeZ, Extended C, const TVektor& Point,
                  Integer Direction) override;
  void WriteDrillGroup(Integer ToolPlaceNr, Integer ToolEdgeNr, const std::string& SpindleText,
                       Extended Z, const TVektor& Point, const std::vector<Integer>& Words) override;
  void WriteDrillMoves(Integer Feed, Integer CycleNr, Extended Depth, Extended Lift, Extended Z,
                       Extended Y, Extended X) override;
  Integer DrillIndex(Integer ToolPlaceNr, Integer ToolEdgeNr, Integer FirstDrill) override;
  std::string DrillNumberText(Integer ToolPlaceNr, Integer ToolEdgeNr,
                              Integer FirstDrill) override;
  bool GetSpindlePlace(Integer Index, TPlaceRecord& Rec) override;

  Integer OffsetOfBank(Integer Bank) const {
    return Bank >= 0 && Bank < 3 ? OffsetV[static_cast<std::size_t>(Bank)] : 0;
  }
  bool IsHbStarted() const { return HbStarted; }

private:
  // The configured name of a cycle the control cannot do without; raises
  // an error naming the key when it is missing.
  const std::string& RequiredCycle(const std::string& Key) const;

  // The first spindle number of each of the three spindle banks.
  std::array<Integer, 3> OffsetV{0, 0, 0};
  // A horizontal drilling sequence was started and not yet ended.
  bool HbStarted = false;
  // The face of the horizontal drilling sequence the replay is in.
  Integer FSimHbFace = 0;
};

}  // namespace kl
