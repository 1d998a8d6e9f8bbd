#include "engine/poll_worker.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/poll.h"
#include "core/texts.h"
#include "tests/support/engine_fixture.h"

namespace pelkora {
namespace {

Text PieceAddress(const char* number) {
  return JoinTexts(EventBaseAddress, PicturePath, "?s=1&id=", number, "&t=x");
}

class PollWorkerTest : public testing::EngineFixture {
 protected:
  void ServeAlways(const Text& reply) {
    respond = [reply](const Text&) { return reply; };
  }
  void RecordAll() {
    for (int r = 0; r < SlotCount; ++r) engine->Table().SetCell(r, AddressColumn, "known");
  }
  PollWorker MakeWorker(int number = 1) {
    return PollWorker(number, engine->WorkerParts(), http());
  }
};

TEST_F(PollWorkerTest, NewPieceWithEveryNotification) {
  const Text address = PieceAddress("07");
  ServeAlways("<p>" + address + "\r\n</p>");
  window->SetMessageOnNew(true);
  window->SetSoundOnNew(true);
  window->SetOpenOnNew(true);
  window->QueueAnswer(IdYes);
  const DateTime foundAt = clock->Now();
  Text savedWhileNotifying;
  window->OnMessageBox([&](const testing::MessageBoxCall&) {
    clock->AdvanceSeconds(5);  // the user takes a while to answer
    savedWhileNotifying = RecordFileBytes();
  });

  PollWorker worker = MakeWorker();
  worker.Iterate();

  const Text dir = window->ProgramDirectory();
  EXPECT_EQ(window->Journal(), (std::vector<std::string>{
                                   "status:找到第07号新图片：" + address,
                                   "box:找到第 07 号新图片：\r\n" + address + "\r\n是否现在打开？",
                                   "launch:IEXPLORE.EXE " + address,
                                   "sound:" + dir + PathSeparator + "canyon.mp3",
                                   "clipboard:" + address,
                                   "launch:IEXPLORE.EXE " + address,
                                   "stats:" + engine->Statistics().StatisticsLine(),
                               }));
  const auto boxes = window->MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].flags, 36);
  EXPECT_EQ(boxes[0].title, "找到新碎片！");
  EXPECT_EQ(savedWhileNotifying, "") << "saved only after the notifications";
  EXPECT_NE(RecordFileBytes().find("7、" + address + "\r\n"), std::string::npos);
  EXPECT_EQ(engine->Table().GetCell(6, AddressColumn), address);
  // The time column moves on to the moment after notifying and saving.
  EXPECT_EQ(engine->Table().GetCell(6, TimeColumn),
            DateTimeToText(DateFromLinear(LinearDate(foundAt) + 5.0 / 86400)));
  EXPECT_EQ(engine->Statistics().NewCount, 1);
  EXPECT_EQ(engine->Statistics().SuccessCount, 1);
  EXPECT_EQ(engine->Statistics().ReadCount, 1);
}

TEST_F(PollWorkerTest, NoAnswerMeansNoBrowser) {
  ServeAlways(PieceAddress("03"));
  window->SetMessageOnNew(true);
  window->QueueAnswer(IdNo);
  MakeWorker().Iterate();
  EXPECT_TRUE(window->Launches().empty());
  EXPECT_TRUE(window->Sounds().empty());
}

TEST_F(PollWorkerTest, KnownPieceUpdatesTimeOnly) {
  const Text address = PieceAddress("02");
  engine->Table().SetCell(1, AddressColumn, "loaded from the file");
  ServeAlways(address);
  window->SetMessageOnNew(true);
  window->SetSoundOnNew(true);
  window->SetOpenOnNew(true);
  MakeWorker().Iterate();
  EXPECT_EQ(window->Statuses(), (std::vector<Text>{"找到第02号图片：" + address}));
  EXPECT_TRUE(window->MessageBoxes().empty());
  EXPECT_TRUE(window->Launches().empty());
  EXPECT_EQ(RecordFileBytes(), "") << "no save for a known piece";
  EXPECT_EQ(engine->Table().GetCell(1, AddressColumn), address);
  EXPECT_EQ(engine->Table().GetCell(1, TimeColumn), DateTimeToText(clock->Now()));
  EXPECT_EQ(engine->Statistics().NewCount, 0);
  EXPECT_EQ(engine->Statistics().SuccessCount, 1);
}

