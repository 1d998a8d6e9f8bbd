#include "eventd/eventd.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "core/datetime.h"
#include "eventd/connections.h"
#include "eventd/pages.h"

namespace pelkora::eventd {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t OversizeBytes = size_t{2} << 20;
// Tested against the offset before a block is written, so an endless page can pass this limit by
// up to one block before it gets its tail.
constexpr size_t EndlessLimit = size_t{64} << 20;
constexpr size_t EndlessBlock = size_t{64} << 10;
constexpr size_t GarbageMaxBytes = 4096;
// A stalled or dripping reply occupies its thread until it ends, so with too few threads other
// requests would wait behind the held ones.
constexpr size_t ServerThreads = 64;

// A request's path or parameter on one log field: blanks, control bytes and
// '%' become %XX, so that every request stays one line of space-separated fields.
std::string LogField(const std::string& text) {
  std::string field;
  for (unsigned char c : text) {
    // The bytes are looked at as unsigned, so those from 0x80 up pass unchanged. Escaping '%'
    // itself keeps the field unambiguous: "a b%" becomes "a%20b%25".
    if (c <= ' ' || c == 0x7f || c == '%') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      field += escaped;
    } else {
      field += static_cast<char>(c);
    }
  }
  return field;
}

std::string LocalIsoTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::tm local = datetime::LocalCalendar(seconds);
  char text[40];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(millis));
  return text;
}

// "7" or "07" -> 7; nothing for anything but a piece number.
std::optional<int> PieceFromId(const std::string& id) {
  if (id.empty() || id.size() > 3) return std::nullopt;
  int number = 0;
  for (char c : id) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > PieceCount) return std::nullopt;
  return number;
}

}  // namespace

std::vector<int> ReleaseOrder(uint64_t seed) {
  std::vector<int> order(PieceCount);
  for (int i = 0; i < PieceCount; ++i) order[i] = i + 1;
  // Fisher-Yates with a fixed generator, so that a seed means the same
  // order on every build.
  std::mt19937_64 rng(seed);
  // Uses the plain remainder because the standard fixes the generator's output but not that of its
  // distributions. Place i swaps with one of 0..i, so the last place of 28 draws from 0..27.
  for (size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[rng() % (i + 1)]);
  return order;
}

struct EventServer::Impl {
  // order and rng are made from the member options, which is declared before them and so is ready
  // first. The changed seed gives the replies a different random sequence from the one that
  // shuffled the order.
  explicit Impl(EventdOptions o)
      : options(std::move(o)),
        order(ReleaseOrder(options.seed)),
        rng(options.seed ^ 0x9e3779b97f4a7c15ull) {}

  EventdOptions options;
  const std::vector<int> order;
  std::string base;
  int port = 0;
  Clock::time_point startTime;

  std::unique_ptr<httplib::Server> server;
  std::thread listener;
  // Set when the accept loop has returned, so that Start doesn't wait forever for a loop that
  // failed at once.
  std::atomic<bool> listenerDone{false};

  std::mutex stopMutex;
  std::condition_variable stopChanged;
  // Nothing sets it back to false, so an instance serves for one run.
  bool stopping = false;

  // Handlers on several threads draw from the same generator. Which request gets which number
  // depends on their timing, so a seed repeats the replies exactly only if the requests come one
  // by one in the same order.
  std::mutex rngMutex;
  std::mt19937_64 rng;

  std::atomic<uint64_t> nextShown{0};  // turn of the next piece shown

  mutable std::mutex logMutex;
  mutable std::condition_variable logChanged;
  std::deque<std::string> logLines;
  // Counts every logged request, while logLines keeps only the newest ones, up to memoryLogLimit.
  size_t logCount = 0;
  std::FILE* logFile = nullptr;

  // The clock in options, if set, is called from handler threads and must stand concurrent calls.
  Clock::time_point Now() const { return options.now ? options.now() : Clock::now(); }

  // Gives 1 to PieceCount, never 0, which PollMiddle needs for its remainder. With an interval of
  // 1.5 s, 4 s after the start make 2.67 steps and so 3 pieces; all 28 are out after 27 steps, at
  // 40.5 s.
  int Released() const {
    if (options.interval <= 0) return PieceCount;
    const double elapsed = std::chrono::duration<double>(Now() - startTime).count();
    // A clock that was set back would give negative steps; they count as 0, so the first piece
    // stays out.
    const double steps = std::max(0.0, elapsed / options.interval);
    // Compared as a double before the cast, since a tiny interval can give more steps than an int
    // can hold.
    if (!(steps < PieceCount - 1)) return PieceCount;
    return 1 + static_cast<int>(steps);
  }

  uint64_t Draw() {
    std::lock_guard lock(rngMutex);
    return rng();
  }
  // The top 53 bits of a draw, scaled by 2^-53, give an exact double from 0 up to but not
  // including 1. So a chance of 0 never hits and a chance of 1 always does.
  bool Hit(double chance) { return static_cast<double>(Draw() >> 11) * 0x1.0p-53 < chance; }

