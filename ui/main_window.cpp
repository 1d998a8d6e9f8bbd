#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleOptionComplex>
#include <QStyleOptionHeaderV2>
#include <QTreeWidget>
#include <cstring>

#ifdef PELKORA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif

#include "core/datetime.h"
#include "core/texts.h"
#include "ui/fitted_label.h"
#include "ui/gbk.h"
#include "ui/gui_output.h"
#include "ui/ico_icon.h"

namespace pelkora {

namespace {

// Tray event kinds. Only kind 2 restores the window.
constexpr int KindUnknown = 0;
constexpr int KindContext = 1;
constexpr int KindDoubleClick = 2;
constexpr int KindTrigger = 3;
constexpr int KindMiddleClick = 4;

// Whether the tray reports double-clicks. The StatusNotifierItem tray (used
// by Qt whenever a StatusNotifierWatcher runs on the session bus) reports
// only activations, as Trigger.
bool DetectTrayDoubleClicks() {
#ifdef PELKORA_HAVE_DBUS
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return true;
  return !bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
#else
  return true;
#endif
}

// The layout: every control's name (its objectName) and place in the
// client area, in pixels.
struct ControlPlace {
  const char* name;
  int left, top, width, height;
};
constexpr ControlPlace Layout[] = {
    {"超级列表框1", 8, 8, 560, 264},  //
    {"标签1", 16, 280, 64, 24},      {"编辑框1", 88, 280, 24, 20},  {"标签2", 16, 304, 72, 24},
    {"编辑框2", 88, 304, 24, 20},    {"按钮1", 153, 288, 87, 32},   {"按钮3", 256, 288, 88, 32},
    {"按钮2", 360, 288, 88, 32},     {"按钮4", 464, 288, 80, 32},   {"选择框1", 16, 328, 72, 24},
    {"选择框3", 96, 328, 72, 24},    {"选择框2", 176, 328, 72, 24}, {"按钮5", 256, 328, 72, 24},
    {"声音文件", 344, 328, 208, 24}, {"统计", 16, 360, 544, 16},
};

// Names `widget` and puts it at its place in the layout.
template <class Widget>
Widget* Place(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromUtf8(name));
  for (const ControlPlace& place : Layout) {
    if (std::strcmp(place.name, name) == 0) {
      widget->setGeometry(place.left, place.top, place.width, place.height);
    }
  }
  return widget;
}

// The spin boxes are only 24 pixels wide: a narrow spinner and a thin frame
// leave room for two digits. Everything else is drawn by the application's
// style.
class NarrowSpinnerStyle : public QProxyStyle {
 public:
  static constexpr int SpinnerWidth = 6;
  static constexpr int Frame = 1;

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override {
    if (control != CC_SpinBox) return QProxyStyle::subControlRect(control, option, part, widget);
    const QRect r = option->rect;
    const int spinnerLeft = r.right() - Frame - SpinnerWidth + 1;
    const int half = (r.height() - 2 * Frame) / 2;
    switch (part) {
      case SC_SpinBoxUp:
        return QRect(spinnerLeft, r.top() + Frame, SpinnerWidth, half);
      case SC_SpinBoxDown:
        return QRect(spinnerLeft, r.top() + Frame + half, SpinnerWidth,
                     r.height() - 2 * Frame - half);
      case SC_SpinBoxEditField:
        return QRect(r.left() + Frame, r.top() + Frame, spinnerLeft - r.left() - Frame,
                     r.height() - 2 * Frame);
      case SC_SpinBoxFrame:
        return r;
      default:
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
  }
};

// The list's header under a style that draws the sort arrow above the
// text, in the middle of the section, as the Windows styles do: in a header
// only as tall as its text the arrow would cover the top of a narrow
// column's text (编号's). There the header is made taller by the arrow's
// height and the text drawn below the arrow. A style that puts the arrow
// beside the text is left as it is.
class HeaderArrowStyle : public QProxyStyle {
 public:
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_HeaderSection) {
      result.rheight() += ArrowSpace(option, QRect(QPoint(0, 0), result), widget);
    }
    return result;
  }

