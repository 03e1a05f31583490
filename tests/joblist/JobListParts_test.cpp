// The job-list window with its sending, laser commands, table picture and
// file browser in place, on the demo machine.
#include "joblist/JobListParts.h"
#include <QAction>
#include <QFrame>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <fstream>
#include "joblist/DConsoleModule.h"
#include "joblist/JobLists.h"
#include "joblist/JobTableBox.h"
#include "machine/JobThrd.h"
#include "machine/Ncglobal.h"
#include "platform/Paths.h"
#include "tests/editor/EditorTest.h"
#include "tests/joblist/JobListFixture.h"
#include "tests/joblist/JobRowsFixture.h"

namespace kl {
namespace {

class JobListParts : public test::JobListFixture {
protected:
  // The window is created last: it takes its clock from Link, and the recording link and the
  // message list must be in place before it can send or report.
  void SetUp() override {
    test::App();
    JobListFixture::SetUp();
    Link = std::make_unique<test::LinkFixture>();
    MachineLink = Transfers;
    SavedUi = SetUiServices(std::make_unique<test::RecordingUi>(&Messages));
    CreateConsoleModule();
    F.reset(CreateSoftKeyForm<TJobListForm>(nullptr, Link->Clock.Func()));
  }
  // The window goes first, because closing it can still send a job file into the temporary folder,
  // which JobListFixture::TearDown deletes at the end. A test may have reset F already; a second
  // reset does nothing.
  void TearDown() override {
    F.reset();
    JobListHooks() = TJobListHooks();
    FreeConsoleModule();
    SetUiServices(std::move(SavedUi));
    Link.reset();
    InitModules();
    JobListFixture::TearDown();
  }
  // Binary mode keeps the CR LF pairs that the tests compare; a missing file reads as an empty
  // text.
  std::string Read(const std::string& Name) {
    std::ifstream f(Root / "tmp" / Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Gives the first row whose stop belongs to the table. Rows count from 1, so 0 means there is
  // none.
  Integer RowOfTable(Integer Table) {
    for (Integer r = 1; r <= F->GetRowCount(); ++r)
      if (F->GetRowStop(r)->Edge.Group == Table) return r;
    return 0;
  }

  std::unique_ptr<test::LinkFixture> Link;
  std::shared_ptr<test::TransferLink> Transfers = std::make_shared<test::TransferLink>();
  std::vector<std::string> Messages;
  std::unique_ptr<IUiServices> SavedUi;
  std::unique_ptr<TJobListForm> F;
};

TEST_F(JobListParts, ThePictureAndTheBrowserAreInTheirPlaces) {
  EXPECT_NE(dynamic_cast<TJobTableBox*>(F->PbMain()), nullptr);
  auto* browser = F->PnlFileSelect()->findChild<TJobFileBrowser*>();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->Folder(), std::filesystem::path(LdfDir).lexically_normal().string());
  EXPECT_EQ(&F->TableView(), &F->Table().View());
  // The table rectangle of the machine is the picture's.
  const TFRect r = F->Rows().TableRect();
  EXPECT_EQ(F->Table().TableRect().Min.x, r.Min.x);
  // A stop's own position must lead back to its row, so the picture and the rows have to agree on
  // coordinates.
  EXPECT_EQ(F->Table().StopAtPoint(F->GetRowStop(2)->Edge.Pos), 2);
  // Without modules and flag 7 the laser and barcode commands are off.
  EXPECT_FALSE(F->MLaserMode()->isEnabled());
  EXPECT_FALSE(F->ActBarcodeScanner()->isEnabled());
  EXPECT_FALSE(F->GetSoftKey(1, 1)->Enabled);
}

TEST_F(JobListParts, SwitchingATableOnSendsItsJob) {
  const Integer row = RowOfTable(1);
  ASSERT_GT(row, 0);
  F->SetRowDocument(row, F->LoadDocument(MakePanel("P1.ldf", 600, 400, 19)));
  const std::string program = (Root / "ldf" / "Prg1.SPF").string();
  std::ofstream(program) << "M17\r\n";
  // The program is written by hand and only made known to the panel, so no generator run is
  // needed. Prg1.SPF then appears in the job as _N_Prg1_SPF.
  F->GetRowDocument(row)->SetLastNcTextName(program);
  F->SetTableActiveState(1, true);
  EXPECT_EQ(Read("JOB1.MPF"), "CALL \"/_N_SPF_DIR/_N_Prg1_SPF\"\r\nM30\r\n");
  EXPECT_EQ(Transfers->Count("ActivateProgram"), 1u);
  EXPECT_TRUE(F->GetLED(1).Lit);
  EXPECT_FALSE(F->RowEditable(row));
  // The picture takes nothing on the active table.
  F->Table().StartPreviewDrag();
  F->Table().DropDocument(row);
  EXPECT_NE(F->GetRowDocument(row), &F->PreviewDocument());
  // Ends the drag begun above, so that it is not still open when the window goes.
  F->Table().EndDrag(TDragSource::dsPreview);

  // The window goes: both tables off, "M30" alone is sent.
  F.reset();
  EXPECT_EQ(Read("JOB0.MPF"), "M30\r\n");
}

// A row whose panel was generated once and then refused (the writer found
// a feed of 0): switching its table on sends no program for it, not the one
// the earlier run left under its name.
TEST_F(JobListParts, ARowWhoseProgramIsRefusedSendsNoneOfAnEarlierRun) {
  const Integer row = RowOfTable(1);
  ASSERT_GT(row, 0);
  F->SetRowDocument(row, F->LoadDocument(MakePanel("P1.ldf", 600, 400, 19)));
  TKelmDoc* doc = F->GetRowDocument(row);
  const bool savedThreads = UseNcThreads;
  // Without threads the run is over when GenerateProgram returns, so the file can be checked right
  // after it.
  UseNcThreads = false;
  const auto savedShow = ShowJobError;
  std::vector<std::string> shown;
  ShowJobError = [&](const std::string& M) { shown.push_back(M); };
  doc->GenerateProgram();
  const std::string program = doc->LastNcTextName();
  ASSERT_TRUE(FileExists(program)) << program;
  // The first run left a file; this hook makes the second run fail as it begins its program, and
  // that failure must also remove the file.
  TTestWriter::BeginProgramHook() = [](TTestWriter&) {
    throw ENcError("The feed of tool 18 \"H10 L\" on place 3 resolves to 0: no program is written");
  };
  doc->GenerateProgram();
  TTestWriter::BeginProgramHook() = nullptr;
  ShowJobError = savedShow;
  UseNcThreads = savedThreads;
  // One message for two runs: the first succeeds silently and the refused one reports through
  // ShowJobError.
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_FALSE(FileExists(program));

  F->SetTableActiveState(1, true);
  // The job is still written and activated, but without a CALL line, as the row has no program
  // left.
  EXPECT_EQ(Read("JOB1.MPF"), "M30\r\n");
  EXPECT_EQ(Transfers->Count("TransferSubProgram"), 0u);
  EXPECT_EQ(Transfers->Count("ActivateProgram"), 1u);
  // The streamed front() is evaluated only when the check fails, and then the list is not empty.
  EXPECT_TRUE(Messages.empty()) << Messages.front();
}

TEST_F(JobListParts, AFinishedPieceCountsTheGridDownAndSwitchesTheTableOff) {
  const Integer row = RowOfTable(2);
  ASSERT_GT(row, 0);
  F->SetRowDocument(row, F->LoadDocument(MakePanel("P2.ldf", 600, 400, 19)));
  F->Rows().SetRowAnzahl(row, 1);
  F->SetTableActiveState(2, true);
  // Byte 135 is table 2's, and 4 is bit 2. Setting it takes the count from 1 to 0 at once; the
  // table is expected to be off after the clock has moved and the timer has ticked.
  F->GetPLCByte(135).SetValue(4);
  EXPECT_EQ(F->Rows().Cell(TJobListRows::colCount, row), "0");
  Link->Clock.Now += 100;
  F->BlinkTimerPool().Tick();
  EXPECT_FALSE(F->TableActive(2));
  EXPECT_FALSE(F->GetLED(2).Lit);
  EXPECT_TRUE(F->RowEditable(row));
}

TEST_F(JobListParts, FlagSevenEnablesTheLaserCommandsWhichAskTheControl) {
  SoftkeyFormList().AktConfig().SetFlag(LaserConfigFlag, true);
  // The notification follows the flag, so the window sees the new setting when it updates its
  // commands.
  F->LinkNotify(210);
  EXPECT_TRUE(F->MLaserMode()->isEnabled());
  EXPECT_TRUE(F->GetSoftKey(1, 1)->Enabled);
  Transfers->Calls.clear();
  F->MLaserMode()->trigger();
  EXPECT_EQ(Transfers->Count("SendCommand(100,0,3,1)"), 1u);
  // A failed EXPECT does not end the test, so this line is still reached and the flag does not
  // stay set in the configuration.
  SoftkeyFormList().AktConfig().SetFlag(LaserConfigFlag, false);
}

}  // namespace
}  // namespace kl