// Each poll shows its own sighting's status, whatever the poll before
// showed: new, then known, another piece, the first again.
TEST_F(PollWorkerTest, EachSightingShowsItsOwnStatus) {
  Text reply;
  respond = [&reply](const Text&) { return reply; };
  engine->Table().SetCell(3, AddressColumn, "known");
  PollWorker worker = MakeWorker();
  const Text seven = PieceAddress("07"), four = PieceAddress("04");
  for (const Text* address : {&seven, &seven, &four, &seven, &four}) {
    reply = *address;
    worker.Iterate();
  }
  EXPECT_EQ(window->Statuses(),
            (std::vector<Text>{"找到第07号新图片：" + seven, "找到第07号图片：" + seven,
                               "找到第04号图片：" + four, "找到第07号图片：" + seven,
                               "找到第04号图片：" + four}));
}

TEST_F(PollWorkerTest, RowOutsideTheTableCountsAsKnown) {
  ServeAlways(PieceAddress("29"));
  engine->Statistics().FailStreak = 4;
  MakeWorker().Iterate();
  EXPECT_EQ(window->Statuses(), (std::vector<Text>{"找到第29号图片：" + PieceAddress("29")}));
  EXPECT_EQ(engine->Statistics().FailStreak, 0);
  EXPECT_EQ(engine->Table().FirstMissingPiece(), 1);
}

TEST_F(PollWorkerTest, FailureStreakTexts) {
  bool succeed = false;
  respond = [&](const Text&) { return succeed ? PieceAddress("01") : Text("<html></html>"); };
  PollWorker worker = MakeWorker();
  for (int i = 0; i < 3; ++i) worker.Iterate();
  succeed = true;
  worker.Iterate();
  succeed = false;
  worker.Iterate();
  const auto statuses = window->Statuses();
  ASSERT_EQ(statuses.size(), 5u);
  EXPECT_EQ(statuses[0], "读取失败！");
  EXPECT_EQ(statuses[1], "已经连续2次读取失败！");
  EXPECT_EQ(statuses[2], "已经连续3次读取失败！");
  EXPECT_EQ(statuses[4], "读取失败！");
}

TEST_F(PollWorkerTest, FailureCauseFollowsEachFailedPollAndASightingClearsIt) {
  using Failure = HttpOutcome::Failure;
  const struct {
    HttpOutcome outcome;
    Text reply;
    Text cause;
  } polls[] = {
      {{Failure::Refused, 0}, "", "无法连接服务器：连接被拒绝"},
      {{Failure::Status, 500}, "", "服务器错误：500"},
      {{Failure::TimedOut, 0}, "", "服务器无响应（超时）"},
      {{Failure::None, 200}, "", "回复中没有拼图地址"},
      {{Failure::None, 200}, "<html>nothing now</html>", "回复中没有拼图地址"},
      {{Failure::None, 200}, PieceAddress("01"), ""},
      {{Failure::HostNotFound, 0}, "", "无法连接服务器：找不到服务器"},
      {{Failure::None, 200}, PieceAddress("01"), ""},
  };
  size_t next = 0;
  outcome = [&] { return polls[next].outcome; };
  respond = [&](const Text&) { return polls[next].reply; };
  PollWorker worker = MakeWorker();
  std::vector<Text> expected;
  for (; next < std::size(polls); ++next) {
    worker.Iterate();
    expected.push_back(polls[next].cause);
  }
  EXPECT_EQ(window->FailureCauses(), expected);
  // The cause goes beside the status texts, which say what they always say.
  EXPECT_EQ(window->Statuses()[4], "已经连续5次读取失败！");
}

TEST(FailureCause, EveryFailureHasItsOwnText) {
  using Failure = HttpOutcome::Failure;
  const Failure failures[] = {Failure::None,
                              Failure::Refused,
                              Failure::NoConnection,
                              Failure::HostNotFound,
                              Failure::TimedOut,
                              Failure::Status,
                              Failure::TooLong,
                              Failure::Dropped,
                              Failure::BadAddress,
                              Failure::CertificateUntrusted,
                              Failure::CertificateUnknownIssuer,
                              Failure::CertificateExpired,
                              Failure::SecureConnectionFailed,
                              Failure::ProxyNotFound,
                              Failure::ProxyRefused,
                              Failure::ProxyNoConnection,
                              Failure::ProxyNeedsPassword,
                              Failure::ProxyRefusedTunnel,
                              Failure::Undecodable,
                              Failure::HeaderTooLong,
                              Failure::Other};
  std::set<Text> seen;
  for (Failure failure : failures) {
    const Text text = FailureCauseText({failure, 503});
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(seen.insert(text).second) << text;
  }
  // A reply without a piece from where a redirect led names that server.
  HttpOutcome moved{Failure::None, 200};
  moved.movedTo = "https://events.example:8443";
  EXPECT_EQ(FailureCauseText(moved),
            "回复中没有拼图地址：服务器已迁移到https://events.example:8443");
  // One that only sends the polls there for now (a login page) says so.
  moved.movedTemporarily = true;
  EXPECT_EQ(FailureCauseText(moved), "回复中没有拼图地址：服务器转到了https://events.example:8443");
}

