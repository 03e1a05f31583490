#include "machine/NcGenThr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "machine/NC_Data.h"
#include "platform/MainThreadQueue.h"
#include "tests/machine/NcTestKinds.h"

namespace kl {
namespace {

using namespace nctest;

// Counts its own end.
class TCountedGenerator : public TNcGenerator {
public:
  explicit TCountedGenerator(std::atomic<int>& Freed) : FFreed(Freed) {}
  ~TCountedGenerator() override { ++FFreed; }
  void Finished() override {
    TNcGenerator::Finished();
    if (ErrorHandlerAfterFinish) *ErrorHandlerAfterFinish = HasOnError();
  }
  bool* ErrorHandlerAfterFinish = nullptr;

private:
  std::atomic<int>& FFreed;
};

class GenerationJobTest : public NcFixture {
protected:
  void SetUp() override {
    NcFixture::SetUp();
    PumpMainThreadQueue();
    savedShow_ = ShowJobError;
    ShowJobError = [this](const std::string& M) { shown_.push_back(M); };
    InitNcGenThr();
  }
  void TearDown() override {
    PumpMainThreadQueue();
    DoneNcGenThr();
    PumpMainThreadQueue();
    ShowJobError = savedShow_;
    NcFixture::TearDown();
  }

  // A job for the records on a 600 x 400 x 19 panel; its handlers record
  // what reached them, on which thread.
  TCountedGenerator* Job(const std::vector<TxParRec>& Records, const std::string& Name) {
    auto* job = new TCountedGenerator(freed_);
    job->JobName = Name;
    job->AddPanel([&](TxNcGen& B) {
      B.AddRecord(PanelRecord(600, 400, 19));
      for (const TxParRec& r : Records) B.AddRecord(r);
    });
    job->SetOnFinished([this, Name](TNcGenerator* J) {
      events_.push_back(Name + (J->Result() ? " written" : " not written") +
                        (J->Stopped() ? " stopped" : ""));
      onMain_ = onMain_ && std::this_thread::get_id() == main_;
      busyAtFinish_ = CurrentMachine()->Busy();
    });
    job->SetOnError([this](Cardinal Id, Integer Copy, Integer Code) {
      events_.push_back(Format("error %d/%d/%d", {static_cast<Integer>(Id), Copy, Code}));
      onMain_ = onMain_ && std::this_thread::get_id() == main_;
    });
    return job;
  }

  bool PumpUntilFreed(int N) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (freed_.load() < N) {
      PumpMainThreadQueue();
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PumpMainThreadQueue();
    return true;
  }

  std::vector<TxParRec> Sample() {
    TxParRec bad = Record(pkDrilling, 11, 0, TVektor{70, 60, 0}, FailingType);
    bad.CopyNr = 2;
    TStringList code;
    code.Add("M5");
    TxParRec text = Record(pkCode, 14, 0, TVektor{0, 0, 0});
    text.SetLines(code);
    return {Record(pkDrilling, 10, 0, TVektor{50, 60, 0}),
            bad,
            Record(pkContourStart, 12, 0, TVektor{0, 0, 0}),
            LineRecord(12, TVektor{0, 0, 0}, TVektor{100, 0, 0}),
            Record(pkContourEnd, 12, 0, TVektor{}),
            Record(pkProbe, 13, 0, TVektor{80, 60, 0}, FailingType),
            text};
  }