  QRect subElementRect(SubElement element, const QStyleOption* option,
                       const QWidget* widget) const override {
    QRect rect = QProxyStyle::subElementRect(element, option, widget);
    if (element == SE_HeaderLabel) {
      rect.setTop(rect.top() + ArrowSpace(option, option->rect, widget));
    }
    return rect;
  }

  // The style's own header places its label by its own rectangle: here the
  // header is drawn part by part, the label where subElementRect says.
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
    if (element != CE_Header || header == nullptr ||
        ArrowSpace(option, option->rect, widget) == 0) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    painter->save();
    painter->setClipRect(option->rect);
    QProxyStyle::drawControl(CE_HeaderSection, option, painter, widget);
    QStyleOptionHeaderV2 part;  // with the label's elide mode, where it has one
    if (const auto* v2 = qstyleoption_cast<const QStyleOptionHeaderV2*>(option)) {
      part = *v2;
    } else {
      static_cast<QStyleOptionHeader&>(part) = *header;
    }
    part.rect = subElementRect(SE_HeaderLabel, option, widget);
    if (part.rect.isValid()) QProxyStyle::drawControl(CE_HeaderLabel, &part, painter, widget);
    if (header->sortIndicator != QStyleOptionHeader::None) {
      part.rect = QProxyStyle::subElementRect(SE_HeaderArrow, option, widget);
      QProxyStyle::drawPrimitive(PE_IndicatorHeaderArrow, &part, painter, widget);
    }
    painter->restore();
  }

 private:
  // The arrow's height where the style draws a sorted section's arrow
  // above its label (within the label's width, in its upper half), in a
  // horizontal header section at `rect`; else 0.
  int ArrowSpace(const QStyleOption* option, const QRect& rect, const QWidget* widget) const {
    const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
    if (header == nullptr || header->orientation != Qt::Horizontal) return 0;
    QStyleOptionHeader sorted = *header;
    sorted.rect = rect;
    sorted.sortIndicator = QStyleOptionHeader::SortUp;
    const QRect arrow = QProxyStyle::subElementRect(SE_HeaderArrow, &sorted, widget);
    const QRect label = QProxyStyle::subElementRect(SE_HeaderLabel, &sorted, widget);
    const bool above = arrow.left() >= label.left() && arrow.right() <= label.right() &&
                       arrow.center().y() < label.center().y();
    return above ? arrow.height() : 0;
  }
};

// A settings box: it takes any value of the two digits it shows typed into
// it, while its spinner steps within 0 to 15, the values its tooltip speaks
// of (from 15 up it does nothing; from above 15 down it steps down).
class SettingBox : public QSpinBox {
 public:
  static constexpr int TypedMaximum = 99;
  static constexpr int StepMaximum = 15;

  explicit SettingBox(QWidget* parent) : QSpinBox(parent) { setRange(0, TypedMaximum); }

  void stepBy(int steps) override {
    const int from = value();
    const int to = from + steps;
    setValue(steps > 0 ? std::min(to, std::max(from, StepMaximum)) : to);
  }

 protected:
  StepEnabled stepEnabled() const override {
    StepEnabled enabled = QSpinBox::stepEnabled();
    if (value() >= StepMaximum) enabled &= ~StepUpEnabled;
    return enabled;
  }
};

QSpinBox* NewSpinBox(QWidget* parent, const char* value, QStyle* style) {
  auto* box = new SettingBox(parent);
  box->setStyle(style);
  box->setValue(TextToInt32(value));
  box->setAlignment(Qt::AlignCenter);
  box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  box->setFocusPolicy(Qt::StrongFocus);
  return box;
}

QLabel* NewLabel(QWidget* parent, const char* text) {
  auto* label = new QLabel(FromGbk(text), parent);
  label->setTextFormat(Qt::PlainText);
  label->setFocusPolicy(Qt::NoFocus);
  label->setWordWrap(false);
  return label;
}

