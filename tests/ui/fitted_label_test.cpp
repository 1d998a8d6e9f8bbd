// A fitted label draws its font narrower, down to its least stretch, and
// then cuts its text at the right, so that the text fits the part of it the
// window shows; after any change it shows exactly what the style draws for
// the text and the font it shows.
#include "ui/fitted_label.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <functional>

namespace pelkora::testing {
namespace {

// Far beyond what a busy machine takes to paint.
constexpr int DeadlineMs = 20000;

const QChar Ellipsis(0x2026);

QString Line(int reads, int pictures) {
  return QString::fromUtf8("统计：已运行0时12分5秒，读取%1次，失败0次，图片%2张")
      .arg(reads)
      .arg(pictures);
}

// How wide `text` is in `font` drawn at `stretch`.
int Advance(const QString& text, QFont font, int stretch) {
  font.setStretch(stretch);
  return QFontMetrics(font).horizontalAdvance(text);
}

TEST(FittedLabelTest, FitsByDrawingNarrowerDownToTheLeastStretchThenByCuttingAtTheRight) {
  enum Shown { Whole, Cut };
  const struct {
    const char* what;
    QString text;
    int widthOfStretch;  // the width the label gives: the text's own at this stretch,
    int percent;         // times this percent
    int minimumStretch;
    Shown shown;
    int stretch;  // the shown font's; 0: narrower than 100, not below the least
  } cases[] = {
      {"fits at full width", Line(3600, 200), 100, 100, 70, Whole, 100},
      {"a little too wide", Line(3600, 200), 100, 97, 70, Whole, 0},
      {"fits at a least stretch between the steps", Line(3600, 200), 92, 100, 92, Whole, 92},
      {"far too wide", Line(3600, 200), 100, 40, 70, Cut, 70},
      {"too wide for a label never narrower", Line(3600, 200), 100, 97, 100, Cut, 100},
      {"empty, with no room", QString(), 100, 100, 70, Whole, 100},
  };
  // Large, so that a few percent of stretch show in every glyph's advance
  // whichever engine rounds them.
  QFont large;
  large.setPixelSize(40);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FittedLabel label(c.text);
    label.setFont(large);
    label.SetMinimumStretch(c.minimumStretch);
    const int width = Advance(c.text, label.font(), c.widthOfStretch) * c.percent / 100;
    label.resize(width, 20);
    ASSERT_EQ(label.AvailableWidth(), width);

    const QFont font = label.ShownFont();
    const QString shown = label.ShownText();
    EXPECT_EQ(label.text(), c.text);
    if (c.stretch == 0) {
      EXPECT_LT(font.stretch(), 100);
      EXPECT_GE(font.stretch(), c.minimumStretch);
    } else {
      EXPECT_EQ(font.stretch(), c.stretch);
    }
    if (c.shown == Whole) {
      EXPECT_EQ(shown, c.text);
    } else {
      ASSERT_TRUE(shown.endsWith(Ellipsis)) << shown.toStdString();
      EXPECT_TRUE(c.text.startsWith(shown.chopped(1))) << shown.toStdString();
      EXPECT_LT(shown.size(), c.text.size());
    }
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(shown), label.AvailableWidth());
  }
}

TEST(FittedLabelTest, FitsAgainWhenItsTextWidthFontOrLeastStretchChange) {
  const QString text = Line(3600, 200);
  FittedLabel label(text);
  label.SetMinimumStretch(70);
  const QFont font = label.font();
  const int full = Advance(text, font, 100);
  label.resize(full, 20);
  ASSERT_EQ(label.ShownText(), text);
  ASSERT_EQ(label.ShownFont().stretch(), 100);

  // Less of it shown: the text is drawn narrower, then cut.
  label.SetVisibleWidth(Advance(text, font, 85));
  EXPECT_EQ(label.AvailableWidth(), Advance(text, font, 85));
  EXPECT_EQ(label.ShownText(), text);
  EXPECT_LT(label.ShownFont().stretch(), 100);
  label.SetVisibleWidth(full / 3);
  EXPECT_TRUE(label.ShownText().endsWith(Ellipsis));
  // All of it shown again, and more room than it has.
  label.SetVisibleWidth(2 * full);
  EXPECT_EQ(label.AvailableWidth(), full);
  EXPECT_EQ(label.ShownText(), text);
  EXPECT_EQ(label.ShownFont().stretch(), 100);

  // A longer text, then a narrower label.
  label.setText(text + text);
  EXPECT_TRUE(label.ShownText().endsWith(Ellipsis));
  label.setText(text);
  EXPECT_EQ(label.ShownText(), text);
  label.resize(Advance(text, font, 90), 20);
  EXPECT_EQ(label.ShownText(), text);
  EXPECT_LT(label.ShownFont().stretch(), 100);

  // Never narrower: cut instead.
  label.SetMinimumStretch(100);
  EXPECT_EQ(label.ShownFont().stretch(), 100);
  EXPECT_TRUE(label.ShownText().endsWith(Ellipsis));

  // A larger font.
  label.resize(full, 20);
  ASSERT_EQ(label.ShownText(), text);
  QFont larger = font;
  larger.setPixelSize(2 * font.pixelSize());
  label.setFont(larger);
  EXPECT_EQ(label.ShownFont().pixelSize(), larger.pixelSize());
  EXPECT_TRUE(label.ShownText().endsWith(Ellipsis));
}

