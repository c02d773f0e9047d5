#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/module1.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "support/media_fixture.h"
#include "support/menu_fixture.h"
#include "support/power_log.h"

using playback::MediaPlayer;

namespace {

class RecordingsBrowserTest : public testsupport::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        folder = platform::local_path("C:\\Record");
        QDir().mkpath(folder);
    }
    void add_recordings(int count) {
        for (int i = 1; i <= count; ++i) {
            QFile file(QDir(folder).filePath(QString("20261222%1歌--歌手.wav").arg(i, 4, 10, QChar('0'))));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    QString folder;
};

TEST_F(RecordingsBrowserTest, NineRecordingsFillTwoPages) {
    add_recordings(9);
    press("7");
    EXPECT_EQ(screen->menu_state, "7");
    QStringList page = lines();
    EXPECT_EQ(page.last(), "錄音檔瀏覽 選 \"0\" 可回主目錄");
    int named = 0;
    for (const QString& line : page) named += line.endsWith(".wav");
    EXPECT_EQ(named, 8);
    EXPECT_EQ(screen->number_dot->text(), "C");

    press("+");
    page = lines();
    EXPECT_TRUE(page[0].startsWith("1.") && page[0].endsWith(".wav"));
    EXPECT_EQ(page[1], "2.");
    press("2\n");
    EXPECT_EQ(screen->menu_state, "7") << "a row past the list";
    EXPECT_TRUE(screen->key_input.isEmpty());
    press("9\n");
    EXPECT_EQ(screen->key_input, "9") << "rows above 8 keep the digits";
    press(".1\n");
    EXPECT_EQ(screen->menu_state, "7_1");
    page = lines();
    EXPECT_EQ(page[0], "您選定的音訊檔資訊如下:");
    EXPECT_EQ(page[1], screen->record_files[8]);
    EXPECT_EQ(page[2], "錄製時間:");
    EXPECT_TRUE(page[3].startsWith(QDate::currentDate().toString("yyyy/M/d")));
    EXPECT_EQ(page.mid(4), QStringList({"1: 播放", "2: 停止", "3: 刪除檔案", "0: 離開"}));
}

// Recordings of long titles by long-named singers, as the recorder names them (up to 255 bytes): on the
// list and on the chosen recording's screen each name ends inside the area, shrunk and then cut with
// "…" like a song row, the start of its date and time kept.
TEST_F(RecordingsBrowserTest, LongRecordingNamesFitTheirRows) {
    const QString stamp = "202612220130";
    const QStringList names = {
        stamp + "春風吹過十二條街道的夜晚--五月天空樂團合唱團.wav",
        stamp + "月光--" + QString("長").repeated(30) + ".wav",
        stamp + QString("海").repeated(60) + ".wav",
    };
    for (const QString& name : names) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    }
    const auto expect_inside = [this](const char* where) {
        for (const auto& item : screen->Picture1->items()) {
            if (item.kind != platform::TextCanvas::Item::Kind::Text) continue;
            EXPECT_LE(item.x + item.width, screen->Picture1->ScaleWidth())
                << where << ": " << item.text.toStdString();
        }
    };
    press("7");
    expect_inside("the list");
    const QStringList page = lines();
    EXPECT_EQ(page.filter(QChar(0x2026)).size(), names.size()) << page.join('\n').toStdString();
    EXPECT_EQ(page.filter(stamp).size(), names.size()) << "each row starts with its date and time";
    for (int row = 1; row <= names.size(); ++row) {
        press(QString::number(row) + "\n");
        ASSERT_EQ(screen->menu_state, "7_1");
        expect_inside("the chosen recording");
        EXPECT_TRUE(lines().join('\n').contains(stamp)) << row;
        press("0\n");
    }
}

TEST_F(RecordingsBrowserTest, PlayStopAndDeleteARecording) {
    testsupport::make_audio_media(folder, "20261222120000月光小路--林雨晴.wav", 3.0);
    add_recordings(1);
    press(
        "7"
        "1\n");
    ASSERT_EQ(screen->menu_state, "7_1");
    const QString chosen = screen->record_files[0];

    EXPECT_EQ(screen->wmpMain, nullptr) << "no player before a recording is played";
    press("2\n");  // stop while nothing plays
    EXPECT_TRUE(label().isEmpty());
    press("1\n");
    EXPECT_EQ(label(), "播放中");
    ASSERT_NE(screen->wmpMain, nullptr);
    ASSERT_TRUE(
        testsupport::wait_until([&] { return screen->wmpMain->playState() == MediaPlayer::kPlaying; }));
    EXPECT_EQ(screen->wmpMain->volume(), 100);
    press("2\n");
    EXPECT_EQ(label(), "停止");
    EXPECT_EQ(screen->wmpMain, nullptr) << "the stopped player is released";

    press("1\n");
    ASSERT_TRUE(
        testsupport::wait_until([&] { return screen->wmpMain->playState() == MediaPlayer::kPlaying; }));
    QFile::setPermissions(QDir(folder).filePath(chosen), QFile::ReadOwner);
    press("3\n");  // deleting stops the playback first, and takes read-only files too
    EXPECT_EQ(screen->wmpMain, nullptr);
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(chosen)));
    EXPECT_EQ(screen->menu_state, "7");
    EXPECT_EQ(screen->page_no, 1);
    EXPECT_FALSE(screen->record_files.contains(chosen));
    EXPECT_EQ(screen->record_files.size(), 1);
}