QPushButton* NewButton(QWidget* parent, const char* caption) {
  auto* button = new QPushButton(FromGbk(caption), parent);
  // Enter on a focused button clicks it, as on a dialog.
  button->setAutoDefault(true);
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

QCheckBox* NewCheckBox(QWidget* parent, const char* caption) {
  auto* box = new QCheckBox(FromGbk(caption), parent);
  box->setChecked(false);
  box->setFocusPolicy(Qt::StrongFocus);
  return box;
}

QString NameFilter(const char* name, const char* pattern) {
  // "*.*" means every file, also those without a dot in their name.
  QString patterns = FromGbk(pattern);
  if (patterns == QLatin1String("*.*")) patterns = QStringLiteral("*");
  return FromGbk(name) + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

}  // namespace

QIcon ProgramIcon() {
  const QString path = QStringLiteral(":/pelkora.ico");
  QFile file(path);
  const QIcon icon = file.open(QIODevice::ReadOnly) ? IconFromIco(file.readAll()) : QIcon();
  return icon.isNull() ? QIcon(path) : icon;
}

// The window's font family (see WindowFont).
#ifdef Q_OS_WIN
constexpr char WindowFontFamily[] = "Microsoft YaHei";
#else
constexpr char WindowFontFamily[] = "WenQuanYi Micro Hei";
#endif

QFont WindowFont() {
  QFont font(QString::fromLatin1(WindowFontFamily));
  font.setPixelSize(11);
  return font;
}

QFont ListFont() {
  QFont font = WindowFont();
  font.setPixelSize(10);
  return font;
}

MainWindow::MainWindow(std::shared_ptr<Engine> engine, std::shared_ptr<QtWindowPort> port,
                       std::shared_ptr<Clock> clock, std::shared_ptr<WindowShell> shell,
                       QWidget* parent)
    : QMainWindow(parent),
      engine_(std::move(engine)),
      port_(std::move(port)),
      clock_(std::move(clock)),
      shell_(shell ? std::move(shell) : SystemWindowShell()) {
  setObjectName(QStringLiteral("MainWindow"));
  setFont(WindowFont());
  setWindowTitle(FromGbk(JoinTexts(texts::TitlePrefix, SiteAddress)));

  BuildControls();

  GuiOutput::Targets output;
  output.status = statusPart0_;
  output.runButton = runButton_;
  output.statistics = statistics_;
  output.list = list_;
  output.showFailureCause = [this](const QString& cause) { ShowFailureCause(cause); };
  output.runActive = [&state = engine_->State()] { return state.Get() == RunState::Running; };
  SettingsMirror::Controls settings;
  settings.threadCount = threadCount_;
  settings.delay = delay_;
  settings.messageOnNew = messageCheck_;
  settings.soundOnNew = soundCheck_;
  settings.openOnNew = openCheck_;
  settings.soundFile = soundFile_;
  settings.list = list_;
  port_->Attach(this, output, settings);

  BindEvents();
  move(50, 50);
}

MainWindow::~MainWindow() {
  // Workers may still run: from now on nothing they do reaches a control.
  port_->Detach();
  RemoveTrayIcon();
}

void MainWindow::BuildControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  setCentralWidget(client);

  BuildList(client);
  BuildSettings(client);
  BuildButtons(client);
  BuildStatusBar();

  // Tab stops in the order of the layout.
  QWidget* order[] = {list_,       threadCount_, delay_,       runButton_,
                      viewButton_, saveButton_,  closeButton_, messageCheck_,
                      openCheck_,  soundCheck_,  soundButton_, soundFile_};
  for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  list_->setFocus();

  // The layout does not follow a change of size, so there is none.
  setFixedSize(ClientWidth, ClientHeight);
}

