// The list of every operator-panel form and the program's one way to the
// machine link for what the panel sends: table states, commands, programs,
// reads and queries, PLC outputs and the service password.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "platform/Types.h"

namespace kl {

class ISoftKeyForm;
class TAktConfig;

class TSoftkeyFormList {
public:
  TSoftkeyFormList();
  ~TSoftkeyFormList();
  TSoftkeyFormList(const TSoftkeyFormList&) = delete;
  TSoftkeyFormList& operator=(const TSoftkeyFormList&) = delete;

  // Adds a form not yet in the list and hands it to the link, which may set
  // its table states at once.
  void Add(ISoftKeyForm* Form);
  void Remove(ISoftKeyForm* Form);
  Integer Count() const { return static_cast<Integer>(FForms.size()); }
  ISoftKeyForm* Items(Integer Index) const;

  // Table 1 or 2 (else ERangeError): tells the link when the state differs
  // from the one last reported.
  void SetTableActive(Integer Table, bool Value);
  bool GetTableState(Integer Table) const;

  // Main-program names, index 0..2 (else ERangeError).
  const std::string& GetProgramName(Integer Index) const;
  void SetProgramName(Integer Index, const std::string& Name);

  TAktConfig& AktConfig() { return *FAktConfig; }
  Integer Precision() const { return FPrecision; }

  bool LinkCommand(Integer A, Integer B, Byte C, Integer D);
  bool TransferMainProgram(const std::string& FileName, Integer Flag);
  bool TransferSubProgram(const std::string& FileName, Integer Flag);
  bool ActivateProgram(const std::string& FileName);
  void LinkRead(const std::string& Name, std::string& Text);
  void LinkQuery(const std::string& Name, std::string& Text);
  bool WritePLCOutputs(const std::vector<Byte>& Bytes);
  void ServicePassword(const std::string& Text);

private:
  std::vector<ISoftKeyForm*> FForms;
  std::string FProgramNames[3];
  bool FTableState[2] = {false, false};
  std::unique_ptr<TAktConfig> FAktConfig;
  Integer FPrecision = 2;
};

// The main-program names of [JobList] MainProgram0..2 of the settings file
// (defaults JOB0, JOB1, JOB2).
void ReadMainProgramNames(TSoftkeyFormList& List);
// Start-up and shut-down of the list (after the machine link and the
// settings): the list starts with the main-program names.
void InitSoftkeyFormList();
void DoneSoftkeyFormList();
// The program's list; an Exception before it is started.
TSoftkeyFormList& SoftkeyFormList();
bool SoftkeyFormListExists();

}  // namespace kl
