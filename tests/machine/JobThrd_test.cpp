#include "machine/JobThrd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainThreadQueue.h"

namespace kl {
namespace {

// What the jobs did, in order, with the thread each step ran on.
struct TLog {
  std::mutex M;
  std::vector<std::string> Steps;
  std::vector<std::thread::id> Threads;
  void Add(const std::string& S) {
    std::lock_guard<std::mutex> l(M);
    Steps.push_back(S);
    Threads.push_back(std::this_thread::get_id());
  }
  std::size_t Size() {
    std::lock_guard<std::mutex> l(M);
    return Steps.size();
  }
};

class TLogJob : public TThreadJob {
public:
  TLogJob(TLog& Log, std::string Name, std::atomic<int>* Freed = nullptr)
      : FLog(Log), FName(std::move(Name)), FFreed(Freed) {}
  ~TLogJob() override {
    if (FFreed) ++*FFreed;
  }
  void Run() override {
    FLog.Add("run " + FName + " state " + std::to_string(State()));
    if (Gate) Gate();
    if (Throw) throw std::runtime_error("job " + FName + " failed");
  }
  void Finished() override { FLog.Add("finished " + FName + " state " + std::to_string(State())); }
  void Failed(const std::exception_ptr& E) override {
    FLog.Add("failed " + FName);
    TThreadJob::Failed(E);
  }

  bool Throw = false;
  std::function<void()> Gate;

private:
  TLog& FLog;
  std::string FName;
  std::atomic<int>* FFreed;
};

// Pumps the main-thread queue until Done says so (at most five seconds).
template <class F>
bool PumpUntil(F Done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!Done()) {
    PumpMainThreadQueue();
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class JobThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    PumpMainThreadQueue();
    saved_ = ShowJobError;
    ShowJobError = [this](const std::string& M) { shown_.push_back(M); };
  }
  void TearDown() override {
    PumpMainThreadQueue();
    ShowJobError = saved_;
  }
  std::function<void(const std::string&)> saved_;
  std::vector<std::string> shown_;
};

TEST_F(JobThreadTest, JobsRunInOrderEachFinishedInTheMainThreadBeforeTheNextStarts) {
  TLog log;
  std::atomic<int> freed{0};
  std::vector<TThreadJob*> doneJobs;
  TMultiJobThread t([&](TJobThread* Th, TThreadJob* J) {
    EXPECT_EQ(Th, &t);
    doneJobs.push_back(J);
  });
  // The first job waits until the other two are queued.
  std::atomic<bool> release{false};
  auto first = std::make_unique<TLogJob>(log, "1", &freed);
  first->Gate = [&] {
    while (!release.load()) std::this_thread::yield();
  };
  TThreadJob* firstJob = first.get();
  EXPECT_EQ(first->State(), 0);
  t.AddJob(std::move(first));
  EXPECT_EQ(firstJob->Thread(), &t);
  t.AddJob(std::make_unique<TLogJob>(log, "2", &freed));
  t.AddJob(std::make_unique<TLogJob>(log, "3", &freed));
  release = true;
  ASSERT_TRUE(PumpUntil([&] { return freed.load() == 3; }));

  EXPECT_EQ(log.Steps, (std::vector<std::string>{"run 1 state 1", "finished 1 state 2",
                                                  "run 2 state 1", "finished 2 state 2",
                                                  "run 3 state 1", "finished 3 state 2"}));
  const auto main = std::this_thread::get_id();
  for (std::size_t i = 0; i < log.Threads.size(); ++i)
    EXPECT_EQ(log.Threads[i] == main, i % 2 == 1) << log.Steps[i];
  EXPECT_EQ(doneJobs.size(), 3u);
  EXPECT_EQ(t.QueuedCount(), 0u);
}

TEST_F(JobThreadTest, AFailingJobIsShownFinishedThroughItsErrorPathAndTheWorkerGoesOn) {
  TLog log;
  std::atomic<int> freed{0};
  TMultiJobThread t;
  auto bad = std::make_unique<TLogJob>(log, "bad", &freed);
  bad->Throw = true;
  t.AddJob(std::move(bad));
  t.AddJob(std::make_unique<TLogJob>(log, "good", &freed));
  ASSERT_TRUE(PumpUntil([&] { return freed.load() == 2; }));

  EXPECT_EQ(log.Steps, (std::vector<std::string>{"run bad state 1", "failed bad",
                                                  "finished bad state 1", "run good state 1",
                                                  "finished good state 2"}));
  EXPECT_EQ(shown_, std::vector<std::string>{"job bad failed"});
  EXPECT_EQ(ExceptionText(t.LastError), "job bad failed");
}

TEST_F(JobThreadTest, ShutdownLetsTheRunningJobCompleteSkipsItsCompletionAndFreesTheQueue) {
  TLog log;
  std::atomic<int> freed{0};
  std::atomic<bool> running{false}, release{false};
  {
    TMultiJobThread t;
    auto first = std::make_unique<TLogJob>(log, "1", &freed);
    first->Gate = [&] {
      running = true;
      while (!release.load()) std::this_thread::yield();
    };
    t.AddJob(std::move(first));
    t.AddJob(std::make_unique<TLogJob>(log, "2", &freed));
    while (!running.load()) std::this_thread::yield();
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      release = true;
    });
    t.Shutdown();
    releaser.join();
    EXPECT_TRUE(t.Terminated());
    EXPECT_EQ(t.QueuedCount(), 2u);
    EXPECT_THROW(t.AddJob(std::make_unique<TLogJob>(log, "late", &freed)), Exception);
    EXPECT_EQ(freed.load(), 1);  // the refused one
  }
  PumpMainThreadQueue();
  EXPECT_EQ(freed.load(), 3);
  EXPECT_EQ(log.Steps, std::vector<std::string>{"run 1 state 1"});
}

TEST_F(JobThreadTest, ACompletionLeftInTheQueueByAShutdownDoesNothingLater) {
  TLog log;
  std::atomic<int> freed{0};
  {
    TMultiJobThread t;
    t.AddJob(std::make_unique<TLogJob>(log, "1", &freed));
    // Wait until the completion is posted, without pumping it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (PendingMainThreadTasks() == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::yield();
    ASSERT_EQ(PendingMainThreadTasks(), 1);
    t.Shutdown();
  }
  EXPECT_EQ(freed.load(), 1);
  EXPECT_EQ(PumpMainThreadQueue(), 1);
  EXPECT_EQ(log.Steps, std::vector<std::string>{"run 1 state 1"});
}

TEST_F(JobThreadTest, ACompletionThatRaisesIsShownAndTheWorkerGoesOn) {
  TLog log;
  std::atomic<int> freed{0};
  int calls = 0;
  TMultiJobThread t([&](TJobThread*, TThreadJob*) {
    if (++calls == 1) throw std::runtime_error("handler failed");
  });
  t.AddJob(std::make_unique<TLogJob>(log, "1", &freed));
  t.AddJob(std::make_unique<TLogJob>(log, "2", &freed));
  ASSERT_TRUE(PumpUntil([&] { return freed.load() == 2; }));
  EXPECT_EQ(shown_, std::vector<std::string>{"handler failed"});
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace kl
