// The event server the program polls: the configured EventBaseAddress, or
// another one chosen when the program starts.
#pragma once

#include "core/text.h"

namespace pelkora {

// An http or https address made of a scheme and a host (a name, or an IP
// address with IPv6 in brackets) with an optional port from 1 to 65535, and
// nothing after it: the poll path is appended as it is, so a trailing slash
// or a path would break every request.
bool IsValidEventBaseAddress(const Text& address);

// The event server in use: EventBaseAddress until SetEventBaseAddress
// changes it. Safe to read from any thread.
const Text& CurrentEventBaseAddress();

// Makes `address` the event server in use, when it is valid; returns
// whether it was. Meant for the program's start, before any worker polls.
bool SetEventBaseAddress(const Text& address);

}  // namespace pelkora
