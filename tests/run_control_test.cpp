#include "engine/run_control.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "core/poll.h"
#include "core/texts.h"
#include "engine/list_interactions.h"
#include "tests/support/engine_fixture.h"

namespace pelkora {
namespace {

// Collects worker bodies instead of starting threads, so a test decides
// when (and on which thread) they run.
struct HeldThreads {
  std::vector<std::function<void()>> bodies;
  RunControl::ThreadStarter Starter() {
    return [this](std::function<void()> body) {
      bodies.push_back(std::move(body));
      return true;
    };
  }
};

class RunControlTest : public testing::EngineFixture {
 protected:
  void SetUp() override {
    engine->Sort().SortAllowed = true;
    engine->Sort().SortDirections = {true, true, true};
  }
  HeldThreads held;
  RunControl control{engine->RunControlParts(), held.Starter()};
};

TEST_F(RunControlTest, StartMarksRunningBeforeWorkersPoll) {
  window->SetThreadCount("2");
  std::vector<std::pair<Text, Text>> polls;  // url, caption at that moment
  respond = [&](const Text& url) {
    polls.emplace_back(url, window->LastCaption());
    engine->State().Set(RunState::Idle);  // end each worker after one poll
    return Text();
  };
  control.OnRunButton();
  EXPECT_EQ(window->LastCaption(), "停止刷图");
  EXPECT_EQ(window->SettingsEnabledChanges(), std::vector<bool>{false});
  EXPECT_FALSE(engine->Sort().SortAllowed);
  ASSERT_EQ(held.bodies.size(), 2u);
  EXPECT_EQ(engine->Workers().Live(), 2);
  for (auto& body : held.bodies) {
    engine->State().Set(RunState::Running);
    body();
  }
  EXPECT_EQ(engine->Workers().Live(), 0);
  ASSERT_EQ(polls.size(), 2u);
  EXPECT_EQ(polls[0], std::make_pair(BuildPollUrl(1), Text("停止刷图")));
  EXPECT_EQ(polls[1], std::make_pair(BuildPollUrl(2), Text("停止刷图")));
}

TEST_F(RunControlTest, StartResetsCountersAndSetsRunStart) {
  engine->Statistics().ReadCount = 5;
  engine->Statistics().FailStreak = 3;
  clock->Set(40000.5);
  control.StartRun();
  EXPECT_EQ(engine->Statistics().ReadCount, 0);
  EXPECT_EQ(engine->Statistics().FailStreak, 0);
  EXPECT_EQ(engine->Statistics().RunStart.load(), 40000.5);
  EXPECT_EQ(window->Statuses().front(), "开始收集拼图……");
  EXPECT_TRUE(window->StatisticsLines().empty()) << "the line changes only after an iteration";
}

TEST_F(RunControlTest, ThreadCountBelowOneStartsNothing) {
  for (const char* count : {"0", "-1", "abc", "0.9"}) {
    window->SetThreadCount(count);
    control.OnRunButton();
    EXPECT_TRUE(held.bodies.empty()) << count;
    EXPECT_EQ(window->LastCaption(), "停止刷图");
    engine->Interactions().SortOnHeaderClick(0);
    EXPECT_TRUE(engine->Sort().SortDirections[0]) << "header clicks do not sort during a run";
    control.OnRunButton();
    EXPECT_EQ(window->LastCaption(), "开始刷图");
  }
  EXPECT_NE(RecordFileBytes(), "");
}

TEST_F(RunControlTest, StopFromCompleteSavesWithStatus) {
  window->SetThreadCount("0");
  control.OnRunButton();
  engine->State().Set(RunState::Complete);
  control.OnRunButton();
  EXPECT_EQ(window->LastCaption(), "开始刷图");
  EXPECT_EQ(window->SettingsEnabledChanges(), (std::vector<bool>{false, true}));
  EXPECT_TRUE(engine->Sort().SortAllowed);
  const auto statuses = window->Statuses();
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses[statuses.size() - 2], "已停止读取，正在自动保存结果……");
  EXPECT_EQ(statuses.back(), JoinTexts("文件：“", engine->Records().RecordPath(), "”保存完毕！"));
  EXPECT_NE(RecordFileBytes(), "");
}

TEST_F(RunControlTest, StartSortsRowsBackIntoNumberOrder) {
  engine->Table().SetCell(0, TimeColumn, "z");
  engine->Table().SetCell(27, AddressColumn, "piece 28");
  engine->Interactions().SortOnHeaderClick(TimeColumn);  // equal times: rows reversed
  ASSERT_NE(engine->Table().GetCell(0, NumberColumn), "01");
  window->SetThreadCount("0");
  control.StartRun();
  for (int r = 0; r < SlotCount; ++r) {
    EXPECT_EQ(TextToNumber(engine->Table().GetCell(r, NumberColumn)), r + 1);
  }
  EXPECT_EQ(engine->Table().GetCell(27, AddressColumn), "piece 28");
  EXPECT_EQ(engine->Table().GetCell(0, TimeColumn), "z");
}

TEST_F(RunControlTest, FailedThreadStartIsNotCounted) {
  RunControl failing(engine->RunControlParts(), [](std::function<void()>) { return false; });
  window->SetThreadCount("3");
  failing.StartRun();
  EXPECT_EQ(engine->Workers().Live(), 0);
  EXPECT_EQ(window->LastCaption(), "停止刷图");
}

// With real threads: a worker of a stopped run that is still sleeping
// carries on in the next run, and that start does not sort.
TEST_F(RunControlTest, RestartKeepsSleepingWorkerWithoutSorting) {
  testing::SleepGate gate(*clock);
  std::mutex m;
  std::vector<Text> urls;
  respond = [&](const Text& url) {
    std::lock_guard lock(m);
    urls.push_back(url);
    return Text();
  };
  RunControl real(engine->RunControlParts());
  window->SetThreadCount("1");
  real.OnRunButton();
  ASSERT_TRUE(gate.WaitAsleep());
  real.OnRunButton();  // stop while the worker sleeps
  EXPECT_EQ(engine->Workers().Live(), 1);
  engine->Interactions().SortOnHeaderClick(2);
  EXPECT_TRUE(engine->Sort().SortDirections[2]) << "no sort while a worker lives";

  int sortEvents = window->PendingEventCalls();
  window->SetThreadCount("0");  // only the old worker polls in the new run
  real.OnRunButton();
  EXPECT_EQ(window->PendingEventCalls(), sortEvents) << "a start with live workers does not sort";
  gate.Release();
  ASSERT_TRUE(window->WaitFor([&] {
    std::lock_guard lock(m);
    return urls.size() >= 2;
  }));
  engine->State().Set(RunState::Idle);
  ASSERT_TRUE(window->WaitFor([&] { return engine->Workers().Live() == 0; }));
  EXPECT_EQ(urls[1], BuildPollUrl(1));
  auto statuses = window->Statuses();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), Text("拼图收集结束。")), 1);
}

