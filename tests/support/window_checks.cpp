#include "support/window_checks.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "platform/screen.h"
#include "platform/text_canvas.h"
#include "support/display.h"
#include "ui/message_label.h"

namespace testsupport {

QImage shoot_window(QWidget& window, const QString& name, const std::function<void()>& shown) {
    window.show();
    window.raise();
    draw_now(window);
    if (shown) {
        shown();
        // What `shown` opened may be a window of its own, such as a list popping up.
        if (QWidget* popup = QApplication::activePopupWidget()) draw_now(*popup);
        draw_now(window);
    }
    const QImage screen = grab_screen();
    save_screenshot(screen, name);
    return screen.copy(window.frameGeometry());
}

void expect_texts_fit(QWidget& window, const QList<QWidget*>& typed) {
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&window) || typed.contains(control)) continue;
        const QFontMetrics metrics(control->font());
        QStringList texts;
        int room = control->width();
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            texts << button->text();
            room -= 8;  // the button's frame
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            texts = label->text().split('\n');
            EXPECT_LE(texts.size() * metrics.lineSpacing(), control->height()) << label->text().toStdString();
        } else if (auto* box = qobject_cast<QLineEdit*>(control)) {
            texts << box->text();
            room -= 8;
        } else if (auto* list = qobject_cast<QComboBox*>(control)) {
            texts << list->currentText();
            room -= 30;  // the arrow
        } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
            texts << frame->title();
        } else if (auto* bar = qobject_cast<QProgressBar*>(control)) {
            texts << bar->text();
            EXPECT_LE(metrics.height(), control->height()) << bar->text().toStdString();
        }
        for (const QString& text : texts) {
            EXPECT_LE(metrics.horizontalAdvance(text), room)
                << control->metaObject()->className() << " " << control->objectName().toStdString() << ": "
                << text.toStdString();
        }
        EXPECT_TRUE(window.rect().contains(QRect(control->mapTo(&window, QPoint(0, 0)), control->size())))
            << control->objectName().toStdString() << " lies inside the window";
    }
    QList<QWidget*> parents{&window};
    for (QGroupBox* frame : window.findChildren<QGroupBox*>()) parents << frame;
    for (QWidget* parent : parents) {
        const QList<QWidget*> controls = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (int i = 0; i < controls.size(); ++i) {
            for (int j = i + 1; j < controls.size(); ++j) {
                if (!controls[i]->isVisibleTo(&window) || !controls[j]->isVisibleTo(&window)) continue;
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << controls[i]->objectName().toStdString() << " / "
                    << controls[j]->objectName().toStdString() << " "
                    << controls[i]->metaObject()->className() << " / "
                    << controls[j]->metaObject()->className();
            }
        }
    }
}

void expect_canvas_text_drawn(const QImage& screen, const platform::TextCanvas& canvas) {
    const QRect shown(canvas.mapToGlobal(QPoint(0, 0)), canvas.size());
    for (const platform::TextCanvas::Item& item : canvas.items()) {
        if (item.kind != platform::TextCanvas::Item::Kind::Text || item.text.trimmed().isEmpty()) continue;
        const QRect place =
            QRect(item.x / platform::kTwipsPerPixel, item.y / platform::kTwipsPerPixel,
                  item.width / platform::kTwipsPerPixel, item.height / platform::kTwipsPerPixel)
                .translated(shown.topLeft())
                .intersected(shown);
        const int expected = outline_ink(item.text, item.font, item.color, canvas.BackColor());
        const int drawn = ink_of(screen, place, item.color, canvas.BackColor());
        EXPECT_GE(drawn, 0.6 * expected) << item.text.toStdString() << ": " << drawn << " of " << expected
                                         << " pixels at " << item.font.pixelSize() << " px";
        EXPECT_LE(drawn, 1.6 * expected) << item.text.toStdString() << ": " << drawn << " of " << expected;
    }
}

void expect_captions_drawn(const QImage& screen, QWidget& window) {
    QList<QWidget*> controls = window.findChildren<QWidget*>();
    controls.prepend(&window);
    for (QWidget* control : controls) {
        if (!control->isVisible()) continue;
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            text = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            text = label->text();
        }
        text.remove(QLatin1Char('&'));
        if (text.trimmed().isEmpty()) continue;
        // A message label draws its text in the size that fits it.
        const auto* message = qobject_cast<ui::MessageLabel*>(control);
        const QFont font = message ? message->fitted_font() : control->font();
        const QColor ink = control->palette().color(control->foregroundRole());
        const QColor ground = control->palette().color(control->backgroundRole());
        int expected = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            expected += outline_ink(line, font, ink, ground);
        const QRect place = QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
        const int drawn = ink_of(screen, place, ink, ground);
        EXPECT_GE(drawn, 0.3 * expected)
            << control->metaObject()->className() << " " << control->objectName().toStdString() << " \""
            << text.toStdString() << "\": " << drawn << " of " << expected << " pixels at "
            << QFontInfo(font).pixelSize() << " px";
    }
}

double drawn_share(const QImage& image) {
    const QColor background = image.pixelColor(image.width() - 3, image.height() - 3);
    return 1.0 - share_of(image, image.rect(), background);
}

}  // namespace testsupport
