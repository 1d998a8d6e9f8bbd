// Peers for the HTTP client's tests, each started and stopped by its test on
// the loopback interface: cpp-httplib servers, plain or TLS, sockets that
// refuse or never answer, and (outside Windows) a real proxy, tinyproxy,
// and a certificate authority made at test time.
#pragma once

#include <httplib.h>  // brings in the Windows sockets first, where there are

#include <memory>
#include <optional>
#include <string>
#include <thread>

#ifndef _WIN32
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/types.h>
#endif

namespace pelkora::testing {

#ifdef _WIN32
using Socket = SOCKET;
#else
using Socket = int;
#endif

// A TCP socket on 127.0.0.1 with an ephemeral port. With `listening` the
// kernel completes connections but nobody ever reads or answers; without it
// the port is closed again at once, so connecting to it is refused.
class RawSocket {
 public:
  explicit RawSocket(bool listening);
  ~RawSocket();
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;
  int port() const { return port_; }
  void Close();

 private:
  Socket socket_;
  int port_ = 0;
};

// Sets an environment variable (the empty value removes it) for the
// object's life, then puts back what was there.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A cpp-httplib server, its routes already set, listening on 127.0.0.1 on
// an ephemeral port from construction until destruction.
class Peer {
 public:
  explicit Peer(std::unique_ptr<httplib::Server> server);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  // 0 when it did not start.
  int port() const { return port_; }
  // scheme://127.0.0.1:port + path
  std::string Url(const std::string& scheme, const std::string& path) const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

#ifndef _WIN32

// A listening TCP socket on 127.0.0.1 with an ephemeral port whose accept
// queue is full: one connection waits in it, never taken, and Linux drops
// every further connection request unanswered, so a connection to it ends
// only at the client's connection time-out. port() is 0 when the queue did
// not fill.
class UnansweredListener {
 public:
  UnansweredListener();
  ~UnansweredListener();
  UnansweredListener(const UnansweredListener&) = delete;
  UnansweredListener& operator=(const UnansweredListener&) = delete;
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int waiting_ = -1;  // the connection in the queue
  int port_ = 0;
};

// A key and its certificate.
struct Credentials {
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{nullptr, EVP_PKEY_free};
  std::unique_ptr<X509, void (*)(X509*)> cert{nullptr, X509_free};
  std::string CertificatePem() const;
};

// Certificates made here and now: a certificate authority, and server
// certificates it issues or that sign themselves. `altNames` in OpenSSL's
// form ("IP:127.0.0.1,DNS:localhost"); validity in days from now.
class TestAuthority {
 public:
  TestAuthority();
  const Credentials& authority() const { return authority_; }
  Credentials Issue(const std::string& altNames, long fromDays = -1, long toDays = 2);
  Credentials SelfSigned(const std::string& altNames);

 private:
  long serial_ = 1;
  Credentials authority_;
};

// A TLS server with these credentials, its routes still to be set.
std::unique_ptr<httplib::Server> TlsServer(const Credentials& credentials);

// tinyproxy (Debian's), started with these lines added to its configuration,
// listening on 127.0.0.1 and serving 127.0.0.1 only; stopped on destruction.
class Tinyproxy {
 public:
  explicit Tinyproxy(const std::string& configuration = "");
  ~Tinyproxy();
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;
  // 0 when it did not start.
  int port() const { return port_; }
  // http://[credentials@]127.0.0.1:port
  std::string Url(const std::string& credentials = "") const;

 private:
  void Stop();
  std::string folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

#endif

}  // namespace pelkora::testing
