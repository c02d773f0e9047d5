// The phone page's search on the 100,000-song catalog: a phone's search request to the station's web
// server, from sending it to the whole answer received, beside the sqlite3 command running the same
// statement, interleaved in one run. The sqlite3 command's figure is the statement alone as its own timer
// measures it (`.timer on`, output to /dev/null, whole milliseconds), in a session of its own for each
// run, without the command's start. Before timing, it checks that the station answers with the rows the
// sqlite3 command prints.
//
//   search_bench [RUNS]      (default 15; needs the sqlite3 command)
//
// Prints, for each search, min and median of both and the ratio of medians (station/sqlite3), and for
// scale the median of the bare statement prepared once on an open connection in this process (the
// engine's own time, without HTTP), and of the same search without the catalog's word index (its
// LIKE conditions alone, as the station searched before it had the index). KARAOKE_BENCH_SONGS=1000000
// makes a chain's catalog of a million songs. With KARAOKE_BENCH_PG set to an empty database or schema
// the catalog is copied there and the same searches are timed on it, beside psql running the same
// statement (its \\timing, in a session of its own each run) and the search without the word index
// through the catalog store.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/catalog/songs.h"
#include "core/copy_catalog.h"
#include "core/database.h"
#include "core/module1.h"
#include "core/order_queue.h"
#include "core/word_index.h"
#include "support/bench_catalog.h"
#include "web/phone_server.h"
#include "web/song_search.h"

namespace {

struct Search {
    const char* name;
    web::SearchBy by;
    QString text;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The 99th percentile by nearest rank (the largest value below 100 values).
double percentile99(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t rank = (values.size() * 99 + 99) / 100;  // ceil(0.99 n)
    return values[std::max<size_t>(rank, 1) - 1];
}

const char* by_name(web::SearchBy by) {
    return by == web::SearchBy::Title ? "title" : by == web::SearchBy::Singer ? "singer" : "number";
}

// GET `url` on the station's server; answers the body and the milliseconds it took.
QByteArray fetch(QNetworkAccessManager& network, const QUrl& url, double& ms) {
    QElapsedTimer timer;
    timer.start();
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (reply->error() != QNetworkReply::NoError)
        bench::fail("search failed: " + reply->errorString().toStdString());
    reply->deleteLater();
    return body;
}

// Runs the sqlite3 command on `sql`; answers its output.
QByteArray run_sqlite3(const QString& db, const QString& sql) {
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {db, sql});
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        bench::fail("the sqlite3 command failed");
    return process.readAllStandardOutput();
}

// The milliseconds the sqlite3 command's own timer gives `sql` in a session of its own, its output
// thrown away: the statement alone, without the command's start.
double sqlite3_statement_ms(const QString& db, const QString& sql) {
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {db});
    process.write(".output /dev/null\n.timer on\n" + sql.toUtf8() + ";\n");
    process.closeWriteChannel();
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        bench::fail("the sqlite3 command failed");
    const QList<QByteArray> words = process.readAllStandardOutput().simplified().split(' ');
    // "Run Time: real 0.012 user 0.010000 sys 0.000000"
    const qsizetype real = words.indexOf("real");
    if (real < 0 || real + 1 >= words.size()) bench::fail("the sqlite3 command printed no time");
    return words[real + 1].toDouble() * 1000;
}

// `text` (placeholders $1, $2, ...) with `values` written in as literals, for psql (the benchmark's own
// search texts hold no quote).
QString with_pg_literals(QString text, const QVector<QVariant>& values) {
    for (qsizetype n = values.size(); n >= 1; --n) {
        const QVariant& value = values[n - 1];
        const QString literal =
            value.typeId() == QMetaType::QString ? u'\'' + value.toString() + u'\'' : value.toString();
        text.replace(u'$' + QString::number(n), literal);
    }
    return text;
}

