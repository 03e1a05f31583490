#include "machine/MachineLink.h"

#include "platform/SysUtils.h"

namespace kl {

std::shared_ptr<IMachineLink> MachineLink;

namespace {

void CheckTable(Integer Table) {
  if (Table < 1 || Table > 2) throw ERangeError("Table " + IntToStr(Table) + " out of range");
}

}  // namespace

Byte TDummyDdeManager::GetTableActive(Integer Table) {
  CheckTable(Table);
  return FTable[Table - 1];
}

void TDummyDdeManager::SetTableActive(Integer Table, Byte State) {
  if (Table == 1 || Table == 2) FTable[Table - 1] = State;
}

bool TDummyDdeManager::IsChannelBusy(Integer) { return false; }
Byte TDummyDdeManager::GetModeByte() { return FMode; }
void TDummyDdeManager::SetModeByte(Byte Value) { FMode = Value; }
bool TDummyDdeManager::QueryFlagA() { return false; }
IMachineLink* TDummyDdeManager::GetLinkObjectA() { return this; }
IMachineLink* TDummyDdeManager::GetLinkObjectB() { return this; }

void TDummyDdeManager::AttachListener(ISoftKeyForm* Form) {
  if (!Form) return;
  Form->SetTableActive(1, FTable[0]);
  Form->SetTableActive(2, FTable[1]);
}

bool TDummyDdeManager::TransferMainProgram(const std::string&, Integer) { return true; }
bool TDummyDdeManager::TransferSubProgram(const std::string&, Integer) { return true; }
bool TDummyDdeManager::ActivateProgram(const std::string&) { return true; }
bool TDummyDdeManager::CommandA() { return true; }
bool TDummyDdeManager::SendPlaceData(const TPlaceRecord&) { return true; }
bool TDummyDdeManager::SendAxisRange(Integer, Double, Double) { return true; }
bool TDummyDdeManager::SendEdge(Integer, Double, Double, Double) { return true; }
bool TDummyDdeManager::CommandB() { return true; }
void TDummyDdeManager::QueryTextA(std::string& Text) { Text.clear(); }
void TDummyDdeManager::QueryTextB(std::string& Text) { Text.clear(); }
void TDummyDdeManager::ReadValue(const std::string& Name, std::string& Text) { Text = Name; }
void TDummyDdeManager::QueryValue(const std::string&, std::string& Text) { Text.clear(); }
void TDummyDdeManager::SendServicePassword(const std::string&) {}
IMachineLink* TDummyDdeManager::GetLinkObjectC() { return this; }
bool TDummyDdeManager::SendCommand(Integer, Integer, Byte, Integer) { return true; }
bool TDummyDdeManager::CommandC() { return true; }
bool TDummyDdeManager::SetPLCOutputs(const std::vector<Byte>&) { return true; }
bool TDummyDdeManager::QueryFlagB() { return false; }

void InstallDummyMachineLink() { MachineLink = std::make_shared<TDummyDdeManager>(); }

void ReleaseMachineLink() { MachineLink.reset(); }

std::string ExtractField(Integer N, const std::string& Text, char Separator) {
  if (N < 1) return "";
  std::size_t start = 0;
  for (Integer i = 1; i < N; ++i) {
    const std::size_t sep = Text.find(Separator, start);
    if (sep == std::string::npos) return "";
    start = sep + 1;
  }
  const std::size_t end = Text.find(Separator, start);
  return Text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace kl
