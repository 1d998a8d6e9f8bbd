// The program's start against what it finds at the record path, and against
// a program already running in its directory.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "core/text_encoding.h"
#include "records/instance_lock.h"
#include "records/record_file.h"
#include "tests/ui/ui_test_support.h"
#include "ui/program.h"

namespace pelkora::testing {
namespace {

namespace fs = std::filesystem;

// The record file's bytes for `table`, as the program writes it.
std::string RecordBytesOf(ResultTable& table) {
  FakeWindow window;
  return RecordFile(table, window).RecordBytes();
}

Program::Parts PartsFor(const TempDir& dir) {
  Program::Parts parts;
  parts.clock = std::make_shared<FakeClock>();
  parts.http = FakeHttpFactory([](const Text&) { return Text(); });
  parts.programDirectory = dir.Path();
  parts.eventBase = EventBaseAddress;
  return parts;
}

TEST(ProgramStart, ASecondProgramInTheSameDirectoryIsRefusedUntilTheFirstIsGone) {
  TempDir dir;
  // The first program's lock on its record file.
  const fs::path records = fs::path(dir.Path()) / NativePath(texts::RecordFileName);
  auto first = std::make_unique<InstanceLock>(records);
  ASSERT_EQ(first->GetState(), InstanceLock::State::Held);
  {
    Program::Parts parts = PartsFor(dir);
    auto process = std::make_shared<FakeProcessShell>();
    parts.process = process;
    Program second(parts);
    const std::vector<QString>& shown = process->shown;
    const std::vector<int>& exits = process->exits;
    EXPECT_EQ(second.StartProgram(), 0);
    EXPECT_EQ(shown, std::vector<QString>{FromGbk(texts::AlreadyRunning)});
    EXPECT_TRUE(exits.empty()) << "an ordinary end, not the fallback";
    EXPECT_EQ(second.Window(), nullptr);
    EXPECT_FALSE(fs::exists(records)) << "nothing saved";
  }

  first.reset();  // the first program has ended
  Program::Parts parts = PartsFor(dir);
  auto process = std::make_shared<FakeProcessShell>();
  parts.process = process;
  Program next(parts);
  const std::vector<int>& exits = process->exits;
  QTimer::singleShot(0, [&] {
    ASSERT_NE(next.Window(), nullptr);
    EXPECT_TRUE(next.Window()->isVisible());
    // While it runs, it holds the directory.
    EXPECT_EQ(InstanceLock(records).GetState(), InstanceLock::State::Taken);
    next.Window()->close();
  });
  EXPECT_EQ(next.StartProgram(), 0);
  EXPECT_TRUE(process->shown.empty()) << "not refused";
  EXPECT_TRUE(exits.empty()) << "an ordinary end, not the fallback";
}

// A copy of the program in a directory with a Chinese name (on the free
// desktops in GBK, not in the locale's UTF-8: unpacked from a Windows
// archive, say): its record file beside it is loaded, saved in place, and
// nothing goes to the user's data directory; its chime plays.
TEST(ProgramStart, AProgramInADirectoryNamedInChineseKeepsItsFilesThere) {
  TempDir root;
#ifdef _WIN32
  const fs::path program = fs::path(root.Path()) / QStringLiteral("拼图助手").toStdWString();
  const char* const dataVariable = "APPDATA";
#else
  const fs::path program = fs::path(root.Path()) / ToGbk(QStringLiteral("拼图助手"));
  const char* const dataVariable = "XDG_DATA_HOME";
#endif
  ASSERT_TRUE(fs::create_directory(program));
  const fs::path dataHome = fs::path(root.Path()) / "data";
  const QByteArray oldDataHome = qgetenv(dataVariable);
  qputenv(dataVariable, QByteArray::fromStdString(dataHome.string()));
  const fs::path records = program / fs::path(u8"地址记录.txt");
  ResultTable saved;
  saved.SetCell(4, AddressColumn, "http://example.invalid/piece-5");
  WriteNativeFileBytes(records, RecordBytesOf(saved));
  WriteNativeFileBytes(program / "canyon.mp3", "mp3 bytes");

  Program::Parts parts = PartsFor(root);
  parts.programDirectory = program;
  Program run(parts);
  QString loadedStatus;
  std::vector<fs::path> sounds;
  QTimer::singleShot(0, [&] {
    loadedStatus = run.Window()->findChild<QLabel*>(QStringLiteral("statusPart0"))->text();
    run.Port()->Desktop().SetSoundPlayer([&](const fs::path& file) { sounds.push_back(file); });
    run.Port()->PlaySound(JoinTexts(run.Port()->ProgramDirectory(), PathSeparator, "canyon.mp3"));
    run.GetEngine()->Table().SetCell(6, AddressColumn, "http://example.invalid/piece-7");
    run.Window()->close();
  });
  EXPECT_EQ(run.StartProgram(), 0);
  EXPECT_TRUE(loadedStatus.endsWith(Q(texts::LoadedSuffix))) << loadedStatus.toStdString();

  ResultTable expected;
  expected.SetCell(4, AddressColumn, "http://example.invalid/piece-5");
  expected.SetCell(6, AddressColumn, "http://example.invalid/piece-7");
  EXPECT_EQ(ReadNativeFileBytes(records), RecordBytesOf(expected));
  EXPECT_FALSE(fs::exists(dataHome)) << "nothing in the user's data directory";
  // The chime's own file, by the name the file system gives it.
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0], program / "canyon.mp3");

