// The program killed with SIGKILL in the middle of its saves, again and
// again: the record file is always whole, the next start leaves no
// temporary file, and a second program is refused while one runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "records/instance_lock.h"
#include "records/record_file.h"
#include "tests/support/fakes.h"

extern char** environ;

namespace pelkora {
namespace {

namespace fs = std::filesystem;
using testing::FakeWindow;
using testing::TempDir;

// A record_saver process with its standard output on a pipe.
class Saver {
 public:
  explicit Saver(const std::string& directory) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string program = PELKORA_RECORD_SAVER;
    std::vector<char*> argv{program.data(), const_cast<char*>(directory.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~Saver() {
    Kill();
    if (out_ >= 0) close(out_);
  }

  // Waits for the byte written after the first save; false at the deadline
  // or when the process ended first.
  bool WaitSaving(std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    pollfd p{out_, POLLIN, 0};
    if (pid_ < 0 || poll(&p, 1, static_cast<int>(deadline.count())) != 1) return false;
    char byte = 0;
    return read(out_, &byte, 1) == 1;
  }
  // Kills it with SIGKILL and reaps it; returns the wait status.
  int Kill() {
    if (pid_ < 0) return status_;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    pid_ = -1;
    return status_;
  }
  // Waits for it to end by itself; returns the wait status.
  int Wait() {
    if (pid_ >= 0) waitpid(pid_, &status_, 0);
    pid_ = -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = 0;
};

TEST(RecordKill, KilledDuringSavesTheFileStaysWholeAndTheNextStartCleansUp) {
  TempDir dir;
  FakeWindow window;
  window.SetProgramDirectory(dir.Path());
  ResultTable table;
  RecordFile records(table, window);
  const fs::path file = NativePath(records.RecordPath());

  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    Saver saver(dir.Path());
    ASSERT_TRUE(saver.WaitSaving());
    // One program per directory: a second one is refused while it runs.
    EXPECT_EQ(InstanceLock(file).GetState(), InstanceLock::State::Taken);
    if (round == 0) {
      Saver second(dir.Path());
      const int status = second.Wait();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    }
    // Killed at a different moment of its saves each round.
    std::this_thread::sleep_for(std::chrono::microseconds(300 * (round % 7)));
    const int status = saver.Kill();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The lock went with the process.
    EXPECT_EQ(InstanceLock(file).GetState(), InstanceLock::State::Held);
    const RecordFileContent content = ReadRecordFile(file, SlotCount);
    EXPECT_TRUE(content.ownForm);
  }

  records.LoadRecords();
  EXPECT_EQ(window.LastStatus(), JoinTexts("自动载入地址记录：“", records.RecordPath(), "”成功"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{file.filename().string()});
}

}  // namespace
}  // namespace pelkora
