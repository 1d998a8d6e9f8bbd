// The hand-off between worker threads and the GUI thread.
#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include "core/text_encoding.h"
#include "tests/ui/ui_test_support.h"

namespace pelkora::testing {
namespace {

using LaunchRequest = DesktopActions::LaunchRequest;

// Status() looks the label up again on each call, so a test that has reset `window` can no longer
// use it.
class PortTest : public WindowTest {
 protected:
  QLabel* Status() { return window->findChild<QLabel*>(QStringLiteral("statusPart0")); }
};

// Three kinds of output go through the same port: the status line, the statistics label and the
// table's rows. The test counts the posted flushes first and only then lets the event loop run, to
// compare the widgets with the latest values.
TEST_F(PortTest, OutputFromManyWorkersIsCoalescedIntoOneFlushShowingTheLatestValues) {
  // The GUI thread handles no event while the workers write, so every call
  // after the first finds a flush already posted.
  const int postedBefore = port->Output().PostedFlushes();
  constexpr int Threads = 15;
  constexpr int CallsPerThread = 667;  // about 10,000 in all
  std::vector<std::thread> workers;
  for (int t = 0; t < Threads; ++t) {
    workers.emplace_back([this, t] {
      for (int i = 0; i < CallsPerThread; ++i) {
        // The ranges do not overlap: worker 0 writes 0 to 666, worker 14 writes 9338 to 10004.
        const Text n = NumberToText(t * CallsPerThread + i);
        port->ShowStatus(n);
        port->ShowStatistics(n);
        // Each worker has a row of its own, 0 to 14, while the status and statistics texts are
        // shared by them all.
        engine->Table().RecordSighting(t, "http://example.invalid/" + n, n);
      }
    });
  }
  // Which of the fifteen wrote last is open, so they must all have ended before `last` starts. Its
  // texts are then surely the newest.
  for (auto& worker : workers) worker.join();
  std::thread last([this] {
    port->ShowStatus(texts::AllCollected);
    port->ShowRunCaption(texts::CaptionComplete);
    port->ShowStatistics("line");
    engine->Table().RecordSighting(27, "http://example.invalid/last", "t");
  });
  last.join();

  // 30,015 calls came from the fifteen workers and four from `last`, yet one request carries them
  // all.
  EXPECT_EQ(port->Output().PostedFlushes() - postedBefore, 1);
  EXPECT_NE(Status()->text(), Q(texts::AllCollected));  // not before the flush runs
  QCoreApplication::processEvents();

  EXPECT_EQ(Status()->text(), Q(texts::AllCollected));
  EXPECT_EQ(Find<QPushButton>("按钮1")->text(), Q(texts::CaptionComplete));
  EXPECT_EQ(Find<QLabel>("统计")->text(), QStringLiteral("line"));
  auto* list = Find<QTreeWidget>("超级列表框1");
  // Every row shows the table's latest value.
  for (int row = 0; row < SlotCount; ++row) {
    for (int column = 0; column < 3; ++column) {
      // The table holds GBK bytes and the list holds QStrings, so the cell is converted before the
      // comparison.
      EXPECT_EQ(list->topLevelItem(row)->text(column),
                FromGbk(engine->Table().GetCell(row, column)))
          << row << "," << column;
    }
  }
  // The loop above would also pass if table and list had both missed the sighting, so one address
  // is checked literally.
  EXPECT_EQ(list->topLevelItem(27)->text(1), QStringLiteral("http://example.invalid/last"));
}

TEST_F(PortTest, OutputWhileTheGuiRunsEndsWithTheLastTextAndAGuiCallShowsAtOnce) {
  std::atomic<int> running{15};
  std::vector<std::thread> workers;
  for (int t = 0; t < 15; ++t) {
    workers.emplace_back([this, t, &running] {
      for (int i = 0; i < 700; ++i) port->ShowStatus(NumberToText(t * 1000 + i));
      --running;
    });
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return running == 0; }, DeadlineMs));
  for (auto& worker : workers) worker.join();
  std::thread([this] { port->ShowStatus("final"); }).join();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Status()->text() == QStringLiteral("final"); }, DeadlineMs));

  // A worker's text still pending is replaced by a later one from the GUI
  // thread, which shows without waiting for the event loop.
  std::thread([this] { port->ShowStatus("from a worker"); }).join();
  port->ShowStatus("from the window");
  EXPECT_EQ(Status()->text(), QStringLiteral("from the window"));
  QCoreApplication::processEvents();
  EXPECT_EQ(Status()->text(), QStringLiteral("from the window"));
}

