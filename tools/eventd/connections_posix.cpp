#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <csignal>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "eventd/connections.h"

namespace pelkora::eventd {

int ConnectionSocket(int serverPort, int peerPort) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    sockaddr_in local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        local.sin_family != AF_INET || ntohs(local.sin_port) != serverPort) {
      continue;
    }
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 &&
        peer.sin_family == AF_INET && ntohs(peer.sin_port) == peerPort) {
      return fd;
    }
  }
  return -1;
}

bool PeerGone(int fd) {
  pollfd entry{fd, POLLRDHUP, 0};
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void ShutDown(int socket) { ::shutdown(socket, SHUT_RDWR); }

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace pelkora::eventd
