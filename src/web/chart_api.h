// The phone page's chart and new songs, from the same queries as the keypad's 排行榜 and 新歌:
//   GET api/chart?kind=N   {songs: [{num, name, singer, note}]}  N 0..7 one kind, anything else all
//   GET api/new            {songs: [{num, name, singer, note}]}
// `note` is what the station prints beside a row: the play count ("12次"), the registration day
// ("02/14"). Answers never hold a media path. User-interface thread; throws CatalogError as the
// catalog store does.
#pragma once

#include <QJsonObject>
#include <QUrlQuery>

namespace web {

// The most new songs one answer lists.
inline constexpr int kNewSongsShown = 200;

QJsonObject chart_answer(const QUrlQuery& query);
QJsonObject new_songs_answer();

}  // namespace web
