/*
 * Keeps the program-wide registry of panel forms together with the table states and main-program
 * names, and forwards the panel's requests to the machine link. GList holds the one instance:
 * InitSoftkeyFormList must run before SoftkeyFormList is called, and DoneSoftkeyFormList ends it.
 * Each request looks the link up anew, so a link installed or removed later takes effect at once.
 */
#include "joblist/FSoftkeyDef.h"
#include <algorithm>
#include "geometry/Global.h"
#include "joblist/PLCData.h"
#include "platform/SysUtils.h"
#include "machine/MachineLink.h"

namespace kl {

namespace {
std::unique_ptr<TSoftkeyFormList> GList;

// Without an installed link every request fails quietly, as a control that
// does not answer.
IMachineLink* Link() { return MachineLink.get(); }

// Tables count from 1 and the state array from 0; this check must come before the Table - 1
// subscript.
void CheckTable(Integer Table) {
  if (Table < 1 || Table > 2) throw ERangeError("table " + std::to_string(Table) + " does not exist");
}
}  // namespace

TSoftkeyFormList::TSoftkeyFormList() : FAktConfig(std::make_unique<TAktConfig>()) {}

TSoftkeyFormList::~TSoftkeyFormList() = default;

void TSoftkeyFormList::Add(ISoftKeyForm* Form) {
  // Null and a form already listed are ignored, so no form is attached twice through here.
  if (!Form || std::find(FForms.begin(), FForms.end(), Form) != FForms.end()) return;
  // The form enters the list before the link hears of it, so it can already be found if the link
  // calls back during AttachListener.
  FForms.push_back(Form);
  if (auto* link = Link()) link->AttachListener(Form);
}

// The list holds plain pointers and does not own the forms, so a form has to be taken out before
// it is destroyed. One that is not listed changes nothing.
void TSoftkeyFormList::Remove(ISoftKeyForm* Form) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
}

ISoftKeyForm* TSoftkeyFormList::Items(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw ERangeError();
  return FForms[Index];
}

void TSoftkeyFormList::SetTableActive(Integer Table, bool Value) {
  CheckTable(Table);
  // Both states start as false, so a first call with false sends nothing. A change is stored even
  // when no link is there to hear it.
  if (FTableState[Table - 1] == Value) return;
  FTableState[Table - 1] = Value;
  if (auto* link = Link()) link->SetTableActive(Table, Value ? 1 : 0);
}

bool TSoftkeyFormList::GetTableState(Integer Table) const {
  CheckTable(Table);
  return FTableState[Table - 1];
}

const std::string& TSoftkeyFormList::GetProgramName(Integer Index) const {
  if (Index < 0 || Index > 2) throw ERangeError();
  return FProgramNames[Index];
}

void TSoftkeyFormList::SetProgramName(Integer Index, const std::string& Name) {
  if (Index < 0 || Index > 2) throw ERangeError();
  FProgramNames[Index] = Name;
}

// False means either that there is no link or that the link reported failure; the transfer,
// activation and output calls below work alike.
bool TSoftkeyFormList::LinkCommand(Integer A, Integer B, Byte C, Integer D) {
  auto* link = Link();
  return link && link->SendCommand(A, B, C, D);
}

bool TSoftkeyFormList::TransferMainProgram(const std::string& FileName, Integer Flag) {
  auto* link = Link();
  return link && link->TransferMainProgram(FileName, Flag);
}

bool TSoftkeyFormList::TransferSubProgram(const std::string& FileName, Integer Flag) {
  auto* link = Link();
  return link && link->TransferSubProgram(FileName, Flag);
}

bool TSoftkeyFormList::ActivateProgram(const std::string& FileName) {
  auto* link = Link();
  return link && link->ActivateProgram(FileName);
}

void TSoftkeyFormList::LinkRead(const std::string& Name, std::string& Text) {
  // Cleared first, so that without a link the caller gets an empty text and not what the string
  // held before.
  Text.clear();
  if (auto* link = Link()) link->ReadValue(Name, Text);
}

void TSoftkeyFormList::LinkQuery(const std::string& Name, std::string& Text) {
  Text.clear();
  if (auto* link = Link()) link->QueryValue(Name, Text);
}

bool TSoftkeyFormList::WritePLCOutputs(const std::vector<Byte>& Bytes) {
  auto* link = Link();
  return link && link->SetPLCOutputs(Bytes);
}

void TSoftkeyFormList::ServicePassword(const std::string& Text) {
  if (auto* link = Link()) link->SendServicePassword(Text);
}

void ReadMainProgramNames(TSoftkeyFormList& List) {
  for (Integer i = 0; i <= 2; ++i) {
    const std::string def = "JOB" + IntToStr(i);
    // Without a settings file the default is used directly: for i = 1 the key is MainProgram1 and
    // the default JOB1.
    List.SetProgramName(i, Ini ? Ini->ReadString("JobList", "MainProgram" + IntToStr(i), def) : def);
  }
}

void InitSoftkeyFormList() {
  // A repeated start replaces the old list, its forms and states included, and references to it
  // become invalid.
  GList = std::make_unique<TSoftkeyFormList>();
  ReadMainProgramNames(*GList);
}

void DoneSoftkeyFormList() { GList.reset(); }

TSoftkeyFormList& SoftkeyFormList() {
  if (!GList) throw Exception("the soft-key form list has not been started");
  return *GList;
}

// Lets code that may run before start-up or after shut-down ask first, where SoftkeyFormList would
// throw.
bool SoftkeyFormListExists() { return GList != nullptr; }

}  // namespace kl
