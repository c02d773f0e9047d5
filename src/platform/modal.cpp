#include "platform/modal.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>

namespace platform {

namespace {

ModalHook& hook() {
    static ModalHook installed;
    return installed;
}

// Ends a local event loop when the watched window has closed. Hiding alone does not end it: a window
// may hide itself while a window it opened is up, and show itself again afterwards.
class CloseWatcher : public QObject {
  public:
    CloseWatcher(QEventLoop& loop, QWidget& window) : loop_(loop), window_(&window) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            // The close may still be refused; look once it has been handled.
            QMetaObject::invokeMethod(
                this, [this] { if (!window_ || !window_->isVisible()) loop_.quit(); }, Qt::QueuedConnection);
        }
        return false;
    }

  private:
    QEventLoop& loop_;
    QPointer<QWidget> window_;
};

}  // namespace

void show_modal(QWidget& window) {
    if (hook()) {
        QPointer<QWidget> guard(&window);
        hook()(window);
        if (guard && guard->isVisible()) guard->close();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(&window)) {
        dialog->exec();
        return;
    }
    QEventLoop loop;
    CloseWatcher watcher(loop, window);
    QPointer<QWidget> guard(&window);
    QObject::connect(&window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window.installEventFilter(&watcher);
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    if (window.isVisible()) loop.exec();
    if (guard) guard->removeEventFilter(&watcher);
}

ModalHook set_modal_hook(ModalHook replacement) {
    std::swap(hook(), replacement);
    return replacement;
}

}  // namespace platform
