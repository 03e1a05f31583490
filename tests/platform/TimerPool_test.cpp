/*
 * Drives a timer pool with a hand-moved clock, so no real time passes and due times are exact to
 * the millisecond. The pool reads Clock through a lambda; Advance moves Clock and then calls Tick,
 * and handlers made by Logger append their name to Log. The tests judge the pool by the order of
 * names in Log, by what it reports of itself and by its change callback.
 */
#include "platform/TimerPool.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kl;

namespace {

struct PoolFixture : ::testing::Test {
  Cardinal Clock = 1000;
  std::vector<std::string> Log;
  // Declared after Clock and Log, so both exist before the pool and outlive it. 55 is the shortest
  // interval this pool keeps.
  TTimerPool Pool{55, [this] { return Clock; }};

  TTimerPool::TTriggerEvent Logger(const std::string& Name) {
    return [this, Name](Integer, Cardinal, Cardinal) { Log.push_back(Name); };
  }
  void Advance(Cardinal Ms) {
    Clock += Ms;
    Pool.Tick();
  }
};

}  // namespace

TEST_F(PoolFixture, PeriodicTimerFiresEveryIntervalUntilRemoved) {
  const Integer h = Pool.Add(Logger("blink"), 500);
  EXPECT_GT(h, 0);
  Advance(499);
  EXPECT_TRUE(Log.empty());
  Advance(1);
  Advance(500);
  EXPECT_EQ(Log.size(), 2u);
  EXPECT_TRUE(Pool.Remove(h));
  EXPECT_FALSE(Pool.Remove(h));
  Advance(1000);
  EXPECT_EQ(Log.size(), 2u);
}

TEST_F(PoolFixture, IntervalBelowTheMinimumIsRaisedToIt) {
  Pool.Add(Logger("fast"), 10);
  EXPECT_EQ(Pool.NextDue(), 55);
  Advance(54);
  EXPECT_TRUE(Log.empty());
  Advance(1);
  EXPECT_EQ(Log.size(), 1u);
}

TEST_F(PoolFixture, OneShotFiresOnceAndLeavesThePool) {
  Integer elapsed = -1;
  Pool.AddOneTime([&](Integer, Cardinal, Cardinal e) { elapsed = static_cast<Integer>(e); }, 100);
  EXPECT_EQ(Pool.Count(), 1);
  // One late tick: the handler receives the 130 ms that really passed, not the interval of 100.
  Advance(130);
  EXPECT_EQ(elapsed, 130);
  EXPECT_EQ(Pool.Count(), 0);
  EXPECT_EQ(Pool.NextDue(), -1);
}

TEST_F(PoolFixture, OneShotOfTheSameKeyReplacesThePendingOne) {
  Pool.AddOneTime(Logger("request 1"), 100, "request");
  Advance(60);
  Pool.AddOneTime(Logger("busy"), 500, "busy");
  // Replaced at 1060, the request is now due at 1160 instead of 1100; "busy" has another key and
  // stays due at 1560.
  Pool.AddOneTime(Logger("request 2"), 100, "request");
  EXPECT_EQ(Pool.Count(), 2);
  Advance(60);  // the first request would have been due now
  EXPECT_TRUE(Log.empty());
  Advance(40);
  EXPECT_EQ(Log, (std::vector<std::string>{"request 2"}));
  Advance(500);
  EXPECT_EQ(Log, (std::vector<std::string>{"request 2", "busy"}));
}

TEST_F(PoolFixture, HandlersMayRemoveOthersAndAddTimers) {
  Integer second = 0;
  Pool.Add(
      [&](Integer self, Cardinal, Cardinal) {
        Log.push_back("first");
        Pool.Remove(second);
        Pool.Remove(self);
        Pool.AddOneTime(Logger("later"), 100);
      },
      100);
  second = Pool.Add(Logger("second"), 200);
  // At 1250 the first is 150 ms late, the second 50.
  Advance(250);  // both due; the more overdue first runs and removes the second
  EXPECT_EQ(Log, (std::vector<std::string>{"first"}));
  Advance(100);
  EXPECT_EQ(Log, (std::vector<std::string>{"first", "later"}));
  EXPECT_EQ(Pool.Count(), 0);
}

TEST_F(PoolFixture, TheMostOverdueTimerFiresFirstAndTheClockMayWrap) {
  // 256 ms before the wrap: after 400 ms Clock reads 144, with "quick" 300 ms late and "slow" 100.
  Clock = 0xFFFFFF00u;
  Pool.Add(Logger("slow"), 300);
  Pool.Add(Logger("quick"), 100);
  Advance(400);  // past the wrap of the 32-bit tick counter
  EXPECT_EQ(Log, (std::vector<std::string>{"quick", "slow"}));
}

TEST_F(PoolFixture, ScheduleChangesAreReported) {
  int changes = 0;
  Pool.SetOnScheduleChanged([&] { ++changes; });
  const Integer h = Pool.Add(Logger("x"), 100);
  Pool.ResetTimer(h);
  Pool.Remove(h);
  EXPECT_EQ(changes, 3);
  EXPECT_FALSE(Pool.ResetTimer(h));
}
