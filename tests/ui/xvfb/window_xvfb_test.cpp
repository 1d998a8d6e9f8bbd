// The program's window on a real X server, with a window manager and a
// system tray (run_xvfb_test.sh sets them up): the tray icon, hiding into the
// tray, coming back on a real double-click on the icon, and a screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/texts.h"
#include "records/record_file.h"
#include "tests/support/fakes.h"
#include "tests/ui/shell_fakes.h"
#include "ui/gbk.h"
#include "ui/main_window.h"
#include "ui/program.h"

namespace pelkora::testing {
namespace {

constexpr int DeadlineMs = 20000;

// Runs an X tool with its argument vector; its standard output, or nullopt
// when it failed.
std::optional<QString> RunTool(const QString& tool, const QStringList& arguments) {
  QProcess process;
  process.start(tool, arguments);
  if (!process.waitForFinished(DeadlineMs)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << tool.toStdString() << " did not finish";
    return std::nullopt;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The window ids that xprop prints for a property of type WINDOW.
std::vector<WId> WindowIds(const QStringList& xpropArguments) {
  std::vector<WId> ids;
  const std::optional<QString> out = RunTool(QStringLiteral("xprop"), xpropArguments);
  if (!out) return ids;
  const qsizetype hash = out->indexOf(QLatin1Char('#'));
  if (hash < 0) return ids;
  static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
  for (const auto& match : hex.globalMatch(out->mid(hash))) {
    ids.push_back(match.captured().toULongLong(nullptr, 16));
  }
  return ids;
}

// The window the window manager has made active (_NET_ACTIVE_WINDOW).
WId ActiveXWindow() {
  const std::vector<WId> ids =
      WindowIds({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
  return ids.empty() ? 0 : ids.front();
}

// The managed windows from bottom to top.
std::vector<WId> StackingOrder() {
  return WindowIds({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
}

qsizetype StackingIndex(WId window) {
  const std::vector<WId> order = StackingOrder();
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == window) return static_cast<qsizetype>(i);
  }
  return -1;
}

// _NET_WM_STATE of a window as xprop prints it.
QString NetWmState(WId window) {
  return RunTool(QStringLiteral("xprop"),
                 {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_STATE")})
      .value_or(QString());
}

struct XWindowInfo {
  bool viewable = false;
  WId parent = 0;
  WId root = 0;
  int width = 0;
  int height = 0;
};

std::optional<XWindowInfo> QueryXWindow(WId window) {
  const std::optional<QString> out =
      RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-stats"),
                                           QStringLiteral("-id"), QString::number(window)});
  if (!out) return std::nullopt;
  XWindowInfo info;
  auto id = [&](const char* label) -> WId {
    const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(": (0x[0-9a-fA-F]+)"));
    const QRegularExpressionMatch match = re.match(*out);
    return match.hasMatch() ? match.captured(1).toULongLong(nullptr, 16) : 0;
  };
  auto number = [&](const char* label) {
    const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s+(\\d+)"));
    const QRegularExpressionMatch match = re.match(*out);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
  };
  info.viewable = out->contains(QStringLiteral("Map State: IsViewable"));
  info.parent = id("Parent window id");
  info.root = id("Root window id");
  info.width = number("Width");
  info.height = number("Height");
  return info;
}

bool XDoTool(const QStringList& arguments) {
  return RunTool(QStringLiteral("xdotool"), arguments).has_value();
}

// The icon's own X window, which the tray has embedded: Qt keeps it as a
// top-level widget of its own.
QWidget* TrayIconWidget() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->inherits("QSystemTrayIconSys") && widget->isVisible()) return widget;
  }
  return nullptr;
}

class XWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (program_ == nullptr) return;
    if (program_->GetEngine()) program_->EndProgram(0);
    EXPECT_TRUE(process_->exits.empty()) << "no worker outlived the end";
    program_.reset();  // and the window with it
  }

