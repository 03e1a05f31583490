/*
 * Runs the job base form against a link and a clock held by the test. Numbered machine messages,
 * PLC bytes and link notifications go in, and the cases read back what the labels and fields show;
 * configuration flags decide whether some of it appears. A derived fixture points the language
 * directory at a temporary folder, so that status texts can be read from files written by the
 * case. The length unit, the language directory and the status texts are shared beyond one form,
 * so the fixtures hold guards or saved copies of them.
 */
#include "joblist/FJobBase.h"
#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include "editor/FormelField.h"
#include "editor/QtStrings.h"
#include "geometry/Global.h"
#include "geometry/LengUnits.h"
#include "joblist/PLCData.h"
#include "tests/editor/EditorTest.h"
#include "tests/joblist/JoblistTest.h"
#include "tests/support/Mutator.h"
#include "tests/support/TestFiles.h"

namespace kl {
namespace {

std::string Text(const QLabel* L) { return FromQ(L->text()); }
std::string Text(const QLineEdit* L) { return FromQ(L->text()); }

struct JobBase : test::QtFixture, test::LinkFixture {
  // Constructed before F and destroyed after it, so the guard spans the whole life of the form.
  test::UnitGuard Units{0};
  std::unique_ptr<TJobBaseForm> F{CreateSoftKeyForm<TJobBaseForm>(nullptr, Clock.Func())};
  ~JobBase() override { F.reset(); }
};

TEST_F(JobBase, CreationHidesBothPanels) {
  // isVisibleTo tells whether the panel would be seen if the form were shown, so the form itself
  // never has to appear on screen.
  EXPECT_FALSE(F->PnlActualValues()->isVisibleTo(F.get()));
  EXPECT_FALSE(F->PnlAdditionalInfo()->isVisibleTo(F.get()));
  F->MShowActualValues()->trigger();
  EXPECT_TRUE(F->PnlActualValues()->isVisibleTo(F.get()));
  EXPECT_TRUE(F->MShowActualValues()->isChecked());
  EXPECT_EQ(F->UnitLabels().size(), 6u);
}

TEST_F(JobBase, ProgramNames) {
  struct Row {
    std::string In, Out;
  };
  // The first three characters are dropped, then the fourth character from the end becomes a point
  // if there is one. ABCDEF leaves DEF, too short for a point; ABCDEFG leaves DEFG and becomes
  // .EFG; _N_MAIN_MPF leaves MAIN_MPF and becomes MAIN.MPF.
  for (const Row& r : std::vector<Row>{{"", ""}, {"AB", ""}, {"ABC", ""}, {"ABCDEF", "DEF"},
                                       {"ABCDEFG", ".EFG"}, {"_N_MAIN_MPF", "MAIN.MPF"}}) {
    F->MachineMessage(24, r.In);
    EXPECT_EQ(Text(F->FldActProgram()), r.Out) << r.In;
  }
  F->MachineMessage(24, "  _N_SUB_SPF  ");  // trimmed first
  EXPECT_EQ(Text(F->FldActProgram()), "SUB.SPF");
}

TEST_F(JobBase, ToolTextOnNarrowAndWideFields) {
  F->FldActTNumber()->setFixedWidth(200);
  // Message 3 carries half of the diameter on display: 5 is shown as 10mm, 2.25 as 4.5mm. T and D
  // stay 0 until messages 2 and 33 bring a number.
  F->MachineMessage(3, "5");
  // The literal is split because a hex escape takes every hex digit that follows; unsplit, the 10
  // would become part of the escape.
  EXPECT_EQ(F->FldActTNumber()->text(), QString::fromUtf8("T0 D0 \xC3\xB8" "10mm"));
  F->MachineMessage(2, "7");
  F->MachineMessage(33, "2");
  F->MachineMessage(3, "2.25");
  EXPECT_EQ(F->FldActTNumber()->text(), QString::fromUtf8("T7 D2 \xC3\xB8" "4.5mm"));
  F->MachineMessage(33, "9");  // ignored
  F->MachineMessage(2, "x");   // no number: kept
  F->MachineMessage(3, "?");
  EXPECT_EQ(F->EdgeNumber(), 2);
  EXPECT_EQ(F->ToolNumber(), 7);
  EXPECT_EQ(F->FldActTNumber()->text(), QString::fromUtf8("T7 D2 \xC3\xB8" "4.5mm"));
  // At 80 pixels the diameter is left out. The check comes after one more message, which writes
  // the text anew for this width.
  F->FldActTNumber()->setFixedWidth(80);
  F->MachineMessage(2, "8");
  EXPECT_EQ(Text(F->FldActTNumber()), "T8 D2");
}

TEST_F(JobBase, LengthsFollowTheUnit) {
  F->MachineMessage(6, "254");
  F->MachineMessage(9, "90");
  F->MachineMessage(27, " 25.4 ");
  EXPECT_EQ(Text(F->FldActPos(0)), "254.00");
  // Switching the shared unit must reach the open form without a new message. The 254 mm received
  // above become 254 / 25.4 = 10 inches, now with three decimals, and the 25.4 of message 27
  // becomes 1.
  MainLengUnit().SetUnitId(1);
  EXPECT_DOUBLE_EQ(static_cast<double>(F->FldActPos(0)->Value()), 10.0);
  EXPECT_EQ(Text(F->FldActPos(0)), "10.000");
  EXPECT_EQ(F->FldActPos(0)->PictureMask(), "####.###");
  EXPECT_DOUBLE_EQ(static_cast<double>(F->FldActPos(3)->Value()), 90.0);  // C as it is
  EXPECT_DOUBLE_EQ(static_cast<double>(F->FldMKSPos(0)->Value()), 1.0);
  EXPECT_EQ(Text(F->LbFeedDim()), "in/min");
  for (auto* l : F->UnitLabels()) EXPECT_EQ(Text(l), "in");
  // A double click on a unit label switches back.
  F->UnitLabels()[4]->OnDblClick();
  EXPECT_EQ(MainLengUnit().UnitId(), 0);
  EXPECT_EQ(Text(F->FldActPos(0)), "254.00");
}

TEST_F(JobBase, LocaleSeparatorIsReadAsPoint) {
  // The guard lasts for the whole case, so both 12,5 and the later 98,5 are read with the comma as
  // decimal separator.
  SeparatorsGuard comma(',', ';');
  F->MachineMessage(4, "12,5");
  EXPECT_DOUBLE_EQ(static_cast<double>(F->FldActFeedRate()->Value()), 12.5);
  F->MachineMessage(10, "3000");
  EXPECT_EQ(Text(F->FldActSpeed()), "3000");
  F->MachineMessage(32, "x");  // no number: 0
  EXPECT_EQ(Text(F->LbROV()), "0%");
  F->MachineMessage(32, "98,5");  // halves to even
  EXPECT_EQ(Text(F->LbROV()), "98%");
}

TEST_F(JobBase, ProgramLines) {
  F->MachineMessage(25, "N10 G0");
  EXPECT_EQ(Text(F->FldProgLine(1)), "N10 G0");
  EXPECT_EQ(Text(F->FldProgLine(2)), "");
  // Carriage returns separate the program lines. The blank before the a is kept, whereas the
  // program name of message 24 is trimmed.
  F->MachineMessage(25, " a\rb\rc\rd");
  EXPECT_EQ(Text(F->FldProgLine(1)), " a");
  EXPECT_EQ(Text(F->FldProgLine(3)), "c");
}

// The members copy the language directory and the texts before the constructor body redirects the
// directory. The destructor body puts both back while the form of the base fixture still exists,
// and then deletes the folder.
struct StatusFiles : JobBase {
  std::filesystem::path Dir = MakeTempDir("mmc");
  std::string SavedLangDir = LangDir;
  TJobStatusTexts Saved = JobStatusTexts();
  StatusFiles() { LangDir = Dir.string(); }
  ~StatusFiles() override {
    LangDir = SavedLangDir;
    JobStatusTexts() = Saved;
    std::filesystem::remove_all(Dir);
  }
};

TEST_F(StatusFiles, TextsComeFromTheLanguagesFile) {
  WriteBytes(Dir / "MMC_ENG.TXT",
             "[StopCondition]\r\nCount=2\r\n0=none\r\n1=feed stop\r\n2=read-in\r\n"
             "[ChannelStatus]\r\nCount=9\r\n0=active\r\n2=reset\r\n"
             "[OperationMode]\r\nCount=1\r\n0=JOG\r\n1=AUTO\r\n");
  // The file announces entries up to 9 but has no key 1 in this section, so the text set here must
  // survive the reading.
  JobStatusTexts().ChannelStatus[1] = "kept";
  // The language code picks the file: ENG leads to MMC_ENG.TXT in the redirected language
  // directory.
  F->MachineMessage(-6, "ENG");
  EXPECT_EQ(JobStatusTexts().StopCondition[2], "read-in");  // 0..Count
  EXPECT_EQ(JobStatusTexts().ChannelStatus[1], "kept");
  EXPECT_EQ(JobStatusTexts().OperationMode[1], "AUTO");
  F->MachineMessage(12, "1");
  EXPECT_EQ(Text(F->LbStopCond()), "feed stop");
  // A value that is no number counts as 0 and shows the first text.
  F->MachineMessage(12, "x");
  EXPECT_EQ(Text(F->LbStopCond()), "none");
  // The table has 34 entries, 0 to 33, so 34 is the first index past its end and must give an
  // empty text.
  F->MachineMessage(12, "34");
  EXPECT_EQ(Text(F->LbStopCond()), "");
  F->MachineMessage(13, "2");
  EXPECT_EQ(Text(F->LbChanStatus()), "reset");
  F->MachineMessage(23, "1");
  EXPECT_EQ(Text(F->LbBetriebsart()), "AUTO");

  // A language without a file keeps every text.
  F->MachineMessage(-6, "XYZ");
  EXPECT_EQ(JobStatusTexts().StopCondition[1], "feed stop");
  EXPECT_EQ(JobStatusTexts().OperationMode[0], "JOG");
}

TEST_F(StatusFiles, DamagedFilesLeaveTheTablesWhole) {
  const std::string good =
      "[StopCondition]\r\nCount=33\r\n0=a\r\n1=b\r\n[ProgramStatus]\r\nCount=5\r\n0=x\r\n5=y\r\n";
  test::TMutator m(39);
  // Each round overwrites the file with another mutation and reads it into the same tables, so
  // texts of earlier rounds may remain. What has to hold is the size: 34 entries for 0 to 33 and 6
  // for 0 to 5, whatever the damaged Count says.
  for (int i = 0; i < 200; ++i) {
    WriteBytes(Dir / "MMC_M.TXT", m.MutateText(good));
    EXPECT_NO_THROW(ReadStatusTexts((Dir / "MMC_M.TXT").string(), JobStatusTexts()));
    EXPECT_EQ(JobStatusTexts().StopCondition.size(), 34u);
    EXPECT_EQ(JobStatusTexts().ProgramStatus.size(), 6u);
  }
}

TEST_F(JobBase, VacuumWarningNeedsFlagAndBit) {
  F->AktConfig().SetFlag(102, false);
  F->GetPLCByte(125).SetValue(0x04);  // circuit 3 off
  // isHidden looks at the label's own state; isVisible would be false here in any case, because
  // the form is not shown.
  EXPECT_FALSE(!F->LbWarning()->isHidden());
  F->AktConfig().SetFlag(102, true);
  // 0x0C is 0x08 plus 0x04. The step down to 0x08 clears the warning again, so 0x04 is the bit
  // that raises it.
  F->GetPLCByte(125).SetValue(0x0C);
  EXPECT_TRUE(!F->LbWarning()->isHidden());
  F->GetPLCByte(125).SetValue(0x08);
  EXPECT_FALSE(!F->LbWarning()->isHidden());
  F->AktConfig().SetFlag(102, false);
}

TEST_F(JobBase, CAxisShowsOnlyWithItsFlag) {
  // Both panels are opened first, since isVisibleTo also counts hidden parents: a field inside a
  // closed panel would seem hidden whatever the flag says.
  F->ShowActualValues(true);
  F->ShowAdditionalInfo(true);
  F->AktConfig().SetFlag(280, false);
  // The form is notified after the flag has changed, so that it lays out the C fields by the new
  // value.
  F->LinkNotify(210);
  EXPECT_FALSE(F->FldActPos(3)->isVisibleTo(F.get()));
  EXPECT_FALSE(F->LbPosC()->isVisibleTo(F.get()));
  EXPECT_FALSE(F->FldDistToGo(3)->isVisibleTo(F.get()));
  F->AktConfig().SetFlag(280, true);
  F->LinkNotify(210);
  EXPECT_TRUE(F->FldMKSPos(3)->isVisibleTo(F.get()));
  EXPECT_TRUE(F->LbC()->isVisibleTo(F.get()));
  F->AktConfig().SetFlag(280, false);
}

TEST_F(JobBase, SingleBlockLabelAndItsCommand) {
  F->GetPLCByte(100).SetValue(0x20);
  EXPECT_EQ(Text(F->LbSBL()), "SBL");
  F->GetPLCByte(100).SetValue(0);
  EXPECT_EQ(Text(F->LbSBL()), "");
  // The link refuses the one command, so it is sent once and then stays pending. Its arguments 100
  // and 5 match the byte and the bit the label follows, 0x20 being bit 5.
  Link->CommandAnswers = {false};
  F->LbSBL()->OnDblClick();
  EXPECT_EQ(Link->Count("SendCommand(100,0,5,1)"), 1u);
  EXPECT_EQ(F->PendingCommandCount(), 1);
}

}  // namespace
}  // namespace kl
