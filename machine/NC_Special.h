// Three NC objects without machining geometry of their own: literal lines
// of machine code, a probing step, and the position of a suction cup.
#pragma once
#include <memory>
#include <string>
#include "machine/NC_Base.h"
#include "platform/StringList.h"
#include "platform/Types.h"

namespace kl {

class TMachine;

// Lines of machine code written at their place in the machining order. It
// needs no tool: it always has place 1 and never fails its check.
class TNC_Txt : public TNC_Obj {
public:
  TNC_Txt();
  // Position P and a copy of every line of ALines (none adds nothing).
  TNC_Txt(const TVektor& P, const TStringList* ALines);
  std::string ClassName() const override { return "TNC_Txt"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  TStringList Lines;

  Integer LineCount() const { return Lines.Count(); }
  // Line Index, counted from 1; ERangeError outside 1..LineCount.
  const std::string& GetLine(Integer Index) const;

  // The machine's text operation.
  void Write(TMachine* Machine) override;
  void MakeToolPositions(TMachine* Machine) override;
  // Both hand the call on to the following object.
  void SelectPlaceTool(TMachine* Machine) override;
  TNC_Obj* AnnounceStep(TMachine* Machine, Integer PlaceNr, const TPlaceSet& Places) override;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// A probing step at a point; it takes only a tool of type 99.
class TNC_Tast : public TNC_Obj {
public:
  TNC_Tast();
  std::string ClassName() const override { return "TNC_Tast"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  void Init(const TVektor& P);

  // The machine's probe operation.
  void Write(TMachine* Machine) override;
  bool CheckDiameter(TMachine* Machine) override;
};

// A suction cup's position, written to the cup-positioning program. It has
// no tool position and still survives the ordering and is written.
class TNC_Sauger : public TNC_Obj {
public:
  TNC_Sauger();
  std::string ClassName() const override { return "TNC_Sauger"; }
  std::unique_ptr<TRefNode> Create() const override;
  bool InheritsFrom(const std::string& Name) const override;

  void Init(const TVektor& P);

  // The machine's suction-cup operation.
  void Write(TMachine* Machine) override;
  // None for every place.
  std::unique_ptr<TToolPos> MakeToolPos(Integer PlaceIndex, TMachine* Machine) override;
  // Place 0 and the face, then one line of the cup-positioning program.
  void WriteTo(TMachine* Machine) override;
  void SelectPlaceTool(TMachine* Machine) override;
  TNC_Obj* AnnounceStep(TMachine* Machine, Integer PlaceNr, const TPlaceSet& Places) override;
  bool HasToolPos() const override { return true; }
};

// Start-up: the builder makes these objects from the records of code
// blocks, probes and cups.
void RegisterNcSpecialKinds();

}  // namespace kl
