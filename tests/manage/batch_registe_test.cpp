// Batch registration: the batch file's lines and their checks, registering line by line with unknown
// singers and similar titles on the way, the progress shown, and a run killed halfway.
#include "manage/batch_registe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QThread>

#include "core/database.h"
#include "manage/singer_picker.h"
#include "manage_fixture.h"
#include "platform/text_file.h"
#include "support/media_fixture.h"
#include "support/recording_fixture.h"

using manage::batch_registe;
using manage::batch_same;
using manage::batch_singer_add;
using platform::Answer;

namespace {

enum class Encoding { Big5CrLf, Utf8BomCrLf, Utf8Lf };

// Answers every window a batch opens without a script: an unknown singer is registered under the name
// offered (sex 1) unless on_singer says no, a same-title window is closed. Counts both.
class BatchModals {
  public:
    BatchModals() {
        previous_ = platform::set_modal_hook([this](QWidget& window) {
            if (auto* registration = dynamic_cast<batch_singer_add*>(&window)) {
                ++singers_offered;
                if (on_singer && !on_singer(*registration)) return;
                registration->singer_sex->setCurrentIndex(1);
                registration->Command1_Click();
            } else if (dynamic_cast<batch_same*>(&window)) {
                ++same_titles;
            } else {
                ADD_FAILURE() << "unexpected " << window.metaObject()->className();
            }
        });
    }
    ~BatchModals() { platform::set_modal_hook(previous_); }

    int singers_offered = 0;
    int same_titles = 0;
    std::function<bool(batch_singer_add&)> on_singer;  // before the singer is registered: whether to

  private:
    platform::ModalHook previous_;
};

class BatchRegisteTest : public testsupport::ManageTest {
  protected:
    // The batch file media/`name` holding `lines`.
    QString batch_file(const QStringList& lines, Encoding encoding = Encoding::Big5CrLf,
                       const QString& name = "batch.txt") {
        QString file = path("media/" + name);
        if (encoding == Encoding::Big5CrLf) {
            EXPECT_TRUE(platform::write_text_lines(file, lines));
            return file;
        }
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (encoding == Encoding::Utf8BomCrLf)
            out.write("\xEF\xBB\xBF" + lines.join("\r\n").toUtf8() + "\r\n");
        if (encoding == Encoding::Utf8Lf) out.write(lines.join("\n").toUtf8() + "\n");
        return file;
    }

    void run(const QString& file) {
        window.reg_file_name->setText(file);
        window.batch_reg_do_Click();
    }

    QString media(const QString& name) const { return path("media/" + name); }

    batch_registe window;
};

TEST_F(BatchRegisteTest, TheFolderOfAFileIsItsPathWithoutTheName) {
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\KTV\\list.txt", "D:\\KTV"},  {"C:\\list.txt", "C:"},
        {"/srv/ktv/list.txt", "/srv/ktv"}, {"list.txt", ""},
        {"D:\\KTV\\\\a.txt", "D:\\KTV"},
    };
    for (const auto& [file, folder] : cases) EXPECT_EQ(batch_registe::folder_of_file(file), folder) << file;
}

TEST_F(BatchRegisteTest, BrowseChoosesTheBatchFileAndTheWindowIsSevenTenthsOfTheScreen) {
    EXPECT_EQ(window.windowTitle(), "披次登錄功能");
    EXPECT_NEAR(window.width(), 0.7 * 1024, 1);
    EXPECT_EQ(window.Label1->text(), "請選定披次登錄檔");
    prompter->files.enqueue("/srv/ktv/batch.txt");
    window.select_reg_file_Click();
    EXPECT_EQ(window.reg_file_name->text(), "/srv/ktv/batch.txt");
    window.select_reg_file_Click();  // cancelled
    EXPECT_EQ(window.reg_file_name->text(), "/srv/ktv/batch.txt");
    EXPECT_EQ(prompter->dialog_titles, (QStringList{"選擇檔案", "選擇檔案"}));
}

