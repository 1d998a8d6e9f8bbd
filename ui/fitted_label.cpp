#include "ui/fitted_label.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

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

void FittedLabel::SetPaintsBackground(bool paints) {
  paintsBackground_ = paints;
  setAttribute(Qt::WA_OpaquePaintEvent, paints);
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

bool HasControlCharacter(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) {
    return c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
  });
}

// Text drawn right to left is laid out as one piece: its pieces would not
// stand in logical order.
bool HasRightToLeft(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) {
    switch (c.direction()) {
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirAN:
      case QChar::DirRLE:
      case QChar::DirRLO:
      case QChar::DirRLI:
      case QChar::DirFSI:
        return true;
      default:
        return false;
    }
  });
}

// A text is cut where ASCII meets other characters, and around every ASCII
// digit (a mark stays with the character it belongs to): a counter becomes
// digits of its own between the unchanging Chinese words, and a new count
// needs no new layout, only the digits that are laid out already.
bool StartsPiece(const QString& text, qsizetype at) {
  if (at == 0) return true;
  const QChar c = text[at];
  if (c.isMark() || c.isLowSurrogate()) return false;
  const QChar before = text[at - 1];
  const auto isDigit = [](QChar d) { return d >= QLatin1Char('0') && d <= QLatin1Char('9'); };
  if (isDigit(c) || isDigit(before)) return true;
  return (c.unicode() < 0x80) != (before.unicode() < 0x80);
}

// Laid-out pieces kept across texts of one font, up to this many.
constexpr qsizetype MaxCachedPieces = 256;

}  // namespace

FittedLabel::Shape::Shape(const QString& text, const QFont& font) {
  // On one line, never wrapped; what is kept of the layout is its glyphs.
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QTextLine line = layout.lineAt(0);
  width = line.horizontalAdvance();
  rightToLeft = HasRightToLeft(text);
  ascent = line.ascent();
  descent = line.descent();
  // The pixels the glyphs touch (empty for blanks).
  QRectF ink;
  runs = layout.glyphRuns();
  for (const QGlyphRun& run : runs) {
    const QRawFont font = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
      ink |= font.boundingRect(glyphs[i]).translated(positions[i]);
    }
  }
  inkLeft = ink.isNull() ? 0 : ink.left();
  inkRight = ink.isNull() ? 0 : ink.right();
}

std::shared_ptr<const FittedLabel::Shape> FittedLabel::PieceShape(const QString& piece,
                                                                  const QFont& font) const {
  if (!(pieceFont_ == font)) {
    pieceCache_.clear();
    pieceFont_ = font;
  }
  const auto found = pieceCache_.constFind(piece);
  if (found != pieceCache_.constEnd()) return *found;
  if (pieceCache_.size() >= MaxCachedPieces) pieceCache_.clear();
  auto shape = std::make_shared<const Shape>(piece, font);
  pieceCache_.insert(piece, shape);
  return shape;
}

bool FittedLabel::LayOutPieces(const QString& text, const QFont& font, Fit& fit) const {
  fit.pieces.clear();
  fit.lineWidth = fit.ascent = fit.descent = 0;
  if (text.isEmpty() || HasControlCharacter(text)) return false;
  // In pieces, unless a piece holds text drawn right to left (known of each
  // piece once it is laid out): then as one.
  for (const bool whole : {false, true}) {
    fit.pieces.clear();
    bool rightToLeft = false;
    qsizetype start = 0;
    while (start < text.size() && !rightToLeft) {
      qsizetype end = start + 1;
      while (!whole && end < text.size() && !StartsPiece(text, end)) ++end;
      if (whole) end = text.size();
      Piece piece;
      piece.text = text.mid(start, end - start);
      piece.shape = PieceShape(piece.text, font);
      rightToLeft = piece.shape->rightToLeft;
      fit.pieces.push_back(std::move(piece));
      start = end;
    }
    if (!rightToLeft || whole) break;
  }
  qreal x = 0;
  for (Piece& piece : fit.pieces) {
    piece.x = x;
    fit.ascent = std::max(fit.ascent, piece.shape->ascent);
    fit.descent = std::max(fit.descent, piece.shape->descent);
    x += piece.shape->width;
  }
  fit.lineWidth = x;
  return true;
}

const FittedLabel::Fit& FittedLabel::Fitted() const {
  const QString& whole = text();
  const int available = AvailableWidth();
  if (fit_.valid && fit_.width == available && fit_.minimumStretch == minimumStretch_ &&
      fit_.text == whole && fit_.font == font()) {
    return fit_;
  }
  QFont shown = font();
  shown.setStretch(100);
  // Laying a text out is most of the cost of showing it: the pieces laid out
  // to measure the text at full width also draw it when it fits, and a piece
  // seen before (the words around a counter) is not laid out again.
  bool fits = LayOutPieces(whole, shown, fit_)
                  ? fit_.lineWidth <= available
                  : QFontMetrics(shown).horizontalAdvance(whole) <= available;
  if (!fits) fit_.pieces.clear();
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
  return fit_;
}

QFont FittedLabel::ShownFont() const { return Fitted().shownFont; }

