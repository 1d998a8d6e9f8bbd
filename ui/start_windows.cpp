// The start on Windows: a window program's streams, and a box that can
// always be answered.
#include <windows.h>

#include "ui/start.h"

namespace pelkora {

void PrepareProcess() {}  // no file size signal here

namespace start {

void OpenStream(std::FILE* stream) {
  // A window program started from a console has no stream of its own:
  // it writes to its parent's console, when there is one and nothing else
  // was given to it.
  const DWORD which = stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  const HANDLE given = GetStdHandle(which);
  if ((given == nullptr || given == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    // When the console's stream cannot be opened either, the text has nowhere
    // to go: the stream is left closed.
    // cppcheck-suppress ignoredReturnValue ; nothing else to do when it fails
    std::freopen("CONOUT$", "w", stream);  // NOLINT(cert-err33-c)
  }
}

bool CanShowBox() { return true; }

}  // namespace start
}  // namespace pelkora
