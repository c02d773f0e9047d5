// Modal windows. Every window the station opens over another goes through show_modal(): the opener
// continues only when the window has closed.
//
// Tests install a hook that receives the window instead of an event loop: it acts on the window (fills a
// box, presses a button) and the window is closed when the hook returns.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace platform {

using ModalHook = std::function<void(QWidget& window)>;

// Shows `window` modally and returns when it has closed (or, with a hook, when the hook returns and the
// window was closed). The window is not deleted; its opener owns it. A dialog (QDialog) closes by Esc
// as by its reject(), whichever of its controls has the keyboard; once the window has closed, the
// window it was opened over has the keyboard again (KeyboardHandBack).
void show_modal(QWidget& window);

// Installs `replacement` (empty restores the real event loop) and answers the previous one.
ModalHook set_modal_hook(ModalHook replacement);

// Gives the keyboard back to the window a modal window was opened over, when it goes out of scope (once
// the modal window has closed). On an X server without a window manager nobody else does: the server
// hands the keyboard to the screen's root window, and keys then go to whatever window lies under the
// pointer, which may be another than the one the manager was working in. The opener is the modal
// window's parent's window, else the window that had the keyboard; a window that has gone or is hidden
// by then is left alone. show_modal and the prompter's dialogs use it.
class KeyboardHandBack {
  public:
    explicit KeyboardHandBack(const QWidget& modal);
    ~KeyboardHandBack();
    KeyboardHandBack(const KeyboardHandBack&) = delete;
    KeyboardHandBack& operator=(const KeyboardHandBack&) = delete;

  private:
    QPointer<QWidget> opener_;
};

}  // namespace platform
