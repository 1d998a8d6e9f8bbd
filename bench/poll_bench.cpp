// Polls per second, CPU per poll and user-space instructions per poll of
// the engine on its own (no window), or of the bare libcurl pollers it is
// measured against, polling the benchmark server as fast as they can.
//   pelkora_poll_bench anchor|engine --url http://127.0.0.1:PORT --workers N
//                      [--seconds S] [--warmup W] [--hold 1]
// Prints one line: polls=… seconds=… cpu_us=… instructions=… (instructions
// count the whole run, warm-up and end included, with total_polls=…).
#include <cstdio>
#include <memory>

#include "bench/bench_support.h"
#include "engine/engine.h"
#include "net/curl_http.h"
#include "tests/support/fakes.h"

namespace pelkora::bench {
namespace {

struct Figures {
  int64_t polls = 0, micros = 0, cpu = 0, totalPolls = 0, instructions = -1;
};

// Measures `polls` between the warm-up and the end.
template <class PollCount>
void Measure(const Arguments& args, PollCount polls, Figures& f) {
  SleepSeconds(args.warmup);
  const int64_t p0 = polls(), t0 = MonotonicMicros(), c0 = ProcessCpuMicros();
  SleepSeconds(args.seconds);
  f.polls = polls() - p0;
  f.micros = MonotonicMicros() - t0;
  f.cpu = ProcessCpuMicros() - c0;
}

Figures RunAnchor(const Arguments& args) {
  Figures f;
  InstructionCounter instructions;
  instructions.Start();
  BarePollers pollers(args.url, args.workers);
  if (args.hold) {
    AnnounceCounter(&pollers.PollCounter(), sizeof(int64_t));
    while (true) SleepSeconds(3600);
  }
  Measure(
      args, [&] { return pollers.Polls(); }, f);
  pollers.Stop();
  f.totalPolls = pollers.Polls();
  f.instructions = instructions.Read();
  return f;
}

Figures RunEngine(const Arguments& args) {
  Figures f;
  testing::TempDir dir;
  InstructionCounter instructions;
  instructions.Start();
  auto window = std::make_shared<NullWindow>(std::to_string(args.workers),
                                             std::to_string(args.delay), dir.Path());
  // The server's own address as the event server's, as --event-base gives it.
  auto engine = std::make_shared<Engine>(Engine::Ports{
      window, window, std::make_shared<SystemClock>(), CurlHttpClientFactory(), {}, args.url});
  engine->Runs().StartRun();
  if (args.hold) {
    const auto& counter = engine->Statistics().SuccessCount;
    AnnounceCounter(&counter, sizeof(counter));
    while (true) SleepSeconds(3600);
  }
  Measure(
      args, [&] { return int64_t{engine->Statistics().SuccessCount.load()}; }, f);
  engine->Runs().StopRun();
  for (int i = 0; i < 2000 && engine->Workers().Live() > 0; ++i) SleepSeconds(0.005);
  SleepSeconds(0.02);  // the last worker leaves its thread
  f.totalPolls = engine->Statistics().SuccessCount.load();
  f.instructions = instructions.Read();
  return f;
}

}  // namespace
}  // namespace pelkora::bench

int main(int argc, char** argv) {
  using namespace pelkora::bench;
  const Arguments args(argc, argv);
  if (args.url.empty() || (args.mode != "anchor" && args.mode != "engine")) {
    std::fprintf(stderr, "usage: %s anchor|engine --url BASE --workers N [--seconds S]\n", argv[0]);
    return 2;
  }
  const Figures f = args.mode == "anchor" ? RunAnchor(args) : RunEngine(args);
  std::printf("polls=%lld seconds=%.3f cpu_us=%lld total_polls=%lld instructions=%lld\n",
              static_cast<long long>(f.polls), f.micros / 1e6, static_cast<long long>(f.cpu),
              static_cast<long long>(f.totalPolls), static_cast<long long>(f.instructions));
  std::fflush(stdout);
  // Detached workers may still be leaving: end without static destructors.
  std::_Exit(0);
}
