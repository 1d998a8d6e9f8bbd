// The programs the window starts (the chime's helper, the browser's opener,
// the text editor): they hold nothing of the program's beyond standard
// input, output and error, a failed start shows, and the chime's helper is
// found, and opens its file, whatever the folders are called.
#include <QLabel>
#include <QProcess>
#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "core/poll.h"
#include "eventd/eventd.h"
#include "net/curl_http.h"
#include "tests/ui/ui_test_support.h"
#include "ui/process_starter.h"
#include "ui/sound_module.h"

#ifdef _WIN32
#include <winsock2.h>  // with windows.h
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pelkora::testing {
namespace {

namespace fs = std::filesystem;

TEST(StartedPrograms, AProgramThatCannotStartFailsToStart) {
  // QProcess learns of a failed exec through a pipe of its own, which the
  // child must keep open until then.
  TempDir dir;
  for (const StandardChannels channels : {StandardChannels::Forwarded, StandardChannels::Null}) {
    std::unique_ptr<QProcess> process(
        NewProcess(QString::fromStdString(dir.Path() + "/no-such-program"), {}, channels, nullptr));
    process->start();
    EXPECT_FALSE(process->waitForStarted(DeadlineMs));
    EXPECT_EQ(process->error(), QProcess::FailedToStart);
  }
}

#ifndef _WIN32

// A directory on PATH with an "xdg-open" that is `program`, or none.
class FakeOpener {
 public:
  explicit FakeOpener(const char* program) : oldPath_(qgetenv("PATH")) {
    if (program != nullptr) {
      QFile::link(QString::fromUtf8(program),
                  QString::fromStdString(dir_.Path()) + QStringLiteral("/xdg-open"));
    }
    qputenv("PATH", QByteArray::fromStdString(dir_.Path()));
  }
  ~FakeOpener() { qputenv("PATH", oldPath_); }

 private:
  TempDir dir_;
  QByteArray oldPath_;
};

TEST_F(WindowTest, AnOpenerThatFailsShowsAsTheFailureCause) {
  port->Desktop().SetLauncher({});
  auto* cause = window->findChild<QLabel*>(QStringLiteral("failureCause"));
  ASSERT_NE(cause, nullptr);
  const Text address = JoinTexts(EventBaseAddress, PicturePath, "?id=01");
  const struct {
    const char* opener;
    const char* program;
    Text shown;
  } cases[] = {
      {"/bin/false", texts::BrowserProgram,
       JoinTexts(texts::OpenBrowserFailed, "xdg-open", texts::OpenerExitCode, "1")},
      {nullptr, texts::EditorProgram,
       JoinTexts(texts::OpenEditorFailed, texts::OpenerNotStarted, "xdg-open")},
  };
  for (const auto& c : cases) {
    FakeOpener opener(c.opener);
    port->ShowFailureCause(Text());
    std::thread([&] { port->LaunchProgram(c.program, address); }).join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return cause->text() == FromGbk(c.shown); }, DeadlineMs))
        << cause->text().toStdString();
    EXPECT_TRUE(cause->isVisible());
  }
}

// Workers polling the server, each over its own kept-alive connection,
// until the object goes.
class PollingWorkers {
 public:
  PollingWorkers(int count, const std::string& base) {
    for (int i = 1; i <= count; ++i) {
      threads_.emplace_back([this, i, base] {
        CurlHttpClient client;
        bool counted = false;
        while (!stop_) {
          client.Get(BuildPollUrl(i, base));
          if (!counted && client.LastOutcome().failure == HttpOutcome::Failure::None) {
            counted = true;
            ++polled_;
          }
        }
      });
    }
  }
  ~PollingWorkers() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }
  // How many have had a reply.
  int Polled() const { return polled_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> polled_{0};
  std::vector<std::thread> threads_;
};

// The descriptors past 2 that this program holds and a program it starts
// would inherit, were nothing done.
int InheritableDescriptors() {
  int count = 0;
  for (int fd = 3; fd < 4096; ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    count += flags != -1 && (flags & FD_CLOEXEC) == 0;
  }
  return count;
}

// What the stand-in started in place of the chime's helper or the opener
// reports (tests/ui/sound/chime_stand_in.cpp).
struct Report {
  std::set<int> descriptors;
  int argc = 0;
  std::optional<std::string> read;  // nullopt: no file was opened
};

