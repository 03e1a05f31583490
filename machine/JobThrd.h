// The worker thread of background generation: a locked FIFO of jobs run one
// after the other. Each job's completion is handed to the main thread
// through the main-thread queue, and the worker waits for it there before it
// frees the job and takes the next one.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include "platform/Types.h"

namespace kl {

class TJobThread;
class TMultiJobThread;
struct TJobHandOver;

// Base of a job. The thread it is queued on owns it and frees it after its
// completion ran in the main thread.
class TThreadJob {
public:
  TThreadJob() = default;
  virtual ~TThreadJob() = default;
  TThreadJob(const TThreadJob&) = delete;
  TThreadJob& operator=(const TThreadJob&) = delete;

  // The work; runs on the worker thread.
  virtual void Run() = 0;
  // The completion; runs in the main thread after Run returned.
  virtual void Finished() {}
  // Runs in the main thread instead of Finished when Run (or the
  // completion) raised; the error has been shown already. The base
  // finishes the job so that its clean-up is never skipped.
  virtual void Failed(const std::exception_ptr& Error);

  // The thread it was queued on, none before.
  TMultiJobThread* Thread() const { return FThread; }
  // 0 waiting, 1 running, 2 done.
  Byte State() const { return FState.load(); }

private:
  friend class TMultiJobThread;
  TMultiJobThread* FThread = nullptr;
  std::atomic<Byte> FState{0};
};

// Called in the main thread with each job when it is done.
using TJobDoneEvent = std::function<void(TJobThread* Thread, TThreadJob* Job)>;

// Shows an error of a job to the user (the application installs its
// exception display); the default appends the text to the exception log.
extern std::function<void(const std::string& Message)> ShowJobError;

// The text of an exception held in an exception pointer.
std::string ExceptionText(const std::exception_ptr& Error);

class TJobThread {
public:
  // The thread starts with the first job (until then it is suspended).
  explicit TJobThread(TJobDoneEvent OnJobDone = {});
  // Shuts the worker down, waits for it and frees every job still queued.
  virtual ~TJobThread();
  TJobThread(const TJobThread&) = delete;
  TJobThread& operator=(const TJobThread&) = delete;

  // Runs one job on the worker thread.
  virtual void RunJob(TThreadJob* Job) = 0;
  // Main thread: OnJobDone (thread, job) when set.
  virtual void JobDone(TThreadJob* Job);
  // Worker thread, after the completion: nothing here.
  virtual void AfterJob(TThreadJob* Job);
  // Main thread: shows LastError.
  virtual void ShowError();
  // Main thread, after ShowError, for a job whose run raised: nothing here.
  virtual void JobFailed(TThreadJob* Job, const std::exception_ptr& Error);
  // Appends the job to the queue and wakes the worker; none is ignored. A
  // thread that was shut down frees the job unrun.
  virtual void AddJob(std::unique_ptr<TThreadJob> Job);

  // Asks the worker to end after the job it runs, and waits for it. The job
  // that ran and every queued job stay in the queue (the destructor frees
  // them). Not to be called from the worker.
  void Shutdown();
  bool Terminated() const { return FTerminated.load(); }

  // Main thread: the error of the last failed job (none yet).
  std::exception_ptr LastError;
  // The job being run; the worker's own.
  TThreadJob* Current = nullptr;
  // Number of jobs queued, the running one included.
  std::size_t QueuedCount() const;
  // Calls Fn with every queued job, the running one first, under the
  // queue's lock (Fn must not add jobs).
  void ForEachJob(const std::function<void(TThreadJob* Job)>& Fn) const;

private:
  void Execute();
  // Posts the completion of Job to the main thread and waits until it ran
  // there or the thread is shut down; false when shut down first.
  bool HandOver(TThreadJob* Job, std::exception_ptr Error);

  TJobDoneEvent FOnJobDone;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::unique_ptr<TThreadJob>> FJobs;
  std::atomic<bool> FTerminated{false};
  std::shared_ptr<TJobHandOver> FPending;  // the completion waited for
  std::thread FThread;
};

// Runs TThreadJob objects and keeps their state.
class TMultiJobThread : public TJobThread {
public:
  using TJobThread::TJobThread;
  ~TMultiJobThread() override;

  void AddJob(std::unique_ptr<TThreadJob> Job) override;
  void RunJob(TThreadJob* Job) override;
  void JobDone(TThreadJob* Job) override;
  void JobFailed(TThreadJob* Job, const std::exception_ptr& Error) override;
};

}  // namespace kl
