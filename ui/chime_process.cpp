#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>

#include "records/paths.h"
#include "ui/chime_file.h"
#include "ui/process_starter.h"
#include "ui/sound_module.h"

namespace pelkora {

namespace {

const ChimeHelper& InstalledChimeHelper() {
  static const ChimeHelper helper(ChimeProgramDirectories());
  return helper;
}

void PlayWithChimeProgram(QObject* context, const std::filesystem::path& file) {
  StartChime(context, InstalledChimeHelper().Program(), file);
}

}  // namespace

std::vector<std::filesystem::path> ChimeProgramDirectories() {
  std::filesystem::path programDirectory = ExecutableDirectory();
  if (programDirectory.empty()) {
    programDirectory = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
  }
  std::vector<std::filesystem::path> directories{programDirectory};
#ifdef PELKORA_CHIME_RELATIVE_DIR
  // An installed program: from its bin directory to its helper directory.
  directories.push_back((programDirectory / PELKORA_CHIME_RELATIVE_DIR).lexically_normal());
#endif
  return directories;
}

ChimeHelper::ChimeHelper(const std::vector<std::filesystem::path>& directories) {
  for (const std::filesystem::path& directory : directories) {
    const int fd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (fstatat(fd, ChimeProgramName, &info, 0) == 0 && S_ISREG(info.st_mode) &&
        faccessat(fd, ChimeProgramName, X_OK, 0) == 0) {
      directory_ = fd;
      // The path is resolved in the child before it runs the helper, where
      // the descriptor is still open (it is closed once the helper runs).
      program_ = QStringLiteral("/proc/self/fd/%1/%2").arg(fd).arg(QLatin1String(ChimeProgramName));
      return;
    }
    close(fd);
  }
}

ChimeHelper::~ChimeHelper() {
  if (directory_ >= 0) close(directory_);
}

PlaySoundFunction ChimePlayer() {
  return InstalledChimeHelper().Program().isEmpty() ? nullptr : &PlayWithChimeProgram;
}

void StartChime(QObject* context, const QString& program, const std::filesystem::path& file) {
  if (context == nullptr || program.isEmpty()) return;
  // One chime at a time: a new one ends the last. The process objects are
  // the context's children: when it goes, a chime still playing is ended.
  static QPointer<QProcess> playing;
  if (!playing.isNull()) playing->kill();
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(file, error);
  if (error) return;
  QProcess* process =
      NewProcess(program, {ChimeFileArgument(absolute)}, StandardChannels::Null, context);
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) process->deleteLater();
  });
  playing = process;
  process->start();
}

}  // namespace pelkora