void MainWindow::BuildList(QWidget* client) {
  list_ = Place(new QTreeWidget(client), "超级列表框1");
  list_->setFont(ListFont());
  list_->setAccessibleName(FromGbk(texts::ListName));
  list_->setTextElideMode(Qt::ElideRight);
  list_->setColumnCount(ResultTable::ColumnTotal);
  list_->setHeaderLabels(
      {FromGbk(texts::NumberHeader), FromGbk(texts::AddressHeader), FromGbk(texts::TimeHeader)});
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setAllColumnsShowFocus(true);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSortingEnabled(false);
  list_->setFocusPolicy(Qt::StrongFocus);
  QHeaderView* header = list_->header();
  header->setSectionsClickable(true);
  header->setSectionsMovable(false);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setSortIndicatorShown(false);
  auto* headerStyle = new HeaderArrowStyle;
  headerStyle->setParent(this);
  header->setStyle(headerStyle);
  list_->setColumnWidth(0, 40);
  list_->setColumnWidth(1, 350);
  list_->setColumnWidth(2, 150);
  const ResultTable& table = engine_->Table();
  for (int row = 0; row < table.RowCount(); ++row) {
    auto* item = new QTreeWidgetItem(list_);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    for (int column = 0; column < ResultTable::ColumnTotal; ++column) {
      item->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
      item->setText(column, ListCellText(table.GetCell(row, column)));
    }
  }
}

void MainWindow::BuildSettings(QWidget* client) {
  auto* spinnerStyle = new NarrowSpinnerStyle;
  spinnerStyle->setParent(this);
  threadsLabel_ = Place(NewLabel(client, texts::ThreadsLabel), "标签1");
  threadCount_ = Place(NewSpinBox(client, texts::ThreadsDefault, spinnerStyle), "编辑框1");
  delayLabel_ = Place(NewLabel(client, texts::DelayLabel), "标签2");
  delay_ = Place(NewSpinBox(client, texts::DelayDefault, spinnerStyle), "编辑框2");
  // Each label names its box, also to assistive technology.
  threadsLabel_->setBuddy(threadCount_);
  delayLabel_->setBuddy(delay_);

  messageCheck_ = Place(NewCheckBox(client, texts::MessageCheck), "选择框1");
  openCheck_ = Place(NewCheckBox(client, texts::OpenCheck), "选择框3");
  soundCheck_ = Place(NewCheckBox(client, texts::SoundCheck), "选择框2");
  soundFile_ = Place(new QLineEdit(FromGbk(texts::DefaultSoundFile), client), "声音文件");
  soundFile_->setReadOnly(true);
  // Named by the button beside it, which fills it.
  soundFile_->setAccessibleName(FromGbk(texts::SoundButton));
  soundFile_->setEnabled(false);
  soundFile_->setFocusPolicy(Qt::StrongFocus);

  // The statistics line narrows its font when its figures grow long, so
  // that the last one, the new pieces, always shows.
  statistics_ = Place(new FittedLabel(QString(), client), "统计");
  statistics_->setFocusPolicy(Qt::NoFocus);
  statistics_->SetMinimumStretch(70);
}

void MainWindow::BuildButtons(QWidget* client) {
  runButton_ = Place(NewButton(client, texts::CaptionIdle), "按钮1");
  runButton_->setDefault(true);
  viewButton_ = Place(NewButton(client, texts::ViewButton), "按钮3");
  saveButton_ = Place(NewButton(client, texts::SaveButton), "按钮2");
  closeButton_ = Place(NewButton(client, texts::CloseButton), "按钮4");
  soundButton_ = Place(NewButton(client, texts::SoundButton), "按钮5");
  soundButton_->setEnabled(false);
}

QFileDialog* MainWindow::FileDialog() {
  if (fileDialog_ == nullptr) BuildFileDialog();
  return fileDialog_;
}