// A stop gives up the poll in progress: the worker ends without counting it
// as a read or a failure, and the cause of the last real failure stays.
TEST_F(PollWorkerTest, APollGivenUpForAStopIsNoFailedRead) {
  using Failure = HttpOutcome::Failure;
  int polls = 0;
  outcome = [&] {
    if (++polls == 1) return HttpOutcome{Failure::TooLong, 200};
    engine->State().Set(RunState::Idle);  // the stop, while the poll waits
    return HttpOutcome{Failure::Abandoned, 200};
  };
  engine->State().Set(RunState::Running);
  MakeWorker().Run();
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(window->FailureCauses(), (std::vector<Text>{"服务器回复过长"}));
  EXPECT_EQ(engine->Statistics().ReadCount, 1);
  EXPECT_EQ(engine->Statistics().FailStreak, 1);
  EXPECT_EQ(window->Statuses(), (std::vector<Text>{"读取失败！", "拼图收集结束。"}));
}

// The figures of a statistics line: polls, failures, pictures, new ones.
std::array<long, 4> Figures(const Text& line) {
  std::array<long, 4> figures{};
  const char* keys[] = {"共读取", "读取失败", "成功收集图片", "其中新图片有"};
  for (size_t i = 0; i < figures.size(); ++i) {
    figures[i] = std::strtol(line.c_str() + line.find(keys[i]) + std::strlen(keys[i]), nullptr, 10);
  }
  return figures;
}

// Two workers have counted their new pieces but not yet their polls (each
// waits at its message box) when a third ends a failed poll: its line counts
// no more pictures than polls, nor new pieces than pictures, and no negative
// failures. Once every poll is counted, the line is exact.
TEST_F(PollWorkerTest, TheStatisticsLineNeverCountsMoreSightingsThanPolls) {
  window->SetMessageOnNew(true);
  respond = [](const Text& url) {
    const Text number = url.substr(url.size() - 1);
    return number == "3" ? Text() : PieceAddress(number.c_str()) + "&";
  };
  std::mutex mutex;
  std::condition_variable changed;
  int waiting = 0;
  bool released = false;
  window->OnMessageBox([&](const testing::MessageBoxCall&) {
    std::unique_lock lock(mutex);
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
  });
  std::thread first([&] { MakeWorker(1).Iterate(); });
  std::thread second([&] { MakeWorker(2).Iterate(); });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return waiting == 2; }));
  }
  MakeWorker(3).Iterate();
  const auto meanwhile = Figures(window->StatisticsLines().back());
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  first.join();
  second.join();

  EXPECT_EQ(meanwhile[0], 1);
  EXPECT_GE(meanwhile[1], 0);
  EXPECT_LE(meanwhile[2], meanwhile[0]);
  EXPECT_LE(meanwhile[3], meanwhile[2]);
  EXPECT_EQ(meanwhile[1] + meanwhile[2], meanwhile[0]);
  EXPECT_EQ(Figures(window->StatisticsLines().back()), (std::array<long, 4>{3, 1, 2, 2}));
}

TEST_F(PollWorkerTest, PollsItsOwnThreadNumber) {
  std::vector<Text> urls;
  respond = [&](const Text& url) {
    urls.push_back(url);
    return Text();
  };
  MakeWorker(12).Iterate();
  EXPECT_EQ(urls, (std::vector<Text>{JoinTexts(EventBaseAddress, PollPath, "12")}));
}

// The program's start decides which server is polled; the engine has no
// address of its own to fall back on.
TEST(EngineTest, AnEngineWithoutAnEventServerIsRefused) {
  auto window = std::make_shared<testing::FakeWindow>();
  EXPECT_THROW(
      Engine(Engine::Ports{window, window, std::make_shared<testing::FakeClock>(),
                           testing::FakeHttpFactory([](const Text&) { return Text(); }), Text()}),
      std::invalid_argument);
}

