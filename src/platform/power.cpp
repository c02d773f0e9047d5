#include "platform/power.h"

#include <QProcess>
#include <cstdio>
#include <cstdlib>

namespace platform {

QStringList shutdown_command() {
#ifdef Q_OS_WIN
    return {QStringLiteral("C:\\WINDOWS\\system32\\shutdown.exe"), QStringLiteral("-s"), QStringLiteral("-f"),
            QStringLiteral("-t"), QStringLiteral("1")};
#else
    return {QStringLiteral("systemctl"), QStringLiteral("poweroff")};
#endif
}

namespace {

class SystemPower : public PowerRunner {
  public:
    void start_shutdown() override {
        QStringList command = shutdown_command();
        const QString program = command.takeFirst();
        QProcess::startDetached(program, command);
    }
    void end_program() override {
        std::fflush(nullptr);
        std::_Exit(0);
    }
};

std::unique_ptr<PowerRunner>& installed() {
    static std::unique_ptr<PowerRunner> runner = std::make_unique<SystemPower>();
    return runner;
}

}  // namespace

PowerRunner& power() {
    return *installed();
}

std::unique_ptr<PowerRunner> set_power_runner(std::unique_ptr<PowerRunner> replacement) {
    if (!replacement) replacement = std::make_unique<SystemPower>();
    std::swap(installed(), replacement);
    return replacement;
}

}  // namespace platform
