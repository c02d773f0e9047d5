#include "core/station_files.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include "core/database.h"
#include "core/demo_catalog.h"
#include "core/install_paths.h"
#include "core/jet_conversion.h"
#include "core/settings.h"

namespace core {

StationReady prepare_station(const StationOptions& options, QString& message) {
    QDir folder(options.folder);
    folder.mkpath(QStringLiteral("."));
    const QString picture = folder.filePath(QStringLiteral("background.jpg"));
    if (!QFile::exists(picture)) {
        QFile::copy(data_file(QStringLiteral("background.jpg"), QStringLiteral(":/assets/background.jpg")),
                    picture);
        QFile::setPermissions(picture,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }

    // A room of a venue uses the venue's catalog on its server: the first room makes its tables.
    if (const QString shared = catalog_in_settings_file(); !shared.isEmpty()) {
        ensure_catalog(shared);
        return StationReady::Ready;
    }
    const QString db_path = folder.filePath(QStringLiteral("karaoke.mdb"));
    switch (catalog_file_kind(db_path)) {
        case CatalogFileKind::Sqlite:
            return StationReady::Ready;
        case CatalogFileKind::Access:
            // The old station's catalog: converted once, the original kept beside the new one.
            return convert_jet_catalog(db_path, message) ? StationReady::Ready
                                                         : StationReady::CatalogUnusable;
        case CatalogFileKind::Other:
            message = QStringLiteral(
                          "點歌資料庫 %1 不是 SQLite 資料庫, 本系統無法使用; 原檔案不會被更動。\n\n"
                          "The catalog %1 is not an SQLite database; the file has not been changed.")
                          .arg(QDir::toNativeSeparators(db_path));
            return StationReady::CatalogUnusable;
        case CatalogFileKind::Missing:
            break;
    }
    if (!options.demo) {
        create_catalog(db_path);
        return StationReady::Ready;
    }
    QTextStream(stdout) << "Making the demo catalog and its media in "
                        << folder.filePath(QStringLiteral("demo")) << " ..." << Qt::endl;
    // Made under another name and renamed when complete, so that an interrupted first start leaves no
    // half-made catalog that the next start would take as the station's own.
    const QString partial = db_path + QStringLiteral(".new");
    QFile::remove(partial);
    const QStringList problems =
        fill_demo_catalog(partial, folder.filePath(QStringLiteral("demo")), options.demo_seconds);
    close_pooled_connections();
    for (const QString& problem : problems) QTextStream(stderr) << problem << Qt::endl;
    if (!QFile::rename(partial, db_path)) {
        throw CatalogError(("cannot put the new catalog in place: " + db_path).toStdString());
    }
    return StationReady::Ready;
}

}  // namespace core
