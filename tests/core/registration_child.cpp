// One room registering songs and singers, started several times at once by the registration tests:
//
//   registration_child LOCATION GO_FILE SONGS SINGERS
//
// waits (at most 30 s) until GO_FILE exists, so that every room starts in the same moment, registers
// SONGS songs of kind 1 with four-character titles, printing "song NUMBER" for each, and the singers
// 歌手1 .. 歌手SINGERS, printing "singer NAME CODE CREATED" for each. Exits 1 on a catalog error.
#include <QFile>
#include <QString>
#include <QThread>
#include <cstdio>

#include "core/database.h"
#include "core/module1.h"
#include "core/registration.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    core::m1().db_path = QString::fromUtf8(argv[1]);
    const QString go = QString::fromUtf8(argv[2]);
    const int songs = QByteArray(argv[3]).toInt();
    const int singers = QByteArray(argv[4]).toInt();
    for (int waited = 0; !QFile::exists(go) && waited < 30000; waited += 2) QThread::msleep(2);
    try {
        for (int i = 0; i < songs; ++i) {
            const QString number =
                core::register_song(1, QStringLiteral("同時登錄"), 4, 1, QStringLiteral("2026/12/22"),
                                    QStringLiteral("D:\\KTV\\x.mpg"));
            std::printf("song %s\n", number.toUtf8().constData());
        }
        for (int i = 1; i <= singers; ++i) {
            const QString name = QStringLiteral("歌手%1").arg(i);
            const core::SingerRegistration singer = core::register_singer(name, 0);
            std::printf("singer %s %d %d\n", name.toUtf8().constData(), singer.code, singer.created ? 1 : 0);
        }
    } catch (const core::CatalogError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    core::close_pooled_connections();
    return 0;
}
