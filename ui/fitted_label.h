// A one-line label that fits its text into the part of it the window shows:
// first by drawing the font narrower, down to a least stretch, then by
// cutting the text with an ellipsis. text() stays the whole text. The fit is
// worked out once per text, width and font, not at every paint: a label the
// workers' output changes is painted once per display frame, and ShowText
// repaints only the characters that changed (a counter's digits, not the
// whole line around them).
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QLabel>
#include <memory>
#include <vector>

namespace pelkora {

class FittedLabel : public QLabel {
 public:
  explicit FittedLabel(const QString& text, QWidget* parent = nullptr);

  // The width in pixels of the label's part that the window shows, from its
  // left edge (the whole label when not set).
  void SetVisibleWidth(int width);
  // The least horizontal stretch, in percent, that the font may be drawn
  // with to fit (100: never narrower).
  void SetMinimumStretch(int percent);

  // The font and the text as drawn.
  QFont ShownFont() const;
  QString ShownText() const;
  // The width the text may take.
  int AvailableWidth() const;

  // setText that repaints only where the drawn text changed, when the old
  // and the new text both fit at full width (the whole label otherwise).
  void ShowText(const QString& text);

  // For a label on the window's plain background: it paints that background
  // itself, so that nothing beneath it is painted again when it changes.
  void SetPaintsBackground(bool paints);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // A piece of text laid out on its own, on one line: its advance, and how
  // far its glyphs reach (from where it is drawn).
  struct Shape {
    Shape(const QString& text, const QFont& font);
    QList<QGlyphRun> runs;  // what is drawn: the glyphs, placed
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;
    qreal inkLeft = 0;
    qreal inkRight = 0;
    bool rightToLeft = false;  // holds text drawn right to left
  };
  // A piece of the text, and where it stands on the line (from the line's
  // origin).
  struct Piece {
    QString text;
    std::shared_ptr<const Shape> shape;
    qreal x = 0;
  };
  struct Fit {
    bool valid = false;
    QString text;
    int width = 0;
    QFont font;
    int minimumStretch = 100;
    QFont shownFont;
    QString shownText;
    // A text that fits at full width is laid out once, in pieces, and those
    // both measure and draw it (none: the text is drawn by the style).
    std::vector<Piece> pieces;
    qreal lineWidth = 0;
    qreal ascent = 0;
    qreal descent = 0;
  };
  // The fit of the current text, width and font, worked out if they changed.
  const Fit& Fitted() const;
  // Lays `text` out in pieces into `fit`; false for a text the style draws
  // (empty, or with a control character).
  bool LayOutPieces(const QString& text, const QFont& font, Fit& fit) const;
  // One piece laid out, from the cache when it was laid out before.
  std::shared_ptr<const Shape> PieceShape(const QString& piece, const QFont& font) const;
  // Where the line of a fit laid out at full width is drawn.
  QPointF LineOrigin(const Fit& fit) const;

  int visibleWidth_ = -1;
  int minimumStretch_ = 100;
  bool paintsBackground_ = false;
  mutable Fit fit_;
  mutable QHash<QString, std::shared_ptr<const Shape>> pieceCache_;
  mutable QFont pieceFont_;
};

}  // namespace pelkora
