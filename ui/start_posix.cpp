// The start on POSIX systems: the streams are there, and a box needs a
// display.
#include <QByteArray>
#include <QtGlobal>
#include <csignal>

#include "ui/start.h"

namespace pelkora {

void PrepareProcess() { std::signal(SIGXFSZ, SIG_IGN); }

namespace start {

void OpenStream(std::FILE*) {}

bool CanShowBox() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.startsWith("offscreen") || platform.startsWith("minimal")) return false;
  return !platform.isEmpty() || !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace start
}  // namespace pelkora
