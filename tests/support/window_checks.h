// Checks of a manager window drawn on the X display: shown and photographed, every caption and text of
// its controls inside its control on one line, the controls inside the window and clear of each other.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

namespace platform {
class TextCanvas;
}

namespace testsupport {

// Shows `window`, has it drawn on the X display, saves the screen as `name` and answers the window's part
// of it. `shown`, when given, runs once the window is up (to open a list, say), and what it opened is
// drawn too.
QImage shoot_window(QWidget& window, const QString& name, const std::function<void()>& shown = {});

// Every caption and text of `window`'s controls fits inside its control on one line, every control lies
// inside the window, and the controls of the window and of each of its frames stand clear of each other.
// Boxes in `typed` hold what the manager types (a long path scrolls) and are left out of the text check.
void expect_texts_fit(QWidget& window, const QList<QWidget*>& typed = {});

// Every text of `canvas`'s display list shows on `screen` (a grab of the whole screen) with about the ink
// its outlines give (0.6 to 1.6 times), in its own colour, inside the text's place in the canvas.
void expect_canvas_text_drawn(const QImage& screen, const platform::TextCanvas& canvas);

// Every caption of the visible buttons and labels of `window` (the window itself too, when it is a
// button or a label) shows on `screen` (a grab of the whole screen) with at least 0.3 times the ink its
// outlines give (small hinted type draws thinner than its outlines), in the control's text colour,
// inside the control.
void expect_captions_drawn(const QImage& screen, QWidget& window);

// Share of the pixels of `image` that are not the window's plain background.
double drawn_share(const QImage& image);

}  // namespace testsupport
