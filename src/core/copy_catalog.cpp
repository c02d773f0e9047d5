#include "core/copy_catalog.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/catalog/catalog_load.h"
#include "core/catalog/singers.h"
#include "core/catalog/songs.h"
#include "core/database.h"
#include "core/jet_import.h"
#include "core/module1.h"
#include "core/play_history.h"

namespace core {

namespace {

// Inserts every row of `rows` (read with `columns`) into `table` at `to`; answers the row count.
int insert_rows(Recordset& rows, const QString& table, const QStringList& columns, const QString& to) {
    std::vector<int> at;
    for (const QString& column : columns) {
        at.push_back(rows.column_index(column));
        if (at.back() < 0) throw CatalogError(("the source catalog has no column " + column).toStdString());
    }
    RowInserter inserter(to, table, columns);
    int count = 0;
    for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
        SqlValues row;
        for (const int column : at) row << rows.value(column);
        inserter.add(row);
        ++count;
    }
    inserter.flush();
    return count;
}

CopyCounts copy_rows(Recordset& singers, Recordset& songs, const HistoryRows& plays, int64_t codes_given,
                     const QString& to, bool replace);

// The highest singer code the catalog ever gave, deleted singers' too (songs may still name them).
int64_t codes_given(const QString& location) {
    const Statement sequence = Statement().add(
        u"SELECT seq AS n FROM sqlite_sequence WHERE name = 'singer'",
        u"SELECT pg_sequence_last_value(pg_get_serial_sequence('singer', 'singer_code')) AS n");
    int64_t given = 0;
    try {
        RecordsetPtr set = open_recordset(sequence, location);
        if (!set->Eof()) given = set->Fields(QStringLiteral("n")).Value().toLongLong();
    } catch (const CatalogError&) {
        // a catalog that has never numbered a singer
    }
    for (const char* highest :
         {"SELECT MAX(singer_code) AS n FROM singer", "SELECT MAX(song_singer_code) AS n FROM song"}) {
        RecordsetPtr set = open_recordset(Statement(QString::fromLatin1(highest)), location);
        given = std::max<int64_t>(given, set->Fields(QStringLiteral("n")).Value().toLongLong());
    }
    return given;
}

}  // namespace

CopyCounts copy_catalog(const QString& from, const QString& to, bool replace) {
    if (from == to) throw CatalogError("a catalog cannot be copied onto itself");
    if (is_jet_file(from)) {
        const JetImport done = import_jet_catalog(from, to, replace, jet_report_path(from, to));
        return {done.songs, done.singers};
    }
    RecordsetPtr singers;
    RecordsetPtr songs;
    int64_t given = 0;
    HistoryRows plays;
    {
        const ReadBatch snapshot(from);  // both tables as they were at one moment
        singers = open_recordset(Statement(u"SELECT * FROM singer ORDER BY ").order(u"singer_code"), from);
        songs = open_recordset(Statement(u"SELECT * FROM song ORDER BY ").order(u"song_num"), from);
        given = codes_given(from);
        plays = read_play_history(from);
    }
    const bool made = ensure_catalog(to);
    try {
        return copy_rows(*singers, *songs, plays, given, to, replace);
    } catch (const CatalogError&) {
        // A catalog file made for the copy goes again with it; tables made on a server stay, empty.
        if (made && !is_catalog_server(to)) {
            close_pooled_connections();
            QFile::remove(to);
        }
        throw;
    }
}

namespace {

CopyCounts copy_rows(Recordset& singers, Recordset& songs, const HistoryRows& plays, int64_t codes_given,
                     const QString& to, bool replace) {
    CopyCounts counts;
    Transaction transaction(to);
    const int held = static_cast<int>(count_songs(to));
    if (held > 0 && !replace) {
        throw CatalogError(
            QStringLiteral("%1 holds %2 songs already; nothing was copied (--replace empties it first)")
                .arg(shown_location(to))
                .arg(held)
                .toStdString());
    }
    if (replace) {
        empty_catalog(to);
    }
    counts.singers = insert_rows(
        singers, QStringLiteral("singer"),
        {QStringLiteral("singer_code"), QStringLiteral("singer_name"), QStringLiteral("singer_sex")}, to);
    counts.songs =
        insert_rows(songs, QStringLiteral("song"),
                    {QStringLiteral("song_num"), QStringLiteral("song_kind"), QStringLiteral("song_name"),
                     QStringLiteral("song_text_count"), QStringLiteral("song_singer_code"),
                     QStringLiteral("song_build_date"), QStringLiteral("song_location")},
                    to);
    counts.plays = write_play_history(plays, to, replace);
    // A singer the source deleted keeps its code out of use in the copy too: a singer given that code
    // and taken away again moves either engine's numbering past it.
    if (codes_given > 0 && !singer_by_code(to, static_cast<int32_t>(codes_given)))
        reserve_singer_code(to, codes_given);
    transaction.commit();
    // On a server: the server plans the lists from what it knows of the tables, and reads its index-only
    // paths (a word's count in the word index) without visiting the tables once their pages are marked
    // all visible; done now rather than by its autovacuum a minute or so later, until when the first
    // searches on the new catalog took twice their time.
    vacuum_catalog(to);
    return counts;
}

}  // namespace

int copy_catalog_main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    args.removeOne(QStringLiteral("--copy-catalog"));
    const bool replace = args.removeOne(QStringLiteral("--replace"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() != 2 || args[0].startsWith(QStringLiteral("--")) ||
        args[1].startsWith(QStringLiteral("--"))) {
        err << "usage: zintar-karaoke --copy-catalog FROM TO [--replace]\n"
               "  FROM, TO: a catalog file (karaoke.mdb) or a PostgreSQL connection string\n";
        return 2;
    }
    try {
        if (is_jet_file(args[0])) {
            // The old station's Access catalog: rows the station's rules refuse are listed in a report.
            const JetImport done =
                import_jet_catalog(args[0], args[1], replace, jet_report_path(args[0], args[1]));
            out << "Copied " << done.songs << " songs and " << done.singers << " singers from "
                << shown_location(args[0]) << " to " << shown_location(args[1]) << "\n";
            if (!done.report.isEmpty()) {
                out << done.report.size() << " rows did not follow the station's rules; see "
                    << done.report_path << "\n";
            }
            close_pooled_connections();
            return 0;
        }
        const CopyCounts counts = copy_catalog(args[0], args[1], replace);
        out << "Copied " << counts.songs << " songs and " << counts.singers << " singers from "
            << shown_location(args[0]) << " to " << shown_location(args[1]) << "\n";
        if (counts.plays > 0) out << "and " << counts.plays << " plays of the play history\n";
        close_pooled_connections();
        return 0;
    } catch (const CatalogError& error) {
        err << "zintar-karaoke --copy-catalog: " << QString::fromUtf8(error.what()) << "\n";
        close_pooled_connections();
        return 1;
    }
}

}  // namespace core
