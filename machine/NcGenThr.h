// One run of machine-code generation for one panel, on the system's single
// worker thread or, when [System] UseNcThreads is off, on the caller's
// thread; and the worker itself.
#pragma once
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include "machine/JobThrd.h"
#include "machine/Loadbase.h"
#include "platform/Types.h"

namespace kl {

class TNcGenerator;

using TNcFinishedEvent = std::function<void(TNcGenerator* Job)>;

// A job manages its own lifetime: the creator makes it with new, fills it
// and calls Start, after which the job belongs to the job system and is
// freed when it ends. The creator's pointer stays valid until OnFinished
// has run. Every handler runs in the main thread: on the worker, item errors
// and the completion are posted to the main-thread queue in the order they
// happen.
class TNcGenerator : public TThreadJob {
public:
  TNcGenerator();
  ~TNcGenerator() override;

  // The program name; set by the creator before Start.
  std::string JobName;

  void SetOnFinished(TNcFinishedEvent E);
  void SetOnError(TNcErrorEvent E);
  bool HasOnError() const;

  // Lets the panel draw its parameter records onto the builder, in the
  // caller's thread; once per job, before Start.
  void AddPanel(const std::function<void(TxNcGen& Builder)>& DrawPanel);
  // Queues the job on the worker (UseNcThreads) and returns, or runs and
  // finishes it before returning. The last use of the job by the creator
  // unless it keeps the pointer until OnFinished.
  void Start();
  // Asks a queued or running job to end early; it still finishes with
  // Result false. A job that was never started and runs inline is freed at
  // once.
  void Stop();

  // True when the program was written.
  bool Result() const { return FResult.load(); }
  // Set by Stop.
  bool Stopped() const { return FStopped.load(); }
  // The text of the exception that ended the run, empty when none did.
  const std::string& ErrorText() const { return FErrorText; }
  // True when an exception ended the run: the program was refused.
  bool Raised() const { return FRaised; }
  // Expires when the job is freed, also when a shut-down worker frees it
  // without finishing it. Read it in the main thread.
  std::weak_ptr<void> AliveToken() const { return FAlive; }

  TxNcGen& Builder() { return *FBuilder; }

  void Run() override;
  void Finished() override;
  // The run raised: Result false, the text kept, then finished as usual.
  void Failed(const std::exception_ptr& Error) override;
  // Calls OnError in the main thread (posted when the job runs on the
  // worker).
  virtual void ReportError(Cardinal ItemId, Integer CopyNr, Integer Code);

private:
  // The handlers, shared with the error reports posted to the main thread,
  // which read them only when they run there.
  struct THandlers {
    TNcFinishedEvent OnFinished;
    TNcErrorEvent OnError;
  };

  void Execute();  // inline: Run and Finished, then the job is freed

  std::shared_ptr<THandlers> FHandlers;
  std::unique_ptr<TxNcGen> FBuilder;
  std::atomic<bool> FStopped{false};
  std::atomic<bool> FResult{false};
  bool FQueued = false;    // runs on the worker
  bool FStarted = false;   // Start was called
  std::string FErrorText;
  bool FRaised = false;
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

// While a machine change waits for the worker no generation may start:
// the document leaves its program invalid and a queued job does not take
// the machine.
bool NcStartsHeld();
// Holds generation starts for the time of a scope; scopes nest.
class TNcStartHold {
public:
  TNcStartHold();
  ~TNcStartHold();
  TNcStartHold(const TNcStartHold&) = delete;
  TNcStartHold& operator=(const TNcStartHold&) = delete;
};
// Stops every generation job queued or running on the worker and waits
// until the worker has left them all, running the main-thread queue
// meanwhile so that their completions and item errors arrive. Main thread.
void StopNcJobs();
// Waits, running the main-thread queue, until the generation running on
// the worker has finished with the current machine. Main thread.
void WaitForNcJob();

// The system's worker (created at start-up, none after shut-down).
TMultiJobThread* NcWorker();
// Start-up: the worker, suspended until the first job. Shut-down: stops the
// worker after the job it runs and frees it with the jobs still queued.
void InitNcGenThr();
void DoneNcGenThr();

}  // namespace kl