// A label alone in a window of its own, shown.
struct ShownLabel {
  explicit ShownLabel(const QString& text,
                      const std::function<void(FittedLabel*)>& setUp = nullptr) {
    window.resize(480, 30);
    label = new FittedLabel(text, &window);
    label->setGeometry(0, 0, 480, 30);
    if (setUp) setUp(label);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, DeadlineMs));
  }
  // The label's pixels as the window's backing store holds them.
  QImage Pixels() const {
    return window.screen()->grabWindow(window.winId()).toImage().copy(label->geometry());
  }
  // The window's background, and on it the label's shown text in its shown
  // font, drawn by the style into the part the text may take.
  QImage Expected(QImage::Format format) const {
    QImage image(label->size(), format);
    QPainter painter(&image);
    painter.fillRect(image.rect(), window.palette().window());
    painter.setFont(label->ShownFont());
    QRect area = label->contentsRect();
    area.setWidth(label->AvailableWidth());
    label->style()->drawItemText(&painter, area, static_cast<int>(label->alignment()),
                                 label->palette(), label->isEnabled(), label->ShownText(),
                                 label->foregroundRole());
    return image;
  }
  // Whether the label shows what is expected, within a deadline.
  bool ShowsExpected() const {
    return QTest::qWaitFor(
        [this] {
          const QImage pixels = Pixels();
          return pixels == Expected(pixels.format());
        },
        DeadlineMs);
  }

  QWidget window;
  FittedLabel* label = nullptr;
};

TEST(FittedLabelTest, AfterAnyChangeTheLabelShowsWhatTheStyleDrawsForItsShownTextAndFont) {
  const QString longest = Line(2147483647, 2147483647);
  const QString tooLong = QString::fromUtf8("很长的状态").repeated(20);
  const QString rightToLeft = QString::fromUtf8("נמצאו 12 תמונות");
  // Each step from the text before it: a digit, a count that grows and one
  // that shrinks, another text, one drawn narrower, one that does not fit,
  // one drawn right to left, the empty text, and back.
  const QString steps[] = {Line(999, 5),   Line(1000, 5),       Line(1000, 6),  Line(99, 6),
                           longest,        QStringLiteral("x"), Line(7, 7),     tooLong,
                           rightToLeft,    Line(8, 7),          Line(8, 8),     QString(),
                           Line(9, 10000), Line(10, 10001),     Line(11, 10002)};
  // Both with room for a usual line only: the longest is drawn narrower.
  const struct {
    const char* what;
    std::function<void(FittedLabel*)> setUp;
  } labels[] = {
      {"left, narrower", [](FittedLabel* label) { label->resize(360, 30); }},
      {"centered in the part shown",
       [](FittedLabel* label) {
         label->setAlignment(Qt::AlignCenter);
         label->SetVisibleWidth(360);
       }},
  };
  for (const auto& labelled : labels) {
    SCOPED_TRACE(labelled.what);
    ShownLabel shown(Line(998, 5), [&](FittedLabel* label) {
      label->SetMinimumStretch(70);
      labelled.setUp(label);
    });
    if (shown.Pixels().isNull()) GTEST_SKIP() << "this platform cannot read back a window";
    ASSERT_TRUE(shown.ShowsExpected());

    bool drawnNarrower = false, cut = false;
    for (const QString& text : steps) {
      shown.label->setText(text);
      drawnNarrower |= shown.label->ShownFont().stretch() < 100;
      cut |= shown.label->ShownText() != text;
      EXPECT_TRUE(shown.ShowsExpected()) << text.toStdString();
    }
    EXPECT_TRUE(drawnNarrower);
    EXPECT_TRUE(cut);
    ASSERT_FALSE(shown.label->ShownText().isEmpty());

    // Less of it shown: the text is fitted anew, and nothing of the old one
    // is left beyond the new visible edge.
    shown.label->SetVisibleWidth(shown.label->width() / 3);
    EXPECT_TRUE(shown.label->ShownText().endsWith(Ellipsis));
    EXPECT_TRUE(shown.ShowsExpected());
  }
}

TEST(FittedLabelTest, AFramedLabelDrawsItsFrame) {
  // As the failure cause is shown.
  ShownLabel framed(QString::fromUtf8("连接被拒绝"), [](FittedLabel* label) {
    label->setFrameShape(QFrame::StyledPanel);
    label->setAlignment(Qt::AlignCenter);
  });
  if (framed.Pixels().isNull()) GTEST_SKIP() << "this platform cannot read back a window";
  ASSERT_GT(framed.label->frameWidth(), 0);

  // A point at the middle of each side differs from the window beneath.
  const QColor background = framed.window.palette().window().color();
  const QRect frame = framed.label->frameRect();
  ASSERT_EQ(frame, framed.label->rect());
  const QPoint sides[] = {{frame.left(), frame.center().y()},
                          {frame.right(), frame.center().y()},
                          {frame.center().x(), frame.top()},
                          {frame.center().x(), frame.bottom()}};
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QImage pixels = framed.Pixels();
        return std::all_of(std::begin(sides), std::end(sides),
                           [&](QPoint at) { return pixels.pixelColor(at) != background; });
      },
      DeadlineMs));
}

}  // namespace
}  // namespace pelkora::testing
