// The machine-program writer for SINUMERIK 840D controls and the base of
// the 840D family: settings, block numbering, number and word formats, the
// program frame, tool changes, milling paths, drillings, drill groups, raw
// text and the classification of program lines for the simulator. It is
// registered under no number; only its descendants are.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "machine/MachX.h"

namespace kl {

class TStringList;

class TBase840D : public TMachX {
public:
  TBase840D();
  ~TBase840D() override;
  std::string ClassName() const override { return "TBase840D"; }

  // ------------------------------------------------ machine slots overridden
  TMachine* SetAngle(Extended Degrees) override;
  void SetPanelOffset(const TVektor& Offset) override;
  void ReadSettings() override;
  std::string MakeOutputName(const std::string& Name) override;
  void ResetWorkpiece() override;
  void WorkpieceLoaded() override;
  std::string FormatNumber(Extended V) override;
  Integer SimulateLine(TAbstractSimulator& Simulator, const std::string& Line) override;
  // The further spindles of a drill-group change, one per call.
  bool NextSpindle(TVektor& Position, Extended& Angle, Extended& Diameter,
                   Extended& Length) override;
  void AfterWrite() override;
  void AddStopLines(TStringList& Lines, Integer Stop) override;
  void EndProgram() override;
  void BeginProgram(const std::string& Name) override;
  // Z is the path Z, Depth the plunge below it, PassFlag 1 a further pass
  // inside a started contour (the frame is kept).
  void WriteApproach(Integer FeedCode, Integer CorrCode, Extended X, Extended Y, Extended Z,
                     Extended Angle, Extended Depth, Integer PassFlag, Integer Place,
                     const TPlaceSet& Places) override;
  void WriteLinearMove(Integer CorrCode, Integer FeedCode, Extended X, Extended Y, Extended Z,
                       Extended C) override;
  void WritePathMove(bool Clockwise, Integer Turns, Extended X, Extended Y, Extended Z,
                     Extended C, Extended MX, Extended MY, Extended MZ, Integer CorrCode,
                     Integer FeedCode, Integer Face) override;
  // The end of a milling path: Code is the lift mode (2 final, 1 final when
  // a tool change follows, 0 never), MorePasses keeps the frame.
  void WriteRetract(Integer Code, Integer MorePasses, Extended X, Extended Y,
                    Extended Z) override;
  void WriteSingleMove(Extended C) override;
  void WriteCupPosition(const TVektor& Cup) override;
  void WriteVerticalDrilling(TNC_Obj* Obj) override;
  void WriteText(TNC_Obj* Obj) override;

  // ------------------------------------------------ operations of the family
  virtual bool IsToolChangePending();
  virtual std::string FormatCAxis(Integer Kind, Extended Degrees);
  virtual std::string FormatCIncrement(Extended Degrees);
  virtual std::string FormatFeed(Extended Percent);
  virtual std::string FormatSpeed();
  virtual std::string NextBlockNumber();
  virtual void WriteDrillGroupSelect(Integer Place, Integer FirstDrill, bool UseZ, Extended Z,
                                     Extended Y, Extended X, const TPlaceSet& Places);
  virtual void SelectTool(Integer Place, const TVektor& Point, Extended C);
  virtual void SetWorkpieceFrame(Extended X, Extended Y, Extended Z);
  virtual void WriteInitProgram();
  virtual void WriteEndProgram();
  virtual void WriteBeforeContour();
  virtual void WriteAfterContour(Integer N);
  virtual void WriteProgrammedStop();
  virtual void WriteStopTools();
  virtual void WriteStopDrills();
  virtual void WriteSetFace();
  virtual void WriteSetOffset();
  virtual void WritePanelParams();
  virtual void WriteRestoreOffset();
  virtual void WriteToolRot(Extended Degrees);
  virtual void WriteToolDyn(Extended Value);
  virtual void WriteSetRotation(const TVektor& Centre, Extended Angle);
  virtual void WriteTiltFrame();
  virtual void WriteTiltFrameBack();
  virtual void WriteCupPositionLine(Extended X, Extended Y, Extended Z);
  virtual void WriteEdgeChange(Integer Edge, const TVektor& Point, Extended C);
  virtual void ChangeTool(Integer ToolId, Integer Edge, Extended ChangeZ, Extended C,
                          const TVektor& Point, Integer Direction);
  virtual void WriteDrillGroup(Integer ToolPlaceNr, Integer ToolEdgeNr,
                               const std::string& SpindleText, Extended Z, const TVektor& Point,
                               const std::vector<Integer>& Words);
  virtual void WriteDrillMoves(Integer Feed, Integer CycleNr, Extended Depth, Extended Lift,
                               Extended Z, Extended Y, Extended X);
  virtual void WriteHorizontalDrill(Integer Feed, Integer CycleNr, Extended Inclination,
                                    Extended Direction, Extended Depth, Extended Approach,
                                    Extended Z, Extended Y, Extended X);
  virtual Integer DrillIndex(Integer ToolPlaceNr, Integer ToolEdgeNr, Integer FirstDrill);
  virtual std::string DrillNumberText(Integer ToolPlaceNr, Integer ToolEdgeNr,
                                      Integer FirstDrill);
  virtual Extended ParseNumber(const std::string& Text);
  virtual Extended ParseNumberDef(const std::string& Text, Extended Default);
  // The lowest set bit of SpindleMask, cleared; -1 when none is left.
  virtual Integer NextSpindle();
  virtual bool GetSpindlePlace(Integer Index, TPlaceRecord& Rec);
  // 1 when the horizontal drilling continues its parent, else 0.
  virtual Integer ContinuesHorizontalDrill(TNC_Obj* Obj);

