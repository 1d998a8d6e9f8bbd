// A run started and stopped by clicks, against pelkora-eventd on an
// ephemeral loopback port, with real libcurl and a real record file.
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <csignal>

#include "eventd/eventd.h"
#include "net/curl_http.h"
#include "tests/ui/ui_test_support.h"
#include "ui/program.h"

namespace pelkora::testing {
namespace {

class RunTest : public WindowTest {
 protected:
  void SetUp() override {
    IgnoreBrokenPipes();
    eventd::EventdOptions options;
    options.port = 0;
    // The server's clock stands still five seconds after its start: six
    // pieces are out and no more, so the run cannot complete by itself.
    const auto start = std::chrono::steady_clock::now();
    options.now = [start, this] { return start + std::chrono::seconds(serverSeconds.load()); };
    options.interval = 1;
    options.releaseChance = 1;
    server = std::make_unique<eventd::EventServer>(options);
    const std::string base = "http://127.0.0.1:" + std::to_string(server->Start());
    serverSeconds = 5;

    port = std::make_shared<QtWindowPort>();
    port->Directories().SetProgramDirectory(QString::fromStdString(dir.Path()));
    port->Boxes().SetPresenter([](const auto&, std::function<void(int)> answer) { answer(IdNo); });
    engine =
        std::make_shared<Engine>(Engine::Ports{port, port, clock, CurlHttpClientFactory(), base});
    window = std::make_unique<MainWindow>(engine, port, clock);
    window->SetupMainWindow();
    window->show();
    runButton = Find<QPushButton>("按钮1");
    status = Find<QLabel>("statusPart0");
  }

  void TearDown() override {
    if (engine->State().Get() != RunState::Idle) runButton->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine->Workers().Live() == 0; }, DeadlineMs));
    WindowTest::TearDown();
    server->Stop();
  }

  std::string RecordFile() {
    return ReadNativeFileBytes(NativePath(engine->Records().RecordPath()));
  }

  std::atomic<int> serverSeconds{0};
  std::unique_ptr<eventd::EventServer> server;
  QPushButton* runButton = nullptr;
  QLabel* status = nullptr;
};

TEST_F(RunTest, ClicksStartAndStopARunThatCollectsAndSaves) {
  Find<QSpinBox>("编辑框2")->setValue(0);
  runButton->click();
  EXPECT_EQ(runButton->text(), Q(texts::CaptionRunning));
  EXPECT_FALSE(Find<QSpinBox>("编辑框1")->isEnabled());
  EXPECT_FALSE(Find<QSpinBox>("编辑框2")->isEnabled());
  EXPECT_EQ(status->text(), Q(texts::RunStarting));

  auto* list = Find<QTreeWidget>("超级列表框1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine->Statistics().NewCount >= 5; }, DeadlineMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().startsWith(Q(texts::FoundPrefix)); },
                              DeadlineMs));
  // The statistics line comes at the end of an iteration, after its status.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Find<QLabel>("统计")->text().isEmpty(); }, DeadlineMs));

  runButton->click();
  EXPECT_EQ(runButton->text(), Q(texts::CaptionIdle));
  EXPECT_TRUE(Find<QSpinBox>("编辑框1")->isEnabled());
  EXPECT_TRUE(Find<QSpinBox>("编辑框2")->isEnabled());
  const QString saved =
      FromGbk(JoinTexts(texts::FilePrefix, engine->Records().RecordPath(), texts::SavedSuffix));
  EXPECT_EQ(status->text(), saved);
  // The stop wakes the workers, so each ends at once: its end text comes
  // before or after the stop's save text, and the later of the two stays.
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine->Workers().Live() == 0; }, DeadlineMs));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return status->text() == Q(texts::CollectionEnded) || status->text() == saved; },
      DeadlineMs))
      << status->text().toStdString();

  // The list shows what the table holds, and every piece found is in the
  // record file on its own line. (Workers that go on after the stop's save
  // may replace a known piece's address without saving: the piece counts.)
  // Output reaches the window at its next frame.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (int r = 0; r < SlotCount; ++r) {
          if (list->topLevelItem(r)->text(1) !=
              FromGbk(engine->Table().GetCell(r, AddressColumn))) {
            return false;
          }
        }
        return true;
      },
      DeadlineMs));
  const std::string file = RecordFile();
  int found = 0;
  for (int r = 0; r < SlotCount; ++r) {
    const Text address = engine->Table().GetCell(r, AddressColumn);
    EXPECT_EQ(list->topLevelItem(r)->text(1), FromGbk(address));
    if (address == NoRecordText) continue;
    ++found;
    char id[16];
    std::snprintf(id, sizeof id, "&id=%02d&", r + 1);
    const Text linePrefix = JoinTexts("\n", NumberToText(r + 1), texts::RecordSeparator);
    const size_t line = ("\n" + file).find(linePrefix);
    ASSERT_NE(line, std::string::npos);
    EXPECT_NE(file.substr(line, file.find("\r\n", line) - line).find(id), std::string::npos)
        << "piece " << r + 1;
  }
  EXPECT_GE(found, 5);
}

