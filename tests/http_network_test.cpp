// CurlHttpClient on the networks users have: compressed replies, servers'
// certificates, proxies (a real one, tinyproxy, outside Windows) and the
// system's proxy setting. Each test starts its own peers on the loopback
// interface and stops them.
#include <gtest/gtest.h>
#include <httplib.h>  // brings in the Windows sockets first, where there are
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/poll.h"
#include "engine/poll_worker.h"
#include "net/curl_http.h"
#include "net/system_proxy.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fakes.h"
#include "tests/support/hostile_replies.h"
#include "tests/support/http_peers.h"

namespace pelkora {
namespace {

using namespace std::chrono_literals;
using Failure = HttpOutcome::Failure;
using testing::Compress;
using testing::Peer;
using testing::RawSocket;
using testing::ScopedEnvironment;

// The proxy variables libcurl reads, set to `proxy` (the empty text: none)
// for the object's life; no_proxy is cleared, so that every address goes
// through the proxy.
class ScopedProxyEnvironment {
 public:
  explicit ScopedProxyEnvironment(const std::string& proxy) {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY"}) {
      variables_.push_back(std::make_unique<ScopedEnvironment>(name, proxy));
    }
    for (const char* name : {"all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      variables_.push_back(std::make_unique<ScopedEnvironment>(name, ""));
    }
  }
  // Put back in the reverse order: on Windows, where names of any letter
  // case are the same variable, the first one set holds what was there.
  ~ScopedProxyEnvironment() {
    while (!variables_.empty()) variables_.pop_back();
  }

 private:
  std::vector<std::unique_ptr<ScopedEnvironment>> variables_;
};

// A plain HTTP peer whose "/ok" answers `body` and counts the requests that
// reach it; what the last one said in its Via header.
struct CountingServer {
  explicit CountingServer(std::unique_ptr<httplib::Server> server, std::string body = "polled") {
    server->Get("/ok", [this, body](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      ++requests;
      via = req.get_header_value("Via");
      res.set_content(body, "application/octet-stream");
    });
    peer = std::make_unique<Peer>(std::move(server));
  }
  int Requests() {
    std::lock_guard lock(mutex);
    return requests;
  }
  std::string Via() {
    std::lock_guard lock(mutex);
    return via;
  }

