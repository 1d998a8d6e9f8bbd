// CurlHttpClient against a real HTTP server on the loopback interface.
#include <gtest/gtest.h>
#include <httplib.h>  // brings in the Windows sockets first, where there are

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#endif

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/poll.h"
#include "net/curl_http.h"
#include "tests/support/fakes.h"
#include "tests/support/http_peers.h"

namespace pelkora {
namespace {

using namespace std::chrono_literals;

constexpr size_t Cap = 16 * 1024;

// The program's time-outs, far beyond what a busy machine takes to answer
// on loopback, with a small body cap and few redirects.
HttpLimits TestLimits() {
  HttpLimits limits;
  limits.maxBodyBytes = Cap;
  limits.maxRedirects = 3;
  return limits;
}

// Short time-outs, for the tests of the time-outs themselves.
HttpLimits ShortLimits() {
  HttpLimits limits = TestLimits();
  limits.connectTimeoutMs = 500;
  limits.stallTimeoutS = 1;
  limits.totalTimeoutMs = 2500;
  return limits;
}

// GBK text, a zero byte, and more bytes after it.
const Text OkBody = Text("拼图 piece \xA1\xA2") + '\0' + "after zero";

using testing::Peer;
using testing::RawSocket;

class HttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::IgnoreBrokenPipes(); }

  void SetUp() override {
    auto server = std::make_unique<httplib::Server>();
    server->Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(OkBody, "application/octet-stream");
    });
    // As a proxy: asked for an address on another host.
    server->Get(R"(http://proxied\.invalid/.*)",
                [](const httplib::Request&, httplib::Response& res) {
                  res.set_content("through the proxy", "text/plain");
                });
    server->Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("echo " + req.get_param_value("n"), "text/plain");
    });
    server->Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("User-Agent"), "text/plain");
    });
    server->Get("/port", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      remotePorts_.push_back(req.remote_port);
      res.set_content("port", "text/plain");
    });
    server->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    server->Get("/broken", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("broken", "text/plain");
    });
    server->Get("/moved", [this](const httplib::Request&, httplib::Response& res) {
      ++movedHits_;
      res.set_redirect("/ok");
    });
    server->Get("/loop",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    server->Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/hostname");
    });
    server->Get("/exact", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(Cap, 'x'), "application/octet-stream");
    });
    // The cap's worth, and one byte more, of zeros after a byte that is not.
    server->Get("/zeros", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("z" + std::string(Cap - 1 + req.has_param("over"), '\0'),
                      "application/octet-stream");
    });
    server->Get("/over", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(Cap + 1, 'x'), "application/octet-stream");
    });
    // Four times the cap in 1 KiB chunks, with no announced length.
    server->Get("/over-chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [](size_t offset, httplib::DataSink& sink) {
                                         if (offset >= 4 * Cap) {
                                           sink.done();
                                           return true;
                                         }
                                         const std::string block(1024, 'y');
                                         return sink.write(block.data(), block.size());
                                       });
    });
    // A 200 whose body arrives one byte every 100 ms: never a stall, never
    // an end.
    server->Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [this](size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(100ms);
                                         return !stopping_ && sink.write("d", 1);
                                       });
    });

    peer_ = std::make_unique<Peer>(std::move(server));
    ASSERT_GT(peer_->port(), 0);
  }

  void TearDown() override {
    stopping_ = true;
    client_.reset();
    peer_.reset();
  }

  Text Url(const std::string& path) const { return peer_->Url("http", path); }

  // Runs a Get on another thread and gives its result, or "(hung)" when it
  // has not returned within a bound far above the client's time-outs; then
  // `release` frees the server side so that the Get can end at all.
  static Text GetBounded(
      CurlHttpClient& client, const Text& url, const std::function<void()>& release = [] {},
      const std::function<void()>& meanwhile = [] {}) {
    auto result = std::async(std::launch::async, [&] { return client.Get(url); });
    meanwhile();
    if (result.wait_for(15s) == std::future_status::ready) return result.get();
    release();
    result.wait();
    return "(hung)";
  }

  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<int> remotePorts_;
  std::atomic<int> movedHits_{0};
  // Stopped before what its routes touch goes.
  std::unique_ptr<Peer> peer_;
  // Dropped before the server stops, so that no kept-alive connection
  // holds the server's stop for its keep-alive time.
  std::unique_ptr<CurlHttpClient> client_ = std::make_unique<CurlHttpClient>(TestLimits());
};

TEST_F(HttpTest, GoodReplyComesBackByteForByte) {
  EXPECT_EQ(client_->Get(Url("/ok")), OkBody);
  EXPECT_EQ(client_->LastOutcome(), (HttpOutcome{HttpOutcome::Failure::None, 200}));
  // The reply text ends at the zero byte.
  EXPECT_EQ(FetchReply(*client_, Url("/ok")), Text("拼图 piece \xA1\xA2"));
}

