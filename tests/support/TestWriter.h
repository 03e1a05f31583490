// A machine-program writer for tests: a TMachine registered under its own
// post-processor number that records every virtual call, with its
// arguments, as one line ("WriteRetract(2,0,10,20,5)") and then does what
// the base does.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "machine/Maschine.h"

namespace kl {

class TTestWriter : public TMachine {
public:
  // The post-processor number of the test writer.
  static constexpr Integer Number = 99;
  // Registers the class under Number.
  static void Register();
  // Called at the start of every program, on the thread that writes it, so
  // that a test can hold a run there or let it fail. Empty by default.
  static std::function<void(TTestWriter& Writer)>& BeginProgramHook();

  std::string ClassName() const override { return "TTestWriter"; }

  // One line per call, in call order.
  std::vector<std::string> Calls;
  // While false nothing is recorded.
  bool Recording = true;

  // The recorded lines of the operation Name ("WriteRetract").
  std::vector<std::string> CallsOf(const std::string& Name) const;
  // Every recorded line, each followed by "\n".
  std::string Text() const;
  void ClearCalls() { Calls.clear(); }

  // How numbers appear in the lines: integers in decimal, reals with at
  // most three decimals ("0.###"), vektors as "(x;y;z)", place sets as the
  // member numbers joined by ";" in braces.
  static std::string Arg(Integer V);
  static std::string Arg(Extended V);
  static std::string Arg(bool V);
  static std::string Arg(const std::string& V);
  static std::string Arg(const TVektor& V);
  static std::string Arg(const TPlaceSet& V);

  TMachine* SetAngle(Extended Degrees) override;
  void UpdateTransform() override;
  void UpdatePlaceFrame() override;
  void SetPanelOffset(const TVektor& Offset) override;
  void SelectEdge(Integer N) override;
  void ReadSettings() override;
  void ReadPriorities() override;
  std::string MakeOutputName(const std::string& Name) override;
  TVektor ToMachineCoords(const TVektor& P) override;
  std::string PlaceList(Integer Head, const TPlaceSet& Places) override;
  void AddLine(const std::string& Text) override;
  void AddLines(const TStringList& Lines) override;
  void AddCupLine(const std::string& Text) override;
  void AddCupLines(const TStringList& Lines) override;
  TMachine* SetToolState(Integer Place, Integer Mode, Integer Head, Integer ToolId,
                         const TPlaceSet& Places) override;
  bool PlaceHeadAndTool(Integer Place, Integer& Head, Integer& ToolId) override;
  Extended Speed() override;
  Extended Feed(Extended Percent, Extended SpindleSpeed) override;
  Extended SignX(Extended V) override;
  Extended SignY(Extended V) override;
  Extended SignZ(Extended V) override;
  Extended SignXAlt(Extended V) override;
  Extended SignYAlt(Extended V) override;
  Extended SignZAlt(Extended V) override;
  Extended FaceAngle(Integer Face) override;
  Extended NormaliseC(Extended Angle) override;
  TVektor SignVektor(const TVektor& V) override;
  using TMachine::Create;
  void Create(const std::string& Kennung, const std::string& Section, const std::string& CfgName,
              const std::string& NcPath, const std::string& Ext, const std::string& UseCfg,
              const std::string& IniName, const std::string& Tools) override;
  void ResetWorkpiece() override;
  void WorkpieceLoaded() override;
  std::string FormatInt(Integer V) override;
  std::string FormatNumber(Extended V) override;
  void SetFieldsByNumber(const std::string& Text) override;
  Extended ClampFeed(Extended Feed) override;
  Extended RapidTime(Extended Distance) override;
  Extended DrillChangeTime(const TNC_Obj* A, const TNC_Obj* B) override;
  Extended HeadChangeTime(const TNC_Obj* A, const TNC_Obj* B) override;
  Extended ToolChangeTime(const TNC_Obj* A, const TNC_Obj* B) override;
  Integer SimulateLine(TAbstractSimulator& Simulator, const std::string& Line) override;
  bool NextSpindle(TVektor& Position, Extended& A, Extended& B, Extended& C) override;
  void FindPlace(Integer HeadToolPlaceNr, Integer ToolId, TPlaceRecord& Rec) override;
  void FindPlaceOfTool(Integer ToolId, TPlaceRecord& Rec) override;
  void FindPlaceOfToolEdge(Integer ToolId, Integer Edge, TPlaceRecord& Rec) override;
  std::string EdgesOfTool(Integer ToolId) override;
  Integer Priority(Integer Index) override;
  bool KindKeepsPlace(Integer Kind) override;
  Extended ThroughDepth(Integer Face) override;
  Extended LimitDepth(Extended V) override;
  bool ReservedFlag() override;
  bool IsMinimizedClass(const TNC_Obj& Obj) override;
  bool IsUndefined(Extended V) override;
  void AfterWrite() override;
  void SetOutputFileName(const std::string& Name) override;
  void AddStopLines(TStringList& Lines, Integer Stop) override;
  Integer LoadConfig(const std::string& Name, bool Load) override;
  void Reload() override;
  void SetPanel(const TVektor& EndPosition, Extended Length, Extended Width,
                Extended Thickness) override;
  void FindFields() override;
  TVektor GetEndPosition() override;
  void SelectPlace(Integer Place, Integer Face) override;
  Integer ToolIdOfPlace(Integer Place) override;
  Integer ToolIdentOfPlace(Integer Place) override;
  bool SelectPlaceTool(Integer Place, Integer Mode, const TPlaceSet& Places) override;
  bool IsPlaceFace(Integer Face) override;
  bool CheckRange(const TVektor& A, const TVektor& B, Extended V1, Extended V2, TVektor& C,
                  TVektor& D, Integer& Code, Extended& Value) override;
  void OpenOutput(const std::string& Name) override;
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
  void WriteEndOfObject(bool Last, Integer MorePasses, Extended X, Extended Y,
                        Extended Z) override;
  void WriteSingleMove(Extended C) override;
  void WriteCompound(const TVektor& Start, const TVektor& End, Extended Direction, Extended Slope,
                     Integer FeedCode, Integer FeedCode2, Integer Place, Integer CorrCode,
                     Integer RetractCode, const TPlaceSet& Places) override;
  void WriteCupPosition(const TVektor& Cup) override;
  void ReservedHook() override;
  void AfterWorkpieceSet() override;

private:
  template <class... A>
  void Rec(const char* Name, const A&... Args) {
    if (!Recording) return;
    std::string line = Name;
    line += "(";
    bool first = true;
    ((line += (first ? "" : ","), line += Arg(Args), first = false), ...);
    line += ")";
    Calls.push_back(std::move(line));
  }
};

}  // namespace kl
