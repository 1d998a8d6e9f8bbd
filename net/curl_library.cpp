#include "net/curl_library.h"

#include <cstdio>
#include <mutex>
#include <type_traits>

#ifdef PELKORA_CURL_LIBRARY
#include <dlfcn.h>
#endif

namespace pelkora {

namespace {

#ifdef PELKORA_CURL_LIBRARY

// The library by its ABI name, found where the dynamic linker finds every
// other library of the program. It stays loaded until the program ends.
const CurlLibrary* Open() {
  void* library = dlopen(PELKORA_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "pelkora: %s\n", dlerror());
    return nullptr;
  }
  static CurlLibrary table;
  bool complete = true;
  auto find = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
    if (function == nullptr) {
      std::fprintf(stderr, "pelkora: %s lacks %s\n", PELKORA_CURL_LIBRARY, name);
      complete = false;
    }
  };
#define PELKORA_CURL_FIND(name) find(table.name, "curl_" #name);
  PELKORA_CURL_FUNCTIONS(PELKORA_CURL_FIND)
#undef PELKORA_CURL_FIND
  return complete ? &table : nullptr;
}

#else

const CurlLibrary* Open() {
  static const CurlLibrary table = [] {
    CurlLibrary linked;
#define PELKORA_CURL_LINKED(name) linked.name = &curl_##name;
    PELKORA_CURL_FUNCTIONS(PELKORA_CURL_LINKED)
#undef PELKORA_CURL_LINKED
    return linked;
  }();
  return &table;
}

#endif

}  // namespace

const CurlLibrary* LoadCurl() {
  // The global set-up runs once, on the first client, when other threads
  // (Qt's, the workers) may already run: libcurl's own global set-up is
  // thread-safe from version 7.84 on, and call_once keeps a second caller
  // waiting until it is done.
  static std::once_flag once;
  static const CurlLibrary* library = nullptr;
  std::call_once(once, [] {
    const CurlLibrary* opened = Open();
    if (opened != nullptr && opened->global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {
      library = opened;
    }
  });
  return library;
}

}  // namespace pelkora
