/*
 * Paints a picture file stretched to the widget in one of two ways, settled when the file is set:
 * in bands straight from the file, or from a scaled copy kept in whole_. The copy depends on both
 * file and size, so a change of either drops it and the next paint makes it again.
 */
#include "playback/background_picture.h"

#include <QImageIOHandler>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace playback {

BackgroundPicture::BackgroundPicture(QWidget* parent) : QLabel(parent) {}

void BackgroundPicture::set_file(const QString& path) {
    if (path == file_) return;
    file_ = path;
    whole_ = QImage();
    in_parts_ = false;
    if (!file_.isEmpty()) {
        const QImageReader reader(file_);
        // Both options are needed, as paintEvent asks for the full scaled size and for a band
        // within it.
        in_parts_ = reader.supportsOption(QImageIOHandler::ScaledClipRect) &&
                    reader.supportsOption(QImageIOHandler::ScaledSize);
    }
    update();
}

void BackgroundPicture::resizeEvent(QResizeEvent* event) {
    whole_ = QImage();  // decoded again at the new size when it is drawn
    QLabel::resizeEvent(event);
}

void BackgroundPicture::paintEvent(QPaintEvent* event) {
    if (file_.isEmpty() || width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    if (!in_parts_) {
        if (whole_.isNull()) {
            QImageReader reader(file_);
            whole_ = reader.read().scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        if (!whole_.isNull()) painter.drawImage(event->rect(), whole_, event->rect());
        return;
    }
    for (const QRect& area : event->region()) {
        const QRect part = area & rect();
        for (int top = part.top(); top <= part.bottom(); top += kBandRows) {
            // An area of rows 0 to 299 is drawn in bands of 128, 128 and 44 rows.
            const QRect band(part.left(), top, part.width(), std::min(kBandRows, part.bottom() + 1 - top));
            QImageReader reader(file_);
            reader.setScaledSize(size());
            // The clip counts in pixels of the scaled picture, which are the widget's own, so the
            // band also tells where to draw.
            reader.setScaledClipRect(band);
            const QImage rows = reader.read();
            if (rows.isNull()) return;  // not a picture after all: nothing to draw
            painter.drawImage(band.topLeft(), rows);
        }
    }
}

}  // namespace playback