TEST_F(BatchRegisteTest, TheFirstBadLineStopsTheRunWithItsReasonAndNothingWritten) {
    media_file("a.mpg");
    media_file(".track09.mpg");
    const QStringList good = {"a.mpg,海風,國語,林雨晴,2", "a.mpg,月光,國語,王小明,2", "# 註解",
                              "a.mpg,春天,台語,林雨晴,2", "a.mpg,夏天,台語,新歌手,2"};
    const std::pair<const char*, const char*> cases[] = {
        {"missing.mpg,山風,國語,林雨晴,2", "<=找不到指定的檔!"},
        {",山風,國語,林雨晴,2", "<=找不到指定的檔!"},
        {"9,山風,國語,林雨晴,2", "<=找不到指定的檔!"},  // only a hidden file ends in 09
        {".track09.mpg,山風,國語,林雨晴,2", "<=找不到指定的檔!"},
        {"a.mpg,山風, 國語,林雨晴,2", "<=找不到指定的歌曲種類!"},
        {"a.mpg,山風,國語 ,林雨晴,2", "<=找不到指定的歌曲種類!"},
        {"a.mpg,山風,國,林雨晴,2", "<=找不到指定的歌曲種類!"},
        {"a.mpg,山風,國語,林雨晴,0", "<=所定義的字數有問題!"},
        {"a.mpg,山風,國語,林雨晴,0.5", "<=所定義的字數有問題!"},
        {"a.mpg,山風,國語,林雨晴,二", "<=所定義的字數有問題!"},
        {"a.mpg,山風,國語,林雨晴,40000", "<=所定義的字數有問題!"},
        {"a.mpg,山風,國語,林雨晴", "<=欄位不足五個!"},
        {"a.mpg", "<=欄位不足五個!"},
    };
    BatchModals modals_seen;
    for (const auto& [bad, reason] : cases) {
        prompter->shown.clear();
        run(batch_file(good + QStringList{bad, "a.mpg,秋天,國語,林雨晴,2"}));
        EXPECT_EQ(prompter->shown, QStringList{QString("您所指定的批次檔中=>") + bad + reason}) << bad;
        EXPECT_TRUE(window.batch_lines.isEmpty());
    }
    prompter->shown.clear();
    run(media("none.txt"));
    EXPECT_EQ(prompter->shown, QStringList{"您所指定的披次登錄檔案並不存在ㄛ!"});
    EXPECT_TRUE(songs().isEmpty());
    EXPECT_TRUE(singers().isEmpty());
    EXPECT_EQ(modals_seen.singers_offered + modals_seen.same_titles, 0);
}

TEST_F(BatchRegisteTest, BigFiveAndUtf8FilesRegisterAlikeWithEveryFieldAsWritten) {
    const int16_t lin = add_singer("林雨晴", 0);
    add_song("310001", 3, "It's 100ab", lin);  // "%" or "_" taken as wildcards would match it
    for (const char* name : {"song03.mpg", "track07.mpg", "it's 100%_.mpg", "a.mpg", "b.mpg"})
        media_file(name);
    const QStringList lines = {"# 台語新歌, 2026",
                               "   ",
                               "  # 縮排的註解",
                               "song03.mpg, 海風 ,國語, 林雨晴 ,2",
                               "7,月光下,國語,林雨晴,3.7",
                               "it's 100%_.mpg,It's 100%_,英語,林雨晴,10",
                               "",
                               "a.mpg,春天來了,國語,林雨晴, 4 ",
                               "b.mpg,夏天來了,國語,林雨晴,4"};
    const QString today = manage::today_text();
    const QString singer = QString::number(lin);
    const QStringList expected = {
        "102001|1|海風|2|" + singer + "|" + today + "|" + media("song03.mpg"),
        "103001|1|月光下|3|" + singer + "|" + today + "|" + media("track07.mpg"),
        "104001|1|春天來了|4|" + singer + "|" + today + "|" + media("a.mpg"),
        "104002|1|夏天來了|4|" + singer + "|" + today + "|" + media("b.mpg"),
        "310001|3|It's 100ab|10|" + singer + "|2026/01/01|",
        "310002|3|It's 100%_|10|" + singer + "|" + today + "|" + media("it's 100%_.mpg"),
    };
    BatchModals modals_seen;
    for (Encoding encoding : {Encoding::Big5CrLf, Encoding::Utf8BomCrLf, Encoding::Utf8Lf}) {
        core::execute_sql("DELETE FROM song WHERE song_num <> '310001'", db_path());
        prompter->shown.clear();
        run(batch_file(lines, encoding));
        EXPECT_EQ(songs(), expected) << static_cast<int>(encoding);
        EXPECT_EQ(prompter->shown, QStringList{"5筆資料已批次登錄完成"})
            << "comments and blank lines not counted";
        EXPECT_TRUE(window.reg_file_name->text().isEmpty());
        EXPECT_EQ(window.batch_lines.size(), 5);
        EXPECT_EQ(window.batch_lines.first(), "song03.mpg, 海風 ,國語, 林雨晴 ,2") << "kept as read";
    }
    EXPECT_EQ(modals_seen.singers_offered + modals_seen.same_titles, 0);
}

