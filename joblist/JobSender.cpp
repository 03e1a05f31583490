/*
 * Builds a job's line list from the window's rows, turns it into a main program that calls one
 * subprogram per panel, and transfers and activates that program. Job 0 serves both tables
 * together, jobs 1 and 2 one table each. A table switching on or off refills the lists through
 * PrepareJob, while job requests and busy retries reach SendJob through a pool timer. Finished
 * pieces count down the rows and switch the table off through a second timer. Sending empties a
 * list, so it must be filled again before the next send.
 */
#include "joblist/JobSender.h"
#include <filesystem>
#include "document/KelmDocs.h"
#include "editor/MsgDlg.h"
#include "geometry/Global.h"
#include "geometry/GlobUtil.h"
#include "geometry/KL_Modules.h"
#include "joblist/FSoftkeyDef.h"
#include "joblist/JobLaser.h"
#include "joblist/JobRows.h"
#include "joblist/SoftKeyPanel.h"
#include "machine/FTransfer.h"
#include "machine/Maschine.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"

namespace kl {

namespace {
constexpr Cardinal RequestDelay = 100;
constexpr Cardinal BusyRetryDelay = 500;
constexpr Cardinal FinishedDelay = 100;

// Keys of the window's soft keys that a running generation locks.
constexpr Integer KeyEditor = 1;
constexpr Integer KeyEinrichten = 8;

void WriteSingleLine(const std::string& FileName, const std::string& Line) {
  TStringList lines;
  lines.Add(Line);
  lines.SaveToFile(ResolvePath(FileName));
}

std::string TableKey(const char* Handler, Integer Table) { return std::string(Handler) + IntToStr(Table); }

// Busy for the span of one send, and the transfer window with it, on every
// way out.
class TSendScope {
public:
  explicit TSendScope(bool& Busy) : FBusy(Busy) { FBusy = true; }
  ~TSendScope() {
    if (FShown && TransferForm) TransferForm->Hide();
    FBusy = false;
  }
  void ShowTransfer() {
    if (!TransferForm) return;
    TransferForm->Show();
    FShown = true;
  }

private:
  bool& FBusy;
  bool FShown = false;
};
}  // namespace

std::string SubProgramCallLine(const std::string& FileName) {
  // Drops folder and extension: C:\Temp\P12.SPF gives the name P12 and the line CALL
  // "/_N_SPF_DIR/_N_P12_SPF".
  const std::string name = ChangeFileExt(ExtractFileName(FileName), "");
  return "CALL \"/_N_SPF_DIR/_N_" + name + "_SPF\"";
}

std::string AbsoluteInFolder(const std::string& Name, const std::string& Folder) {
  const bool hasDrive = Name.size() >= 2 && Name[1] == ':';
  const bool rooted = !Name.empty() && (Name[0] == '\\' || Name[0] == '/');
  if (hasDrive || rooted) return Name;
  return IncludeTrailingPathDelimiter(Folder) + Name;
}

TJobSender::TJobSender(TSoftKeyPanel& Panel, IJobRows& Rows, TTimerPool& Pool)
    : FPanel(Panel), FRows(Rows), FPool(Pool) {}

TJobSender::~TJobSender() {
  // The timer callbacks capture this, so pending ones must leave the pool before the object goes;
  // -1 marks a slot without a timer. The pool has to outlive the sender.
  for (Integer h : FSendTrigger)
    if (h >= 0) FPool.Remove(h);
  for (Integer h : FFalseTrigger)
    if (h >= 0) FPool.Remove(h);
}

TStringList& TJobSender::JobLines(Integer Index) {
  if (Index < 0 || Index > 2) throw ERangeError("job " + IntToStr(Index) + " does not exist");
  return FJobLines[Index];
}

Integer TJobSender::SendTrigger(Integer Table) const {
  if (Table < 1 || Table > 2) throw ERangeError("table " + IntToStr(Table) + " does not exist");
  return FSendTrigger[Table - 1];
}

std::string TJobSender::ProgramCopyName(Integer Table) {
  return IncludeTrailingPathDelimiter(TempDir) + "OptProg" + IntToStr(Table) + ".SPF";
}

bool TJobSender::LaserBit() const { return FPanel.GetModeBit(3); }

// ---------------------------------------------------------------------------
// Job lines and sending

void TJobSender::PrepareJob(Integer Index) {
  TStringList& lines = JobLines(Index);
  lines.Clear();
  const Integer rows = FRows.GetRowCount();
  // The combined job is only filled here, not sent. Its order is fixed: the machine's stop lines
  // for 0, then table 1's programs and stop lines, then table 2's; without a machine only the
  // programs remain.
  if (Index == 0) {
    TMachine* machine = CurrentMachine();
    for (Integer t = 0; t <= 2; ++t) {
      if (t > 0)
        for (Integer row = 1; row <= rows; ++row)
          if (RowTable(FRows, row) == t)
            if (TKelmDoc* doc = FRows.GetRowDocument(row)) lines.Add("@" + doc->LastNcTextName());
      if (machine) machine->AddStopLines(lines, t);
    }
    return;
  }
  // With the single-program bit set, job 1 takes the documents of every row whatever their table,
  // and job 2 stays empty and unsent.
  const bool single = FPanel.GetSingleProgramBit();
  if (single && Index == 2) return;
  const bool laser = LaserBit();
  for (Integer row = 1; row <= rows; ++row) {
    TKelmDoc* doc = FRows.GetRowDocument(row);
    if (!doc || (!single && RowTable(FRows, row) != Index)) continue;
    // Laser mode adds the document's own lines to the job; otherwise the @ mark makes
    // WriteMainProgram transfer the named file and put a call in the line's place.
    if (laser)
      lines.AddStrings(doc->SaugerPosProg());
    else
      lines.Add("@" + doc->LastNcTextName());
  }
  SendJob(Index);
}

void TJobSender::ArmSend(Integer Table, Cardinal Interval) {
  // One pending send per table: a new request replaces the table's own,
  // never the other table's.
  FSendTrigger[Table - 1] = FPool.AddOneTime(
      [this](Integer Handle, Cardinal, Cardinal) { SendJobTrigger(Handle); }, Interval,
      TableKey("SendJobTrigger", Table));
}

void TJobSender::SendJob(Integer Index) {
  JobLines(Index);  // range check
  // A send during another one is put off by BusyRetryDelay for tables 1 and 2; for the combined
  // job it is dropped.
  if (FBusy) {
    if (Index > 0) ArmSend(Index, BusyRetryDelay);
    return;
  }
  if (Index > 0 && !FPanel.TableActive(Index)) return;
  Integer nameIndex = Index;
  // Under the single-program bit only job 1 goes out. Switching a table off still gets job 0
  // through, because ResetTableOutputs clears the bit first.
  if (FPanel.GetSingleProgramBit()) {
    if (Index != 1) return;
    nameIndex = 1;
  }
  std::string name = SoftkeyFormList().GetProgramName(nameIndex);
  if (ExtractFileExt(name).empty()) name += ".MPF";

  TSendScope scope(FBusy);
  const std::string fileName = AbsoluteInFolder(name, TempDir);
  // Created at once, so that a name that gives no writable file fails
  // before anything is transferred.
  TStringList().SaveToFile(ResolvePath(fileName));
  scope.ShowTransfer();
  WriteMainProgram(Index, fileName);

  if (!FileExists(fileName)) WriteSingleLine(fileName, "M30");
  auto& list = SoftkeyFormList();
  if (!list.TransferMainProgram(fileName, 1))
    ShowMessage(NameAsText(name) + " konnte nicht \xFC" "bertragen werden");
  else if (!list.ActivateProgram(fileName))
    ShowMessage(NameAsText(name) + " konnte nicht aktiviert werden");
}

void TJobSender::WriteMainProgram(Integer Index, const std::string& FileName) {
  TStringList& job = FJobLines[Index];
  TStringList program;
  auto& list = SoftkeyFormList();
  for (Integer i = 0; i < job.Count(); ++i) {
    const std::string& line = job[i];
    if (line.empty() || line[0] != '@') {
      program.Add(line);
      continue;
    }
    // For example, "@C:\Temp\P12" is looked up and transferred as C:\Temp\P12.SPF, then called as
    // _N_P12_SPF. A bare "@", from a document with an empty program name, is skipped.
    std::string sub = line.substr(1);
    if (sub.empty()) continue;
    if (ExtractFileExt(sub).empty()) sub += ".SPF";
    if (!FileExists(sub)) {
      // The call must find a program, so an empty one takes its place; the
      // operator is told, since that panel will not be machined.
      WriteSingleLine(sub, "RET");
      ReportMissingProgram(sub);
    }
    if (!list.TransferSubProgram(sub, 1)) {
      // The split in the text ends the hex escape after FC; joined, it would take in the following
      // b and e as hex digits.
      ShowMessage(NameAsText(sub) + " konnte nicht \xFC" "bertragen werden");
      break;
    }
    program.Add(SubProgramCallLine(sub));
  }
  // Added to every main program, so an empty job still gives one that simply ends. The list is
  // used up here.
  program.Add("M30");
  job.Clear();
  program.SaveToFile(ResolvePath(FileName));
}

void TJobSender::ReportMissingProgram(const std::string& FileName) {
  const std::string key = "job_subprogram_missing";
  std::string pattern = TextLookup(key);
  if (pattern == key)
    pattern = "Das Unterprogramm %s fehlte und wurde durch ein leeres Programm (RET) ersetzt; "
              "dieses Teil wird nicht bearbeitet.";
  const std::string text = Format(pattern, {NameAsText(FileName)});
  LogException(text);
  ShowMessage(text);
}

void TJobSender::SendJobTrigger(Integer Handle) {
  for (Integer t = 1; t <= 2; ++t)
    if (Handle >= 0 && Handle == FSendTrigger[t - 1]) {
      // Cleared before the send, because a busy SendJob arms a new timer and stores its handle
      // here; clearing afterwards would lose it.
      FSendTrigger[t - 1] = -1;
      SendJob(t);
    }
}

// ---------------------------------------------------------------------------
// Tables

void TJobSender::TableActiveChanged(Integer Table, bool Value) {
  const Integer other = 3 - Table;
  FPanel.SetTableSelectBit(Table, false);
  if (Value) {
    FRows.EndGridEdit();
    PrepareJob(FPanel.TableActive(other) ? 0 : Table);
  } else {
    FJobLines[Table].Clear();
    // The combined job belongs to both tables being on; left standing it
    // would be sent when the last table goes off.
    FJobLines[0].Clear();
    // Must come before the next test: it clears the single-program bit and, if that was set,
    // switches the other table off as well. With the other table still on, its job is built and
    // sent again; with both off, the emptied combined job goes out as a bare M30.
    ResetTableOutputs(Table);
    if (FPanel.TableActive(other))
      PrepareJob(other);
    else
      SendJob(0);
  }
  FPanel.GetLED(Table).Lit = Value;
  if (BarcodeModul && BarcodeModul->IsAvailable()) BarcodeModul->SetActive(BarcodeModul->GetActive());
  FRows.JobStateChanged();
}

void TJobSender::ResetTableOutputs(Integer Table) {
  // Read before it is cleared, because the old value decides whether the other table goes off too.
  const bool single = FPanel.GetSingleProgramBit();
  FPanel.SetSingleProgramBit(false);
  if (single) FPanel.SetTableActiveState(3 - Table, false);
  const Integer rows = FRows.GetRowCount();
  for (Integer row = 1; row <= rows; ++row) {
    const TAnschlag* stop = FRows.GetRowStop(row);
    // A stop without a soft-key bit of its own has nothing to clear.
    if (stop && stop->Edge.Group == Table && stop->Edge.Code >= 1 && stop->Edge.Code <= 16)
      FPanel.SetSoftKeyBit(stop->Edge.Code, false);
  }
}

void TJobSender::ResetOnCreate() {
  FPanel.SetSingleProgramBit(false);
  FPanel.SetTableActiveState(1, false);
  FPanel.SetTableActiveState(2, false);
  FPanel.SetTableSelectBit(1, false);
  FPanel.SetTableSelectBit(2, false);
  ResetTableOutputs(1);
  ResetTableOutputs(2);
}

void TJobSender::SwitchTablesOff() {
  FPanel.SetTableActiveState(1, false);
  FPanel.SetTableActiveState(2, false);
}

void TJobSender::JobRequestChanged(Integer Table, bool Value) {
  if (Value) ArmSend(Table, RequestDelay);
}

void TJobSender::TableBit1Changed(Integer, bool) {
  if (FLaser) FLaser->UpdateLaserProjection();
}

void TJobSender::PieceDoneChanged(Integer Table, bool Value) {
  if (!Value || !FPanel.TableActive(Table)) return;
  const bool all = Table == 1 && FPanel.GetSingleProgramBit();
  const bool laser = LaserBit();
  bool finished = false;
  const Integer rows = FRows.GetRowCount();
  for (Integer row = 1; row <= rows; ++row) {
    TAnschlag* stop = FRows.GetRowStop(row);
    if (!stop || (!all && stop->Edge.Group != Table)) continue;
    // Laser mode leaves the counts alone: one stop in range is enough to finish the table.
    if (laser) {
      finished = true;
    } else if (stop->Anzahl > 0) {
      // SetRowAnzahl stores into the stop, so the test below sees the new value: 2 becomes 1 and
      // the row goes on, 1 becomes 0 and finishes the table, even while other rows have pieces
      // left. A row already at 0 is passed over and finishes nothing.
      FRows.SetRowAnzahl(row, stop->Anzahl - 1);
      if (stop->Anzahl == 0) finished = true;
    }
  }
  if (!finished) return;
  const char* handler = Table == 1 ? "Aktive1FalseTrigger" : "Aktive2FalseTrigger";
  FFalseTrigger[Table - 1] = FPool.AddOneTime(
      [this, Table](Integer Handle, Cardinal, Cardinal) {
        // Forgets the handle only if it is still this timer's; a newer one stored meanwhile stays
        // for the destructor to remove.
        if (FFalseTrigger[Table - 1] == Handle) FFalseTrigger[Table - 1] = -1;
        TableFalseTrigger(Table);
      },
      FinishedDelay, handler);
}

void TJobSender::Aktive1FalseTrigger() { TableFalseTrigger(1); }
void TJobSender::Aktive2FalseTrigger() { TableFalseTrigger(2); }

void TJobSender::TableFalseTrigger(Integer Table) {
  // Read first, because switching the table off can lead through TableActiveChanged to clearing
  // the bit.
  const bool single = FPanel.GetSingleProgramBit();
  FPanel.SetTableActiveState(Table, false);
  if (LaserBit()) return;
  if (!BarcodeModul || !BarcodeModul->GetActive()) return;
  // Under the single-program bit both tables are released, in the order 1, 2 whichever finished;
  // otherwise only the given one.
  if (single && Table == 2) BarcodeModul->ReleaseTable(1);
  BarcodeModul->ReleaseTable(Table);
  if (single && Table == 1) BarcodeModul->ReleaseTable(2);
}

// ---------------------------------------------------------------------------
// Generation

void TJobSender::GenerationNotify(TKelmDoc* Sender, bool Value) {
  // False means a generation has ended. The program of a row on table 1 or 2 is then copied over
  // that table's OptProg file, so a later one on the same table replaces it.
  if (!Value && Sender) {
    const Integer table = RowTable(FRows, RowOfDocument(FRows, Sender));
    if (table >= 1 && table <= 2 && FileExists(Sender->LastNcTextName())) {
      std::error_code ec;
      std::filesystem::copy_file(ResolvePath(Sender->LastNcTextName()), ResolvePath(ProgramCopyName(table)),
                                 std::filesystem::copy_options::overwrite_existing, ec);
      if (ec) LogException("OptProg" + IntToStr(table) + ".SPF: " + SystemErrorText(ec.value()));
    }
  }
  UpdateGenerationKeys();
}

bool TJobSender::AnyGenerating() {
  const Integer rows = FRows.GetRowCount();
  for (Integer row = 1; row <= rows; ++row)
    if (TKelmDoc* doc = FRows.GetRowDocument(row); doc && doc->Generating()) return true;
  return false;
}

void TJobSender::UpdateGenerationKeys() {
  // One generating document in whichever row locks the keys, so the end of one generation unlocks
  // nothing while another still runs.
  const bool generating = AnyGenerating();
  for (Integer k : {KeyEditor, KeyEinrichten})
    if (auto* key = FPanel.GetSoftKey(0, k)) key->Enabled = !generating;
  // A table that is on must stay switchable off.
  for (Integer k : {2, 3})
    if (auto* key = FPanel.GetSoftKey(0, k)) key->Enabled = !generating || key->Down;
  FAktConfigEnabled = !generating;
  if (auto* key = FPanel.GetSoftKey(1, 1))
    key->Enabled = !generating && LaserProjectionAvailable(FPanel.AktConfig());
  FRows.JobStateChanged();
}

}  // namespace kl
