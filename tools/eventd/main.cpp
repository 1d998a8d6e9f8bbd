// pelkora-eventd: the demo event server. See README.md and --help.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "eventd/eventd.h"
#include "eventd/stop_requests.h"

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

  CatchStopRequests();

  EventServer server(options);
  int port = 0;
  try {
    port = server.Start();
  } catch (const std::exception& e) {
    std::cerr << "pelkora-eventd: " << e.what() << "\n";
    return 1;
  }
  std::cout << "listening on 127.0.0.1:" << port << std::endl;
  std::cout << "base " << server.Base() << ", interval " << options.interval << " s, seed "
            << options.seed << ", release chance " << options.releaseChance << ", fault "
            << FaultModeName(options.fault);
  if (options.fault != FaultMode::None) std::cout << " at rate " << options.faultRate;
  std::cout << "\nrelease order:";
  for (int number : server.Order()) std::cout << ' ' << number;
  std::cout << std::endl;

  std::cout << "stopping (" << WaitForStopRequest() << ")" << std::endl;
  server.Stop();
  return 0;
}