TEST_F(RecordingsBrowserTest, LeavingStopsThePlaybackAndAnEmptyFolderNamesNothing) {
    testsupport::make_audio_media(folder, "a.wav", 3.0);
    press(
        "7"
        "1\n"
        "1\n");
    ASSERT_TRUE(
        testsupport::wait_until([&] { return screen->wmpMain->playState() == MediaPlayer::kPlaying; }));
    press("0\n");
    EXPECT_EQ(screen->menu_state, "7");
    EXPECT_EQ(screen->wmpMain, nullptr) << "leaving stops the recording and releases its player";
    press("0\n");
    EXPECT_EQ(screen->menu_state, "0");

    QFile::remove(QDir(folder).filePath("a.wav"));
    press("7");
    EXPECT_EQ(screen->record_files, QStringList({""}));
    press("1\n");
    EXPECT_EQ(screen->menu_state, "7") << "the empty row of an empty folder is no recording";
    press("00\n");
    EXPECT_EQ(screen->menu_state, "7");
    EXPECT_TRUE(screen->key_input.isEmpty());
}

TEST_F(RecordingsBrowserTest, ARecordingThatEndsReleasesItsPlayerAndPlaysAgain) {
    testsupport::make_audio_media(folder, "a.wav", 0.5);
    press(
        "7"
        "1\n"
        "1\n");
    ASSERT_NE(screen->wmpMain, nullptr);
    ASSERT_TRUE(testsupport::wait_until([&] { return screen->wmpMain == nullptr; }, 10000))
        << "the player goes once the recording has ended";
    EXPECT_EQ(screen->menu_state, "7_1");
    press("1\n");
    ASSERT_NE(screen->wmpMain, nullptr);
    EXPECT_TRUE(testsupport::wait_until([&] {
        return !screen->wmpMain || screen->wmpMain->playState() == MediaPlayer::kPlaying;
    })) << "played again by a new player";
    EXPECT_EQ(label(), "播放中");
}

const QStringList kPowerOffMenu = {"1. 確定關閉唱歌程式及關機", "2. 確定關閉唱歌程式及繼續",
                                   "   使用這台電腦", "0. 回主選單"};

class PowerOffMenuTest : public testsupport::MenuTest {
  protected:
    testsupport::ScopedPowerLog power;
};

TEST_F(PowerOffMenuTest, EachChoiceAsksAndNoGoesBackToTheMenu) {
    press("0");
    EXPECT_EQ(screen->menu_state, "10");
    EXPECT_EQ(lines(), kPowerOffMenu);
    press("5\n");
    EXPECT_EQ(screen->menu_state, "10") << "other keys do nothing in the menu";
    press("1");
    EXPECT_EQ(screen->menu_state, "10_1");
    EXPECT_EQ(lines(), QStringList({"確定關閉唱歌程式及關機?", "確定: 是", "0: 否"}));
    press("0");
    EXPECT_EQ(screen->menu_state, "10");
    EXPECT_EQ(lines(), kPowerOffMenu);
    press("2");
    EXPECT_EQ(screen->menu_state, "10_2");
    EXPECT_EQ(lines(), QStringList({"確定關閉唱歌程式?", "   (電腦不關機)", "確定: 是", "0: 否"}));
    press("0");
    EXPECT_EQ(lines(), kPowerOffMenu);
    press("0");
    EXPECT_EQ(screen->menu_state, "0");
    EXPECT_TRUE(power.log.isEmpty());
#ifndef Q_OS_WIN
    EXPECT_EQ(platform::shutdown_command(), QStringList({"systemctl", "poweroff"}));
#endif
}

TEST_F(PowerOffMenuTest, OnlyEnterRightAfterTheQuestionEndsTheStation) {
    const struct Case {
        const char* keys;  // from the top menu
        QStringList log;
        const char* state;
    } cases[] = {
        {"02\n", {"end"}, "10_2"},  // the computer keeps running
        {"01\n", {"shutdown", "end"}, "10_1"},
        {"020\n", {}, "10"},  // no, and Enter in the menu does nothing
        {"011\n", {}, "0"},   // a key pressed twice answers no and leaves the menu
        {"022\n", {}, "0"},
        {"01.\n", {}, "0"},
        // Digits typed into the top menu: the one after the question goes back to the top menu, the
        // next opens its menu there.
        {"0121\n", {}, "1"},
        {"0212\n", {}, "2"},
        {"0111\n", {}, "1"},
        {"0200", {}, "0"},
    };
    for (const Case& c : cases) {
        screen->show_main_menu();
        power.log.clear();
        press(QString::fromLatin1(c.keys));
        EXPECT_EQ(power.log, c.log) << c.keys;
        EXPECT_EQ(screen->menu_state, c.state) << c.keys;
    }
}

}  // namespace