  std::mutex mutex;
  int requests = 0;
  std::string via;
  std::unique_ptr<Peer> peer;
};

// Checks the outcome of the client's last request and the text the window
// shows for it.
void ExpectFailure(const CurlHttpClient& client, Failure failure, const Text& cause,
                   long status = 0) {
  EXPECT_EQ(client.LastOutcome(), (HttpOutcome{failure, status}));
  EXPECT_EQ(FailureCauseText(client.LastOutcome()), cause);
}

// The most memory the process has held so far, in KiB; -1 where unknown.
long PeakResidentKiB() {
#ifdef _WIN32
  return -1;  // the tests share one process there: its peak says nothing
#else
  rusage usage{};
  return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : -1;
#endif
}

TEST(CompressedReplies, AreAskedForAndTakenDecoded) {
  // An event page of about 4 KB, which travels as a tenth of that.
  Text page = "<html><head><title>拼图活动</title></head><body>\r\n";
  for (int n = 1; n <= 60; ++n) {
    page += "<p>第" + std::to_string(n) + "块拼图：尚未发布，请稍后再来。</p>\r\n";
  }
  page += "</body></html>\r\n";
  const std::string gzipped = Compress(page, 1, testing::GzipBits);
  ASSERT_LT(gzipped.size() * 4, page.size());

  std::mutex mutex;
  std::string accepted;
  auto server = std::make_unique<httplib::Server>();
  server->Get("/page", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    accepted = req.get_header_value("Accept-Encoding");
    res.set_header("Content-Encoding", "gzip");
    res.set_content(gzipped, "application/octet-stream");  // sent as it is
  });
  Peer peer(std::move(server));
  ASSERT_GT(peer.port(), 0);
  CurlHttpClient client;
  EXPECT_EQ(client.Get(peer.Url("http", "/page")), page);
  EXPECT_EQ(client.LastOutcome().failure, Failure::None);
  std::lock_guard lock(mutex);
  EXPECT_NE(accepted.find("gzip"), std::string::npos) << accepted;
  EXPECT_NE(accepted.find("deflate"), std::string::npos) << accepted;
  // Nor any encoding whose decoder's memory the sender chooses.
  EXPECT_EQ(accepted.find("br"), std::string::npos) << accepted;
  EXPECT_EQ(accepted.find("zstd"), std::string::npos) << accepted;
}

// A reply far smaller than the cap as it travels inflates far past it: the
// cap counts the decoded bytes, so it fails as too long, and the client
// never holds it whole. An encoding the client does not offer, whose
// decoder would take a window of the sender's choosing, is not decoded at
// all.
TEST(CompressedReplies, BombsFailWithoutTheirMemory) {
  const HttpLimits limits;  // the program's own
  const struct {
    const char* encoding;
    Failure failure;
    Text cause;
  } cases[] = {
      {"deflate", Failure::TooLong, "服务器回复过长"},
      {"gzip", Failure::TooLong, "服务器回复过长"},
      {"br", Failure::Undecodable, "服务器回复无法解码"},
      {"zstd", Failure::Undecodable, "服务器回复无法解码"},
  };
  testing::IgnoreBrokenPipes();  // the client hangs up on the rest
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::string bomb = testing::Bomb(c.encoding, "<html>", 128u << 20);
    if (bomb.empty()) {
      std::printf("no %s encoder in this build: not tried\n", c.encoding);
      continue;
    }
    ASSERT_LT(bomb.size(), limits.maxBodyBytes);
    auto server = std::make_unique<httplib::Server>();
    server->Get("/bomb", [&](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", c.encoding);
      res.set_content(bomb, "application/octet-stream");
    });
    Peer peer(std::move(server));
    ASSERT_GT(peer.port(), 0);
    CurlHttpClient client(limits);
    const long before = PeakResidentKiB();
    EXPECT_EQ(client.Get(peer.Url("http", "/bomb")).size(), 0u);
    ExpectFailure(client, c.failure, c.cause, 200);
    if (before >= 0) {
      // Holding it whole would take 128 MiB. What the client holds is the
      // capped body and libcurl's buffers, and under a sanitizer their
      // shadow memory as well.
      EXPECT_LT(PeakResidentKiB() - before, 32 * 1024);
    }
  }
}

// An event page whose piece address has a token that a cut would shorten.
const Text CutPage =
    "<html>\r\nhttp://127.0.0.1/act/2006/pt/act_enter.php?s=1&id=12&t=tok12abcdefgh\r\n</html>";
const Text CutPoint = "&t=tok12";

