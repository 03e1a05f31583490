// The road from the job list's documents to the control: the job lines of
// both tables and of the combined job, the main program that calls the
// rows' subprograms, its transfer and activation through the soft-key form
// list, the PLC's job requests and finished pieces, and the program copies
// kept for each table. No widgets: the job-list window forwards its panel
// hooks here and mirrors the key and light states.
#pragma once
#include <memory>
#include <string>
#include "platform/StringList.h"
#include "platform/TimerPool.h"
#include "platform/Types.h"

namespace kl {

class IJobRows;
class TJobLaser;
class TKelmDoc;
class TSoftKeyPanel;

class TJobSender {
public:
  // The pool runs the sender's one-shots; it, the panel and the rows must
  // outlive the sender.
  TJobSender(TSoftKeyPanel& Panel, IJobRows& Rows, TTimerPool& Pool);
  ~TJobSender();
  TJobSender(const TJobSender&) = delete;
  TJobSender& operator=(const TJobSender&) = delete;

  // The laser projection refreshed by table bit 1 and asked whether laser
  // projection is available; none leaves both out.
  void SetLaser(TJobLaser* Laser) { FLaser = Laser; }

  // Index 0 is the combined job of both tables, 1 and 2 the tables' own.
  TStringList& JobLines(Integer Index);
  bool Busy() const { return FBusy; }
  // The handle of table 1's or 2's pending send, -1 when none.
  Integer SendTrigger(Integer Table) const;
  // TempDir\OptProg<Table>.SPF.
  static std::string ProgramCopyName(Integer Table);

  void PrepareJob(Integer Index);
  void SendJob(Integer Index);
  // A one-shot fired: sends the table whose stored handle it is.
  void SendJobTrigger(Integer Handle);
  void Aktive1FalseTrigger();
  void Aktive2FalseTrigger();

  // Called by the window after the panel's own handling of these hooks.
  void TableActiveChanged(Integer Table, bool Value);
  void JobRequestChanged(Integer Table, bool Value);
  void TableBit1Changed(Integer Table, bool Value);
  void PieceDoneChanged(Integer Table, bool Value);
  // The OnNotifyGeneration handler of every row document.
  void GenerationNotify(TKelmDoc* Sender, bool Value);
  bool AnyGenerating();
  // The menu item "AktConfig" is locked while a row document generates.
  bool AktConfigEnabled() const { return FAktConfigEnabled; }

  // Clears the single-program bit (switching the other table off when it
  // was set) and the soft-key bits of the table's stops.
  void ResetTableOutputs(Integer Table);
  // The window's start: single-program bit off, both tables off, both
  // program-selected bits off, both tables' outputs reset.
  void ResetOnCreate();
  // The window closes or goes: both tables off.
  void SwitchTablesOff();

private:
  void ArmSend(Integer Table, Cardinal Interval);
  void TableFalseTrigger(Integer Table);
  void WriteMainProgram(Integer Index, const std::string& FileName);
  void ReportMissingProgram(const std::string& FileName);
  bool LaserBit() const;
  void UpdateGenerationKeys();

  TSoftKeyPanel& FPanel;
  IJobRows& FRows;
  TTimerPool& FPool;
  TJobLaser* FLaser = nullptr;
  TStringList FJobLines[3];
  Integer FSendTrigger[2] = {-1, -1};
  Integer FFalseTrigger[2] = {-1, -1};
  bool FBusy = false;
  bool FAktConfigEnabled = true;
};

// A main-program line that calls the subprogram file: CALL "/_N_SPF_DIR/_N_<name>_SPF".
std::string SubProgramCallLine(const std::string& FileName);
// Name with Folder in front unless it has a drive or starts at the root.
std::string AbsoluteInFolder(const std::string& Name, const std::string& Folder);

}  // namespace kl