TEST_F(PortTest, AFlushWithinAFrameOfTheLastWaitsForTheFrameToEndAndLosesNothing) {
  port->Output().SetFrameIntervalMs(60'000);
  const int postedBefore = port->Output().PostedFlushes();
  std::thread([this] { port->ShowStatus("first"); }).join();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Status()->text() == QStringLiteral("first"); }, DeadlineMs));

  std::thread([this] {
    port->ShowStatus("second");
    port->ShowStatistics("line");
  }).join();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(Status()->text(), QStringLiteral("first"));  // the frame is not over
  std::thread([this] { port->ShowStatus("third"); }).join();
  EXPECT_EQ(port->Output().PostedFlushes() - postedBefore, 2);  // the waiting flush takes it along

  // What waits is only late, never lost: a call on the GUI thread shows it.
  port->ShowRunCaption(texts::CaptionRunning);
  EXPECT_EQ(Status()->text(), QStringLiteral("third"));
  EXPECT_EQ(Find<QLabel>("统计")->text(), QStringLiteral("line"));
}

TEST_F(PortTest, WorkersWritingWithoutPauseGetAtMostOneFlushPerFrame) {
  const int postedBefore = port->Output().PostedFlushes();
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; !stop; ++i) port->ShowStatistics(NumberToText(t * 1'000'000 + i));
    });
  }
  // Long enough for a good number of frames.
  QTest::qWait(300);
  stop = true;
  for (auto& worker : workers) worker.join();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  const int flushes = port->Output().PostedFlushes() - postedBefore;
  EXPECT_GE(flushes, 2);
  // One flush at once, one per frame after it, and one request that may
  // still be on its way when the workers stop.
  EXPECT_LE(flushes, elapsed / GuiOutput::DefaultFrameIntervalMs + 2);

  std::thread([this] { port->ShowStatistics("the end"); }).join();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Find<QLabel>("统计")->text() == QStringLiteral("the end"); }, DeadlineMs));
}

// Two workers' texts for one control, taken in one flush: the one written
// later wins, whichever worker wrote it and whatever was written first.
TEST_F(PortTest, TheTextWrittenLastWinsWhicheverWorkerWroteIt) {
  std::promise<void> otherWrote;
  std::promise<void> firstWrote;
  std::thread first([&] {
    port->ShowStatus("first worker's first");
    firstWrote.set_value();
    otherWrote.get_future().wait();
    port->ShowStatus("first worker's last");
  });
  firstWrote.get_future().wait();
  std::thread([&] { port->ShowStatus("the other's, in between"); }).join();
  otherWrote.set_value();
  first.join();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Status()->text() == QStringLiteral("first worker's last"); }, DeadlineMs));
}

// As many workers as a run may start, writing without pause while the GUI
// thread flushes: the last text shows, the flushes end with the output (the
// frame timer does not go on looking), and output after that shows again.
TEST_F(PortTest, NinetyNineWorkersWriteAndTheFlushesEndWithTheOutput) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 99; ++t) {
    workers.emplace_back([&, t] {
      const Text mine = NumberToText(t);
      while (!stop) {
        port->ShowFailureCause(Text());
        port->ShowStatus(mine);
        std::this_thread::yield();
      }
    });
  }
  QTest::qWait(200);
  stop = true;
  for (auto& worker : workers) worker.join();
  std::thread([this] { port->ShowStatus("last"); }).join();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Status()->text() == QStringLiteral("last"); }, DeadlineMs));

  const int flushes = port->Output().PostedFlushes();
  QTest::qWait(10 * GuiOutput::DefaultFrameIntervalMs);
  EXPECT_EQ(port->Output().PostedFlushes(), flushes);
  std::thread([this] { port->ShowStatus("again"); }).join();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return Status()->text() == QStringLiteral("again"); }, DeadlineMs));
}

