// Whatever a manager types, a batch file holds or a phone sends is stored and found as typed: a quote,
// "%1" and "%N" after other values, "_", "\", ";", a newline, emoji and a thousand characters go
// through every text field of registration, song maintenance, batch registration and singer maintenance,
// and through the phone search, and read back exactly.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "manage/batch_registe.h"
#include "manage/singer_modify.h"
#include "manage/singer_picker.h"
#include "manage/song_add.h"
#include "manage/song_modify.h"
#include "manage_fixture.h"
#include "platform/paths.h"
#include "web/song_search.h"

namespace {

// Each value once; each is used as a title, a singer, a file path and a search.
QStringList typed_values() {
    QString long_text;
    // Letters and, every fifth character, an ideograph: within what the PostgreSQL catalog's name
    // indexes hold (2,704 bytes a row).
    for (int i = 0; i < 1000; ++i)
        long_text += i % 5 == 4 ? QChar(0x4E00 + (i * 37) % 20000) : QChar(u'a' + i % 26);
    return {
        "It's",
        "%1",
        "愛%5你",  // a "%N" after the values placed before it in the statement
        "A%4B",
        "X%7Y",
        "100%2",
        "A%2B",
        "_",
        "反斜\\線",
        "x'); DELETE FROM song; --",
        "第一行\n第二行",
        "\xF0\x9F\x8E\xA4歌\xF0\x9F\x8E\xB5",
        long_text,
    };
}

// A file path holding `value`, each part short enough for a file name.
QString path_holding(const QString& root, int i, const QString& value) {
    QStringList parts;
    for (qsizetype at = 0; at < value.size(); at += 60) parts << value.mid(at, 60);
    return root + QStringLiteral("/f%1/").arg(i) + parts.join(u'/') + QStringLiteral(".mpg");
}

QString make_file(const QString& location) {
    const QString local = platform::local_path(location);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(local).path())) << local.toStdString();
    QFile out(local);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << local.toStdString();
    out.write("media");
    return location;
}

class TypedValuesTest : public testsupport::ManageTest {
  protected:
    // The one song of title `title`, as "number|title|singer name|location"; several or none are errors.
    QString song_titled(const QString& title) {
        const QStringList rows = rows_of(
            core::Statement(u"SELECT song.song_num, song.song_name, singer.singer_name, song.song_location "
                            u"FROM song LEFT JOIN singer ON singer.singer_code = song.song_singer_code "
                            u"WHERE song.song_name = ")
                .value(title));
        EXPECT_EQ(rows.size(), 1) << title.toStdString();
        return rows.value(0);
    }
    int singers_named(const QString& name) {
        return static_cast<int>(
            rows_of(core::Statement(u"SELECT singer_code FROM singer WHERE singer_name = ").value(name))
                .size());
    }
    // The rows of `statement` as "a|b|c" lines.
    static QStringList rows_of(const core::Statement& statement) {
        auto set = core::open_recordset(statement, core::m1().db_path);
        QStringList rows;
        for (; !set->Eof(); set->MoveNext()) {
            QStringList cells;
            for (int c = 0; c < set->columns().size(); ++c) cells << set->value(c).toString();
            rows << cells.join(u'|');
        }
        return rows;
    }
};

