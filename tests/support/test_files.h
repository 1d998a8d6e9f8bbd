// Temporary folders and whole files, for the tests, the benchmarks and the
// fuzz targets alike (no test framework needed).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelkora::testing {

// A fresh folder in the system's temporary directory, removed with its
// content when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The bytes of a file, or the empty string when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// The same for a native path (a Chinese name on Windows needs the wide one).
std::string ReadNativeFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
void WriteNativeFileBytes(const std::filesystem::path& path, const std::string& bytes);
// The names of the entries of a directory, sorted.
std::vector<std::string> Entries(const std::filesystem::path& directory);

}  // namespace pelkora::testing
