// A one-line label that fits its text into the part of it the window shows:
// first by drawing the font narrower, down to a least stretch, then by
// cutting the text at the right with an ellipsis. text() stays the whole
// text. The fit is worked out once per text, width and font; the style
// draws the result as it draws any label's text.
#pragma once

#include <QFont>
#include <QLabel>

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

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // What was fitted into what: kept until the text, the width, the font or
  // the least stretch differs.
  struct Fit {
    bool valid = false;
    QString text;
    int width = 0;
    QFont font;
    int minimumStretch = 100;
    QFont shownFont;
    QString shownText;
  };
  const Fit& Fitted() const;

  int visibleWidth_ = -1;
  int minimumStretch_ = 100;
  mutable Fit fit_;
};

}  // namespace pelkora
