// Starts a program on the X display and measures, from outside it: the time
// from the start to its first top-level window being mapped, its peak
// resident memory after --settle seconds, and then its CPU use while left
// alone for --idle seconds. The program is ended afterwards.
//   pelkora_startup_probe [--settle S] [--idle S] -- PROGRAM [ARGUMENT...]
// Prints one line: mapped_us=… peak_rss_kb=… idle_cpu_us=… idle_seconds=…
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// VmHWM of /proc/PID/status, in kB; -1 when unreadable.
long PeakRssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// utime + stime of /proc/PID/stat, in microseconds; -1 when unreadable.
int64_t CpuMicros(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return (utime + stime) * 1'000'000 / sysconf(_SC_CLK_TCK);
}

void SleepUntil(int64_t micros) {
  const int64_t left = micros - NowMicros();
  if (left > 0) std::this_thread::sleep_for(std::chrono::microseconds(left));
}

}  // namespace

int main(int argc, char** argv) {
  double settle = 3.0, idle = 0.0;
  int first = 1;
  for (; first < argc && std::strcmp(argv[first], "--") != 0; first += 2) {
    if (first + 1 >= argc) return 2;
    if (std::strcmp(argv[first], "--settle") == 0) settle = std::atof(argv[first + 1]);
    if (std::strcmp(argv[first], "--idle") == 0) idle = std::atof(argv[first + 1]);
  }
  if (first + 1 >= argc) {
    std::fprintf(stderr, "usage: %s [--settle S] [--idle S] -- PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }

  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x)) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x);

  pid_t pid = 0;
  const int64_t start = NowMicros();
  if (posix_spawn(&pid, argv[first + 1], nullptr, nullptr, argv + first + 1, environ) != 0) {
    std::perror("posix_spawn");
    return 1;
  }

  int64_t mapped = -1;
  const int64_t deadline = start + 20'000'000;
  pollfd watch{xcb_get_file_descriptor(x), POLLIN, 0};
  while (mapped < 0 && NowMicros() < deadline) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && mapped < 0) {
        auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (!map->override_redirect) mapped = NowMicros() - start;
      }
      std::free(event);
    }
    if (mapped < 0) poll(&watch, 1, 50);
  }

  SleepUntil(start + static_cast<int64_t>(settle * 1e6));
  const long peak = PeakRssKb(pid);
  const int64_t cpu0 = CpuMicros(pid);
  const int64_t idle0 = NowMicros();
  if (idle > 0) SleepUntil(idle0 + static_cast<int64_t>(idle * 1e6));
  const int64_t idleCpu = CpuMicros(pid) - cpu0;
  const double idleSeconds = (NowMicros() - idle0) / 1e6;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  xcb_disconnect(x);
  std::printf("mapped_us=%lld peak_rss_kb=%ld idle_cpu_us=%lld idle_seconds=%.3f\n",
              static_cast<long long>(mapped), peak, static_cast<long long>(idleCpu), idleSeconds);
  return mapped < 0 ? 1 : 0;
}
