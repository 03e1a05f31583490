// Shared set-up of the operator-panel tests: a recording machine link with
// scripted answers, a clock the tests move by hand and a fixture that
// installs both around a fresh soft-key form list.
#pragma once
#include <gtest/gtest.h>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "joblist/FSoftkeyDef.h"
#include "machine/MachineLink.h"
#include "platform/SysUtils.h"

namespace kl::test {

class FakeLink : public TDummyDdeManager {
public:
  std::vector<std::string> Calls;
  // Answers of SendCommand and SetPLCOutputs in turn; true when used up.
  std::deque<bool> CommandAnswers;
  std::deque<bool> OutputAnswers;
  std::map<std::string, std::string> Reads;
  std::map<std::string, std::string> Queries;
  std::vector<std::vector<Byte>> Outputs;
  std::vector<std::string> Passwords;

  void SetTableActive(Integer Table, Byte State) override {
    Calls.push_back("SetTableActive(" + IntToStr(Table) + "," + IntToStr(State) + ")");
    TDummyDdeManager::SetTableActive(Table, State);
  }
  void AttachListener(ISoftKeyForm* Form) override {
    Calls.push_back("AttachListener");
    TDummyDdeManager::AttachListener(Form);
  }
  void ReadValue(const std::string& Name, std::string& Text) override {
    Calls.push_back("ReadValue(" + Name + ")");
    auto it = Reads.find(Name);
    Text = it == Reads.end() ? std::string() : it->second;
  }
  void QueryValue(const std::string& Name, std::string& Text) override {
    Calls.push_back("QueryValue(" + Name + ")");
    auto it = Queries.find(Name);
    Text = it == Queries.end() ? std::string() : it->second;
  }
  void SendServicePassword(const std::string& Text) override {
    // The call log never holds the secret itself.
    Calls.push_back("SendServicePassword");
    Passwords.push_back(Text);
  }
  bool SendCommand(Integer A, Integer B, Byte C, Integer D) override {
    Calls.push_back("SendCommand(" + IntToStr(A) + "," + IntToStr(B) + "," + IntToStr(C) + "," + IntToStr(D) + ")");
    if (CommandAnswers.empty()) return true;
    const bool r = CommandAnswers.front();
    CommandAnswers.pop_front();
    return r;
  }
  bool SetPLCOutputs(const std::vector<Byte>& Bytes) override {
    Calls.push_back("SetPLCOutputs");
    Outputs.push_back(Bytes);
    if (OutputAnswers.empty()) return true;
    const bool r = OutputAnswers.front();
    OutputAnswers.pop_front();
    return r;
  }
  size_t Count(const std::string& Prefix) const {
    size_t n = 0;
    for (const auto& c : Calls)
      if (c.rfind(Prefix, 0) == 0) ++n;
    return n;
  }
};

struct FakeClock {
  Cardinal Now = 1000;
  TTimerPool::TClockFunc Func() {
    return [this] { return Now; };
  }
};

// Installs a fresh recording link and soft-key form list; the do-nothing
// link comes back afterwards.
struct LinkFixture {
  std::shared_ptr<FakeLink> Link = std::make_shared<FakeLink>();
  FakeClock Clock;
  LinkFixture() {
    MachineLink = Link;
    InitSoftkeyFormList();
  }
  ~LinkFixture() {
    DoneSoftkeyFormList();
    InstallDummyMachineLink();
  }
};

}  // namespace kl::test
