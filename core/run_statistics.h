// The run's counters and the statistics line shown in 统计.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/datetime.h"
#include "core/ports.h"
#include "core/text.h"

namespace pelkora {

// The local date-time a run started at, together with the reading of the
// clock's steady time at that moment, set and read as one value. The run's
// elapsed time counts on the steady clock, so a step of the local time
// during the run does not move it. Read and set like the atomic value it
// stands for (load, store, assignment).
class RunStartTime {
 public:
  explicit RunStartTime(Clock& clock) : clock_(clock) {}
  RunStartTime(const RunStartTime&) = delete;
  RunStartTime& operator=(const RunStartTime&) = delete;

  // `localStart` is a moment of the clock's local time, its Now() when a run
  // starts; a moment before Now() makes the run count as started that long
  // ago.
  void store(DateTime localStart);
  RunStartTime& operator=(DateTime localStart) {
    store(localStart);
    return *this;
  }
  DateTime load() const;
  operator DateTime() const { return load(); }

  // The steady clock's milliseconds from the start to now.
  int64_t ElapsedMilliseconds() const;

 private:
  Clock& clock_;
  mutable std::mutex mutex_;
  DateTime local_ = 0.0;
  // The steady reading at local_: a clock whose steady time follows its
  // local time (the default) reads MillisecondsBetween(local_, 0) there.
  int64_t steadyStart_ = 0;
};

class RunStatistics {
 public:
  RunStatistics(Clock& clock, WindowPort& window) : RunStart(clock), window_(window) {}

  std::atomic<int32_t> ReadCount{0};
  std::atomic<int32_t> SuccessCount{0};
  std::atomic<int32_t> FailStreak{0};
  std::atomic<int32_t> NewCount{0};
  RunStartTime RunStart;

  // Zeroes the four counters.
  void ResetCounters();

  // Counts one iteration, recomputes the elapsed time and shows the line.
  // The line is made under the lock and shown after it is let go, so that
  // the workers' updates never wait on the window; of two workers' lines
  // shown at once the older may then come last, until the next update or
  // ShowLatestLine.
  void UpdateStatistics();
  // Shows the line as it stands, under the lock: what a worker shows as it
  // ends. The last worker to end shows the exact line last.
  void ShowLatestLine();

  // The latest line, as shown (empty before the first update).
  Text StatisticsLine() const;

 private:
  WindowPort& window_;

  mutable std::mutex StatisticsLock;
  int32_t ElapsedSeconds = 0;
  int32_t ElapsedMinutes = 0;
  int32_t ElapsedHours = 0;
  Text ElapsedText;
  Text line_;
};

}  // namespace pelkora
