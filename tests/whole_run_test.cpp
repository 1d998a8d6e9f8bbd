// A whole run without the window: the engine with real libcurl and a real
// record file, against pelkora-eventd on an ephemeral loopback port.
#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include "core/poll.h"
#include "core/texts.h"
#include "engine/engine.h"
#include "eventd/eventd.h"
#include "net/curl_http.h"
#include "tests/support/fakes.h"

namespace pelkora {
namespace {

using namespace std::chrono_literals;

// Holds one engine and one event server for each test. A test calls Start first, then drives the
// run through control. TearDown ends whatever is still running, so a test may return early from a
// failed ASSERT.
class WholeRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::IgnoreBrokenPipes(); }

  void Start(eventd::EventdOptions options, HttpLimits limits = {}) {
    // Port 0 makes the server take any free port. Its number is known only once Start returns, so
    // the server has to be up before the engine can be given its address.
    options.port = 0;
    server = std::make_unique<eventd::EventServer>(std::move(options));
    base = "http://127.0.0.1:" + std::to_string(server->Start());
    window->SetProgramDirectory(dir.Path());
    window->SetDelay("0");
    engine = std::make_shared<Engine>(
        Engine::Ports{window, window, clock, CurlHttpClientFactory(limits), base});
    engine->Sort().SortAllowed = true;
    control = &engine->Runs();
  }

  // Runs after a failed ASSERT too, so the run may still be on, and a press of the button then
  // stops it. The workers must be gone before the server stops, or they would go on polling a
  // closed port.
  void TearDown() override {
    if (engine && engine->State().Get() != RunState::Idle) control->OnRunButton();
    if (engine) {
      EXPECT_TRUE(window->WaitFor([&] { return engine->Workers().Live() == 0; }, 60s));
    }
    if (server) server->Stop();
  }

  // Splits the record file at each CRLF. Text after the last CRLF is not returned, so a line
  // without its line end shows up as a missing line.
  std::vector<std::string> RecordLines() {
    const std::string bytes =
        testing::ReadNativeFileBytes(NativePath(engine->Records().RecordPath()));
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      lines.push_back(bytes.substr(start, end - start));
    }
    return lines;
  }

  // Declared first and so destroyed last: the program directory outlives the fixture's hold on the
  // engine and the server.
  testing::TempDir dir;
  std::string base;  // the server's address, polled as the event server's
  std::shared_ptr<testing::FakeWindow> window = std::make_shared<testing::FakeWindow>();
  std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>();
  std::unique_ptr<eventd::EventServer> server;
  std::shared_ptr<Engine> engine;
  // Points into engine and is null until Start has run.
  RunControl* control = nullptr;
};

TEST_F(WholeRunTest, ThreeWorkersCollectEveryPiece) {
  eventd::EventdOptions options;
  // With interval 0 all 28 pieces are out at once, so the run's length depends on the polls alone.
  // The chance of 0.7 still mixes in replies without a piece.
  options.interval = 0;
  options.releaseChance = 0.7;
  Start(options);
  window->SetThreadCount("3");

  control->OnRunButton();
  ASSERT_TRUE(window->WaitFor([&] { return engine->State().Get() == RunState::Complete; }, 120s));
  // Once no worker is left, the caption, the counts and the later status text can't be changed by
  // a late poll.
  ASSERT_TRUE(window->WaitFor([&] { return engine->Workers().Live() == 0; }, 60s));
  EXPECT_EQ(window->LastCaption(), "完　成");
  EXPECT_EQ(engine->Statistics().NewCount, 28);

  // Completion is announced by the worker that saw it, and by any other
  // worker that was already past its loop test with the same finding.
  const auto boxes = window->MessageBoxes();
  const auto announcements = std::count_if(
      boxes.begin(), boxes.end(), [](const auto& box) { return box.text == "所有拼图收集完成！"; });
  EXPECT_GE(announcements, 1);
  EXPECT_LE(announcements, 3);

  // The id is the last field of a log line, and blanks inside fields are escaped, so the text
  // after the last blank is the whole id. The set shows that the three workers polled with the ids
  // 1 to 3 and no other.
  std::set<std::string> ids;
  for (const std::string& line : server->RequestLog()) {
    if (line.find("act_getpic.php") != std::string::npos)
      ids.insert(line.substr(line.rfind(' ') + 1));
  }
  EXPECT_EQ(ids, (std::set<std::string>{"1", "2", "3"}));

  control->OnRunButton();  // stop: saves with its status text
  EXPECT_EQ(window->LastStatus(),
            JoinTexts("文件：“", engine->Records().RecordPath(), "”保存完毕！"));
  const auto lines = RecordLines();
  ASSERT_EQ(lines.size(), 28u);
  for (int k = 1; k <= 28; ++k) {
    const std::string prefix = std::to_string(k) + "、" + base + PicturePath;
    EXPECT_EQ(lines[k - 1].rfind(prefix, 0), 0u) << lines[k - 1];
    char id[16];
    std::snprintf(id, sizeof id, "&id=%02d&", k);
    EXPECT_NE(lines[k - 1].find(id), std::string::npos) << lines[k - 1];
  }
}

