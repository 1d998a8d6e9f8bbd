#include <winsock2.h>

#include "net/sockets.h"

namespace pelkora {

curl_socket_t OpenUninheritableSocket(const curl_sockaddr& address) {
  return WSASocketW(address.family, address.socktype, address.protocol, nullptr, 0,
                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

}  // namespace pelkora
