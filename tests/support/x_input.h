// Keys and clicks on the X server itself, as a manager's keyboard and mouse give them: through the
// server's test extension (xdotool), so a key goes to whichever window the server gives the input focus
// and a click to the window under the pointer. The kiosk's server has no window manager, and neither
// have the test displays: nothing else hands a window the keyboard.
#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace testsupport {

// Presses and releases each of `keys` in turn (X key names: "Escape", "Return", "KP_Enter", "n").
void press_on_x(const QStringList& keys);

// Moves the pointer to `global` (screen pixels) and clicks the left button there.
void click_on_x(const QPoint& global);

// Whether `window` is on the screen and has the keyboard: the X server gave it the input focus.
bool has_keyboard(const QWidget& window);

// Acts on a modal window from inside the modal wait of the code that opened it: once `ready` holds
// (looked at every 20 ms), `act` runs, once, on the modal window then in front. When `ready` has not
// held within 30 seconds, or the window acted on is still up 30 seconds after, that window is closed,
// so that a window that does not close fails its test (gave_up()) instead of hanging it.
class ModalWatch {
  public:
    ModalWatch(std::function<bool()> ready, std::function<void()> act);
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

    bool acted() const { return acted_; }
    bool gave_up() const { return gave_up_; }

  private:
    std::function<bool()> ready_;
    std::function<void()> act_;
    QTimer poll_;
    QElapsedTimer since_;       // since the watch began, then since it acted
    QPointer<QWidget> target_;  // the modal window in front when the watch acted
    bool acted_ = false;
    bool gave_up_ = false;
};

}  // namespace testsupport