// While a run is active the workers' statistics lines show at most once an
// interval, the latest when it ends; the run's end, or a call on the GUI
// thread, shows the latest with the next flush or at once. Whether a run is
// active is the engine's to tell, not the caption's.
TEST_F(PortTest, DuringARunTheStatisticsLineShowsOnceAnIntervalAndTheLastAtItsEnd) {
  auto* statistics = Find<QLabel>("统计");
  const auto fromWorker = [this](const char* line, std::optional<RunState> state = {}) {
    std::thread([&] {
      if (state) engine->State().Set(*state);  // and its caption
      port->ShowStatistics(line);
      port->ShowStatus(line);
    }).join();
  };
  const auto shown = [&](const char* line) {
    return QTest::qWaitFor([&] { return Status()->text() == QString::fromUtf8(line); }, DeadlineMs);
  };
  port->Output().SetStatisticsIntervalMs(60'000);
  fromWorker("first", RunState::Running);
  ASSERT_TRUE(shown("first"));
  EXPECT_EQ(statistics->text(), QStringLiteral("first"));  // the first of an interval at once
  fromWorker("second");
  ASSERT_TRUE(shown("second"));
  EXPECT_EQ(statistics->text(), QStringLiteral("first"));  // the interval has not ended
  fromWorker("third", RunState::Complete);
  ASSERT_TRUE(shown("third"));
  EXPECT_EQ(statistics->text(), QStringLiteral("third"));  // the run's end: at once

  fromWorker("fourth", RunState::Running);
  ASSERT_TRUE(shown("fourth"));
  fromWorker("fifth");
  ASSERT_TRUE(shown("fifth"));
  EXPECT_EQ(statistics->text(), QStringLiteral("third"));
  engine->State().Set(RunState::Idle);  // the stop, on the GUI thread
  EXPECT_EQ(statistics->text(), QStringLiteral("fifth"));

  // At the interval's end the latest line shows without more output.
  port->Output().SetStatisticsIntervalMs(GuiOutput::DefaultStatisticsIntervalMs);
  fromWorker("sixth", RunState::Running);
  ASSERT_TRUE(shown("sixth"));
  fromWorker("seventh");
  fromWorker("eighth");
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return statistics->text() == QStringLiteral("eighth"); }, DeadlineMs));

  // The running caption alone is no run.
  engine->State().Set(RunState::Idle);
  port->Output().SetStatisticsIntervalMs(60'000);
  std::thread([this] { port->ShowRunCaption(texts::CaptionRunning); }).join();
  fromWorker("ninth");
  ASSERT_TRUE(shown("ninth"));
  EXPECT_EQ(statistics->text(), QStringLiteral("ninth"));
}

TEST_F(PortTest, WorkersReadTheSettingsTheWindowKeepsCurrent) {
  auto readFromWorker = [this] {
    return std::async(std::launch::async,
                      [this] {
                        return std::make_tuple(port->ThreadCountText(), port->DelayText(),
                                               port->MessageOnNewPiece(), port->SoundOnNewPiece(),
                                               port->OpenOnNewPiece(), port->SoundFileText());
                      })
        .get();
  };
  EXPECT_EQ(readFromWorker(), std::make_tuple(Text("2"), Text("4"), false, false, false,
                                              Text(texts::DefaultSoundFile)));

  Find<QSpinBox>("编辑框1")->setValue(15);
  Find<QSpinBox>("编辑框2")->setValue(0);
  Find<QCheckBox>("选择框1")->click();
  Find<QCheckBox>("选择框2")->click();
  Find<QCheckBox>("选择框3")->click();
  shell->pickedFile = QString::fromUtf8("/音乐/新 歌.mp3");
  Find<QPushButton>("按钮5")->click();

  EXPECT_EQ(readFromWorker(), std::make_tuple(Text("15"), Text("0"), true, true, true,
                                              ToGbk(QString::fromUtf8("/音乐/新 歌.mp3"))));
}