// Replies whose bytes are not what their encoding says: none is taken.
TEST(CompressedReplies, ACutOrDamagedStreamIsAFailedPoll) {
  const std::string before = CutPage.substr(0, CutPage.find(CutPoint) + CutPoint.size());
  std::string badCheck = Compress(CutPage, 1, testing::GzipBits);
  badCheck[badCheck.size() - 8] ^= 0x01;  // the trailer's CRC
  std::string trailing = Compress(CutPage, 1, testing::GzipBits) + "more";
  const struct {
    const char* what;
    const char* encoding;
    std::string body;
    Failure failure;
    Text cause;
  } cases[] = {
      {"gzip cut after a flush", "gzip", Compress(before, 1, testing::GzipBits, false),
       Failure::Dropped, "连接中断：服务器未回复完整"},
      {"deflate cut after a flush", "deflate", Compress(before, 1, testing::DeflateBits, false),
       Failure::Dropped, "连接中断：服务器未回复完整"},
      {"gzip with a wrong CRC", "gzip", badCheck, Failure::Undecodable, "服务器回复无法解码"},
      {"gzip named on a plain body", "gzip", CutPage, Failure::Undecodable, "服务器回复无法解码"},
      {"bytes after the gzip stream", "gzip", trailing, Failure::Undecodable, "服务器回复无法解码"},
      {"an encoding not offered", "compress", CutPage, Failure::Undecodable, "服务器回复无法解码"},
      {"two encodings in turn", "gzip, gzip",
       Compress(Compress(CutPage, 1, testing::GzipBits), 1, testing::GzipBits),
       Failure::Undecodable, "服务器回复无法解码"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto server = std::make_unique<httplib::Server>();
    server->Get("/page", [&](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", c.encoding);
      res.set_content(c.body, "application/octet-stream");
    });
    Peer peer(std::move(server));
    ASSERT_GT(peer.port(), 0);
    CurlHttpClient client;
    EXPECT_EQ(FetchReply(client, peer.Url("http", "/page")), Text());
    ExpectFailure(client, c.failure, c.cause, 200);
  }
}

// What is whole decodes, however it travels: in zlib's wrapper or as the
// bare stream some servers send as deflate, in pieces of any size.
TEST(CompressedReplies, WholeStreamsAreTakenInAnyPieces) {
  const struct {
    const char* encoding;
    std::string body;
  } cases[] = {
      {"gzip", Compress(CutPage, 1, testing::GzipBits)},
      {"x-gzip", Compress(CutPage, 1, testing::GzipBits)},
      {"deflate", Compress(CutPage, 1, testing::DeflateBits)},
      {"deflate", Compress(CutPage, 1, -testing::DeflateBits)},
      {"identity", CutPage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    auto server = std::make_unique<httplib::Server>();
    server->Get("/page", [&](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", c.encoding);
      // A byte at a time, in chunks: every piece boundary there is.
      res.set_chunked_content_provider("application/octet-stream",
                                       [&c](size_t offset, httplib::DataSink& sink) {
                                         if (offset < c.body.size()) {
                                           return sink.write(c.body.data() + offset, 1);
                                         }
                                         sink.done();
                                         return true;
                                       });
    });
    Peer peer(std::move(server));
    ASSERT_GT(peer.port(), 0);
    CurlHttpClient client;
    EXPECT_EQ(client.Get(peer.Url("http", "/page")), CutPage);
    EXPECT_EQ(client.LastOutcome().failure, Failure::None);
  }
}

// A worker polling through the program's client a peer whose replies are
// cut: the good row loaded from the record file stays, nothing is saved,
// and the failure box names the cut.
class CutReplies : public testing::EngineFixture {};

TEST_F(CutReplies, LeaveTheRecordFileAsItWas) {
  auto server = std::make_unique<httplib::Server>();
  std::string base;
  server->Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    const Text page = JoinTexts(base, PicturePath, "?s=1&id=12&t=tok12abcdefgh\r\n");
    res.set_header("Content-Encoding", "gzip");
    res.set_content(Compress(page.substr(0, page.find("abc")), 1, testing::GzipBits, false),
                    "application/octet-stream");
  });
  Peer peer(std::move(server));
  ASSERT_GT(peer.port(), 0);
  base = peer.Url("http", "");
  const Text good = JoinTexts(base, PicturePath, "?s=1&id=12&t=tok12abcdefgh");
  std::string file = testing::InitialFile();
  file.replace(file.find("12、没有记录"), std::strlen("12、没有记录"), "12、" + good);
  testing::WriteNativeFileBytes(NativePath(engine->Records().RecordPath()), file);
  engine->Records().LoadRecords();
  ASSERT_EQ(engine->Table().GetCell(11, AddressColumn), good);

  PollWorker::Parts parts = engine->WorkerParts();
  parts.eventBase = base;
  PollWorker worker(12, parts, std::make_unique<CurlHttpClient>());
  engine->State().Set(RunState::Running);
  for (int i = 0; i < 3; ++i) worker.Iterate();
  EXPECT_EQ(engine->Table().GetCell(11, AddressColumn), good);
  EXPECT_EQ(window->FailureCauses(), std::vector<Text>(3, "连接中断：服务器未回复完整"));
  EXPECT_EQ(engine->Statistics().SuccessCount, 0);
  EXPECT_EQ(RecordFileBytes(), file);
}

