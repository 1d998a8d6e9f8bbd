#include "tests/support/http_peers.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace pelkora::testing {

using namespace std::chrono_literals;

namespace {

#ifdef _WIN32
const Socket NoSocket = INVALID_SOCKET;
void CloseSocket(Socket socket) { ::closesocket(socket); }
void SetEnvironment(const char* name, const std::string& value) {
  _putenv_s(name, value.c_str());  // the empty value removes it
}
#else
const Socket NoSocket = -1;
void CloseSocket(Socket socket) { ::close(socket); }
void SetEnvironment(const char* name, const std::string& value) {
  if (value.empty()) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value.c_str(), 1);
  }
}
#endif

// Tests `done` until it holds or `seconds` have passed.
template <class Condition>
bool WaitFor(Condition done, std::chrono::seconds seconds = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + seconds;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace

RawSocket::RawSocket(bool listening) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  if (socket_ == NoSocket ||
      ::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      (listening && ::listen(socket_, 8) != 0)) {
    return;
  }
  port_ = ntohs(addr.sin_port);
  if (!listening) Close();
}

RawSocket::~RawSocket() { Close(); }

void RawSocket::Close() {
  if (socket_ != NoSocket) CloseSocket(socket_);
  socket_ = NoSocket;
}

ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  SetEnvironment(name, value);
}

ScopedEnvironment::~ScopedEnvironment() { SetEnvironment(name_.c_str(), old_.value_or("")); }

Peer::Peer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
  const int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) return;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  if (WaitFor([this] { return server_->is_running(); })) port_ = port;
}

Peer::~Peer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string Peer::Url(const std::string& scheme, const std::string& path) const {
  return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
}

#ifndef _WIN32

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return addr;
}

// The connections in a listening socket's accept queue; -1 when unknown.
int AcceptQueueLength(int listener) {
  tcp_info info{};
  socklen_t len = sizeof info;
  if (::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return -1;
  return static_cast<int>(info.tcpi_unacked);  // for a listening socket, its accept queue
}

}  // namespace

UnansweredListener::UnansweredListener() {
  // A backlog of 0 leaves room for one connection.
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof addr;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::listen(listener_, 0) != 0) {
    return;
  }
  const int port = ntohs(addr.sin_port);
  waiting_ = ::socket(AF_INET, SOCK_STREAM, 0);
  addr = Loopback(port);
  if (waiting_ < 0 || ::connect(waiting_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return;
  }
  if (WaitFor([this] { return AcceptQueueLength(listener_) >= 1; })) port_ = port;
}

UnansweredListener::~UnansweredListener() {
  if (waiting_ >= 0) ::close(waiting_);
  if (listener_ >= 0) ::close(listener_);
}

namespace {

// A name entry and the extensions as OpenSSL's configuration writes them.
bool Describe(X509* cert, X509* issuer, const std::string& altNames, bool authority) {
  X509_NAME* name = X509_get_subject_name(cert);
  const auto* common =
      reinterpret_cast<const unsigned char*>(authority ? "Pelkora test CA" : "Pelkora test peer");
  if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, common, -1, -1, 0) != 1) return false;
  if (X509_set_issuer_name(cert, X509_get_subject_name(issuer)) != 1) return false;
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  std::pair<int, std::string> extensions[] = {
      {NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE"},
      {NID_key_usage, authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature"},
      {NID_subject_key_identifier, "hash"},
      {NID_subject_alt_name, altNames},
  };
  for (const auto& [nid, value] : extensions) {
    if (value.empty()) continue;
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    const bool added = extension != nullptr && X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    if (!added) return false;
  }
  return true;
}

// A new P-256 key with a certificate for `altNames`, valid from `fromDays`
// to `toDays` from now, signed by `issuer` (by itself when null).
Credentials Make(const std::string& altNames, long serial, long fromDays, long toDays,
                 const Credentials* issuer, bool authority) {
  Credentials made;
  made.key.reset(EVP_EC_gen("P-256"));
  made.cert.reset(X509_new());
  X509* cert = made.cert.get();
  const bool ok = made.key && cert && X509_set_version(cert, 2) == 1 &&
                  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial) == 1 &&
                  X509_gmtime_adj(X509_getm_notBefore(cert), fromDays * 86400) != nullptr &&
                  X509_gmtime_adj(X509_getm_notAfter(cert), toDays * 86400) != nullptr &&
                  X509_set_pubkey(cert, made.key.get()) == 1 &&
                  Describe(cert, issuer ? issuer->cert.get() : cert, altNames, authority) &&
                  X509_sign(cert, issuer ? issuer->key.get() : made.key.get(), EVP_sha256()) > 0;
  if (!ok) made.cert.reset();
  return made;
}

}  // namespace

std::string Credentials::CertificatePem() const {
  std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || !cert || PEM_write_bio_X509(bio.get(), cert.get()) != 1) return std::string();
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

TestAuthority::TestAuthority() : authority_(Make("", serial_++, -1, 2, nullptr, true)) {}

Credentials TestAuthority::Issue(const std::string& altNames, long fromDays, long toDays) {
  return Make(altNames, serial_++, fromDays, toDays, &authority_, false);
}

Credentials TestAuthority::SelfSigned(const std::string& altNames) {
  return Make(altNames, serial_++, -1, 2, nullptr, false);
}

std::unique_ptr<httplib::Server> TlsServer(const Credentials& credentials) {
  // The server takes its own references to the certificate and the key.
  return std::make_unique<httplib::SSLServer>(credentials.cert.get(), credentials.key.get());
}

namespace {

bool Accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(port);
  const bool accepted =
      s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (s >= 0) ::close(s);
  return accepted;
}

}  // namespace

Tinyproxy::Tinyproxy(const std::string& configuration) {
  std::string folder =
      (std::filesystem::temp_directory_path() / "pelkora-tinyproxy.XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return;
  folder_ = folder;
  const std::string config = folder_ + "/tinyproxy.conf";
  const std::string log = folder_ + "/tinyproxy.log";
  // tinyproxy takes no port 0: a free ephemeral port is found first, and
  // another one tried should someone take it in between.
  for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
    const int port = RawSocket(/*listening=*/false).port();
    std::ofstream(config) << "Port " << port << "\nListen 127.0.0.1\nAllow 127.0.0.1\n"
                          << "Timeout 30\nLogLevel Info\n"
                          << configuration << "\n";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {const_cast<char*>(PELKORA_TINYPROXY), const_cast<char*>("-d"),
                    const_cast<char*>("-c"), const_cast<char*>(config.c_str()), nullptr};
    const int spawned = posix_spawn(&pid_, PELKORA_TINYPROXY, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      return;
    }
    int status = 0;
    bool ended = false;
    WaitFor([&] {
      ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
      return ended || Accepts(port);
    });
    if (ended) {
      pid_ = -1;
    } else if (Accepts(port)) {
      port_ = port;
    } else {
      Stop();
    }
  }
}

Tinyproxy::~Tinyproxy() {
  Stop();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

void Tinyproxy::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string Tinyproxy::Url(const std::string& credentials) const {
  return "http://" + (credentials.empty() ? "" : credentials + "@") +
         "127.0.0.1:" + std::to_string(port_);
}

#endif

}  // namespace pelkora::testing
