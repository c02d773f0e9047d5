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

// Ends a local event loop when the watched window is hidden or closed.
class CloseWatcher : public QObject {
  public:
    explicit CloseWatcher(QEventLoop& loop) : loop_(loop) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close) loop_.quit();
        return false;
    }

  private:
    QEventLoop& loop_;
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
    CloseWatcher watcher(loop);
    QPointer<QWidget> guard(&window);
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
