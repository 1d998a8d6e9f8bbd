// What the engine needs from the platform: the window, the clock and HTTP.
// Everything comes in through these interfaces; the Qt window implements
// WindowPort, tests implement all three with fakes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/datetime.h"
#include "core/text.h"

namespace pelkora {

// Message box flags and answers, as the platform's button and icon bits.
inline constexpr int MbOk = 0;
inline constexpr int MbYesNo = 4;
inline constexpr int MbIconError = 16;
inline constexpr int MbIconQuestion = 32;
inline constexpr int IdOk = 1;
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;

// The window as the engine sees it, for calls from any thread, workers
// included: the implementation carries each call to the GUI thread. Texts
// are GBK.
class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Output.
  virtual void ShowStatus(const Text& text) = 0;         // 状态条1, part 0
  virtual void ShowRunCaption(const Text& caption) = 0;  // 按钮1
  virtual void ShowStatistics(const Text& line) = 0;     // 统计
  // A cell of 超级列表框1 now reads `text`. Called while the table's lock is
  // held, so the calls for one cell arrive in the order of the changes.
  virtual void ShowCell(int row, int column, const Text& text) = 0;
  // Why the last poll failed, beside the status texts; the empty text clears
  // it.
  virtual void ShowFailureCause(const Text& cause) = 0;

  // Settings, read at each use.
  virtual Text ThreadCountText() = 0;    // 编辑框1
  virtual Text DelayText() = 0;          // 编辑框2
  virtual bool MessageOnNewPiece() = 0;  // 选择框1
  virtual bool SoundOnNewPiece() = 0;    // 选择框2
  virtual bool OpenOnNewPiece() = 0;     // 选择框3
  virtual Text SoundFileText() = 0;      // 声音文件

  // A modal message box; blocks the calling thread only and returns the
  // button pressed (IdOk, IdYes, IdNo). An empty title means the platform's
  // default title.
  virtual int ShowMessageBox(const Text& text, int flags, const Text& title) = 0;
  // Starts `program` with `argument` as its one argument, without a shell
  // and without waiting. Failures pass silently.
  virtual void LaunchProgram(const Text& program, const Text& argument) = 0;
  // Plays an MP3 file; failures pass silently.
  virtual void PlaySound(const Text& path) = 0;
  // Puts a new piece's address on the clipboard, just before the browser is
  // started for it.
  virtual void CopyToClipboard(const Text& address) = 0;

  // The directory the program runs from, without a trailing separator.
  virtual Text ProgramDirectory() = 0;
  // The directory of the record file, without a trailing separator: the
  // program's directory, unless the program may not write there.
  virtual Text RecordDirectory() { return ProgramDirectory(); }
  // The directory that holds the default sound file "canyon.mp3".
  virtual Text SoundDirectory() { return ProgramDirectory(); }
};

// What only the GUI thread may ask of the window, from inside its event
// handlers: never called from a worker.
class WindowGuiPort {
 public:
  virtual ~WindowGuiPort() = default;
  // Handles the window events waiting now (used while sorting).
  virtual void ProcessPendingEvents() = 0;
  // The row selected in 超级列表框1, -1 for none.
  virtual int SelectedRow() = 0;
  // Enables or disables 编辑框1 and 编辑框2.
  virtual void SetSettingsEnabled(bool enabled) = 0;
  // Runs `task` on the GUI thread from the event loop, after the handler
  // that posts it has returned.
  virtual void Post(std::function<void()> task) = 0;
};

// Local time, steady time and sleeping.
class Clock {
 public:
  // Tested by a sleep when it begins and after every WakeSleepers(): once it
  // holds, the sleep returns early.
  using WakeCondition = std::function<bool()>;