TEST_F(PortTest, AWorkersMessageBoxLeavesTheGuiRunningUntilItIsAnswered) {
  std::function<void(int)> answerLater;
  port->Boxes().SetPresenter(
      [&](const MessageBoxes::Request& request, std::function<void(int)> answer) {
        boxes.push_back(request);
        answerLater = answer;
      });
  const Text text = JoinTexts(texts::NewPieceBoxPrefix, "05", texts::NewPieceBoxMiddle);
  auto answer = std::async(std::launch::async, [&] {
    return port->ShowMessageBox(text, MbYesNo | MbIconQuestion, texts::NewPieceBoxTitle);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(answerLater); }, DeadlineMs));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Q(text.c_str()));
  EXPECT_EQ(boxes[0].flags, 36);
  EXPECT_EQ(boxes[0].title, Q(texts::NewPieceBoxTitle));
  EXPECT_FALSE(boxes[0].modal);

  // The worker waits; the window goes on showing what other workers say.
  std::thread([this] { port->ShowStatus(texts::ReadFailed); }).join();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Status()->text() == Q(texts::ReadFailed); }, DeadlineMs));
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  answerLater(IdYes);
  EXPECT_EQ(answer.get(), IdYes);
}

// The real boxes, as the desktop shows them.
QMessageBox* OpenBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    // Hidden boxes are passed over, since an answered one can still exist for a while.
    if (box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

TEST_F(PortTest, DefaultBoxesFollowTheFlagsAndDoNotBlockTheWindow) {
  port->Boxes().SetPresenter({});
  struct Case {
    int flags;
    const char* title;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton press;
    int expected;
  };
  const Case cases[] = {
      {MbYesNo | MbIconQuestion, texts::NewPieceBoxTitle, QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, IdYes},
      {MbYesNo | MbIconError, texts::ErrorTitle, QMessageBox::Critical,
       QMessageBox::Yes | QMessageBox::No, QMessageBox::No, IdNo},
      {MbOk, "", QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, IdOk},
  };
  for (const Case& c : cases) {
    const Text text = JoinTexts("line 1", texts::CrLf, "<b>line 2</b>");
    auto answer = std::async(std::launch::async,
                             [&] { return port->ShowMessageBox(text, c.flags, c.title); });
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = OpenBox()) != nullptr; }, DeadlineMs))
        << c.flags;
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(box->standardButtons(), c.buttons);
    EXPECT_EQ(box->windowTitle(), *c.title ? Q(c.title) : QStringLiteral("Pelkora"));
    EXPECT_EQ(box->text(), QStringLiteral("line 1\n<b>line 2</b>"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_TRUE(window->isEnabled());
    box->button(c.press)->click();
    EXPECT_EQ(answer.get(), c.expected);
    EXPECT_TRUE(QTest::qWaitFor([] { return OpenBox() == nullptr; }, DeadlineMs));
  }
}

TEST_F(PortTest, ClosingTheWindowAnswersWaitingBoxesNoAndSilencesTheWorkers) {
  port->Boxes().SetPresenter([&](const MessageBoxes::Request& request, std::function<void(int)>) {
    boxes.push_back(request);
  });
  auto answer = std::async(std::launch::async, [&] {
    return port->ShowMessageBox(texts::AllCollected, MbYesNo, texts::NewPieceBoxTitle);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, DeadlineMs));
  window.reset();
  EXPECT_EQ(answer.get(), IdNo);
  EXPECT_TRUE(port->Detached());

  // A worker that is still running afterwards touches nothing.
  std::thread([this] {
    EXPECT_EQ(port->ShowMessageBox(texts::AllCollected, MbOk, ""), IdNo);
    port->ShowStatus(texts::ReadFailed);
    port->ShowRunCaption(texts::CaptionComplete);
    engine->Table().RecordSighting(3, "http://example.invalid/a", "t");
    port->LaunchProgram(texts::BrowserProgram, "http://example.invalid/a");
    port->PlaySound("/tmp/x.mp3");
  }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(launches.empty());
  EXPECT_TRUE(sounds.empty());
}

TEST_F(PortTest, ProgramStartsGoToTheDesktopWithTheArgumentAsOneElement) {
  // What a reply can put into an address reaches the opener unchanged, as
  // one argument; only web addresses are opened as such.
  const Text crafted =
      "http://127.0.0.1:8006/act/2006/pt/act_enter.php?a=\"x y\";$(touch /tmp/p)&id=05&`id`";
  struct Case {
    const char* program;
    Text argument;
    std::optional<LaunchRequest> expected;
  };
#ifndef Q_OS_WIN
  const Text path = ToGbk(QString::fromUtf8("/opt/拼图 工具/地址记录.txt"));
  const Case cases[] = {
      {texts::BrowserProgram, crafted,
       LaunchRequest{LaunchRequest::Kind::StartProgram, "xdg-open", {FromGbk(crafted)}, {}}},
      {texts::BrowserProgram, "HTTPS://Example.org/x?id=1",
       LaunchRequest{
           LaunchRequest::Kind::StartProgram, "xdg-open", {"HTTPS://Example.org/x?id=1"}, {}}},
      {texts::EditorProgram, path,
       LaunchRequest{LaunchRequest::Kind::StartProgram, "xdg-open", {FromGbk(path)}, {}}},
      {texts::BrowserProgram, "file:///etc/passwd", std::nullopt},
      {texts::BrowserProgram, "/usr/bin/xterm", std::nullopt},
      {texts::BrowserProgram, "--help", std::nullopt},
      {texts::BrowserProgram, "", std::nullopt},
      {texts::BrowserProgram, NoRecordText, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopActions::MapLaunch(c.program, c.argument), c.expected) << c.argument;
  }
#endif

  // From a worker, the start happens on the GUI thread.
  std::thread([&] { port->LaunchProgram(texts::BrowserProgram, crafted); }).join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !launches.empty(); }, DeadlineMs));
  EXPECT_EQ(launches[0], *DesktopActions::MapLaunch(texts::BrowserProgram, crafted));
}

