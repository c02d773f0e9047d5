// Telling a drawn character from the box a face draws for a character it does not hold: the pixels a
// character's ink covers where a screen, a page or a printed sheet drew it, compared with the box drawn
// the same way and with the other characters.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

namespace testsupport {

// The pixels of `cell` of `image` at least half covered by `ink` drawn on `ground`, as ink_of counts
// them (the parts of `cell` outside `image` are uncovered).
class InkMask {
  public:
    InkMask() = default;
    InkMask(const QImage& image, const QRect& cell, const QColor& ink, const QColor& ground);

    int count() const { return count_; }
    QSize size() const { return size_; }

    // How many pixels this and `other` differ in, laid one over the other by their top-left corners at
    // the best of the shifts of up to `slack` pixels each way: the same glyph drawn a pixel aside, or in
    // a cell a pixel larger, differs in few.
    int distance(const InkMask& other, int slack = 2) const;

  private:
    bool on(int x, int y) const;

    QSize size_;
    std::vector<char> covered_;  // row by row, 1 where the ink covers the pixel
    int count_ = 0;
};

// A character and the ink a screen drew for it.
struct DrawnGlyph {
    QString character;
    InkMask ink;
};

// Checks that each of `glyphs` is drawn as a glyph of its own: with ink (at least a third of the box's),
// apart from `box` (a character no face holds, drawn the same way) and apart from every other glyph by
// at least 0.3 times the smaller ink. A character drawn as the box, as nothing or as another's glyph
// fails, named with `where`.
void expect_glyphs_drawn(const std::vector<DrawnGlyph>& glyphs, const InkMask& box, const QString& where);

}  // namespace testsupport
