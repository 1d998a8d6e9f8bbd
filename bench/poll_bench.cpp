// Polls per second, CPU per poll and user-space instructions per poll of
// the engine on its own (no window), or of the bare libcurl pollers it is
// measured against, polling the benchmark server as fast as they can.
//   pelkora_poll_bench anchor|engine --url http://127.0.0.1:PORT --workers N
//                      [--seconds S | --polls N] [--warmup W] [--hold 1] [--reads 1]
// The engine's polls are those that found a piece; with --reads 1 every
// poll, failed or not (for a server whose replies hold none).
// Prints one line: polls=… seconds=… cpu_us=… instructions=… (instructions
// count the whole run, warm-up and end included, with total_polls=…).
// Under callgrind, one poll's instructions are counted alone with
// --collect-atstart=no and --toggle-collect= the poll's function:
// pelkora::PollWorker::Iterate() and pelkora::bench::BarePoll*.
//
//   pelkora_poll_bench stop --url http://127.0.0.1:PORT|stall --workers N
//                      [--seconds S]
// How long a stop takes to end every worker: runs started and stopped again
// and again for S seconds, each run stopped 0.2 s after its start. With
// "stall" the event server is one that takes every request and never
// answers, so every worker is inside a transfer when the stop comes.
// Prints one line: stops=… median_us=… max_us=…
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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
  if (args.polls > 0) {
    while (polls() - p0 < args.polls) SleepSeconds(0.001);
  } else {
    SleepSeconds(args.seconds);
  }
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
      window, window, std::make_shared<SystemClock>(), CurlHttpClientFactory(), args.url});
  engine->Runs().StartRun();
  if (args.hold) {
    const auto& counter =
        args.reads ? engine->Statistics().ReadCount : engine->Statistics().SuccessCount;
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

// A server on loopback that takes connections (the kernel completes them)
// and never reads or answers: every request to it stalls.
std::string StallingServer() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 512) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("stalling server");
    std::exit(1);
  }
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

struct StopFigures {
  std::vector<int64_t> micros;  // from StopRun() to the last worker's end
};

StopFigures RunStops(Arguments args) {
  if (args.url == "stall") args.url = StallingServer();
  StopFigures f;
  testing::TempDir dir;
  auto window = std::make_shared<NullWindow>(std::to_string(args.workers), "0", dir.Path());
  auto engine = std::make_shared<Engine>(Engine::Ports{
      window, window, std::make_shared<SystemClock>(), CurlHttpClientFactory(), args.url});
  const int64_t end = MonotonicMicros() + static_cast<int64_t>(args.seconds * 1e6);
  while (MonotonicMicros() < end || f.micros.empty()) {
    engine->Runs().StartRun();
    SleepSeconds(0.2);
    const int64_t t0 = MonotonicMicros();
    engine->Runs().StopRun();
    if (!engine->Workers().WaitUntilNone(std::chrono::seconds(30))) {
      std::fprintf(stderr, "workers still alive 30 s after a stop\n");
      std::exit(1);
    }
    f.micros.push_back(MonotonicMicros() - t0);
  }
  return f;
}

}  // namespace
}  // namespace pelkora::bench

int main(int argc, char** argv) {
  using namespace pelkora::bench;
  const Arguments args(argc, argv);
  if (args.url.empty() || (args.mode != "anchor" && args.mode != "engine" && args.mode != "stop")) {
    std::fprintf(stderr, "usage: %s anchor|engine|stop --url BASE --workers N [--seconds S]\n",
                 argv[0]);
    return 2;
  }
  if (args.mode == "stop") {
    StopFigures f = RunStops(args);
    std::sort(f.micros.begin(), f.micros.end());
    std::printf("stops=%zu median_us=%lld max_us=%lld\n", f.micros.size(),
                static_cast<long long>(f.micros[f.micros.size() / 2]),
                static_cast<long long>(f.micros.back()));
    std::fflush(stdout);
    std::_Exit(0);
  }
  const Figures f = args.mode == "anchor" ? RunAnchor(args) : RunEngine(args);
  std::printf("polls=%lld seconds=%.3f cpu_us=%lld total_polls=%lld instructions=%lld\n",
              static_cast<long long>(f.polls), f.micros / 1e6, static_cast<long long>(f.cpu),
              static_cast<long long>(f.totalPolls), static_cast<long long>(f.instructions));
  std::fflush(stdout);
  // Detached workers may still be leaving: end without static destructors.
  std::_Exit(0);
}
