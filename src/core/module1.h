// Module1: the state every screen of the station shares for the whole run, and the small procedures
// every screen uses. One object, reached through m1(); init_globals() sets its start-up values, and
// tests start each case from a fresh object with reset_module1().
//
// Flags are 16-bit values, -1 (kTrue) for true and 0 (kFalse) for false; codes (kinds, sexes, singer
// codes, title lengths, page numbers, key codes) are 16-bit signed integers.
//
// Everything here runs on the user-interface thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>
#include <memory>

#include "core/paged_table.h"
#include "platform/file_system.h"

class QWidget;

namespace core {

using Flag = int16_t;
inline constexpr Flag kTrue = -1;
inline constexpr Flag kFalse = 0;
inline constexpr Flag flag(bool value) {
    return value ? kTrue : kFalse;
}

inline constexpr int twips_per_pixel = 15;
inline constexpr int kQueueSlots = 5001;       // songs the order queue holds at most
inline constexpr int kSingerTableRows = 1001;  // singer_table rows 0..1000 (grows for longer lists)
inline constexpr int kSongTableRows = 1501;    // song_table rows 0..1500 (grows for longer lists)
inline constexpr int kKindCount = 8;           // song kinds 0..7

// One song of the order queue (core/order_queue.h).
struct QueueSlot {
    QString number;  // song_num as the catalog holds it
    QString label;   // text shown in queue listings
};

struct SingerRow {
    QString code;  // singer_code in decimal digits
    QString name;
    bool operator==(const SingerRow&) const = default;
};

struct SongRow {
    QString number;  // song_num
    QString label;   // title alone (a singer's list) or title "--" singer (a kind list)
    bool operator==(const SongRow&) const = default;
};

using SingerTable = PagedTable<SingerRow>;
using SongTable = PagedTable<SongRow>;

struct Module1 {
    // Constants and start-up values (init_globals).
    int16_t max_page = 500;              // highest page any paged list reaches
    int16_t lines_per_page = 8;          // rows per page of the queue and the recordings list
    QString app_dir;                     // the station folder, ending in a separator
    QString db_path;                     // app_dir + "karaoke.mdb"
    std::array<QString, 11> kind_names;  // slots 0..7 the kind names, 8..10 empty

    // Paging tables filled by the loaders (core/lookups.h), which read the rows of a page as it is drawn.
    SingerTable singer_table{kSingerTableRows};
    SongTable song_table{kSongTableRows};

    std::unique_ptr<platform::FileSystem> fso;  // created when the main screen loads
};

// The shared state.
Module1& m1();

// Replaces the shared state with a fresh object (tests); `app_dir` becomes the station folder that
// init_globals() uses.
void reset_module1();

// The station folder init_globals() puts into app_dir (default: the current folder).
void set_station_folder(const QString& station);
QString station_folder();

// Sets the constants and start-up values and fills kind_names.
void init_globals();

// The code 0..7 whose kind name equals `name` exactly, or -1.
int16_t kind_code_of(const QString& name);

// Waits `seconds` of station time while handling events (platform::Clock).
void wait_seconds(int16_t seconds);

// True (-1) if the file can be opened for reading; false (0) on any failure.
Flag file_exists(const QString& path);

// A copy of `text` with `replacement` in place of every character equal to `find`.
QString replace_char(const QString& text, const QString& find, const QString& replacement);

// Text placed between single quotes in a statement: "'" + text with its quotes doubled + "'". A value
// a person typed, a file held or a phone sent is bound instead (open_recordset()/execute_sql() values).
QString sql_text(const QString& text);

// `text` as part of a LIKE pattern in which it matches literally: "%", "_" and `escape` itself are each
// preceded by `escape`, which the statement names with ESCAPE.
QString like_literal(const QString& text, QChar escape);

// Multiplies `control`'s width, height, top, left and font size by `factor` and gives it the face
// "標楷體". A change the control does not take is skipped silently.
void scale_control(QWidget* control, float factor);

}  // namespace core
