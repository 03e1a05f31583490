#include "machine/NcGenThr.h"

#include <chrono>
#include <thread>
#include "geometry/Global.h"
#include "machine/Maschine.h"
#include "platform/MainThreadQueue.h"

namespace kl {

namespace {
std::unique_ptr<TMultiJobThread> worker;
}  // namespace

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

void TNcGenerator::Run() {
  FResult.store(false);
  for (;;) {
    TMachine* m = CurrentMachine();
    if (!m || !m->Busy()) break;
    if (Stopped() || !UseNcThreads) return;
    if (Thread() && Thread()->Terminated()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  TMachine* machine = CurrentMachine();
  if (machine) machine->SetBusy(true);
  bool result = false;
  if (!Stopped()) result = FBuilder->SetJobName(JobName);
  if (!Stopped() && result) result = FBuilder->Generate(machine);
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
