// What stops the demo server: SIGINT and SIGTERM; on Windows Ctrl+C,
// Ctrl+Break and closing the console (stop_requests_posix.cpp,
// stop_requests_windows.cpp).
#pragma once

namespace pelkora::eventd {

// Takes the requests from now on, for WaitForStopRequest alone; called on
// the main thread before any server thread starts.
void CatchStopRequests();
// Waits for the first request and names it ("SIGINT", "Ctrl+C", ...).
const char* WaitForStopRequest();

}  // namespace pelkora::eventd
