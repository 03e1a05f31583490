// The job-list window: creation on the current machine, the grid as the
// rows' view, keys and soft keys, the machine-change handler and its
// removal, the temporary job list across a restart, the job-list file
// commands and the hand-over of a row document to the editor.
#include "joblist/JobLists.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "editor/QtStrings.h"
#include "editor/RecentFiles.h"
#include "editor/UiServices.h"
#include "joblist/DConsoleModule.h"
#include "joblist/JobListRows.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"
#include "tests/editor/EditorTest.h"
#include "tests/joblist/JobListFixture.h"
#include "tests/joblist/JoblistTest.h"

namespace kl {
namespace {

// Message boxes are recorded; file dialogs give the queued names (Cancel
// when none is left).
class TJobUi : public IUiServices {
public:
  std::vector<std::string> Messages;
  std::deque<std::string> Files;
  // A cancelled dialog counts too, so a test can tell "asked and cancelled" from "never asked".
  Integer FileDialogs = 0;
  Integer MessageDlg(const std::string& Msg, TMsgDlgType, TMsgDlgButtons, Integer) override {
    Messages.push_back(Msg);
    return mrOk;
  }
  // Open and save dialogs draw from the same queue, so names must be queued in the order the
  // dialogs come up. With an empty queue the result is false and P.FileName keeps what the caller
  // put there.
  bool NextFile(TFileDialogParams& P) {
    ++FileDialogs;
    if (Files.empty()) return false;
    P.FileName = Files.front();
    Files.pop_front();
    return true;
  }
  bool OpenFileDialog(TFileDialogParams& P) override { return NextFile(P); }
  bool SaveFileDialog(TFileDialogParams& P) override { return NextFile(P); }
  bool ColorDialog(Integer&, std::vector<Integer>*) override { return false; }
  bool FontDialog(TFontSpec&) override { return false; }
  bool PrintDialog(TPrintParams&) override { return false; }
};

// Gives each test a fresh window on a fake link. The base fixture comes up first and goes down
// last.
class JobListWindow : public test::JobListFixture {
protected:
  // The message boxes and the console module must be in place before the window is built, because
  // building it reads the temporary job list and may already show a message. Ui is only a view:
  // SetUiServices takes the object over, so the pointer is good until TearDown replaces the
  // services.
  void SetUp() override {
    test::App();
    JobListFixture::SetUp();
    Link = std::make_unique<test::LinkFixture>();
    auto U = std::make_unique<TJobUi>();
    Ui = U.get();
    SetUiServices(std::move(U));
    CreateConsoleModule();
    F.reset(MakeForm());
  }
  // The window goes first because it was built with the clock of Link. The hooks are emptied since
  // tests put in lambdas that refer to their own local variables, which are gone by now.
  void TearDown() override {
    F.reset();
    JobListHooks() = TJobListHooks();
    FreeConsoleModule();
    SetUiServices(nullptr);
    Link.reset();
    JobListFixture::TearDown();
  }

  // The caller owns the result. The window runs on the fixture's clock instead of real time; the
  // restart tests call this a second time.
  TJobListForm* MakeForm() { return CreateSoftKeyForm<TJobListForm>(nullptr, Link->Clock.Func()); }

  // Row counts from 1 while the grid counts from 0, so Load(1, ...) appears in GridText(0, ...).
  // The document is read back from the row, so the result is what the row really holds.
  TKelmDoc* Load(Integer Row, const std::string& Name, Double DX = 600) {
    F->SetRowDocument(Row, F->LoadDocument(MakePanel(Name, DX, 400, 19)));
    return F->GetRowDocument(Row);
  }

  std::string GridText(int Row, int Col) {
    QTableWidgetItem* It = F->Grid()->item(Row, Col);
    return It ? FromQ(It->text()) : "<none>";
  }

