#include "support/glyph_ink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace testsupport {

InkMask::InkMask(const QImage& image, const QRect& cell, const QColor& ink, const QColor& ground)
    : size_(cell.size()), covered_(static_cast<size_t>(std::max(0, cell.width() * cell.height())), 0) {
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
    };
    const double apart = distance(ink, ground);
    for (int y = 0; y < cell.height(); ++y) {
        for (int x = 0; x < cell.width(); ++x) {
            const QPoint at = cell.topLeft() + QPoint(x, y);
            if (!image.rect().contains(at)) continue;
            const QColor c = image.pixelColor(at);
            const double to_ink = distance(c, ink), to_ground = distance(c, ground);
            if (to_ink < to_ground && to_ink + to_ground <= 1.2 * apart) {
                covered_[static_cast<size_t>(y * cell.width() + x)] = 1;
                ++count_;
            }
        }
    }
}

bool InkMask::on(int x, int y) const {
    if (x < 0 || y < 0 || x >= size_.width() || y >= size_.height()) return false;
    return covered_[static_cast<size_t>(y * size_.width() + x)] != 0;
}

int InkMask::distance(const InkMask& other, int slack) const {
    const int width = std::max(size_.width(), other.size_.width()) + slack;
    const int height = std::max(size_.height(), other.size_.height()) + slack;
    int best = std::numeric_limits<int>::max();
    for (int dy = -slack; dy <= slack; ++dy) {
        for (int dx = -slack; dx <= slack; ++dx) {
            int apart = 0;
            for (int y = -slack; y < height && apart < best; ++y) {
                for (int x = -slack; x < width; ++x) apart += on(x, y) != other.on(x + dx, y + dy);
            }
            best = std::min(best, apart);
        }
    }
    return best;
}

void expect_glyphs_drawn(const std::vector<DrawnGlyph>& glyphs, const InkMask& box, const QString& where) {
    EXPECT_GT(box.count(), 0) << where.toStdString() << ": the box of a character no face holds is drawn";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const DrawnGlyph& glyph = glyphs[i];
        const std::string name = glyph.character.toStdString() + " in " + where.toStdString();
        EXPECT_GE(glyph.ink.count(), box.count() / 3)
            << name << " is drawn (" << glyph.ink.count() << " pixels)";
        const int from_box = glyph.ink.distance(box);
        EXPECT_GT(from_box, 0.3 * std::min(glyph.ink.count(), box.count()))
            << name << " is drawn as the box of a character no face holds (" << from_box << " pixels apart)";
        for (size_t j = i + 1; j < glyphs.size(); ++j) {
            const DrawnGlyph& another = glyphs[j];
            const int apart = glyph.ink.distance(another.ink);
            EXPECT_GT(apart, 0.3 * std::min(glyph.ink.count(), another.ink.count()))
                << name << " and " << another.character.toStdString() << " are drawn alike (" << apart
                << " pixels apart)";
        }
    }
}

}  // namespace testsupport
