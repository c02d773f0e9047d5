// Modal windows. Every window the station opens over another goes through show_modal(): the opener
// continues only when the window has closed.
//
// Tests install a hook that receives the window instead of an event loop: it acts on the window (fills a
// box, presses a button) and the window is closed when the hook returns.
#pragma once

#include <QWidget>
#include <functional>

namespace platform {

using ModalHook = std::function<void(QWidget& window)>;

// Shows `window` modally and returns when it has closed (or, with a hook, when the hook returns and the
// window was closed). The window is not deleted; its opener owns it.
void show_modal(QWidget& window);

// Installs `hook` (empty restores the real event loop) and answers the previous one.
ModalHook set_modal_hook(ModalHook hook);

}  // namespace platform
