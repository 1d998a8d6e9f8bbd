#include "core/poll_worker.h"

#include <cmath>

#include "core/poll.h"
#include "core/texts.h"

namespace pelkora {

PollWorker::PollWorker(std::shared_ptr<Engine> engine, int threadNumber)
    : engine_(std::move(engine)), threadNumber_(threadNumber), http_(engine_->NewHttpClient()) {}

void PollWorker::Run() {
  while (engine_->GetRunState() == RunState::Running) Iterate();
  if (engine_->GetRunState() == RunState::Idle) {
    engine_->Window().ShowStatus(texts::CollectionEnded);
  }
}

void PollWorker::Iterate() {
  Engine& engine = *engine_;
  WindowPort& window = engine.Window();
  Poll();

  // Completion is announced one iteration after the scan that found nothing
  // missing, after one more poll.
  if (lastScan_ > SlotCount) {
    engine.SetRunState(RunState::Complete);
    window.ShowStatus(texts::AllCollected);
    window.ShowMessageBox(texts::AllCollected, MbOk, Text());
  } else {
    lastScan_ = engine.Table.FirstMissingPiece();
  }

  engine.Statistics.UpdateStatistics();
  SleepForDelay();
}

void PollWorker::Poll() {
  Engine& engine = *engine_;
  WindowPort& window = engine.Window();
  RunStatistics& stats = engine.Statistics;

  const Text reply = http_ ? FetchReply(*http_, BuildPollUrl(threadNumber_)) : Text();
  const std::optional<PieceSighting> sighting = ParseReply(reply);
  if (!sighting) {
    const int32_t k = stats.FailStreak.fetch_add(1) + 1;
    window.ShowStatus(
        k == 1 ? Text(texts::ReadFailed)
               : JoinTexts(texts::FailStreakPrefix, NumberToText(k), texts::FailStreakSuffix));
    return;
  }

  const auto& [address, numberText, row] = *sighting;
  stats.SuccessCount.fetch_add(1);
  if (engine.Table.RecordIfNew(row, address, DateTimeToText(engine.TheClock().Now()))) {
    window.ShowStatus(JoinTexts(texts::FoundPrefix, numberText, texts::FoundNewSuffix, address));
    stats.NewCount.fetch_add(1);
    NotifyNewPiece(numberText, address);
    engine.Records.SaveRecords();
  } else {
    window.ShowStatus(JoinTexts(texts::FoundPrefix, numberText, texts::FoundKnownSuffix, address));
  }
  stats.FailStreak.store(0);
  engine.Table.RecordSighting(row, address, DateTimeToText(engine.TheClock().Now()));
}

void PollWorker::NotifyNewPiece(const Text& numberText, const Text& address) {
  WindowPort& window = engine_->Window();
  if (window.MessageOnNewPiece()) {
    const Text text = JoinTexts(texts::NewPieceBoxPrefix, numberText, texts::NewPieceBoxMiddle,
                                texts::CrLf, address, texts::CrLf, texts::NewPieceBoxQuestion);
    if (window.ShowMessageBox(text, MbYesNo | MbIconQuestion, texts::NewPieceBoxTitle) == IdYes) {
      window.LaunchProgram(texts::BrowserProgram, address);
    }
  }
  if (window.SoundOnNewPiece()) window.PlaySound(SoundPath());
  if (window.OpenOnNewPiece()) {
    window.ApplicationCall(address);
    window.LaunchProgram(texts::BrowserProgram, address);
  }
}

// "canyon.mp3" exactly (letter case matters) means the file of that name in
// the program's directory; any other text is a path of its own, a relative
// one resolving against the current directory.
Text PollWorker::SoundPath() {
  WindowPort& window = engine_->Window();
  if (CompareTexts(window.SoundFileText(), texts::DefaultSoundFile) == 0) {
    return JoinTexts(window.ProgramDirectory(), PathSeparator, texts::DefaultSoundFile);
  }
  return window.SoundFileText();
}

// The delay is read anew every iteration. A negative value means no delay;
// a huge one saturates instead of overflowing the conversion.
void PollWorker::SleepForDelay() {
  const double seconds = TextToNumber(engine_->Window().DelayText());
  const int32_t milliseconds = TruncateToInt32(seconds * 1000.0);
  engine_->TheClock().SleepMs(milliseconds > 0 ? milliseconds : 0);
}

}  // namespace pelkora