// A stop while the worker's poll waits on a server that never answers:
// the poll is given up at once, counts as no read, and the cause of the
// failure before it stays shown.
TEST_F(CutReplies, AStopDuringAStalledPollIsNoFailure) {
  std::atomic<bool> asked{false}, released{false};
  auto server = std::make_unique<httplib::Server>();
  server->Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    asked = true;
    for (int i = 0; i < 3000 && !released; ++i) std::this_thread::sleep_for(10ms);
    res.set_content("late", "text/plain");
  });
  Peer peer(std::move(server));
  ASSERT_GT(peer.port(), 0);
  PollWorker::Parts parts = engine->WorkerParts();
  parts.eventBase = peer.Url("http", "");
  window->ShowFailureCause("服务器回复过长");  // the last real failure's
  engine->State().Set(RunState::Running);
  std::thread stopper([&] {
    for (int i = 0; i < 3000 && !asked; ++i) std::this_thread::sleep_for(10ms);
    engine->State().Set(RunState::Idle);  // as 停止刷图 does, waking the poll
  });
  HttpLimits patient;
  patient.stallTimeoutS = 600;
  patient.totalTimeoutMs = 600'000;
  PollWorker(1, parts, std::make_unique<CurlHttpClient>(patient)).Run();
  released = true;
  stopper.join();
  EXPECT_TRUE(asked);
  EXPECT_EQ(window->FailureCauses(), (std::vector<Text>{"服务器回复过长"}));
  EXPECT_EQ(engine->Statistics().ReadCount, 0);
  EXPECT_EQ(engine->Statistics().FailStreak, 0);
  EXPECT_TRUE(clock->Sleeps().empty());
}

// Header lines past what libcurl takes, one too long or too many, name the
// server's reply, not the network.
TEST(BrokenReplies, HeadersTooLongAreNamed) {
  auto server = std::make_unique<httplib::Server>();
  server->Get("/long", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Long", std::string(1u << 20, 'a'));
    res.set_content("ok", "text/plain");
  });
  server->Get("/many", [](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 40'000; ++i) res.set_header("X-H" + std::to_string(i), "v");
    res.set_content("ok", "text/plain");
  });
  Peer peer(std::move(server));
  ASSERT_GT(peer.port(), 0);
  testing::IgnoreBrokenPipes();
  for (const char* path : {"/long", "/many"}) {
    SCOPED_TRACE(path);
    CurlHttpClient client;
    EXPECT_EQ(client.Get(peer.Url("http", path)), Text());
    ExpectFailure(client, Failure::HeaderTooLong, "服务器回复的头部过长", 200);
  }
}

// A redirect to another server: its reply is taken, and where it came from
// told, for the window to name when the reply holds no piece, with whether
// the server moved there or only sends the polls there for now.
TEST(Redirects, AReplyFromAnotherServerSaysWhere) {
  CountingServer moved(std::make_unique<httplib::Server>(), "the page");
  ASSERT_GT(moved.peer->port(), 0);
  const std::string target = moved.peer->Url("http", "/ok");
  auto server = std::make_unique<httplib::Server>();
  server->Get("/away", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(target, 301);
  });
  // A login page, as a captive portal sends every request to it: by way of
  // a move on the same server, then for now.
  server->Get("/portal", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/to-login", 308);
  });
  server->Get("/to-login", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(target, 307);
  });
  server->Get("/here", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/ok", 301);
  });
  server->Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("here", "text/plain");
  });
  Peer peer(std::move(server));
  ASSERT_GT(peer.port(), 0);
  CurlHttpClient client;
  EXPECT_EQ(client.Get(peer.Url("http", "/away")), "the page");
  HttpOutcome expected{Failure::None, 200};
  expected.movedTo = moved.peer->Url("http", "");
  EXPECT_EQ(client.LastOutcome(), expected);
  EXPECT_EQ(FailureCauseText(client.LastOutcome()),
            JoinTexts("回复中没有拼图地址：服务器已迁移到", expected.movedTo));
  EXPECT_EQ(client.Get(peer.Url("http", "/portal")), "the page");
  expected.movedTemporarily = true;
  EXPECT_EQ(client.LastOutcome(), expected);
  EXPECT_EQ(FailureCauseText(client.LastOutcome()),
            JoinTexts("回复中没有拼图地址：服务器转到了", expected.movedTo));
  // On the same server, and with no redirect, nothing moved.
  EXPECT_EQ(client.Get(peer.Url("http", "/here")), "here");
  EXPECT_EQ(client.LastOutcome(), (HttpOutcome{Failure::None, 200}));
  EXPECT_EQ(client.Get(target), "the page");
  EXPECT_EQ(client.LastOutcome(), (HttpOutcome{Failure::None, 200}));
}

