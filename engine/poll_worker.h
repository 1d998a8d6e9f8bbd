// The body of a worker thread: poll, record, notify, save, watch for the
// end of the collection, update the statistics, sleep; until the run is no
// longer running.
#pragma once

#include <exception>
#include <memory>

#include "core/poll.h"
#include "core/ports.h"
#include "core/result_table.h"
#include "core/run_statistics.h"
#include "engine/run_state.h"
#include "records/record_file.h"

namespace pelkora {

class PollWorker {
 public:
  // What a worker uses; each outlives the worker.
  struct Parts {
    ResultTable& table;
    RunStatistics& statistics;
    RecordFile& records;
    RunStateCell& runState;
    WindowPort& window;
    Clock& clock;
    // The event server's scheme and host, polled and looked for in replies.
    Text eventBase;
  };

  // `http` is the worker's own client (none: every poll fails).
  PollWorker(int threadNumber, const Parts& parts, std::unique_ptr<HttpClient> http);

  // The loop; returns once a loop test finds the run not running.
  void Run();

  // One iteration: poll, record and notify, watch for completion, count,
  // sleep the delay; only the poll when it was given up for a stop.
  void Iterate();

  // The notifications for a new piece: message box, sound, browser.
  void NotifyNewPiece(const Text& numberText, const Text& address);

 private:
  // False for a poll given up because the run stopped: nothing shown or
  // counted.
  bool Poll();
  // The time column's text for a sighting now.
  const Text& SightingTime();
  // The status text of a sighting, new or known.
  const Text& FoundStatus(const PieceSighting& sighting, bool isNew);
  void SleepForDelay();
  // One line on stderr: an iteration failed.
  void ReportError(std::exception_ptr error) const;
  Text SoundPath();

  int threadNumber_;
  Parts parts_;
  std::unique_ptr<HttpClient> http_;
  Text pollUrl_;
  Text reply_;  // of the last poll
  SightingReader reader_;
  DateTimeTextKeeper sightingTime_;
  Text status_;  // the last found status (none yet: empty), of:
  Text statusAddress_;
  bool statusIsNew_ = false;
  int lastScan_ = 0;
  bool updatedStatistics_ = false;  // this worker has shown a line
};

}  // namespace pelkora
