// Loading the record file at start-up, whatever is at its path, against the
// anchor of loading a file in the saved form. The two loads alternate in
// every iteration; the "ratio" counter is the bad file's time over the
// anchor's, and "cell bytes" what the load put into the table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/texts.h"
#include "records/record_file.h"
#include "tests/support/fakes.h"

namespace pelkora {
namespace {

using testing::FakeWindow;
using testing::TempDir;
using testing::WriteFileBytes;

// Loads the record file of `directory` into a fresh table; returns the
// bytes of its address column.
size_t Load(const std::string& directory) {
  FakeWindow window;
  window.SetProgramDirectory(directory);
  ResultTable table;
  RecordFile(table, window).LoadRecords();
  size_t bytes = 0;
  for (int r = 0; r < SlotCount; ++r) bytes += table.GetCell(r, AddressColumn).size();
  return bytes;
}

void BM_LoadAgainstSavedForm(benchmark::State& state) {
  TempDir anchor, subject;
  {
    FakeWindow window;
    window.SetProgramDirectory(anchor.Path());
    ResultTable table;
    RecordFile(table, window).SaveRecords();
  }
  const std::filesystem::path file =
      NativePath(JoinTexts(subject.Path(), PathSeparator, texts::RecordFileName));
  switch (state.range(0)) {
    case 0:  // a 100 MB file of one line
      WriteFileBytes(file.string(), std::string(100 << 20, 'h'));
      state.SetLabel("100 MB one line");
      break;
    case 1:  // 10,000 lines
    {
      std::string lines;
      for (int k = 1; k <= 10000; ++k) lines += std::to_string(k) + "、http://e/" + "\r\n";
      WriteFileBytes(file.string(), lines);
      state.SetLabel("10,000 lines");
      break;
    }
    case 2:  // a link to /dev/zero
      std::filesystem::create_symlink("/dev/zero", file);
      state.SetLabel("link to /dev/zero");
      break;
    default: {  // the largest file a save writes: the longest address in every row
      FakeWindow window;
      window.SetProgramDirectory(subject.Path());
      ResultTable table;
      for (int r = 0; r < SlotCount; ++r) {
        Text address = JoinTexts(EventBaseAddress, PicturePath, "?id=", NumberToText(r + 1), "&t=");
        address.append(MaxRecordCellBytes - address.size(), 'x');
        table.SetCell(r, AddressColumn, address);
      }
      RecordFile(table, window).SaveRecords();
      state.SetLabel("28 addresses of 1 MiB, saved");
      break;
    }
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration anchorTime{}, subjectTime{};
  size_t cellBytes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(Load(anchor.Path()));
    auto t1 = Clock::now();
    cellBytes = Load(subject.Path());
    auto t2 = Clock::now();
    anchorTime += t1 - t0;
    subjectTime += t2 - t1;
  }
  state.counters["ratio"] = std::chrono::duration<double>(subjectTime).count() /
                            std::chrono::duration<double>(anchorTime).count();
  state.counters["cell bytes"] = static_cast<double>(cellBytes);
}
BENCHMARK(BM_LoadAgainstSavedForm)->DenseRange(0, 3);

}  // namespace
}  // namespace pelkora
