/*
 * Draws a label's text wrapped and shrunk to fit the part its siblings leave uncovered. Painting
 * and text_rect both derive from visible_rect, fitted_font and shown_text, so the reported
 * rectangle follows what is drawn. Nothing is cached: each call looks at the current siblings,
 * font and text.
 */
#include "ui/message_label.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace ui {

MessageLabel::MessageLabel(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
}

int MessageLabel::text_flags() const {
    return static_cast<int>(alignment()) | Qt::TextWordWrap;
}

QRect MessageLabel::visible_rect() const {
    QRect visible = rect();
    const QWidget* parent = parentWidget();
    if (!parent) return visible;
    // Children later in the list are stacked above the earlier ones.
    bool above = false;
    for (const QObject* child : parent->children()) {
        if (child == this) {
            above = true;
            continue;
        }
        const auto* sibling = qobject_cast<const QWidget*>(child);
        // isVisibleTo(parent) also counts siblings whose window is not on screen yet, so the
        // result is usable before the first show.
        if (!above || !sibling || !sibling->isVisibleTo(parent) || sibling->isWindow()) continue;
        const QRect cover = sibling->geometry().translated(-pos()).intersected(visible);
        if (cover.isEmpty()) continue;
        // The comparison uses the rectangle as already reduced by earlier siblings. A cover that
        // leaves an L shape or a hole is ignored, since the remainder would not be a rectangle.
        if (cover.top() == visible.top() && cover.bottom() == visible.bottom() &&
            cover.left() > visible.left()) {
            visible.setRight(cover.left() - 1);  // covers the right edge, full height
        } else if (cover.left() == visible.left() && cover.right() == visible.right() &&
                   cover.top() > visible.top()) {
            visible.setBottom(cover.top() - 1);  // covers the bottom edge, full width
        }
    }
    return visible;
}

QString MessageLabel::shown_text() const {
    QString shown = text();
    while (!shown.isEmpty() && shown.back().isSpace()) shown.chop(1);
    return shown;
}

QFont MessageLabel::fitted_font() const {
    QFont fitted = font();
    const QString shown = shown_text();
    if (shown.isEmpty()) return fitted;
    const QRect visible = visible_rect();
    const int flags = text_flags();
    // QFontInfo supplies a pixel size even for a font set in points. If nothing fits, the loop
    // ends with the font at 2 pixels.
    for (int pixels = QFontInfo(fitted).pixelSize(); pixels > 1; --pixels) {
        fitted.setPixelSize(pixels);
        const QRect needed = QFontMetrics(fitted).boundingRect(visible, flags, shown);
        if (needed.width() <= visible.width() && needed.height() <= visible.height()) break;
    }
    return fitted;
}

QRect MessageLabel::text_rect() const {
    const QRect visible = visible_rect();
    return QFontMetrics(fitted_font()).boundingRect(visible, text_flags(), shown_text());
}

void MessageLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(fitted_font());
    style()->drawItemText(&painter, visible_rect(), text_flags(), palette(), isEnabled(), shown_text(),
                          foregroundRole());
}

}  // namespace ui
