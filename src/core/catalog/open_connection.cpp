/*
 * Picks the engine from the form of the location and hands the caller a connection that it alone
 * owns.
 */
#include "core/catalog/open_connection.h"

#include <sys/stat.h>

#include <QFile>

#include "core/catalog/errors.h"
#include "core/catalog/location.h"
#include "core/catalog/postgres_connection.h"
#include "core/catalog/sqlite_connection.h"

namespace core::engine {

std::unique_ptr<Connection> open_connection(const QString& location, int wait_ms) {
    if (is_catalog_server(location)) return open_postgres(location, wait_ms);
    struct stat info {};
    // Besides refusing a missing file, this yields the device and inode that open_sqlite() takes.
    if (::stat(QFile::encodeName(location).constData(), &info) != 0)
        throw CatalogError("unable to open database file: " + location.toStdString());
    return open_sqlite(location, info.st_dev, info.st_ino, wait_ms);
}

}  // namespace core::engine
