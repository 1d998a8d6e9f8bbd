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

const FittedLabel::Fit& FittedLabel::Fitted() const {
  const QString& whole = text();
  const int available = AvailableWidth();
  if (fit_.valid && fit_.width == available && fit_.minimumStretch == minimumStretch_ &&
      fit_.text == whole && fit_.font == font()) {
    return fit_;
  }
  QFont shown = font();
  bool fits = false;
  for (int stretch = 100; stretch >= minimumStretch_ && !fits; stretch -= 5) {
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
  return fit_;
}

QFont FittedLabel::ShownFont() const { return Fitted().shownFont; }

QString FittedLabel::ShownText() const { return Fitted().shownText; }

void FittedLabel::paintEvent(QPaintEvent*) {
  const Fit& fit = Fitted();
  QPainter painter(this);
  painter.setFont(fit.shownFont);
  QRect area = contentsRect();
  area.setWidth(fit.width);
  style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                        fit.shownText, foregroundRole());
}

}  // namespace pelkora