TEST_F(BatchRegisteTest, AnUnknownSingerIsRegisteredUnderTheConfirmedNameOrTheLineIsLeftOut) {
    media_file("a.mpg");
    BatchModals modals_seen;
    int offered = 0;
    modals_seen.on_singer = [&](batch_singer_add& registration) {
        EXPECT_EQ(registration.windowTitle(), "批次登錄--新增歌手資料");
        EXPECT_EQ(registration.singer_name->text(), "新歌手");
        if (++offered > 1) return false;  // closed without registering
        registration.singer_name->setText(" 新歌手二 ");
        return true;
    };
    run(batch_file({"a.mpg,海風,國語, 新歌手 ,2", "a.mpg,月光,國語,新歌手,2", "a.mpg,山風,國語,新歌手二,2"}));
    EXPECT_EQ(offered, 2);
    const QStringList registered = singers();
    ASSERT_EQ(registered.size(), 1);
    EXPECT_EQ(registered.first().section('|', 1), "新歌手二|1");
    const QString code = registered.first().section('|', 0, 0);
    QStringList titles;
    for (const QString& row : songs()) {
        EXPECT_EQ(row.section('|', 4, 4), code);
        titles << row.section('|', 2, 2);
    }
    EXPECT_EQ(titles, (QStringList{"海風", "山風"}));
    EXPECT_EQ(prompter->shown,
              (QStringList{"演唱者 \"新歌手\" 沒有登錄, 月光 沒有登錄", "3筆資料已批次登錄完成"}));
}

TEST_F(BatchRegisteTest, ALineWhoseNumberAnotherRoomTookMeanwhileGetsTheNextFreeOne) {
    media_file("a.mpg");
    BatchModals modals_seen;
    modals_seen.on_singer = [&](batch_singer_add&) {
        // The line was numbered 102001 before its singer was asked for; another room takes the number.
        add_song("102001", 1, "別的歌", add_singer("別的歌手", 0));
        return true;
    };
    run(batch_file({"a.mpg,海風,國語,新歌手,2", "a.mpg,月光,國語,新歌手,2"}));
    EXPECT_EQ(modals_seen.singers_offered, 1);
    QStringList numbered;
    for (const QString& row : songs()) numbered << row.section('|', 0, 0) + ' ' + row.section('|', 2, 2);
    EXPECT_EQ(numbered, (QStringList{"102001 別的歌", "102002 海風", "102003 月光"}));
    EXPECT_EQ(prompter->shown, QStringList{"2筆資料已批次登錄完成"});
}

