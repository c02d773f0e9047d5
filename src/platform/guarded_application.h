// The application object. An exception that escapes an event handler is caught here once, shown in one
// message box, and the program goes on: ending the program would lose the guests' queue.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>
#include <stdexcept>

namespace platform {

// An error its thrower has named: the message box shows `lead` (what failed, in the station's
// words) followed by the text of the error it replaces (the engine's own words).
class LabelledError : public std::runtime_error {
  public:
    LabelledError(QString lead, const std::exception& cause);
    const QString& lead() const { return lead_; }

  private:
    QString lead_;
};

// The lead of an error nobody named.
inline const QString kErrorLead = QStringLiteral("發生錯誤: ");

// Runs `deliver` and answers its result; an exception it throws is shown in one message box (through
// the prompter) and answered as false. The box reads the lead of a LabelledError, or kErrorLead,
// followed by the error's text.
bool deliver_guarded(const std::function<bool()>& deliver);

class GuardedApplication : public QApplication {
  public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace platform
