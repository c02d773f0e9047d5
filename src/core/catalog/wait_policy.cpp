/*
 * Handles pending events briefly during a wait and words the error for a catalog out of reach.
 */
#include "core/catalog/wait_policy.h"

#include <QCoreApplication>
#include <QThread>

namespace core::engine {

void let_events_run() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    // The excluded events are not lost: they stay queued until the application's normal event loop
    // handles them.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
}

std::string unreachable_message(const QString& reason) {
    return QStringLiteral("無法連線點歌資料庫伺服器 (the catalog server cannot be reached): %1")
        .arg(reason)
        .toStdString();
}

}  // namespace core::engine
