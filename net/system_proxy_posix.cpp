// Outside Windows the environment is the system's proxy setting, and
// libcurl reads it itself.
#include "net/system_proxy.h"

namespace pelkora {

std::optional<SystemProxySetting> ReadSystemProxySetting() { return std::nullopt; }

}  // namespace pelkora