// A redirect leads one request on; the next poll asks the address it was
// given again.
TEST_F(HttpTest, RedirectsAreFollowedForTheOneRequest) {
  EXPECT_EQ(client_->Get(Url("/moved")), OkBody);
  EXPECT_EQ(client_->Get(Url("/moved")), OkBody);
  EXPECT_EQ(movedHits_.load(), 2);
  EXPECT_EQ(client_->Get(Url("/ok")), OkBody);
  EXPECT_EQ(movedHits_.load(), 2);
}

// A client polls again and again: what a request gives is its own body, or
// nothing when it fails, whatever the one before it held.
TEST_F(HttpTest, EachPollGivesOnlyItsOwnReply) {
  const struct {
    std::string path;
    Text expected;
  } polls[] = {{"/ok", OkBody.substr(0, OkBody.find('\0'))},
               {"/missing", ""},
               {"/over-chunked", ""},
               {"/ok", OkBody.substr(0, OkBody.find('\0'))}};
  for (const auto& poll : polls) EXPECT_EQ(FetchReply(*client_, Url(poll.path)), poll.expected);
  // The same with one text passed to every poll, as a worker passes it.
  Text reply = "what the text held before";
  for (const auto& poll : polls) {
    FetchReplyInto(*client_, Url(poll.path), reply);
    EXPECT_EQ(reply, poll.expected) << poll.path;
  }
}

TEST_F(HttpTest, EveryRequestSaysWhatItIs) {
  EXPECT_EQ(client_->Get(Url("/agent")), JoinTexts("Pelkora/", ProgramVersion));
}

// An option libcurl refuses when the client is made fails every request of
// that client, as a failure like the others.
TEST_F(HttpTest, AClientWhoseSetUpFailedFailsEveryRequest) {
  HttpLimits refused = TestLimits();
  refused.maxRedirects = -5;  // libcurl takes -1 (no limit) and above
  CurlHttpClient client(refused);
  EXPECT_EQ(client.Get(Url("/ok")), Text());
  EXPECT_EQ(client.LastOutcome().failure, HttpOutcome::Failure::Other);
}

TEST_F(HttpTest, FailedRequestsGiveTheEmptyTextAndTheirCause) {
  using Failure = HttpOutcome::Failure;
  RawSocket closedPort(/*listening=*/false);
  ASSERT_GT(closedPort.port(), 0);
  const struct {
    Text url;
    Failure failure;
    long status;
  } cases[] = {
      {Url("/missing"), Failure::Status, 404},
      {Url("/broken"), Failure::Status, 500},
      {Url("/loop"), Failure::BadAddress, 302},     // more redirects than allowed
      {Url("/to-file"), Failure::BadAddress, 302},  // redirect off http
      {"file:///etc/hostname", Failure::BadAddress, 0},
      {"http://127.0.0.1:" + std::to_string(closedPort.port()) + "/ok", Failure::Refused, 0},
      {"http://name.invalid/ok", Failure::HostNotFound, 0},
      {"", Failure::BadAddress, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetBounded(*client_, c.url), Text()) << c.url;
    EXPECT_EQ(client_->LastOutcome(), (HttpOutcome{c.failure, c.status})) << c.url;
    EXPECT_EQ(FetchReply(*client_, c.url), Text()) << c.url;
  }
  // The client is still good afterwards.
  EXPECT_EQ(client_->Get(Url("/ok")), OkBody);
  EXPECT_EQ(client_->LastOutcome().failure, Failure::None);
}

TEST_F(HttpTest, SilentOrDrippingServerEndsInTime) {
  RawSocket silent(/*listening=*/true);
  ASSERT_GT(silent.port(), 0);
  CurlHttpClient client(ShortLimits());
  EXPECT_EQ(GetBounded(client, "http://127.0.0.1:" + std::to_string(silent.port()) + "/ok",
                       [&] { silent.Close(); }),
            Text());
  EXPECT_EQ(client.LastOutcome().failure, HttpOutcome::Failure::TimedOut);
  EXPECT_EQ(GetBounded(client, Url("/drip"), [this] { stopping_ = true; }), Text());
  EXPECT_EQ(client.LastOutcome().failure, HttpOutcome::Failure::TimedOut);
  EXPECT_EQ(client.Get(Url("/ok")), OkBody);

  // With no overall time-out in reach, the stall alone ends the silence.
  HttpLimits stallOnly = ShortLimits();
  stallOnly.totalTimeoutMs = 600'000;
  CurlHttpClient patient(stallOnly);
  EXPECT_EQ(GetBounded(patient, "http://127.0.0.1:" + std::to_string(silent.port()) + "/ok",
                       [&] { silent.Close(); }),
            Text());
  EXPECT_EQ(patient.LastOutcome().failure, HttpOutcome::Failure::TimedOut);
}

