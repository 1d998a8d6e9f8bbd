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
  if (fit_.valid && fit_.text == whole && fit_.width == available && fit_.font == font() &&
      fit_.minimumStretch == minimumStretch_) {
    return fit_;
  }
  QFont shown = font();
  shown.setStretch(100);
  const auto advance = [&] { return QFontMetrics(shown).horizontalAdvance(whole); };
  const int natural = advance();
  bool fits = natural <= available;
  if (!fits && minimumStretch_ < 100) {
    // A narrower font is about as much narrower as its stretch says: start
    // there, and go down a percent at a time while it still does not fit.
    int stretch = std::max(minimumStretch_, static_cast<int>(100LL * available / natural));
    for (;;) {
      shown.setStretch(stretch);
      fits = advance() <= available;
      if (fits || stretch == minimumStretch_) break;
      --stretch;
    }
  }
  fit_.valid = true;
  fit_.text = whole;
  fit_.width = available;
  fit_.font = font();
  fit_.minimumStretch = minimumStretch_;
  fit_.shownText = fits ? whole : QFontMetrics(shown).elidedText(whole, Qt::ElideRight, available);
  fit_.shownFont = shown;
  return fit_;
}

QFont FittedLabel::ShownFont() const { return Fitted().shownFont; }

QString FittedLabel::ShownText() const { return Fitted().shownText; }

void FittedLabel::paintEvent(QPaintEvent*) {
  const Fit& fit = Fitted();
  QPainter painter(this);
  drawFrame(&painter);
  QRect area = contentsRect();
  area.setWidth(fit.width);
  painter.setFont(fit.shownFont);
  style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                        fit.shownText, foregroundRole());
}

}  // namespace pelkora