// A https address whose server speaks no TLS.
TEST(SecureConnections, AServerWithoutTlsFailsTheHandshake) {
  CountingServer server(std::make_unique<httplib::Server>());
  ASSERT_GT(server.peer->port(), 0);
  CurlHttpClient client;
  EXPECT_EQ(client.Get(server.peer->Url("https", "/ok")), Text());
  ExpectFailure(client, Failure::SecureConnectionFailed, "无法建立安全连接");
  EXPECT_EQ(server.Requests(), 0);
}

TEST(Proxies, ADeadOrUnknownProxyIsNamedNotTheServer) {
  CountingServer server(std::make_unique<httplib::Server>());
  ASSERT_GT(server.peer->port(), 0);
  RawSocket closed(/*listening=*/false);
  ASSERT_GT(closed.port(), 0);
  {
    ScopedProxyEnvironment proxy("http://127.0.0.1:" + std::to_string(closed.port()));
    CurlHttpClient client;
    for (const char* scheme : {"http", "https"}) {
      EXPECT_EQ(client.Get(server.peer->Url(scheme, "/ok")), Text()) << scheme;
      ExpectFailure(client, Failure::ProxyRefused, "无法连接代理服务器：连接被拒绝");
    }
  }
  {
    ScopedProxyEnvironment proxy("http://proxy.invalid:3128");
    CurlHttpClient client;
    EXPECT_EQ(client.Get(server.peer->Url("http", "/ok")), Text());
    ExpectFailure(client, Failure::ProxyNotFound, "无法连接代理服务器：找不到代理服务器");
  }
  EXPECT_EQ(server.Requests(), 0);
  // Without a proxy the same closed port is the server's.
  ScopedProxyEnvironment none("");
  CurlHttpClient client;
  EXPECT_EQ(client.Get("http://127.0.0.1:" + std::to_string(closed.port()) + "/ok"), Text());
  ExpectFailure(client, Failure::Refused, "无法连接服务器：连接被拒绝");
}

TEST(SystemProxy, TheWindowsSettingAsLibcurlTakesIt) {
  const std::string loopback = "localhost,127.0.0.0/8,::1";
  const struct {
    SystemProxySetting setting;
    const char* scheme;
    CurlProxy expected;
  } cases[] = {
      {{"proxy.example:3128", ""}, "http", {"proxy.example:3128", loopback}},
      {{"proxy.example:3128", ""}, "https", {"proxy.example:3128", loopback}},
      {{"http=a.example:1;https=b.example:2", ""}, "https", {"b.example:2", loopback}},
      {{"HTTP=a.example:1 https=b.example:2", ""}, "http", {"a.example:1", loopback}},
      {{"ftp=c.example:3", ""}, "http", {"", loopback}},
      {{"a.example:1",
        "*.corp.example;<local>;10.*; 192.168.1.*;intra*;[::2];host.lan,.dot.example;1.2.3"},
       "http",
       {"a.example:1",
        "corp.example,10.0.0.0/8,192.168.1.0/24,::2,host.lan,dot.example,1.2.3," + loopback}},
      {{"a.example:1", "host.lan;*"}, "http", {"a.example:1", "*"}},
      // Numbers that are no part of an IPv4 address make no range, which
      // libcurl would never match: left out, as a "*" inside a name
      // (346.16.0.0/16 before, fuzzing).
      {{"a.example:1", "346.16.*;01.*;1.256.*;255.0.*"},
       "http",
       {"a.example:1", "255.0.0.0/16," + loopback}},
  };
  for (const auto& c : cases) {
    const CurlProxy proxy = CurlProxyFor(c.setting, c.scheme);
    EXPECT_EQ(proxy.proxy, c.expected.proxy) << c.setting.proxies << " " << c.scheme;
    EXPECT_EQ(proxy.noProxy, c.expected.noProxy) << c.setting.bypass;
  }
}

