// The station's one clock: every pause (wait_seconds) and every timer interval goes through it.
//
// The scale is 1 in the program. Tests set a small fraction so that a three-second pause costs a few
// milliseconds, while events keep being handled exactly as in the program.
#pragma once

#include <QTimer>

namespace platform {

class Clock {
  public:
    static double scale();
    static void set_scale(double scale);

    // `ms` of station time in real milliseconds (at least 1 for a positive interval).
    static int real_ms(int ms);

    // Sets `timer`'s interval to `ms` of station time.
    static void set_interval(QTimer& timer, int ms) { timer.setInterval(real_ms(ms)); }

    // Waits `seconds` of station time on a monotonic clock, handling events all the while (so timers,
    // key presses and media events run in the middle of the wait). Unaffected by the wall clock passing
    // midnight or being set.
    static void wait(double seconds);
};

}  // namespace platform
