// MainWindow: layout, set-up, event bindings and the shell's handlers.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionHeaderV2>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "core/poll.h"
#include "tests/ui/ui_test_support.h"
#include "ui/fitted_label.h"
#include "ui/gui_output.h"
#include "ui/ico_icon.h"
#include "ui/program.h"

namespace pelkora::testing {
namespace {

using LaunchRequest = DesktopActions::LaunchRequest;

// One row of the layout table: a control found by its object name, and what it must look like
// straight after set-up. A null text skips the text check, as for the list, which has no single
// caption. An empty string is not null, so 统计 with "" is still checked and has to be blank.
struct ControlCase {
  const char* name;
  QRect rect;
  QString text;  // caption or content; null: not checked
  bool enabled;
  const char* tooltip;  // nullptr: none
};

// Reads the window as set-up leaves it, before any input. The parts run from the frame through the
// controls, list, status bar and file dialog to the tab order. The asserts guard pointers and row
// counts that later lines rely on, while a failed expectation lets the remaining checks go on.
TEST_F(WindowTest, EveryControlStartsWhereAndAsTheLayoutSays) {
  EXPECT_EQ(window->objectName(), QStringLiteral("MainWindow"));
  EXPECT_EQ(window->size(), QSize(576, 398));
  // Equal minimum and maximum sizes mean that the user cannot resize the window, so the absolute
  // rectangles in the table stay valid.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_EQ(window->pos(), QPoint(50, 50));
  EXPECT_EQ(window->centralWidget()->geometry().topLeft(), QPoint(0, 0));

  const ControlCase controls[] = {
      {"超级列表框1", {8, 8, 560, 264}, {}, true, nullptr},
      {"标签1", {16, 280, 64, 24}, Q(texts::ThreadsLabel), true, nullptr},
      {"编辑框1", {88, 280, 24, 20}, "2", true, texts::TooltipThreads},
      {"标签2", {16, 304, 72, 24}, Q(texts::DelayLabel), true, nullptr},
      {"编辑框2", {88, 304, 24, 20}, "4", true, texts::TooltipDelay},
      {"按钮1", {153, 288, 87, 32}, Q(texts::CaptionIdle), true, texts::TooltipStart},
      {"按钮3", {256, 288, 88, 32}, Q(texts::ViewButton), true, texts::TooltipView},
      {"按钮2", {360, 288, 88, 32}, Q(texts::SaveButton), true, texts::TooltipSave},
      {"按钮4", {464, 288, 80, 32}, Q(texts::CloseButton), true, texts::TooltipClose},
      {"选择框1", {16, 328, 72, 24}, Q(texts::MessageCheck), true, texts::TooltipMessage},
      {"选择框3", {96, 328, 72, 24}, Q(texts::OpenCheck), true, texts::TooltipOpen},
      {"选择框2", {176, 328, 72, 24}, Q(texts::SoundCheck), true, texts::TooltipSound},
      {"按钮5", {256, 328, 72, 24}, Q(texts::SoundButton), false, texts::TooltipSoundButton},
      {"声音文件", {344, 328, 208, 24}, Q(texts::DefaultSoundFile), false, texts::TooltipSoundFile},
      {"统计", {16, 360, 544, 16}, "", true, texts::TooltipStatistics},
  };
  for (const ControlCase& c : controls) {
    QWidget* widget = Find<QWidget>(c.name);
    // Stops the test at the first control that is not found, since the lines after it dereference
    // the pointer.
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.rect) << c.name;
    EXPECT_TRUE(widget->isVisible()) << c.name;
    EXPECT_EQ(widget->isEnabled(), c.enabled) << c.name;
    EXPECT_EQ(widget->toolTip(), c.tooltip ? Q(c.tooltip) : QString()) << c.name;
    if (c.text.isNull()) continue;
    // The caption is read through the concrete type. None of these four classes derives from
    // another, so at most one cast fills the text; a spin box matches as itself and not through
    // the line edit inside it.
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) text = b->text();
    if (auto* l = qobject_cast<QLabel*>(widget)) text = l->text();
    if (auto* s = qobject_cast<QSpinBox*>(widget)) text = s->text();
    if (auto* e = qobject_cast<QLineEdit*>(widget)) text = e->text();
    EXPECT_EQ(text, c.text) << c.name;
  }
  // Exactly the twelve tooltips (the file dialog's own widgets aside).
  int withTooltip = 0;
  // The search is recursive and also returns widgets inside child windows, so the comparison of
  // window() drops those that live in another top-level window. The table has 15 rows, three of
  // them without a tooltip, which leaves the 12 expected here.
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (widget->window() == window.get()) withTooltip += !widget->toolTip().isEmpty();
  }
  EXPECT_EQ(withTooltip, 12);

  for (const char* name : {"编辑框1", "编辑框2"}) {
    auto* box = Find<QSpinBox>(name);
    EXPECT_EQ(box->minimum(), 0);
    EXPECT_EQ(box->maximum(), 99);
    // The mask removes the vertical bits, so that just the horizontal alignment is compared.
    EXPECT_EQ(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(box->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    // Letters are not taken.
    box->setFocus();
    // With the whole value selected, an accepted letter would replace it, so an unchanged 2 or 4
    // shows that the key was refused.
    box->selectAll();
    QTest::keyClicks(box, "a");
    // The conversion to std::string makes this a comparison of contents; two const char pointers
    // would be compared by address.
    EXPECT_EQ(box->text(), name == std::string("编辑框1") ? "2" : "4");
  }
  for (const char* name : {"选择框1", "选择框2", "选择框3"}) {
    EXPECT_FALSE(Find<QCheckBox>(name)->isChecked()) << name;
  }
  EXPECT_TRUE(Find<QLineEdit>("声音文件")->isReadOnly());
  EXPECT_TRUE(Find<QPushButton>("按钮1")->isDefault());
  for (const char* name : {"标签1", "标签2", "统计"}) {
    EXPECT_EQ(Find<QLabel>(name)->focusPolicy(), Qt::NoFocus) << name;
  }

  // The list: three left-aligned columns, 28 preset rows, no sorting of its
  // own.
  auto* list = Find<QTreeWidget>("超级列表框1");
  EXPECT_EQ(list->columnCount(), 3);
  const QString headers[] = {Q(texts::NumberHeader), Q(texts::AddressHeader), Q(texts::TimeHeader)};
  const int widths[] = {40, 350, 150};
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(list->headerItem()->text(column), headers[column]);
    EXPECT_EQ(list->columnWidth(column), widths[column]);
  }
  EXPECT_FALSE(list->isSortingEnabled());
  EXPECT_FALSE(list->rootIsDecorated());
  EXPECT_TRUE(list->header()->sectionsClickable());
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  // An assert, because the loop below dereferences each of the 28 rows.
  ASSERT_EQ(list->topLevelItemCount(), 28);
  for (int row = 0; row < 28; ++row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    // Numbers have two digits and start at one: row 0 shows 01 and row 27 shows 28.
    EXPECT_EQ(item->text(0), QString::asprintf("%02d", row + 1));
    EXPECT_EQ(item->text(1), Q(NoRecordText));
    EXPECT_EQ(item->text(2), QString());
  }

  // The status bar: 20 high at the bottom, part 0 780 wide, part 1 beyond
  // the window's edge.
  auto* bar = Find<QStatusBar>("状态条1");
  EXPECT_EQ(bar->geometry(), QRect(0, 378, 576, 20));
  auto* part0 = bar->findChild<QLabel*>(QStringLiteral("statusPart0"));
  auto* part1 = bar->findChild<QLabel*>(QStringLiteral("statusPart1"));
  EXPECT_EQ(part0->geometry(), QRect(0, 0, 780, 20));
  EXPECT_EQ(part0->text(), QString());
  EXPECT_EQ(part1->text(), Q(texts::StatusPart1));
  // Part 0 is 780 wide in a window of 576, so whatever follows it starts outside the visible area.
  // The text of part 1 exists but is not seen.
  EXPECT_GE(part1->x(), window->width());

  // The open-file dialog: not made before it is needed; then hidden, its two
  // filters, the program's directory with canyon.mp3 proposed in it.
  EXPECT_EQ(window->findChild<QFileDialog*>(), nullptr);
  QFileDialog* dialog = window->FileDialog();
  EXPECT_EQ(dialog, Find<QFileDialog>("通用对话框1"));
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->nameFilters(),
            QStringList({Q(texts::Mp3FilterName) + " (*.mp3)", Q(texts::AllFilesName) + " (*)"}));
  // Both sides go through QDir, so that a difference in how the same directory is written does not
  // fail the test.
  EXPECT_EQ(QDir(dialog->directory()).absolutePath(),
            QDir(QString::fromStdString(dir.Path())).absolutePath());
  // The patterns are in the names already: the dialog shows the names only.
  // (Windows' own dialog, which Qt uses on its Windows platform, keeps the
  // whole filter and takes the proposed file only when it opens.)
  if (QGuiApplication::platformName() == QLatin1String("windows")) {
    EXPECT_TRUE(dialog->selectedNameFilter().startsWith(Q(texts::Mp3FilterName)));
  } else {
    EXPECT_EQ(dialog->selectedNameFilter(), Q(texts::Mp3FilterName));
    EXPECT_EQ(dialog->selectedFiles().value(0),
              QDir(QString::fromStdString(dir.Path())).filePath(Q(texts::DefaultSoundFile)));
  }

  // Tab stops in layout order, labels never among them.
  const char* tabOrder[] = {"超级列表框1", "编辑框1", "编辑框2", "按钮1",   "按钮3", "按钮2",
                            "按钮4",       "选择框1", "选择框3", "选择框2", "按钮5", "声音文件"};
  // Walks Qt's focus chain from the list. The chain also holds inner widgets, such as the line
  // edit of a spin box, and the labels, so the loop skips whatever is not a direct child of the
  // central widget or does not accept Tab. 按钮5 and 声音文件 are disabled here but still count, because
  // the focus policy does not depend on the enabled state.
  QWidget* at = Find<QWidget>(tabOrder[0]);
  for (size_t i = 1; i < std::size(tabOrder); ++i) {
    QWidget* next = at->nextInFocusChain();
    while (next->parentWidget() != window->centralWidget() ||
           !(next->focusPolicy() & Qt::TabFocus)) {
      next = next->nextInFocusChain();
    }
    EXPECT_EQ(next->objectName(), QString::fromUtf8(tabOrder[i]));
    at = next;
  }

  // Set-up ends with the sort flags and the permission to sort.
  EXPECT_EQ(engine->Sort().SortDirections, (std::array<bool, 3>{true, true, true}));
  EXPECT_TRUE(engine->Sort().SortAllowed);
}

