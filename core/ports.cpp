#include "core/ports.h"

#include <chrono>

namespace pelkora {

int64_t Clock::SteadyMilliseconds() { return MillisecondsBetween(Now(), DateTime{0}); }

DateTime SystemClock::Now() { return LocalNow(); }

int64_t SystemClock::SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SystemClock::SleepMs(int64_t milliseconds, const WakeCondition& wakeWhen) {
  if (milliseconds <= 0) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // The condition is tested under the lock that WakeSleepers takes, so a
  // wake-up between the test and the wait cannot be missed.
  std::unique_lock lock(mutex_);
  while (!(wakeWhen && wakeWhen())) {
    if (woken_.wait_until(lock, until) == std::cv_status::timeout) return;
  }
}

void SystemClock::WakeSleepers() {
  { std::lock_guard lock(mutex_); }
  woken_.notify_all();
}

}  // namespace pelkora
