#include "support/window_checks.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "platform/clock.h"
#include "support/display.h"

namespace testsupport {

QImage shoot_window(QWidget& window, const QString& name, const std::function<void()>& shown) {
    window.show();
    window.raise();
    for (int i = 0; i < 10; ++i) platform::Clock::wait(5);
    if (shown) shown();
    for (int i = 0; i < 10; ++i) platform::Clock::wait(5);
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

double drawn_share(const QImage& image) {
    const QColor background = image.pixelColor(image.width() - 3, image.height() - 3);
    return 1.0 - share_of(image, image.rect(), background);
}

}  // namespace testsupport
