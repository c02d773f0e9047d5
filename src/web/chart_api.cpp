/*
 * Turns the catalog's chart and new-song queries into JSON objects of one common shape. Both
 * answers pass through listed(), whose flag decides whether a row's note is its play count or its
 * registration day.
 */
#include "web/chart_api.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>

#include "core/module1.h"
#include "core/play_history.h"

namespace web {

namespace {

QJsonObject listed(const QVector<core::ListedSong>& songs, bool chart) {
    QJsonArray rows;
    for (const core::ListedSong& song : songs) {
        rows.append(QJsonObject{
            {QStringLiteral("num"), song.number},
            {QStringLiteral("name"), song.title},
            {QStringLiteral("singer"), song.singer},
            {QStringLiteral("note"), chart ? QStringLiteral("%1次").arg(song.plays)
                                           : song.registered.toString(QStringLiteral("MM/dd"))},
        });
    }
    return {{QStringLiteral("songs"), rows}};
}

}  // namespace

QJsonObject chart_answer(const QUrlQuery& query) {
    bool ok = false;
    const int asked = query.queryItemValue(QStringLiteral("kind")).toInt(&ok);
    // toInt gives 0 for missing or malformed text, so ok is needed to keep that apart from a real
    // kind 0: "3" asks for kind 3, "abc" and "-1" for all kinds.
    const int16_t kind =
        ok && asked >= 0 && asked < core::kKindCount ? static_cast<int16_t>(asked) : core::kAllKinds;
    return listed(core::chart_songs(core::m1().db_path, kind, QDateTime::currentSecsSinceEpoch()), true);
}

QJsonObject new_songs_answer() {
    return listed(core::new_songs(core::m1().db_path, QDate::currentDate(), kNewSongsShown), false);
}

}  // namespace web
