#include <pthread.h>

#include <csignal>

#include "eventd/stop_requests.h"

namespace pelkora::eventd {
namespace {

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

void CatchStopRequests() {
  // SIGINT and SIGTERM are taken by the main thread alone, with sigwait;
  // every server thread starts with them blocked.
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

const char* WaitForStopRequest() {
  const sigset_t signals = StopSignals();
  int signal = 0;
  sigwait(&signals, &signal);
  return signal == SIGINT ? "SIGINT" : "SIGTERM";
}

}  // namespace pelkora::eventd