  // ------------------------------------------------ words and blocks
  // Text with a block number and an optional "; " comment; a comment alone
  // has no number; nothing is written for two empty texts.
  void WriteBlock(const std::string& Text, const std::string& Comment = "");
  static bool IsZero(Extended V);
  std::string FormatX(Extended V);
  std::string FormatY(Extended V);
  std::string FormatZ(Extended V);
  std::string FormatI(Extended V);
  std::string FormatJ(Extended V);
  std::string FormatK(Extended V);
  static std::string FormatEdgeWord(Integer N);
  std::string FormatPoint(const TVektor& V);
  std::string FormatXYZ(Extended X, Extended Y, Extended Z);
  std::string FormatCorrection(Integer Code);
  Integer CorrectionCode(Integer Code);
  std::string FormatFeedWord(Integer Feed);
  std::string FormatCWord(Integer Kind, Extended Radians);
  std::string HoodWord(Extended Z);
  // The n-th (1-based) parameter between the first "(" and the next ")",
  // untrimmed; empty when missing.
  static std::string GetCycleParam(Integer N, const std::string& Line);
  void SetFieldsText(const std::string& Text) { FieldsText = Text; }

  void WriteRapidBlock(Integer Corr, Extended HoodZ, Extended C, Extended Z, Extended Y,
                       Extended X);
  void MoveRapid(Integer Corr, Extended C, Extended Z, Extended Y, Extended X);
  void WriteFeedBlock(Integer Corr, Integer Feed, Extended C, Extended Z, Extended Y,
                      Extended X);
  // Writes the face-change call when Face differs from the last one
  // written (the machine's own SetFace only stores the current face).
  void ChangeFace(Integer Face);
  void SetToolRotation(Extended Degrees);
  void FlushStopPending();

  // ------------------------------------------------ settings and state
  // The name configured for a [CYCLES] key; empty when not set.
  const std::string& Cycle(const std::string& Key) const;
  const std::string& GetEndWord() const { return EndWord; }
  bool IsSubprogram() const { return Subprogram; }
  bool IsProgramOpen() const { return ProgramOpen; }
  Integer GetMaxBitSpindle() const { return MaxBitSpindle; }
  Extended GetMinArcDist() const { return MinArcDist; }
  Integer GetSpindleMask() const { return SpindleMask; }
  void SetSpindleMask(Integer V) { SpindleMask = V; }
  Integer FirstDrillOfFace(Integer Face) const;
  const TStringList& MainProgramDefinition() const { return *MainProgDef; }
  // The [CYCLES] keys the writer reads, in file order.
  static const std::vector<std::string>& CycleKeys();

protected:
  // The C word of FormatCAxis with AbsWord (" C=DC(") for the absolute form.
  std::string FormatCAxisAs(const std::string& AbsWord, Integer Kind, Extended Degrees);
  // Correction, X, Y, Z and C words of a block, in this order.
  std::string AxisWords(Integer Corr, Integer Kind, Extended C, Extended Z, Extended Y,
                        Extended X);
  // True when the cycle name is set and occurs in Line.
  bool Matches(const std::string& Key, const std::string& Line) const;
  static bool IsCommentLine(const std::string& Line);
  // The Z of the definition's MaxP corner.
  Extended MaxZ() const;
  // Face direction (faces 1 to 4) turned by Direction degrees in the X-Y
  // plane, X and Y times cos(Inclination), Z times sin(Inclination).
  static TVektor DrillVektor(Integer Face, Extended Direction, Extended Inclination);
  // The head type of the head of Place (1: multi-spindle drilling head).
  Integer HeadKindOfPlace(Integer Place);
  void SetLastUndefined();

