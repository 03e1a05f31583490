// The writer of machine programs in the Morbi format: a plain text of one
// statement a line without block numbers (header, face, correction,
// drilling and path lines and a closing park line), Y mirrored across the
// panel width. An outside converter finishes each written program. Its line
// classifier reads the same lines back for the simulator.
#pragma once
#include <array>
#include <string>
#include "machine/MachX.h"

namespace kl {

class TMorbi : public TMachX {
public:
  // The post-processor number of the writer.
  static constexpr Integer Number = 10;

  std::string ClassName() const override { return "TMorbi"; }

  Integer Version() const { return FVersion; }
  bool UseOffset() const { return FUseOffset; }
  // Step I (0..9) of the drilling (Table 0) or milling (Table 1) feed
  // steps, mm/min.
  Integer FeedStep(Integer Table, Integer I) const;
  // What the classifier keeps: the panel size of the last header line, the
  // correction of the last correction line and the tools of the last
  // drilling line still to be handed out.
  const TVektor& SimPanel() const { return FSimPanel; }
  Integer SimCorrection() const { return FSimCorr; }
  const std::string& ToolListText() const { return FToolList; }

  // --- machine operations ---
  void ReadSettings() override;
  // Exactly two decimals.
  std::string FormatNumber(Extended V) override;
  // Longer field texts keep their first and last field; none gives "A".
  void SetFieldsByNumber(const std::string& Text) override;
  Integer SimulateLine(TAbstractSimulator& Simulator, const std::string& Line) override;
  // One spindle per tool of the last drilling line, the main tool first.
  bool NextSpindle(TVektor& Position, Extended& CAngle, Extended& Diameter,
                   Extended& Length) override;
  // Also runs the converter on the named file.
  void SetOutputFileName(const std::string& Name) override;
  void EndProgram() override;
  void BeginProgram(const std::string& Name) override;
  void WriteApproach(Integer FeedCode, Integer CorrCode, Extended X, Extended Y, Extended Z,
                     Extended Angle, Extended Depth, Integer PassFlag, Integer Place,
                     const TPlaceSet& Places) override;
  void WriteLinearMove(Integer CorrCode, Integer FeedCode, Extended X, Extended Y, Extended Z,
                       Extended C) override;
  void WritePathMove(bool Clockwise, Integer Turns, Extended X, Extended Y, Extended Z,
                     Extended C, Extended MX, Extended MY, Extended MZ, Integer CorrCode,
                     Integer FeedCode, Integer Face) override;
  // A path ends with its last move: nothing is written.
  void WriteRetract(Integer Code, Integer MorePasses, Extended X, Extended Y,
                    Extended Z) override;
  // The converter runs once the program file is on disk.
  void AfterSaveOutput() override;

  // --- per-kind operations ---
  void WriteDrillingDB(TNC_Obj* Obj) override;
  void WriteHorizontalDrilling(TNC_Obj* Obj) override;
  void WriteVerticalDrilling(TNC_Obj* Obj) override;
  void WriteText(TNC_Obj* Obj) override;

  // The first tool of the tool list text, taken off the list; -1 when the
  // list is empty or starts with no number.
  virtual Integer TakeListedTool();

  // Starts the converter named by [A2T] CMD on the output file, without
  // waiting for it. A converter that cannot be started is written to the
  // exception log.
  void RunConverter();

private:
  std::string XWord(Extended V);
  std::string YWord(Extended V);
  std::string ZWord(Extended V);
  std::string RotationMark(Extended A);
  // The step of a feed percentage in a feed table, as a digit.
  std::string VStep(Integer Percent, Integer Table);
  std::string ToolList(const TPlaceSet& Places);
  std::string SpeedText();
  void FaceLine(Integer Face);
  void CorrectionLine(Integer Code);
  void SelectToolPlace(Integer Place);
  // Face, place and face line of a drilling; false when it has no tool
  // position.
  bool BeginDrilling(TNC_Obj* Obj);
  void WriteDrillLine(TNC_Obj* Obj, Extended Depth);

  // The height of a simulated tool change to a place.
  Extended SimChangeHeight(Integer Place) const;
  void SimToolChange(TAbstractSimulator& Simulator, const std::string& Line, bool ListTools);

  Integer FVersion = 0;
  Integer FLastCorr = -1;
  bool FUseOffset = true;
  std::string FToolList;
  Integer FLastFFace = 0;
  TVektor FSimPanel;
  Integer FSimCorr = 0;
  std::array<Integer, 20> FFeedSteps{};
};

}  // namespace kl
