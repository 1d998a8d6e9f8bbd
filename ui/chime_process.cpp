#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

#include "ui/sound_module.h"

namespace pelkora {

namespace {

const QString& InstalledChimeProgram() {
  static const QString program = FindChimeProgram(ChimeProgramDirectories());
  return program;
}

void PlayWithChimeProgram(QObject* context, const QString& path) {
  StartChime(context, InstalledChimeProgram(), path);
}

}  // namespace

QStringList ChimeProgramDirectories() {
  const QString programDirectory = QCoreApplication::applicationDirPath();
  QStringList directories{programDirectory};
#ifdef PELKORA_CHIME_RELATIVE_DIR
  // An installed program: from its bin directory to its helper directory.
  directories << QDir::cleanPath(programDirectory + QStringLiteral("/") +
                                 QStringLiteral(PELKORA_CHIME_RELATIVE_DIR));
#endif
  return directories;
}

QString FindChimeProgram(const QStringList& directories) {
  for (const QString& directory : directories) {
    const QFileInfo program(directory + QStringLiteral("/") + QLatin1String(ChimeProgramName));
    if (program.isFile() && program.isExecutable()) return program.absoluteFilePath();
  }
  return {};
}

PlaySoundFunction ChimePlayer() {
  return InstalledChimeProgram().isEmpty() ? nullptr : &PlayWithChimeProgram;
}

void StartChime(QObject* context, const QString& program, const QString& path) {
  if (context == nullptr || program.isEmpty()) return;
  // One chime at a time: a new one ends the last. The process objects are
  // the context's children: when it goes, a chime still playing is ended.
  static QPointer<QProcess> playing;
  if (!playing.isNull()) playing->kill();
  auto* process = new QProcess(context);
  process->setProgram(program);
  process->setArguments({path});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) process->deleteLater();
  });
  playing = process;
  process->start();
}

}  // namespace pelkora