#ifdef _WIN32

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Windows' manual proxy setting for the object's life, as the settings app
// keeps it: the current user's connection settings, which WinHTTP reads.
class ScopedSystemProxy {
 public:
  explicit ScopedSystemProxy(const std::string& proxy) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Key, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_,
                        nullptr) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    DWORD size = 0;
    if (RegQueryValueExW(key_, Value, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      old_.resize(size);
      RegQueryValueExW(key_, Value, nullptr, nullptr, old_.data(), &size);
      hadOld_ = true;
    }
    // A version, a counter, the flags (direct and manual proxy), then the
    // proxy, the bypass list and the configuration script, each after its
    // length.
    std::vector<BYTE> settings;
    auto number = [&](DWORD n) {
      for (int i = 0; i < 4; ++i) settings.push_back(static_cast<BYTE>(n >> (8 * i)));
    };
    number(0x46);
    number(1);
    number(3);
    number(static_cast<DWORD>(proxy.size()));
    settings.insert(settings.end(), proxy.begin(), proxy.end());
    number(0);
    number(0);
    settings.resize(settings.size() + 32);
    written_ = RegSetValueExW(key_, Value, 0, REG_BINARY, settings.data(),
                              static_cast<DWORD>(settings.size())) == ERROR_SUCCESS;
  }
  ~ScopedSystemProxy() {
    if (key_ == nullptr) return;
    if (hadOld_) {
      RegSetValueExW(key_, Value, 0, REG_BINARY, old_.data(), static_cast<DWORD>(old_.size()));
    } else {
      RegDeleteValueW(key_, Value);
    }
    RegCloseKey(key_);
  }
  bool written() const { return written_; }

 private:
  static constexpr wchar_t Key[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  static constexpr wchar_t Value[] = L"DefaultConnectionSettings";
  HKEY key_ = nullptr;
  std::vector<BYTE> old_;
  bool hadOld_ = false;
  bool written_ = false;
};

TEST(SystemProxy, WindowsSettingIsUsedWhereTheEnvironmentNamesNone) {
  if (!UnderWine()) GTEST_SKIP() << "changes the user's proxy setting: tried under wine only";
  // The peer serves "/ok" itself, and as a proxy an address on another host.
  auto server = std::make_unique<httplib::Server>();
  server->Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("direct", "text/plain");
  });
  server->Get(R"(http://proxied\.invalid/.*)", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("through the proxy", "text/plain");
  });
  Peer peer(std::move(server));
  ASSERT_GT(peer.port(), 0);
  RawSocket closed(/*listening=*/false);
  ASSERT_GT(closed.port(), 0);
  ScopedProxyEnvironment none("");
  {
    ScopedSystemProxy setting("127.0.0.1:" + std::to_string(peer.port()));
    ASSERT_TRUE(setting.written());
    CurlHttpClient client;
    EXPECT_EQ(client.Get("http://proxied.invalid/page"), "through the proxy");
    // The loopback host is never proxied.
    EXPECT_EQ(client.Get(peer.Url("http", "/ok")), "direct");
  }
  {
    ScopedSystemProxy setting("127.0.0.1:" + std::to_string(closed.port()));
    CurlHttpClient client;
    EXPECT_EQ(client.Get("http://proxied.invalid/page"), Text());
    ExpectFailure(client, Failure::ProxyRefused, "无法连接代理服务器：连接被拒绝");
  }
  {
    // A proxy in the environment goes before the system's.
    ScopedSystemProxy setting("127.0.0.1:" + std::to_string(closed.port()));
    ScopedProxyEnvironment proxy("http://127.0.0.1:" + std::to_string(peer.port()));
    CurlHttpClient client;
    EXPECT_EQ(client.Get("http://proxied.invalid/page"), "through the proxy");
  }
}