// The fixture's first engine serves to learn the path. The record file has to be written before
// the second Build, because loading happens during set-up.
TEST_F(WindowTest, SetupLoadsTheRecordFile) {
  const Text path = engine->Records().RecordPath();
  // A record line is the number, the separator, the address and CR LF. Number 1 fills row 0, and
  // row 1 keeps its preset text because the file has no record for it.
  WriteNativeFileBytes(NativePath(path), JoinTexts("1", texts::RecordSeparator,
                                                   "http://example.invalid/1", texts::CrLf));
  Build();
  auto* list = Find<QTreeWidget>("超级列表框1");
  EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("http://example.invalid/1"));
  EXPECT_EQ(list->topLevelItem(1)->text(1), Q(NoRecordText));
  EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("statusPart0"))
                  ->text()
                  .startsWith(Q(texts::LoadPrefix)));
}

// The title shows whole days, cut towards zero: 3.2 gives 3, and -0.7 gives 0, so the count stays
// at 0 for less than a day past the end. At -1.0 the whole part is negative and the title says
// that the event has ended.
TEST_F(WindowTest, TheTitleCountsDownTheDaysToTheEventsEnd) {
  struct Case {
    double daysLeft;
    Text title;
  };
  const Case cases[] = {
      {3.2, JoinTexts(texts::TitleDaysLeft, "3", texts::TitleDaysSuffix, SiteAddress)},
      {0.0, JoinTexts(texts::TitleDaysLeft, "0", texts::TitleDaysSuffix, SiteAddress)},
      {-0.7, JoinTexts(texts::TitleDaysLeft, "0", texts::TitleDaysSuffix, SiteAddress)},
      {-1.0, JoinTexts(texts::TitleEnded, SiteAddress)},
      {-800.5, JoinTexts(texts::TitleEnded, SiteAddress)},
  };
  for (const Case& c : cases) {
    // The clock value is in days, so subtracting the days left gives the moment to test; a
    // negative value lies after the end. It is set before Build so that set-up computes the title
    // from it.
    clock->Set(EventEndValue() - c.daysLeft);
    Build();
    EXPECT_EQ(window->windowTitle(), FromGbk(c.title)) << c.daysLeft;
    ASSERT_NE(window->TrayIcon(), nullptr);
    EXPECT_EQ(window->TrayIcon()->toolTip(), window->windowTitle());
  }
}

