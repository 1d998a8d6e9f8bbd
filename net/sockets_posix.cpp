#include <sys/socket.h>

#include "net/sockets.h"

namespace pelkora {

curl_socket_t OpenUninheritableSocket(const curl_sockaddr& address) {
  return socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
}

}  // namespace pelkora
