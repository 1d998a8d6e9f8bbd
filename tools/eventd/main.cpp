// pelkora-eventd: the demo event server. See README.md and --help.
#ifdef _WIN32
#include <windows.h>

#include <future>
#else
#include <pthread.h>
#endif

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "eventd/eventd.h"

#ifdef _WIN32
namespace {
// Ctrl+C, Ctrl+Break and closing the console stop the server.
std::promise<const char*> stopRequest;
// Windows calls this on a thread of its own, so it only hands the reason to main, which does the
// stopping.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  static std::once_flag once;
  // A promise takes one value and a second set_value throws, so a repeated Ctrl+C must not reach
  // it again.
  std::call_once(once,
                 [event] { stopRequest.set_value(event == CTRL_C_EVENT ? "Ctrl+C" : "console"); });
  // TRUE marks Ctrl+C and Ctrl+Break as handled; otherwise the default handler would end the
  // process before main could call Stop.
  return TRUE;
}
}  // namespace
#endif

// Exit status: 0 after help or a requested stop, 1 when the server cannot start, 2 for a bad
// command line.
int main(int argc, char** argv) {
  using namespace pelkora::eventd;
  EventdOptions options;
  std::string error;
  switch (ParseEventdArgs(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    case ArgsResult::Help:
      std::cout << EventdUsage();
      return 0;
    case ArgsResult::Error:
      std::cerr << "pelkora-eventd: " << error << "\nTry pelkora-eventd --help.\n";
      return 2;
    case ArgsResult::Run:
      break;
  }

#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  // SIGINT and SIGTERM are taken by this thread alone, with sigwait; every
  // server thread starts with them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // This must come before Start, because a new thread inherits the mask of its creator.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
#endif

  EventServer server(options);
  int port = 0;
  try {
    port = server.Start();
  } catch (const std::exception& e) {
    std::cerr << "pelkora-eventd: " << e.what() << "\n";
    return 1;
  }
  // Prints the port Start returned, not options.port, which may be 0; endl flushes, so a waiting
  // script sees the line at once.
  std::cout << "listening on 127.0.0.1:" << port << std::endl;
  std::cout << "base " << server.Base() << ", interval " << options.interval << " s, seed "
            << options.seed << ", release chance " << options.releaseChance << ", fault "
            << FaultModeName(options.fault);
  if (options.fault != FaultMode::None) std::cout << " at rate " << options.faultRate;
  std::cout << "\nrelease order:";
  for (int number : server.Order()) std::cout << ' ' << number;
  std::cout << std::endl;

#ifdef _WIN32
  // get() blocks until the handler sets the value, and returns at once if that has already
  // happened.
  std::cout << "stopping (" << stopRequest.get_future().get() << ")" << std::endl;
#else
  int signal = 0;
  // A signal that arrived during startup has stayed pending and is taken here immediately.
  sigwait(&stopSignals, &signal);
  std::cout << "stopping (" << (signal == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
#endif
  server.Stop();
  return 0;
}