// The address holds a space, quotes, a semicolon, a dollar sign, brackets and ampersands, which a
// shell or a split command line would treat specially. It must arrive at the launch in one piece
// and unaltered.
TEST_F(WindowTest, ADoubleClickOpensTheSelectedRowsAddressAsOneArgument) {
  const Text address =
      "http://127.0.0.1:8006/act/2006/pt/act_enter.php?k=\"a b\";$(reboot)&id=05&x";
  engine->Table().SetCell(4, AddressColumn, address);
  auto* list = Find<QTreeWidget>("超级列表框1");
  auto doubleClick = [&](int row) {
    // visualItemRect gives viewport coordinates, so the mouse events go to the viewport and not to
    // the list itself. The single click comes first to select the row.
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  };

  doubleClick(3);  // 没有记录: nothing to open
  EXPECT_TRUE(launches.empty());
  doubleClick(4);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0], *DesktopActions::MapLaunch(texts::BrowserProgram, address));
  // A launch is either a URL to open or a program with arguments. Whichever kind this platform
  // maps to, the address must be its sole content; further arguments would make the lists differ.
  ASSERT_EQ(launches[0].kind == LaunchRequest::Kind::OpenUrl ? QStringList{launches[0].url}
                                                             : launches[0].arguments,
            QStringList{FromGbk(address)});
}

TEST_F(WindowTest, HeaderClicksAlternateAndAreRefusedWhileSortingIsNotAllowed) {
  const char* addresses[] = {"http://b", "http://c", "http://a"};
  for (int row = 0; row < 3; ++row) engine->Table().SetCell(row, AddressColumn, addresses[row]);
  auto* list = Find<QTreeWidget>("超级列表框1");
  auto clickHeader = [&](int column) {
    QHeaderView* header = list->header();
    // The click lands a few pixels inside the section's left edge, so that it hits the section and
    // not the border with its neighbour. The section position already allows for scrolling.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  };
  auto column1 = [&](int row) { return list->topLevelItem(row)->text(1); };

  clickHeader(1);  // ascending: http://a, http://b, http://c, then 没有记录 rows
  EXPECT_EQ(column1(0), QStringLiteral("http://a"));
  EXPECT_EQ(column1(2), QStringLiteral("http://c"));
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("03"));  // whole rows move

  engine->Sort().SortAllowed = false;  // a run is active
  clickHeader(1);
  EXPECT_EQ(column1(0), QStringLiteral("http://a"));
  engine->Sort().SortAllowed = true;
  // Raises the count of live workers without starting a thread. The matching Ended below is
  // needed, or the sorts that follow would be refused as well.
  engine->Workers().Started();  // a worker of a stopped run still lives
  clickHeader(1);
  EXPECT_EQ(column1(0), QStringLiteral("http://a"));
  engine->Workers().Ended();

  // Two clicks were refused since the ascending sort, yet this one sorts descending, so neither of
  // them used up a turn. The 25 preset rows fill rows 0 to 24, followed by c at 25, b at 26 and a
  // at 27.
  clickHeader(1);  // descending now
  EXPECT_EQ(column1(27), QStringLiteral("http://a"));
  EXPECT_EQ(column1(25), QStringLiteral("http://c"));
  clickHeader(0);  // column 0 keeps its own direction: ascending
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("01"));
  EXPECT_EQ(column1(0), QStringLiteral("http://b"));
}

TEST_F(WindowTest, ARunDisablesTheSettingsAndHeaderSortsUntilItStops) {
  std::atomic<int> polls{0};
  Build(std::nullopt, FakeHttpFactory([&polls](const Text&) {
          ++polls;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          return Text();
        }));
  auto* list = Find<QTreeWidget>("超级列表框1");
  auto* runButton = Find<QPushButton>("按钮1");
  auto* header = list->header();
  engine->Table().SetCell(0, AddressColumn, "http://z");

  runButton->click();
  EXPECT_EQ(runButton->text(), Q(texts::CaptionRunning));
  EXPECT_FALSE(Find<QSpinBox>("编辑框1")->isEnabled());
  EXPECT_FALSE(Find<QSpinBox>("编辑框2")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return polls > 10; }, DeadlineMs));
  emit header->sectionClicked(1);
  EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("http://z"));

  runButton->click();
  EXPECT_EQ(runButton->text(), Q(texts::CaptionIdle));
  EXPECT_TRUE(Find<QSpinBox>("编辑框1")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine->Workers().Live() == 0; }, DeadlineMs));
  emit header->sectionClicked(1);  // ascending: "http://z" sorts before 没有记录
  emit header->sectionClicked(1);  // descending
  EXPECT_EQ(list->topLevelItem(27)->text(1), QStringLiteral("http://z"));
}