  // true when the server stops within `wait`.
  bool WaitForStop(std::chrono::milliseconds wait) {
    // The flag is tested before waiting, so a stop that came earlier returns true at once.
    std::unique_lock lock(stopMutex);
    return stopChanged.wait_for(lock, wait, [this] { return stopping; });
  }

  void Log(const httplib::Request& req) {
    const std::string id = req.has_param("id") ? LogField(req.get_param_value("id")) : "-";
    // Built before the lock is taken, so neighbouring lines can bear times slightly out of order.
    // Writing the file and the list under one lock keeps both in the same order.
    std::string line = LocalIsoTime() + " " + LogField(req.path) + " " + id;
    std::lock_guard lock(logMutex);
    if (logFile) {
      std::fputs((line + "\n").c_str(), logFile);
      // NOLINTNEXTLINE(cert-err33-c): the log is the developer's; a lost line fails no request
      std::fflush(logFile);
    }
    logLines.push_back(std::move(line));
    while (logLines.size() > options.memoryLogLimit) logLines.pop_front();
    ++logCount;
    logChanged.notify_all();
  }

  std::string PictureAddress(int number) {
    char query[96];
    // The text is at most 38 characters long. The id has two digits, so piece 7 gives "&id=07&".
    std::snprintf(query, sizeof query, "?sid=%08llu&id=%02d&t=%016llx",
                  static_cast<unsigned long long>(Draw() % 100'000'000), number,
                  static_cast<unsigned long long>(Draw()));
    return base + PictureEndpoint + query;
  }

  // The page part of a poll: a released piece's address, or the news that
  // there is none. The pieces shown take turns in release order, whoever
  // asks, so that every released piece comes round within as many shows as
  // there are released pieces.
  std::string PollMiddle() {
    if (!Hit(options.releaseChance)) return NothingPart();
    const int released = Released();
    // The atomic step gives every poll its own turn, even when several run at once. With 3 pieces
    // released, turns 0 to 4 show order[0], order[1], order[2], order[0], order[1].
    const int index = static_cast<int>(nextShown.fetch_add(1) % static_cast<uint64_t>(released));
    return FoundPart(PictureAddress(order[index]));
  }

  void HandlePoll(const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-cache");
    // Without a fault mode no number is drawn here, so the random sequence goes to the normal
    // replies alone.
    if (options.fault != FaultMode::None && Hit(options.faultRate)) {
      Misbehave(req, res);
      return;
    }
    res.set_content(PageHead() + PollMiddle() + PageTail(), PageType);
  }

  void Misbehave(const httplib::Request& req, httplib::Response& res) {
    switch (options.fault) {
      case FaultMode::None:
        break;
      case FaultMode::Error500:
        res.status = 500;
        res.set_content(BusyPage(), PageType);
        break;
      case FaultMode::Garbage: {
        std::string body(1 + Draw() % GarbageMaxBytes, '\0');
        for (char& c : body) c = static_cast<char>(Draw());
        body[Draw() % body.size()] = '\0';
        // Comes last, so at least one byte is sure to lie outside ASCII: 0x41, for example,
        // becomes 0xC1.
        body[Draw() % body.size()] = static_cast<char>(0x80 | Draw());
        res.set_content(body, PageType);
        break;
      }
      case FaultMode::Oversize: {
        std::string body = PageHead() + PollMiddle();
        const std::string filler = FillerLine(), tail = PageTail();
        while (body.size() + tail.size() < OversizeBytes) body += filler;
        res.set_content(body + tail, PageType);
        break;
      }
      case FaultMode::Endless: {
        // The provider runs after this handler has returned, so it shares ownership of the texts;
        // references to locals would dangle.
        auto head = std::make_shared<std::string>(PageHead() + PollMiddle());
        auto block = std::make_shared<std::string>();
        while (block->size() < EndlessBlock) *block += FillerLine();
        res.set_chunked_content_provider(
            PageType, [head, block](size_t offset, httplib::DataSink& sink) {
              // offset counts the body bytes sent so far: 0 means that the head is due, then
              // blocks follow up to the limit, then the tail and done().
              if (offset == 0) return sink.write(head->data(), head->size());
              if (offset < EndlessLimit) return sink.write(block->data(), block->size());
              const std::string tail = PageTail();
              const bool written = sink.write(tail.data(), tail.size());
              sink.done();
              return written;
            });
        break;
      }
      case FaultMode::Drop:
        Drop(req, res);
        break;
      case FaultMode::Stall:
        Stall(req);
        break;
      case FaultMode::SlowDrip: {
        auto body = std::make_shared<std::string>(PageHead() + PollMiddle() + PageTail());
        res.set_content_provider(body->size(), PageType,
                                 [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                                   // The pause doubles as the wait for a stop: false breaks the
                                   // reply off, so a page of 1000 bytes, which takes 200 s at 200
                                   // ms a byte, can't hold up Stop.
                                   if (WaitForStop(options.dripInterval)) return false;
                                   return sink.write(body->data() + offset, 1);
                                 });
        break;
      }
    }
  }

