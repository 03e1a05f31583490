// The link to the machine's control: the interface every part of the
// program talks through, the global that holds it and the do-nothing link
// installed at start-up, so that editor, job list and configuration editor
// run without a machine. A link that really talks to a control is installed
// into the same global from outside.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "platform/Types.h"

namespace kl {

struct TPlaceRecord;

// What every operator-panel form offers the link: table states, access
// level, notifications, machine messages and the PLC byte images.
class ISoftKeyForm {
public:
  virtual ~ISoftKeyForm() = default;
  virtual Byte GetTableActive(Integer Table) = 0;
  virtual void SetTableActive(Integer Table, Byte State) = 0;
  virtual Integer GetAccessLevel() = 0;
  virtual void SetAccessLevel(Integer Level) = 0;
  virtual void LinkNotify(Integer Code) = 0;
  virtual void MachineMessage(Integer Kind, const std::string& Text) = 0;
  virtual void SetPLCInputs(const std::vector<Byte>& Bytes) = 0;
  virtual void SetPLCOutputs(const std::vector<Byte>& Bytes) = 0;
};

class IMachineLink {
public:
  virtual ~IMachineLink() = default;
  // Table 1 or 2.
  virtual Byte GetTableActive(Integer Table) = 0;
  virtual void SetTableActive(Integer Table, Byte State) = 0;
  // Channel 1 or 2.
  virtual bool IsChannelBusy(Integer Channel) = 0;
  virtual Byte GetModeByte() = 0;
  virtual void SetModeByte(Byte Value) = 0;
  virtual bool QueryFlagA() = 0;
  virtual IMachineLink* GetLinkObjectA() = 0;
  virtual IMachineLink* GetLinkObjectB() = 0;
  // The link reports table states to the form from now on.
  virtual void AttachListener(ISoftKeyForm* Form) = 0;
  virtual bool TransferMainProgram(const std::string& FileName, Integer Flag) = 0;
  virtual bool TransferSubProgram(const std::string& FileName, Integer Flag) = 0;
  virtual bool ActivateProgram(const std::string& ProgramName) = 0;
  virtual bool CommandA() = 0;
  virtual bool SendPlaceData(const TPlaceRecord& Place) = 0;
  // Axis 1..3.
  virtual bool SendAxisRange(Integer Axis, Double Min, Double Max) = 0;
  virtual bool SendEdge(Integer Code, Double X, Double Y, Double Z) = 0;
  virtual bool CommandB() = 0;
  virtual void QueryTextA(std::string& Text) = 0;
  virtual void QueryTextB(std::string& Text) = 0;
  virtual void ReadValue(const std::string& Name, std::string& Text) = 0;
  virtual void QueryValue(const std::string& Name, std::string& Text) = 0;
  virtual void SendServicePassword(const std::string& Text) = 0;
  virtual IMachineLink* GetLinkObjectC() = 0;
  virtual bool SendCommand(Integer A, Integer B, Byte C, Integer D) = 0;
  virtual bool CommandC() = 0;
  // The six output bytes 32 to 37.
  virtual bool SetPLCOutputs(const std::vector<Byte>& Bytes) = 0;
  virtual bool QueryFlagB() = 0;
};

// Answers every request with a fixed harmless result; keeps the two table
// states and the mode byte it is told.
class TDummyDdeManager : public IMachineLink {
public:
  Byte GetTableActive(Integer Table) override;
  void SetTableActive(Integer Table, Byte State) override;
  bool IsChannelBusy(Integer Channel) override;
  Byte GetModeByte() override;
  void SetModeByte(Byte Value) override;
  bool QueryFlagA() override;
  IMachineLink* GetLinkObjectA() override;
  IMachineLink* GetLinkObjectB() override;
  void AttachListener(ISoftKeyForm* Form) override;
  bool TransferMainProgram(const std::string& FileName, Integer Flag) override;
  bool TransferSubProgram(const std::string& FileName, Integer Flag) override;
  bool ActivateProgram(const std::string& ProgramName) override;
  bool CommandA() override;
  bool SendPlaceData(const TPlaceRecord& Place) override;
  bool SendAxisRange(Integer Axis, Double Min, Double Max) override;
  bool SendEdge(Integer Code, Double X, Double Y, Double Z) override;
  bool CommandB() override;
  void QueryTextA(std::string& Text) override;
  void QueryTextB(std::string& Text) override;
  void ReadValue(const std::string& Name, std::string& Text) override;
  void QueryValue(const std::string& Name, std::string& Text) override;
  void SendServicePassword(const std::string& Text) override;
  IMachineLink* GetLinkObjectC() override;
  bool SendCommand(Integer A, Integer B, Byte C, Integer D) override;
  bool CommandC() override;
  bool SetPLCOutputs(const std::vector<Byte>& Bytes) override;
  bool QueryFlagB() override;

private:
  Byte FTable[2] = {0, 0};
  Byte FMode = 0;
};

// The program's machine link.
extern std::shared_ptr<IMachineLink> MachineLink;

// Start-up: installs a new do-nothing link.
void InstallDummyMachineLink();
// Shut-down: releases the link.
void ReleaseMachineLink();

// Field N (1-based) of Text split at Separator; empty when Text has fewer
// than N-1 separators.
std::string ExtractField(Integer N, const std::string& Text, char Separator);

}  // namespace kl