  // Starts the program up to its event loop; `beforeWindow` runs on the
  // shared state before the window is created.
  void Start(const std::function<void(Engine&)>& beforeWindow = {}) {
    Program::Parts parts;
    parts.clock = clock_;
    parts.http = FakeHttpFactory([](const Text&) { return Text(); });
    parts.starter = [](std::function<void()>) { return false; };
    parts.programDirectory = dir_.Path();
    parts.eventBase = EventBaseAddress;
    parts.process = process_;
    program_ = std::make_unique<Program>(parts);
    program_->InitSharedState();
    if (beforeWindow) beforeWindow(*program_->GetEngine());
    window_ = program_->CreateMainWindow();
    ASSERT_NE(window_, nullptr);
    // Managed (framed) by the window manager and active.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_, DeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window_->frameGeometry().size() != window_->geometry().size(); }, DeadlineMs))
        << "the window manager gave the window no frame";
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_, DeadlineMs));
  }

  // Waits until the tray has embedded the icon; its X window.
  WId EmbeddedTrayIcon() {
    QSystemTrayIcon* tray = window_->TrayIcon();
    EXPECT_NE(tray, nullptr);
    if (tray == nullptr) return 0;
    WId icon = 0;
    const bool embedded = QTest::qWaitFor(
        [&] {
          QWidget* widget = TrayIconWidget();
          if (widget == nullptr) return false;
          icon = widget->winId();
          const std::optional<XWindowInfo> info = QueryXWindow(icon);
          return info && info->viewable && info->parent != info->root && info->width > 0;
        },
        DeadlineMs);
    EXPECT_TRUE(embedded) << "the tray did not embed the icon";
    return embedded ? icon : 0;
  }

  // Clicks the tray icon with the real mouse: `button` 1 left, 2 middle,
  // 3 right; `times` clicks in a row.
  bool ClickTrayIcon(WId icon, int button, int times) {
    const std::optional<XWindowInfo> info = QueryXWindow(icon);
    if (!info) return false;
    // One connection to the server: the clicks come after the move. The
    // clicks of a double-click lie well inside the double-click time.
    return XDoTool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(icon),
                    QString::number(info->width / 2), QString::number(info->height / 2),
                    QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                    QStringLiteral("--delay"), QStringLiteral("50"), QString::number(button)});
  }

  // Whether the icon has reported an activation for `reason`.
  static bool Saw(const QSignalSpy& spy, QSystemTrayIcon::ActivationReason reason) {
    for (const QList<QVariant>& call : spy) {
      if (call.value(0).value<QSystemTrayIcon::ActivationReason>() == reason) return true;
    }
    return false;
  }

  // In front, normal, visible, active for Qt and for the window manager,
  // and not left always-on-top.
  void ExpectRestored() {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return window_->isVisible() && !window_->isMinimized() &&
                 QApplication::activeWindow() == window_ && ActiveXWindow() == window_->winId();
        },
        DeadlineMs))
        << "visible " << window_->isVisible() << ", minimised " << window_->isMinimized()
        << ", active " << (QApplication::activeWindow() == window_);
    EXPECT_EQ(window_->windowState(), Qt::WindowNoState);
    EXPECT_FALSE(window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(NetWmState(window_->winId()).contains(QStringLiteral("_NET_WM_STATE_ABOVE")));
  }

  TempDir dir_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(TextToDateTime(EventEnd) - 3.2);
  std::unique_ptr<Program> program_;
  MainWindow* window_ = nullptr;
  std::shared_ptr<FakeProcessShell> process_ = std::make_shared<FakeProcessShell>();
};