TEST_F(PollWorkerTest, AllRecordedAtStartPollsTwiceThenCompletes) {
  RecordAll();
  int polls = 0;
  respond = [&](const Text&) {
    ++polls;
    return Text();
  };
  engine->State().Set(RunState::Running);
  MakeWorker().Run();
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(engine->State().Get(), RunState::Complete);
  EXPECT_EQ(window->LastCaption(), "完　成");
  const auto boxes = window->MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "所有拼图收集完成！");
  EXPECT_EQ(boxes[0].flags, 0);
  EXPECT_EQ(boxes[0].title, "");
  EXPECT_EQ(window->LastStatus(), "所有拼图收集完成！") << "no end-of-run text after completion";
  EXPECT_EQ(engine->Statistics().ReadCount, 2);
}

TEST_F(PollWorkerTest, LastPieceCompletesOneIterationLater) {
  RecordAll();
  engine->Table().SetCell(27, AddressColumn, NoRecordText);
  int polls = 0;
  respond = [&](const Text&) { return ++polls == 2 ? PieceAddress("28") : Text(); };
  engine->State().Set(RunState::Running);
  MakeWorker().Run();
  // Poll 1 fails (scan: 28 missing), poll 2 records it (scan: none missing),
  // poll 3 happens and then completion is announced.
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(engine->State().Get(), RunState::Complete);
}

TEST_F(PollWorkerTest, StopDuringSleepEndsAfterIt) {
  engine->State().Set(RunState::Running);
  window->SetDelay("15");
  clock->OnSleep([&](int64_t) { engine->State().Set(RunState::Idle); });
  MakeWorker().Run();
  EXPECT_EQ(clock->Sleeps(), (std::vector<int64_t>{15000}));
  EXPECT_EQ(window->LastStatus(), "拼图收集结束。");
  EXPECT_EQ(engine->Statistics().ReadCount, 1);
  // Its last word, before the end's text: the line as it stands, again
  // (a line shown while another worker's was on its way may have come last).
  const std::vector<std::string> journal = window->Journal();
  const std::string line = "stats:" + engine->Statistics().StatisticsLine();
  ASSERT_GE(journal.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(journal.end() - 2, journal.end()),
            (std::vector<std::string>{line, "status:拼图收集结束。"}));
  EXPECT_EQ(window->StatisticsLines().size(), 2u) << "the iteration's line, and the last word";
}

TEST_F(PollWorkerTest, AClientThatThrowsDoesNotEndTheWorker) {
  int polls = 0;
  respond = [&](const Text&) -> Text {
    if (++polls == 1) throw std::runtime_error("connection table full");
    engine->State().Set(RunState::Idle);
    return PieceAddress("05");
  };
  window->SetDelay("4");
  engine->State().Set(RunState::Running);
  MakeWorker().Run();
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(clock->Sleeps(), (std::vector<int64_t>{4000, 4000})) << "the delay follows a failure";
  EXPECT_NE(engine->Table().GetCell(4, AddressColumn), NoRecordText);
  EXPECT_EQ(window->LastStatus(), "拼图收集结束。");
}

TEST_F(PollWorkerTest, DelayIsReadEveryIteration) {
  struct Case {
    const char* text;
    int64_t ms;
  } cases[] = {
      {"0", 0},  {"4", 4000}, {"15", 15000}, {"2.5", 2500},
      {"-3", 0}, {"abc", 0},  {"", 0},       {"99999999999", std::numeric_limits<int32_t>::max()},
  };
  PollWorker worker = MakeWorker();
  std::vector<int64_t> expected;
  for (const auto& c : cases) {
    window->SetDelay(c.text);
    worker.Iterate();
    expected.push_back(c.ms);
  }
  EXPECT_EQ(clock->Sleeps(), expected);
}

TEST_F(PollWorkerTest, SoundFileName) {
  ServeAlways(PieceAddress("01"));
  window->SetSoundOnNew(true);
  window->SetSoundFile("Canyon.mp3");  // letter case matters: a path of its own
  MakeWorker().Iterate();
  engine->Table().SetCell(0, AddressColumn, NoRecordText);
  window->SetSoundFile("/music/ding.mp3");
  MakeWorker().Iterate();
  EXPECT_EQ(window->Sounds(), (std::vector<Text>{"Canyon.mp3", "/music/ding.mp3"}));
}

}  // namespace
}  // namespace pelkora
