// The application object. An exception that escapes an event handler is caught here once, shown in one
// message box, and the program goes on: ending the program would lose the guests' queue.
#pragma once

#include <QApplication>

#include <functional>

namespace platform {

// Runs `deliver` and answers its result; an exception it throws is shown in one message box (through
// the prompter) and answered as false.
bool deliver_guarded(const std::function<bool()>& deliver);

class GuardedApplication : public QApplication {
  public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace platform