// A request held up by a silent server is given up once its abort
// condition holds and another thread wakes it, long before any time-out;
// the client polls normally afterwards.
TEST_F(HttpTest, AWokenRequestWhoseAbortConditionHoldsIsGivenUp) {
  RawSocket silent(/*listening=*/true);
  ASSERT_GT(silent.port(), 0);
  HttpLimits patient = TestLimits();
  patient.stallTimeoutS = 600;
  patient.totalTimeoutMs = 600'000;
  CurlHttpClient client(patient);
  std::atomic<bool> abort{false};
  client.AbortWhen([&] { return abort.load(); });
  const Text url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/ok";
  EXPECT_EQ(GetBounded(
                client, url, [&] { silent.Close(); },
                [&] {
                  std::this_thread::sleep_for(100ms);  // into the wait for the reply
                  abort = true;
                  client.Wake();
                }),
            Text());
  EXPECT_EQ(client.LastOutcome().failure, HttpOutcome::Failure::Abandoned);
  abort = false;
  EXPECT_EQ(client.Get(Url("/ok")), OkBody);
}

TEST_F(HttpTest, AProxyInTheEnvironmentIsUsed) {
  {
    testing::ScopedEnvironment proxy("http_proxy", peer_->Url("http", ""));
    CurlHttpClient proxied(TestLimits());
    EXPECT_EQ(proxied.Get("http://proxied.invalid/ok"), "through the proxy");
  }

  // With none, a request goes to its host itself.
  CurlHttpClient direct(TestLimits());
  EXPECT_EQ(direct.Get(Url("/ok")), OkBody);
  EXPECT_EQ(direct.Get("http://proxied.invalid/ok"), Text());
}

TEST_F(HttpTest, BodyLongerThanTheCapFails) {
  EXPECT_EQ(client_->Get(Url("/exact")), std::string(Cap, 'x'));
  EXPECT_EQ(client_->Get(Url("/zeros")), "z" + std::string(Cap - 1, '\0'));
  EXPECT_EQ(client_->Get(Url("/zeros?over")), Text());
  EXPECT_EQ(client_->LastOutcome().failure, HttpOutcome::Failure::TooLong);
  EXPECT_EQ(client_->Get(Url("/over")), Text());
  EXPECT_EQ(client_->LastOutcome().failure, HttpOutcome::Failure::TooLong);
  EXPECT_EQ(GetBounded(*client_, Url("/over-chunked")), Text());
  EXPECT_EQ(client_->LastOutcome().failure, HttpOutcome::Failure::TooLong);
  EXPECT_EQ(client_->Get(Url("/ok")), OkBody);
}

TEST_F(HttpTest, PollsOfOneClientShareTheirConnection) {
  ASSERT_EQ(client_->Get(Url("/port")), "port");
  ASSERT_EQ(client_->Get(Url("/port")), "port");
  std::lock_guard lock(mutex_);
  ASSERT_EQ(remotePorts_.size(), 2u);
  EXPECT_EQ(remotePorts_[0], remotePorts_[1]);
}

#ifndef _WIN32
// The descriptors of this process connected to `port` on loopback, and
// whether each is closed when a program is started.
std::vector<bool> CloseOnExecOfConnectionsTo(int port) {
  std::vector<bool> found;
  for (int fd = 0; fd < 4096; ++fd) {
    struct stat status {};
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode) ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET || ntohs(peer.sin_port) != port) {
      continue;
    }
    found.push_back((fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0);
  }
  return found;
}

// The kept-alive connection would otherwise live on in the browser.
TEST_F(HttpTest, TheConnectionsOfAClientAreNotInherited) {
  ASSERT_EQ(client_->Get(Url("/ok")), OkBody);
  EXPECT_EQ(CloseOnExecOfConnectionsTo(peer_->port()), std::vector<bool>{true});
}
#endif

TEST_F(HttpTest, ClientsOnSeveralThreadsKeepTheirRepliesApart) {
  std::vector<std::future<int>> workers;
  for (int w = 0; w < 4; ++w) {
    workers.push_back(std::async(std::launch::async, [this, w] {
      CurlHttpClient client(TestLimits());
      int good = 0;
      for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(w * 100 + i);
        if (client.Get(Url("/echo?n=" + n)) == "echo " + n) ++good;
      }
      return good;
    }));
  }
  for (auto& worker : workers) EXPECT_EQ(worker.get(), 10);
}

}  // namespace
}  // namespace pelkora
