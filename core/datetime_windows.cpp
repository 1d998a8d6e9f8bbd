#include "core/datetime.h"

namespace pelkora::datetime {

std::tm LocalCalendar(std::time_t seconds) {
  std::tm local{};
  // Fails only outside 1970 to 3000; the one caller gives the present second.
  localtime_s(&local, &seconds);  // NOLINT(cert-err33-c)
  return local;
}

}  // namespace pelkora::datetime
