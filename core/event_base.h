// The address of an event server, as the program is built for one or told
// of one at its start.
#pragma once

#include "core/text.h"

namespace pelkora {

// An http or https address made of a scheme and a host (a name, or an IP
// address with IPv6 in brackets) with an optional port from 1 to 65535, and
// nothing after it: the poll path is appended as it is, so a trailing slash
// or a path would break every request.
bool IsValidEventBaseAddress(const Text& address);

}  // namespace pelkora