// Values typed into the settings boxes are taken whole, up to the two
// digits a box shows; the spinner steps within 0 to 15 only. A run then
// polls with every thread typed and sleeps the delay typed.
TEST_F(WindowTest, TypedSettingsBeyondTheSpinnersReachAreTakenByTheRun) {
  std::mutex mutex;
  std::set<Text> polled;
  Build(std::nullopt, FakeHttpFactory([&](const Text& url) {
          std::lock_guard lock(mutex);
          polled.insert(url.substr(url.rfind('=') + 1));
          return Text();
        }));
  auto* threads = Find<QSpinBox>("编辑框1");
  auto* delay = Find<QSpinBox>("编辑框2");
  const auto type = [](QSpinBox* box, const char* keys) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, keys);
    QTest::keyClick(box, Qt::Key_Tab);  // away
  };

  // The spinner: up to 15 and no further; from above 15 it steps down.
  const struct {
    const char* typed;
    int steps;
    int after;
  } spins[] = {{"14", 1, 15},  {"15", 1, 15},  {"10", 10, 15}, {"60", 1, 60},
               {"60", -1, 59}, {"16", -1, 15}, {"0", -1, 0},   {"123", 0, 12}};
  for (const auto& spin : spins) {
    type(delay, spin.typed);
    if (spin.steps != 0) delay->stepBy(spin.steps);
    EXPECT_EQ(delay->value(), spin.after) << spin.typed << " " << spin.steps;
  }
  delay->setValue(60);
  QTest::keyClick(delay, Qt::Key_Up);  // the keyboard's spinner, likewise
  EXPECT_EQ(delay->value(), 60);
  QTest::keyClick(delay, Qt::Key_Down);
  EXPECT_EQ(delay->value(), 59);

  type(threads, "40");
  type(delay, "60");
  EXPECT_EQ(threads->text(), QStringLiteral("40"));
  EXPECT_EQ(delay->text(), QStringLiteral("60"));
  Find<QPushButton>("按钮1")->click();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::lock_guard lock(mutex);
        return polled.size() == 40;
      },
      DeadlineMs));
  Find<QPushButton>("按钮1")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine->Workers().Live() == 0; }, DeadlineMs));
  std::set<Text> expected;
  for (int n = 1; n <= 40; ++n) expected.insert(NumberToText(n));
  EXPECT_EQ(polled, expected);
  const std::vector<int64_t> sleeps = clock->Sleeps();
  ASSERT_FALSE(sleeps.empty());
  EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.end(), [](int64_t ms) { return ms == 60000; }));
}

// What assistive technology is told of each control: its name, its role,
// and its tooltip as its description; and the texts it reads out.
TEST_F(WindowTest, EveryControlTellsAssistiveTechnologyWhatItIs) {
  // A null description stands for a control without a tooltip, whose description must be empty.
  // The spin boxes have no caption of their own and take the name of the label beside them; in the
  // same way 声音文件 takes that of 按钮5.
  const struct {
    const char* name;
    QString accessibleName;
    QAccessible::Role role;
    const char* description;
  } controls[] = {
      {"超级列表框1", Q(texts::ListName), QAccessible::Tree, nullptr},
      {"编辑框1", Q(texts::ThreadsLabel), QAccessible::SpinBox, texts::TooltipThreads},
      {"编辑框2", Q(texts::DelayLabel), QAccessible::SpinBox, texts::TooltipDelay},
      {"按钮1", Q(texts::CaptionIdle), QAccessible::Button, texts::TooltipStart},
      {"按钮3", Q(texts::ViewButton), QAccessible::Button, texts::TooltipView},
      {"按钮2", Q(texts::SaveButton), QAccessible::Button, texts::TooltipSave},
      {"按钮4", Q(texts::CloseButton), QAccessible::Button, texts::TooltipClose},
      {"选择框1", Q(texts::MessageCheck), QAccessible::CheckBox, texts::TooltipMessage},
      {"选择框3", Q(texts::OpenCheck), QAccessible::CheckBox, texts::TooltipOpen},
      {"选择框2", Q(texts::SoundCheck), QAccessible::CheckBox, texts::TooltipSound},
      {"按钮5", Q(texts::SoundButton), QAccessible::Button, texts::TooltipSoundButton},
      {"声音文件", Q(texts::SoundButton), QAccessible::EditableText, texts::TooltipSoundFile},
  };
  for (const auto& c : controls) {
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(Find<QWidget>(c.name));
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->text(QAccessible::Name), c.accessibleName) << c.name;
    EXPECT_EQ(control->role(), c.role) << c.name;
    EXPECT_EQ(control->text(QAccessible::Description), c.description ? Q(c.description) : QString())
        << c.name;
  }
  // Their values: the settings as typed, the path of the chime.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Find<QWidget>("编辑框2"))
                ->valueInterface()
                ->currentValue()
                .toInt(),
            4);
  // For a line edit the accessible value is its text, so a screen reader gets the path here, while
  // the name tells what the field is for.
  EXPECT_EQ(
      QAccessible::queryAccessibleInterface(Find<QWidget>("声音文件"))->text(QAccessible::Value),
      Q(texts::DefaultSoundFile));

  // What the window shows as text reads out as text: a list cell, the
  // statistics line, the status text, the failure indicator.
  port->ShowStatistics("statistics line");
  port->ShowStatus("status text");
  port->ShowFailureCause("why it failed");
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(Find<QWidget>("超级列表框1"));
  ASSERT_NE(list->tableInterface(), nullptr);
  EXPECT_EQ(list->tableInterface()->rowCount(), 28);
  EXPECT_EQ(list->tableInterface()->cellAt(4, 1)->text(QAccessible::Name), Q(NoRecordText));
  // The cell arguments are row and then column, counted from zero, so row 4 carries the number 05.
  EXPECT_EQ(list->tableInterface()->cellAt(4, 0)->text(QAccessible::Name), QStringLiteral("05"));
  const struct {
    const char* name;
    QString text;
  } texts[] = {{"统计", QStringLiteral("statistics line")},
               {"statusPart0", QStringLiteral("status text")},
               {"failureCause", QStringLiteral("why it failed")}};
  for (const auto& t : texts) {
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(Find<QWidget>(t.name));
    EXPECT_EQ(label->role(), QAccessible::StaticText) << t.name;
    EXPECT_EQ(label->text(QAccessible::Name), t.text) << t.name;
  }
}

