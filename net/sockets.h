// Sockets as the platform opens them.
#pragma once

#include <curl/curl.h>

namespace pelkora {

// A socket for libcurl's connection to `address` (CURLOPT_OPENSOCKETFUNCTION),
// never inherited by a program started meanwhile (the browser), so that it
// holds no connection of this program's (sockets_posix.cpp, _windows.cpp).
curl_socket_t OpenUninheritableSocket(const curl_sockaddr& address);

}  // namespace pelkora