// The milliseconds psql's own timer (\\timing) gives the statement in a session of its own, its output
// thrown away: the statement alone, without the command's start and connection; the session set as
// the station sets its own (no compiling to machine code).
double psql_statement_ms(const QString& conninfo, const QString& text, const QVector<QVariant>& values) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c jit=off"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), conninfo});
    process.write("\\o /dev/null\n\\timing on\n" + with_pg_literals(text, values).toUtf8() + ";\n");
    process.closeWriteChannel();
    if (!process.waitForFinished(60'000) || process.exitCode() != 0) bench::fail("the psql command failed");
    const QList<QByteArray> words = process.readAllStandardOutput().simplified().split(' ');
    const qsizetype time = words.indexOf("Time:");  // "Time: 12.345 ms"
    if (time < 0 || time + 1 >= words.size()) bench::fail("the psql command printed no time");
    return words[time + 1].toDouble();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 15;
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        bench::fail("needs the sqlite3 command (apt-get install sqlite3)");

    QTemporaryDir folder;
    core::set_station_folder(folder.path());
    core::init_globals();
    // KARAOKE_BENCH_CATALOG names a catalog file to keep: made there on the first run, searched as it
    // is on the next ones (a million songs take minutes to make).
    const QString kept = qEnvironmentVariable("KARAOKE_BENCH_CATALOG");
    if (!kept.isEmpty()) core::m1().db_path = QDir(kept).absolutePath();
    if (kept.isEmpty() || !QFile::exists(core::m1().db_path)) {
        core::create_catalog(core::m1().db_path);
        bench::fill_catalog(core::m1().db_path);
    }
    const int song_count =
        core::open_recordset(QStringLiteral("SELECT COUNT(*) AS n FROM song"), core::m1().db_path)
            ->Fields(QStringLiteral("n"))
            .Value()
            .toInt();
    std::printf("%d songs\n", song_count);

    core::OrderQueue queue;
    web::PhoneServer server(queue);
    if (!server.start(QHostAddress::LocalHost, 0)) bench::fail("the phone page cannot listen");
    QNetworkAccessManager network;

    const std::vector<Search> searches = {
        {"title, one common word", web::SearchBy::Title, QStringLiteral("愛")},
        {"title, two words", web::SearchBy::Title, QStringLiteral("夢 雨")},
        {"title, a word no title holds", web::SearchBy::Title, QStringLiteral("咖啡")},
        {"title, one word, page 3", web::SearchBy::Title, QStringLiteral("心")},
        {"singer", web::SearchBy::Singer, QStringLiteral("月")},
        {"song number prefix", web::SearchBy::Number, QStringLiteral("104")},
    };
    std::printf("%-30s %22s %11s %22s %8s %12s %12s\n", "search (first page of 50)", "station median (min)",
                "station p99", "sqlite3 median (min)", "ratio", "bare query", "no index");
    const bench::Db bare_db(core::m1().db_path, SQLITE_OPEN_READONLY);
    std::vector<QStringList> file_rows;  // each search's page on the file, for the server's to match
    std::vector<QUrl> urls;
    for (const Search& search : searches) {
        const int offset = search.text == u"心" ? 2 * web::kSearchPageSize : 0;
        // The statement the catalog store hands SQLite (names ordered by their stored stroke-order keys),
        // so that the sqlite3 command runs the same query.
        const auto literal_sql = [&](const web::IndexKeys* keys) {
            const web::SearchStatement search_statement =
                web::search_sql(search.by, search.text, offset, keys);
            return bench::with_literals(search_statement.sqlite(), search_statement.values());
        };
        // The statement that follows the keys read from the index (when the search reads it).
        const std::optional<web::IndexKeys> keys =
            web::index_keys(search.by, search.text, offset, core::m1().db_path);
        const QString sql = literal_sql(keys ? &*keys : nullptr);
        const QByteArray unindexed_utf8 = literal_sql(nullptr).toUtf8();
        QUrl url = server.page_url().resolved(QUrl(QStringLiteral("api/search")));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("by"), QString::fromLatin1(by_name(search.by)));
        query.addQueryItem(QStringLiteral("offset"), QString::number(offset));
        query.addQueryItem(QStringLiteral("q"), QString::fromUtf8(QUrl::toPercentEncoding(search.text)));
        url.setQuery(query);

        // The same rows, in the same order, as the sqlite3 command prints (up to the page's 50).
        double ms = 0;
        const QJsonArray songs =
            QJsonDocument::fromJson(fetch(network, url, ms)).object()[QStringLiteral("songs")].toArray();
        QStringList station_rows;
        for (const QJsonValue& song : songs) {
            const QJsonObject s = song.toObject();
            station_rows << s[QStringLiteral("num")].toString() + u'|' +
                                s[QStringLiteral("name")].toString() + u'|' +
                                s[QStringLiteral("singer")].toString();
        }
        QStringList reference_rows =
            QString::fromUtf8(run_sqlite3(core::m1().db_path, sql)).split(u'\n', Qt::SkipEmptyParts);
        reference_rows = reference_rows.mid(0, web::kSearchPageSize);
        if (station_rows != reference_rows) bench::fail(std::string("different rows for ") + search.name);
        file_rows.push_back(station_rows);
        urls.push_back(url);

        const QByteArray sql_utf8 = sql.toUtf8();
        const bench::Statement bare_query(bare_db, sql_utf8.constData());
        const bench::Statement unindexed_query(bare_db, unindexed_utf8.constData());
        std::vector<double> station, reference, bare, unindexed;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer scan;
            scan.start();
            unindexed_query.run();
            unindexed.push_back(static_cast<double>(scan.nsecsElapsed()) / 1e6);
            fetch(network, url, ms);
            station.push_back(ms);
            reference.push_back(sqlite3_statement_ms(core::m1().db_path, sql));
            QElapsedTimer timer;
            timer.start();
            bare_query.run();
            bare.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        const double a = median(station), b = median(reference);
        // The sqlite3 command's timer counts whole milliseconds: below one there is no ratio to give.
        char ratio[16] = "   <1 ms";
        if (b > 0) std::snprintf(ratio, sizeof ratio, "%8.2f", a / b);
        std::printf("%-30s %12.2f (%6.2f) ms %8.2f ms %12.2f (%6.2f) ms %s %9.2f ms %9.2f ms  [%lld rows]\n",
                    search.name, a, *std::min_element(station.begin(), station.end()), percentile99(station),
                    b, *std::min_element(reference.begin(), reference.end()), ratio, median(bare),
                    median(unindexed), static_cast<long long>(station_rows.size()));
    }

    const QString pg = qEnvironmentVariable("KARAOKE_BENCH_PG");
    if (!pg.isEmpty()) {
        const QString file = core::m1().db_path;
        try {
            // A server catalog holding as many songs as the file is taken as its copy from an earlier run.
            int held = -1;
            try {
                held = static_cast<int>(core::count_songs(pg));
            } catch (const core::CatalogError&) {
            }
            if (held != song_count) {
                QElapsedTimer copying;
                copying.start();
                core::copy_catalog(file, pg, true);
                std::printf("copied to the server with --copy-catalog's code in %.1f s\n",
                            static_cast<double>(copying.elapsed()) / 1000);
            }
            core::ensure_catalog(pg);  // as a room starting on it: the word index is there
        } catch (const core::CatalogError& error) {
            bench::fail(std::string("cannot copy the catalog to the server: ") + error.what());
        }
        core::m1().db_path = pg;
        std::printf("\non the venue's server (%s):\n%-30s %22s %11s %22s %8s %12s\n",
                    core::has_word_index(pg) ? "word index" : "NO word index", "search (first page of 50)",
                    "station median (min)", "station p99", "psql median (min)", "ratio", "no index");
        for (size_t k = 0; k < searches.size(); ++k) {
            const Search& search = searches[k];
            const int offset = search.text == u"心" ? 2 * web::kSearchPageSize : 0;
            // The last statement of the station's search, as the catalog store hands it to the server.
            const web::SearchStatement statement = web::search_statement(search.by, search.text, offset, pg);
            const QString& text = statement.postgres();
            const QVariantList& values = statement.values();
            const web::SearchStatement scan = web::search_sql(search.by, search.text, offset);
            double ms = 0;
            const QJsonArray songs = QJsonDocument::fromJson(fetch(network, urls[k], ms))
                                         .object()[QStringLiteral("songs")]
                                         .toArray();
            QStringList rows;
            for (const QJsonValue& song : songs) {
                const QJsonObject s = song.toObject();
                rows << s[QStringLiteral("num")].toString() + u'|' + s[QStringLiteral("name")].toString() +
                            u'|' + s[QStringLiteral("singer")].toString();
            }
            if (rows != file_rows[k])
                bench::fail(std::string("the server answers other rows for ") + search.name);
            std::vector<double> station, reference, unindexed;
            for (int i = 0; i < runs; ++i) {
                fetch(network, urls[k], ms);
                station.push_back(ms);
                reference.push_back(psql_statement_ms(pg, text, values));
                QElapsedTimer timer;
                timer.start();
                core::open_recordset(scan, pg);
                unindexed.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            }
            const double a = median(station), b = median(reference);
            std::printf("%-30s %12.2f (%6.2f) ms %8.2f ms %12.2f (%6.2f) ms %8.2f %9.2f ms  [%lld rows]\n",
                        search.name, a, *std::min_element(station.begin(), station.end()),
                        percentile99(station), b, *std::min_element(reference.begin(), reference.end()),
                        a / b, median(unindexed), static_cast<long long>(rows.size()));
        }
        core::m1().db_path = file;
    }
    core::close_pooled_connections();
    return 0;
}
