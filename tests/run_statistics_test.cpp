#include "core/run_statistics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/texts.h"
#include "tests/support/fakes.h"

namespace pelkora {
namespace {

class RunStatisticsTest : public ::testing::Test {
 protected:
  RunStatisticsTest() { stats.RunStart = start; }
  Text LineAfter(double seconds) {
    clock.Set(DateFromLinear(LinearDate(start) + seconds / 86400.0));
    stats.UpdateStatistics();
    return window.StatisticsLines().back();
  }

  const DateTime start = DateTimeFromCivil({2006, 2, 1, 10, 0, 0});
  testing::FakeClock clock;
  testing::FakeWindow window;
  RunStatistics stats{clock, window};
};

TEST_F(RunStatisticsTest, FirstIterationLineBytes) {
  EXPECT_EQ(LineAfter(10),
            "本次收集耗时0小时0分10秒，共读取1次，读取失败1次，成功收集图片0张，其中新图片有0张。");
  EXPECT_EQ(stats.StatisticsLine(), window.StatisticsLines().back());
}

TEST_F(RunStatisticsTest, ElapsedTextParts) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {
      {3725, "1小时2分5秒"},   {3599, "0小时59分59秒"}, {3600, "1小时0分0秒"},
      {90061, "25小时1分1秒"}, {-75, "0小时-1分-15秒"},  // the clock set back before the run
                                                         // started
  };
  for (const auto& c : cases) {
    const Text line = LineAfter(c.seconds);
    EXPECT_NE(line.find(JoinTexts("耗时", c.text, "，")), Text::npos) << c.seconds << " " << line;
  }
}

TEST_F(RunStatisticsTest, CountsPollsFailuresPicturesAndNew) {
  stats.SuccessCount += 2;  // two sightings of a known piece
  LineAfter(1);
  LineAfter(2);
  EXPECT_EQ(LineAfter(3),
            "本次收集耗时0小时0分3秒，共读取3次，读取失败1次，成功收集图片2张，其中新图片有0张。");
  stats.NewCount += 1;
  stats.SuccessCount += 1;
  stats.ResetCounters();
  EXPECT_EQ(stats.ReadCount, 0);
  EXPECT_EQ(LineAfter(4),
            "本次收集耗时0小时0分4秒，共读取1次，读取失败1次，成功收集图片0张，其中新图片有0张。");
}

// A clock whose local time the test steps as a user or a time sync would,
// beside a steady time that only the passing of time moves.
class SteppedClock : public testing::FakeClock {
 public:
  using FakeClock::FakeClock;
  int64_t SteadyMilliseconds() override { return steadyMs_; }
  void Pass(int seconds) {
    AdvanceSeconds(seconds);
    steadyMs_ += seconds * 1000;
  }

 private:
  std::atomic<int64_t> steadyMs_{7'000'000};
};

TEST(RunStatisticsClock, ALocalTimeStepDoesNotMoveTheElapsedTime) {
  SteppedClock clock(DateTimeFromCivil({2006, 2, 11, 2, 30, 0}));
  testing::FakeWindow window;
  RunStatistics stats{clock, window};
  const DateTime start = clock.Now();
  stats.RunStart = start;
  clock.Pass(5);
  stats.UpdateStatistics();
  clock.AdvanceSeconds(-3600);  // set back an hour, as at the end of daylight saving
  clock.Pass(5);
  stats.UpdateStatistics();
  clock.AdvanceSeconds(2 * 3600);  // and forward
  clock.Pass(1);
  stats.UpdateStatistics();
  const std::vector<Text> lines = window.StatisticsLines();
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& [line, elapsed] : {std::pair{lines[0], "0小时0分5秒"},
                                      {lines[1], "0小时0分10秒"},
                                      {lines[2], "0小时0分11秒"}}) {
    EXPECT_NE(line.find(JoinTexts("耗时", elapsed, "，")), Text::npos) << line;
  }
  EXPECT_EQ(stats.RunStart.load(), start);  // the local start time, as it was
}

// A window whose first statistics line is held on its way, as a worker is
// held when the window's side is slow: the line a worker shows while
// another's is held, the other's coming last, and a worker's last word.
class HeldWindow : public testing::FakeWindow {
 public:
  void ShowStatistics(const Text& line) override {
    if (holding_.exchange(false)) {
      std::unique_lock lock(mutex_);
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_; });
    }
    FakeWindow::ShowStatistics(line);
  }
  void Hold() { holding_ = true; }
  void WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::atomic<bool> holding_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

TEST(RunStatisticsOrder, AnUpdateNeverWaitsForAnotherLineOnItsWayAndTheLatestLineComesLast) {
  testing::FakeClock clock;
  HeldWindow window;
  RunStatistics stats{clock, window};
  window.Hold();
  std::thread first([&] {
    stats.UpdateStatistics();  // its line held on its way
    stats.ShowLatestLine();    // as the worker ends
  });
  window.WaitUntilHeld();
  // Not held by the line on its way (were it, the release lets it go on).
  std::promise<void> updated;
  std::thread second([&] {
    stats.UpdateStatistics();
    updated.set_value();
  });
  const bool waited =
      updated.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready;
  if (waited) window.Release();
  second.join();
  ASSERT_FALSE(waited) << "an update waited for another worker's line on its way";
  const Text latest = stats.StatisticsLine();
  EXPECT_NE(latest.find("共读取2次"), Text::npos) << latest;
  EXPECT_EQ(window.StatisticsLines(), std::vector<Text>{latest});
  window.Release();
  first.join();
  // The first line came after the second; the last word is the latest.
  const std::vector<Text> lines = window.StatisticsLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("共读取1次"), Text::npos) << lines[1];
  EXPECT_EQ(lines[2], latest);
}

}  // namespace
}  // namespace pelkora