TEST_F(PortTest, SoundsAndTheClipboardCopyRunOnTheGuiThread) {
  std::thread([this] {
    port->PlaySound("relative.mp3");
    port->CopyToClipboard("http://example.invalid/piece");
  }).join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sounds.empty(); }, DeadlineMs));
  EXPECT_EQ(sounds[0], std::filesystem::current_path() / "relative.mp3");
  ASSERT_TRUE(QTest::qWaitFor(
      [] {
        return QGuiApplication::clipboard()->text() ==
               QStringLiteral("http://example.invalid/piece");
      },
      DeadlineMs));
}

TEST_F(PortTest, TheRealPlayerPassesSilentlyOverMissingAndBrokenFiles) {
  port->Desktop().SetSoundPlayer({});
  const std::string broken = dir.Path() + "/broken.mp3";
  WriteFileBytes(broken, "not an mp3 at all");
  port->PlaySound(dir.Path() + "/missing.mp3");
  port->PlaySound(broken);
  std::thread([&] { port->PlaySound(broken); }).join();
  QTest::qWait(300);
  EXPECT_TRUE(window->isVisible());
}

// A text cut in the middle of a character leaves nothing behind for the
// next, in any thread.
TEST(GbkConversion, EachTextIsConvertedOnItsOwnInEveryThread) {
  const QString piece = QString::fromUtf8("拼图");
  const Text bytes = ToGbk(piece);
  // Two characters of two bytes each, so cutting after three bytes splits the second one.
  ASSERT_EQ(bytes.size(), 4u);
  auto convertAll = [&] {
    for (int i = 0; i < 200; ++i) {
      // "A" is 0x41, which GBK also allows as a second byte. A converter that remembered the cut
      // half would join the two, and the next line would not give "A".
      FromGbk(bytes.substr(0, 3));  // ends with half a character
      if (FromGbk("A") != QStringLiteral("A") || FromGbk(bytes) != piece) return false;
      if (ToGbk(piece) != bytes) return false;
    }
    return true;
  };
  // Runs at the same time as the call on this thread, so a converter state shared between threads
  // would show too.
  auto other = std::async(std::launch::async, convertAll);
  EXPECT_TRUE(convertAll());
  EXPECT_TRUE(other.get());
  // GBK's own bytes.
  EXPECT_EQ(ToGbk(QString::fromUtf8("没有记录")), "\xC3\xBB\xD3\xD0\xBC\xC7\xC2\xBC");
  EXPECT_EQ(FromGbk(ToGbk(QString::fromUtf8("地址 ü é"))), QString::fromUtf8("地址 ü é"));
  // QString treats null and empty as equal, so this accepts either.
  EXPECT_EQ(FromGbk(""), QString());
  EXPECT_EQ(ToGbk(QString()), Text());
}

