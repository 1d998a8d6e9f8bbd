#include "ui/fitted_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace pelkora {

FittedLabel::FittedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

void FittedLabel::SetVisibleWidth(int width) {
  if (visibleWidth_ == width) return;
  visibleWidth_ = width;
  update();
}

void FittedLabel::SetMinimumStretch(int percent) {
  const int clamped = std::clamp(percent, 1, 100);
  if (minimumStretch_ == clamped) return;
  minimumStretch_ = clamped;
  update();
}

int FittedLabel::AvailableWidth() const {
  const QMargins margins = contentsMargins();
  const int shown = visibleWidth_ < 0 ? width() : std::min(width(), visibleWidth_);
  return std::max(0, shown - margins.left() - margins.right());
}

namespace {

// The text on one line, never wrapped; nullptr for a text with a control
// character, which the style's drawing handles.
std::unique_ptr<QTextLayout> OneLine(const QString& text, const QFont& font) {
  for (const QChar c : text) {
    if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
      return nullptr;
    }
  }
  auto layout = std::make_unique<QTextLayout>(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout->setTextOption(option);
  layout->beginLayout();
  layout->createLine();
  layout->endLayout();
  return layout;
}

}  // namespace

const FittedLabel::Fit& FittedLabel::Fitted() const {
  const QString& whole = text();
  const int available = AvailableWidth();
  if (fit_.valid && fit_.width == available && fit_.minimumStretch == minimumStretch_ &&
      fit_.text == whole && fit_.font == font()) {
    return fit_;
  }
  QFont shown = font();
  shown.setStretch(100);
  // Laying a text out is most of the cost of showing it: the layout made to
  // measure the text at full width also draws it when it fits.
  std::unique_ptr<QTextLayout> layout = OneLine(whole, shown);
  bool fits = layout != nullptr ? layout->lineAt(0).naturalTextWidth() <= available
                                : QFontMetrics(shown).horizontalAdvance(whole) <= available;
  if (!fits) layout.reset();
  for (int stretch = 95; stretch >= minimumStretch_ && !fits; stretch -= 5) {
    shown.setStretch(stretch);
    fits = QFontMetrics(shown).horizontalAdvance(whole) <= available;
  }
  if (!fits) shown.setStretch(minimumStretch_);
  fit_.valid = true;
  fit_.text = whole;
  fit_.width = available;
  fit_.font = font();
  fit_.minimumStretch = minimumStretch_;
  fit_.shownFont = shown;
  fit_.shownText = fits ? whole : QFontMetrics(shown).elidedText(whole, Qt::ElideRight, available);
  fit_.layout = std::move(layout);
  return fit_;
}

QFont FittedLabel::ShownFont() const { return Fitted().shownFont; }

QString FittedLabel::ShownText() const { return Fitted().shownText; }

void FittedLabel::paintEvent(QPaintEvent*) {
  const Fit& fit = Fitted();
  QPainter painter(this);
  QRect area = contentsRect();
  area.setWidth(fit.width);
  if (fit.layout == nullptr) {
    painter.setFont(fit.shownFont);
    style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                          fit.shownText, foregroundRole());
    return;
  }
  // Placed and coloured as the style places and colours a label's text.
  const QTextLine line = fit.layout->lineAt(0);
  const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
  qreal x = area.left();
  if (align & Qt::AlignRight) {
    x = area.left() + area.width() - line.naturalTextWidth();
  } else if (align & Qt::AlignHCenter) {
    x = area.left() + (area.width() - line.naturalTextWidth()) / 2;
  }
  qreal y = area.top();
  if (align & Qt::AlignBottom) {
    y = area.top() + area.height() - line.height();
  } else if (align & Qt::AlignVCenter) {
    y = area.top() + (area.height() - line.height()) / 2;
  }
  painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
  fit.layout->draw(&painter, QPointF(x, y));
}

}  // namespace pelkora