// A failed save turns closing into a question: No keeps the window open, while Yes closes it
// although nothing was saved.
TEST_F(WindowTest, ACloseWhoseSaveFailsAsksAndNoKeepsTheWindow) {
  // The directory does not exist, so the record file cannot be written there and the save on
  // closing fails.
  Build(QString::fromStdString(dir.Path()) + "/missing/dir");
  // Drops the boxes recorded so far, so that the count below covers just the one raised by the
  // close.
  boxes.clear();
  answers = {IdNo};
  window->close();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Q(texts::CloseSaveFailed));
  EXPECT_EQ(boxes[0].flags, MbYesNo | MbIconError);
  EXPECT_EQ(boxes[0].title, Q(texts::ErrorTitle));
  EXPECT_TRUE(boxes[0].modal);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(closed, 0);

  answers = {IdYes};
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(closed, 1);
}

// The counterpart of the failing save: the window closes without a question, and the record file
// has content afterwards.
TEST_F(WindowTest, ACloseThatSavesAsksNothing) {
  window->close();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(ReadNativeFileBytes(NativePath(engine->Records().RecordPath())).empty());
}

// The exit button follows the same rule as closing the window: save first, and ask if that fails.
// The exit codes are collected in endedWith, which lets the test go on after an exit and check
// that No leaves the list empty.
TEST_F(WindowTest, TheExitButtonSavesFirstAndEndsWithCodeZero) {
  Find<QPushButton>("按钮4")->click();
  EXPECT_EQ(endedWith, std::vector<int>{0});
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(ReadNativeFileBytes(NativePath(engine->Records().RecordPath())).empty());

  Build(QString::fromStdString(dir.Path()) + "/missing/dir");
  // The first half left a 0 in the list, which would otherwise hide whether the answer No really
  // prevented the exit.
  endedWith.clear();
  answers = {IdNo};
  Find<QPushButton>("按钮4")->click();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(endedWith.empty());
  answers = {IdYes};
  Find<QPushButton>("按钮4")->click();
  EXPECT_EQ(endedWith, std::vector<int>{0});
}

TEST_F(WindowTest, CommandsAndCloseDuringASortWaitUntilItIsDone) {
  // The sort handles window events between rows; the clicks that arrive
  // then act only once it is over.
  std::vector<std::string> seen;
  bool clicked = false;
  auto* list = Find<QTreeWidget>("超级列表框1");
  QObject probe;
  QTimer::singleShot(0, &probe, [&] {
    clicked = true;
    EXPECT_TRUE(engine->Sort().Sorting());
    Find<QPushButton>("按钮4")->click();
    window->close();
    seen.push_back(endedWith.empty() && closed == 0 ? "waited" : "acted");
  });
  emit list->header()->sectionClicked(0);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(seen, std::vector<std::string>{"waited"});
  EXPECT_FALSE(engine->Sort().Sorting());
  EXPECT_TRUE(endedWith.empty()) << "held until the handler that sorted has returned";
  EXPECT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, DeadlineMs));
  EXPECT_EQ(endedWith, std::vector<int>{0});
}

TEST_F(WindowTest, TheSoundBoxEnablesTheSoundFileControls) {
  auto* check = Find<QCheckBox>("选择框2");
  auto* button = Find<QPushButton>("按钮5");
  auto* file = Find<QLineEdit>("声音文件");
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(file->isEnabled());

  // Typing does nothing; only the file dialog changes the path.
  file->setFocus();
  QTest::keyClicks(file, "x");
  EXPECT_EQ(file->text(), Q(texts::DefaultSoundFile));
  shell->pickedFile = std::nullopt;
  button->click();
  EXPECT_EQ(file->text(), Q(texts::DefaultSoundFile));
  shell->pickedFile = QString::fromUtf8("/音乐/a.mp3");
  button->click();
  EXPECT_EQ(file->text(), QString::fromUtf8("/音乐/a.mp3"));
  // Asked through the window's own dialog, which keeps its folder and filter.
  EXPECT_EQ(shell->askedThrough, window->FileDialog());

  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(file->isEnabled());
  EXPECT_EQ(file->text(), QString::fromUtf8("/音乐/a.mp3"));
}

TEST_F(WindowTest, AMinimisedWindowHidesIntoTheTrayAndComesBackOnKindTwo) {
  window->showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, DeadlineMs));

  window->RestoreFromTray(MainWindow::TrayEventKind(QSystemTrayIcon::Context, true));
  window->RestoreFromTray(MainWindow::TrayEventKind(QSystemTrayIcon::Trigger, true));
  EXPECT_FALSE(window->isVisible());

  window->RestoreFromTray(MainWindow::TrayEventKind(QSystemTrayIcon::DoubleClick, true));
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isMinimized());
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  // Without a notification area the window stays minimised where it is.
  shell->trayAvailable = false;
  window->showMinimized();
  QTest::qWait(50);
  EXPECT_TRUE(window->isVisible());
}

// A double click is kind two on any tray. A single activation counts as one just where the tray
// does not report double clicks, since the window could not be restored by mouse there otherwise.
TEST(TrayKind, OnlyTheDoubleClickOrTheActivationOfATrayWithoutDoubleClicksIsKindTwo) {
  struct Case {
    QSystemTrayIcon::ActivationReason reason;
    bool trayReportsDoubleClicks;
    bool restores;
  };
  const Case cases[] = {
      {QSystemTrayIcon::DoubleClick, true, true}, {QSystemTrayIcon::DoubleClick, false, true},
      {QSystemTrayIcon::Trigger, true, false},    {QSystemTrayIcon::Trigger, false, true},
      {QSystemTrayIcon::Context, false, false},   {QSystemTrayIcon::MiddleClick, false, false},
      {QSystemTrayIcon::Unknown, false, false},
  };
  for (const Case& c : cases) {
    // Compares with 2 alone, so the numbers used for the other kinds may change without breaking
    // this table.
    EXPECT_EQ(MainWindow::TrayEventKind(c.reason, c.trayReportsDoubleClicks) == 2, c.restores)
        << c.reason << " " << c.trayReportsDoubleClicks;
  }
}