TEST_F(BatchRegisteTest, SimilarTitlesGoToBatchSameWhichRegistersFromTheCurrentLine) {
    const int16_t lin = add_singer("林雨晴", 0);
    const int16_t wang = add_singer("王小明", 1);
    const QString old_file = media_file("old.mpg");
    add_song("102001", 1, "海風", lin, old_file);
    for (const char* name : {"a.mpg", "b.mpg", "c.mpg"}) media_file(name);
    int opened = 0;
    const platform::ModalHook previous = platform::set_modal_hook([&](QWidget& shown) {
        auto* same = dynamic_cast<batch_same*>(&shown);
        ASSERT_NE(same, nullptr) << shown.metaObject()->className();
        EXPECT_EQ(same->windowTitle(), "批次新增");
        EXPECT_EQ(same->org_kill->text(), "刪除");
        EXPECT_EQ(same->org_kill->toolTip(), "刪除之後,原始檔案也會一並刪除");
        EXPECT_EQ(same->new_singer_code, wang);
        EXPECT_EQ(same->new_song_name->text(), "海風");
        if (++opened == 1) {
            EXPECT_EQ(same->new_song_num, "102002");
            EXPECT_EQ(same->org_song_name->count(), 1);
            same->new_add_Click();
        } else {
            EXPECT_EQ(same->new_song_num, "102003");
            ASSERT_EQ(same->org_song_name->count(), 2);
            same->org_song_name->setCurrentIndex(same->same_title_songs[0].number == "102001" ? 0 : 1);
            prompter->answers << Answer::Yes << Answer::No;
            same->org_kill_Click();
            EXPECT_EQ(same->Frame1->title(), "原本歌曲登錄及檔案以刪除");
            EXPECT_EQ(same->new_song_num, "102001");
        }
    });
    run(batch_file({"a.mpg,海風,國語,王小明,2", "b.mpg, 海風,國語,王小明,2", "c.mpg,山風,國語,王小明,2"}));
    platform::set_modal_hook(previous);
    EXPECT_EQ(opened, 2);
    const QString today = manage::today_text();
    EXPECT_EQ(songs(),
              (QStringList{QString("102001|1|山風|2|%1|%2|%3").arg(wang).arg(today, media("c.mpg")),
                           QString("102002|1|海風|2|%1|%2|%3").arg(wang).arg(today, media("a.mpg"))}))
        << "the earlier song deleted, its number free again for the next line";
    EXPECT_FALSE(QFile::exists(old_file));
    EXPECT_EQ(
        prompter->shown,
        (QStringList{
            "海風與編號102001,林雨晴,有類似曲名. 請修改或取消登錄!!", "存入ok! 請進行下一首曲的批次作業",
            "海風與編號102001,林雨晴,有類似曲名. 請修改或取消登錄!!",
            "若是刪除舊曲, 則舊曲的歌檔也會從系統中刪除掉!\n而舊曲的曲目編號也會即時讓給新的登錄!!\n請確定",
            "舊曲目已刪除, 是否讓新曲目替換上?", "3筆資料已批次登錄完成"}));
}

// Records the value the progress bar shows each time it is painted.
class PaintedValues : public QObject {
  public:
    explicit PaintedValues(QProgressBar& bar) : bar_(bar) { bar.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) values << bar_.value();
        return false;
    }
    QList<int> values;

  private:
    QProgressBar& bar_;
};

TEST_F(BatchRegisteTest, ManyLinesAreRegisteredWithTheProgressDrawnWhileALineWaits) {
    media_file("a.mpg");
    constexpr int kLines = 600;
    QStringList lines;
    for (int i = 1; i <= kLines; ++i)
        lines << QString("a.mpg,歌%1,國語,歌手%2,4").arg(i, 3, 10, QChar('0')).arg(i / 10);
    window.show();
    PaintedValues painted(*window.batch_progress);
    BatchModals modals_seen;
    modals_seen.on_singer = [&](batch_singer_add&) {
        const int n = 10 * modals_seen.singers_offered - (modals_seen.singers_offered == 1 ? 9 : 10);
        EXPECT_TRUE(window.batch_progress->isVisible());
        EXPECT_FALSE(window.close_window->isEnabled()) << "a running batch is not left";
        EXPECT_EQ(window.batch_progress->text(), QString("%1 / %2").arg(n).arg(kLines));
        EXPECT_EQ(window.Label2->text(), QString("歌%1").arg(n, 3, 10, QChar('0')));
        EXPECT_TRUE(painted.values.contains(n)) << "drawn before the line waits: " << n;
        // Uncovered while the line waits, the window draws again in the modal window's event loop.
        painted.values.clear();
        window.update();
        QCoreApplication::processEvents();
        EXPECT_EQ(painted.values, QList<int>{n});
        return true;
    };
    run(batch_file(lines));
    EXPECT_EQ(modals_seen.singers_offered, kLines / 10 + 1);
    const QStringList registered = songs();
    ASSERT_EQ(registered.size(), kLines);
    EXPECT_EQ(registered.first().section('|', 0, 2), "104001|1|歌001");
    EXPECT_EQ(registered.last().section('|', 0, 2), "104600|1|歌600");
    EXPECT_EQ(prompter->shown, QStringList{"600筆資料已批次登錄完成"});
    EXPECT_FALSE(window.batch_progress->isVisible());
    EXPECT_TRUE(window.batch_reg_do->isEnabled());
    EXPECT_TRUE(window.close_window->isEnabled());
    QTest::mouseClick(window.close_window, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible()) << "離開 closes the window";
}