TEST_F(XWindowTest, AMinimisedWindowLeavesTheTrayIconAndComesBackOnlyOnADoubleClickOnIt) {
  Start();
  QSystemTrayIcon* tray = window_->TrayIcon();
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->isVisible());
  EXPECT_EQ(window_->windowTitle(),
            FromGbk(JoinTexts(texts::TitleDaysLeft, "3", texts::TitleDaysSuffix, SiteAddress)));
  EXPECT_EQ(tray->toolTip(), window_->windowTitle());
  const WId icon = EmbeddedTrayIcon();
  ASSERT_NE(icon, 0u);
  QSignalSpy activations(tray, &QSystemTrayIcon::activated);

  // Minimised the way the user does it: the window manager iconifies the
  // window (as for its title bar button or a taskbar), which is asked with
  // WM_CHANGE_STATE. (Qt's own showMinimized() would also mark the window
  // to start iconic, for every later map of it.)
  const WId client = window_->winId();
  ASSERT_TRUE(XDoTool({QStringLiteral("windowminimize"), QString::number(client)}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->isHidden(); }, DeadlineMs))
      << "the minimised window was not hidden";
  // Withdrawn from the desktop; the icon stays in the tray.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const std::optional<XWindowInfo> info = QueryXWindow(client);
        return info && !info->viewable;
      },
      DeadlineMs));
  EXPECT_TRUE(tray->isVisible());
  std::optional<XWindowInfo> iconInfo = QueryXWindow(icon);
  ASSERT_TRUE(iconInfo);
  EXPECT_TRUE(iconInfo->viewable);

  // A right, a middle and a single left click reach the icon and do nothing
  // but open the icon's menu on the right click.
  const std::pair<int, QSystemTrayIcon::ActivationReason> others[] = {
      {3, QSystemTrayIcon::Context},
      {2, QSystemTrayIcon::MiddleClick},
      {1, QSystemTrayIcon::Trigger},
  };
  for (const auto& [button, reason] : others) {
    ASSERT_TRUE(ClickTrayIcon(icon, button, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Saw(activations, reason); }, DeadlineMs))
        << "button " << button << " did not reach the tray icon";
    // The handler runs within the activation: its work would be done.
    EXPECT_TRUE(window_->isHidden()) << "button " << button;
    if (reason == QSystemTrayIcon::Context) {
      QMenu* menu = window_->TrayMenu();
      ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, DeadlineMs));
      menu->hide();  // it holds the pointer while open
      ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, DeadlineMs));
    }
  }
  EXPECT_FALSE(Saw(activations, QSystemTrayIcon::DoubleClick));
  // The single click must not pair up with the double-click's first one.
  QTest::qWait(QApplication::doubleClickInterval() + 200);

  ASSERT_TRUE(ClickTrayIcon(icon, 1, 2));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Saw(activations, QSystemTrayIcon::DoubleClick); }, DeadlineMs))
      << "the double-click did not reach the tray icon";
  ExpectRestored();
  EXPECT_TRUE(tray->isVisible());
}

TEST_F(XWindowTest, ADoubleClickOnTheTrayIconBringsTheShownWindowInFrontOfAnotherOne) {
  Start();
  const WId icon = EmbeddedTrayIcon();
  ASSERT_NE(icon, 0u);
  QSignalSpy activations(window_->TrayIcon(), &QSystemTrayIcon::activated);

  QWidget other;
  other.setWindowTitle(QStringLiteral("other"));
  other.setGeometry(window_->geometry().translated(60, 40));
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other, DeadlineMs));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return StackingIndex(other.winId()) > StackingIndex(window_->winId()); }, DeadlineMs));

  ASSERT_TRUE(ClickTrayIcon(icon, 1, 2));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Saw(activations, QSystemTrayIcon::DoubleClick); }, DeadlineMs));
  ExpectRestored();
  EXPECT_GT(StackingIndex(window_->winId()), StackingIndex(other.winId()));
}

// A few collected pieces, as a record file and a run leave them.
Text RecordFileBytes(const std::vector<int>& found) {
  Text bytes;
  for (int piece = 1; piece <= SlotCount; ++piece) {
    Text cell = NoRecordText;
    if (std::find(found.begin(), found.end(), piece) != found.end()) {
      char query[80];
      std::snprintf(query, sizeof query, "?sid=%08d&id=%02d&t=%016llx", 31'415'926 + 2718 * piece,
                    piece, 0x5deece66dULL * static_cast<unsigned long long>(piece * piece + 11));
      cell = JoinTexts(EventBaseAddress, PicturePath, query);
    }
    bytes += JoinTexts(NumberToText(piece), texts::RecordSeparator, cell, texts::CrLf);
  }
  return bytes;
}

QString ScreenshotPath() {
  const QString path = qEnvironmentVariable("PELKORA_SCREENSHOT");
  return path.isEmpty() ? QStringLiteral(PELKORA_DEFAULT_SCREENSHOT) : path;
}

