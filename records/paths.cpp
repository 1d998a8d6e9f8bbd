#include "records/paths.h"

#include <system_error>

namespace pelkora {

namespace fs = std::filesystem;

const char PathSeparator[] = {static_cast<char>(fs::path::preferred_separator), '\0'};

bool PathExists(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  return status.type() != fs::file_type::not_found;
}

}  // namespace pelkora
