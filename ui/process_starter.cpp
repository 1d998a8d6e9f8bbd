#include "ui/process_starter.h"

#include <QProcess>

namespace pelkora {

QProcess* NewProcess(const QString& program, const QStringList& arguments,
                     StandardChannels channels, QObject* parent) {
  auto* process = new QProcess(parent);
  process->setProgram(program);
  process->setArguments(arguments);
  switch (channels) {
    case StandardChannels::Forwarded:
      process->setProcessChannelMode(QProcess::ForwardedChannels);
      process->setInputChannelMode(QProcess::ForwardedInputChannel);
      break;
    case StandardChannels::Null:
      process->setStandardInputFile(QProcess::nullDevice());
      process->setStandardOutputFile(QProcess::nullDevice());
      process->setStandardErrorFile(QProcess::nullDevice());
      break;
  }
  KeepProgramFromChild(*process);
  return process;
}

}  // namespace pelkora
