// Ending the program and shutting the computer down, through one replaceable runner so that tests
// never power anything off.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace platform {

class PowerRunner {
  public:
    virtual ~PowerRunner() = default;
    // Starts the system's shutdown command (on Linux "systemctl poweroff"; on Windows
    // "C:\WINDOWS\system32\shutdown.exe -s -f -t 1") and does not wait for it.
    virtual void start_shutdown() = 0;
    // Ends the program at once: no window runs its closing steps.
    virtual void end_program() = 0;
};

// The shutdown command line of this system: program and arguments.
QStringList shutdown_command();

PowerRunner& power();
std::unique_ptr<PowerRunner> set_power_runner(std::unique_ptr<PowerRunner> replacement);

}  // namespace platform
