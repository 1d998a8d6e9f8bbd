// Prints the system's ANSI and OEM code pages, "936 936" on a Chinese
// Windows: scripts/windows-check asks it whether wine's Windows is one.
#include <windows.h>

#include <cstdio>

int main() {
  std::printf("%u %u\n", GetACP(), GetOEMCP());
  return 0;
}
