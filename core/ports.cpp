#include "core/ports.h"

#include <chrono>
#include <thread>

namespace pelkora {

DateTime SystemClock::Now() { return LocalNow(); }

void SystemClock::SleepMs(int64_t milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace pelkora
