// What the benchmark programs share: process and thread CPU time, a count of
// user-space instructions, the bare libcurl pollers that serve as the anchor,
// a window port that drops every output, and argument reading.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/ports.h"
#include "tests/support/null_window.h"

namespace pelkora::bench {

// CPU time of the whole process (user + system), in microseconds.
int64_t ProcessCpuMicros();
// CPU time of the calling thread, in microseconds.
int64_t ThreadCpuMicros();
// Microseconds on a monotonic clock.
int64_t MonotonicMicros();

// Counts the instructions run in user space by this process and every thread
// it starts after Start(). A thread's count is added when it ends, so read
// after the threads being measured have ended. Unavailable (Read() < 0) where
// the kernel refuses performance counters.
class InstructionCounter {
 public:
  InstructionCounter();
  ~InstructionCounter();
  InstructionCounter(const InstructionCounter&) = delete;
  InstructionCounter& operator=(const InstructionCounter&) = delete;
  void Start();
  int64_t Read() const;

 private:
  int fd_ = -1;
};

// One poll of the anchor on its easy handle, whose write callback appends
// to `body`: whether a reply came. A function of its own, so that an
// instruction count can be confined to it (callgrind
// --toggle-collect=pelkora::bench::BarePoll*).
bool BarePoll(void* handle, std::string& body);

// The anchor: `workers` threads, each with one kept-alive libcurl easy handle
// set up as the program sets its own, polling as fast as they can until
// Stop().
class BarePollers {
 public:
  BarePollers(const std::string& url, int workers);
  ~BarePollers();
  BarePollers(const BarePollers&) = delete;
  BarePollers& operator=(const BarePollers&) = delete;
  int64_t Polls() const { return polls_.load(std::memory_order_relaxed); }
  const std::atomic<int64_t>& PollCounter() const { return polls_; }
  // Stops and joins the threads.
  void Stop();

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> polls_{0};
  std::vector<std::thread> threads_;
};

using testing::NullWindow;

// "--name value" pairs after the mode word.
struct Arguments {
  Arguments(int argc, char** argv);
  std::string mode;
  std::string url;  // the server's base address, e.g. http://127.0.0.1:4321
  int workers = 15;
  int delay = 0;
  double seconds = 2.0;
  double warmup = 0.5;
  bool timer = true;  // --timer 0: no 10 ms GUI timer (it costs CPU itself)
  // --hold 1: polls until killed, measuring nothing itself; the benchmark
  // script reads the poll counter (see AnnounceCounter) and the CPU time
  // from outside while it lets this process and its anchor run in turn.
  bool hold = false;
  bool reads = false;  // --reads 1: the engine counts every poll, not only those with a piece
  // --polls N: measures until N polls have been made since the warm-up,
  // not for a time; for instruction counts, which are then of the same work
  // on either side however fast it runs (under callgrind, slowly).
  int64_t polls = 0;
};

// For --hold: prints "counter=ADDRESS bytes=N", where the count of polls
// so far lies in this process (a little-endian integer of N bytes).
void AnnounceCounter(const void* counter, size_t bytes);

// Sleeps the calling thread for `seconds`.
void SleepSeconds(double seconds);

}  // namespace pelkora::bench
