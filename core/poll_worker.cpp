#include "core/poll_worker.h"

namespace pelkora {
PollWorker::PollWorker(std::shared_ptr<Engine> engine, int threadNumber)
    : engine_(std::move(engine)), threadNumber_(threadNumber) {}
void PollWorker::Run() {}
void PollWorker::Iterate() {}
void PollWorker::NotifyNewPiece(const Text&, const Text&) {}
void PollWorker::Poll() {}
void PollWorker::SleepForDelay() {}
Text PollWorker::SoundPath() { return Text(); }
}  // namespace pelkora