  std::atomic<int> freed_{0};
  std::vector<std::string> events_;
  std::vector<std::string> shown_;
  std::function<void(const std::string&)> savedShow_;
  const std::thread::id main_ = std::this_thread::get_id();
  bool onMain_ = true;
  bool busyAtFinish_ = false;
};

TEST_F(GenerationJobTest, TheSameProgramInlineAndOnTheWorkerWithEveryReportInTheMainThreadInOrder) {
  TTestWriter* w = Writer();
  UseNcThreads = false;
  w->ClearCalls();
  Job(Sample(), "INLINE")->Start();
  // Inline, the job is finished and freed before Start returns.
  EXPECT_EQ(freed_.load(), 1);
  const std::vector<std::string> inlineCalls = w->Calls;
  const std::string inlineFile = ReadBytes(ProgramFile("INLINE"));
  EXPECT_FALSE(inlineFile.empty());
  EXPECT_NE(inlineFile.find("M5\r\n"), std::string::npos);
  EXPECT_EQ(events_, (std::vector<std::string>{"error 11/2/4", "error 13/0/4", "INLINE written"}));

  UseNcThreads = true;
  events_.clear();
  w->ClearCalls();
  Job(Sample(), "INLINE")->Start();
  // Nothing reaches the handlers until the main thread pumps.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(events_.empty());
  ASSERT_TRUE(PumpUntilFreed(2));
  EXPECT_EQ(events_, (std::vector<std::string>{"error 11/2/4", "error 13/0/4", "INLINE written"}));
  EXPECT_EQ(w->Calls, inlineCalls);
  EXPECT_EQ(ReadBytes(ProgramFile("INLINE")), inlineFile);
  EXPECT_TRUE(onMain_);
  EXPECT_TRUE(busyAtFinish_);  // cleared after the handler
  EXPECT_FALSE(CurrentMachine()->Busy());
}

TEST_F(GenerationJobTest, AStoppedJobReportsItselfAsStoppedNeverAsWritten) {
  UseNcThreads = true;
  // The first job holds the worker until the second is queued and stopped.
  std::atomic<bool> release{false};
  WriteHook() = [&](TNC_Obj&) {
    while (!release.load()) std::this_thread::yield();
  };
  Job({Record(pkProbe, 1, 0, TVektor{1, 0, 0})}, "FIRST")->Start();
  TCountedGenerator* second = Job({Record(pkProbe, 2, 0, TVektor{2, 0, 0})}, "SECOND");
  second->Start();
  second->Stop();
  release = true;
  ASSERT_TRUE(PumpUntilFreed(2));
  EXPECT_EQ(events_, (std::vector<std::string>{"FIRST written", "SECOND not written stopped"}));
  EXPECT_TRUE(fs::exists(ProgramFile("FIRST")));
  EXPECT_FALSE(fs::exists(ProgramFile("SECOND")));

  // Stopped while its program is written: no file, not written.
  events_.clear();
  TCountedGenerator* third = Job({Record(pkProbe, 1, 0, TVektor{1, 0, 0}),
                                  Record(pkProbe, 2, 0, TVektor{2, 0, 0})},
                                 "THIRD");
  WriteHook() = [third](TNC_Obj&) { third->Stop(); };
  third->Start();
  ASSERT_TRUE(PumpUntilFreed(3));
  EXPECT_EQ(events_, std::vector<std::string>{"THIRD not written stopped"});
  EXPECT_FALSE(fs::exists(ProgramFile("THIRD")));
  EXPECT_FALSE(CurrentMachine()->Busy());
}

TEST_F(GenerationJobTest, AJobThatThrowsLeavesTheWorkerAliveAndTheMachineNotBusy) {
  for (bool threads : {true, false}) {
    UseNcThreads = threads;
    events_.clear();
    shown_.clear();
    const int before = freed_.load();
    TCountedGenerator* bad = Job({Record(pkProbe, 1, 0, TVektor{1, 0, 0}, ThrowingType)}, "BAD");
    std::string errorText;
    bad->SetOnFinished([&](TNcGenerator* J) {
      events_.push_back(J->Result() ? "BAD written" : "BAD not written");
      errorText = J->ErrorText();
    });
    bad->Start();
    Job({Record(pkProbe, 2, 0, TVektor{2, 0, 0})}, "GOOD")->Start();
    ASSERT_TRUE(PumpUntilFreed(before + 2)) << threads;
    EXPECT_EQ(events_, (std::vector<std::string>{"BAD not written", "GOOD written"})) << threads;
    EXPECT_EQ(errorText, "test object refuses to be written");
    EXPECT_EQ(shown_, std::vector<std::string>{"test object refuses to be written"});
    EXPECT_FALSE(CurrentMachine()->Busy());
    EXPECT_TRUE(fs::exists(ProgramFile("GOOD")));
  }
}

TEST_F(GenerationJobTest, InlineABusyMachineGivesUpAtOnceAndTheFlagIsClearedAfterwards) {
  UseNcThreads = false;
  CurrentMachine()->SetBusy(true);
  TCountedGenerator* job = Job({Record(pkProbe, 1, 0, TVektor{1, 0, 0})}, "BUSY");
  bool cleared = true;
  job->SetOnFinished([&](TNcGenerator* J) {
    events_.push_back(J->Result() ? "written" : "not written");
    cleared = !CurrentMachine()->Busy();
  });
  job->Start();
  EXPECT_EQ(freed_.load(), 1);
  EXPECT_EQ(events_, std::vector<std::string>{"not written"});
  EXPECT_FALSE(cleared);
  EXPECT_FALSE(CurrentMachine()->Busy());
  EXPECT_FALSE(fs::exists(ProgramFile("BUSY")));
}

TEST_F(GenerationJobTest, OnTheWorkerAJobWaitsWhileTheMachineIsBusy) {
  UseNcThreads = true;
  CurrentMachine()->SetBusy(true);
  Job({Record(pkProbe, 1, 0, TVektor{1, 0, 0})}, "WAITED")->Start();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < end) {
    PumpMainThreadQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(freed_.load(), 0);
  EXPECT_TRUE(events_.empty());
  CurrentMachine()->SetBusy(false);
  ASSERT_TRUE(PumpUntilFreed(1));
  EXPECT_EQ(events_, std::vector<std::string>{"WAITED written"});
  EXPECT_FALSE(CurrentMachine()->Busy());
}

TEST_F(GenerationJobTest, FinishingDropsTheErrorHandlerAndAnUnstartedJobIsFreedByStop) {
  UseNcThreads = false;
  bool afterFinish = true;
  TCountedGenerator* job = Job({}, "EMPTY");
  job->ErrorHandlerAfterFinish = &afterFinish;
  job->Start();
  EXPECT_EQ(freed_.load(), 1);
  EXPECT_FALSE(afterFinish);  // a late error report reaches nobody

  TCountedGenerator* unused = Job({}, "UNUSED");
  unused->Stop();
  EXPECT_EQ(freed_.load(), 2);
}

TEST_F(GenerationJobTest, AfterShutdownJobsRunInline) {
  DoneNcGenThr();
  UseNcThreads = true;
  Job({Record(pkProbe, 1, 0, TVektor{1, 0, 0})}, "LATE")->Start();
  EXPECT_EQ(freed_.load(), 1);
  EXPECT_EQ(events_, std::vector<std::string>{"LATE written"});
  InitNcGenThr();
}

}  // namespace
}  // namespace kl
