#include "engine/poll_worker.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "core/poll.h"
#include "core/texts.h"

namespace pelkora {

PollWorker::PollWorker(int threadNumber, const Parts& parts, std::unique_ptr<HttpClient> http)
    : threadNumber_(threadNumber),
      parts_(parts),
      http_(std::move(http)),
      pollUrl_(BuildPollUrl(threadNumber, parts_.eventBase)),
      reader_(parts_.eventBase) {
  // A stopped run (or the program's end) gives up a poll in progress, which
  // then counts as no poll at all; completion lets it finish.
  if (http_) http_->AbortWhen([&state = parts_.runState] { return state.Get() == RunState::Idle; });
}

void PollWorker::Run() {
  // A stop wakes the request in progress, to be given up at once.
  std::optional<RunStateCell::StopWatch> stopWatch;
  if (http_) stopWatch.emplace(parts_.runState, [http = http_.get()] { http->Wake(); });
  while (parts_.runState.Get() == RunState::Running) {
    try {
      Iterate();
    } catch (...) {
      // One failed iteration does not end the worker: it says why, takes
      // its delay (so that a fault that repeats cannot spin) and goes on.
      ReportError(std::current_exception());
      try {
        SleepForDelay();
      } catch (...) {
        ReportError(std::current_exception());
      }
    }
  }
  // Its lines went to the window outside the statistics' lock: one of them
  // may have overtaken a newer one. Its last word, under the lock, is the
  // line as it stands, and the last worker's is the run's final line.
  if (updatedStatistics_) parts_.statistics.ShowLatestLine();
  if (parts_.runState.Get() == RunState::Idle) parts_.window.ShowStatus(texts::CollectionEnded);
}

void PollWorker::ReportError(std::exception_ptr error) const {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pelkora: worker %d: iteration failed: %s\n", threadNumber_, e.what());
  } catch (...) {
    std::fprintf(stderr, "pelkora: worker %d: iteration failed\n", threadNumber_);
  }
}

void PollWorker::Iterate() {
  WindowPort& window = parts_.window;
  // A poll given up because the run stopped read nothing, and failed in
  // nothing: it is not counted, and the cause of the last real failure
  // stays shown. The run is over; the loop test ends the worker.
  if (!Poll()) return;

  // Completion is announced one iteration after the scan that found nothing
  // missing, after one more poll.
  // A stop that came first stays a stop.
  if (lastScan_ > SlotCount) {
    if (parts_.runState.CompleteUnlessStopped()) {
      window.ShowStatus(texts::AllCollected);
      window.ShowMessageBox(texts::AllCollected, MbOk, Text());
    }
  } else {
    lastScan_ = parts_.table.FirstMissingPiece();
  }

  parts_.statistics.UpdateStatistics();
  updatedStatistics_ = true;
  SleepForDelay();
}

bool PollWorker::Poll() {
  WindowPort& window = parts_.window;
  RunStatistics& stats = parts_.statistics;

  if (http_) {
    FetchReplyInto(*http_, pollUrl_, reply_);
  } else {
    reply_.clear();
  }
  const PieceSighting* sighting = reader_.Read(reply_);
  const HttpOutcome outcome =
      http_ ? http_->LastOutcome() : HttpOutcome{HttpOutcome::Failure::Other};
  if (!sighting && outcome.failure == HttpOutcome::Failure::Abandoned) return false;
  window.ShowFailureCause(sighting ? Text() : FailureCauseText(outcome));
  if (!sighting) {
    const int32_t k = stats.FailStreak.fetch_add(1) + 1;
    window.ShowStatus(
        k == 1 ? Text(texts::ReadFailed)
               : JoinTexts(texts::FailStreakPrefix, NumberToText(k), texts::FailStreakSuffix));
    return true;
  }

  const auto& [address, numberText, row] = *sighting;
  stats.SuccessCount.fetch_add(1);
  // A known piece, the usual case, is recorded in this one step; a new one
  // is recorded, announced and saved, and then its sighting recorded with the
  // time after the announcement (a message box may have waited for an
  // answer).
  if (parts_.table.RecordNewOrSighting(row, address, SightingTime())) {
    window.ShowStatus(FoundStatus(*sighting, true));
    stats.NewCount.fetch_add(1);
    NotifyNewPiece(numberText, address);
    parts_.records.SaveRecords();
    stats.FailStreak.store(0);
    parts_.table.RecordSighting(row, address, SightingTime());
  } else {
    window.ShowStatus(FoundStatus(*sighting, false));
    stats.FailStreak.store(0);
  }
  return true;
}

const Text& PollWorker::SightingTime() { return sightingTime_.TextOf(parts_.clock.Now()); }

// A worker sees the same piece poll after poll: its status text is made
// anew only when the address (of which the number is a part) or its news
// changes.
const Text& PollWorker::FoundStatus(const PieceSighting& sighting, bool isNew) {
  if (status_.empty() || isNew != statusIsNew_ || sighting.address != statusAddress_) {
    status_ = JoinTexts(texts::FoundPrefix, sighting.numberText,
                        isNew ? texts::FoundNewSuffix : texts::FoundKnownSuffix, sighting.address);
    statusAddress_ = sighting.address;
    statusIsNew_ = isNew;
  }
  return status_;
}

void PollWorker::NotifyNewPiece(const Text& numberText, const Text& address) {
  WindowPort& window = parts_.window;
  if (window.MessageOnNewPiece()) {
    const Text text = JoinTexts(texts::NewPieceBoxPrefix, numberText, texts::NewPieceBoxMiddle,
                                texts::CrLf, address, texts::CrLf, texts::NewPieceBoxQuestion);
    if (window.ShowMessageBox(text, MbYesNo | MbIconQuestion, texts::NewPieceBoxTitle) == IdYes) {
      window.LaunchProgram(texts::BrowserProgram, address);
    }
  }
  if (window.SoundOnNewPiece()) window.PlaySound(SoundPath());
  if (window.OpenOnNewPiece()) {
    window.CopyToClipboard(address);
    window.LaunchProgram(texts::BrowserProgram, address);
  }
}

// "canyon.mp3" exactly (letter case matters) means the file of that name in
// the program's directory (or among the installed data files, where an
// installed program keeps it); any other text is a path of its own, a
// relative one resolving against the current directory.
Text PollWorker::SoundPath() {
  WindowPort& window = parts_.window;
  if (CompareTexts(window.SoundFileText(), texts::DefaultSoundFile) == 0) {
    return JoinTexts(window.SoundDirectory(), PathSeparator, texts::DefaultSoundFile);
  }
  return window.SoundFileText();
}

// The delay is read anew every iteration. A negative value means no delay;
// a huge one saturates instead of overflowing the conversion.
void PollWorker::SleepForDelay() {
  const double seconds = TextToNumber(parts_.window.DelayText());
  const int32_t milliseconds = TruncateToInt32(seconds * 1000.0);
  // A stop wakes the worker; a start that comes before it wakes lets it
  // sleep on in the new run.
  parts_.clock.SleepMs(milliseconds > 0 ? milliseconds : 0,
                       [&state = parts_.runState] { return state.Get() == RunState::Idle; });
}

}  // namespace pelkora
