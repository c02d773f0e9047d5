/*
 * Keeps one open connection per location string in a map and checks it again at each request. A
 * connection held by a guard is returned unchecked; otherwise a server connection must be alive
 * and a file connection must still be on the file now at that path. One that fails is erased and
 * replaced. References handed out last only until their entry is erased.
 */
#include "core/catalog/pool.h"

#include <sys/stat.h>

#include <QFile>
#include <map>
#include <memory>

#include "core/catalog/errors.h"
#include "core/catalog/location.h"
#include "core/catalog/postgres_connection.h"
#include "core/catalog/sqlite_connection.h"
#include "core/catalog/wait_policy.h"

namespace core::engine {

namespace {

std::map<QString, std::unique_ptr<Connection>>& pool() {
    static std::map<QString, std::unique_ptr<Connection>> connections;
    return connections;
}

}  // namespace

bool busy(const Connection& connection) {
    return connection.batch_depth > 0 || connection.in_transaction;
}

Connection& connection_for(const QString& location) {
    auto& connections = pool();
    auto found = connections.find(location);
    // Inside a batch or a transaction the catalog is held by it: it is the one checked when it began.
    if (found != connections.end() && busy(*found->second)) return *found->second;
    if (is_catalog_server(location)) {
        if (found != connections.end() && found->second->alive()) return *found->second;
        // Erased before opening, so that a throw from open_postgres() leaves no dead entry behind.
        if (found != connections.end()) connections.erase(found);
        auto made = open_postgres(location, kWaitMs);
        return *connections.emplace(location, std::move(made)).first->second;
    }
    struct stat info {};
    if (::stat(QFile::encodeName(location).constData(), &info) != 0) {
        connections.erase(location);
        throw CatalogError("unable to open database file: " + location.toStdString());
    }
    // The cast relies on the key: the same location string took this file branch when its
    // connection was opened. Comparing device and inode notices a file replaced under an unchanged
    // path.
    if (found != connections.end() &&
        static_cast<FileConnection&>(*found->second).is_on(info.st_dev, info.st_ino)) {
        return *found->second;
    }
    if (found != connections.end()) connections.erase(found);
    auto made = open_sqlite(location, info.st_dev, info.st_ino, kWaitMs);
    return *connections.emplace(location, std::move(made)).first->second;
}

// `connection` is only compared as an address, never dereferenced, so it may point to a connection
// already closed.
Connection* still_pooled(const QString& location, const void* connection) {
    auto found = pool().find(location);
    if (found == pool().end() || found->second.get() != connection) return nullptr;
    return found->second.get();
}

void drop_connection(const QString& location) {
    pool().erase(location);
}

void drop_all_connections() {
    pool().clear();
}

}  // namespace core::engine
