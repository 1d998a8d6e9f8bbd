// The start on POSIX systems: the streams are there, and a box needs a
// display.
#include <QByteArray>
#include <QtGlobal>

#include "ui/start.h"

namespace pelkora::start {

void OpenStream(std::FILE*) {}

bool CanShowBox() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.startsWith("offscreen") || platform.startsWith("minimal")) return false;
  return !platform.isEmpty() || !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace pelkora::start
