#include "core/start_form.h"

#include <QPixmap>
#include <QShowEvent>
#include <QTimer>

#include "core/module1.h"
#include "platform/screen.h"

namespace core {

start_form::start_form(std::function<void()> open_main, QWidget* parent)
    : QWidget(parent), open_main_(std::move(open_main)) {
    setWindowTitle(QStringLiteral("Zintar's Karaoke"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::Tool);
    setStyleSheet(QStringLiteral("background: black;"));
    Image1 = new QLabel(this);
    Image1->setScaledContents(true);
    Form_Load();
}

void start_form::Form_Load() {
    // As large as the screen, just beyond its bottom-right corner until the picture is loaded.
    const QSize screen = platform::screen_size_pixels();
    const int w = screen.width();
    const int h = screen.height();
    setGeometry(w, h, w, h);
}

void start_form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!activated_) {
        activated_ = true;
        // Activation runs once the window is on screen, outside the show call.
        QTimer::singleShot(0, this, &start_form::Form_Activate);
    }
}

void start_form::Form_Activate() {
    const QSize screen = platform::screen_size_pixels();
    const int w = screen.width();
    const int h = screen.height();
    Image1->setGeometry(0, 0, w, h);
    // A missing or unreadable picture leaves the black splash for the same four seconds.
    Image1->setPixmap(platform::load_picture(station_folder() + QStringLiteral("/background.jpg")));
    move(0, 0);
    raise();
    if (warm_up) QTimer::singleShot(0, this, warm_up);  // inside the pause, not added to it
    wait_seconds(4);
    Image1->setPixmap(QPixmap());
    Image1->resize(1, 1);
    if (open_main_) open_main_();
    close();
}

}  // namespace core
