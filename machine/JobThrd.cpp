#include "machine/JobThrd.h"

#include "geometry/GlobUtil.h"
#include "platform/MainThreadQueue.h"

namespace kl {

std::function<void(const std::string& Message)> ShowJobError = [](const std::string& Message) {
  LogException(Message);
};

std::string ExceptionText(const std::exception_ptr& Error) {
  if (!Error) return std::string();
  try {
    std::rethrow_exception(Error);
  } catch (const std::exception& E) {
    return E.what();
  } catch (...) {
    return "Unknown exception";
  }
}

void TThreadJob::Failed(const std::exception_ptr&) { Finished(); }

// The completion of one job on its way through the main-thread queue. The
// worker waits on it; a shut-down worker cancels it, and a cancelled
// completion that is pumped later does nothing (the job may be gone).
struct TJobHandOver {
  std::mutex M;
  std::condition_variable C;
  bool Done = false;
  bool Cancelled = false;
};

TJobThread::TJobThread(TJobDoneEvent OnJobDone) : FOnJobDone(std::move(OnJobDone)) {}

TJobThread::~TJobThread() {
  Shutdown();
  std::lock_guard<std::mutex> l(FLock);
  FJobs.clear();
}

void TJobThread::JobDone(TThreadJob* Job) {
  if (FOnJobDone) FOnJobDone(this, Job);
}

void TJobThread::AfterJob(TThreadJob*) {}

void TJobThread::ShowError() {
  if (ShowJobError) ShowJobError(ExceptionText(LastError));
}

void TJobThread::JobFailed(TThreadJob*, const std::exception_ptr&) {}

void TJobThread::AddJob(std::unique_ptr<TThreadJob> Job) {
  if (!Job) return;
  std::lock_guard<std::mutex> l(FLock);
  if (FTerminated.load()) throw Exception("The job thread has ended");
  FJobs.push_back(std::move(Job));
  if (!FThread.joinable()) FThread = std::thread(&TJobThread::Execute, this);
  FWake.notify_all();
}

std::size_t TJobThread::QueuedCount() const {
  std::lock_guard<std::mutex> l(FLock);
  return FJobs.size();
}

void TJobThread::ForEachJob(const std::function<void(TThreadJob* Job)>& Fn) const {
  std::lock_guard<std::mutex> l(FLock);
  for (const auto& j : FJobs) Fn(j.get());
}

void TJobThread::Shutdown() {
  std::shared_ptr<TJobHandOver> pending;
  {
    std::lock_guard<std::mutex> l(FLock);
    FTerminated.store(true);
    pending = FPending;
    FWake.notify_all();
  }
  if (pending) {
    // Taking the hand-over's lock orders this wake-up after the worker's
    // test of the termination flag.
    std::lock_guard<std::mutex> l(pending->M);
    pending->C.notify_all();
  }
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

bool TJobThread::HandOver(TThreadJob* Job, std::exception_ptr Error) {
  auto h = std::make_shared<TJobHandOver>();
  {
    std::lock_guard<std::mutex> l(FLock);
    FPending = h;
  }
  PostToMainThread([this, Job, Error, h] {
    {
      std::lock_guard<std::mutex> l(h->M);
      if (h->Cancelled) return;
    }
    try {
      if (Error) {
        LastError = Error;
        ShowError();
        JobFailed(Job, Error);
      } else {
        JobDone(Job);
      }
    } catch (...) {
      // A completion that raises is shown like a failed run; the worker
      // goes on either way.
      try {
        LastError = std::current_exception();
        ShowError();
      } catch (...) {
      }
    }
    {
      std::lock_guard<std::mutex> l(h->M);
      h->Done = true;
    }
    h->C.notify_all();
  });
  bool done;
  {
    std::unique_lock<std::mutex> l(h->M);
    h->C.wait(l, [&] { return h->Done || FTerminated.load(); });
    done = h->Done;
    if (!done) h->Cancelled = true;
  }
  std::lock_guard<std::mutex> l(FLock);
  FPending.reset();
  return done;
}

void TJobThread::Execute() {
  for (;;) {
    TThreadJob* job = nullptr;
    {
      std::unique_lock<std::mutex> l(FLock);
      FWake.wait(l, [&] { return FTerminated.load() || !FJobs.empty(); });
      if (FTerminated.load()) break;
      job = FJobs.front().get();
    }
    Current = job;
    std::exception_ptr error;
    try {
      RunJob(job);
    } catch (...) {
      error = std::current_exception();
    }
    // Asked to end meanwhile: the job stays queued and is freed with the
    // thread, unfinished.
    if (FTerminated.load()) break;
    if (!HandOver(job, error)) break;
    try {
      AfterJob(job);
    } catch (...) {
      LogException(ExceptionText(std::current_exception()));
    }
    std::unique_ptr<TThreadJob> done;
    {
      std::lock_guard<std::mutex> l(FLock);
      done = std::move(FJobs.front());
      FJobs.pop_front();
    }
    Current = nullptr;
    done.reset();
  }
  Current = nullptr;
}

// ---------------------------------------------------------------------------

TMultiJobThread::~TMultiJobThread() {
  // The worker calls this class's operations: stop it before they go.
  Shutdown();
}

void TMultiJobThread::AddJob(std::unique_ptr<TThreadJob> Job) {
  if (!Job) return;
  Job->FThread = this;
  Job->FState.store(0);
  TJobThread::AddJob(std::move(Job));
}

void TMultiJobThread::RunJob(TThreadJob* Job) {
  Job->FState.store(1);
  Job->Run();
  Job->FState.store(2);
}

void TMultiJobThread::JobDone(TThreadJob* Job) {
  TJobThread::JobDone(Job);
  Job->Finished();
}

void TMultiJobThread::JobFailed(TThreadJob* Job, const std::exception_ptr& Error) {
  TJobThread::JobFailed(Job, Error);
  Job->Failed(Error);
}

}  // namespace kl