TEST_F(XWindowTest, AScreenshotOfTheWindowWithItsFrame) {
  const std::vector<int> found = {1, 2, 3, 5, 6, 9, 12, 13, 16};
  // What a user sees today: the event is over.
  clock_->Set(SystemClock().Now());
  Start([&](Engine& engine) {
    WriteNativeFileBytes(NativePath(engine.Records().RecordPath()), RecordFileBytes(found));
  });
  std::shared_ptr<Engine> engine = program_->GetEngine();
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(engine->Table().GetCell(0, AddressColumn), Text(NoRecordText));

  // A run has seen some of them again, found piece 17 and stopped.
  const DateTime now = clock_->Now();
  int minutesAgo = 40;
  for (int piece : found) {
    const int row = piece - 1;
    engine->Table().RecordSighting(row, engine->Table().GetCell(row, AddressColumn),
                                   DateTimeToText(now - minutesAgo / 1440.0));
    minutesAgo -= 4;
  }
  const Text address =
      JoinTexts(EventBaseAddress, PicturePath, "?sid=31462132&id=17&t=00c9f3a6e5b1d842");
  ASSERT_TRUE(engine->Table().RecordIfNew(16, address, DateTimeToText(now)));
  engine->Statistics().RunStart = now - (42 * 60 + 17) / 86400.0;
  engine->Statistics().ReadCount = 1265;
  engine->Statistics().SuccessCount = 418;
  engine->Statistics().NewCount = 1;
  engine->Statistics().UpdateStatistics();
  program_->Port()->ShowStatus(JoinTexts(texts::FoundPrefix, "17", texts::FoundNewSuffix, address));
  ASSERT_TRUE(engine->Records().SaveRecords());

  // Nothing hovered; the picture is taken once the screen has settled.
  ASSERT_TRUE(XDoTool({QStringLiteral("mousemove"), QStringLiteral("1000"), QStringLiteral("10")}));
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ActiveXWindow() == window_->winId(); }, DeadlineMs));
  const QRect frame = window_->frameGeometry();
  QScreen* screen = window_->screen();
  QImage shot;
  QImage previous;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        previous = shot;
        shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
        return !previous.isNull() && shot == previous;
      },
      DeadlineMs))
      << "the window did not settle";

  const QString path = ScreenshotPath();
  // Quality 0: the strongest compression.
  ASSERT_TRUE(shot.save(path, "PNG", 0)) << path.toStdString();
  std::printf("screenshot: %s (%dx%d)\n", qPrintable(path), shot.width(), shot.height());

  QImage saved(path);
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), frame.size());
  // The client area of 576 x 398 with a title bar and a thin border.
  EXPECT_GE(saved.width(), MainWindow::ClientWidth);
  EXPECT_LE(saved.width(), MainWindow::ClientWidth + 24);
  EXPECT_GE(saved.height(), MainWindow::ClientHeight + 10);
  EXPECT_LE(saved.height(), MainWindow::ClientHeight + 60);
  // The client area is the window itself, as it drew itself.
  const QPoint client = window_->geometry().topLeft() - frame.topLeft();
  const QImage drawn = window_->grab().toImage().convertToFormat(saved.format());
  EXPECT_EQ(saved.copy(QRect(client, drawn.size())), drawn);
}

}  // namespace
}  // namespace pelkora::testing

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr,
                 "FAILED: no X display. Run this through run_xvfb_test.sh, which starts Xvfb, "
                 "a window manager and a system tray.\n");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Pelkora"));
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(pelkora::ProgramIcon());
  // As the program does.
  pelkora::InstallChineseTranslations();
  QApplication::setFont(pelkora::WindowFont());
  ::testing::InitGoogleTest(&argc, argv);
  // The tray is there once it owns the selection _NET_SYSTEM_TRAY_S0, which
  // is what Qt asks for.
  if (!QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30000)) {
    std::fprintf(stderr, "FAILED: no system tray (_NET_SYSTEM_TRAY_S0) appeared within 30 s.\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
