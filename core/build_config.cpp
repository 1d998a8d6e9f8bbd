// The values fixed when the program is configured. Only this file sees the
// definitions, so changing one of them rebuilds one file.
#include "core/build_config.h"

#include "core/event_base.h"

#ifndef PELKORA_EVENT_BASE_ADDRESS
#error "PELKORA_EVENT_BASE_ADDRESS is set by the build"
#endif
#ifndef PELKORA_SITE_ADDRESS
#error "PELKORA_SITE_ADDRESS is set by the build"
#endif
#ifndef PELKORA_VERSION
#error "PELKORA_VERSION is set by the build"
#endif
#ifndef PELKORA_DATA_FROM_PROGRAM
#error "PELKORA_DATA_FROM_PROGRAM is set by the build"
#endif

namespace pelkora {

static_assert(IsValidEventBaseAddress(PELKORA_EVENT_BASE_ADDRESS),
              "PELKORA_EVENT_BASE_ADDRESS must be http:// or https://, a host and an optional "
              "port from 1 to 65535, without a trailing slash (e.g. http://event.example.com)");

const char EventBaseAddress[] = PELKORA_EVENT_BASE_ADDRESS;
const char SiteAddress[] = PELKORA_SITE_ADDRESS;
const char ProgramVersion[] = PELKORA_VERSION;
const char InstalledDataFromProgram[] = PELKORA_DATA_FROM_PROGRAM;

}  // namespace pelkora
