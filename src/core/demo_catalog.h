// The demo catalog a first start fills a new karaoke.mdb with, so that a newcomer can order and sing at
// once: about twenty songs of several kinds and title lengths by singers of each sex code, each with a
// short media file made on the spot with ffmpeg (a test pattern with the title and number drawn in, and
// three audio tracks of different tones).
#pragma once

#include <QString>
#include <QStringList>

namespace core {

struct DemoSong {
    QString number;  // song_num: kind digit, title length in two digits, sequence
    int kind;
    QString title;
    int singer;  // index into demo_singers()
};

struct DemoSinger {
    QString name;
    int sex;  // 0 female, 1 male, 2 group or other
};

const QVector<DemoSinger>& demo_singers();
const QVector<DemoSong>& demo_songs();

// The number of characters of a title, as song_text_count holds it.
int title_length(const QString& title);

// Fills the catalog at `db_path` (new, with its tables) with the demo songs and singers, their media in
// `media_dir` (created if missing), each `seconds` long. Media generation runs several ffmpeg processes
// at once; a song whose media could not be made is still registered (the player skips a missing file).
// Answers the messages of what failed (empty when all went well).
QStringList fill_demo_catalog(const QString& db_path, const QString& media_dir, int seconds = 20);

}  // namespace core
