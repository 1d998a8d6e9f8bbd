// libcurl, reached through a table of its functions.
//
// On the free desktops the library is loaded when the first HTTP client is
// made, not when the program starts: libcurl and what it needs (TLS,
// Kerberos, LDAP, SSH and more) are dozens of shared libraries, and the
// window should not wait for them nor carry them while nobody polls. Where
// the program is linked with libcurl (Windows) the table holds the linked
// functions.
#pragma once

#include <curl/curl.h>

namespace pelkora {

// The functions the client uses, each as X(name) for curl_name.
#define PELKORA_CURL_FUNCTIONS(X) \
  X(global_init)                  \
  X(easy_init)                    \
  X(easy_cleanup)                 \
  X(easy_setopt)                  \
  X(easy_getinfo)                 \
  X(multi_init)                   \
  X(multi_cleanup)                \
  X(multi_add_handle)             \
  X(multi_remove_handle)          \
  X(multi_perform)                \
  X(multi_info_read)              \
  X(multi_poll)

struct CurlLibrary {
#define PELKORA_CURL_FIELD(name) decltype(&curl_##name) name = nullptr;
  PELKORA_CURL_FUNCTIONS(PELKORA_CURL_FIELD)
#undef PELKORA_CURL_FIELD
};

// The library, loaded and set up on the first call (from any thread, once);
// nullptr when it cannot be loaded, and then every request fails.
const CurlLibrary* LoadCurl();

}  // namespace pelkora