void MainWindow::BuildFileDialog() {
  // The open-file dialog is never part of the window's face; it keeps its
  // settings between uses and shows only through PickSoundFile. It is made
  // at its first use: making it costs a good part of the start-up.
  fileDialog_ = new QFileDialog(this);
  fileDialog_->setObjectName(QString::fromUtf8("通用对话框1"));
  fileDialog_->setFileMode(QFileDialog::ExistingFile);
  fileDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  fileDialog_->setNameFilters({NameFilter(texts::Mp3FilterName, texts::Mp3FilterPattern),
                               NameFilter(texts::AllFilesName, texts::AllFilesPattern)});
  fileDialog_->selectNameFilter(fileDialog_->nameFilters().first());
  // The filter names carry their patterns already: "Mp3文件（*.mp3）".
  fileDialog_->setOption(QFileDialog::HideNameFilterDetails, true);
  // The program's directory, or where an installed program keeps canyon.mp3.
  const Text directory = port_->SoundDirectory();
  fileDialog_->setDirectory(FromGbk(directory));
  fileDialog_->selectFile(FromGbk(JoinTexts(directory, PathSeparator, texts::DefaultSoundFile)));
  fileDialog_->hide();
}

void MainWindow::BuildStatusBar() {
  // 状态条1: two parts at fixed places. Part 0 is wider than the window, so
  // a long status text is cut at the window's edge, and part 1 lies beyond
  // it. The parts are placed by hand, outside the bar's own layout, so that
  // their widths do not stretch the window.
  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QString::fromUtf8("状态条1"));
  statusBar_->setSizeGripEnabled(false);
  statusBar_->setFixedHeight(20);
  statusBar_->setFocusPolicy(Qt::NoFocus);
  setStatusBar(statusBar_);
  statusPart0_ = new FittedLabel(QString(), statusBar_);
  statusPart0_->setFocusPolicy(Qt::NoFocus);
  statusPart0_->setObjectName(QStringLiteral("statusPart0"));
  statusPart0_->setGeometry(0, 0, StatusPart0Width, 20);
  statusPart0_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  statusPart0_->setContentsMargins(4, 0, 0, 0);
  statusPart0_->SetVisibleWidth(ClientWidth);
  statusPart1_ = NewLabel(statusBar_, texts::StatusPart1);
  statusPart1_->setObjectName(QStringLiteral("statusPart1"));
  statusPart1_->setGeometry(StatusPart0Width, 0, statusPart1_->sizeHint().width(), 20);

  // Why the last poll failed, at the right end of the bar's visible part
  // (part 1 lies beyond the window's edge).
  failureCause_ = new FittedLabel(QString(), statusBar_);
  failureCause_->setObjectName(QStringLiteral("failureCause"));
  failureCause_->setFocusPolicy(Qt::NoFocus);
  failureCause_->setAlignment(Qt::AlignCenter);
  // The frame keeps its own margins; the text is centred within it.
  failureCause_->setFrameShape(QFrame::StyledPanel);
  failureCause_->hide();
}

void MainWindow::ShowFailureCause(const QString& cause) {
  constexpr int MaxWidth = ClientWidth / 2;
  // Most flushes bring the cause already shown: nothing to lay out again.
  if (shownFailureCause_ == cause) return;
  shownFailureCause_ = cause;
  failureCause_->setText(cause);
  failureCause_->setToolTip(cause);
  if (cause.isEmpty()) {
    failureCause_->hide();
    statusPart0_->SetVisibleWidth(ClientWidth);
    return;
  }
  constexpr int Padding = 6;  // on either side of the text, inside the frame
  const int textWidth = failureCause_->fontMetrics().horizontalAdvance(cause);
  const int width = std::min(MaxWidth, textWidth + 2 * (failureCause_->frameWidth() + Padding));
  failureCause_->setGeometry(ClientWidth - width - 2, 1, width, 18);
  failureCause_->show();
  failureCause_->raise();
  // The status texts stop short of the indicator.
  statusPart0_->SetVisibleWidth(ClientWidth - width - 6);
}