// Runs `start`, which starts the stand-in, and reads the report it writes
// to `report`.
std::optional<Report> ReportOf(const std::function<void()>& start, const fs::path& report) {
  fs::remove(report);
  qputenv("PELKORA_REPORT", QByteArray::fromStdString(report.native()));
  start();
  const bool written = QTest::qWaitFor([&] { return fs::exists(report); }, DeadlineMs);
  qunsetenv("PELKORA_REPORT");
  if (!written) return std::nullopt;
  Report result;
  std::istringstream lines(ReadNativeFileBytes(report));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("fd ")) result.descriptors.insert(std::stoi(line.substr(3)));
    if (line.starts_with("argc ")) result.argc = std::stoi(line.substr(5));
    if (line.starts_with("read ")) result.read = line.substr(5);
  }
  return result;
}

// Plays `file` with the chime's helper `program` (the stand-in).
std::optional<Report> ReportOfChime(QObject* context, const QString& program, const fs::path& file,
                                    const fs::path& report) {
  return ReportOf([&] { StartChime(context, program, file); }, report);
}

// The stand-in as the helper "pelkora-chime" in `folder`.
void InstallChimeStandIn(const fs::path& folder) {
  fs::copy_file(PELKORA_CHIME_STAND_IN, folder / ChimeProgramName);
}

const std::set<int> StandardDescriptors{0, 1, 2};

// While 15 workers poll over live connections, each with libcurl's wake-up
// sockets (not close-on-exec), the chime's helper and the browser's opener
// hold standard input, output and error only.
TEST_F(WindowTest, StartedProgramsHoldNoDescriptorOfTheProgramWhileWorkersPoll) {
  IgnoreBrokenPipes();
  port->Desktop().SetLauncher({});
  eventd::EventdOptions options;
  options.port = 0;
  eventd::EventServer server(options);
  PollingWorkers workers(15, "http://127.0.0.1:" + std::to_string(server.Start()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return workers.Polled() == 15; }, DeadlineMs));
  // What a started program would inherit: two wake-up sockets a worker.
  EXPECT_GE(InheritableDescriptors(), 30);

  const fs::path folder(dir.Path());
  InstallChimeStandIn(folder);
  WriteNativeFileBytes(folder / "chime.mp3", "a chime");
  const ChimeHelper helper({folder});
  const std::optional<Report> chime =
      ReportOfChime(window.get(), helper.Program(), folder / "chime.mp3", folder / "report");
  ASSERT_TRUE(chime);
  EXPECT_EQ(chime->descriptors, StandardDescriptors);
  EXPECT_EQ(chime->read, "a chime");

  FakeOpener opener(PELKORA_CHIME_STAND_IN);
  const std::optional<Report> browser = ReportOf(
      [&] {
        std::thread([&] {
          port->LaunchProgram(texts::BrowserProgram,
                              JoinTexts(EventBaseAddress, PicturePath, "?id=01"));
        }).join();
      },
      folder / "report");
  ASSERT_TRUE(browser);
  EXPECT_EQ(browser->descriptors, StandardDescriptors);
  EXPECT_EQ(browser->argc, 2);
}

