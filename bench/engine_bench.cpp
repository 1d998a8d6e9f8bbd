// Hot paths of a run: parsing a reply (every poll), an iteration of a worker
// against an in-memory server, the save after a new piece, and the sort at
// the start of a run.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "core/poll.h"
#include "core/texts.h"
#include "engine/engine.h"
#include "sorting/report_sorter.h"
#include "tests/support/fakes.h"

namespace pelkora {
namespace {

Text PageWithPiece(size_t padding) {
  return Text(padding, 'x') + "\r\n" + EventBaseAddress + PicturePath +
         "?sid=123&id=17&t=abc\r\n<p>页面文字</p>";
}

void BM_ParseReply(benchmark::State& state) {
  const Text reply = PageWithPiece(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ParseReply(reply));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_ParseReply)->Arg(2 << 10)->Arg(64 << 10)->Arg(1 << 20);

void BM_ParseReplyWithoutPiece(benchmark::State& state) {
  const Text reply(static_cast<size_t>(state.range(0)), 'h');
  for (auto _ : state) benchmark::DoNotOptimize(ParseReply(reply));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_ParseReplyWithoutPiece)->Arg(2 << 10)->Arg(1 << 20);

struct BenchEngine {
  BenchEngine(Text reply)
      : window(std::make_shared<testing::FakeWindow>()),
        http(testing::FakeHttpFactory([reply](const Text&) { return reply; })),
        engine(std::make_shared<Engine>(Engine::Ports{
            window, window, std::make_shared<testing::FakeClock>(), http, EventBaseAddress})) {
    window->SetProgramDirectory(dir.Path());
  }
  testing::TempDir dir;
  std::shared_ptr<testing::FakeWindow> window;
  HttpClientFactory http;
  std::shared_ptr<Engine> engine;
};

// One worker iteration for a known piece: poll, parse, record, scan,
// statistics, against a window and a clock that cost nothing themselves, so
// that only the engine's own work is measured (the HTTP is in memory).
void BM_WorkerIteration(benchmark::State& state) {
  testing::TempDir dir;
  const Text reply = PageWithPiece(1024);
  auto window = std::make_shared<bench::NullWindow>("1", "0", dir.Path());
  const HttpClientFactory http = testing::FakeHttpFactory([reply](const Text&) { return reply; });
  auto engine = std::make_shared<Engine>(
      Engine::Ports{window, window, std::make_shared<SystemClock>(), http, EventBaseAddress});
  engine->Table().SetCell(16, AddressColumn, "known");
  PollWorker worker(1, engine->WorkerParts(), http());
  for (auto _ : state) worker.Iterate();
}
BENCHMARK(BM_WorkerIteration);

void BM_SaveRecords(benchmark::State& state) {
  BenchEngine b("");
  for (int r = 0; r < SlotCount; ++r) {
    b.engine->Table().SetCell(r, AddressColumn, PageWithPiece(0).substr(2));
  }
  for (auto _ : state) benchmark::DoNotOptimize(b.engine->Records().SaveRecords());
}
BENCHMARK(BM_SaveRecords);

void BM_StartOfRunSort(benchmark::State& state) {
  BenchEngine b("");
  ReportList& list = b.engine->List();
  bool ascending = true;
  for (auto _ : state) {
    ReportSorter(list, NumberColumn, ascending);
    ascending = !ascending;
  }
}
BENCHMARK(BM_StartOfRunSort);

}  // namespace
}  // namespace pelkora