void MainWindow::BindEvents() {
  // A sort handles window events while it works; a command that would start
  // a run, save, close or end the program waits until the sort is done.
  SortState& sort = engine_->Sort();
  connect(runButton_, &QPushButton::clicked, this, [this, &sort] {
    sort.RunWhenNotSorting([this] {
      engine_->Runs().OnRunButton();
      // A start puts the rows back into number order.
      if (engine_->State().Get() == RunState::Running) ShowSortIndicator(0, true);
    });
  });
  connect(saveButton_, &QPushButton::clicked, this, [this, &sort] {
    sort.RunWhenNotSorting([this] { engine_->Records().SaveRecordsWithStatus(); });
  });
  connect(viewButton_, &QPushButton::clicked, this, [this] { engine_->Records().ViewRecords(); });
  connect(closeButton_, &QPushButton::clicked, this, [this] { RequestExit(); });
  connect(soundButton_, &QPushButton::clicked, this, [this] { PickSoundFile(); });
  connect(soundCheck_, &QCheckBox::clicked, this, [this] { SyncSoundControls(); });
  connect(list_->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { OnHeaderClicked(column); });
  // A double-click anywhere in the list, on a row or not.
  list_->viewport()->installEventFilter(this);
}

void MainWindow::OnHeaderClicked(int column) {
  QHeaderView* header = list_->header();
  if (!engine_->Interactions().SortOnHeaderClick(column)) {
    // Qt moves the indicator on every click: put it back where the list's
    // order is.
    header->setSortIndicator(shownSortColumn_, shownSortOrder_);
    header->setSortIndicatorShown(shownSortColumn_ >= 0);
    return;
  }
  // The flag now holds the direction of the next sort: this one went the
  // other way.
  ShowSortIndicator(column, !engine_->Sort().SortDirections[column]);
}

void MainWindow::ShowSortIndicator(int column, bool ascending) {
  shownSortColumn_ = column;
  shownSortOrder_ = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
  list_->header()->setSortIndicator(shownSortColumn_, shownSortOrder_);
  list_->header()->setSortIndicatorShown(true);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    engine_->Interactions().OpenSelectedPiece();
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Enter clicks the default button 按钮1 unless a button has the focus
  // (which then clicks itself and does not pass the key on).
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    if (runButton_->isEnabled()) runButton_->click();
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

// ------------------------------------------------------------- set-up

void MainWindow::SetupMainWindow() {
  AttachTooltips();
  ShowCountdownTitle();

  tray_ = new QSystemTrayIcon(ProgramIcon(), this);
  tray_->setObjectName(QStringLiteral("TrayIcon"));
  tray_->setToolTip(windowTitle());
  connect(tray_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // Asked of the session bus at the first click, not before the
            // window shows: the question blocks.
            if (!trayReportsDoubleClicks_) trayReportsDoubleClicks_ = DetectTrayDoubleClicks();
            RestoreFromTray(TrayEventKind(reason, *trayReportsDoubleClicks_));
          });
  BuildTrayMenu();
  tray_->setContextMenu(trayMenu_);
  tray_->show();

  SortState& sort = engine_->Sort();
  for (bool& ascending : sort.SortDirections) ascending = true;
  sort.SortAllowed = true;
  engine_->Records().LoadRecords();
}

void MainWindow::AttachTooltips() {
  const std::pair<QWidget*, const char*> tooltips[] = {
      {threadCount_, texts::TooltipThreads},  {delay_, texts::TooltipDelay},
      {messageCheck_, texts::TooltipMessage}, {soundCheck_, texts::TooltipSound},
      {openCheck_, texts::TooltipOpen},       {runButton_, texts::TooltipStart},
      {saveButton_, texts::TooltipSave},      {viewButton_, texts::TooltipView},
      {closeButton_, texts::TooltipClose},    {soundButton_, texts::TooltipSoundButton},
      {soundFile_, texts::TooltipSoundFile},  {statistics_, texts::TooltipStatistics},
  };
  for (const auto& [control, text] : tooltips) control->setToolTip(FromGbk(text));
}

