// Shared set-up of the job-sending, laser and table-view tests: rows of
// stops with documents, a panel that forwards its hooks as the job-list
// window does, a link that records transfers, recorded message boxes and a
// temporary folder for the programs.
#pragma once
#include <gtest/gtest.h>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "document/KelmDocs.h"
#include "editor/UiServices.h"
#include "geometry/BaseObjs.h"
#include "geometry/Global.h"
#include "geometry/KL_Modules.h"
#include "geometry/Konturen.h"
#include "items/ItemStartup.h"
#include "joblist/JobLaser.h"
#include "joblist/JobRows.h"
#include "joblist/JobSender.h"
#include "joblist/JobTableView.h"
#include "joblist/SoftKeyPanel.h"
#include "machine/FTransfer.h"
#include "tests/joblist/JoblistTest.h"
#include "tests/support/TestFiles.h"

namespace kl::test {

// Notes each transfer and activation in Calls and accepts it unless the test has listed it as
// refused.
class TransferLink : public FakeLink {
public:
  // Answers of the transfers, by file name; true when not listed.
  std::vector<std::string> Refused;
  // The whole name must match. Activation asks with "activate " in front, so listing "activate
  // JOB1" lets the transfer of JOB1 pass and refuses only its activation.
  bool Refuses(const std::string& Name) const {
    for (const auto& r : Refused)
      if (r == Name) return true;
    return false;
  }
  // The call is noted before the answer is worked out, so refused transfers appear in Calls too.
  bool TransferMainProgram(const std::string& FileName, Integer Flag) override {
    Calls.push_back("TransferMainProgram(" + FileName + "," + IntToStr(Flag) + ")");
    return !Refuses(FileName);
  }
  // Runs once inside the next subprogram transfer.
  std::function<void()> During;
  bool TransferSubProgram(const std::string& FileName, Integer Flag) override {
    if (During) {
      // The function is taken out and cleared before it runs, so a subprogram transfer started
      // from inside it does not run it again. Calls made inside it are noted ahead of the transfer
      // that triggered it.
      auto d = std::move(During);
      During = nullptr;
      d();
    }
    Calls.push_back("TransferSubProgram(" + FileName + "," + IntToStr(Flag) + ")");
    return !Refuses(FileName);
  }
  bool ActivateProgram(const std::string& FileName) override {
    Calls.push_back("ActivateProgram(" + FileName + ")");
    return !Refuses("activate " + FileName);
  }
};

// Answers each message with OK and cancels the other dialogs. The log belongs to the caller and
// must outlive this object.
class RecordingUi : public IUiServices {
public:
  explicit RecordingUi(std::vector<std::string>* Log) : FLog(Log) {}
  Integer MessageDlg(const std::string& Msg, TMsgDlgType, TMsgDlgButtons, Integer) override {
    FLog->push_back(Msg);
    return mrOk;
  }
  bool OpenFileDialog(TFileDialogParams&) override { return false; }
  bool SaveFileDialog(TFileDialogParams&) override { return false; }
  bool ColorDialog(Integer&, std::vector<Integer>*) override { return false; }
  bool FontDialog(TFontSpec&) override { return false; }
  bool PrintDialog(TPrintParams&) override { return false; }

private:
  std::vector<std::string>* FLog;
};

// The window's rows: one stop per row, each with an optional document.
class TestRows : public IJobTableRows {
public:
  // Stops and Docs run in parallel: row n is index n - 1 in both, and an empty pointer in Docs is
  // a row without a document.
  std::vector<std::unique_ptr<TAnschlag>> Stops;
  std::vector<std::unique_ptr<TKelmDoc>> Docs;
  std::vector<std::string> Log;
  Integer Changes = 0;