  virtual ~Clock() = default;
  virtual DateTime Now() = 0;
  // Milliseconds on a clock that only moves forward, from an origin of its
  // own, for how long something lasts: a step of the local time (a time
  // sync, the user setting the clock, a change of time zone or daylight
  // saving) does not move it. Those of Now() for a clock without one.
  virtual int64_t SteadyMilliseconds();
  // Sleeps `milliseconds` (none when 0 or less), or until `wakeWhen` holds.
  virtual void SleepMs(int64_t milliseconds, const WakeCondition& wakeWhen = {}) = 0;
  // Has every sleep in progress test its wake condition again. Make the
  // condition true before calling this.
  virtual void WakeSleepers() = 0;
};

// The system clock and a real sleep.
class SystemClock : public Clock {
 public:
  DateTime Now() override;
  int64_t SteadyMilliseconds() override;  // std::chrono::steady_clock
  void SleepMs(int64_t milliseconds, const WakeCondition& wakeWhen = {}) override;
  void WakeSleepers() override;

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
};

// How an HTTP exchange ended.
struct HttpOutcome {
  enum class Failure {
    None,          // a 2xx reply arrived whole
    Refused,       // the server's host refused the connection
    NoConnection,  // no connection for another reason (unreachable, ...)
    HostNotFound,  // the server's name could not be resolved
    TimedOut,      // no connection to the server or no reply in time
    Status,        // a reply with a status other than 2xx (`status`)
    TooLong,       // the reply was longer than allowed
    Dropped,       // the connection broke off before the reply was whole
    BadAddress,    // an address or redirect the client does not follow
    // The server's certificate was not accepted: no trusted issuer (self-
    // signed included), outside its validity, or for another name, revoked,
    // ... as far as the TLS library tells which. No request was sent.
    CertificateUntrusted,      // for a reason not told apart
    CertificateUnknownIssuer,  // nobody trusted vouches for it
    CertificateExpired,        // outside its validity
    SecureConnectionFailed,    // the TLS handshake failed
    ProxyNotFound,             // the proxy's name could not be resolved
    ProxyRefused,              // the proxy's host refused the connection
    ProxyNoConnection,         // no connection to the proxy for another reason, or in time
    ProxyNeedsPassword,        // the proxy asked for credentials (407)
    ProxyRefusedTunnel,        // the proxy answered CONNECT with `status`
    Undecodable,               // the reply's body is not in the encoding it names
    HeaderTooLong,             // a header line too long, or too many of them
    Abandoned,                 // given up because its abort condition held: no failure of the read
    Other,
  };
  HttpOutcome() = default;
  HttpOutcome(Failure failure, long status = 0) : failure(failure), status(status) {}

  Failure failure = Failure::None;
  long status = 0;  // the HTTP status, when a reply arrived (the proxy's, for a tunnel)
  // For a reply that a redirect fetched from another scheme or host than
  // the address asked: that scheme and host ("https://host[:port]"), and
  // whether the server sends its polls there only for now (a redirect of
  // 302, 303 or 307 on the way: a captive portal's login page, say) rather
  // than moved there for good (301, 308).
  Text movedTo;
  bool movedTemporarily = false;
  bool operator==(const HttpOutcome&) const = default;
};

// One HTTP client serves one thread at a time; each worker owns its own so
// that its polls can keep their connection alive.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // The body of a successful (2xx) reply; the empty text on any failure.
  virtual Text Get(const Text& url) = 0;
  // The same into `body`, whose room a client may use again instead of
  // making a new text for every request.
  virtual void GetInto(const Text& url, Text& body) { body = Get(url); }
  // A request in progress is given up (a failure) once `abortWhen` holds;
  // it is tested from the thread that calls Get, when the request begins
  // and after each Wake(). Optional.
  // NOLINTNEXTLINE(performance-unnecessary-value-param): a sink, which a client keeps
  virtual void AbortWhen(std::function<bool()> abortWhen) { (void)abortWhen; }
  // Any thread: has a request in progress test its abort condition now.
  // Make the condition true before calling this.
  virtual void Wake() {}
  // How the last Get ended.
  virtual HttpOutcome LastOutcome() const = 0;
};

using HttpClientFactory = std::function<std::unique_ptr<HttpClient>()>;

}  // namespace pelkora