// The program unpacked from the Windows archive, whose folder is named in
// GBK: the helper is found there and started, and opens its file by the
// bytes of its name, whatever they are; a name that begins with "-" or
// holds a shell's metacharacters stays a name; nothing is copied.
TEST_F(WindowTest, TheChimesHelperStartsInAFolderOfAnyNameAndOpensItsFileByName) {
  TempDir root;
  const fs::path folder = fs::path(root.Path()) / ToGbk(QStringLiteral("拼图助手"));
  // Qt's decoding of the name is not the name.
  ASSERT_NE(QFile::encodeName(QFile::decodeName(QByteArray::fromStdString(folder.native()))),
            QByteArray::fromStdString(folder.native()));
  ASSERT_TRUE(fs::create_directory(folder));
  EXPECT_TRUE(ChimeHelper({fs::path(root.Path())}).Program().isEmpty());
  InstallChimeStandIn(folder);
  const ChimeHelper helper({fs::path(root.Path()) / "missing", fs::path(root.Path()), folder});
  ASSERT_FALSE(helper.Program().isEmpty());

  // The temporary folder, watched.
  TempDir temporary;
  const QByteArray oldTemporary = qgetenv("TMPDIR");
  qputenv("TMPDIR", QByteArray::fromStdString(temporary.Path()));
  const fs::path report = fs::path(root.Path()) / "report";
  const std::string names[] = {"canyon.mp3",
                               ToGbk(QStringLiteral("提示音.mp3")),
                               "-x.mp3",
                               "--help",
                               "a b;$(touch pwned)`touch pwned`|&<>'\"*?\\.mp3",
                               "100%41.mp3",
                               "%zz%"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    WriteNativeFileBytes(folder / name, "chime " + name);
    const std::optional<Report> chime =
        ReportOfChime(window.get(), helper.Program(), folder / name, report);
    EXPECT_TRUE(chime);
    if (!chime) continue;
    EXPECT_EQ(chime->argc, 2);
    EXPECT_EQ(chime->read, "chime " + name);
    EXPECT_EQ(chime->descriptors, StandardDescriptors);
  }
  // A relative name is the current directory's file.
  const fs::path current = fs::current_path();
  fs::current_path(folder);
  const std::optional<Report> relative =
      ReportOfChime(window.get(), helper.Program(), "-x.mp3", report);
  fs::current_path(current);
  EXPECT_EQ(relative ? relative->read : std::nullopt, "chime -x.mp3");
  EXPECT_EQ(Entries(temporary.Path()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(folder / "pwned"));
  EXPECT_FALSE(fs::exists(current / "pwned"));
  if (oldTemporary.isNull()) {
    qunsetenv("TMPDIR");
  } else {
    qputenv("TMPDIR", oldTemporary);
  }
}

#endif

// The chime's helper is found in the first directory that holds it, and
// however a chime ends (nothing to play on, a file that is no MP3, a helper
// that crashes or is missing) only the chime ends.
TEST_F(WindowTest, TheChimesHelperIsFoundAndItsFailuresEndOnlyTheChime) {
#ifdef PELKORA_CHIME_PROGRAM_DIR
  const fs::path empty(dir.Path());
  const ChimeHelper helper({empty, fs::path(PELKORA_CHIME_PROGRAM_DIR)});
  ASSERT_FALSE(helper.Program().isEmpty());
  TempDir standInFolder;
  InstallChimeStandIn(standInFolder.Path());
  const ChimeHelper standIn({fs::path(standInFolder.Path())});
  const fs::path broken = empty / "broken.mp3", crash = empty / "crash", linger = empty / "linger";
  WriteNativeFileBytes(broken, "not an mp3 at all");
  WriteNativeFileBytes(crash, "crash");
  WriteNativeFileBytes(linger, "linger");
  // No sound server for the real helper (nor one it could start).
  qputenv("PULSE_SERVER", QByteArray::fromStdString(dir.Path() + "/no-server"));
  auto running = [this] {
    int count = 0;
    for (QProcess* p : window->findChildren<QProcess*>())
      count += p->state() != QProcess::NotRunning;
    return count;
  };
  const struct {
    QString program;
    fs::path file;
  } chimes[] = {
      {helper.Program(), broken},
      {helper.Program(), PELKORA_CHIME_MP3},
      {helper.Program(), empty / "missing.mp3"},
      {standIn.Program(), crash},
      {QString::fromStdString(dir.Path() + "/no-such-helper"), broken},
  };
  for (const auto& chime : chimes) {
    StartChime(window.get(), chime.program, chime.file);
    EXPECT_TRUE(QTest::qWaitFor([&] { return running() == 0; }, DeadlineMs))
        << chime.program.toStdString() << " " << chime.file;
  }
  StartChime(nullptr, helper.Program(), broken);
  // One chime at a time: the next ends the one still playing.
  StartChime(window.get(), standIn.Program(), linger);
  ASSERT_TRUE(QTest::qWaitFor([&] { return running() == 1; }, DeadlineMs));
  StartChime(window.get(), standIn.Program(), linger);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return window->findChildren<QProcess*>().size() == 1; }, DeadlineMs));
  EXPECT_EQ(running(), 1);
  qunsetenv("PULSE_SERVER");