TEST_F(RunTest, HeaderClicksWaitForTheLastWorkerOfAStoppedRun) {
  SleepGate gate(*clock);
  Find<QSpinBox>("编辑框1")->setValue(1);
  runButton->click();
  ASSERT_TRUE(gate.WaitAsleep());
  runButton->click();  // stop while the worker sleeps
  auto* header = Find<QTreeWidget>("超级列表框1")->header();
  emit header->sectionClicked(2);
  EXPECT_TRUE(engine->Sort().SortDirections[2]) << "a live worker holds header sorts back";
  gate.Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine->Workers().Live() == 0; }, DeadlineMs));
  emit header->sectionClicked(2);
  EXPECT_FALSE(engine->Sort().SortDirections[2]);
}

// Closing the window while every worker waits on a server that does not
// answer: the program returns normally within the deadline, and the record
// file holds every piece found.
TEST(ProgramEndDuringARun, ClosingAgainstAStallingServerReturnsWithEveryPieceSaved) {
  IgnoreBrokenPipes();
  eventd::EventdOptions options;
  options.port = 0;
  options.interval = 0;
  options.releaseChance = 1;
  options.fault = eventd::FaultMode::Stall;
  options.faultRate = 0.2;
  eventd::EventServer server(options);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Start());

  TempDir dir;
  Program::Parts parts;
  parts.clock = std::make_shared<FakeClock>();  // no real delay between polls
  parts.eventBase = base;
  parts.programDirectory = dir.Path();
  auto process = std::make_shared<FakeProcessShell>();
  parts.process = process;
  Program program(parts);
  std::vector<int>& exits = process->exits;

  std::shared_ptr<Engine> engine;
  std::chrono::steady_clock::time_point closedAt;
  QTimer timer;
  QTimer::singleShot(0, [&] {
    engine = program.GetEngine();
    program.Port()->Boxes().SetPresenter(
        [](const auto&, std::function<void(int)> answer) { answer(IdNo); });
    program.Window()->findChild<QSpinBox*>(QString::fromUtf8("编辑框1"))->setValue(3);
    program.Window()->findChild<QPushButton*>(QString::fromUtf8("按钮1"))->click();
    // Close once pieces are in; with no delay between polls, the workers
    // soon wait on stalled replies.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (engine->Statistics().NewCount < 3) return;
      timer.stop();
      closedAt = std::chrono::steady_clock::now();
      program.Window()->close();
    });
    timer.start(5);
  });
  EXPECT_EQ(program.StartProgram(), 0);
  const auto took = std::chrono::steady_clock::now() - closedAt;
  std::printf(
      "the program returned %lld ms after the close\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));

  EXPECT_TRUE(exits.empty()) << "every worker ended within the deadline";
  EXPECT_EQ(engine->Workers().Live(), 0);
  EXPECT_EQ(engine->State().Get(), RunState::Idle);
  EXPECT_GE(engine->Statistics().NewCount, 3);
  EXPECT_EQ(ReadNativeFileBytes(NativePath(engine->Records().RecordPath())),
            engine->Records().RecordBytes());
  server.Stop();
}

}  // namespace
}  // namespace pelkora::testing
