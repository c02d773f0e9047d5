// A script of modal windows for tests: each window that platform::show_modal shows is handed to the next
// step in turn, a step being a function of the window's class. A window of another class than the step
// expects fails the test; a window shown after the last step is only recorded and closed.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QQueue>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "platform/modal.h"

namespace testsupport {

class ModalScript {
  public:
    ModalScript() {
        previous_ = platform::set_modal_hook([this](QWidget& window) { run(window); });
    }
    ~ModalScript() { platform::set_modal_hook(previous_); }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // The next window shown must be a `Window`; `act` acts on it (the window closes afterwards).
    template <class Window>
    ModalScript& then(std::function<void(Window&)> act) {
        steps_.enqueue([act = std::move(act)](QWidget& window) {
            auto* typed = dynamic_cast<Window*>(&window);
            if (!typed) {
                ADD_FAILURE() << "expected a " << Window::staticMetaObject.className() << ", got a "
                              << window.metaObject()->className();
                return;
            }
            act(*typed);
        });
        return *this;
    }

    bool all_done() const { return steps_.isEmpty(); }
    QStringList shown;  // class names of every window shown, in order

  private:
    void run(QWidget& window) {
        shown << QString::fromLatin1(window.metaObject()->className());
        if (!steps_.isEmpty()) steps_.dequeue()(window);
    }

    QQueue<std::function<void(QWidget&)>> steps_;
    platform::ModalHook previous_;
};

}  // namespace testsupport
