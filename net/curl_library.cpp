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
  find(table.global_init, "curl_global_init");
  find(table.easy_init, "curl_easy_init");
  find(table.easy_cleanup, "curl_easy_cleanup");
  find(table.easy_setopt, "curl_easy_setopt");
  find(table.easy_getinfo, "curl_easy_getinfo");
  find(table.multi_init, "curl_multi_init");
  find(table.multi_cleanup, "curl_multi_cleanup");
  find(table.multi_add_handle, "curl_multi_add_handle");
  find(table.multi_remove_handle, "curl_multi_remove_handle");
  find(table.multi_perform, "curl_multi_perform");
  find(table.multi_info_read, "curl_multi_info_read");
  find(table.multi_poll, "curl_multi_poll");
  return complete ? &table : nullptr;
}

#else

const CurlLibrary* Open() {
  static const CurlLibrary table{
      &curl_global_init,         &curl_easy_init,     &curl_easy_cleanup,    &curl_easy_setopt,
      &curl_easy_getinfo,        &curl_multi_init,    &curl_multi_cleanup,   &curl_multi_add_handle,
      &curl_multi_remove_handle, &curl_multi_perform, &curl_multi_info_read, &curl_multi_poll,
  };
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
