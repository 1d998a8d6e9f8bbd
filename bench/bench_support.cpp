#include "bench/bench_support.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <linux/perf_event.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/texts.h"
#include "net/curl_http.h"

namespace pelkora::bench {

namespace {

// Widened to 64 bits before multiplying: 2 s and 500,000 µs give 2,500,000.
int64_t Micros(const timeval& t) { return int64_t{t.tv_sec} * 1'000'000 + t.tv_usec; }

// The chunk has no terminating null, so its length is passed on. Returning any other number than
// size * count makes libcurl abort the transfer.
size_t KeepBody(char* data, size_t size, size_t count, void* userdata) {
  static_cast<std::string*>(userdata)->append(data, size * count);
  return size * count;
}

// Opens the socket as libcurl would, noting its port, as the program's
// client does.
curl_socket_t OpenSocket(void* port, curlsocktype, curl_sockaddr* address) {
  if (address->family == AF_INET) {
    *static_cast<int*>(port) =
        ntohs(reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_port);
  }
  return socket(address->family, address->socktype, address->protocol);
}

}  // namespace

__attribute__((noinline)) bool BarePoll(CURL* handle, std::string& body) {
  body.clear();
  return curl_easy_perform(handle) == CURLE_OK && !body.empty();
}

int64_t ProcessCpuMicros() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return Micros(usage.ru_utime) + Micros(usage.ru_stime);
}

int64_t ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1'000'000 + t.tv_nsec / 1000;
}

int64_t MonotonicMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Opened disabled, for the calling thread on any CPU. A refused open leaves fd_ negative, which
// turns Start() into a no-op and Read() into -1.
InstructionCounter::InstructionCounter() {
  perf_event_attr attr{};
  attr.size = sizeof attr;
  attr.type = PERF_TYPE_HARDWARE;
  attr.config = PERF_COUNT_HW_INSTRUCTIONS;
  attr.disabled = 1;
  // Threads created after the open inherit the counter; those already running are not counted.
  attr.inherit = 1;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
}

InstructionCounter::~InstructionCounter() {
  if (fd_ >= 0) close(fd_);
}

void InstructionCounter::Start() {
  if (fd_ < 0) return;
  ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
  ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
}

int64_t InstructionCounter::Read() const {
  uint64_t count = 0;
  if (fd_ < 0 || read(fd_, &count, sizeof count) != sizeof count) return -1;
  return static_cast<int64_t>(count);
}

BarePollers::BarePollers(const std::string& url, int workers) {
  for (int n = 1; n <= workers; ++n) {
    threads_.emplace_back([this, address = url + PollPath + std::to_string(n)] {
      CURL* handle = curl_easy_init();
      std::string body;
      // The request the program makes (net/curl_http.cpp), so that a ratio
      // measures the program's own cost: its User-Agent, protocols,
      // redirects, time-outs, size cap and encodings, socket callback, no
      // signals.
      const HttpLimits limits;
      const std::string userAgent = std::string("Pelkora/") + ProgramVersion;
      curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
      curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(handle, CURLOPT_MAXREDIRS, limits.maxRedirects);
      curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
      curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.stallTimeoutS);
      curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
      curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                       static_cast<curl_off_t>(limits.maxBodyBytes));
      curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
      curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS,
                       static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
      curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
      curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &KeepBody);
      curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
      int port = 0;
      curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
      curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &port);
      while (!stop_.load(std::memory_order_relaxed)) {
        if (BarePoll(handle, body)) polls_.fetch_add(1, std::memory_order_relaxed);
      }
      curl_easy_cleanup(handle);
    });
  }
}

BarePollers::~BarePollers() { Stop(); }

// The flag is set before the first join, so all threads wind down together. A second call, as from
// the destructor, finds nothing joinable. Afterwards the poll count is final.
void BarePollers::Stop() {
  stop_ = true;
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
}

Arguments::Arguments(int argc, char** argv) {
  if (argc > 1) mode = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--url") {
      url = value;
    } else if (name == "--workers") {
      workers = std::atoi(value);
    } else if (name == "--delay") {
      delay = std::atoi(value);
    } else if (name == "--seconds") {
      seconds = std::atof(value);
    } else if (name == "--timer") {
      timer = std::atoi(value) != 0;
    } else if (name == "--warmup") {
      warmup = std::atof(value);
    } else if (name == "--polls") {
      polls = std::atoll(value);
    } else if (name == "--hold") {
      hold = std::atoi(value) != 0;
    } else if (name == "--reads") {
      reads = std::atoi(value) != 0;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", name.c_str());
      std::exit(2);
    }
  }
}

void AnnounceCounter(const void* counter, size_t bytes) {
  std::printf("counter=%p bytes=%zu\n", counter, bytes);
  // A held process never exits by itself, so a line buffered for a pipe would not reach the
  // reader.
  std::fflush(stdout);
}

void SleepSeconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace pelkora::bench