TEST(ServerCertificates, NotTriedOnWindows) {
  GTEST_SKIP() << "no TLS server in the Windows build, and wine accepts any certificate";
}

TEST(RealProxy, NotTriedOnWindows) { GTEST_SKIP() << "tinyproxy runs on Linux only"; }

TEST(Proxies, AProxyThatNeverAnswersTheConnectionNotTriedOnWindows) {
  GTEST_SKIP() << "a connection left unanswered is made with Linux's accept queue";
}

#else

// A proxy that never answers the connection (dropped by a firewall, or a
// host gone) ends the poll at the connection time-out, naming the proxy.
TEST(Proxies, AProxyThatNeverAnswersTheConnectionIsNamed) {
  CountingServer server(std::make_unique<httplib::Server>());
  ASSERT_GT(server.peer->port(), 0);
  testing::UnansweredListener unanswered;
  ASSERT_GT(unanswered.port(), 0);
  const std::string address = "http://127.0.0.1:" + std::to_string(unanswered.port());
  HttpLimits limits;
  limits.connectTimeoutMs = 500;
  {
    ScopedProxyEnvironment proxy(address);
    CurlHttpClient client(limits);
    for (const char* scheme : {"http", "https"}) {
      EXPECT_EQ(client.Get(server.peer->Url(scheme, "/ok")), Text()) << scheme;
      ExpectFailure(client, Failure::ProxyNoConnection, "无法连接代理服务器");
    }
  }
  EXPECT_EQ(server.Requests(), 0);
  // Without a proxy the same silence is the server's.
  ScopedProxyEnvironment none("");
  CurlHttpClient client(limits);
  EXPECT_EQ(client.Get(address + "/ok"), Text());
  ExpectFailure(client, Failure::TimedOut, "服务器无响应（超时）");
}

// TLS peers with certificates of an authority made by the test, which only
// the test's clients trust (CurlHttpClient::TrustOnly), never the system.
class ServerCertificates : public ::testing::Test {
 protected:
  testing::TestAuthority authority_;
};

TEST_F(ServerCertificates, ACertificateOfATrustedAuthorityIsPolled) {
  const testing::Credentials credentials = authority_.Issue("IP:127.0.0.1,DNS:localhost");
  ASSERT_TRUE(credentials.cert);
  CountingServer server(testing::TlsServer(credentials));
  ASSERT_GT(server.peer->port(), 0);
  CurlHttpClient client;
  client.TrustOnly(authority_.authority().CertificatePem());
  EXPECT_EQ(client.Get(server.peer->Url("https", "/ok")), "polled");
  EXPECT_EQ(server.Requests(), 1);
}

TEST_F(ServerCertificates, ACertificateNobodyVouchesForFailsBeforeAnyRequest) {
  const std::string address = "IP:127.0.0.1";
  const struct {
    const char* what;
    testing::Credentials credentials;
    bool trusted;  // whether the client trusts the test's authority
    Failure failure;
    Text cause;
  } cases[] = {
      {"of an authority the system does not know", authority_.Issue(address), false,
       Failure::CertificateUnknownIssuer, "服务器证书不受信任：颁发机构未知"},
      {"self-signed", authority_.SelfSigned(address), true, Failure::CertificateUnknownIssuer,
       "服务器证书不受信任：颁发机构未知"},
      {"expired", authority_.Issue(address, -3, -1), true, Failure::CertificateExpired,
       "服务器证书不受信任：已过期或尚未生效"},
      {"not yet valid", authority_.Issue(address, 1, 3), true, Failure::CertificateExpired,
       "服务器证书不受信任：已过期或尚未生效"},
      {"for another name", authority_.Issue("DNS:other.invalid"), true,
       Failure::CertificateUntrusted, "服务器证书不受信任"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.credentials.cert);
    CountingServer server(testing::TlsServer(c.credentials));
    ASSERT_GT(server.peer->port(), 0);
    CurlHttpClient client;
    if (c.trusted) client.TrustOnly(authority_.authority().CertificatePem());
    EXPECT_EQ(client.Get(server.peer->Url("https", "/ok")), Text());
    ExpectFailure(client, c.failure, c.cause);
    EXPECT_EQ(server.Requests(), 0);
  }
}

