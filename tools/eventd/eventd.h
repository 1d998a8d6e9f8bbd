// pelkora-eventd: a stand-in for the puzzle event's web server, for trying
// the program and for tests. It serves the poll endpoint and the picture
// endpoint on 127.0.0.1, releases the 28 pieces over time in a seeded order,
// and can misbehave on purpose (server errors, garbage, huge or endless
// bodies, dropped or stalled connections, slow replies).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelkora::eventd {

inline constexpr int PieceCount = 28;
inline constexpr char PollEndpoint[] = "/act/2006/pt/act_getpic.php";
inline constexpr char PictureEndpoint[] = "/act/2006/pt/act_enter.php";

enum class FaultMode { None, Error500, Garbage, Oversize, Endless, Drop, Stall, SlowDrip };

// The mode's name as written on the command line ("none", "error500", ...).
const char* FaultModeName(FaultMode mode);
std::optional<FaultMode> FaultModeFromName(const std::string& name);

struct EventdOptions {
  int port = 8006;  // 0: an ephemeral port
  // Seconds between two releases; the first piece is out at start. 0: all at start.
  // With the defaults a run with Pelkora's default settings (2 threads, a
  // poll every 4 s) collects every piece in about a minute.
  double interval = 1.5;
  uint64_t seed = 1;  // release order and every random choice
  // Scheme and host written into picture addresses; empty: http://127.0.0.1:<port>.
  std::string base;
  double releaseChance = 0.9;  // share of polls whose reply shows a released piece
  FaultMode fault = FaultMode::None;
  double faultRate = 0.2;  // share of polls that get the fault
  std::string logPath;     // request log file, appended to; empty: none

  // Time source of the release schedule; empty: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now;
  // Pause between two bytes of a slow-drip reply.
  std::chrono::milliseconds dripInterval{200};
  // Request log lines kept in memory (the newest ones).
  size_t memoryLogLimit = 10'000;
};

// Command line of pelkora-eventd. Run: `options` is filled; Help: the
// usage was asked for; Error: `error` says what is wrong.
enum class ArgsResult { Run, Help, Error };
ArgsResult ParseEventdArgs(const std::vector<std::string>& args, EventdOptions& options,
                           std::string& error);
std::string EventdUsage();

// The piece numbers 1..28 in the order a seed releases them.
std::vector<int> ReleaseOrder(uint64_t seed);

class EventServer {
 public:
  explicit EventServer(EventdOptions options);
  ~EventServer();  // stops the server
  EventServer(const EventServer&) = delete;
  EventServer& operator=(const EventServer&) = delete;

  // Binds 127.0.0.1 and serves from a thread of its own; returns the port.
  // Throws std::runtime_error when the port or the log file cannot be opened.
  int Start();
  // Ends stalled and dripping replies, stops serving and joins the threads.
  // Safe to call more than once.
  void Stop();

  int Port() const;
  // Scheme and host written into picture addresses (known after Start).
  const std::string& Base() const;
  // The release order, ReleaseOrder(seed).
  const std::vector<int>& Order() const;
  // Pieces released by now, 1..28.
  int ReleasedCount() const;

  // The newest request log lines (without line ends) and the number of
  // requests logged since start.
  std::vector<std::string> RequestLog() const;
  size_t RequestCount() const;
  // Waits until `count` requests have been logged; false on time-out.
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelkora::eventd