#else
  const PlaySoundFunction play = ChimePlayer();  // the system's own
  ASSERT_NE(play, nullptr);
  const fs::path broken = fs::path(dir.Path()) / "broken.mp3";
  WriteNativeFileBytes(broken, "not an mp3 at all");
  play(window.get(), broken);
  play(window.get(), broken);
  play(nullptr, broken);
  QTest::qWait(300);
#endif
  EXPECT_TRUE(window->isVisible());
}

#ifdef _WIN32

// Handles of the program's that a started program must not inherit: a
// pipe, an event and a connected pair of sockets, as libcurl makes for its
// wake-up (sockets are inheritable as made).
class InheritableHandles {
 public:
  InheritableHandles() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    CreatePipe(&pipeRead_, &pipeWrite_, &inheritable, 0);
    event_ = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    sending_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(sending_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    receiving_ = accept(listener_, nullptr, nullptr);
    u_long nonBlocking = 1;
    ioctlsocket(receiving_, FIONBIO, &nonBlocking);
  }
  ~InheritableHandles() {
    closesocket(receiving_);
    closesocket(sending_);
    closesocket(listener_);
    CloseHandle(event_);
    CloseHandle(pipeWrite_);
    CloseHandle(pipeRead_);
  }

  bool Made() const {
    return pipeWrite_ != nullptr && event_ != nullptr && receiving_ != INVALID_SOCKET;
  }
  // The handles' values, as tests/support/handle_user.cpp reads them.
  QString Names() const {
    return QStringLiteral("pipe:%1 event:%2 socket:%3")
        .arg(reinterpret_cast<quintptr>(pipeWrite_))
        .arg(reinterpret_cast<quintptr>(event_))
        .arg(static_cast<quintptr>(sending_));
  }
  // Whether anything was written to the pipe or the socket, or the event
  // set.
  bool Used() const {
    DWORD available = 0;
    PeekNamedPipe(pipeRead_, nullptr, 0, nullptr, &available, nullptr);
    char byte;
    return available > 0 || WaitForSingleObject(event_, 0) == WAIT_OBJECT_0 ||
           recv(receiving_, &byte, 1, 0) == 1;
  }

 private:
  HANDLE pipeRead_ = nullptr, pipeWrite_ = nullptr, event_ = nullptr;
  SOCKET listener_ = INVALID_SOCKET, sending_ = INVALID_SOCKET, receiving_ = INVALID_SOCKET;
};

// A program started with this program's standard handles gets them (its
// output arrives), and none of the program's other inheritable handles;
// with no standard handle to give (a program started from Explorer), it
// gets no handle at all.
TEST(StartedPrograms, AStartedProgramInheritsItsStandardHandlesAndNoOther) {
  const InheritableHandles handles;
  ASSERT_TRUE(handles.Made());
  const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE saved[3];
  for (int i = 0; i < 3; ++i) saved[i] = GetStdHandle(standard[i]);
  for (const bool withOutput : {true, false}) {
    SCOPED_TRACE(withOutput ? "with a standard output" : "with no standard handle");
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outputRead = nullptr, outputWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&outputRead, &outputWrite, &inheritable, 0));
    if (withOutput) {
      SetStdHandle(STD_OUTPUT_HANDLE, outputWrite);
    } else {
      for (const DWORD which : standard) SetStdHandle(which, nullptr);
    }
    std::unique_ptr<QProcess> process(
        NewProcess(QStringLiteral(PELKORA_HANDLE_USER), {}, StandardChannels::Forwarded, nullptr));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PELKORA_HANDLES"), handles.Names());
    process->setProcessEnvironment(environment);
    process->start();
    const bool finished = process->waitForFinished(DeadlineMs);
    for (int i = 0; i < 3; ++i) SetStdHandle(standard[i], saved[i]);
    CloseHandle(outputWrite);
    EXPECT_TRUE(finished);
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
    std::string output(64, '\0');
    DWORD got = 0;
    if (!ReadFile(outputRead, output.data(), static_cast<DWORD>(output.size()), &got, nullptr)) {
      got = 0;
    }
    output.resize(got);
    CloseHandle(outputRead);
    EXPECT_EQ(output, withOutput ? "standard output\n" : "");
    EXPECT_FALSE(handles.Used());
  }
}

#endif

}  // namespace
}  // namespace pelkora::testing
