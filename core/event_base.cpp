#include "core/event_base.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/texts.h"

namespace pelkora {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHostNameChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
}

bool IsIpv6Char(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// Every address ever set stays alive, so a reader that took the pointer
// before a change still holds a whole text.
struct Store {
  std::mutex mutex;
  std::vector<std::unique_ptr<const Text>> kept;
  std::atomic<const Text*> current{nullptr};
};

Store& TheStore() {
  static Store* store = [] {
    auto* s = new Store;
    s->kept.push_back(std::make_unique<const Text>(EventBaseAddress));
    s->current.store(s->kept.back().get());
    return s;
  }();
  return *store;
}

}  // namespace

bool IsValidEventBaseAddress(const Text& address) {
  Text rest;
  if (address.rfind("http://", 0) == 0) {
    rest = address.substr(7);
  } else if (address.rfind("https://", 0) == 0) {
    rest = address.substr(8);
  } else {
    return false;
  }
  size_t hostEnd = 0;
  if (!rest.empty() && rest[0] == '[') {
    hostEnd = rest.find(']');
    if (hostEnd == Text::npos || hostEnd == 1) return false;
    for (size_t i = 1; i < hostEnd; ++i) {
      if (!IsIpv6Char(rest[i])) return false;
    }
    ++hostEnd;
  } else {
    while (hostEnd < rest.size() && IsHostNameChar(rest[hostEnd])) ++hostEnd;
    if (hostEnd == 0) return false;
  }
  if (hostEnd == rest.size()) return true;
  if (rest[hostEnd] != ':') return false;
  const Text port = rest.substr(hostEnd + 1);
  if (port.empty() || port.size() > 5) return false;
  long value = 0;
  for (char c : port) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

const Text& CurrentEventBaseAddress() {
  return *TheStore().current.load(std::memory_order_acquire);
}

bool SetEventBaseAddress(const Text& address) {
  if (!IsValidEventBaseAddress(address)) return false;
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  store.kept.push_back(std::make_unique<const Text>(address));
  store.current.store(store.kept.back().get(), std::memory_order_release);
  return true;
}

}  // namespace pelkora
