// Stands in for the system's power runner while it exists, so that a test never ends the test program
// or powers the machine off: every call is only logged, in order ("shutdown", "end").
#pragma once

#include <QStringList>
#include <memory>
#include <utility>

#include "platform/power.h"

namespace testsupport {

class ScopedPowerLog {
  public:
    ScopedPowerLog() { previous_ = platform::set_power_runner(std::make_unique<Logger>(log)); }
    ~ScopedPowerLog() { platform::set_power_runner(std::move(previous_)); }
    ScopedPowerLog(const ScopedPowerLog&) = delete;
    ScopedPowerLog& operator=(const ScopedPowerLog&) = delete;

    QStringList log;

  private:
    class Logger : public platform::PowerRunner {
      public:
        explicit Logger(QStringList& log) : log_(log) {}
        void start_shutdown() override { log_ << QStringLiteral("shutdown"); }
        void end_program() override { log_ << QStringLiteral("end"); }

      private:
        QStringList& log_;
    };

    std::unique_ptr<platform::PowerRunner> previous_;
};

}  // namespace testsupport