  // ---------------------------------------- replay of drillings
  // The classifiers of the family draw each drilling on its hole of the
  // panel: the written positions are machine coordinates of the stop, the
  // panel's offset and the place that the tool change names.
  //
  // Reads what a program says of its frame: its archive header begins it
  // (no stop, no tool yet), a SETOFFSET line names the stop. True for a
  // SETOFFSET line.
  bool SimNoteFrame(const std::string& Line);
  // After a tool change or drill group to Rec with the drill-group spindle
  // bits Mask (0 for a single tool): the written positions refer to Rec's
  // place, and the tool that drills is the lowest spindle of the mask that
  // GetSpindlePlace finds, else Rec's own.
  void SimNoteToolChange(const TPlaceRecord& Rec, Integer Mask);
  // The panel point of a drilling position on Face in machine coordinates
  // (as written, with any axis signs undone): the stop taken off and the
  // place of the tool change added, so that each spindle, drawn at its
  // offset from that place, stands on its hole; on a side face the drilling
  // tool's length as well, along the face. Z counts from the panel's top.
  TVektor SimDrillPoint(const TVektor& At, Integer Face);
  // The Z of the panel's top in the machine coordinates of the drilling
  // tool, as the position of a vertical drilling carries it.
  Extended SimTopZ() const;
  // A trace begun and the tool brought to At, first in X and Y, then in Z.
  void SimApproach(TAbstractSimulator& Simulator, const TVektor& At);
  // From At, where the tool stands over a vertical drilling: down to the
  // panel's top, Hole deep into the panel and back to At.
  void SimDrillDown(TAbstractSimulator& Simulator, const TVektor& At, Extended Hole,
                    Extended Feed);
  // The run of a horizontal drilling tool from the end of its approach to
  // the edge: its security, longer when the drill is tilted by Inclination
  // degrees.
  Extended SimEdgeEntry(Extended Inclination) const;
  // From At, where the tool stands before a horizontal drilling: ToEdge
  // along the simulator's face vektor to the edge, Hole deep into the panel
  // and back to At.
  void SimDrillIn(TAbstractSimulator& Simulator, const TVektor& At, Extended ToEdge,
                  Extended Hole, Extended Feed);
  // The tool that drills after the last tool change or drill group.
  const TPlaceRecord& SimDrillTool() const { return FSimDrill; }

  std::unique_ptr<TStringList> MainProgDef;
  Integer MaxBitSpindle = 16;
  bool Subprogram = false;
  Extended DefC = 0;
  Double MinArcDist = 0;
  Integer DebugMode = 0;
  bool ProgramOpen = false;
  Integer BlockCounter = 0, StepInit = 0, StepSize = 10;
  Integer LastFeed = -1;
  Integer LastCorrection = 0;
  Integer LastSetFace = -1;
  std::string MpfPath;
  std::map<std::string, std::string> Cycles;
  std::string EndWord;
  std::array<std::string, 10> Boring, SetHood;
  std::array<Extended, 10> FeedFactor{}, HoodPos{};
  std::array<Integer, 6> FirstDrillNr{1, 1, 1, 1, 1, 1};
  bool Modal = false;
  bool FramePending = false;
  TVektor PendingFrame;
  TVektor WorkOffset;
  Extended DrillRef = 0;
  Extended MinSafeZ = 35;
  Extended LastC = 0;
  bool HoodByZ = false, HoodSuppressed = false;
  Integer LastHood = 0;
  Integer LastDirection = 0, LastToolId = 0, LastEdge = 0;
  Integer LastDrillPlace = -1;
  std::string LastDrillText;
  Integer SpindleMask = 0;
  std::string FieldsText;
  Extended LastRotation = 0;
  TVektor ArcFrame;
  Extended ArcFrameA = 0, ArcFrameB = 0;

private:
  // The stop of the replayed program in machine coordinates: its edge
  // offset and the reference offset in X and Y, the panel's top in Z; zero
  // until a SETOFFSET line names it.
  TVektor FSimStop;
  // The place the written positions refer to, and the tool that drills.
  TPlaceRecord FSimPlace, FSimDrill;
};

// The line classifiers of the 840D family: a cycle name occurs in a line
// (an empty name never matches, since it is found in every line), and a
// feed read from a line as the simulator's whole number (0 when it does not
// fit).
bool Occurs(const std::string& Name, const std::string& Line);
Integer FeedOf(Extended V);

}  // namespace kl
