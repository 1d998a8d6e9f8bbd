// The program with its real window shown, its workers polling the benchmark
// server, against the same bare pollers running beside a bare Qt window with
// a 28×3 list. Measured: polls per second, CPU per poll, the GUI thread's
// CPU, the flushes the window port asks for, and how late a 10 ms timer of
// the GUI thread runs meanwhile.
//   pelkora_window_bench anchor|program --url http://127.0.0.1:PORT
//                        [--workers N] [--delay D] [--seconds S] [--warmup W]
//                        [--timer 0|1] [--hold 1]
// Prints one line: polls=… seconds=… cpu_us=… gui_cpu_us=… flushes=…
// late_p50_us=… late_p99_us=… late_max_us=…
#include <QApplication>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench/bare_list.h"
#include "bench/bench_support.h"
#include "net/curl_http.h"
#include "tests/support/fakes.h"
#include "ui/program.h"

namespace pelkora::bench {
namespace {

// Runs the event loop through the warm-up and the measured time, with a
// 10 ms precise timer whose lateness is recorded while measuring.
struct GuiMeasurement {
  int64_t polls = 0, micros = 0, cpu = 0, guiCpu = 0, flushes = 0;
  std::vector<int64_t> lateness;

  void Run(const Arguments& args, const std::function<int64_t()>& polls_,
           const std::function<int64_t()>& flushes_) {
    int64_t p0 = 0, t0 = 0, c0 = 0, g0 = 0, f0 = 0;
    bool measuring = false;
    int64_t expected = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const int64_t now = MonotonicMicros();
      if (measuring) lateness.push_back(std::max<int64_t>(0, now - expected));
      expected = now + 10'000;
    });
    QTimer::singleShot(static_cast<int>(args.warmup * 1000), [&] {
      p0 = polls_(), t0 = MonotonicMicros(), c0 = ProcessCpuMicros(), g0 = ThreadCpuMicros();
      f0 = flushes_();
      measuring = true;
      expected = MonotonicMicros() + 10'000;
      if (args.timer) ticker.start(10);
    });
    QTimer::singleShot(static_cast<int>((args.warmup + args.seconds) * 1000), [&] {
      polls = polls_() - p0;
      micros = MonotonicMicros() - t0;
      cpu = ProcessCpuMicros() - c0;
      guiCpu = ThreadCpuMicros() - g0;
      flushes = flushes_() - f0;
      measuring = false;
      QApplication::quit();
    });
    QApplication::exec();
  }

  void Print() {
    std::sort(lateness.begin(), lateness.end());
    const auto at = [&](double p) {
      return lateness.empty()
                 ? 0LL
                 : static_cast<long long>(lateness[static_cast<size_t>(p * (lateness.size() - 1))]);
    };
    std::printf(
        "polls=%lld seconds=%.3f cpu_us=%lld gui_cpu_us=%lld flushes=%lld late_p50_us=%lld "
        "late_p99_us=%lld late_max_us=%lld\n",
        static_cast<long long>(polls), micros / 1e6, static_cast<long long>(cpu),
        static_cast<long long>(guiCpu), static_cast<long long>(flushes), at(0.5), at(0.99),
        at(1.0));
    std::fflush(stdout);
  }
};

void RunAnchor(const Arguments& args, GuiMeasurement& m) {
  QTreeWidget list;
  ShowBareList(list);
  BarePollers pollers(args.url, args.workers);
  if (args.hold) {
    AnnounceCounter(&pollers.PollCounter(), sizeof(int64_t));
    QApplication::exec();
  }
  m.Run(
      args, [&] { return pollers.Polls(); }, [] { return int64_t{0}; });
  pollers.Stop();
}

void RunProgram(const Arguments& args, GuiMeasurement& m) {
  testing::TempDir dir;
  Program::Parts parts;
  parts.eventBase = args.url;  // as --event-base gives it; libcurl clients as in the program
  parts.programDirectory = dir.Path();
  Program program(parts);
  program.InitSharedState();
  MainWindow* window = program.CreateMainWindow();
  window->findChild<QSpinBox*>(QStringLiteral("编辑框1"))->setValue(args.workers);
  window->findChild<QSpinBox*>(QStringLiteral("编辑框2"))->setValue(args.delay);
  std::shared_ptr<Engine> engine = program.GetEngine();
  std::shared_ptr<QtWindowPort> port = program.Port();
  engine->Runs().StartRun();
  if (args.hold) {
    const auto& counter = engine->Statistics().SuccessCount;
    AnnounceCounter(&counter, sizeof(counter));
    QApplication::exec();
  }
  m.Run(
      args, [&] { return int64_t{engine->Statistics().SuccessCount.load()}; },
      [&] { return int64_t{port->Output().PostedFlushes()}; });
}

}  // namespace
}  // namespace pelkora::bench

int main(int argc, char** argv) {
  using namespace pelkora::bench;
  const Arguments args(argc, argv);
  if (args.url.empty() || (args.mode != "anchor" && args.mode != "program")) {
    std::fprintf(stderr, "usage: %s anchor|program --url BASE [--workers N] [--delay D]\n",
                 argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  GuiMeasurement m;
  if (args.mode == "anchor") {
    RunAnchor(args, m);
  } else {
    RunProgram(args, m);
  }
  m.Print();
  // The program's workers are detached and may still be polling.
  std::_Exit(0);
}
