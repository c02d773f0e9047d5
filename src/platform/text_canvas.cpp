/*
 * Records texts and boxes in twips and replays them in pixels at each paint, in the order they
 * were added. Printing and tabbing share one print position, which boxes leave alone. A text takes
 * its own copy of the font and fore colour, so a later change of either touches only what is
 * printed afterwards, while the back colour is applied to the whole area at paint time.
 */
#include "platform/text_canvas.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <map>

#include "platform/fonts.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace platform {

QColor bgr_color(unsigned value) {
    // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

TextCanvas::TextCanvas(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the area before a paint, so paintEvent has to fill all of it itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setFontFace(kKaiFace, 12);
}

void TextCanvas::Cls() {
    items_.clear();
    current_x_ = 0;
    current_y_ = 0;
    update();
}

void TextCanvas::Print(const QString& text, bool end_line) {
    const int line = TextHeight();
    const int width = TextWidth(text);
    // An empty text leaves no item in the list, yet the position still moves below: Print("")
    // makes a blank line.
    if (!text.isEmpty()) {
        Item item;
        item.kind = Item::Kind::Text;
        item.text = text;
        item.x = current_x_;
        item.y = current_y_;
        item.width = width;
        item.height = line;
        item.font = font_;
        item.font_size = font_size_;
        item.color = fore_;
        items_.push_back(item);
        update();
    }
    if (end_line) {
        current_x_ = 0;
        current_y_ += line;
    } else {
        current_x_ += width;
    }
}

void TextCanvas::Tab(int column) {
    // With an average character of 8 pixels, column 5 lies at 4 * 8 * 15 = 480 twips. Columns
    // below 1 count as column 1.
    const int target = std::max(0, column - 1) * QFontMetrics(font_).averageCharWidth() * kTwipsPerPixel;
    if (current_x_ > target) current_y_ += TextHeight();
    current_x_ = target;
}

void TextCanvas::FillBox(int x1, int y1, int x2, int y2, const QColor& color) {
    Item box;
    box.kind = Item::Kind::Box;
    box.x = std::min(x1, x2);
    box.y = std::min(y1, y2);
    // Both corners belong to the box, so equal coordinates still give a width of 1 twip, and the
    // corners may come in either order.
    box.width = std::abs(x2 - x1) + 1;
    box.height = std::abs(y2 - y1) + 1;
    box.color = color;
    items_.push_back(box);
    update();
}

int TextCanvas::ScaleWidth() const {
    return width() * kTwipsPerPixel;
}
int TextCanvas::ScaleHeight() const {
    return height() * kTwipsPerPixel;
}

void TextCanvas::setBackColor(const QColor& color) {
    back_ = color;
    update();
}

void TextCanvas::setFontFace(const QString& family, double points) {
    font_family_ = family;
    font_size_ = points;
    font_ = station_font(family, points);
    set_widget_font(this, family, points);
}

int TextCanvas::TextWidth(const QString& text) const {
    return QFontMetrics(font_).horizontalAdvance(text) * kTwipsPerPixel;
}

int TextCanvas::TextWidth(const QString& text, double points) const {
    return QFontMetrics(station_font(font_family_, points)).horizontalAdvance(text) * kTwipsPerPixel;
}

int TextCanvas::TextHeight() const {
    return QFontMetrics(font_).height() * kTwipsPerPixel;
}

QStringList TextCanvas::text_lines() const {
    // The map keeps the rows sorted by their top edge; its pointers lead into items_, which does
    // not change during the call.
    std::map<int, QVector<const Item*>> by_top;
    for (const Item& item : items_) {
        if (item.kind == Item::Kind::Text) by_top[item.y].push_back(&item);
    }
    QStringList lines;
    for (auto& [top, row] : by_top) {
        std::stable_sort(row.begin(), row.end(), [](const Item* a, const Item* b) { return a->x < b->x; });
        QString line;
        int end = 0;
        for (const Item* item : row) {
            // After a text at 0 that is 300 wide, one at 300 is joined directly and one at 315
            // gets a blank.
            if (!line.isEmpty() && item->x > end) line += u' ';
            line += item->text;
            end = item->x + item->width;
        }
        lines << line;
    }
    return lines;
}

QVector<TextCanvas::Item> TextCanvas::boxes() const {
    QVector<Item> out;
    for (const Item& item : items_) {
        if (item.kind == Item::Kind::Box) out.push_back(item);
    }
    return out;
}

void TextCanvas::keyPressEvent(QKeyEvent* event) {
    const int16_t key = key_code_of(*event);
    if (key == 0) {
        // A key without a code goes to QWidget, which ignores it so that the parent can have it.
        QWidget::keyPressEvent(event);
        return;
    }
    emit KeyPress(key);
}

void TextCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit Click();
}

void TextCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), back_);
    for (const Item& item : items_) {
        const int x = item.x / kTwipsPerPixel;
        const int y = item.y / kTwipsPerPixel;
        if (item.kind == Item::Kind::Box) {
            // A box thinner than a pixel is still drawn: 10 twips divide to 0 and are raised to 1.
            painter.fillRect(QRect(x, y, std::max(1, item.width / kTwipsPerPixel),
                                   std::max(1, item.height / kTwipsPerPixel)),
                             item.color);
            continue;
        }
        draw_text(painter, QPointF(x, y), item.text, item.font, item.color);
    }
}

}  // namespace platform
