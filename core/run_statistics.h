// The run's counters and the statistics line shown in 统计.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/datetime.h"
#include "core/ports.h"
#include "core/text.h"

namespace pelkora {

class RunStatistics {
 public:
  RunStatistics(Clock& clock, WindowPort& window) : clock_(clock), window_(window) {}

  std::atomic<int32_t> ReadCount{0};
  std::atomic<int32_t> SuccessCount{0};
  std::atomic<int32_t> FailStreak{0};
  std::atomic<int32_t> NewCount{0};
  std::atomic<DateTime> RunStart{0.0};

  // Zeroes the four counters.
  void ResetCounters();

  // Counts one iteration, recomputes the elapsed time and shows the line.
  void UpdateStatistics();

  // The latest line, as shown (empty before the first update).
  Text StatisticsLine() const;

 private:
  Clock& clock_;
  WindowPort& window_;

  mutable std::mutex StatisticsLock;
  int32_t ElapsedSeconds = 0;
  int32_t ElapsedMinutes = 0;
  int32_t ElapsedHours = 0;
  Text ElapsedText;
  Text line_;
};

}  // namespace pelkora