TEST_F(TypedValuesTest, EveryFieldOfEveryFormStoresAndFindsWhatWasTyped) {
    const QStringList values = typed_values();
    for (int i = 0; i < values.size(); ++i) {
        const QString& v = values[i];
        SCOPED_TRACE(QString("value %1: %2").arg(i).arg(v.left(20)).toStdString());
        prompter->shown.clear();

        // 新增歌曲: the title, a singer registered on the spot and the file are all the value.
        const QString file = make_file(path_holding(path("media"), i, v));
        manage::Song_Add add;
        fill(add, 1, i + 1, v, v, file);
        const QString typed_title = add.song_name->text();
        const QString shown_number = add.song_code->text();
        modals.then<manage::singer_add>([](manage::singer_add& registration) {
            registration.singer_sex->setCurrentIndex(1);
            registration.Command1_Click();
        });
        add.add_do_Click();
        EXPECT_TRUE(modals.all_done());
        ASSERT_EQ(prompter->shown, QStringList{"存入ok! 請進行下一首曲的建檔作業"});
        EXPECT_EQ(song_titled(typed_title),
                  shown_number + '|' + typed_title + '|' + v.trimmed() + '|' + file);
        EXPECT_EQ(singers_named(v.trimmed()), 1);

        // 修改刪除歌曲資料: found by the value, then every text field edited to hold it.
        manage::song_modify edit;
        edit.keyword_singer->setText(v);
        edit.keyword_song->setText(v);
        edit.key_search_Click();
        const qsizetype row = edit.found_song_nums.indexOf(shown_number);
        ASSERT_GE(row, 0) << "the song is found by its title and singer as typed";
        edit.List1->setCurrentRow(static_cast<int>(row));
        edit.List1_DblClick();
        EXPECT_EQ(edit.song_name->text(), typed_title);
        edit.song_name->setText(v + "編");
        edit.song_location->setText(v);
        const QString edited_title = edit.song_name->text();
        const QString edited_location = edit.song_location->text();
        edit.key_modify_Click();
        EXPECT_EQ(prompter->shown.size(), 1) << prompter->shown.join(" / ").toStdString();
        EXPECT_EQ(song_titled(edited_title),
                  shown_number + '|' + edited_title + '|' + v.trimmed() + '|' + edited_location);

        // 修改刪除歌手資料: 新增 and 修改 with the value.
        manage::singer_modify singers;
        singers.singer_sex->setCurrentIndex(0);
        singers.singer_name->setText(v + "二");
        singers.singer_insert_Click();
        EXPECT_EQ(singers_named((v + "二").trimmed()), 1);
        singers.singer_code = manage::singer_code_named(v + "二");
        ASSERT_GT(singers.singer_code, 0);
        singers.singer_name->setText(v + "三");
        singers.singer_modify_do_Click();
        EXPECT_EQ(core::singer_name_of(singers.singer_code), (v + "三").trimmed());
        EXPECT_EQ(singers_named((v + "二").trimmed()), 0);
    }

    // 批次登錄: a line per value (a line holds neither a comma nor a line break), its singer a new one.
    QStringList lines;
    QStringList batch_values;
    for (int i = 0; i < values.size(); ++i) {
        if (values[i].contains(u'\n')) continue;
        const QString file = make_file(path("media") + QStringLiteral("/batch%1.mpg").arg(i));
        lines << QFileInfo(file).fileName() + u',' + values[i] + "批," + "國語," + values[i] + "批人,4";
        batch_values << values[i];
    }
    for (int i = 0; i < batch_values.size(); ++i) {
        modals.then<manage::batch_singer_add>([](manage::batch_singer_add& registration) {
            registration.singer_sex->setCurrentIndex(2);
            registration.Command1_Click();
        });
    }
    QFile batch(path("media/batch.txt"));
    ASSERT_TRUE(batch.open(QIODevice::WriteOnly));
    batch.write(lines.join("\n").toUtf8() + "\n");
    batch.close();
    prompter->shown.clear();
    manage::batch_registe window;
    window.reg_file_name->setText(batch.fileName());
    window.batch_reg_do_Click();
    EXPECT_TRUE(modals.all_done());
    EXPECT_EQ(prompter->shown, QStringList{QString("%1筆資料已批次登錄完成").arg(lines.size())});
    for (const QString& v : batch_values) {
        EXPECT_EQ(
            song_titled(v + "批").section('|', 1),
            v + "批|" + v + "批人|" + path("media") + QStringLiteral("/batch%1.mpg").arg(values.indexOf(v)))
            << v.left(20).toStdString();
    }

    // The phone search: by title and by singer, each value found as typed and nothing else.
    for (const QString& v : values) {
        const QStringList words = v.split(QRegularExpression(QStringLiteral("\\s")), Qt::SkipEmptyParts);
        const auto holds_every_word = [&words](const QString& text) {
            for (const QString& word : words) {
                if (!text.contains(word)) return false;
            }
            return true;
        };
        for (const web::SearchBy by : {web::SearchBy::Title, web::SearchBy::Singer}) {
            const web::SearchPage page = web::search_songs(by, v, 0);
            QStringList titles;
            for (const web::FoundSong& song : page.songs) {
                titles << song.title;
                EXPECT_TRUE(holds_every_word(by == web::SearchBy::Title ? song.title : song.singer))
                    << v.left(20).toStdString() << " found " << song.title.toStdString();
            }
            EXPECT_TRUE(titles.contains(v + "編")) << v.left(20).toStdString();
            if (!v.contains(u'\n')) {
                EXPECT_TRUE(titles.contains(v + "批")) << v.left(20).toStdString();
            }
        }
    }
}

}  // namespace
