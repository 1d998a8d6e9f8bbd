#include "core/run_statistics.h"

#include <algorithm>
#include <charconv>
#include <string_view>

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

// The line's own texts, measured once.
struct LineTexts {
  std::string_view prefix = texts::StatsPrefix, reads = texts::StatsReads,
                   failures = texts::StatsFailures, pictures = texts::StatsPictures,
                   newPieces = texts::StatsNew, end = texts::StatsEnd;
  size_t Bytes() const {
    return prefix.size() + reads.size() + failures.size() + pictures.size() + newPieces.size() +
           end.size();
  }
};

constexpr size_t MaxNumberBytes = 20;  // "-9223372036854775808"

char* Put(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

char* Put(char* out, int64_t value) { return std::to_chars(out, out + MaxNumberBytes, value).ptr; }

}  // namespace

void RunStatistics::UpdateStatistics() {
  ReadCount.fetch_add(1);
  // Each thread's copy of the line it made, in a room of its own.
  thread_local Text shown;
  std::unique_lock lock(StatisticsLock);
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
  // Written into the line's own room, which the longest line fits.
  static const LineTexts lineTexts;
  line_.resize(lineTexts.Bytes() + ElapsedText.size() + 4 * MaxNumberBytes);
  char* out = line_.data();
  out = Put(out, lineTexts.prefix);
  out = Put(out, ElapsedText);
  out = Put(out, lineTexts.reads);
  out = Put(out, reads);
  out = Put(out, lineTexts.failures);
  out = Put(out, reads - successes);
  out = Put(out, lineTexts.pictures);
  out = Put(out, successes);
  out = Put(out, lineTexts.newPieces);
  out = Put(out, newPieces);
  out = Put(out, lineTexts.end);
  line_.resize(static_cast<size_t>(out - line_.data()));
  shown = line_;
  lock.unlock();
  window_.ShowStatistics(shown);
}

void RunStatistics::ShowLatestLine() {
  std::lock_guard lock(StatisticsLock);
  if (!line_.empty()) window_.ShowStatistics(line_);
}

Text RunStatistics::StatisticsLine() const {
  std::lock_guard lock(StatisticsLock);
  return line_;
}

}  // namespace pelkora