void MainWindow::ShowCountdownTitle() {
  const DateTime end = TextToDateTime(EventEnd);
  const DateTime now = clock_->Now();
  const int32_t days = TruncateToInt32(DaysBetween(end, now));
  const Text title = days < 0 ? JoinTexts(texts::TitleEnded, SiteAddress)
                              : JoinTexts(texts::TitleDaysLeft, NumberToText(days),
                                          texts::TitleDaysSuffix, SiteAddress);
  setWindowTitle(FromGbk(title));
}

// -------------------------------------------------------------- tray

int MainWindow::TrayEventKind(QSystemTrayIcon::ActivationReason reason,
                              bool trayReportsDoubleClicks) {
  switch (reason) {
    case QSystemTrayIcon::DoubleClick:
      return KindDoubleClick;
    case QSystemTrayIcon::Trigger:
      return trayReportsDoubleClicks ? KindTrigger : KindDoubleClick;
    case QSystemTrayIcon::Context:
      return KindContext;
    case QSystemTrayIcon::MiddleClick:
      return KindMiddleClick;
    default:
      return KindUnknown;
  }
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) QueueHideWhenMinimised();
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  QueueHideWhenMinimised();
}

void MainWindow::QueueHideWhenMinimised() {
  // Hiding from inside the state change itself upsets some window
  // managers: the check runs right after it.
  if (hideQueued_) return;
  hideQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        hideQueued_ = false;
        HideWhenMinimised();
      },
      Qt::QueuedConnection);
}

void MainWindow::HideWhenMinimised() {
  if (!isMinimized()) return;
  // Without a notification area the hidden window could not be reached
  // again: it then stays minimised on the taskbar.
  if (!shell_->TrayAvailable()) return;
  hide();
}

void MainWindow::RestoreFromTray(int kind) {
  if (kind != KindDoubleClick) return;
  // Always-on-top set and cleared again: in front of every window once.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  show();
  showNormal();
  raise();
  activateWindow();
}

void MainWindow::BuildTrayMenu() {
  trayMenu_ = new QMenu(this);
  trayMenu_->setObjectName(QStringLiteral("trayMenu"));
  QAction* showWindow = trayMenu_->addAction(FromGbk(texts::TrayShowWindow));
  showWindow->setObjectName(QStringLiteral("trayShowWindow"));
  connect(showWindow, &QAction::triggered, this, [this] { RestoreFromTray(KindDoubleClick); });
  QAction* close = trayMenu_->addAction(FromGbk(texts::CloseButton));
  close->setObjectName(QStringLiteral("trayClose"));
  connect(close, &QAction::triggered, this, [this] { RequestExit(); });
}

void MainWindow::RemoveTrayIcon() {
  if (tray_ != nullptr) tray_->hide();
}

// ------------------------------------------------------- sound file

void MainWindow::SyncSoundControls() {
  const bool ticked = soundCheck_->isChecked();
  soundButton_->setEnabled(ticked);
  soundFile_->setEnabled(ticked);
}

void MainWindow::PickSoundFile() {
  const std::optional<QString> chosen = shell_->PickSoundFile(*FileDialog());
  if (chosen) soundFile_->setText(*chosen);
}

// ------------------------------------------------------------- ending

void MainWindow::RequestExit() {
  engine_->Sort().RunWhenNotSorting([this] { ExitProgram(); });
}

void MainWindow::ExitProgram() {
  // The button promises that the addresses are saved before the program
  // closes: it passes through the same save and question as closing the
  // window, then ends the program at once, whatever the workers are doing.
  if (!engine_->Records().ConfirmClose()) return;
  emit exitRequested(0);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (engine_->Sort().Sorting()) {
    // Half the list is rewritten: ask again once the sort is done.
    event->ignore();
    if (!closeQueued_) {
      closeQueued_ = true;
      engine_->Sort().RunWhenNotSorting([this] {
        closeQueued_ = false;
        close();
      });
    }
    return;
  }
  if (!engine_->Records().ConfirmClose()) {
    event->ignore();
    return;
  }
  event->accept();
  emit closed();
}

}  // namespace pelkora
