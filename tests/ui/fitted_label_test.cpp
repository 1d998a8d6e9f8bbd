// A fitted label given a new text repaints only what changed, and what it
// then shows is exactly what a label painted afresh with that text shows.
#include "ui/fitted_label.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <memory>

namespace pelkora::testing {
namespace {

// Remembers the parts it was asked to paint.
class RecordingLabel : public FittedLabel {
 public:
  using FittedLabel::FittedLabel;
  QRegion painted;

 protected:
  void paintEvent(QPaintEvent* event) override {
    painted += event->region();
    FittedLabel::paintEvent(event);
  }
};

// A label alone in a window of its own, shown and painted once.
struct ShownLabel {
  explicit ShownLabel(const QString& text, bool paintsBackground = false) {
    window.resize(480, 30);
    label = new RecordingLabel(text, &window);
    label->SetPaintsBackground(paintsBackground);
    label->setGeometry(0, 0, 480, 30);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    Settle();
    label->painted = QRegion();
  }
  void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // The label's pixels as the window's backing store holds them.
  QImage Pixels() {
    Settle();
    return window.screen()->grabWindow(window.winId()).toImage().copy(label->geometry());
  }
  int PaintedArea() const {
    int area = 0;
    for (const QRect& rect : label->painted) area += rect.width() * rect.height();
    return area;
  }

  QWidget window;
  RecordingLabel* label = nullptr;
};

QString Line(int reads, int pictures) {
  return QString::fromUtf8("统计：已运行0时12分5秒，读取%1次，失败0次，图片%2张")
      .arg(reads)
      .arg(pictures);
}

TEST(FittedLabelTest, ANewCountRepaintsItsDigitsNotTheLine) {
  ShownLabel shown(Line(1000, 2000));
  ASSERT_EQ(shown.label->ShownText(), shown.label->text());

  shown.label->ShowText(Line(1001, 2001));
  shown.Settle();
  EXPECT_EQ(shown.label->text(), Line(1001, 2001));
  EXPECT_FALSE(shown.label->painted.isEmpty());
  // Two digits and their margins, not the line of about thirty characters.
  EXPECT_LT(shown.PaintedArea() * 4, shown.label->width() * shown.label->height());

  // The same text again paints nothing.
  shown.label->painted = QRegion();
  shown.label->ShowText(Line(1001, 2001));
  shown.Settle();
  EXPECT_TRUE(shown.label->painted.isEmpty());
}

TEST(FittedLabelTest, AfterAnyChangeTheLabelShowsWhatAFreshPaintShows) {
  ShownLabel fresh{QString()};
  if (fresh.Pixels().isNull()) GTEST_SKIP() << "this platform cannot read back a window";

  const QString tooLong = QString::fromUtf8("很长的状态").repeated(20);
  const QString rightToLeft = QString::fromUtf8("נמצאו 12 תמונות");
  // Each step from the text before it: a digit, a count that grows and one
  // that shrinks, another text, one that does not fit, one drawn right to
  // left, and back.
  const QString steps[] = {Line(999, 5),        Line(1000, 5),  Line(1000, 6), Line(99, 6),
                           QStringLiteral("x"), Line(7, 7),     tooLong,       rightToLeft,
                           Line(8, 7),          Line(8, 8),     QString(),     Line(9, 10000),
                           Line(10, 10001),     Line(11, 10002)};
  // The label changed step by step paints its own background; the fresh
  // one leaves that to the window.
  ShownLabel changed(Line(998, 5), /*paintsBackground=*/true);
  for (const QString& text : steps) {
    changed.label->ShowText(text);
    fresh.label->setText(text);
    EXPECT_EQ(changed.Pixels(), fresh.Pixels()) << text.toStdString();
  }
}

}  // namespace
}  // namespace pelkora::testing