// A run killed in the middle of registering leaves whole songs only; the same file run again registers
// the rest and sends the registered lines to batch_same. The child (this test program again) runs a
// 500-line batch on the parent's catalog and is killed once part of it is in.
TEST_F(BatchRegisteTest, AKilledRunLeavesWholeSongsAndARunAgainRegistersNothingTwice) {
    constexpr int kLines = 500;
    const QByteArray child_catalog = qgetenv("KARAOKE_BATCH_CHILD_CATALOG");
    if (!child_catalog.isEmpty()) {
        core::m1().db_path = QString::fromLocal8Bit(child_catalog);
        BatchModals modals_seen;
        modals_seen.on_singer = [&](batch_singer_add&) {
            // Paced so that the parent sees the run halfway; held from line 400 on until it is killed.
            QThread::msleep(20);
            if (modals_seen.singers_offered > 40) QThread::sleep(60);
            return true;
        };
        run(qEnvironmentVariable("KARAOKE_BATCH_CHILD_FILE"));
        ADD_FAILURE() << "not killed";
        return;
    }

    media_file("a.mpg");
    add_singer("老歌手", 0);
    QStringList lines;
    for (int i = 0; i < kLines; ++i) {
        // Every tenth line brings a new singer; the others sing with the line before.
        const QString singer = i % 10 == 0 ? QString("新歌手%1").arg(i / 10) : QString("老歌手");
        lines << QString("a.mpg,第%1首,國語,%2,5").arg(i, 3, 10, QChar('0')).arg(singer);
    }
    const QString file = batch_file(lines);
    core::close_pooled_connections();

    QProcessEnvironment environment;
    environment.insert("KARAOKE_BATCH_CHILD_CATALOG", db_path());
    environment.insert("KARAOKE_BATCH_CHILD_FILE", file);
    QProcess child;
    testsupport::set_up_child_test(
        child, "BatchRegisteTest.AKilledRunLeavesWholeSongsAndARunAgainRegistersNothingTwice", environment);
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    const bool halfway = testsupport::wait_until(
        [&] { return testsupport::catalog_rows("SELECT COUNT(*) FROM song").value(0).toInt() >= 150; },
        60000);
    child.kill();
    child.waitForFinished();
    ASSERT_TRUE(halfway) << child.readAll().toStdString();
    core::close_pooled_connections();

    const QStringList left = songs();
    ASSERT_GE(left.size(), 150);
    ASSERT_LT(left.size(), kLines) << "killed before the end";
    const QString today = manage::today_text();
    for (int i = 0; i < left.size(); ++i) {
        const QStringList fields = left[i].split('|');
        ASSERT_EQ(fields.size(), 7) << left[i].toStdString();
        EXPECT_EQ(fields[0], QString("105%1").arg(i + 1, 3, 10, QChar('0')));
        EXPECT_EQ(fields[1], "1");
        EXPECT_EQ(fields[2], QString("第%1首").arg(i, 3, 10, QChar('0'))) << "registered in file order";
        EXPECT_EQ(fields[3], "5");
        EXPECT_FALSE(fields[4].isEmpty());
        EXPECT_EQ(fields[5], today);
        EXPECT_EQ(fields[6], media("a.mpg"));
    }
    EXPECT_TRUE(
        testsupport::catalog_rows("SELECT * FROM song WHERE song_num IS NULL OR song_kind IS NULL OR "
                                  "song_name IS NULL OR song_text_count IS NULL OR song_singer_code IS "
                                  "NULL OR song_build_date IS NULL OR song_location IS NULL")
            .isEmpty());
    const QStringList singers_left = testsupport::catalog_rows("SELECT singer_name FROM singer");
    EXPECT_EQ(singers_left.size(), QSet<QString>(singers_left.begin(), singers_left.end()).size())
        << "no singer twice";

    BatchModals modals_seen;
    run(file);
    EXPECT_EQ(modals_seen.same_titles, left.size()) << "each registered line goes to batch_same";
    const QStringList all = songs();
    ASSERT_EQ(all.size(), kLines);
    QSet<QString> titles;
    for (const QString& row : all) titles.insert(row.section('|', 2, 2));
    EXPECT_EQ(titles.size(), kLines) << "every line once";
    EXPECT_EQ(testsupport::catalog_rows("SELECT singer_name FROM singer").size(), kLines / 10 + 1);
}

}  // namespace