  if (oldDataHome.isNull()) {
    qunsetenv(dataVariable);
  } else {
    qputenv(dataVariable, oldDataHome);
  }
}

// The file an editor's argument names: a path, or a file URL whose %XX are
// the name's bytes.
fs::path HandedFile(const QString& argument) {
  if (argument.startsWith(QLatin1String("file://"))) {
    return fs::path(QByteArray::fromPercentEncoding(argument.mid(7).toLatin1()).toStdString());
  }
  return fs::path(QString(argument).toStdU16String());
}

// 查看纪录 hands the editor the record file by the name the file system
// gives it, also in a directory named with characters whose GBK bytes
// differ between conversion tables, and (where names are bytes) in one
// named in GBK's bytes, as the Windows archive's folder is when unpacked.
TEST(ProgramStart, TheEditorGetsTheRecordFileThatIsThere) {
  std::vector<fs::path> names;
  for (const char8_t* name : {u8"记录︐", u8"记录龴", u8"记录"}) {
    const std::string utf8 = reinterpret_cast<const char*>(name);
    if (GbkToUtf8(Utf8ToGbk(utf8)) != utf8) {
      // Where the system has no GB18030 (wine's Windows), its GBK holds GBK's
      // characters only: the program cannot name such a directory at all.
      std::printf("not held by this system's GBK: %s\n", utf8.c_str());
      continue;
    }
    names.emplace_back(name);
  }
#ifndef _WIN32
  names.emplace_back(ToGbk(QStringLiteral("拼图助手")));
#endif
  for (const fs::path& name : names) {
    SCOPED_TRACE(name.string());
    TempDir root;
    const fs::path program = fs::path(root.Path()) / name;
    ASSERT_TRUE(fs::create_directory(program));
    const fs::path records = program / fs::path(u8"地址记录.txt");
    ResultTable saved;
    saved.SetCell(4, AddressColumn, "http://example.invalid/piece-5");
    WriteNativeFileBytes(records, RecordBytesOf(saved));

    Program::Parts parts = PartsFor(root);
    parts.programDirectory = program;
    Program run(parts);
    std::vector<DesktopActions::LaunchRequest> launches;
    std::vector<QString> boxes;
    QTimer::singleShot(0, [&] {
      run.Port()->Boxes().SetPresenter(
          [&](const MessageBoxes::Request& request, std::function<void(int)> answer) {
            boxes.push_back(request.text);
            answer(IdOk);
          });
      run.Port()->Desktop().SetLauncher(
          [&](const DesktopActions::LaunchRequest& request) { launches.push_back(request); });
      run.Window()->findChild<QPushButton*>(QStringLiteral("按钮3"))->click();
      EXPECT_TRUE(QTest::qWaitFor([&] { return !launches.empty(); }));
      run.Window()->close();
    });
    EXPECT_EQ(run.StartProgram(), 0);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    ASSERT_EQ(launches.size(), 1u);
    ASSERT_FALSE(launches[0].arguments.isEmpty());
    const QString argument = launches[0].arguments.last();
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(HandedFile(argument), records, error)) << argument.toStdString();
  }
}

#ifndef _WIN32  // a FIFO is a thing of the POSIX file systems
TEST_F(WindowTest, AFifoAtTheRecordPathNeitherHoldsTheStartNorIsLost) {
  const fs::path file = NativePath(engine->Records().RecordPath());
  ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
  Build();  // would block in the load before the window shows
  EXPECT_TRUE(window->isVisible());
  const QString status = window->findChild<QLabel*>(QStringLiteral("statusPart0"))->text();
  EXPECT_TRUE(status.startsWith(Q(texts::FilePrefix))) << status.toStdString();
  EXPECT_TRUE(status.endsWith(Q(texts::KeptOnSaveNote))) << status.toStdString();

  window->close();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
  EXPECT_EQ(fs::symlink_status(NativePath(engine->Records().RecordPath() + ".bak")).type(),
            fs::file_type::fifo);
}
#endif

}  // namespace
}  // namespace pelkora::testing