// A second click on 按钮1 while the start sorts the list is held back until
// StartRun has returned: it then stops the run, instead of starting a
// second set of workers inside the first start.
TEST_F(RunControlTest, ClickDuringTheStartSortStopsTheRunAfterTheStart) {
  window->SetThreadCount("2");
  std::vector<Text> urls;
  respond = [&](const Text& url) {
    urls.push_back(url);
    return Text();
  };
  bool clicked = false;
  window->OnPendingEvents([&] {
    if (clicked) return;
    clicked = true;
    // As the window binds 按钮1.
    engine->Sort().RunWhenNotSorting([&] { control.OnRunButton(); });
  });
  engine->Sort().RunWhenNotSorting([&] { control.OnRunButton(); });
  ASSERT_TRUE(clicked);
  EXPECT_EQ(engine->State().Get(), RunState::Running);
  EXPECT_EQ(window->RunPosted(), 1);  // the event loop runs the held click

  EXPECT_EQ(engine->State().Get(), RunState::Idle);
  EXPECT_EQ(window->LastCaption(), "开始刷图");
  EXPECT_EQ(held.bodies.size(), 2u);
  for (auto& body : held.bodies) body();
  EXPECT_TRUE(urls.empty()) << "the workers find the run stopped";
  EXPECT_EQ(engine->Workers().Live(), 0);
}

// A stop during the poll after which a worker would announce completion:
// the stop stands, with its caption, and nothing is announced.
TEST_F(RunControlTest, StopDuringTheLastPollBeforeCompletionStays) {
  for (int r = 0; r < SlotCount; ++r) engine->Table().SetCell(r, AddressColumn, "known");
  window->SetThreadCount("1");
  int polls = 0;
  respond = [&](const Text&) {
    if (++polls == 2) control.OnRunButton();  // the user stops the run
    return Text();
  };
  control.OnRunButton();
  ASSERT_EQ(held.bodies.size(), 1u);
  held.bodies[0]();
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(engine->State().Get(), RunState::Idle);
  EXPECT_EQ(window->LastCaption(), "开始刷图");
  EXPECT_TRUE(window->MessageBoxes().empty());
  EXPECT_EQ(window->LastStatus(), "拼图收集结束。");
}

// A worker whose body fails is still counted out.
TEST_F(RunControlTest, AWorkerThatThrowsIsCountedOut) {
  RunControl::Parts parts = engine->RunControlParts();
  parts.workerBody = [](int) {
    return std::function<void()>([] { throw std::runtime_error("no client"); });
  };
  RunControl throwing(parts, held.Starter());
  window->SetThreadCount("2");
  throwing.StartRun();
  ASSERT_EQ(held.bodies.size(), 2u);
  for (auto& body : held.bodies) body();
  EXPECT_EQ(engine->Workers().Live(), 0);
}

// With the real clock and threads: a stop wakes workers in a long delay at
// once, and waiting for them ends well within a second.
TEST(RunControlStop, WakesWorkersInTheirDelay) {
  testing::TempDir dir;
  auto window = std::make_shared<testing::FakeWindow>();
  window->SetProgramDirectory(dir.Path());
  window->SetThreadCount("3");
  window->SetDelay("3600");
  auto engine = std::make_shared<Engine>(Engine::Ports{
      window, window, std::make_shared<SystemClock>(),
      testing::FakeHttpFactory([](const Text&) { return Text(); }), EventBaseAddress});
  engine->Runs().OnRunButton();
  // Each worker rewrites the statistics line just before its delay.
  ASSERT_TRUE(window->WaitFor([&] { return window->StatisticsLines().size() >= 3; }));
  engine->Runs().OnRunButton();
  EXPECT_TRUE(engine->Workers().WaitUntilNone(std::chrono::seconds(1)));
  const auto statuses = window->Statuses();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), Text("拼图收集结束。")), 3);
  engine->Workers().WaitUntilNone(std::chrono::seconds(20));
}

}  // namespace
}  // namespace pelkora
