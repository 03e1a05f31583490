// The writer of machine programs for NUM controls. A program hands nearly
// every value to the control's subprograms through numbered L parameters
// and then names a cycle; parameter and cycle names come from the
// post-processor settings file. Its line classifier reads the same
// parameter lines back for the simulator.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include "machine/MachX.h"

namespace kl {

class TNum : public TMachX {
public:
  // The post-processor number of the writer.
  static constexpr Integer Number = 11;

  // The parameter-name table: 29 parameter names, then 20 cycle names.
  enum TName : Integer {
    nAktTool, nNextTool, nSpeed, nFeed, nTurn, nHead, nToolCor, nFace, nRefDrill, nRetreat,
    nWWPosZ, nNP1X, nNP1Y, nNP1Z, nOffsetX, nOffsetY, nOffsetZ, nPosX, nPosY, nPosZ, nDimX,
    nDimY, nDimZ, nCPos, nABPos, nDepth, nEndPX, nEndPY, nField,
    cINITPROGRAM, cENDPROGRAM, cSETOFFSET, cSETFACE, cPROGRAMMEDSTOP, cCHANGETOOL,
    cCHANGETOOLPOS, cBEFOREKONTUR, cAFTERKONTUR, cSTARTKONTUR, cENDKONTUR, cBORINGHORLEFT,
    cBORINGHORRIGHT, cBORINGHORTOP, cBORINGHORBOTTOM, cBORINGVER, cBORINGCOM, cGROOVING,
    cPOCKETCIR, cSETDRILLS,
    NameCount
  };

  std::string ClassName() const override { return "TNum"; }

  // The configured name of a parameter or cycle.
  const std::string& Name(TName Index) const { return FNames[Index]; }
  Integer StepSize() const { return FStepSize; }
  Integer CommentTab() const { return FCommentTab; }
  Integer ProgramNr() const { return FProgramNr; }
  Integer FirstDrill(Integer Head) const;
  // The [FEED] percentage of index I (0..9) divided by 100.
  Extended FeedFactor(Integer I) const;
  bool ProgramOpen() const { return FProgramOpen; }
  // The value the classifier read last for a parameter (AktTool .. Depth).
  Extended SimValue(TName Index) const;

  // --- machine operations ---
  void SetPanelOffset(const TVektor& Offset) override;
  void ReadSettings() override;
  // At most three decimals, trailing zeros and point removed; "0" below
  // 0.001 in magnitude.
  std::string FormatNumber(Extended V) override;
  Integer SimulateLine(TAbstractSimulator& Simulator, const std::string& Line) override;
  // The spindles of the last drill-group line, one per call.
  bool NextSpindle(TVektor& Position, Extended& CAngle, Extended& Diameter,
                   Extended& Length) override;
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
  void WriteRetract(Integer Code, Integer MorePasses, Extended X, Extended Y,
                    Extended Z) override;
  void WriteSingleMove(Extended C) override;

  // --- per-kind operations ---
  void WriteHorizontalDrilling(TNC_Obj* Obj) override;
  void WriteVerticalDrilling(TNC_Obj* Obj) override;
  void WriteText(TNC_Obj* Obj) override;
  void WriteCirclePocket(TNC_Obj* Obj) override;

private:
  // A numbered block, padded to the comment column before its comment; an
  // empty text and comment write nothing.
  void WriteBlock(const std::string& Text, const std::string& Comment = std::string());
  void WriteComment(const std::string& Comment) { WriteBlock(std::string(), Comment); }
  // "name=value".
  std::string Param(TName Index, const std::string& Value) const;
  std::string Param(TName Index, Extended Value);

  std::string XWord(Extended V);
  std::string YWord(Extended V);
  std::string ZWord(Extended V);
  std::string CWord(Extended A);
  std::string DWord();
  std::string FWord(Integer V);
  std::string IWord(Extended V) { return " I" + FormatNumber(V); }
  std::string JWord(Extended V) { return " J" + FormatNumber(V); }
  std::string KWord(Extended V) { return " K" + FormatNumber(-V); }
  std::string CorrWord(Integer Code);
  // The correction code on faces 1 and 2 turns to the other side.
  Integer FaceCorr(Integer Code, Integer Face) const;
  Integer FeedOfIndex(Integer Index);
  std::string SpeedText();
  std::string TurnText();

  void G0(Integer Corr, Extended X, Extended Y, Extended Z, Extended C);
  void G1(Integer Corr, Integer FeedIndex, Extended X, Extended Y, Extended Z, Extended C);
  void ProgrammedStop();
  void SelectPlane(Integer Face);
  void ChangeTool(Integer Place);
  void DrillGroup(Integer Place, const TPlaceSet& Places);
  void WriteDrilling(TNC_Obj* Obj, Extended Depth, const std::string& Cycle);
  void WriteOffset(const TVektor& P);
  void ForgetPosition();

  // The classifier's tool change to the place of a tool.
  void SimToolChange(TAbstractSimulator& Simulator, Integer ToolId);
  void SimDrilling(TAbstractSimulator& Simulator);
  bool LineHas(const std::string& Line, TName Cycle) const;

  std::array<std::string, NameCount> FNames;
  Integer FStepInit = 0, FStepSize = 10, FBlock = 0;
  Integer FCommentTab = 20;
  Integer FProgramNr = 0;
  std::array<Integer, 10> FFirstDrill{};
  Integer FFirstHor = 1;
  std::array<Extended, 10> FFeedFactor{};
  TVektor FNP1;
  bool FProgramOpen = false;
  bool FModal = false;
  Extended FLastX = 999999.9L, FLastY = 999999.9L, FLastZ = 999999.9L, FLastC = 999999.9L;
  Integer FLastD = -1;
  Integer FLastF = -1;
  Integer FLastCorr = 0;
  Integer FLastFace = 0;
  bool FOffsetPending = false;
  TVektor FPendingOffset;
  TVektor FWrittenOffset;
  // The drill group written last.
  Int64 FGroupMask = 0;
  Integer FGroupRef = -1;
  Integer FGroupHead = 0;
  Integer FGroupFace = -1;
  // The classifier's copy of the parameters AktTool .. Depth, and the
  // spindles of the last drill-group line still to be handed out.
  std::array<Extended, nEndPX> FSim{};
  std::uint64_t FSimMask = 0;
  Integer FSimHead = 0;
};

}  // namespace kl