TEST(ProgramIconTest, TheIconHasTheFourSquareSizes) {
  const QIcon icon = ProgramIcon();
  ASSERT_FALSE(icon.isNull());
  for (int size : {16, 24, 32, 48}) {
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
  }
  EXPECT_TRUE(QFile::exists(QStringLiteral(":/pelkora.ico")));
}

TEST(ProgramIconTest, TheIconsImagesAreThoseQtsOwnReaderFindsInTheFile) {
  // The icon is read without Qt's ICO plugin; each 32-bit image must match
  // the plugin's reading pixel for pixel, alpha included.
  QFile file(QStringLiteral(":/pelkora.ico"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const std::vector<QImage> mine = TrueColourIcoImages(bytes);
  ASSERT_EQ(mine.size(), 4u);
  QImageReader reader(QStringLiteral(":/pelkora.ico"));
  std::vector<QImage> qts;
  // The reader stands on the first image from the start, hence the read before the first jump. The
  // loop ends when there is no further image.
  do {
    const QImage image = reader.read();
    // Images of lower depth or without an alpha channel are left out, so that both lists hold the
    // same kind of image in file order and can be compared by index.
    if (image.depth() == 32 && image.hasAlphaChannel()) qts.push_back(image);
  } while (reader.jumpToNextImage());
  ASSERT_GE(qts.size(), mine.size());
  for (size_t i = 0; i < mine.size(); ++i) {
    // Compared as Qt keeps them for painting (its reader keeps them so).
    const QImage ours = mine[i].convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(ours, qts[i].convertToFormat(QImage::Format_ARGB32_Premultiplied)) << ours.width();
  }
  // A cut file gives the images before the cut, and garbage none.
  EXPECT_EQ(TrueColourIcoImages(bytes.left(16478)).size(), 3u);  // the fourth cut off
  // The length is given explicitly because the data begins with zero bytes, at which a plain
  // string constructor would stop.
  EXPECT_TRUE(TrueColourIcoImages(QByteArray("\0\0\1\0\xff\xff", 6)).empty());
}

TEST(ProgramEnd, ClosingTheWindowReturnsNormallyAfterTheSaveBeingWritten) {
  TempDir dir;
  Program::Parts parts;
  parts.clock = std::make_shared<FakeClock>();
  parts.http = FakeHttpFactory([](const Text&) { return Text(); });
  parts.programDirectory = dir.Path();
  parts.eventBase = EventBaseAddress;
  auto process = std::make_shared<FakeProcessShell>();
  parts.process = process;
  Program program(parts);
  std::vector<int>& exits = process->exits;

  std::atomic<bool> saveDone{false};
  std::thread saver;
  QTimer::singleShot(0, [&] {
    MainWindow* window = program.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    std::shared_ptr<Engine> engine = program.GetEngine();
    // A worker's save is being written while the window closes.
    std::atomic<bool> locked{false};
    saver = std::thread([engine, &saveDone, &locked] {
      std::lock_guard lock(engine->Records().RecordLock());
      locked = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      saveDone = true;
    });
    while (!locked) std::this_thread::yield();
    window->close();
  });
  std::shared_ptr<QtWindowPort> port;
  QTimer::singleShot(0, [&] { port = program.Port(); });
  EXPECT_EQ(program.StartProgram(), 0);
  saver.join();

  EXPECT_TRUE(exits.empty()) << "no worker to wait for: the process is not cut off";
  EXPECT_TRUE(saveDone);
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(port->Detached());
  EXPECT_EQ(program.GetEngine(), nullptr);
}

}  // namespace
}  // namespace pelkora::testing