// Every fault counts as a failed poll; nothing crashes, no poll outlasts the
// client's time-outs, and what was saved before stays saved.
class FaultRunTest : public WholeRunTest,
                     public ::testing::WithParamInterface<eventd::FaultMode> {};

TEST_P(FaultRunTest, FailuresAreCountedAndNothingIsLost) {
  eventd::EventdOptions options;
  options.fault = GetParam();
  // A share of 1 hits on every draw, since the draws lie below 1, so not one poll gets a normal
  // reply.
  options.faultRate = 1;
  HttpLimits limits;
  // These limits keep Stall, SlowDrip and Endless short: at 2 s at most for a transfer, even a
  // single worker needs only about 8 s of transfers for the four reads awaited below.
  limits.connectTimeoutMs = 1000;
  limits.stallTimeoutS = 1;
  limits.totalTimeoutMs = 2000;
  Start(options, limits);

  // Rows count from 0 and record lines from 1, so row 4 is saved as the line that begins with
  // "5、".
  engine->Table().SetCell(4, AddressColumn, "saved before the run");
  ASSERT_TRUE(engine->Records().SaveRecords());
  window->SetThreadCount("2");
  control->OnRunButton();
  ASSERT_TRUE(window->WaitFor([&] { return engine->Statistics().ReadCount >= 4; }, 60s));
  control->OnRunButton();
  ASSERT_TRUE(window->WaitFor([&] { return engine->Workers().Live() == 0; }, 60s));

  EXPECT_EQ(engine->Statistics().SuccessCount, 0);
  EXPECT_GE(engine->Statistics().FailStreak, 4);
  // Later messages replace the failure text, so the whole history is searched, not just the last
  // status.
  const auto statuses = window->Statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), Text("读取失败！")), statuses.end());
  EXPECT_EQ(RecordLines().at(4), "5、saved before the run");
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultRunTest,
                         ::testing::Values(eventd::FaultMode::Error500, eventd::FaultMode::Garbage,
                                           eventd::FaultMode::Oversize, eventd::FaultMode::Endless,
                                           eventd::FaultMode::Drop, eventd::FaultMode::Stall,
                                           eventd::FaultMode::SlowDrip),
                         [](const auto& info) {
                           // The mode's name becomes the end of the test's name. GoogleTest takes
                           // only letters, digits and underscores there, and each name once.
                           return std::string(eventd::FaultModeName(info.param));
                         });

// A stop while the server holds every reply back (no answer at all, or one
// byte now and then) gives up the transfers: every worker ends, though no
// time-out of the client could end them.
class HeldReplyTest : public WholeRunTest,
                      public ::testing::WithParamInterface<eventd::FaultMode> {};

TEST_P(HeldReplyTest, AStopEndsEveryWorkerThatWaitsForAReply) {
  eventd::EventdOptions options;
  options.fault = GetParam();
  options.faultRate = 1;
  HttpLimits patient;
  // Both limits are one hour, far beyond the 60 s allowed below, so workers that end in time were
  // ended by the stop.
  patient.stallTimeoutS = 3600;
  patient.totalTimeoutMs = 3'600'000;
  Start(options, patient);
  window->SetThreadCount("3");
  control->OnRunButton();
  // The server logs a request before it handles it, so this returns while the replies are still
  // held back and the workers are waiting for them.
  ASSERT_TRUE(server->WaitForRequests(3, 20s));
  const auto stopped = std::chrono::steady_clock::now();
  control->OnRunButton();
  ASSERT_TRUE(engine->Workers().WaitUntilNone(60s));
  std::printf("workers ended %lld ms after the stop\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - stopped)
                                         .count()));
  const auto statuses = window->Statuses();
  // Each of the three workers reports its end exactly once, and a transfer cut short must not
  // count as a success.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), Text("拼图收集结束。")), 3);
  EXPECT_EQ(engine->Statistics().SuccessCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Held, HeldReplyTest,
                         ::testing::Values(eventd::FaultMode::Stall, eventd::FaultMode::SlowDrip),
                         [](const auto& info) {
                           return std::string(eventd::FaultModeName(info.param));
                         });

}  // namespace
}  // namespace pelkora
