// How the window starts a program (the chime's helper, the browser's
// opener, the text editor): every QProcess of the program is made here.
// A program starts from its argument vector, never through a shell, and
// gets nothing of this program's beyond its standard input, output and
// error. On the free desktops every descriptor past 2 is closed when the
// program runs, whoever opened it (libcurl's wake-up sockets, Qt, a
// library); on Windows the program inherits its standard handles and no
// other (process_starter_posix.cpp, _windows.cpp).
#pragma once

#include <QString>
#include <QStringList>

class QObject;
class QProcess;

namespace pelkora {

// What the started program's standard input, output and error are.
enum class StandardChannels {
  Forwarded,  // this program's own
  Null,       // nothing to read, the output goes nowhere
};

// A process for `program` with the arguments `arguments`, each one word of
// the vector whatever it holds, the child of `parent` (none: nullptr). Not
// started: the caller connects its signals, then calls start().
QProcess* NewProcess(const QString& program, const QStringList& arguments,
                     StandardChannels channels, QObject* parent);

// The platform's part: keeps from the program that `process` starts
// everything of this program's but the standard channels.
void KeepProgramFromChild(QProcess& process);

}  // namespace pelkora
