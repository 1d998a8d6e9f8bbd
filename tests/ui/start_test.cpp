// The command line as the program reads it before it starts.
#include "ui/start.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <string>
#include <vector>

#include "core/texts.h"
#include "records/record_file.h"
#include "tests/support/fakes.h"
#include "ui/gbk.h"
#include "ui/qt_window_port.h"

namespace pelkora {
namespace {

struct Outcome {
  std::optional<int> exitCode;
  Text eventBase;
  QString out, err;
  std::vector<std::pair<QString, QString>> boxes;
};

Outcome Start(std::vector<std::string> words) {
  words.insert(words.begin(), "pelkora");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Outcome o;
  StartOutput output{
      [&](const QString& t) { o.out += t; }, [&](const QString& t) { o.err += t; },
      [&](const QString& text, const QString& title) { o.boxes.emplace_back(text, title); }};
  const StartChoice choice = HandleCommandLine(static_cast<int>(words.size()), argv.data(), output);
  o.exitCode = choice.exitCode;
  o.eventBase = choice.eventBase;
  return o;
}

TEST(Start, VersionAndHelpPrintAndEnd) {
  const Outcome version = Start({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, QStringLiteral("pelkora ") + QString::fromLatin1(ProgramVersion) + "\n");
  EXPECT_TRUE(version.boxes.empty());

  const Outcome help = Start({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.contains(QStringLiteral("用法：pelkora [--event-base 地址]")));
  EXPECT_TRUE(help.err.isEmpty());
}

// A wrong address ends the program with 2: the box in Chinese with the
// error title, the same text on standard error.
TEST(Start, AWrongAddressIsRefused) {
  const Outcome o = Start({"--event-base", "http://127.0.0.1:18006/"});
  EXPECT_EQ(o.exitCode, 2);
  ASSERT_EQ(o.boxes.size(), 1u);
  EXPECT_TRUE(o.boxes[0].first.contains(QStringLiteral("“http://127.0.0.1:18006/”无效")));
  EXPECT_EQ(o.boxes[0].second, FromGbk(texts::ErrorTitle));
  EXPECT_EQ(o.err, QStringLiteral("pelkora: ") + o.boxes[0].first + "\n");
  EXPECT_TRUE(o.out.isEmpty());
}

TEST(Start, AnAddressGivenIsPolled) {
  const Outcome o = Start({"--event-base", "http://127.0.0.1:18006"});
  EXPECT_FALSE(o.exitCode.has_value());
  EXPECT_TRUE(o.boxes.empty() && o.err.isEmpty() && o.out.isEmpty());
  EXPECT_EQ(o.eventBase, "http://127.0.0.1:18006");

  const Outcome none = Start({});
  EXPECT_FALSE(none.exitCode.has_value());
  EXPECT_EQ(none.eventBase, Text(EventBaseAddress));
}

// Installed under a prefix whose bin/ the user may not write: the records go
// to $XDG_DATA_HOME/pelkora, the chime is found in share/pelkora.
TEST(Start, AnInstalledProgramFindsItsPlaces) {
  testing::TempDir root;
  const QDir prefix(QString::fromStdString(root.Path()));
  ASSERT_TRUE(prefix.mkpath(QStringLiteral("share/pelkora")));
  testing::WriteFileBytes(prefix.filePath(QStringLiteral("share/pelkora/canyon.mp3")).toStdString(),
                          "mp3");
  const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", prefix.filePath(QStringLiteral("data")).toLocal8Bit());

  QtWindowPort port;
  port.Directories().SetProgramDirectory(
      prefix.filePath(QStringLiteral("bin")));  // not there: not writable
  ResultTable table;
  RecordFile records(table, port);
  EXPECT_EQ(FromGbk(records.RecordPath()),
            QDir::toNativeSeparators(prefix.filePath(QStringLiteral("data/pelkora/地址记录.txt"))));
  EXPECT_TRUE(records.SaveRecords());
  EXPECT_EQ(FromGbk(port.SoundDirectory()),
            QDir::toNativeSeparators(prefix.filePath(QStringLiteral("share/pelkora"))));

  if (oldDataHome.isNull()) {
    qunsetenv("XDG_DATA_HOME");
  } else {
    qputenv("XDG_DATA_HOME", oldDataHome);
  }
}

}  // namespace
}  // namespace pelkora
