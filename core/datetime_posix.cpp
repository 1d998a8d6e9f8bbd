#include "core/datetime.h"

namespace pelkora::datetime {

std::tm LocalCalendar(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace pelkora::datetime
