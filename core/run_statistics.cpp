#include "core/run_statistics.h"

#include <algorithm>
#include <charconv>

#include "core/texts.h"

namespace pelkora {

void RunStartTime::store(DateTime localStart) {
  const int64_t steadyNow = clock_.SteadyMilliseconds();
  const int64_t sinceStart = MillisecondsBetween(clock_.Now(), localStart);
  std::lock_guard lock(mutex_);
  local_ = localStart;
  steadyStart_ = steadyNow - sinceStart;
}

DateTime RunStartTime::load() const {
  std::lock_guard lock(mutex_);
  return local_;
}

int64_t RunStartTime::ElapsedMilliseconds() const {
  const int64_t steadyNow = clock_.SteadyMilliseconds();
  std::lock_guard lock(mutex_);
  return steadyNow - steadyStart_;
}

void RunStatistics::ResetCounters() {
  ReadCount = 0;
  SuccessCount = 0;
  FailStreak = 0;
  NewCount = 0;
}

namespace {

void AppendNumber(Text& out, int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace

void RunStatistics::UpdateStatistics() {
  ReadCount.fetch_add(1);
  std::lock_guard lock(StatisticsLock);
  const int32_t seconds =
      TruncateToInt32(static_cast<double>(RunStart.ElapsedMilliseconds()) / 1000.0);
  // The elapsed time changes once a second, the counts at every poll: the
  // elapsed text is made anew only when it changes, the line in place.
  if (seconds != ElapsedSeconds || ElapsedText.empty()) {
    ElapsedSeconds = seconds;
    ElapsedMinutes = ElapsedSeconds / 60 % 60;
    ElapsedHours = ElapsedSeconds / 3600;
    ElapsedText = JoinTexts(NumberToText(ElapsedHours), texts::Hours, NumberToText(ElapsedMinutes),
                            texts::Minutes, NumberToText(ElapsedSeconds % 60), texts::Seconds);
  }
  // A worker counts its sighting (and a new piece) during its poll, its read
  // only here at its iteration's end: another worker's line may see the
  // first without the second. It shows no more pictures than reads, nor new
  // pieces than pictures, so no failure count below zero; the line after the
  // last iteration is exact.
  const int64_t reads = ReadCount.load();
  const int64_t successes = std::min<int64_t>(SuccessCount.load(), reads);
  const int64_t newPieces = std::min<int64_t>(NewCount.load(), successes);
  line_.clear();
  line_.append(texts::StatsPrefix).append(ElapsedText).append(texts::StatsReads);
  AppendNumber(line_, reads);
  line_.append(texts::StatsFailures);
  AppendNumber(line_, reads - successes);
  line_.append(texts::StatsPictures);
  AppendNumber(line_, successes);
  line_.append(texts::StatsNew);
  AppendNumber(line_, newPieces);
  line_.append(texts::StatsEnd);
  window_.ShowStatistics(line_);
}

Text RunStatistics::StatisticsLine() const {
  std::lock_guard lock(StatisticsLock);
  return line_;
}

}  // namespace pelkora
