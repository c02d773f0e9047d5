// Old stations' Access catalogs for the tests, written by the test support's Jet writer.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QVariant>

#include "support/jet_writer.h"

namespace jetfixture {

using testsupport::jet::Table;
using testsupport::jet::Version;

inline QVariant null() {
    return QVariant();
}

// A venue's catalog as it stands after years of use: every row the station's rules refuse, beside
// rows that follow them. Jet 3 text must be Big5, so its titles keep to Big5 characters.
inline QVector<Table> awkward_catalog(Version version, bool memo_titles = false) {
    const bool jet4 = version == Version::Jet4;
    Table singers = testsupport::jet::singer_table();
    singers.rows = {
        {1, "林雨晴", 0},    {2, jet4 ? "𪜶樂團" : "五月天", 2},
        {3, "張志明", 1},    {40000, "高音", 0},  // a code above 32767
        {5, "林雨晴", 1},                         // the same name as singer 1
        {6, "周杰倫", 7},                         // a sex outside 0-2
        {7, "已刪除", 1},                         // deleted below
        {3, "鄧麗君", 0},                         // the same code as row 3
        {8, null(), null()},                      // no name, no sex
    };
    singers.deleted = {6};
    Table songs = testsupport::jet::song_table(memo_titles);
    songs.rows = {
        {"104001", 1, "月光小路", 4, 1, "2005/03/05", "D:\\KTV\\國語\\104001.mpg"},
        {"105001", 1, jet4 ? "𠀋𪜶的歌聲" : "五月的歌聲", 5, 2, "2005/3/5", "D:\\KTV\\105001.mpg"},
        {"104001", 1, "高山青青", 4, 3, "2006/01/01", "D:\\KTV\\104001b.mpg"},  // a taken number
        {"104002", 1, "等你回家", 4, 40000, "2006/01/02", "D:\\KTV\\104002.mpg"},
        {"309001", 3, "Love Song", 4, 5, "2006/01/03",
         "D:\\KTV\\English\\309001.mpg"},                                   // 9 letters, length 4
        {"602001", 9, "童年", 2, 6, "", "D:\\KTV\\602001.mpg"},             // kind 9, no date
        {null(), 2, "客家山歌", 4, 999, "2006/13/40", "D:\\KTV\\204.mpg"},  // no number, no singer row
        {"203001", null(), "三個字", null(), null(), null(), null()},       // NULLs
        {"201001", 2, "刪", 1, 1, "2007/07/07", "D:\\KTV\\201001.mpg"},     // deleted below
        {"502001", 5, null(), 2, 3, "2008/08/08", "D:\\KTV\\502001.mpg"},   // no title
    };
    songs.deleted = {8};
    return {singers, songs};
}

// The song and singer tables with `songs` well-formed songs over 100 singers (many data pages).
inline QVector<Table> large_catalog(int songs, bool memo_titles = false) {
    Table singers = testsupport::jet::singer_table();
    for (int i = 1; i <= 100; ++i) singers.rows.append({i, QStringLiteral("歌手%1").arg(i), i % 3});
    Table table = testsupport::jet::song_table(memo_titles);
    table.rows.reserve(songs);
    for (int i = 0; i < songs; ++i) {
        const QString title = QStringLiteral("第%1首").arg(i);
        const int length = static_cast<int>(title.size());
        table.rows.append(
            {QStringLiteral("1%1%2").arg(length, 2, 10, QChar('0')).arg(i + 1, 5, 10, QChar('0')), 1, title,
             length, i % 100 + 1, "2020/01/01",
             QStringLiteral("D:\\KTV\\%1.mpg").arg(i + 1, 6, 10, QChar('0'))});
    }
    return {singers, table};
}

// Runs one of mdbtools' commands; answers its standard output (UTF-8), its exit code in `code`.
inline QString mdbtools(const QString& command, const QStringList& args, int* code = nullptr) {
    QProcess run;
    run.start(command, args);
    run.waitForFinished(60000);
    if (code) *code = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
    return QString::fromUtf8(run.readAllStandardOutput());
}

// Dates a file's modification time back a year, so that any write to it would show.
inline void age(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime().addYears(-1), QFileDevice::FileModificationTime);
}

// What a test checks to know a file was never written: its bytes and its modification time.
struct Untouched {
    explicit Untouched(const QString& path) : path(path) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
        modified = QFileInfo(path).lastModified().toMSecsSinceEpoch();
    }
    bool still() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll() == bytes &&
               QFileInfo(path).lastModified().toMSecsSinceEpoch() == modified;
    }
    QString path;
    QByteArray bytes;
    qint64 modified = 0;
};

}  // namespace jetfixture