  // Stops are named by their running number, the first one "1". The empty entry added to Docs
  // keeps both lists the same length. The returned reference stays good when more stops are added,
  // because the list holds pointers.
  TAnschlag& AddStop(Integer Group, Integer Code, TVektor Pos = {}) {
    TEdgeRec e;
    e.Name = IntToStr(static_cast<Integer>(Stops.size()) + 1);
    e.Group = Group;
    e.Code = Code;
    e.Pos = Pos;
    e.Enabled = true;
    Stops.push_back(std::make_unique<TAnschlag>(e));
    Docs.emplace_back();
    return *Stops.back();
  }
  // The row must have been added with AddStop before, as the index is not checked. A document
  // already in the row is deleted.
  TKelmDoc& Load(Integer Row, const std::string& Program) {
    auto& d = Docs[Row - 1];
    d = std::make_unique<TKelmDoc>();
    d->SetLastNcTextName(Program);
    d->Tag = Row;
    return *d;
  }
  Integer GetRowCount() override { return static_cast<Integer>(Stops.size()); }
  // A row outside the list throws; row 0 does as well, since -1 turns into a huge index.
  TAnschlag* GetRowStop(Integer Row) override { return Stops.at(Row - 1).get(); }
  TKelmDoc* GetRowDocument(Integer Row) override { return Docs.at(Row - 1).get(); }
  void SetRowAnzahl(Integer Row, Integer N) override {
    Stops.at(Row - 1)->Anzahl = N;
    Log.push_back("Anzahl(" + IntToStr(Row) + "," + IntToStr(N) + ")");
  }
  void EndGridEdit() override { Log.push_back("EndGridEdit"); }
  // Counted apart from Log, so tests that compare the log need not list each state change.
  void JobStateChanged() override { ++Changes; }
  // Rows whose table is on.
  std::vector<Integer> Locked;
  bool RowEditable(Integer Row) override {
    for (Integer r : Locked)
      if (r == Row) return false;
    return true;
  }
  // The row owns what it is given. A document from another row is moved and leaves that row empty:
  // from row 1 to row 3, row 1 ends with none and the Tag becomes 3. A document found in no row is
  // taken over, and none empties the row. The row's former document is deleted.
  void SetRowDocument(Integer Row, TKelmDoc* Doc) override {
    Log.push_back("SetRowDocument(" + IntToStr(Row) + (Doc ? ",doc)" : ",none)"));
    auto& slot = Docs.at(Row - 1);
    // Without this return the row's own document would be moved out and put back for nothing; the
    // call is still logged.
    if (slot.get() == Doc) return;
    std::unique_ptr<TKelmDoc> taken;
    for (auto& d : Docs)
      if (Doc && d.get() == Doc) taken = std::move(d);
    if (Doc && !taken) taken.reset(Doc);
    slot = std::move(taken);
    if (slot) slot->Tag = Row;
  }
  void EditRowDocument(TKelmDoc*) override { Log.push_back("EditRowDocument"); }
  void SetGridRow(Integer Row) override { Log.push_back("SetGridRow(" + IntToStr(Row) + ")"); }
  void RepaintTableView() override { ++Repaints; }
  Integer Repaints = 0;
  // Only a reference; the document stays owned by its row or by the test.
  TKelmDoc* Selected = nullptr;
  TKelmDoc* GetSelectedDocument() override { return Selected; }
  void SetSelectedDocument(TKelmDoc* Doc) override { Selected = Doc; }
};

// The panel hooks as the job-list window forwards them.
class JobPanel : public TSoftKeyPanel {
public:
  using TSoftKeyPanel::TSoftKeyPanel;
  TJobSender* Sender = nullptr;
  TJobLaser* Laser = nullptr;
  // The panel updates itself first, so the sender sees the new state. The pointers may be null, as
  // they are during FormCreate, and then only the panel reacts.
  void TableActiveChanged(Integer T, bool V) override {
    TSoftKeyPanel::TableActiveChanged(T, V);
    if (Sender) Sender->TableActiveChanged(T, V);
  }
  void JobRequestChanged(Integer T, bool V) override {
    TSoftKeyPanel::JobRequestChanged(T, V);
    if (Sender) Sender->JobRequestChanged(T, V);
  }
  void TableBit1Changed(Integer T, bool V) override {
    TSoftKeyPanel::TableBit1Changed(T, V);
    if (Sender) Sender->TableBit1Changed(T, V);
  }
  void PieceDoneChanged(Integer T, bool V) override {
    TSoftKeyPanel::PieceDoneChanged(T, V);
    if (Sender) Sender->PieceDoneChanged(T, V);
  }
  void LaserModeChanged(bool V) override {
    TSoftKeyPanel::LaserModeChanged(V);
    if (Laser) Laser->LaserModeBitChanged(V);
  }
};

// Builds panel, sender and laser on the recording link and wires them together as the hooks need.
struct JobFixture : LinkFixture, ::testing::Test {
  std::shared_ptr<TransferLink> Transfers = std::make_shared<TransferLink>();
  std::filesystem::path Dir;
  std::string SavedTemp;
  std::vector<std::string> Messages;
  std::unique_ptr<IUiServices> SavedUi;
  TestRows Rows;
  std::unique_ptr<JobPanel> Panel;
  std::unique_ptr<TJobSender> Sender;
  std::unique_ptr<TJobLaser> Laser;

