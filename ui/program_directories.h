// Where the program's files are: the program's own directory, the record
// file's and the default chime's, each chosen once (records/directories.h).
#pragma once

#include <QString>
#include <mutex>
#include <optional>

#include "core/text.h"

namespace pelkora {

class ProgramDirectories {
 public:
  // Overrides the program's directory (the executable's otherwise); native
  // separators or not.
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
