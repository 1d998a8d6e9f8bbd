#include "ui/program_directories.h"

#include <QCoreApplication>
#include <QDir>

#include "core/texts.h"
#include "records/directories.h"
#include "records/paths.h"
#include "ui/gbk.h"

namespace pelkora {

namespace {

Text WithoutTrailingSeparator(Text directory) {
  while (directory.size() > 1 && directory.back() == PathSeparator[0]) directory.pop_back();
  return directory;
}

Text WithoutTrailingSeparator(const QString& directory) {
  return WithoutTrailingSeparator(ToGbk(QDir::toNativeSeparators(directory)));
}

}  // namespace

void ProgramDirectories::SetProgramDirectory(const std::filesystem::path& directory) {
  // As the executable's own directory is taken.
  const Text text = WithoutTrailingSeparator(DirectoryText(directory.lexically_normal()));
  std::lock_guard lock(mutex_);
  program_ = text;
  record_.reset();
  sound_.reset();
}

void ProgramDirectories::SetProgramDirectory(const QString& directory) {
  std::lock_guard lock(mutex_);
  program_ = WithoutTrailingSeparator(directory);
  record_.reset();
  sound_.reset();
}

void ProgramDirectories::SetRecordDirectory(const QString& directory) {
  std::lock_guard lock(mutex_);
  record_ = WithoutTrailingSeparator(directory);
}

Text ProgramDirectories::Program() {
  std::lock_guard lock(mutex_);
  if (!program_) {
    // The executable's own directory, by its raw name where that is not
    // valid in the locale (Qt's decoded path would be empty or wrong).
    const std::filesystem::path directory = ExecutableDirectory();
    program_ = directory.empty() ? WithoutTrailingSeparator(QCoreApplication::applicationDirPath())
                                 : DirectoryText(directory);
  }
  return *program_;
}

Text ProgramDirectories::Record() {
  const Text program = Program();
  std::lock_guard lock(mutex_);
  if (!record_) record_ = ChooseRecordDirectory(program);
  return *record_;
}

Text ProgramDirectories::Sound() {
  const Text program = Program();
  std::lock_guard lock(mutex_);
  if (!sound_) sound_ = ChooseSoundDirectory(program);
  return *sound_;
}

}  // namespace pelkora