  void SetUp() override {
    // The same object is shared, so what the code sends through MachineLink can be read from
    // Transfers.
    MachineLink = Transfers;
    InitObjectIdMap();
    RegisterKonturClasses();
    // These records are global; fresh ones keep the settings of an earlier test out.
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    InitItemSubsystem();
    KnownUnits = std::make_unique<TStringList>();
    Dir = MakeTempDir("jobs");
    SavedTemp = TempDir;
    // Programs written to the temporary folder now land in this test's own directory.
    TempDir = Dir.string();
    SavedUi = SetUiServices(std::make_unique<RecordingUi>(&Messages));
    TransferForm = std::make_unique<TTransferForm>();
    for (Integer i = 0; i <= 2; ++i) SoftkeyFormList().SetProgramName(i, "JOB" + IntToStr(i));
    Panel = std::make_unique<JobPanel>(Clock.Func());
    Panel->FormCreate();
    // Sender and laser both refer to the panel and the rows, so these have to exist first. The
    // cross links are set last, when both objects are there.
    Sender = std::make_unique<TJobSender>(*Panel, Rows, Panel->BlinkTimerPool());
    Laser = std::make_unique<TJobLaser>(*Panel, Rows);
    Sender->SetLaser(Laser.get());
    Panel->Sender = Sender.get();
    Panel->Laser = Laser.get();
  }
  void TearDown() override {
    // The panel must lose its pointers before the objects go, or a late change would be forwarded
    // to a deleted one. The panel itself follows after the two that refer to it.
    Panel->Sender = nullptr;
    Panel->Laser = nullptr;
    Sender.reset();
    Laser.reset();
    Panel.reset();
    // Documents and stops are deleted while the item subsystem is still up.
    Rows.Docs.clear();
    Rows.Stops.clear();
    TransferForm.reset();
    SetUiServices(std::move(SavedUi));
    KnownUnits.reset();
    TempDir = SavedTemp;
    DoneItemSubsystem();
    SystemRec = TSystemRec();
    PanelRec = TPanelRec();
    InitModules();
    std::filesystem::remove_all(Dir);
  }

  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }
  // Binary mode keeps line ends as given. The stream closes at the end of its statement, so the
  // file is complete when its path is returned.
  std::string Write(const std::string& Name, const std::string& Text) {
    std::ofstream(Dir / Name, std::ios::binary) << Text;
    return Path(Name);
  }
  // A file that does not exist reads as an empty text.
  std::string Read(const std::string& Name) const {
    std::ifstream f(Dir / Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  void Input(Integer Number, Byte Value) { Panel->GetPLCByte(Number).SetValue(Value); }
  // The clock jumps in one step and the timers are ticked once, so Advance(1000) is a single tick
  // and not a series of small ones.
  void Advance(Cardinal Ms) {
    Clock.Now += Ms;
    Panel->BlinkTimerPool().Tick();
  }
  // Keeps transfers and activations in their order and drops the other recorded calls. With
  // "TransferMain" only main programs remain; a prefix such as "SendCommand" gives an empty list,
  // because those calls are already filtered out.
  std::vector<std::string> LinkCalls(const std::string& Prefix = "") const {
    std::vector<std::string> r;
    for (const auto& c : Transfers->Calls)
      if (c.rfind("Transfer", 0) == 0 || c.rfind("Activate", 0) == 0)
        if (Prefix.empty() || c.rfind(Prefix, 0) == 0) r.push_back(c);
    return r;
  }
};

}  // namespace kl::test
