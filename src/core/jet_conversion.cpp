#include "core/jet_conversion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QScreen>
#include <QTextStream>
#include <algorithm>
#include <cerrno>
#include <memory>

#include "core/database.h"
#include "core/jet_import.h"
#include "platform/prompter.h"

namespace core {

namespace {

// Catalogs with more rows than this show the progress window.
constexpr int kRowsWorthAWindow = 2000;

bool same_file(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Gives the Jet file its second name `kept` (a hard link: same bytes, same time); where the file
// system has no links, a copy with the original's modification time.
bool keep_original(const QString& jet, const QString& kept) {
    if (same_file(jet, kept)) return true;
    if (::link(QFile::encodeName(jet).constData(), QFile::encodeName(kept).constData()) == 0) return true;
    if (errno == EEXIST) return false;
    QFile::remove(kept + QStringLiteral(".part"));
    if (!QFile::copy(jet, kept + QStringLiteral(".part"))) return false;
    QFile copy(kept + QStringLiteral(".part"));
    if (copy.open(QIODevice::ReadWrite)) {
        copy.setFileTime(QFileInfo(jet).lastModified(), QFileDevice::FileModificationTime);
        copy.close();
    }
    return ::rename(QFile::encodeName(kept + QStringLiteral(".part")).constData(),
                    QFile::encodeName(kept).constData()) == 0;
}

}  // namespace

QString kept_jet_path(const QString& db_path) {
    const QFileInfo info(db_path);
    const QDir folder = info.dir();
    QString kept = folder.filePath(info.completeBaseName() + QStringLiteral(".jet.mdb"));
    // A name taken by another file (an earlier original) is left alone: the next free one is used.
    for (int n = 2; QFile::exists(kept) && !same_file(kept, db_path); ++n)
        kept = folder.filePath(info.completeBaseName() + QStringLiteral(".jet-%1.mdb").arg(n));
    return kept;
}

bool convert_jet_catalog(const QString& db_path, QString& message) {
    const QString shown_path = QDir::toNativeSeparators(db_path);
    const QString partial = db_path + QStringLiteral(".converting");
    const QFileInfo info(db_path);
    const QString report = info.dir().filePath(info.completeBaseName() + QStringLiteral(".轉換報告.txt"));
    close_pooled_connections();
    QFile::remove(partial);  // what an interrupted conversion left

    std::unique_ptr<QProgressDialog> window;
    const bool windows = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    auto progress = [&](int done, int total) {
        if (!windows || total <= kRowsWorthAWindow) return;
        if (!window) {
            window = std::make_unique<QProgressDialog>();
            window->setWindowTitle(QStringLiteral("Zintar's Karaoke"));
            window->setCancelButton(nullptr);
            window->setMinimumDuration(0);
            // Readable from across the room, as the station's own screens are, at any screen size.
            const QRect screen = window->screen()->geometry();
            QFont font = window->font();
            font.setPixelSize(std::max(16, screen.width() / 55));
            window->setFont(font);
            window->setMinimumWidth(screen.width() / 2);
            window->setRange(0, total);
            window->show();
        }
        window->setLabelText(QStringLiteral("正在轉換 Access (Jet) 點歌資料庫: %1 / %2 筆\n"
                                            "Converting the Access (Jet) catalog: %1 of %2 rows")
                                 .arg(done)
                                 .arg(total));
        window->setValue(std::min(done, total));
        QCoreApplication::processEvents();
    };

    QTextStream(stdout) << "Converting the Access (Jet) catalog " << shown_path << " ..." << Qt::endl;
    JetImport done;
    QString kept;
    try {
        done = import_jet_catalog(db_path, partial, false, report, progress);
        close_pooled_connections();
        kept = kept_jet_path(db_path);
        if (!keep_original(db_path, kept))
            throw CatalogError(("cannot keep the original under " + kept).toStdString());
        if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(db_path).constData()) != 0)
            throw CatalogError(("cannot put the converted catalog in place: " + db_path).toStdString());
    } catch (const CatalogError& error) {
        window.reset();
        close_pooled_connections();
        QFile::remove(partial);
        message = QStringLiteral(
                      "點歌資料庫 %1 是 Microsoft Access (Jet) 格式, 轉換失敗: %2\n"
                      "原檔案沒有更動, 下次啟動會再試一次。\n\n"
                      "The Access (Jet) catalog %1 could not be converted: %2\n"
                      "The file has not been changed; the next start tries again.")
                      .arg(shown_path, QString::fromUtf8(error.what()));
        return false;
    }
    window.reset();
    QString text =
        QStringLiteral("已將 Access (Jet) 點歌資料庫轉換完成: %1 首歌曲, %2 位歌手。\n原檔案保留在 %3")
            .arg(done.songs)
            .arg(done.singers)
            .arg(QDir::toNativeSeparators(kept));
    QString english = QStringLiteral(
                          "The Access (Jet) catalog was converted: %1 songs, %2 singers. The original "
                          "is kept as %3.")
                          .arg(done.songs)
                          .arg(done.singers)
                          .arg(QDir::toNativeSeparators(kept));
    if (!done.report.isEmpty()) {
        text += QStringLiteral("\n%1 筆資料不合本系統規則, 處理方式見 %2")
                    .arg(done.report.size())
                    .arg(QDir::toNativeSeparators(done.report_path));
        english +=
            QStringLiteral(" %1 rows did not follow the station's rules; %2 lists them and what was done.")
                .arg(done.report.size())
                .arg(QDir::toNativeSeparators(done.report_path));
    }
    text += QStringLiteral("\n\n") + english;
    QTextStream(stdout) << text << Qt::endl;
    platform::msg_box(text);
    return true;
}

}  // namespace core
