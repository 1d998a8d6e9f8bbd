// A stand-in for a started program on Windows: uses each handle that
// PELKORA_HANDLES names ("pipe:N event:N socket:N", the values in decimal)
// as the program that made it would (writes a byte to the pipe and the
// socket, sets the event), then writes "standard output" and a newline to
// its standard output and ends with 0. Handles it did not inherit are not
// its own: using them fails and changes nothing.
#include <winsock2.h>  // with windows.h

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

int main() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  const char* names = std::getenv("PELKORA_HANDLES");
  std::istringstream words(names != nullptr ? names : "");
  std::string word;
  while (words >> word) {
    const size_t colon = word.find(':');
    if (colon == std::string::npos) continue;
    const std::string kind = word.substr(0, colon);
    const std::uintptr_t value = std::strtoull(word.c_str() + colon + 1, nullptr, 10);
    DWORD written = 0;
    if (kind == "pipe") WriteFile(reinterpret_cast<HANDLE>(value), "x", 1, &written, nullptr);
    if (kind == "event") SetEvent(reinterpret_cast<HANDLE>(value));
    if (kind == "socket") send(static_cast<SOCKET>(value), "x", 1, 0);
  }
  const char line[] = "standard output\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, sizeof line - 1, &written, nullptr);
  return 0;
}
