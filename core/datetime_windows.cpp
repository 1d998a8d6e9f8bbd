#include "core/datetime.h"

namespace pelkora::datetime {

std::tm LocalCalendar(std::time_t seconds) {
  std::tm local{};
  localtime_s(&local, &seconds);
  return local;
}

}  // namespace pelkora::datetime
