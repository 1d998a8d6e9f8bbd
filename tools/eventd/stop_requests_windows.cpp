#include <windows.h>

#include <future>
#include <mutex>

#include "eventd/stop_requests.h"

namespace pelkora::eventd {
namespace {

std::promise<const char*> stopRequest;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  static std::once_flag once;
  std::call_once(once,
                 [event] { stopRequest.set_value(event == CTRL_C_EVENT ? "Ctrl+C" : "console"); });
  return TRUE;
}

}  // namespace

void CatchStopRequests() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

const char* WaitForStopRequest() { return stopRequest.get_future().get(); }

}  // namespace pelkora::eventd
