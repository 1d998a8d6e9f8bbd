// 15 workers at delay 0 against an in-memory server, with the real window:
// how many iterations the engine makes, how many flushes reach the GUI
// thread, and how late a 10 ms timer of the GUI thread runs meanwhile (the
// window's responsiveness).
//   QT_QPA_PLATFORM=offscreen ./build/bench/pelkora_window_bench [seconds]
#include <QApplication>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/texts.h"
#include "engine/engine.h"
#include "tests/support/fakes.h"
#include "ui/main_window.h"
#include "ui/qt_window_port.h"

int main(int argc, char** argv) {
  using namespace pelkora;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  testing::TempDir dir;
  auto port = std::make_shared<QtWindowPort>();
  port->SetProgramDirectory(QString::fromStdString(dir.Path()));
  // Half the polls find a known piece, half fail: every iteration writes a
  // status text, the statistics line and (for a sighting) two cells.
  std::atomic<int> polls{0};
  const Text page = JoinTexts("<p>\r\n", EventBaseAddress, PicturePath, "?s=1&id=05&t=2\r\n</p>");
  auto systemClock = std::make_shared<SystemClock>();
  auto engine = std::make_shared<Engine>(Engine::Ports{
      port, port, systemClock,
      testing::FakeHttpFactory([&](const Text&) { return polls++ % 2 ? page : Text(); })});
  MainWindow window(engine, port, systemClock);
  window.SetupMainWindow();
  window.show();
  engine->Table().SetCell(4, AddressColumn, "known");

  std::vector<qint64> lateness;
  QElapsedTimer clock;
  clock.start();
  qint64 expected = 10;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    lateness.push_back(std::max<qint64>(0, clock.elapsed() - expected));
    expected = clock.elapsed() + 10;
  });
  ticker.start(10);

  window.findChild<QSpinBox*>(QString::fromUtf8("编辑框1"))->setValue(15);
  window.findChild<QSpinBox*>(QString::fromUtf8("编辑框2"))->setValue(0);
  const int flushesBefore = port->PostedFlushes();
  RunControl& control = engine->Runs();
  control.StartRun();
  QTimer::singleShot(seconds * 1000, [&] {
    control.StopRun();
    QApplication::quit();
  });
  QApplication::exec();
  const int flushes = port->PostedFlushes() - flushesBefore;
  const int iterations = engine->Statistics().ReadCount;
  std::sort(lateness.begin(), lateness.end());
  const auto percentile = [&](double p) {
    return lateness.empty() ? 0 : lateness[static_cast<size_t>(p * (lateness.size() - 1))];
  };
  std::printf("workers 15, delay 0, %d s\n", seconds);
  std::printf("iterations        %d (%.0f/s)\n", iterations, iterations / double(seconds));
  std::printf("posted flushes    %d (%.0f/s, at most one queued at a time)\n", flushes,
              flushes / double(seconds));
  std::printf("GUI timer late    median %lld ms, p99 %lld ms, max %lld ms\n",
              static_cast<long long>(percentile(0.5)), static_cast<long long>(percentile(0.99)),
              static_cast<long long>(lateness.empty() ? 0 : lateness.back()));
  std::fflush(stdout);
  // The workers are detached and still polling: end without waiting.
  std::_Exit(0);
}
