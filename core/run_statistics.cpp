#include "core/run_statistics.h"

#include "core/texts.h"

namespace pelkora {

void RunStatistics::ResetCounters() {
  ReadCount = 0;
  SuccessCount = 0;
  FailStreak = 0;
  NewCount = 0;
}

void RunStatistics::UpdateStatistics() {
  ReadCount.fetch_add(1);
  std::lock_guard lock(StatisticsLock);
  ElapsedSeconds = TruncateToInt32(SecondsBetween(clock_.Now(), RunStart.load()));
  ElapsedMinutes = ElapsedSeconds / 60 % 60;
  ElapsedHours = ElapsedSeconds / 3600;
  ElapsedText = JoinTexts(NumberToText(ElapsedHours), texts::Hours, NumberToText(ElapsedMinutes),
                          texts::Minutes, NumberToText(ElapsedSeconds % 60), texts::Seconds);
  const int64_t reads = ReadCount.load();
  const int64_t successes = SuccessCount.load();
  line_ = JoinTexts(texts::StatsPrefix, ElapsedText, texts::StatsReads, NumberToText(reads),
                    texts::StatsFailures, NumberToText(reads - successes), texts::StatsPictures,
                    NumberToText(successes), texts::StatsNew, NumberToText(NewCount.load()),
                    texts::StatsEnd);
  window_.ShowStatistics(line_);
}

Text RunStatistics::StatisticsLine() const {
  std::lock_guard lock(StatisticsLock);
  return line_;
}

}  // namespace pelkora
