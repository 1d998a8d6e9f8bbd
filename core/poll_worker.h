// The body of a worker thread: poll, record, notify, save, watch for the
// end of the collection, update the statistics, sleep; until the run is no
// longer running.
#pragma once

#include <memory>

#include "core/engine.h"

namespace pelkora {

class PollWorker {
 public:
  PollWorker(std::shared_ptr<Engine> engine, int threadNumber);

  // The loop; returns once a loop test finds the run not running.
  void Run();

  // One iteration, steps 2 to 7 of the loop (the poll to the delay).
  void Iterate();

  // The notifications for a new piece: message box, sound, browser.
  void NotifyNewPiece(const Text& numberText, const Text& address);

 private:
  void Poll();
  void SleepForDelay();
  Text SoundPath();

  std::shared_ptr<Engine> engine_;
  int threadNumber_;
  int lastScan_ = 0;
  std::unique_ptr<HttpClient> http_;
};

}  // namespace pelkora
