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
  visibleWidth_ = width;
  update();
}

void FittedLabel::SetMinimumStretch(int percent) {
  minimumStretch_ = std::clamp(percent, 1, 100);
  update();
}

int FittedLabel::AvailableWidth() const {
  const QMargins margins = contentsMargins();
  const int shown = visibleWidth_ < 0 ? width() : std::min(width(), visibleWidth_);
  return std::max(0, shown - margins.left() - margins.right());
}

QFont FittedLabel::ShownFont() const {
  QFont shown = font();
  const int available = AvailableWidth();
  for (int stretch = 100; stretch >= minimumStretch_; stretch -= 5) {
    shown.setStretch(stretch);
    if (QFontMetrics(shown).horizontalAdvance(text()) <= available) return shown;
  }
  shown.setStretch(minimumStretch_);
  return shown;
}

QString FittedLabel::ShownText() const {
  return QFontMetrics(ShownFont()).elidedText(text(), Qt::ElideRight, AvailableWidth());
}

void FittedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(ShownFont());
  QRect area = contentsRect();
  area.setWidth(AvailableWidth());
  style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                        ShownText(), foregroundRole());
}

}  // namespace pelkora
