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

struct CurlLibrary {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_multi_poll) multi_poll;
};

// The library, loaded and set up on the first call (from any thread, once);
// nullptr when it cannot be loaded, and then every request fails.
const CurlLibrary* LoadCurl();

}  // namespace pelkora