namespace pelkora::testing {
namespace {

// Measures the texts with the fonts actually in use, so a change of font, style or wording that no
// longer fits a fixed rectangle fails here.
TEST_F(WindowTest, EveryTextFitsItsControl) {
  // The longest statistics line: every counter at 10 digits.
  auto* statistics = Find<FittedLabel>("统计");
  const Text longest =
      JoinTexts(texts::StatsPrefix, "596523", texts::Hours, "59", texts::Minutes, "59",
                texts::Seconds, texts::StatsReads, "2147483647", texts::StatsFailures, "2147483647",
                texts::StatsPictures, "2147483647", texts::StatsNew, "2147483647", texts::StatsEnd);
  port->ShowStatistics(longest);
  EXPECT_EQ(statistics->text(), Q(longest.c_str()));
  // Equal texts mean that nothing was cut off. The label may draw in an adapted font instead,
  // which is why the next check measures with ShownFont and not with the widget's font.
  EXPECT_EQ(statistics->ShownText(), statistics->text());
  EXPECT_LE(QFontMetrics(statistics->ShownFont()).horizontalAdvance(statistics->text()),
            statistics->AvailableWidth());
  EXPECT_LE(statistics->AvailableWidth(), statistics->width());
  // A line of a usual run is drawn in the window's font itself.
  port->ShowStatistics(JoinTexts(texts::StatsPrefix, "0", texts::Hours, "12", texts::Minutes, "5",
                                 texts::Seconds, texts::StatsReads, "3600", texts::StatsFailures,
                                 "3400", texts::StatsPictures, "200", texts::StatsNew, "28",
                                 texts::StatsEnd));
  // A stretch of 100 is the unchanged width of a font, so a usual line is not squeezed.
  EXPECT_EQ(statistics->ShownFont().stretch(), 100);
  EXPECT_EQ(statistics->ShownText(), statistics->text());

  // A two-digit value in the 24-pixel spin boxes.
  for (const char* name : {"编辑框1", "编辑框2"}) {
    auto* box = Find<QSpinBox>(name);
    // 15 is as far as the spinner goes and has two digits, the most that the box takes.
    box->setValue(15);
    QLineEdit* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    const QMargins margins = edit->textMargins();
    // QLineEdit keeps 2 pixels free on either side of its text.
    EXPECT_LE(edit->fontMetrics().horizontalAdvance(QStringLiteral("15")),
              edit->width() - 4 - margins.left() - margins.right())
        << name;
    EXPECT_GE(edit->x() + edit->width(), 0);
    EXPECT_LE(edit->geometry().right(), box->width() - 1);
  }

  // The longest time in its column.
  auto* list = Find<QTreeWidget>("超级列表框1");
  // The list keeps this margin on both sides of a cell's text, so it is added twice to the width
  // of the text below.
  const int textMargin =
      list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
  EXPECT_LE(QFontMetrics(list->font())
                    .horizontalAdvance(QString::fromUtf8("2026年12月31日23时59分59秒")) +
                2 * textMargin,
            list->columnWidth(TimeColumn));

  // Labels and check boxes whole, button captions inside their frames.
  for (const char* name : {"标签1", "标签2", "选择框1", "选择框3", "选择框2"}) {
    // The size hint of a check box includes its indicator and the gap before the text, which
    // measuring the text alone would miss.
    QWidget* widget = Find<QWidget>(name);
    EXPECT_LE(widget->sizeHint().width(), widget->width()) << name;
  }
  for (const char* name : {"按钮1", "按钮3", "按钮2", "按钮4", "按钮5"}) {
    auto* button = Find<QPushButton>(name);
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 2 * margin, button->width())
        << name;
  }
}

TEST_F(WindowTest, StatusTextsAndAddressesTooLongForTheWindowShowWholeAsTooltips) {
  auto* status = Find<FittedLabel>("statusPart0");
  const Text address = JoinTexts(EventBaseAddress, PicturePath,
                                 "?sid=12345678&id=07&t=0123456789abcdef0123456789abcdef");
  port->ShowStatus(JoinTexts(texts::FoundPrefix, "07", texts::FoundNewSuffix, address));
  // The tooltip carries the full text while the label shows a shortened one ending in an ellipsis,
  // so the address can still be read whole.
  EXPECT_EQ(status->toolTip(), status->text());
  EXPECT_NE(status->ShownText(), status->text());
  EXPECT_TRUE(status->ShownText().endsWith(QChar(0x2026)));
  EXPECT_LE(status->AvailableWidth(), window->width());

  port->ShowCell(6, AddressColumn, address);
  auto* list = Find<QTreeWidget>("超级列表框1");
  EXPECT_EQ(list->topLevelItem(6)->toolTip(AddressColumn), Q(address.c_str()));
}

// An address as long as a reply (a record file may hold 28 of them): the
// list shows its beginning, so that a paint lays out no more than that.
TEST_F(WindowTest, AnAddressAsLongAsAReplyShowsItsBeginning) {
  Text address = JoinTexts(EventBaseAddress, PicturePath, "?id=07&t=");
  // Fills the address up to exactly MaxReplyBytes, counting the part already there.
  address.append(MaxReplyBytes - address.size(), 'x');
  port->ShowCell(6, AddressColumn, address);
  QTreeWidgetItem* item = Find<QTreeWidget>("超级列表框1")->topLevelItem(6);
  const QString shown = item->text(AddressColumn);
  // The extra character is the ellipsis. Taking it off below must leave an unchanged beginning of
  // the address.
  EXPECT_EQ(shown.size(), ListCellLength + 1);
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
  EXPECT_TRUE(Q(address.c_str()).startsWith(shown.chopped(1)));
  EXPECT_EQ(item->toolTip(AddressColumn), shown);
  // The other side of the limit: an address of somewhat more than 1000 characters still shows
  // whole and without an ellipsis.
  const Text fits = JoinTexts(EventBaseAddress, PicturePath, "?id=07&t=", Text(1000, 'y'));
  port->ShowCell(6, AddressColumn, fits);
  EXPECT_EQ(item->text(AddressColumn), Q(fits.c_str()));
}

TEST_F(WindowTest, TheFailureCauseShowsAtTheRightEndOfTheVisibleStatusBarUntilCleared) {
  auto* cause = Find<FittedLabel>("failureCause");
  auto* status = Find<FittedLabel>("statusPart0");
  EXPECT_FALSE(cause->isVisible());
  const int fullWidth = status->AvailableWidth();

  std::thread([&] { port->ShowFailureCause(texts::CauseRefused); }).join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return cause->isVisible(); }, DeadlineMs));
  EXPECT_EQ(cause->text(), Q(texts::CauseRefused));
  EXPECT_EQ(cause->toolTip(), Q(texts::CauseRefused));
  EXPECT_EQ(cause->ShownText(), cause->text());
  const QRect inWindow(cause->mapTo(window.get(), QPoint(0, 0)), cause->size());
  EXPECT_TRUE(window->rect().contains(inWindow)) << inWindow.x() << "+" << inWindow.width();
  EXPECT_GE(inWindow.right(), window->width() - 8);
  // The status texts stop short of it.
  EXPECT_LE(status->AvailableWidth() + status->contentsMargins().left(), cause->x());

  std::thread([&] { port->ShowFailureCause(Text()); }).join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !cause->isVisible(); }, DeadlineMs));
  EXPECT_EQ(status->AvailableWidth(), fullWidth);
}

TEST_F(WindowTest, TheTimeColumnSortsByTimeAndTheHeaderShowsTheDirection) {
  // Chosen so that text order and time order differ: as text, 20时 sorts before 9时 and 25秒 before
  // 8秒. By time the third entry is the earliest, then the second, then the first.
  const QString times[] = {QString::fromUtf8("2026年12月13日20时51分25秒"),
                           QString::fromUtf8("2026年12月13日20时51分8秒"),
                           QString::fromUtf8("2026年12月13日9时0分0秒")};
  for (int row = 0; row < 3; ++row) engine->Table().SetCell(row, TimeColumn, ToGbk(times[row]));
  auto* list = Find<QTreeWidget>("超级列表框1");
  QHeaderView* header = list->header();
  auto clickHeader = [&](int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  };
  EXPECT_FALSE(header->isSortIndicatorShown());

  clickHeader(TimeColumn);  // ascending; the rows without a time first
  // The 25 rows without a time take rows 0 to 24, so the three times follow from row 25, earliest
  // first.
  EXPECT_EQ(list->topLevelItem(25)->text(TimeColumn), (times[2]));
  EXPECT_EQ(list->topLevelItem(26)->text(TimeColumn), (times[1]));
  EXPECT_EQ(list->topLevelItem(27)->text(TimeColumn), (times[0]));
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorSection(), TimeColumn);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

  clickHeader(TimeColumn);  // descending
  EXPECT_EQ(list->topLevelItem(0)->text(TimeColumn), (times[0]));
  EXPECT_EQ(list->topLevelItem(1)->text(TimeColumn), (times[1]));
  EXPECT_EQ(list->topLevelItem(2)->text(TimeColumn), (times[2]));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

  // A refused click leaves the indicator where the order is.
  engine->Sort().SortAllowed = false;
  // A refused click must not move the arrow either, or the header would claim an order that the
  // rows do not have.
  clickHeader(0);
  EXPECT_EQ(header->sortIndicatorSection(), TimeColumn);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  engine->Sort().SortAllowed = true;
  clickHeader(0);
  EXPECT_EQ(header->sortIndicatorSection(), 0);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

