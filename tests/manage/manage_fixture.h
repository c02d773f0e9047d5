// A fresh station for the manager windows: scripted message boxes and file dialogs, a script of the modal
// windows, a media folder, and Song_Add helpers that pick the lists the way the manager does.
#pragma once

#include <QDir>
#include <QFile>

#include "manage/song_add.h"
#include "support/catalog_rows.h"
#include "support/modal_script.h"
#include "support/scripted_prompter.h"
#include "support/station_fixture.h"

namespace testsupport {

class ManageTest : public StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        QDir().mkpath(path(QStringLiteral("media")));
    }

    // A readable file of a few bytes at media/`name` (enough for registration, which only checks that
    // the file opens).
    QString media_file(const QString& name) {
        QString file = path(QStringLiteral("media/") + name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("not checked");
        return file;
    }

    // Picks kind `kind` and length `length` as the manager does: an entry, then the focus moves on.
    static void pick(manage::Song_Add& window, int kind, int length) {
        window.song_kind->setCurrentIndex(kind);
        window.song_kind_Click();
        window.song_kind_LostFocus();
        window.song_text_count->setCurrentIndex(length - 1);
        window.song_text_count_Click();
        window.song_text_count_LostFocus();
    }

    // Fills a whole registration: kind, length, title, singer and file.
    static void fill(manage::Song_Add& window, int kind, int length, const QString& title,
                     const QString& singer, const QString& file) {
        pick(window, kind, length);
        window.song_name->setText(title);
        window.singer_name->setText(singer);
        window.song_location->setText(file);
    }

    static QStringList songs() {
        return catalog_rows(QStringLiteral(
            "SELECT song_num, song_kind, song_name, song_text_count, song_singer_code, song_build_date, "
            "song_location FROM song ORDER BY song_num"));
    }
    static QStringList singers() {
        return catalog_rows(
            QStringLiteral("SELECT singer_code, singer_name, singer_sex FROM singer ORDER BY singer_code"));
    }

    ScopedPrompter prompter;
    ModalScript modals;
};

}  // namespace testsupport
