/*
 * Turns a machine into a recorder: an override here writes its name and arguments to Calls as one
 * line, then hands the same arguments to the TMachine method of that name and returns what it
 * gives. The line is added before the base runs, so calls that the base makes on other overrides
 * follow the line of the call that caused them. Static Arg overloads turn each argument into text,
 * and CallsOf and Text read the lines back. BeginProgram differs by first running a hook that all
 * writers share.
 */
#include "tests/support/TestWriter.h"

#include "platform/SysUtils.h"

namespace kl {

// Ties number 99 to this class, so that code which picks a machine by its number gets a recording
// one. Nothing here runs it by itself; a test calls it before it asks for that number.
void TTestWriter::Register() { RegisterMachine(Number, MachineClassOf<TTestWriter>()); }

// Returns copies in call order, so a later ClearCalls leaves the result as it is; an operation
// that was never recorded gives an empty vector.
std::vector<std::string> TTestWriter::CallsOf(const std::string& Name) const {
  std::vector<std::string> r;
  // The bracket ends the name, so that "AddLine" finds "AddLine(G0)" but not "AddLines(3)", and
  // "FindPlace" does not pick up "FindPlaceOfTool(7)".
  const std::string prefix = Name + "(";
  for (const auto& c : Calls)
    if (c.compare(0, prefix.size(), prefix) == 0) r.push_back(c);
  return r;
}

// Gives an empty string when nothing was recorded. Calls is read without a lock, so ask only when
// the thread that writes the program has finished or is held in the hook.
std::string TTestWriter::Text() const {
  std::string s;
  for (const auto& c : Calls) s += c + "\n";
  return s;
}

// The Arg overloads use IntToStr and FormatFloat, not the virtual FormatInt and FormatNumber, so
// writing down an argument never adds a line of its own.
std::string TTestWriter::Arg(Integer V) { return IntToStr(V); }
// 10 becomes "10" and 0.12345 becomes "0.123", so two values that differ only beyond the third
// decimal look the same in a line.
std::string TTestWriter::Arg(Extended V) { return FormatFloat("0.###", V); }
// A bare pointer, a string literal included, would also land here, because its conversion to bool
// wins over building a std::string. Pass texts to Rec as std::string.
std::string TTestWriter::Arg(bool V) { return V ? "1" : "0"; }
// The text goes in without quotes or escapes: AddLine with "X1,Y2" is recorded as
// "AddLine(X1,Y2)", which reads like two arguments.
std::string TTestWriter::Arg(const std::string& V) { return V; }
// Semicolons keep the vektor one argument among the commas that Rec puts between arguments: 1,
// 2.5, 0 gives "(1;2.5;0)".
std::string TTestWriter::Arg(const TVektor& V) {
  return "(" + Arg(V.x) + ";" + Arg(V.y) + ";" + Arg(V.z) + ")";
}
// Lists the set bits in ascending order, numbered from 0. With bits 2 and 5 set, the 2 is added
// without a separator and the 5 after one, giving "{2;5}"; an empty set gives "{}".
std::string TTestWriter::Arg(const TPlaceSet& V) {
  std::string s = "{";
  bool first = true;
  for (std::size_t i = 0; i < V.size(); ++i) {
    if (!V.test(i)) continue;
    if (!first) s += ";";
    s += IntToStr(static_cast<Int64>(i));
    first = false;
  }
  return s + "}";
}

TMachine* TTestWriter::SetAngle(Extended Degrees) {
  Rec("SetAngle", Degrees);
  // The qualified name calls the base directly. A plain SetAngle(Degrees) would dispatch back to
  // this override and recurse without end; the same holds for the other overrides.
  return TMachine::SetAngle(Degrees);
}
void TTestWriter::UpdateTransform() {
  Rec("UpdateTransform");
  TMachine::UpdateTransform();
}
void TTestWriter::UpdatePlaceFrame() {
  Rec("UpdatePlaceFrame");
  TMachine::UpdatePlaceFrame();
}
void TTestWriter::SetPanelOffset(const TVektor& Offset) {
  Rec("SetPanelOffset", Offset);
  TMachine::SetPanelOffset(Offset);
}
void TTestWriter::SelectEdge(Integer N) {
  Rec("SelectEdge", N);
  TMachine::SelectEdge(N);
}
void TTestWriter::ReadSettings() {
  Rec("ReadSettings");
  TMachine::ReadSettings();
}
void TTestWriter::ReadPriorities() {
  Rec("ReadPriorities");
  TMachine::ReadPriorities();
}
std::string TTestWriter::MakeOutputName(const std::string& Name) {
  Rec("MakeOutputName", Name);
  return TMachine::MakeOutputName(Name);
}
TVektor TTestWriter::ToMachineCoords(const TVektor& P) {
  Rec("ToMachineCoords", P);
  return TMachine::ToMachineCoords(P);
}
std::string TTestWriter::PlaceList(Integer Head, const TPlaceSet& Places) {
  Rec("PlaceList", Head, Places);
  return TMachine::PlaceList(Head, Places);
}
void TTestWriter::AddLine(const std::string& Text) {
  Rec("AddLine", Text);
  TMachine::AddLine(Text);
}
void TTestWriter::AddLines(const TStringList& Lines) {
  // Only the number of lines is recorded, as in "AddLines(3)". Their texts show up only where they
  // pass through another recorded method.
  Rec("AddLines", Lines.Count());
  TMachine::AddLines(Lines);
}
void TTestWriter::AddCupLine(const std::string& Text) {
  Rec("AddCupLine", Text);
  TMachine::AddCupLine(Text);
}
void TTestWriter::AddCupLines(const TStringList& Lines) {
  Rec("AddCupLines", Lines.Count());
  TMachine::AddCupLines(Lines);
}
TMachine* TTestWriter::SetToolState(Integer Place, Integer Mode, Integer Head, Integer ToolId,
                                    const TPlaceSet& Places) {
  Rec("SetToolState", Place, Mode, Head, ToolId, Places);
  return TMachine::SetToolState(Place, Mode, Head, ToolId, Places);
}
bool TTestWriter::PlaceHeadAndTool(Integer Place, Integer& Head, Integer& ToolId) {
  // Head and ToolId are references that the base may fill, so only the input Place goes into the
  // line.
  Rec("PlaceHeadAndTool", Place);
  return TMachine::PlaceHeadAndTool(Place, Head, ToolId);
}
Extended TTestWriter::Speed() {
  Rec("Speed");
  return TMachine::Speed();
}
Extended TTestWriter::Feed(Extended Percent, Extended SpindleSpeed) {
  Rec("Feed", Percent, SpindleSpeed);
  return TMachine::Feed(Percent, SpindleSpeed);
}
Extended TTestWriter::SignX(Extended V) {
  Rec("SignX", V);
  return TMachine::SignX(V);
}
Extended TTestWriter::SignY(Extended V) {
  Rec("SignY", V);
  return TMachine::SignY(V);
}
Extended TTestWriter::SignZ(Extended V) {
  Rec("SignZ", V);
  return TMachine::SignZ(V);
}
Extended TTestWriter::SignXAlt(Extended V) {
  Rec("SignXAlt", V);
  return TMachine::SignXAlt(V);
}
Extended TTestWriter::SignYAlt(Extended V) {
  Rec("SignYAlt", V);
  return TMachine::SignYAlt(V);
}
Extended TTestWriter::SignZAlt(Extended V) {
  Rec("SignZAlt", V);
  return TMachine::SignZAlt(V);
}
Extended TTestWriter::FaceAngle(Integer Face) {
  Rec("FaceAngle", Face);
  return TMachine::FaceAngle(Face);
}
Extended TTestWriter::NormaliseC(Extended Angle) {
  Rec("NormaliseC", Angle);
  return TMachine::NormaliseC(Angle);
}
TVektor TTestWriter::SignVektor(const TVektor& V) {
  Rec("SignVektor", V);
  return TMachine::SignVektor(V);
}
void TTestWriter::Create(const std::string& Kennung, const std::string& Section,
                         const std::string& CfgName, const std::string& NcPath,
                         const std::string& Ext, const std::string& UseCfg,
                         const std::string& IniName, const std::string& Tools) {
  // Eight texts in a row: an empty one still keeps its place between the commas, so the position
  // of a field tells which parameter it is.
  Rec("Create", Kennung, Section, CfgName, NcPath, Ext, UseCfg, IniName, Tools);
  TMachine::Create(Kennung, Section, CfgName, NcPath, Ext, UseCfg, IniName, Tools);
}
void TTestWriter::ResetWorkpiece() {
  Rec("ResetWorkpiece");
  TMachine::ResetWorkpiece();
}
void TTestWriter::WorkpieceLoaded() {
  Rec("WorkpieceLoaded");
  TMachine::WorkpieceLoaded();
}
std::string TTestWriter::FormatInt(Integer V) {
  Rec("FormatInt", V);
  return TMachine::FormatInt(V);
}
std::string TTestWriter::FormatNumber(Extended V) {
  // The line shows V in Arg's format with up to three decimals, not the text that the base
  // returns.
  Rec("FormatNumber", V);
  return TMachine::FormatNumber(V);
}
void TTestWriter::SetFieldsByNumber(const std::string& Text) {
  Rec("SetFieldsByNumber", Text);
  TMachine::SetFieldsByNumber(Text);
}
Extended TTestWriter::ClampFeed(Extended Feed) {
  Rec("ClampFeed", Feed);
  return TMachine::ClampFeed(Feed);
}
Extended TTestWriter::RapidTime(Extended Distance) {
  Rec("RapidTime", Distance);
  return TMachine::RapidTime(Distance);
}
Extended TTestWriter::DrillChangeTime(const TNC_Obj* A, const TNC_Obj* B) {
  // A and B stay out of the line: Arg has no form for objects, and the pointers would turn into a
  // mere 1 or 0.
  Rec("DrillChangeTime");
  return TMachine::DrillChangeTime(A, B);
}
Extended TTestWriter::HeadChangeTime(const TNC_Obj* A, const TNC_Obj* B) {
  Rec("HeadChangeTime");
  return TMachine::HeadChangeTime(A, B);
}
Extended TTestWriter::ToolChangeTime(const TNC_Obj* A, const TNC_Obj* B) {
  Rec("ToolChangeTime");
  return TMachine::ToolChangeTime(A, B);
}
Integer TTestWriter::SimulateLine(TAbstractSimulator& Simulator, const std::string& Line) {
  Rec("SimulateLine", Line);
  return TMachine::SimulateLine(Simulator, Line);
}
bool TTestWriter::NextSpindle(TVektor& Position, Extended& A, Extended& B, Extended& C) {
  Rec("NextSpindle");
  return TMachine::NextSpindle(Position, A, B, C);
}
// The last parameter is called R here, though the header calls it Rec, because a parameter named
// Rec would hide the member function Rec that the body calls.
void TTestWriter::FindPlace(Integer HeadToolPlaceNr, Integer ToolId, TPlaceRecord& R) {
  Rec("FindPlace", HeadToolPlaceNr, ToolId);
  TMachine::FindPlace(HeadToolPlaceNr, ToolId, R);
}
void TTestWriter::FindPlaceOfTool(Integer ToolId, TPlaceRecord& R) {
  Rec("FindPlaceOfTool", ToolId);
  TMachine::FindPlaceOfTool(ToolId, R);
}
void TTestWriter::FindPlaceOfToolEdge(Integer ToolId, Integer Edge, TPlaceRecord& R) {
  Rec("FindPlaceOfToolEdge", ToolId, Edge);
  TMachine::FindPlaceOfToolEdge(ToolId, Edge, R);
}
std::string TTestWriter::EdgesOfTool(Integer ToolId) {
  Rec("EdgesOfTool", ToolId);
  return TMachine::EdgesOfTool(ToolId);
}
Integer TTestWriter::Priority(Integer Index) {
  Rec("Priority", Index);
  return TMachine::Priority(Index);
}
bool TTestWriter::KindKeepsPlace(Integer Kind) {
  Rec("KindKeepsPlace", Kind);
  return TMachine::KindKeepsPlace(Kind);
}
Extended TTestWriter::ThroughDepth(Integer Face) {
  Rec("ThroughDepth", Face);
  return TMachine::ThroughDepth(Face);
}
Extended TTestWriter::LimitDepth(Extended V) {
  Rec("LimitDepth", V);
  return TMachine::LimitDepth(V);
}
bool TTestWriter::ReservedFlag() {
  Rec("ReservedFlag");
  return TMachine::ReservedFlag();
}
bool TTestWriter::IsMinimizedClass(const TNC_Obj& Obj) {
  Rec("IsMinimizedClass");
  return TMachine::IsMinimizedClass(Obj);
}
bool TTestWriter::IsUndefined(Extended V) {
  Rec("IsUndefined", V);
  return TMachine::IsUndefined(V);
}
void TTestWriter::AfterWrite() {
  Rec("AfterWrite");
  TMachine::AfterWrite();
}
void TTestWriter::SetOutputFileName(const std::string& Name) {
  Rec("SetOutputFileName", Name);
  TMachine::SetOutputFileName(Name);
}
void TTestWriter::AddStopLines(TStringList& Lines, Integer Stop) {
  // Lines is the caller's list and is passed on to the base; the record holds Stop alone.
  Rec("AddStopLines", Stop);
  TMachine::AddStopLines(Lines, Stop);
}
Integer TTestWriter::LoadConfig(const std::string& Name, bool Load) {
  // Load appears as a digit: the name "a" with true gives "LoadConfig(a,1)".
  Rec("LoadConfig", Name, Load);
  return TMachine::LoadConfig(Name, Load);
}
void TTestWriter::Reload() {
  Rec("Reload");
  TMachine::Reload();
}
void TTestWriter::SetPanel(const TVektor& EndPosition, Extended Length, Extended Width,
                           Extended Thickness) {
  Rec("SetPanel", EndPosition, Length, Width, Thickness);
  TMachine::SetPanel(EndPosition, Length, Width, Thickness);
}
void TTestWriter::FindFields() {
  Rec("FindFields");
  TMachine::FindFields();
}
TVektor TTestWriter::GetEndPosition() {
  Rec("GetEndPosition");
  return TMachine::GetEndPosition();
}
void TTestWriter::SelectPlace(Integer Place, Integer Face) {
  Rec("SelectPlace", Place, Face);
  TMachine::SelectPlace(Place, Face);
}
Integer TTestWriter::ToolIdOfPlace(Integer Place) {
  Rec("ToolIdOfPlace", Place);
  return TMachine::ToolIdOfPlace(Place);
}
Integer TTestWriter::ToolIdentOfPlace(Integer Place) {
  Rec("ToolIdentOfPlace", Place);
  return TMachine::ToolIdentOfPlace(Place);
}
bool TTestWriter::SelectPlaceTool(Integer Place, Integer Mode, const TPlaceSet& Places) {
  Rec("SelectPlaceTool", Place, Mode, Places);
  return TMachine::SelectPlaceTool(Place, Mode, Places);
}
bool TTestWriter::IsPlaceFace(Integer Face) {
  Rec("IsPlaceFace", Face);
  return TMachine::IsPlaceFace(Face);
}
bool TTestWriter::CheckRange(const TVektor& A, const TVektor& B, Extended V1, Extended V2,
                             TVektor& C, TVektor& D, Integer& Code, Extended& Value) {
  // C and D are references recorded before the base runs, so the line shows their values on entry,
  // not any results. Code and Value are left out.
  Rec("CheckRange", A, B, V1, V2, C, D);
  return TMachine::CheckRange(A, B, V1, V2, C, D, Code, Value);
}
void TTestWriter::OpenOutput(const std::string& Name) {
  Rec("OpenOutput", Name);
  TMachine::OpenOutput(Name);
}
void TTestWriter::EndProgram() {
  Rec("EndProgram");
  TMachine::EndProgram();
}
// The static local is made on first use and lives until the program ends. The returned reference
// lets a test assign it, and the assignment stays in force for later writers until it is replaced,
// so a test should empty it when done. Set it before the writing thread starts, as no lock guards
// it.
std::function<void(TTestWriter& Writer)>& TTestWriter::BeginProgramHook() {
  static std::function<void(TTestWriter& Writer)> hook;
  return hook;
}

void TTestWriter::BeginProgram(const std::string& Name) {
  // An empty std::function throws when called, hence the check. The hook comes before Rec: if it
  // throws, neither the line nor the base call happens, and if it clears Calls,
  // "BeginProgram(...)" becomes the first line of the record.
  if (BeginProgramHook()) BeginProgramHook()(*this);
  Rec("BeginProgram", Name);
  TMachine::BeginProgram(Name);
}
void TTestWriter::WriteApproach(Integer FeedCode, Integer CorrCode, Extended X, Extended Y,
                                Extended Z, Extended Angle, Extended Depth, Integer PassFlag,
                                Integer Place, const TPlaceSet& Places) {
  // FeedCode comes before CorrCode here, while WriteLinearMove and WritePathMove take CorrCode
  // first. Both are Integer, so a swap would compile: feed 2 and correction 1 start this line with
  // "2,1" and that of WriteLinearMove with "1,2".
  Rec("WriteApproach", FeedCode, CorrCode, X, Y, Z, Angle, Depth, PassFlag, Place, Places);
  TMachine::WriteApproach(FeedCode, CorrCode, X, Y, Z, Angle, Depth, PassFlag, Place, Places);
}
void TTestWriter::WriteLinearMove(Integer CorrCode, Integer FeedCode, Extended X, Extended Y,
                                  Extended Z, Extended C) {
  Rec("WriteLinearMove", CorrCode, FeedCode, X, Y, Z, C);
  TMachine::WriteLinearMove(CorrCode, FeedCode, X, Y, Z, C);
}
void TTestWriter::WritePathMove(bool Clockwise, Integer Turns, Extended X, Extended Y,
                                Extended Z, Extended C, Extended MX, Extended MY, Extended MZ,
                                Integer CorrCode, Integer FeedCode, Integer Face) {
  Rec("WritePathMove", Clockwise, Turns, X, Y, Z, C, MX, MY, MZ, CorrCode, FeedCode, Face);
  TMachine::WritePathMove(Clockwise, Turns, X, Y, Z, C, MX, MY, MZ, CorrCode, FeedCode, Face);
}
void TTestWriter::WriteRetract(Integer Code, Integer MorePasses, Extended X, Extended Y,
                               Extended Z) {
  Rec("WriteRetract", Code, MorePasses, X, Y, Z);
  TMachine::WriteRetract(Code, MorePasses, X, Y, Z);
}
void TTestWriter::WriteEndOfObject(bool Last, Integer MorePasses, Extended X, Extended Y,
                                   Extended Z) {
  // Last is written as 1 or 0, so a last object with no more passes at 10, 20, 5 gives
  // "WriteEndOfObject(1,0,10,20,5)".
  Rec("WriteEndOfObject", Last, MorePasses, X, Y, Z);
  TMachine::WriteEndOfObject(Last, MorePasses, X, Y, Z);
}
void TTestWriter::WriteSingleMove(Extended C) {
  Rec("WriteSingleMove", C);
  TMachine::WriteSingleMove(C);
}
void TTestWriter::WriteCompound(const TVektor& Start, const TVektor& End, Extended Direction,
                                Extended Slope, Integer FeedCode, Integer FeedCode2,
                                Integer Place, Integer CorrCode, Integer RetractCode,
                                const TPlaceSet& Places) {
  // Start, End and Places each count as one field, so the line has ten fields at its top level, in
  // parameter order.
  Rec("WriteCompound", Start, End, Direction, Slope, FeedCode, FeedCode2, Place, CorrCode,
      RetractCode, Places);
  TMachine::WriteCompound(Start, End, Direction, Slope, FeedCode, FeedCode2, Place, CorrCode,
                          RetractCode, Places);
}
void TTestWriter::WriteCupPosition(const TVektor& Cup) {
  // The vektor brings its own brackets, so the line has two pairs: "WriteCupPosition((5;6;0))".
  Rec("WriteCupPosition", Cup);
  TMachine::WriteCupPosition(Cup);
}
void TTestWriter::ReservedHook() {
  Rec("ReservedHook");
  TMachine::ReservedHook();
}
void TTestWriter::AfterWorkpieceSet() {
  // With no arguments Rec still writes the brackets, "AfterWorkpieceSet()", and CallsOf relies on
  // them to find the line.
  Rec("AfterWorkpieceSet");
  TMachine::AfterWorkpieceSet();
}

}  // namespace kl