// The sort arrow beside or above a header's text, never over it, in the
// style of the platform: the style's box of the text line (where any text
// of the header's font may be drawn) and its box of the arrow lie apart, and
// the header is drawn so: the pixels the text changes (the header drawn
// with and without it) lie in the text's box, those the arrow changes
// (drawn with and without it) outside it. In every column.
TEST_F(WindowTest, TheSortArrowStaysOffTheHeadersText) {
  auto* list = Find<QTreeWidget>("超级列表框1");
  QHeaderView* header = list->header();
  QStyle* style = header->style();
  QTreeWidgetItem* labels = list->headerItem();
  auto grab = [&] { return header->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  const qreal scale = header->grab().devicePixelRatio();
  // Where two pictures of the header differ, in the header's coordinates.
  auto changed = [scale](const QImage& a, const QImage& b) {
    QRect where;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        if (a.pixel(x, y) != b.pixel(x, y)) where |= QRect(x, y, 1, 1);
      }
    }
    return QRectF(where.x() / scale, where.y() / scale, where.width() / scale,
                  where.height() / scale);
  };
  auto show = [](const QRectF& r) {
    return QString::asprintf("%g,%g %gx%g", r.x(), r.y(), r.width(), r.height()).toStdString();
  };
  for (int column = 0; column < ResultTable::ColumnTotal; ++column) {
    SCOPED_TRACE(::testing::Message() << "column " << column << ", " << qPrintable(style->name()));
    QStyleOptionHeaderV2 option;
    option.initFrom(header);
    option.state |= QStyle::State_Horizontal | QStyle::State_Raised;
    option.orientation = Qt::Horizontal;
    option.rect = QRect(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                        header->height());
    option.section = column;
    option.text = labels->text(column);
    option.textAlignment = header->defaultAlignment();
    option.sortIndicator = QStyleOptionHeader::SortUp;
    const QRect arrow = style->subElementRect(QStyle::SE_HeaderArrow, &option, header);
    const QRect label = style->subElementRect(QStyle::SE_HeaderLabel, &option, header);
    const QRect text =
        style->itemTextRect(option.fontMetrics, label, option.textAlignment, true, option.text);
    EXPECT_FALSE(text.intersects(arrow)) << "text " << show(text) << ", arrow " << show(arrow);

    header->setSortIndicatorShown(false);
    const QImage plain = grab();
    labels->setText(column, QString());
    const QImage blank = grab();
    labels->setText(column, option.text);
    header->setSortIndicator(column, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    const QImage sorted = grab();
    const QRectF textPixels = changed(plain, blank);
    const QRectF arrowPixels = changed(plain, sorted);
    EXPECT_FALSE(textPixels.isEmpty());
    EXPECT_FALSE(arrowPixels.isEmpty());
    // (Anti-aliasing may reach a pixel past the text's box.)
    EXPECT_TRUE(QRectF(text).adjusted(-1, -1, 1, 1).contains(textPixels))
        << "text " << show(text) << ", drawn at " << show(textPixels);
    EXPECT_FALSE(QRectF(text).intersects(arrowPixels))
        << "text " << show(text) << ", arrow drawn at " << show(arrowPixels);
  }
}

TEST_F(WindowTest, TheTrayMenuShowsTheWindowAndClosesLikeTheExitButton) {
  QMenu* menu = window->TrayMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(window->TrayIcon()->contextMenu(), menu);
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), Q(texts::TrayShowWindow));
  EXPECT_EQ(actions[1]->text(), Q(texts::CloseButton));

  window->showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, DeadlineMs));
  actions[0]->trigger();
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isMinimized());

  // The record file is saved first, as by 按钮4.
  actions[1]->trigger();
  EXPECT_EQ(endedWith, std::vector<int>{0});
  EXPECT_TRUE(QFile::exists(FromGbk(engine->Records().RecordPath())));
}

TEST_F(WindowTest, QtsOwnDialogsSpeakChinese) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Pelkora"), QStringLiteral("?"),
                  QMessageBox::Yes | QMessageBox::No);
  // Only the beginning is compared, as a translated caption may be followed by a shortcut letter.
  EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith(QString::fromUtf8("是")))
      << box.button(QMessageBox::Yes)->text().toStdString();
  EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith(QString::fromUtf8("否")));

  // The file dialog: Chinese buttons, each filter shown once.
  QFileDialog* dialog = window->FileDialog();
  // The system's own dialog has no Qt child widgets to look up, so Qt's version is forced before
  // the dialog opens.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  // open returns at once, whereas exec would block here until somebody closed the dialog.
  dialog->open();
  auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  ASSERT_EQ(types->count(), 2);
  EXPECT_EQ(types->itemText(0), Q(texts::Mp3FilterName));
  EXPECT_EQ(types->itemText(1), Q(texts::AllFilesName));
  auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  EXPECT_TRUE(
      buttons->button(QDialogButtonBox::Cancel)->text().startsWith(QString::fromUtf8("取消")));
  // Closes the dialog again, so that it is not left open when the window is taken down.
  dialog->reject();
}

}  // namespace
}  // namespace pelkora::testing
