// The picture between songs, drawn from its file a band at a time: whatever part of it is drawn, at
// whatever size, it is the picture stretched to the widget, as decoding it whole would show it.
#include "playback/background_picture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

using playback::BackgroundPicture;

// A picture whose every part differs from the others: a gradient both ways and a diagonal stripe, so
// that a band drawn from the wrong rows or columns shows.
QImage test_picture() {
    QImage picture(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const bool stripe = ((x + y) / 60) % 2 == 0;
            picture.setPixel(x, y, qRgb(x * 255 / 1919, y * 255 / 1079, stripe ? 200 : 40));
        }
    }
    return picture;
}

// The mean difference per channel between two pictures of one size (0..255).
double mean_difference(const QImage& a, const QImage& b) {
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    if (left.size() != right.size()) return 255;
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            sum += std::abs(qRed(l[x]) - qRed(r[x])) + std::abs(qGreen(l[x]) - qGreen(r[x])) +
                   std::abs(qBlue(l[x]) - qBlue(r[x]));
        }
    }
    return sum / (3.0 * left.width() * left.height());
}

TEST(BackgroundPictureTest, AnyPartDrawnAtAnySizeIsThatPartOfThePictureStretched) {
    QTemporaryDir dir;
    const QString jpeg = QDir(dir.path()).filePath("background.jpg");
    const QString png = QDir(dir.path()).filePath("background.png");
    ASSERT_TRUE(test_picture().save(jpeg, "JPEG", 90));
    ASSERT_TRUE(test_picture().save(png, "PNG"));
    struct Case {
        QString file;
        QSize size;
        QRect part;  // what is drawn; empty for the whole widget
    };
    const Case cases[] = {
        {jpeg, {1920, 1080}, {}},
        {jpeg, {1920, 1080}, {300, 100, 700, 333}},  // across band edges, off the left
        {jpeg, {1024, 768}, {}},
        {jpeg, {1280, 720}, {50, 500, 20, 220}},
        {jpeg, {3840, 2160}, {3000, 1900, 840, 260}},
        {png, {1024, 768}, {}},  // decoded whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2x%3")
                         .arg(QFileInfo(c.file).suffix())
                         .arg(c.size.width())
                         .arg(c.size.height())
                         .toStdString());
        BackgroundPicture picture;
        picture.resize(c.size);
        picture.set_file(c.file);
        const QRect part = c.part.isEmpty() ? QRect(QPoint(0, 0), c.size) : c.part;
        const QImage drawn = picture.grab(part).toImage();
        const QImage expected =
            QImage(c.file).scaled(c.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).copy(part);
        ASSERT_EQ(drawn.size(), part.size());
        // JPEG decoded at a smaller scale differs a little from a smooth scaling of the whole; a part
        // taken from elsewhere in the picture differs by tens.
        EXPECT_LT(mean_difference(drawn, expected), 4.0);
    }
}

TEST(BackgroundPictureTest, NoFileOrAFileThatIsNoPictureDrawsNothing) {
    QTemporaryDir dir;
    const QString noise = QDir(dir.path()).filePath("noise.jpg");
    {
        QFile file(noise);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'x'));
    }
    for (const QString& file : {QString(), noise, QDir(dir.path()).filePath("missing.jpg")}) {
        SCOPED_TRACE(file.toStdString());
        BackgroundPicture picture;
        picture.resize(320, 200);
        picture.set_file(file);
        QImage drawn(picture.size(), QImage::Format_RGB32);
        drawn.fill(Qt::black);
        {
            QPainter painter(&drawn);
            picture.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        QImage black(picture.size(), QImage::Format_RGB32);
        black.fill(Qt::black);
        EXPECT_EQ(drawn, black);
    }
}

}  // namespace