// An event server that moved to https: the poll follows it there, and the
// new address is named.
TEST_F(ServerCertificates, AMoveToHttpsIsNamed) {
  const testing::Credentials credentials = authority_.Issue("IP:127.0.0.1");
  ASSERT_TRUE(credentials.cert);
  CountingServer secure(testing::TlsServer(credentials));
  ASSERT_GT(secure.peer->port(), 0);
  auto server = std::make_unique<httplib::Server>();
  server->Get("/ok", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(secure.peer->Url("https", "/ok"), 301);
  });
  Peer plain(std::move(server));
  ASSERT_GT(plain.port(), 0);
  CurlHttpClient client;
  client.TrustOnly(authority_.authority().CertificatePem());
  EXPECT_EQ(client.Get(plain.Url("http", "/ok")), "polled");
  EXPECT_EQ(client.LastOutcome().movedTo, secure.peer->Url("https", ""));
  EXPECT_EQ(FailureCauseText(client.LastOutcome()),
            JoinTexts("回复中没有拼图地址：服务器已迁移到https://127.0.0.1:",
                      std::to_string(secure.peer->port())));
}

// Debian's tinyproxy between the client and a plain and a TLS peer.
class RealProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(plain_.peer->port(), 0);
    ASSERT_GT(tls_.peer->port(), 0);
  }
  std::unique_ptr<CurlHttpClient> Client() {
    auto client = std::make_unique<CurlHttpClient>();
    client->TrustOnly(authority_.authority().CertificatePem());
    return client;
  }

  testing::TestAuthority authority_;
  testing::Credentials credentials_ = authority_.Issue("IP:127.0.0.1");
  CountingServer plain_{std::make_unique<httplib::Server>()};
  CountingServer tls_{testing::TlsServer(credentials_)};
};

TEST_F(RealProxy, PollsGoThroughIt) {
  // Tunnels to the TLS peer's port only.
  testing::Tinyproxy proxy("ConnectPort " + std::to_string(tls_.peer->port()));
  ASSERT_GT(proxy.port(), 0);
  ScopedProxyEnvironment environment(proxy.Url());
  const auto client = Client();
  EXPECT_EQ(client->Get(plain_.peer->Url("http", "/ok")), "polled");
  EXPECT_NE(plain_.Via().find("tinyproxy"), std::string::npos) << plain_.Via();
  EXPECT_EQ(client->Get(tls_.peer->Url("https", "/ok")), "polled");
  EXPECT_EQ(tls_.Requests(), 1);

  // A tunnel to another port the proxy refuses.
  EXPECT_EQ(client->Get(plain_.peer->Url("https", "/ok")), Text());
  ExpectFailure(*client, Failure::ProxyRefusedTunnel, "代理服务器拒绝转发：403", 403);
  EXPECT_EQ(plain_.Requests(), 1);
}

TEST_F(RealProxy, AProxyThatAsksForAPasswordSaysSo) {
  testing::Tinyproxy proxy("BasicAuth pelkora secret");
  ASSERT_GT(proxy.port(), 0);
  {
    ScopedProxyEnvironment environment(proxy.Url());
    const auto client = Client();
    EXPECT_EQ(client->Get(plain_.peer->Url("http", "/ok")), Text());
    ExpectFailure(*client, Failure::ProxyNeedsPassword, "代理服务器要求密码（407）", 407);
    EXPECT_EQ(client->Get(tls_.peer->Url("https", "/ok")), Text());
    ExpectFailure(*client, Failure::ProxyNeedsPassword, "代理服务器要求密码（407）", 407);
  }
  EXPECT_EQ(plain_.Requests() + tls_.Requests(), 0);

  // The password goes in the proxy's address.
  ScopedProxyEnvironment environment(proxy.Url("pelkora:secret"));
  const auto client = Client();
  EXPECT_EQ(client->Get(plain_.peer->Url("http", "/ok")), "polled");
  EXPECT_EQ(client->Get(tls_.peer->Url("https", "/ok")), "polled");
}

#endif

}  // namespace
}  // namespace pelkora
