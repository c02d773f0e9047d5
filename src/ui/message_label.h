// MessageLabel: the entry and message label (Label1) of the main screen and of the in-play panels.
//
// Whatever text it holds shows whole inside the part of the label that no control stacked above it
// covers (on the main screen the menu area lies over the label's right edge): the text wraps at the
// visible width and, where it still does not fit, is drawn in a font just small enough that it does.
// The label keeps the font its screen gave it; only the drawing shrinks, so a short message shows in
// the screen's own size. Blank lines after the text (the queue screens put a line break after the
// digits typed) show nothing and take no room. Owned by its screen, as a child widget. GUI thread only.
#pragma once

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>

namespace ui {

class MessageLabel : public QLabel {
    Q_OBJECT
  public:
    explicit MessageLabel(QWidget* parent);

    // The part of the label that shows, in the label's coordinates: its rectangle less what the
    // siblings stacked above it cover along its right or bottom edge.
    QRect visible_rect() const;

    // The font the text is drawn in: the label's font, its pixel size lowered one pixel at a time until
    // the text wrapped at the visible width fits the visible rectangle.
    QFont fitted_font() const;

    // Where the text is drawn in that font, in the label's coordinates.
    QRect text_rect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int text_flags() const;
    // The text less the blanks and line breaks at its end.
    QString shown_text() const;
};

}  // namespace ui
