#include "support/x_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QWindow>

#include "support/display.h"

namespace testsupport {

namespace {

void xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        ADD_FAILURE() << "xdotool " << arguments.join(' ').toStdString()
                      << " failed: " << tool.readAllStandardError().toStdString();
    }
}

}  // namespace

void press_on_x(const QStringList& keys) {
    xdotool(QStringList{QStringLiteral("key")} + keys);
}

void click_on_x(const QPoint& global) {
    xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

bool has_keyboard(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return window.isVisible() && handle && handle->isExposed() && QGuiApplication::focusWindow() == handle;
}

ModalWatch::ModalWatch(std::function<bool()> ready, std::function<void()> act)
    : ready_(std::move(ready)), act_(std::move(act)) {
    poll_.setInterval(20);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
        if (!acted_) {
            if (ready_()) {
                acted_ = true;
                target_ = QApplication::activeModalWidget();
                since_.restart();
                act_();
            } else if (since_.hasExpired(30000)) {
                gave_up_ = true;
                poll_.stop();
                close_active_modal();
            }
            return;
        }
        if (!target_ || !target_->isVisible()) {
            poll_.stop();
        } else if (since_.hasExpired(30000)) {
            gave_up_ = true;
            poll_.stop();
            target_->close();
        }
    });
    since_.start();
    poll_.start();
}

}  // namespace testsupport
