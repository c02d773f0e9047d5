#include "platform/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cmath>

namespace platform {

namespace {
double g_scale = 1.0;
}

double Clock::scale() {
    return g_scale;
}
void Clock::set_scale(double scale) {
    g_scale = scale > 0 ? scale : 1.0;
}

int Clock::real_ms(int ms) {
    if (ms <= 0) return 0;
    return std::max(1, static_cast<int>(std::lround(ms * g_scale)));
}

void Clock::wait(double seconds) {
    const auto total = static_cast<qint64>(std::llround(seconds * 1000.0 * g_scale));
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < total) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(std::min<qint64>(total - elapsed.elapsed(), 20)), &loop,
                           &QEventLoop::quit);
        loop.exec();
    }
    QCoreApplication::processEvents();
}

}  // namespace platform
