#include "platform/guarded_application.h"

#include <exception>

#include "platform/prompter.h"

namespace platform {

LabelledError::LabelledError(QString lead, const std::exception& cause)
    : std::runtime_error(cause.what()), lead_(std::move(lead)) {}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool deliver_guarded(const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (const LabelledError& error) {
        msg_box(error.lead() + QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        msg_box(kErrorLead + QString::fromUtf8(error.what()));
    } catch (...) {
        msg_box(QStringLiteral("發生未知的錯誤"));
    }
    return false;
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    return deliver_guarded([&] { return QApplication::notify(receiver, event); });
}

}  // namespace platform
