#include "machine/NcGenThr.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include "geometry/Global.h"
#include "machine/Maschine.h"
#include "platform/MainThreadQueue.h"

namespace kl {

namespace {
std::unique_ptr<TMultiJobThread> worker;
std::atomic<int> startHolds{0};

// Runs the main-thread queue until Done answers true or the worker ends.
template <class F>
void PumpUntil(F&& Done) {
  while (!Done()) {
    if (!worker || worker->Terminated()) return;
    PumpMainThreadQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
}  // namespace

bool NcStartsHeld() { return startHolds.load() > 0; }

TNcStartHold::TNcStartHold() { ++startHolds; }
TNcStartHold::~TNcStartHold() { --startHolds; }

void StopNcJobs() {
  if (!worker) return;
  TNcStartHold hold;
  PumpUntil([] {
    bool any = false;
    worker->ForEachJob([&](TThreadJob* J) {
      if (auto* g = dynamic_cast<TNcGenerator*>(J)) {
        any = true;
        g->Stop();
      }
    });
    return !any;
  });
}

void WaitForNcJob() {
  if (!worker) return;
  TNcStartHold hold;
  // The machine is busy from the moment a job takes it until its completion
  // ran here; a busy flag without a queued job is left over and not waited
  // for.
  PumpUntil([] {
    TMachine* m = CurrentMachine();
    return !m || !m->Busy() || worker->QueuedCount() == 0;
  });
}

TMultiJobThread* NcWorker() { return worker.get(); }

void InitNcGenThr() {
  if (!worker) worker = std::make_unique<TMultiJobThread>();
}

void DoneNcGenThr() { worker.reset(); }

// ---------------------------------------------------------------------------

TNcGenerator::TNcGenerator()
    : FHandlers(std::make_shared<THandlers>()), FBuilder(std::make_unique<TxNcGen>()) {
  FBuilder->ErrorCallback = [this](Cardinal Id, Integer Copy, Integer Code) {
    ReportError(Id, Copy, Code);
  };
}

TNcGenerator::~TNcGenerator() { FBuilder.reset(); }

void TNcGenerator::SetOnFinished(TNcFinishedEvent E) { FHandlers->OnFinished = std::move(E); }
void TNcGenerator::SetOnError(TNcErrorEvent E) { FHandlers->OnError = std::move(E); }
bool TNcGenerator::HasOnError() const { return static_cast<bool>(FHandlers->OnError); }

void TNcGenerator::AddPanel(const std::function<void(TxNcGen& Builder)>& DrawPanel) {
  if (DrawPanel) DrawPanel(*FBuilder);
}

void TNcGenerator::Start() {
  if (FStarted) return;
  FStarted = true;
  TMultiJobThread* w = NcWorker();
  if (UseNcThreads && w && !w->Terminated()) {
    FQueued = true;
    w->AddJob(std::unique_ptr<TThreadJob>(this));
    return;
  }
  Execute();
}

void TNcGenerator::Execute() {
  std::unique_ptr<TNcGenerator> self(this);
  std::exception_ptr error;
  try {
    Run();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    if (ShowJobError) ShowJobError(ExceptionText(error));
    Failed(error);
  } else {
    Finished();
  }
}

void TNcGenerator::Stop() {
  FStopped.store(true);
  if (FBuilder) FBuilder->Stop();
  // A job nobody started would never end by itself.
  if (!FStarted) delete this;
}

namespace {

// The current machine, taken for a generation: none when the machine is
// busy (Taken false), else the machine with its busy flag set (or none
// when no machine is current).
struct TTakeResult {
  bool Taken = false;
  TMachine* Machine = nullptr;
};

TTakeResult TakeMachine() {
  TTakeResult r;
  if (NcStartsHeld()) return r;
  TMachine* m = CurrentMachine();
  if (m && m->Busy()) return r;
  if (m) m->SetBusy(true);
  r.Taken = true;
  r.Machine = m;
  return r;
}

// TakeMachine in the main thread, where the current machine is selected,
// so that the test and the setting of the busy flag see one machine. False
// when the worker is shut down before the main thread got to it.
bool TakeMachineInMainThread(TMultiJobThread* Thread, TTakeResult& Result) {
  struct TState {
    std::mutex M;
    std::condition_variable C;
    bool Done = false, Cancelled = false;
    TTakeResult Result;
  };
  auto st = std::make_shared<TState>();
  PostToMainThread([st] {
    std::lock_guard<std::mutex> l(st->M);
    if (st->Cancelled) return;
    st->Result = TakeMachine();
    st->Done = true;
    st->C.notify_all();
  });
  std::unique_lock<std::mutex> l(st->M);
  while (!st->Done) {
    if (Thread && Thread->Terminated()) {
      st->Cancelled = true;
      return false;
    }
    st->C.wait_for(l, std::chrono::milliseconds(50));
  }
  Result = st->Result;
  return true;
}

}  // namespace

void TNcGenerator::Run() {
  FResult.store(false);
  TTakeResult taken;
  for (;;) {
    if (FQueued) {
      if (!TakeMachineInMainThread(Thread(), taken)) return;
    } else {
      taken = TakeMachine();
    }
    if (taken.Taken) break;
    if (Stopped() || !UseNcThreads) return;
    if (Thread() && Thread()->Terminated()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  bool result = false;
  if (!Stopped()) result = FBuilder->SetJobName(JobName);
  if (!Stopped() && result) result = FBuilder->Generate(taken.Machine);
  // A generation that was stopped on the way never counts as written.
  FResult.store(result && !Stopped());
}

void TNcGenerator::Finished() {
  const std::shared_ptr<THandlers> h = FHandlers;
  if (h->OnFinished) h->OnFinished(this);
  h->OnError = nullptr;
  if (TMachine* m = CurrentMachine()) m->SetBusy(false);
}

void TNcGenerator::Failed(const std::exception_ptr& Error) {
  FResult.store(false);
  FErrorText = ExceptionText(Error);
  FRaised = true;
  Finished();
}

void TNcGenerator::ReportError(Cardinal ItemId, Integer CopyNr, Integer Code) {
  const std::shared_ptr<THandlers> h = FHandlers;
  if (FQueued) {
    // The handler changes items and the display: it runs in the main
    // thread, in the order of the reports and before the completion.
    PostToMainThread([h, ItemId, CopyNr, Code] {
      if (h->OnError) h->OnError(ItemId, CopyNr, Code);
    });
  } else if (h->OnError) {
    h->OnError(ItemId, CopyNr, Code);
  }
}

}  // namespace kl
