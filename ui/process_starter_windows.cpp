// Started programs on Windows: their standard handles and no other.
#include <windows.h>

#include <QProcess>
#include <algorithm>
#include <memory>

#include "ui/process_starter.h"

namespace pelkora {

namespace {

// Qt starts every program with bInheritHandles TRUE, so that the child gets
// the standard handles it is handed; without more, the child would also
// get every other inheritable handle of this program (libcurl's wake-up
// sockets, say). CreateProcess is therefore given Qt's STARTUPINFOW
// extended by the list of the handles the child inherits
// (PROC_THREAD_ATTRIBUTE_HANDLE_LIST): its standard ones. The list, and the
// handles it points to, must last until CreateProcess returns, after the
// modifier has: they live in the modifier, which the QProcess keeps.
class StandardHandlesOnly {
 public:
  void operator()(QProcess::CreateProcessArguments* arguments) const { state_->Apply(*arguments); }

 private:
  struct State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { Release(); }

    void Release() {
      if (list != nullptr) DeleteProcThreadAttributeList(list);
      list = nullptr;
      memory.reset();
    }

    // The standard handles that can be inherited, each once.
    DWORD CollectHandles(const STARTUPINFOW& start) {
      DWORD count = 0;
      if ((start.dwFlags & STARTF_USESTDHANDLES) == 0) return count;
      for (HANDLE handle : {start.hStdInput, start.hStdOutput, start.hStdError}) {
        DWORD flags = 0;
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) continue;
        if (!GetHandleInformation(handle, &flags) || (flags & HANDLE_FLAG_INHERIT) == 0) continue;
        if (std::find(handles, handles + count, handle) != handles + count) continue;
        handles[count++] = handle;
      }
      return count;
    }

    bool MakeList(DWORD count) {
      SIZE_T size = 0;
      // Asked for the size, the first call fails by design.
      InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
      if (size == 0) return false;
      memory = std::make_unique<char[]>(size);
      auto* made = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory.get());
      if (!InitializeProcThreadAttributeList(made, 1, 0, &size)) return false;
      list = made;
      return UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                       count * sizeof(HANDLE), nullptr, nullptr) != 0;
    }

    void Apply(QProcess::CreateProcessArguments& arguments) {
      Release();
      STARTUPINFOW& start = *arguments.startupInfo;
      const DWORD count = CollectHandles(start);
      if (count > 0 && MakeList(count)) {
        info = STARTUPINFOEXW{};
        info.StartupInfo = start;
        info.StartupInfo.cb = sizeof(info);
        info.lpAttributeList = list;
        arguments.startupInfo = &info.StartupInfo;
        arguments.flags |= EXTENDED_STARTUPINFO_PRESENT;
        return;
      }
      // No standard handle to hand over, or no list to name it in: the
      // child inherits nothing at all, and is told of no standard handle
      // (STARTF_USESTDHANDLES asks for inherited ones).
      Release();
      arguments.inheritHandles = false;
      start.dwFlags &= ~static_cast<DWORD>(STARTF_USESTDHANDLES);
      start.hStdInput = start.hStdOutput = start.hStdError = nullptr;
    }

    STARTUPINFOEXW info{};
    std::unique_ptr<char[]> memory;
    LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
    HANDLE handles[3]{};
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

void KeepProgramFromChild(QProcess& process) {
  process.setCreateProcessArgumentsModifier(StandardHandlesOnly());
}

}  // namespace pelkora