  // Closes the connection before a byte of the reply is sent.
  void Drop(const httplib::Request& req, httplib::Response& res) {
    const int fd = ConnectionSocket(port, req.remote_port);
    if (fd >= 0) {
      ShutDown(fd);
      return;
    }
    // Not found: the status line goes out, then the connection ends.
    res.set_content_provider(1, PageType, [](size_t, size_t, httplib::DataSink&) { return false; });
  }

  // Answers nothing until the client gives up or the server stops.
  void Stall(const httplib::Request& req) {
    const int fd = ConnectionSocket(port, req.remote_port);
    while (!WaitForStop(std::chrono::milliseconds(50))) {
      if (fd >= 0 && PeerGone(fd)) break;
    }
    if (fd >= 0) ShutDown(fd);
  }

  void HandlePicture(const httplib::Request& req, httplib::Response& res) {
    // A missing id reads as an empty string and gets the 404 as well.
    const auto number = PieceFromId(req.get_param_value("id"));
    if (!number) {
      res.status = 404;
      res.set_content("no such piece\n", "text/plain");
      return;
    }
    res.set_content(PictureSvg(*number), PictureType);
  }
};

EventServer::EventServer(EventdOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

EventServer::~EventServer() { Stop(); }

int EventServer::Start() {
  Impl& s = *impl_;
  if (s.server) throw std::logic_error("the event server runs already");
  IgnoreBrokenPipes();

  if (!s.options.logPath.empty()) {
    s.logFile = std::fopen(s.options.logPath.c_str(), "ab");  // lines end in LF everywhere
    if (!s.logFile) throw std::runtime_error("cannot open the log file " + s.options.logPath);
  }

  s.server = std::make_unique<httplib::Server>();
  httplib::Server& server = *s.server;
  // Only SO_REUSEADDR: the library's default, SO_REUSEPORT, would let a
  // second server share the port unnoticed.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
  });
  server.new_task_queue = [] { return new httplib::ThreadPool(ServerThreads); };
  // Idle kept-alive connections hold up a stop for this long.
  server.set_keep_alive_timeout(1);
  server.set_write_timeout(2, 0);
  server.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response&) {
    s.Log(req);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Get(PollEndpoint,
             [&s](const httplib::Request& req, httplib::Response& res) { s.HandlePoll(req, res); });
  server.Get(PictureEndpoint, [&s](const httplib::Request& req, httplib::Response& res) {
    s.HandlePicture(req, res);
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty() && !res.content_provider_) {
      res.set_content(std::to_string(res.status) + "\n", "text/plain");
    }
  });

  const char* host = "127.0.0.1";
  const int port = s.options.port == 0                         ? server.bind_to_any_port(host)
                   : server.bind_to_port(host, s.options.port) ? s.options.port
                                                               : -1;
  if (port <= 0) {
    s.server.reset();
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(s.options.port));
  }
  s.port = port;
  s.base = s.options.base.empty() ? "http://127.0.0.1:" + std::to_string(port) : s.options.base;
  s.startTime = s.Now();

  s.listener = std::thread([&s] {
    s.server->listen_after_bind();
    s.listenerDone = true;
  });
  // stop() is only heard once the accept loop runs.
  while (!server.is_running() && !s.listenerDone) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!server.is_running()) {
    Stop();
    throw std::runtime_error("cannot serve on 127.0.0.1:" + std::to_string(port));
  }
  return port;
}

// The order matters: the flag first releases handlers in a stall or a drip, for which the
// listener's end would otherwise wait. The log is closed after the join, as handlers may write to
// it until then. A second call finds nothing left to join or close, so the destructor may follow
// an explicit Stop.
void EventServer::Stop() {
  Impl& s = *impl_;
  {
    std::lock_guard lock(s.stopMutex);
    s.stopping = true;
  }
  s.stopChanged.notify_all();
  if (s.server) s.server->stop();
  if (s.listener.joinable()) s.listener.join();
  std::lock_guard lock(s.logMutex);
  // NOLINTNEXTLINE(cert-err33-c): the log is the developer's, flushed after every line
  if (s.logFile) std::fclose(s.logFile);
  s.logFile = nullptr;
}

// 0 until Start has bound the port; Base is empty until then as well.
int EventServer::Port() const { return impl_->port; }
const std::string& EventServer::Base() const { return impl_->base; }
const std::vector<int>& EventServer::Order() const { return impl_->order; }
int EventServer::ReleasedCount() const { return impl_->Released(); }

// Returns a copy, so the caller can go through it while requests keep coming in. Lines beyond
// memoryLogLimit are gone from it.
std::vector<std::string> EventServer::RequestLog() const {
  std::lock_guard lock(impl_->logMutex);
  return {impl_->logLines.begin(), impl_->logLines.end()};
}

size_t EventServer::RequestCount() const {
  std::lock_guard lock(impl_->logMutex);
  return impl_->logCount;
}

// Counts from the server's start, not from this call, so requests already logged count and it may
// return at once. It gives false when the time runs out first.
bool EventServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->logMutex);
  return impl_->logChanged.wait_for(lock, timeout, [&] { return impl_->logCount >= count; });
}

}  // namespace pelkora::eventd
