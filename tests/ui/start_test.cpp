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
  // What the start writes and shows, kept.
  class Recording : public StartOutput {
   public:
    explicit Recording(Outcome& o) : o_(o) {}
    void Out(const QString& t) override { o_.out += t; }
    void Err(const QString& t) override { o_.err += t; }
    void ErrorBox(const QString& text, const QString& title) override {
      o_.boxes.emplace_back(text, title);
    }

   private:
    Outcome& o_;
  };
  Outcome o;
  Recording output(o);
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

// Installed where the user may not write (bin/ of a prefix here, a folder
// of Program Files on Windows): the records go to the user's data directory
// ($XDG_DATA_HOME/pelkora, %APPDATA%\Pelkora), the chime is found among the
// installed data files (share/pelkora, beside the program on Windows).
TEST(Start, AnInstalledProgramFindsItsPlaces) {
  testing::TempDir root;
  const QDir prefix(QString::fromStdString(root.Path()));
#ifdef _WIN32
  // The chime is installed beside the program, whose folder (missing here)
  // the user may not write.
  const char* const dataVariable = "APPDATA";
  const QString records = QStringLiteral("data/Pelkora/地址记录.txt");
  const QString chime = QStringLiteral("bin");
#else
  const char* const dataVariable = "XDG_DATA_HOME";
  const QString records = QStringLiteral("data/pelkora/地址记录.txt");
  const QString chime = QStringLiteral("share/pelkora");
  ASSERT_TRUE(prefix.mkpath(chime));
  testing::WriteFileBytes(prefix.filePath(chime + QStringLiteral("/canyon.mp3")).toStdString(),
                          "mp3");
#endif
  const QByteArray oldDataHome = qgetenv(dataVariable);
  qputenv(dataVariable,
          QDir::toNativeSeparators(prefix.filePath(QStringLiteral("data"))).toLocal8Bit());

  QtWindowPort port;
  port.Directories().SetProgramDirectory(prefix.filePath(QStringLiteral("bin")));  // not there
  ResultTable table;
  RecordFile recordFile(table, port);
  EXPECT_EQ(FromGbk(recordFile.RecordPath()), QDir::toNativeSeparators(prefix.filePath(records)));
  EXPECT_TRUE(recordFile.SaveRecords());
  EXPECT_EQ(FromGbk(port.SoundDirectory()), QDir::toNativeSeparators(prefix.filePath(chime)));

  if (oldDataHome.isNull()) {
    qunsetenv(dataVariable);
  } else {
    qputenv(dataVariable, oldDataHome);
  }
}

}  // namespace
}  // namespace pelkora
