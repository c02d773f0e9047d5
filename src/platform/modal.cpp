#include "platform/modal.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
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
                this,
                [this] {
                    if (!window_ || !window_->isVisible()) loop_.quit();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

  private:
    QEventLoop& loop_;
    QPointer<QWidget> window_;
};

// Esc closes a dialog (as its reject() does) whichever of its controls has the keyboard: a picture area
// or a media player takes every key as its own, and on an X server without a window manager there is
// no close box to fall back on. Keys of the dialog's own popups (an open list) stay theirs.
class EscapeCloses : public QObject {
  public:
    explicit EscapeCloses(QDialog& dialog) : dialog_(&dialog) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~EscapeCloses() override { QCoreApplication::instance()->removeEventFilter(this); }
    EscapeCloses(const EscapeCloses&) = delete;
    EscapeCloses& operator=(const EscapeCloses&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        const auto* control = qobject_cast<QWidget*>(watched);
        if (!dialog_ || !control || control->window() != dialog_ || !dialog_->isVisible()) return false;
        dialog_->reject();
        return true;
    }

  private:
    QPointer<QDialog> dialog_;
};

}  // namespace

KeyboardHandBack::KeyboardHandBack(const QWidget& modal)
    : opener_(modal.parentWidget() ? modal.parentWidget()->window() : QApplication::activeWindow()) {
    if (opener_ == &modal) opener_ = nullptr;
}

KeyboardHandBack::~KeyboardHandBack() {
    if (!opener_ || !opener_->isVisible()) return;
    // The opener may be a modal window itself; a window opened since in front of it keeps the keyboard.
    const QWidget* in_front = QApplication::activeModalWidget();
    if (!in_front || in_front == opener_) opener_->activateWindow();
}

void show_modal(QWidget& window) {
    if (hook()) {
        QPointer<QWidget> guard(&window);
        hook()(window);
        if (guard && guard->isVisible()) guard->close();
        return;
    }
    const KeyboardHandBack hand_back(window);
    if (auto* dialog = qobject_cast<QDialog*>(&window)) {
        const EscapeCloses escape(*dialog);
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
