// The catalog's songs: every statement the station runs on the table song, each written out for both
// engines (core/catalog/statement.h), with typed answers. `location` is the catalog's, as the store
// takes it (m1().db_path). Every call throws CatalogError as the store does. User-interface thread.
#pragma once

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <optional>

#include "core/catalog/recordset.h"
#include "core/module1.h"

namespace core {

// One row of the table song. A NULL number reads as 0, a NULL text as an empty text.
struct CatalogSong {
    QString number;           // song_num
    int16_t kind = 0;         // song_kind
    QString title;            // song_name
    int16_t text_count = 0;   // song_text_count
    int32_t singer_code = 0;  // song_singer_code
    QString build_date;       // song_build_date
    QString location;         // song_location, the media file
};

// A song with its singer's name ("找不到" when the singer row is missing).
struct SungSong {
    QString number;
    QString title;
    QString singer;
};

std::optional<CatalogSong> song_by_number(const QString& location, const QString& number);
std::optional<SungSong> sung_song_by_number(const QString& location, const QString& number);
// The singers' names of the songs `numbers`, by song number; a number no song has is left out.
QHash<QString, QString> singers_of_songs(const QString& location, const QStringList& numbers);

// The songs of `kind` whose title has `text_count` characters (ten and more: every title longer than
// nine, shortest first), in stroke order, rows [first, first + limit) of the list: number and title.
QVector<SongRow> songs_of_kind(const QString& location, int16_t kind, int16_t text_count, qsizetype first,
                               qsizetype limit);
qsizetype count_songs_of_kind(const QString& location, int16_t kind, int16_t text_count);

// A singer's songs, shortest title first, then in stroke order: number and title.
QVector<SongRow> songs_of_singer(const QString& location, int32_t singer_code, qsizetype first,
                                 qsizetype limit);
qsizetype count_songs_of_singer(const QString& location, int32_t singer_code);

// Every song, or the songs of one kind.
qsizetype count_songs(const QString& location, std::optional<int16_t> kind = {});

// Prepares the song lists' and the lookups' statements and maps the file, reading nothing.
void warm_up_songs(const QString& location);

// The numbers of the songs from `low` up to, not including, `high` (a prefix's range).
QSet<QString> song_numbers_between(const QString& location, const QString& low, const QString& high);

// A song titled `title` other than the song `number` (one of them, when several are).
std::optional<CatalogSong> song_titled(const QString& location, const QString& title, const QString& number);

// Whether some song names `media` as its file (the stored text trimmed on both sides).
bool song_at(const QString& location, const QString& media);

// The songs whose title begins with `title` taken literally and whose length is `text_count`, every
// column of song, in the order the catalog returns them.
RecordsetPtr songs_titled_from(const QString& location, const QString& title, int16_t text_count);

// The manager's song search: the songs whose title or number begins with `keyword`, in stroke order
// (title, number, singer code); the songs of the singers whose name begins with `singer` and is not
// empty, ordered by singer, then title (title, number, the singer's name); and how many singers have an
// empty name (when the singer keyword is empty too: they stand for every singer).
struct FoundTitle {
    QString title;
    QString number;
    int32_t singer_code = 0;
    QString singer;  // the singer's name, in songs_of_singers_from()'s answer
};
QVector<FoundTitle> songs_from(const QString& location, const QString& keyword);
QVector<FoundTitle> songs_of_singers_from(const QString& location, const QString& singer,
                                          const QString& keyword);
int nameless_singers_from(const QString& location, const QString& singer);

// The catalog's booklet: song_num, song_kind, song_name, song_text_count, song_singer_code of every
// song, or of those whose title holds `word` and that were registered on `since` or later, by kind,
// length and title.
RecordsetPtr booklet_songs(const QString& location);
RecordsetPtr booklet_songs_since(const QString& location, const QString& word, const QDate& since);

// Changes. insert_song() throws CatalogConflict when the number is taken.
void insert_song(const QString& location, const CatalogSong& song);
// Every column but the number, of the song `song.number`.
void update_song(const QString& location, const CatalogSong& song);
void rename_song(const QString& location, const QString& number, const QString& title);
void delete_song(const QString& location, const QString& number);

}  // namespace core
