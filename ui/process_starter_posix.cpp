// Started programs on the free desktops: nothing past descriptor 2.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QProcess>

#include "ui/process_starter.h"

namespace pelkora {

namespace {

// In the started program's process, after QProcess has set its standard
// input, output and error and before it runs: every descriptor past 2 is
// closed when it does. Marked, not closed: Qt's own pipe, which tells a
// failed start, must stay open until then (it is close-on-exec already).
// Runs on the small stack of a child that shares the parent's memory: only
// async-signal-safe calls, nothing allocated.
void CloseInheritedDescriptors() {
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // A kernel before 5.11: one descriptor at a time.
  rlimit limit{};
  const rlim_t end = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                         ? limit.rlim_cur
                         : 65536;
  for (rlim_t fd = 3; fd < end; ++fd) {
    const int flags = fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace

void KeepProgramFromChild(QProcess& process) {
  process.setChildProcessModifier(&CloseInheritedDescriptors);
}

}  // namespace pelkora
