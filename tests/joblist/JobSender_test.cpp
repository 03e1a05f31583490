/*
 * Drives the job sender through the panel and checks what reaches the machine. Switching a table
 * on builds its job from the loaded rows, writes the main program file, transfers the subprograms,
 * then the main program, and activates it. Input bytes ask for another send or report a finished
 * piece, and the fixture's hand-moved clock releases the delayed steps. Tests read the files back
 * from the fixture's folder and compare the recorded link calls, so calls left by an earlier
 * switch are cleared before the step under test. Rows, panel, sender and the global modules are
 * shared through the fixture.
 */
#include "joblist/JobSender.h"
#include <gtest/gtest.h>
#include "geometry/GlobUtil.h"
#include "joblist/FSoftkeyDef.h"
#include "platform/IniFiles.h"
#include "platform/Paths.h"
#include "tests/joblist/JobRowsFixture.h"

namespace kl {
namespace {

using test::JobFixture;
using Lines = std::vector<std::string>;

struct JobSending : JobFixture {
  // Table 1 with rows 1 and 3, table 2 with rows 2 and 4.
  void FourRows() {
    Rows.AddStop(1, 1);
    Rows.AddStop(2, 9);
    Rows.AddStop(1, 2);
    Rows.AddStop(2, 10);
  }
  // Writes the file and returns its path, so Rows.Load(1, Prg(1)) gives a row whose program exists
  // on disk. Path() alone gives a name without a file.
  std::string Prg(Integer N) { return Write("Prg" + IntToStr(N) + ".SPF", "G0 X0\r\nM17\r\n"); }
  std::string Main(Integer N) const { return Path("JOB" + IntToStr(N) + ".MPF"); }
  // Ends with the line break, so the expected main program can be put together as Call(1) +
  // Call(3) + "M30\r\n".
  std::string Call(Integer N) const { return "CALL \"/_N_SPF_DIR/_N_Prg" + IntToStr(N) + "_SPF\"\r\n"; }
};

TEST(JobLines, CallLineAndFolder) {
  // The folder goes, with either kind of separator, and the dot before the extension becomes an
  // underscore: Prg12.SPF gives _N_Prg12_SPF.
  EXPECT_EQ(SubProgramCallLine("D:\\Jobs\\Prg12.SPF"), "CALL \"/_N_SPF_DIR/_N_Prg12_SPF\"");
  EXPECT_EQ(SubProgramCallLine("/tmp/x/Prg3.SPF"), "CALL \"/_N_SPF_DIR/_N_Prg3_SPF\"");
  // The joining separator follows the folder's own style, and none is added when the folder
  // already ends in one.
  EXPECT_EQ(AbsoluteInFolder("JOB1.MPF", "C:\\Temp"), "C:\\Temp\\JOB1.MPF");
  EXPECT_EQ(AbsoluteInFolder("JOB1.MPF", "/tmp/k/"), "/tmp/k/JOB1.MPF");
  // A name with a drive or a leading backslash is already absolute and comes back unchanged.
  EXPECT_EQ(AbsoluteInFolder("D:\\X\\JOB1.MPF", "C:\\Temp"), "D:\\X\\JOB1.MPF");
  EXPECT_EQ(AbsoluteInFolder("\\X\\JOB1.MPF", "C:\\Temp"), "\\X\\JOB1.MPF");
}

TEST_F(JobSending, SwitchingATableOnSendsItsRowsInRowOrder) {
  FourRows();
  Rows.Load(1, Prg(1));
  Rows.Load(3, Prg(3));
  Rows.Load(2, Prg(2));  // table 2: not in table 1's job
  // Set by hand so that the check of output bit 34.0 below sees a bit being cleared, not one that
  // was never set.
  Panel->SetTableSelectBit(1, true);
  Panel->SetTableActiveState(1, true);

  EXPECT_EQ(Read("JOB1.MPF"), Call(1) + Call(3) + "M30\r\n");
  // The order matters: the main program calls the subprograms, so they go first in row order, and
  // activation comes after everything is on the machine.
  EXPECT_EQ(LinkCalls(), (Lines{"TransferSubProgram(" + Path("Prg1.SPF") + ",1)",
                                "TransferSubProgram(" + Path("Prg3.SPF") + ",1)",
                                "TransferMainProgram(" + Main(1) + ",1)", "ActivateProgram(" + Main(1) + ")"}));
  EXPECT_TRUE(Messages.empty());
  EXPECT_FALSE(Sender->Busy());
  EXPECT_FALSE(TransferForm->Visible());
  // The send leaves the job list empty. Tests that send a second time therefore add their own
  // lines first.
  EXPECT_EQ(Sender->JobLines(1).Count(), 0);
  // The program-selected bit goes, the light comes on, the grid edit ends.
  EXPECT_FALSE(Panel->GetPLCBit(34, 0));
  EXPECT_TRUE(Panel->GetLED(1).Lit);
  EXPECT_EQ(Rows.Log, Lines{"EndGridEdit"});
}

TEST_F(JobSending, AMissingSubprogramBecomesRetAndTheOperatorIsTold) {
  FourRows();
  // Only the name is made here, no file is written, so row 3 points to a program that does not
  // exist.
  const std::string missing = Path("Prg3.SPF");
  Rows.Load(1, Prg(1));
  Rows.Load(3, missing);
  // The exception log is written to the program's folder; pointing that at the fixture's folder
  // lets Read find EXCEPT.TXT.
  SetExePath(Dir.string() + "/");
  Panel->SetTableActiveState(1, true);
  // Global state, put back before the checks because a failing ASSERT_EQ below would leave the
  // test early.
  SetExePath("");
  EXPECT_NE(Read("EXCEPT.TXT").find(missing), std::string::npos);

  // The sender creates the absent file with a bare return, so the call to Prg3 stays valid and the
  // file is transferred like the other one.
  EXPECT_EQ(Read("Prg3.SPF"), "RET\r\n");
  EXPECT_EQ(Read("JOB1.MPF"), Call(1) + Call(3) + "M30\r\n");
  EXPECT_EQ(LinkCalls("TransferSub").size(), 2u);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(missing), std::string::npos) << Messages[0];
}

TEST_F(JobSending, AJobLineWithoutExtensionAndOtherLines) {
  FourRows();
  // Writes the file without loading a row, so switching the table on makes an empty job and the
  // lines added below are the whole of the next one.
  Prg(1);
  Panel->SetTableActiveState(1, true);
  LinkCalls();
  Transfers->Calls.clear();
  auto& job = Sender->JobLines(1);
  job.Add("; Kopf");
  // A leading "@" marks a subprogram. Without an extension .SPF is added, for the call line as
  // well as for the transfer. Lines without the mark are copied as they are.
  job.Add("@" + Path("Prg1"));
  job.Add("@");
  job.Add("");
  Sender->SendJob(1);
  // Call(1) brings its own line break, so the bare "@" and the empty line together leave just one
  // blank line before M30.
  EXPECT_EQ(Read("JOB1.MPF"), "; Kopf\r\n" + Call(1) + "\r\nM30\r\n");
  EXPECT_EQ(LinkCalls("TransferSub"), Lines{"TransferSubProgram(" + Path("Prg1.SPF") + ",1)"});
}

TEST_F(JobSending, FailedTransfersStopTheCallsOrTheActivation) {
  FourRows();
  Rows.Load(1, Prg(1));
  Rows.Load(3, Prg(3));
  // The first subprogram fails: no calls, the main program still goes.
  Transfers->Refused = {Path("Prg1.SPF")};
  Panel->SetTableActiveState(1, true);
  // Prg3 is not tried after Prg1 was refused, and the call of neither is written, so only the end
  // of program remains.
  EXPECT_EQ(Read("JOB1.MPF"), "M30\r\n");
  // The literal is split after \xFC because a hex escape takes in all following hex digits, and
  // the "be" of the word would count as such.
  EXPECT_EQ(Messages, Lines{Path("Prg1.SPF") + " konnte nicht \xFC" "bertragen werden"});
  EXPECT_EQ(LinkCalls(), (Lines{"TransferSubProgram(" + Path("Prg1.SPF") + ",1)",
                                "TransferMainProgram(" + Main(1) + ",1)", "ActivateProgram(" + Main(1) + ")"}));

  // The main program fails: no activation.
  Panel->SetTableActiveState(1, false);
  // Switching off sends a job of its own, JOB0.MPF, so what it left behind is dropped before the
  // next refusal is tried.
  Messages.clear();
  Transfers->Calls.clear();
  Transfers->Refused = {Main(1)};
  Panel->SetTableActiveState(1, true);
  EXPECT_EQ(Messages, Lines{"JOB1.MPF konnte nicht \xFC" "bertragen werden"});
  EXPECT_EQ(LinkCalls("Activate").size(), 0u);

  // The activation fails.
  Panel->SetTableActiveState(1, false);
  Messages.clear();
  // The prefix refuses the activation alone; the transfer of the same path still succeeds.
  Transfers->Refused = {"activate " + Main(1)};
  Panel->SetTableActiveState(1, true);
  EXPECT_EQ(Messages, Lines{"JOB1.MPF konnte nicht aktiviert werden"});
}

TEST_F(JobSending, AnUnwritableMainProgramRaisesAndEndsTheSend) {
  FourRows();
  Rows.Load(1, Prg(1));
  // The folder "nofolder" does not exist, so the main program file cannot be created.
  SoftkeyFormList().SetProgramName(1, "nofolder/JOB1");
  EXPECT_THROW(Panel->SetTableActiveState(1, true), Exception);
  // The busy mark and the transfer window must go even when an exception ends the send. A sender
  // left busy would only put off later sends.
  EXPECT_FALSE(Sender->Busy());
  EXPECT_FALSE(TransferForm->Visible());
  // Prg1 was ready to go, yet nothing was sent: the failure comes before the first subprogram
  // transfer.
  EXPECT_TRUE(LinkCalls().empty());
}

TEST_F(JobSending, BothTablesShareTheMachine) {
  FourRows();
  Rows.Load(1, Prg(1));
  Rows.Load(2, Prg(2));
  Rows.Load(4, Prg(4));
  Panel->SetTableActiveState(1, true);
  Transfers->Calls.clear();

  // The second table on: the combined job, nothing sent.
  Panel->SetTableActiveState(2, true);
  EXPECT_TRUE(LinkCalls().empty());
  // Rows 1, 2 and 4 are loaded and row 3 is empty, so the combined job has three lines in row
  // order and its last one is row 4's.
  EXPECT_EQ(Sender->JobLines(0).Count(), 3);
  EXPECT_EQ(Sender->JobLines(0)[0], "@" + Path("Prg1.SPF"));
  EXPECT_EQ(Sender->JobLines(0)[2], "@" + Path("Prg4.SPF"));

  // One off: the other table's job.
  Panel->SetTableActiveState(1, false);
  EXPECT_EQ(Read("JOB2.MPF"), Call(2) + Call(4) + "M30\r\n");
  EXPECT_EQ(LinkCalls("TransferMain"), Lines{"TransferMainProgram(" + Main(2) + ",1)"});

  // The last off: the combined job is gone with the first, "M30" alone.
  Transfers->Calls.clear();
  Panel->SetTableActiveState(2, false);
  EXPECT_EQ(Read("JOB0.MPF"), "M30\r\n");
  EXPECT_EQ(LinkCalls(), (Lines{"TransferMainProgram(" + Main(0) + ",1)", "ActivateProgram(" + Main(0) + ")"}));
  EXPECT_FALSE(Panel->GetLED(2).Lit);
}

TEST_F(JobSending, AJobRequestSendsTheTableAgain100msLater) {
  FourRows();
  Prg(1);
  Panel->SetTableActiveState(1, true);
  Transfers->Calls.clear();
  // The switch above has already emptied the list, so the line to be sent again is added by hand.
  Sender->JobLines(1).Add("@" + Path("Prg1.SPF"));
  // Byte 134 carries table 1's signals and byte 135 table 2's. The value 1 is bit 0, the job
  // request.
  Input(134, 1);
  // SendTrigger holds a value from 0 up while a send is waiting, and -1 when none is.
  EXPECT_GE(Sender->SendTrigger(1), 0);
  EXPECT_TRUE(Panel->Blinking(1));
  Advance(99);
  EXPECT_TRUE(LinkCalls().empty());
  Advance(1);
  EXPECT_EQ(LinkCalls(), (Lines{"TransferSubProgram(" + Path("Prg1.SPF") + ",1)",
                                "TransferMainProgram(" + Main(1) + ",1)", "ActivateProgram(" + Main(1) + ")"}));
  EXPECT_EQ(Sender->SendTrigger(1), -1);
  // The falling bit sends nothing.
  Input(134, 0);
  Advance(1000);
  EXPECT_EQ(LinkCalls().size(), 3u);
}

TEST_F(JobSending, RequestsWhileBusyGiveOneSendPerTable) {
  FourRows();
  Prg(1);
  Prg(2);
  Panel->SetTableActiveState(1, true);
  Panel->SetTableActiveState(2, true);  // the combined job: nothing sent
  Transfers->Calls.clear();
  Sender->JobLines(1).Add("@" + Path("Prg1.SPF"));
  Sender->JobLines(2).Add("@" + Path("Prg2.SPF"));
  bool inside = false;
  // Runs inside a transfer of the outer SendJob(1), when the sender is busy. Table 2 is asked for
  // four times and table 1 once, yet each may get only one later send.
  Transfers->During = [&] {
    inside = true;
    EXPECT_TRUE(Sender->Busy());
    Sender->SendJob(2);
    Input(135, 1);  // a request of table 2 while busy
    Sender->SendJob(2);
    Sender->SendJob(1);  // table 1's retry leaves table 2's pending send
    Sender->SendJob(2);
    Sender->SendJob(0);  // the combined job is never retried
  };
  Sender->SendJob(1);
  ASSERT_TRUE(inside);
  EXPECT_GE(Sender->SendTrigger(1), 0);
  EXPECT_GE(Sender->SendTrigger(2), 0);
  Transfers->Calls.clear();
  // A send put off by a busy sender waits 500 ms. The request on byte 135 must not shorten this to
  // its usual 100 ms.
  Advance(499);
  EXPECT_TRUE(LinkCalls().empty());
  Advance(1);
  // One main program for each table and none for the combined job, which would have made a third.
  EXPECT_EQ(LinkCalls("TransferMain").size(), 2u);
  EXPECT_EQ(Transfers->Count("TransferMainProgram(" + Main(1)), 1u);
  EXPECT_EQ(Transfers->Count("TransferMainProgram(" + Main(2)), 1u);
  EXPECT_EQ(Transfers->Count("TransferSubProgram(" + Path("Prg2.SPF")), 1u);
  Advance(2000);
  EXPECT_EQ(LinkCalls("TransferMain").size(), 2u);
}

TEST_F(JobSending, APendingSendOfAnInactiveTableSendsNothing) {
  FourRows();
  Panel->SetTableActiveState(1, true);
  Input(134, 1);
  // Switched off inside the 100 ms wait, so the table's state has to be looked at when the wait
  // ends, not when the request comes in.
  Panel->SetTableActiveState(1, false);
  Transfers->Calls.clear();
  Advance(200);
  EXPECT_TRUE(LinkCalls().empty());
}

TEST_F(JobSending, PieceDoneCountsDownAndSwitchesTheTableOff) {
  FourRows();
  Rows.Load(1, Prg(1));
  Rows.Load(3, Prg(3));
  // Stops counts from 0 and rows from 1: Stops[0] is row 1 and Stops[2] is row 3, both on table 1.
  Rows.Stops[0]->Anzahl = 2;
  Rows.Stops[2]->Anzahl = 1;
  Rows.Stops[1]->Anzahl = 5;  // table 2: not counted
  Panel->SetTableActiveState(1, true);
  Rows.Log.clear();

  // The value 4 is bit 2, piece done. Row 1 goes from 2 to 1 and row 3 from 1 to 0; one row
  // reaching zero is enough to switch the table off 100 ms later.
  Input(134, 4);
  EXPECT_EQ(Rows.Log, (Lines{"Anzahl(1,1)", "Anzahl(3,0)"}));
  EXPECT_EQ(Rows.Stops[1]->Anzahl, 5);
  Advance(99);
  EXPECT_TRUE(Panel->TableActive(1));
  Advance(1);
  EXPECT_FALSE(Panel->TableActive(1));
  // Switched off: the light is out and "M30" alone is sent.
  EXPECT_FALSE(Panel->GetLED(1).Lit);
  EXPECT_EQ(Read("JOB0.MPF"), "M30\r\n");

  // A falling bit or an inactive table counts nothing.
  Input(134, 0);
  // The bit has to fall first, since an unchanged byte raises no event. The table is off by now,
  // so row 1 keeps its 1.
  Input(134, 4);
  EXPECT_EQ(Rows.Stops[0]->Anzahl, 1);
}

TEST_F(JobSending, CountsThatStayAboveZeroKeepTheTableOn) {
  FourRows();
  Rows.Stops[0]->Anzahl = 3;
  Rows.Stops[2]->Anzahl = 0;  // an empty count is neither counted nor finished
  Panel->SetTableActiveState(1, true);
  Input(134, 4);
  Advance(500);
  EXPECT_TRUE(Panel->TableActive(1));
  EXPECT_EQ(Rows.Stops[0]->Anzahl, 2);
}

// Records the calls in a vector it does not own, which must outlive them. SetActive only logs and
// leaves Active alone, so a test changes the module's state by writing that field.
class FakeBarcode : public TDummyBarcodeModul {
public:
  std::vector<std::string>* Log;
  bool Active = true;
  explicit FakeBarcode(std::vector<std::string>* L) : Log(L) {}
  bool GetActive() override { return Active; }
  bool IsAvailable() override { return true; }
  void SetActive(bool V) override { Log->push_back(std::string("SetActive(") + (V ? "1" : "0") + ")"); }
  void ReleaseTable(Integer T) override { Log->push_back("ReleaseTable(" + IntToStr(T) + ")"); }
};

TEST_F(JobSending, LaserModeBitSendsCupLinesAndFinishesWithoutCounting) {
  std::vector<std::string> barcode;
  BarcodeModul = std::make_shared<FakeBarcode>(&barcode);
  FourRows();
  TStringList cups;
  cups.Add("1.1=100 200");
  cups.Add("1.2=300 200");
  Rows.Load(1, Prg(1)).SetSaugerPosProg(cups);
  Rows.Stops[0]->Anzahl = 4;
  // Has to be set before the table goes on, because the kind of job is chosen at that moment.
  Input(100, 8);  // laser-mode bit
  // Switching on rebuilds the list, so this line must not turn up in the file.
  Sender->JobLines(1).Add("stale");
  Panel->SetTableActiveState(1, true);
  EXPECT_EQ(Read("JOB1.MPF"), "1.1=100 200\r\n1.2=300 200\r\nM30\r\n");
  EXPECT_TRUE(LinkCalls("TransferSub").empty());
  barcode.clear();

  Input(134, 4);
  // The count stays at 4, yet the table goes off after the usual 100 ms: in this mode one
  // piece-done signal ends the job.
  EXPECT_EQ(Rows.Stops[0]->Anzahl, 4);
  Advance(100);
  EXPECT_FALSE(Panel->TableActive(1));
  // Only the table switch's own call: no table reported done.
  EXPECT_EQ(barcode, Lines{"SetActive(1)"});
}

TEST_F(JobSending, FinishedTablesAreReportedToTheBarcodeModule) {
  std::vector<std::string> barcode;
  auto module = std::make_shared<FakeBarcode>(&barcode);
  BarcodeModul = module;
  FourRows();
  Rows.Stops[1]->Anzahl = 1;
  Panel->SetTableActiveState(2, true);
  barcode.clear();
  Input(135, 4);
  Advance(100);
  EXPECT_EQ(barcode, (Lines{"SetActive(1)", "ReleaseTable(2)"}));

  // Single-program mode: table 1 counts every row and reports both tables.
  barcode.clear();
  Rows.Stops[0]->Anzahl = 1;
  Panel->SetTableActiveState(1, true);
  Panel->SetSingleProgramBit(true);
  Input(134, 4);
  Advance(100);
  EXPECT_FALSE(Panel->GetSingleProgramBit());
  // The two SetActive calls come from switching the table on and off; the reports follow the
  // switch-off.
  EXPECT_EQ(barcode, (Lines{"SetActive(1)", "SetActive(1)", "ReleaseTable(1)", "ReleaseTable(2)"}));

  // Not told when the module is off.
  barcode.clear();
  module->Active = false;
  Rows.Stops[1]->Anzahl = 1;
  Panel->SetTableActiveState(2, true);
  // Called directly, with no input bit and no wait.
  Sender->Aktive2FalseTrigger();
  EXPECT_EQ(barcode, (Lines{"SetActive(0)", "SetActive(0)"}));
}

TEST_F(JobSending, SingleProgramBitSendsEveryRowUnderTheFirstName) {
  FourRows();
  Rows.Load(1, Prg(1));
  Rows.Load(2, Prg(2));
  Panel->SetSingleProgramBit(true);
  Panel->SetTableActiveState(1, true);
  // Row 2 belongs to table 2 but goes into table 1's main program, right after row 1.
  EXPECT_EQ(Read("JOB1.MPF"), Call(1) + Call(2) + "M30\r\n");
  Transfers->Calls.clear();
  // Table 2 and the combined job send nothing in this mode.
  Sender->JobLines(2).Add("x");
  Sender->PrepareJob(2);
  EXPECT_EQ(Sender->JobLines(2).Count(), 0);
  Sender->SendJob(0);
  EXPECT_TRUE(LinkCalls().empty());
}

TEST_F(JobSending, ResetOutputsClearsTheTablesBitsAndTheSingleProgramMode) {
  FourRows();
  Panel->SetSoftKeyBit(1, true);
  Panel->SetSoftKeyBit(2, true);
  Panel->SetSoftKeyBit(9, true);
  Panel->SetTableActiveState(2, true);
  Panel->SetSingleProgramBit(true);
  // Resetting table 1 clears the bits of its keys 1 and 2, which are outputs 32.0 and 32.1, and
  // also switches table 2 off.
  Sender->ResetTableOutputs(1);
  EXPECT_FALSE(Panel->GetSingleProgramBit());
  EXPECT_FALSE(Panel->TableActive(2));
  EXPECT_FALSE(Panel->GetPLCBit(32, 0));
  EXPECT_FALSE(Panel->GetPLCBit(32, 1));
  // Table 2's stop bit went with table 2's switch.
  EXPECT_FALSE(Panel->GetPLCBit(36, 0));

  Panel->SetSoftKeyBit(9, true);
  Sender->ResetTableOutputs(1);
  // With table 2 already off, its stop bit for key 9, output 36.0, is left alone by table 1's
  // reset.
  EXPECT_TRUE(Panel->GetPLCBit(36, 0));
}

TEST_F(JobSending, GenerationCopiesTheProgramAndLocksKeys) {
  FourRows();
  auto& doc = Rows.Load(2, Prg(2));
  doc.SetGenerating(false);
  // The end of generation copies the row's program to a file numbered after the row, here
  // OptProg2.SPF for row 2.
  Sender->GenerationNotify(&doc, false);
  EXPECT_EQ(Read("OptProg2.SPF"), "G0 X0\r\nM17\r\n");

  Panel->SetTableActiveState(1, true);
  doc.SetGenerating(true);
  // While a document is being generated the keys are locked, except for key 2, which stays usable
  // because table 1 is on.
  Sender->GenerationNotify(&doc, true);
  EXPECT_FALSE(Panel->GetSoftKey(0, 1)->Enabled);
  EXPECT_FALSE(Panel->GetSoftKey(0, 8)->Enabled);
  EXPECT_TRUE(Panel->GetSoftKey(0, 2)->Enabled);  // table 1 is on
  EXPECT_FALSE(Panel->GetSoftKey(0, 3)->Enabled);
  EXPECT_FALSE(Panel->GetSoftKey(1, 1)->Enabled);
  EXPECT_FALSE(Sender->AktConfigEnabled());

  doc.SetGenerating(false);
  SoftkeyFormList().AktConfig().SetFlag(LaserConfigFlag, true);
  Sender->GenerationNotify(&doc, false);
  for (Integer k : {1, 2, 3, 8}) EXPECT_TRUE(Panel->GetSoftKey(0, k)->Enabled) << k;
  EXPECT_TRUE(Panel->GetSoftKey(1, 1)->Enabled);
  EXPECT_TRUE(Sender->AktConfigEnabled());
  SoftkeyFormList().AktConfig().SetFlag(LaserConfigFlag, false);
}

TEST_F(JobSending, MainProgramNamesComeFromTheSettings) {
  // The settings are global, so they are moved aside here and moved back at the end.
  auto saved = std::move(Ini);
  const std::string file = Write("KELMORA.INI", "[JobList]\r\nMainProgram1=AUFTRAG1\r\n");
  Ini = std::make_unique<TMyIniFile>(file);
  // The names are read when the form list is made, so the list is built anew after the settings
  // are exchanged. Names not in the file keep their defaults.
  DoneSoftkeyFormList();
  InitSoftkeyFormList();
  EXPECT_EQ(SoftkeyFormList().GetProgramName(0), "JOB0");
  EXPECT_EQ(SoftkeyFormList().GetProgramName(1), "AUFTRAG1");
  EXPECT_EQ(SoftkeyFormList().GetProgramName(2), "JOB2");
  Ini.reset();
  // Without settings the default comes back and replaces AUFTRAG1.
  ReadMainProgramNames(SoftkeyFormList());
  EXPECT_EQ(SoftkeyFormList().GetProgramName(1), "JOB1");
  Ini = std::move(saved);
}

}  // namespace
}  // namespace kl
