// TextCanvas: a picture area that text is printed into, the way the station's menus and lists draw.
//
// It offers Cls, Print (ending the line or not), CurrentX and CurrentY in twips, print columns (Tab),
// filled boxes, fore, back and fill colours and a font. What is printed is kept as a display list of
// texts and boxes that paintEvent draws, so the area is redrawn whenever it is uncovered; tests read the
// list (and its lines of text) instead of pixels. Geometry is in twips at 15 twips a pixel; the origin is
// the top-left corner of the area.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <cstdint>

namespace platform {

class TextCanvas : public QWidget {
    Q_OBJECT
  public:
    struct Item {
        enum class Kind { Text, Box } kind = Kind::Text;
        QString text;          // Text: what was printed
        int x = 0;             // twips: Text top-left, Box left
        int y = 0;             // twips: Text top, Box top
        int width = 0;         // twips: Text advance, Box width
        int height = 0;        // twips: Text line height, Box height
        QFont font;            // Text: the font it was printed in
        double font_size = 0;  // Text: size in points
        QColor color;          // Text: fore colour; Box: fill colour
    };

    explicit TextCanvas(QWidget* parent = nullptr);

    // Clears the area and the display list; the print position goes to (0, 0).
    void Cls();

    // Prints `text` at the print position. Ending the line moves the position to x = 0 and one line
    // down; otherwise it moves right by the text's width.
    void Print(const QString& text, bool end_line = true);

    // Moves the print position to print column `column` (counted from 1 at the left edge; one column is
    // the font's average character width). From past that column, the position goes to the next line.
    void Tab(int column);

    // A filled box from (x1, y1) to (x2, y2) in twips, in `color`.
    void FillBox(int x1, int y1, int x2, int y2, const QColor& color);

    int CurrentX() const { return current_x_; }
    int CurrentY() const { return current_y_; }
    void setCurrentX(int twips) { current_x_ = twips; }
    void setCurrentY(int twips) { current_y_ = twips; }

    int ScaleWidth() const;   // inner width in twips
    int ScaleHeight() const;  // inner height in twips

    QColor ForeColor() const { return fore_; }
    QColor BackColor() const { return back_; }
    void setForeColor(const QColor& color) { fore_ = color; }
    void setBackColor(const QColor& color);

    // The font text is printed in, by face name and size in points.
    void setFontFace(const QString& family, double points);
    void setFontSize(double points) { setFontFace(font_family_, points); }
    double FontSize() const { return font_size_; }
    QString FontName() const { return font_family_; }

    int TextWidth(const QString& text) const;  // twips
    // twips: the width `text` would take in the area's face at `points`, to choose a size before printing
    int TextWidth(const QString& text, double points) const;
    int TextHeight() const;  // twips: one line of the current font

    // The display list, in drawing order.
    const QVector<Item>& items() const { return items_; }

    // The printed texts line by line, top to bottom: texts that share a top edge form one line, joined
    // left to right with a blank where a gap lies between them.
    QStringList text_lines() const;

    // The boxes of the display list.
    QVector<Item> boxes() const;

  signals:
    void KeyPress(int16_t key);  // a key typed while the area has the focus (platform/keys.h codes)
    void Click();                // a mouse click on the area

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QVector<Item> items_;
    int current_x_ = 0;  // print position, twips
    int current_y_ = 0;
    QColor fore_ = Qt::black;
    QColor back_ = Qt::white;
    QString font_family_;
    double font_size_ = 12;
    QFont font_;
};

// A colour from a Windows colour value &H00BBGGRR&.
QColor bgr_color(unsigned value);

}  // namespace platform