  std::unique_ptr<test::LinkFixture> Link;
  TJobUi* Ui = nullptr;
  std::unique_ptr<TJobListForm> F;
};

TEST_F(JobListWindow, CreationBuildsTheRowsOfTheCurrentMachine) {
  EXPECT_EQ(FromQ(F->windowTitle()), "Kelmora 32 Jobliste");
  ASSERT_EQ(F->GetRowCount(), 4);
  ASSERT_EQ(F->Grid()->rowCount(), 4);
  EXPECT_EQ(GridText(0, 0), "A links");
  EXPECT_EQ(GridText(3, 0), "B rechts");
  // The first column holds the stop's name and must refuse typing.
  EXPECT_FALSE(F->Grid()->item(0, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_EQ(FromQ(F->Grid()->horizontalHeaderItem(2)->text()), "DX [mm]");
  EXPECT_EQ(F->Grid()->columnWidth(1), 100);
  // Equal limits mean the panel's height is fixed and no layout can stretch it.
  EXPECT_EQ(F->PnlPlaceUse()->maximumHeight(), F->PnlPlaceUse()->minimumHeight());
  EXPECT_NE(F->MachineChangeHandle(), 0u);
  EXPECT_EQ(JobListForm(), F.get());
  // Addresses are compared: the module has to work on the window's own list, not on a copy.
  EXPECT_EQ(ConsoleModule()->DocumentList(), &F->JobList());
  EXPECT_EQ(ConsoleModule()->PlacementMode(), TConsoleModule::pmPerTable);
  EXPECT_EQ(FromQ(F->MAktConfig()->text()), "\"DEMO840D\"");
  // Panels and keys as the window starts.
  EXPECT_TRUE(F->PnlPlaceUse()->isVisibleTo(F.get()));
  // The window is never shown in this test, so isVisible would be false for its panels;
  // isVisibleTo tells whether they would show together with the window.
  EXPECT_TRUE(F->PnlFileSelect()->isVisibleTo(F.get()));
  EXPECT_TRUE(F->GetSoftKey(0, 5)->Down);
  EXPECT_EQ(F->GetSoftKey(0, 4)->Caption, "Teile");
  EXPECT_EQ(F->GetSoftKey(0, 8)->Caption, "Einrichten");
  EXPECT_FALSE(F->MShowActualValues()->isVisible());
  EXPECT_FALSE(F->ShowSoftKeysRight());
}

TEST_F(JobListWindow, TheGridPanelShowsUpToFourRowsWhole) {
  F->resize(1400, 900);
  F->show();
  QTableWidget* G = F->Grid();
  // 0 is the empty grid, 4 the last count without scrolling, and the step from 9 back to 4 checks
  // that the panel recovers after scrolling was needed.
  for (const Integer Rows : {0, 1, 2, 3, 4, 9, 4}) {
    F->SetRowCount(Rows);
    // One round of layout can post further resize events, so several rounds let the heights settle
    // before they are measured.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    const int Shown = std::min<int>(Rows, 4);
    const int Client = G->viewport()->height();
    // Lower edge of the last row that must fit. With 9 rows Shown is 4 and the edge is that of
    // grid row 3; with 0 rows the edge is 0, which avoids asking for row -1.
    const int Bottom = Shown > 0 ? G->rowViewportPosition(Shown - 1) + G->rowHeight(Shown - 1) : 0;
    EXPECT_GE(F->PnlPlaceUse()->height(), 63) << Rows;
    EXPECT_EQ(F->PnlPlaceUse()->height(), F->PnlPlaceUse()->maximumHeight()) << Rows;
    // The rows shown lie whole in the grid; above the least height there is
    // no room for more, and the rest scroll.
    EXPECT_GE(Client, Bottom) << Rows;
    // At the least height of 63 the viewport may be taller than its rows, so an exact fit is asked
    // only above it.
    if (F->PnlPlaceUse()->height() > 63) {
      EXPECT_EQ(Client, Bottom) << Rows;
    }
    EXPECT_EQ(G->verticalScrollBar()->isVisibleTo(G), Rows > 4) << Rows;
  }
  F->hide();
}

TEST_F(JobListWindow, SoftKeysAndMenusSwitchThePanels) {
  // Key 5 starts pressed, so this click switches its panel off, and the menu item has to lose its
  // check mark with it.
  F->SoftKeyButton(0, 5)->click();
  EXPECT_FALSE(F->PnlPlaceUse()->isVisibleTo(F.get()));
  EXPECT_FALSE(F->MShowPlaceUse()->isChecked());
  // The way back goes through the menu, to show that the key follows the menu as well.
  F->MShowPlaceUse()->trigger();
  EXPECT_TRUE(F->PnlPlaceUse()->isVisibleTo(F.get()));
  EXPECT_TRUE(F->GetSoftKey(0, 5)->Down);
  F->SoftKeyButton(0, 4)->click();
  EXPECT_FALSE(F->PnlFileSelect()->isVisibleTo(F.get()));
  EXPECT_FALSE(F->GetSoftKey(0, 4)->Down);
  F->SoftKeyButton(0, 6)->click();
  EXPECT_TRUE(F->PnlAdditionalInfo()->isVisibleTo(F.get()));
  // Soft key 7 sends its command as soon as it is pressed.
  QTest::mousePress(F->SoftKeyButton(0, 7), Qt::LeftButton);
  // Checked between press and release; a full click could not show which of the two sent the
  // command.
  EXPECT_EQ(Link->Link->Count("SendCommand(100,0,7,1)"), 1u);
  QTest::mouseRelease(F->SoftKeyButton(0, 7), Qt::LeftButton);
  int Shown = 0;
  JobListHooks().ShowEditor = [&Shown] { ++Shown; };
  F->SoftKeyButton(0, 1)->click();
  EXPECT_EQ(Shown, 1);
}

TEST_F(JobListWindow, TheGridIsTheRowsView) {
  TKelmDoc* Doc = Load(1, "g.ldf");
  EXPECT_EQ(GridText(0, 1), "g");
  EXPECT_EQ(GridText(0, 2), "600.000");
  // Setting the item's text takes the path of a typed edit: the value goes into the document, and
  // the cell is then written again from it, so "700" comes back as "700.000".
  F->Grid()->item(0, 2)->setText("700");
  EXPECT_DOUBLE_EQ(Doc->ItemPanel()->DX(), 700);
  EXPECT_EQ(GridText(0, 2), "700.000");
  // Text that is no number does not stay in the cell.
  F->Grid()->item(0, 3)->setText("??");
  EXPECT_EQ(GridText(0, 3), "");
  // The signal is sent by hand for column 9, grid row 0, and must switch the mirror flag of row 1.
  emit F->Grid()->cellDoubleClicked(0, 9);
  EXPECT_TRUE(F->Rows().GetRowMirrorY(1));
  EXPECT_EQ(GridText(0, 9), "x");
  F->Rows().SetRowAnzahl(1, 3);
  EXPECT_EQ(GridText(0, 10), "3");
  // Units switched: headers and cells follow.
  {
    // The 700 mm set above become 700 / 25.4 = 27.5591 inches. The unit alone does not redraw
    // anything here, so UnitsChanged is called after the switch.
    test::UnitGuard Inch(1);
    F->UnitsChanged();
    EXPECT_EQ(FromQ(F->Grid()->horizontalHeaderItem(2)->text()), "DX [in]");
    EXPECT_EQ(GridText(0, 2), "27.5591");
  }
}

TEST_F(JobListWindow, CtrlDeleteEmptiesOnlyEditableRows) {
  Load(1, "a.ldf");
  Load(3, "b.ldf");
  // Turning table 1 on locks row 1 and leaves row 3 free, which gives one row of each kind for the
  // key.
  F->SetTableActiveState(1, true);
  EXPECT_FALSE(F->RowEditable(1));
  EXPECT_TRUE(F->RowEditable(3));
  // Grid rows 0 and 2 are the rows 1 and 3 loaded above.
  for (int GridRow : {0, 2}) {
    F->Grid()->setCurrentCell(GridRow, 1);
    QTest::keyClick(F->Grid(), Qt::Key_Delete, Qt::ControlModifier);
  }
  EXPECT_NE(F->GetRowDocument(1), nullptr);
  EXPECT_EQ(F->GetRowDocument(3), nullptr);
  // Without Ctrl the key does not empty the row.
  F->SetTableActiveState(1, false);
  F->Grid()->setCurrentCell(0, 1);
  // Row 1 is unlocked again by now, so only the additional Shift can be what keeps its document.
  QTest::keyClick(F->Grid(), Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NE(F->GetRowDocument(1), nullptr);
  // The single-program bit locks every row.
  F->SetSingleProgramBit(true);
  EXPECT_FALSE(F->RowEditable(3));
}

TEST_F(JobListWindow, MachineChangesRebuildTheRowsUntilTheWindowIsGone) {
  Load(2, "m.ldf", 800);
  F->Rows().SetRowAnzahl(2, 5);
  // The rows are rebuilt here, so a document pointer from before must not be used afterwards; the
  // checks fetch the document again.
  TMachine::NotifyChangeHandlers(CurrentMachine());
  ASSERT_NE(F->GetRowDocument(2), nullptr);
  EXPECT_DOUBLE_EQ(F->GetRowDocument(2)->ItemPanel()->DX(), 800);
  EXPECT_EQ(F->Rows().GetRowAnzahl(2), 5);
  // A machine that is not the current one changes nothing.
  TKelmDoc* Before = F->GetRowDocument(2);
  TMachine::NotifyChangeHandlers(nullptr);
  // The same pointer shows that no rebuild took place, which equal values alone would not prove.
  EXPECT_EQ(F->GetRowDocument(2), Before);

  int Told = 0;
  // This handler outlives the window. Being told exactly once after the window is gone shows that
  // the list of handlers still works without the window's own entry.
  const TMachineChangeHandle Other = AddMachineChangeHandler([&Told](TMachine*) { ++Told; });
  F.reset();
  TMachine::NotifyChangeHandlers(CurrentMachine());
  EXPECT_EQ(Told, 1);
  // The handler refers to the local Told and has to be removed before the test returns.
  RemoveMachineChangeHandler(Other);
}

TEST_F(JobListWindow, AnUnwritableTemporaryListStopsNoOtherHandler) {
  // None of these folders exist, so writing the temporary list during the notification must fail.
  F->Rows().SetTempJobName((Root / "no" / "such" / "tempjob.klj").string());
  int Told = 0;
  const TMachineChangeHandle Other = AddMachineChangeHandler([&Told](TMachine*) { ++Told; });
  TMachine::NotifyChangeHandlers(CurrentMachine());
  EXPECT_EQ(Told, 1);
  // The failure ends in a single message box and does not leave the notification as an exception.
  ASSERT_EQ(Ui->Messages.size(), 1u);
  EXPECT_NE(Ui->Messages[0].find("tempjob.klj"), std::string::npos);
  RemoveMachineChangeHandler(Other);
}

TEST_F(JobListWindow, TheRowsSurviveARestartOfTheWindow) {
  Load(4, "r.ldf", 900);
  F->Rows().SetRowMirrorX(4, true);
  // The old window must be gone before the new one is built. F.reset(MakeForm()) alone would
  // create the new window while the old one still lives.
  F.reset();
  F.reset(MakeForm());
  ASSERT_NE(F->GetRowDocument(4), nullptr);
  EXPECT_DOUBLE_EQ(F->GetRowDocument(4)->ItemPanel()->DX(), 900);
  EXPECT_TRUE(F->Rows().GetRowMirrorX(4));
  EXPECT_EQ(GridText(3, 1), "r");
}

// Two rows whose panels hold a circle: the temporary job list read at every
// start of the window and at every change of the machine (the configuration
// editor closed) names both rows in one message.
TEST_F(JobListWindow, ARowsCircleIsToldOnceForAllRowsAtEveryRead) {
  const std::string K1 = MakeCirclePanel("Kreis1.ldf"), K2 = MakeCirclePanel("Kreis2.ldf");
  F->SetRowDocument(1, F->LoadDocument(K1));
  F->SetRowDocument(3, F->LoadDocument(K2));
  ASSERT_EQ(Ui->Messages.size(), 2u);
  // rfind with position 0 looks only at the start of the text, so this is a prefix test: the row's
  // name, then the file.
  EXPECT_EQ(Ui->Messages[0].rfind("A links: " + K1 + "\n", 0), 0u) << Ui->Messages[0];
  EXPECT_EQ(Ui->Messages[1].rfind("B links: " + K2 + "\n", 0), 0u) << Ui->Messages[1];
  // The expected common message: both texts in row order with a blank line between them.
  const std::string Both = Ui->Messages[0] + "\n\n" + Ui->Messages[1];
  for (const char* Way : {"started again", "machine changed"}) {
    SCOPED_TRACE(Way);
    Ui->Messages.clear();
    // Compared as a string, since comparing the bare character pointers would compare addresses.
    if (std::string(Way) == "started again") {
      F.reset();
      F.reset(MakeForm());
    } else {
      TMachine::NotifyChangeHandlers(CurrentMachine());
    }
    EXPECT_EQ(Ui->Messages, std::vector<std::string>{Both});
    EXPECT_NE(F->GetRowDocument(1), nullptr);
    EXPECT_NE(F->GetRowDocument(3), nullptr);
  }
}

TEST_F(JobListWindow, FileCommandsAskOnlyWhenTheyMust) {
  Load(1, "f.ldf");
  const std::string A = (Root / "a.klj").string();
  // "Speichern" without a name asks for one.
  Ui->Files.push_back(A);
  // The running count of dialogs carries the test: 1 after this save, still 1 after the next, 2
  // after opening, 3 after the last save.
  F->SaveJobListCommand();
  EXPECT_EQ(Ui->FileDialogs, 1);
  EXPECT_TRUE(std::filesystem::exists(A));
  F->SaveJobListCommand();
  EXPECT_EQ(Ui->FileDialogs, 1);
  // After "Öffnen" the opened file is overwritten without a dialog.
  F->NewJobList();
  EXPECT_EQ(F->GetRowDocument(1), nullptr);
  Ui->Files.push_back(A);
  F->OpenJobListDialog();
  EXPECT_NE(F->GetRowDocument(1), nullptr);
  F->SaveJobListCommand();
  EXPECT_EQ(Ui->FileDialogs, 2);
  // Opened from the recent files, "Speichern" asks again.
  ASSERT_NE(F->RecentFiles()->Action(0), nullptr);
  EXPECT_EQ(F->RecentFiles()->Items()[0], A);
  F->RecentFiles()->Action(0)->trigger();
  EXPECT_EQ(F->Rows().JobListName, "");
  // The queue is empty by now, so this dialog is cancelled; it is counted all the same.
  F->SaveJobListCommand();
  EXPECT_EQ(Ui->FileDialogs, 3);
}

TEST_F(JobListWindow, AFailedLoadIsShown) {
  F->ApplyCellEdit(1, 1, (Root / "ldf" / "gone.ldf").string());
  EXPECT_EQ(Ui->Messages, std::vector<std::string>{"file_not_found"});
  EXPECT_EQ(F->GetRowDocument(1), nullptr);
}

// A name with letters that Windows-1252 lacks: a full path typed into the
// name column loads the file, the column shows its name as spelled, and a
// failed save into such a folder names the file once, readably.
TEST_F(JobListWindow, ANameOutsideWindows1252IsTypedShownAndToldAsSpelled) {
  const std::filesystem::path Folder = Root / "\u0141\u00f3d\u017a";
  std::filesystem::create_directories(Folder);
  // The first name is plain and only its folder has the unusual letters; the second has them in
  // the name too.
  for (const char* Name : {"PlatteL.LDF", "K\u00fcche \u0141\u00f3d\u017a.LDF"}) {
    SCOPED_TRACE(Name);
    const std::filesystem::path File = Folder / Name;
    std::filesystem::copy_file(MakePanel("vorlage.ldf", 716, 396, 19), File,
                               std::filesystem::copy_options::overwrite_existing);
    // Grid row 1 is row 2, whose document is checked next.
    F->Grid()->item(1, TJobListRows::colName)->setText(QString::fromStdString(File.string()));
    ASSERT_NE(F->GetRowDocument(2), nullptr);
    EXPECT_DOUBLE_EQ(F->GetRowDocument(2)->ItemPanel()->DX(), 716);
    EXPECT_EQ(F->Grid()->item(1, TJobListRows::colName)->text().toStdString(), File.stem().string());
  }
  EXPECT_EQ(Ui->Messages, std::vector<std::string>{});

  // The folder "fehlt" is not created, so the save has to fail.
  const std::string List = (Folder / "fehlt" / "Liste.klj").string();
  Ui->Files.push_back(HostPathAsName(List));
  try {
    F->SaveJobListCommand();
    ADD_FAILURE() << "the save into a missing folder did not fail";
  } catch (const EInOutError& E) {
    const std::string Told = E.Message();
    EXPECT_EQ(Told.rfind("Cannot create file \"" + Utf8ToWin1252(List) + "\". ", 0), 0u) << Told;
    // First and last occurrence being the same place means the name stands there once. The check
    // before it makes sure that it is there at all.
    EXPECT_EQ(Told.find("Liste.klj"), Told.rfind("Liste.klj")) << Told;
  }
}

TEST_F(JobListWindow, ADocumentHandedBackFromTheEditor) {
  TKelmDoc* Doc = Load(2, "e.ldf");
  TKelmDoc* Edited = nullptr;
  TJobDocumentDone Done;
  // The test plays the editor: it keeps the callback and calls it later, when the editing is meant
  // to be finished.
  JobListHooks().EditJobDocument = [&](TKelmDoc* D, TJobDocumentDone Callback) {
    Edited = D;
    Done = std::move(Callback);
  };
  Doc->ItemPanel()->SetSelected(true);
  // As the table picture marks a selected document.
  Doc->ItemPlatte()->SetSelected(true);
  F->EditRowDocument(Doc);
  ASSERT_EQ(Edited, Doc);
  // Both marks have to be cleared before the editor gets the document.
  EXPECT_FALSE(Doc->ItemPanel()->Selected());
  EXPECT_FALSE(Doc->ItemPlatte()->Selected());
  Doc->ItemPanel()->SetDX(650);
  // The grid is checked only after this call, which reports the edit as done.
  Done(nullptr, Doc);
  EXPECT_EQ(GridText(1, 2), "650.000");

  // The preview document goes back to its file.
  TKelmDoc& Preview = F->PreviewDocument();
  const std::string File = MakePanel("preview.ldf", 300, 200, 10);
  Preview.LoadFromFile(File);
  F->EditRowDocument(&Preview);
  Preview.ItemPanel()->SetDX(333);
  Done(nullptr, &Preview);
  // A second document reads the file anew, so 333 instead of the 300 written at first proves that
  // the change reached the disk.
  TKelmDoc Check;
  Check.LoadFromFile(File);
  EXPECT_DOUBLE_EQ(Check.ItemPanel()->DX(), 333);
  F->EditRowDocument(nullptr);  // ignored
}

}  // namespace
}  // namespace kl