namespace {

// Rooms of a venue running batches of one kind and title length at the same moment, each a process of
// its own (this test program again) on the one catalog: every batch completes with its own message
// only, every song gets a number, and no number is given twice.
TEST_F(BatchRegisteTest, RoomsRunningBatchesOfOneKindAndLengthAtOnceAllComplete) {
    constexpr int kRooms = 3;
    constexpr int kLines = 2000;
    const QString test = "BatchRegisteTest.RoomsRunningBatchesOfOneKindAndLengthAtOnceAllComplete";
    const QByteArray child_catalog = qgetenv("KARAOKE_BATCH_ROOM_CATALOG");
    if (!child_catalog.isEmpty()) {
        core::m1().db_path = QString::fromLocal8Bit(child_catalog);
        const QString go = qEnvironmentVariable("KARAOKE_BATCH_ROOM_GO");
        for (int waited = 0; !QFile::exists(go) && waited < 30000; waited += 5) QThread::msleep(5);
        BatchModals no_windows;  // every singer is registered already: any window is a failure
        EXPECT_NO_THROW(run(qEnvironmentVariable("KARAOKE_BATCH_ROOM_FILE")));
        EXPECT_EQ(prompter->shown, QStringList{QString("%1筆資料已批次登錄完成").arg(kLines)});
        EXPECT_EQ(no_windows.singers_offered + no_windows.same_titles, 0);
        return;
    }

    media_file("a.mpg");
    add_singer("歌手", 0);
    const QString go = path("go");
    std::vector<std::unique_ptr<QProcess>> rooms;
    for (int r = 0; r < kRooms; ++r) {
        QStringList lines;
        for (int i = 0; i < kLines; ++i)
            lines << QString("a.mpg,房%1第%2首,國語,歌手,5").arg(r).arg(i, 4, 10, QChar('0'));
        QProcessEnvironment environment;
        environment.insert("KARAOKE_BATCH_ROOM_CATALOG", db_path());
        environment.insert("KARAOKE_BATCH_ROOM_FILE",
                           batch_file(lines, Encoding::Big5CrLf, QString("room%1.txt").arg(r)));
        environment.insert("KARAOKE_BATCH_ROOM_GO", go);
        auto room = std::make_unique<QProcess>();
        testsupport::set_up_child_test(*room, test, environment);
        room->start();
        ASSERT_TRUE(room->waitForStarted());
        rooms.push_back(std::move(room));
    }
    core::close_pooled_connections();
    QFile(go).open(QIODevice::WriteOnly);  // every room starts now
    for (auto& room : rooms) {
        EXPECT_TRUE(room->waitForFinished(280000));
        const std::string output = QString::fromLocal8Bit(room->readAll()).toStdString();
        EXPECT_EQ(room->exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }

    const QStringList numbers = testsupport::catalog_rows("SELECT song_num FROM song ORDER BY song_num");
    ASSERT_EQ(numbers.size(), kRooms * kLines);
    EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), numbers.size()) << "no number twice";
    for (const QString& number : numbers) EXPECT_TRUE(number.startsWith("105")) << number.toStdString();
    const QStringList titles = testsupport::catalog_rows("SELECT DISTINCT song_name FROM song");
    EXPECT_EQ(titles.size(), kRooms * kLines) << "every line once";
}

}  // namespace