// The window converts as the record layer and the file names do, also
// where GBK tables disagree: the two-byte sequences that some decode to the
// Private Use Area and others to standard characters, and the characters
// that some give two bytes and others four.
TEST(GbkConversion, TheWindowConvertsAsTheFileNamesDo) {
  const unsigned sequences[] = {0xA6D9, 0xA6DA, 0xA6DB, 0xA6DC, 0xA6DD, 0xA6DE, 0xA6DF, 0xA6EC,
                                0xA6ED, 0xA6F3, 0xFE51, 0xFE52, 0xFE53, 0xFE59, 0xFE61, 0xFE66,
                                0xFE67, 0xFE6C, 0xFE6D, 0xFE76, 0xFE7E, 0xFE90, 0xFE91, 0xFEA0};
  for (const unsigned sequence : sequences) {
    const Text bytes{static_cast<char>(sequence >> 8), static_cast<char>(sequence & 0xFF)};
    const std::string utf8 = GbkToUtf8(bytes);
    EXPECT_EQ(FromGbk(bytes), QString::fromStdString(utf8)) << std::hex << sequence;
    EXPECT_EQ(ToGbk(FromGbk(bytes)), Utf8ToGbk(utf8)) << std::hex << sequence;
  }
  const char16_t characters[] = {0x9FB4, 0x9FB5, 0x9FB6, 0x9FB7, 0x9FB8, 0x9FB9,
                                 0x9FBA, 0x9FBB, 0xFE10, 0xFE11, 0xFE12, 0xFE13,
                                 0xFE14, 0xFE15, 0xFE16, 0xFE17, 0xFE18, 0xFE19};
  for (const char16_t character : characters) {
    const QString text(QChar{character});
    const QByteArray utf8 = text.toUtf8();
    const Text bytes = ToGbk(text);
    EXPECT_EQ(bytes, Utf8ToGbk(utf8.toStdString())) << std::hex << unsigned{character};
    EXPECT_EQ(FromGbk(bytes), QString::fromStdString(GbkToUtf8(bytes)))
        << std::hex << unsigned{character};
  }
}

TEST_F(PortTest, TheProgramDirectoryHasNoTrailingSeparator) {
  // A port of its own, without a window: the directory must be known without one.
  auto other = std::make_shared<QtWindowPort>();
  other->Directories().SetProgramDirectory(QString::fromUtf8("/opt/拼图/"));
  EXPECT_EQ(other->ProgramDirectory(),
            ToGbk(QDir::toNativeSeparators(QString::fromUtf8("/opt/拼图"))));
  // Without SetProgramDirectory the port falls back to the directory of the running executable.
  auto real = std::make_shared<QtWindowPort>();
  EXPECT_EQ(FromGbk(real->ProgramDirectory()),
            QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
}

}  // namespace
}  // namespace pelkora::testing

namespace pelkora::testing {
namespace {

TEST_F(PortTest, WorkerBoxesCascadeAndATitleWithoutItsOwnShowsWhole) {
  port->Boxes().SetPresenter({});
  std::vector<std::future<int>> answers;
  for (int i = 0; i < 3; ++i) {
    answers.push_back(
        std::async(std::launch::async, [&] { return port->ShowMessageBox("x", MbOk, Text()); }));
  }
  std::vector<QMessageBox*> boxes;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QList<QMessageBox*> found = window->findChildren<QMessageBox*>();
        boxes.assign(found.begin(), found.end());
        std::erase_if(boxes, [](QMessageBox* b) { return !b->isVisible(); });
        return boxes.size() == 3;
      },
      DeadlineMs));
  std::sort(boxes.begin(), boxes.end(),
            [](QMessageBox* a, QMessageBox* b) { return a->pos().x() < b->pos().x(); });
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(boxes[i]->pos() - boxes[i - 1]->pos(), QPoint(24, 24));
  }
  for (QMessageBox* box : boxes) {
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Pelkora"));
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->windowTitle()) + 100);
    box->button(QMessageBox::Ok)->click();
  }
  for (auto& answer : answers) EXPECT_EQ(answer.get(), IdOk);
}

}  // namespace
}  // namespace pelkora::testing
