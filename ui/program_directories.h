// Where the program's files are: the program's own directory, the record
// file's and the default chime's, each chosen once (records/directories.h).
#pragma once

#include <QString>
#include <filesystem>
#include <mutex>
#include <optional>

#include "core/text.h"

namespace pelkora {

class ProgramDirectories {
 public:
  // Overrides the program's directory (the executable's otherwise), as the
  // file system names it (its name need not be valid in the locale), or as
  // a QString with native separators or not.
  void SetProgramDirectory(const std::filesystem::path& directory);
  void SetProgramDirectory(const QString& directory);
  // Overrides the record file's directory (chosen by ChooseRecordDirectory
  // otherwise).
  void SetRecordDirectory(const QString& directory);

  // Any thread; without a trailing separator.
  Text Program();
  Text Record();
  Text Sound();

 private:
  std::mutex mutex_;
  std::optional<Text> program_, record_, sound_;
};

}  // namespace pelkora
