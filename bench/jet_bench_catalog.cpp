// Writes the benchmark's old-station catalog: a Jet 4 file of N songs (titles of two to twelve Chinese
// characters, Windows locations) by 2,000 singers. Usage: jet_bench_catalog OUT.mdb N
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "support/jet_writer.h"

// Builds both tables in memory and writes them in one call at the end; cell values come from the
// row index, so the same N gives the same rows.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: jet_bench_catalog OUT.mdb SONGS\n");
        return 2;
    }
    // Text that is not a number gives 0, and the loop then adds no songs.
    const int songs = QString::fromLocal8Bit(argv[2]).toInt();
    using namespace testsupport::jet;
    Table singers = singer_table();
    for (int i = 1; i <= 2000; ++i) singers.rows.append({i, QStringLiteral("歌手%1號").arg(i), i % 3});
    Table table = song_table();
    table.rows.reserve(songs);
    const QString characters = QStringLiteral("月光小路高山青青等你回家愛情故事夜來香海風吹過花開");
    for (int i = 0; i < songs; ++i) {
        const int length = 2 + i % 11;
        QString title;
        // Song 1 takes positions 7, 20 and 33 % 25 = 8; the step 13 shares no factor with 25, so
        // no position repeats within a title.
        for (int c = 0; c < length; ++c) title += characters[(i * 7 + c * 13) % characters.size()];
        const int kind = i % 8;
        // Song 0 is numbered 002000001: kind 0, length 02, then i + 1 padded to six digits, which
        // keeps numbers distinct. Singer codes wrap within 1 to 2000, and days stop at 28 to suit
        // every month.
        table.rows.append(
            {QStringLiteral("%1%2%3").arg(kind).arg(length, 2, 10, QChar('0')).arg(i + 1, 6, 10, QChar('0')),
             kind, title, length, i % 2000 + 1,
             QStringLiteral("2010/%1/%2")
                 .arg(1 + i % 12, 2, 10, QChar('0'))
                 .arg(1 + i % 28, 2, 10, QChar('0')),
             QStringLiteral("D:\\KTV\\%1\\%2.mpg").arg(kind).arg(i + 1, 6, 10, QChar('0'))});
    }
    write_file(QString::fromLocal8Bit(argv[1]), Version::Jet4, {singers, table});
    return 0;
}