QString FittedLabel::ShownText() const { return Fitted().shownText; }

QPointF FittedLabel::LineOrigin(const Fit& fit) const {
  // Placed as the style places a label's text.
  QRect area = contentsRect();
  area.setWidth(fit.width);
  const qreal height = fit.ascent + fit.descent;
  const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
  qreal x = area.left();
  if (align & Qt::AlignRight) {
    x = area.left() + area.width() - fit.lineWidth;
  } else if (align & Qt::AlignHCenter) {
    x = area.left() + (area.width() - fit.lineWidth) / 2;
  }
  qreal y = area.top();
  if (align & Qt::AlignBottom) {
    y = area.top() + area.height() - height;
  } else if (align & Qt::AlignVCenter) {
    y = area.top() + (area.height() - height) / 2;
  }
  return QPointF(x, y);
}

void FittedLabel::ShowText(const QString& text) {
  if (text == this->text()) return;
  // The line as drawn now, if it was laid out at full width for this width
  // and font; a new width or font repaints everything anyway.
  const Fit& current = Fitted();
  const std::vector<Piece> before = current.pieces;
  const QPointF originBefore = LineOrigin(current);
  const qreal ascentBefore = current.ascent, descentBefore = current.descent;

  // QLabel repaints the whole label on a new text; the repaint is asked for
  // here instead, for the parts that changed. Everything else setText does
  // (size hint, geometry, accessibility) stays.
  const bool updatesWereDisabled = testAttribute(Qt::WA_UpdatesDisabled);
  setAttribute(Qt::WA_UpdatesDisabled, true);
  setText(text);
  setAttribute(Qt::WA_UpdatesDisabled, updatesWereDisabled);

  const Fit& after = Fitted();
  const QPointF origin = LineOrigin(after);
  if (before.empty() || after.pieces.empty() || origin != originBefore ||
      after.ascent != ascentBefore || after.descent != descentBefore) {
    update(contentsRect());
    return;
  }
  // The pieces that differ, where their glyphs were or are drawn. Where a
  // piece changed its width, everything after it moved: the rest of the
  // line is repainted. Places are from the line's origin, the same for both.
  const QRect area = contentsRect();
  const auto span = [&](qreal left, qreal right) {
    const int from = static_cast<int>(std::floor(origin.x() + left));
    const int to = static_cast<int>(std::ceil(origin.x() + right));
    return QRect(from, area.top(), to - from, area.height()).intersected(area);
  };
  // A piece's place: its advance, and its glyphs where they reach beyond.
  const auto inkLeft = [](const Piece& piece) {
    return piece.x + std::min<qreal>(0, piece.shape->inkLeft);
  };
  const auto inkRight = [](const Piece& piece) {
    return piece.x + std::max(piece.shape->width, piece.shape->inkRight);
  };
  const qreal rest = area.right() + 1 - origin.x();
  QRegion dirty;
  for (size_t k = 0; k < before.size() || k < after.pieces.size(); ++k) {
    if (k >= before.size()) {  // the new text goes on past the old one's end
      dirty += span(inkLeft(after.pieces[k]), rest);
      break;
    }
    if (k >= after.pieces.size()) {  // the old text went on past the new one's end
      dirty += span(inkLeft(before[k]), rest);
      break;
    }
    const Piece& old = before[k];
    const Piece& now = after.pieces[k];
    if (old.text == now.text) continue;
    const qreal left = std::min(inkLeft(old), inkLeft(now));
    if (old.shape->width != now.shape->width) {
      dirty += span(left, rest);
      break;
    }
    dirty += span(left, std::max(inkRight(old), inkRight(now)));
  }
  if (!dirty.isEmpty()) update(dirty);
}

void FittedLabel::paintEvent(QPaintEvent* event) {
  const Fit& fit = Fitted();
  QPainter painter(this);
  if (paintsBackground_) {
    for (const QRect& rect : event->region()) painter.fillRect(rect, palette().window());
  }
  drawFrame(&painter);
  if (fit.pieces.empty()) {
    QRect area = contentsRect();
    area.setWidth(fit.width);
    painter.setFont(fit.shownFont);
    style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                          fit.shownText, foregroundRole());
    return;
  }
  // Coloured as the style colours a label's text; each piece on the line's
  // one baseline. Only the pieces in the part being repainted are drawn.
  painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
  const QPointF origin = LineOrigin(fit);
  const QRegion& asked = event->region();
  const QRect area = contentsRect();
  for (const Piece& piece : fit.pieces) {
    const qreal left = origin.x() + piece.x;
    // Drawn where its glyphs touch a pixel being repainted.
    const int from = static_cast<int>(std::floor(left + piece.shape->inkLeft));
    const int to = static_cast<int>(std::ceil(left + piece.shape->inkRight));
    if (to <= from || !asked.intersects(QRect(from, area.top(), to - from, area.height()))) {
      continue;
    }
    const QPointF at(left, origin.y() + fit.ascent - piece.shape->ascent);
    for (const QGlyphRun& run : piece.shape->runs) painter.drawGlyphRun(at, run);
  }
}

}  // namespace pelkora
