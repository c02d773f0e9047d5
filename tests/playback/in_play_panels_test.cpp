// The panels over the playing song: ordering by number, ordering by singer and the queue panel, over a
// real player (the mpv program, headless) singing media made by ffmpeg.
#include "playback/in_play_panels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QTimer>
#include <functional>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/guarded_application.h"
#include "playback/player.h"
#include "playback/small_control_main.h"
#include "playback/small_inttersong.h"
#include "playback/small_order_by_singer.h"
#include "playback/small_ordersong.h"
#include "support/display.h"
#include "support/media_fixture.h"
#include "support/scripted_prompter.h"
#include "support/station_fixture.h"

using core::m1;
using playback::InPlayPanel;
using playback::MediaPlayer;
using playback::player;
using testsupport::wait_until;

namespace {

// Singer i's name; the names sort in the order of i.
QString singer_name(int i) {
    return QStringLiteral("歌手%1").arg(QChar(0x4E00 + i));
}

// Song s (1..6) of singer 6: number "60s", title "歌s".
QString song(int s) {
    return QStringLiteral("60%1").arg(s);
}
QStringList songs(const QString& digits) {
    QStringList numbers;
    for (const QChar d : digits) numbers << song(d.digitValue());
    return numbers;
}

class InPlayPanelTest : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        QDir().mkpath(path("media"));
        long_media = testsupport::make_song_media(path("media"), "long.mpg", 20, 1);
        // Seven female singers: page 2 of five starts with singer 6, who has five songs.
        for (int i = 1; i <= 7; ++i) singers.push_back(add_singer(singer_name(i), 0));
        for (int s = 1; s <= 5; ++s) add(song(s), QStringLiteral("歌%1").arg(s), singers[5]);
        add("104001", " 月光小路 ", singers[0]);
    }
    void TearDown() override {
        p.reset();
        StationTest::TearDown();
    }

    // Adds a song whose media plays longer than a test runs, unless `media` is given.
    void add(const QString& number, const QString& title, int16_t singer, const QString& media = {}) {
        add_song(number, 1, title, singer, media.isEmpty() ? long_media : media);
    }
    void queue(const QString& number) { ASSERT_GE(core::queue_song(order_queue, number), 0); }

    // Opens the player and, when songs are queued, waits until the head song plays.
    void open_player() {
        p = std::make_unique<player>(order_queue);
        p->show();
        if (!order_queue.empty()) {
            ASSERT_TRUE(wait_until([&] { return p->wmp1->playState() == MediaPlayer::kPlaying; }));
        }
    }

    // Presses each character of `keys` on the panel as its key code; "\n" is Enter.
    static void press(InPlayPanel& panel, const QString& keys) {
        for (const QChar c : keys) {
            panel.Picture1_KeyPress(c == u'\n' ? int16_t{13} : static_cast<int16_t>(c.unicode()));
        }
    }
    static QStringList lines(const InPlayPanel& panel) {
        QStringList shown = panel.Picture1->text_lines();
        for (QString& line : shown) line = line.trimmed();
        return shown;
    }
    QStringList queue_numbers() const {
        QStringList numbers;
        for (int i = 0; i < order_queue.size(); ++i) numbers << order_queue.at(i).number;
        return numbers;
    }
    // The queue label of song s of singer 6.
    static QString label(int s) { return QStringLiteral("歌%1--").arg(s) + singer_name(6); }

    QString long_media;
    std::vector<int16_t> singers;
    std::unique_ptr<player> p;
};

TEST_F(InPlayPanelTest, PanelsAreLaidOutOverThePlayer) {
    open_player();
    playback::small_ordersong order(p.get());
    playback::small_order_by_singer by_singer(p.get());
    playback::small_inttersong queue_panel(p.get());
    // On 1024 pixels: keypad column 0.18 or 0.16 of the width, the window 1.4 columns high.
    struct Case {
        InPlayPanel* panel;
        QSize size;
        int cell_width;
        double label_points, key_points;
        QString hint, minus, plus;
        int focus_ms;
    } cases[] = {
        {&order, {184, 258}, 46, 28, 24, "選\"0\"離開", "-", "+", 2000},
        {&by_singer, {492, 229}, 41, 24, 20, "0回主選單", "上頁", "下頁", 3000},
        {&queue_panel, {492, 229}, 41, 24, 20, "選\"0\"離開", "上頁", "下頁", 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel->metaObject()->className());
        InPlayPanel& panel = *c.panel;
        EXPECT_EQ(panel.parentWidget(), p.get());
        EXPECT_TRUE(panel.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(panel.geometry(), QRect(QPoint(47, 13), c.size))
            << "at small_screen_left, small_screen_top";
        EXPECT_EQ(panel.Label_3->text(), c.hint);
        EXPECT_EQ(panel.Label_3->geometry().bottom(), c.size.height() - 1);
        EXPECT_DOUBLE_EQ(platform::widget_font_size(panel.Label1), c.label_points);
        EXPECT_DOUBLE_EQ(platform::widget_font_size(panel.number_key[5]), c.key_points);
        EXPECT_EQ(panel.Timer1.interval(), platform::Clock::real_ms(c.focus_ms));
        EXPECT_TRUE(panel.Timer1.isActive());
        EXPECT_EQ(panel.number_de->text(), c.minus);
        EXPECT_EQ(panel.number_in->text(), c.plus);
        EXPECT_EQ(panel.number_dot->text(), "C");
        EXPECT_EQ(panel.number_enter->text(), "確定");
        // The main screen's keypad arrangement, under Label1: "7" under the empty corner, "0" two
        // keys wide, "+" two keys high, the bottom row above Label_3.
        const QRect seven = panel.number_key[7]->geometry();
        EXPECT_EQ(seven.left(), 0);
        EXPECT_EQ(seven.width(), c.cell_width);
        EXPECT_EQ(panel.number_div->geometry().left(), seven.right() + 1);
        EXPECT_GE(panel.number_div->geometry().top(), panel.Label1->geometry().bottom());
        EXPECT_EQ(panel.number_key[0]->geometry().width(), 2 * seven.width());
        EXPECT_NEAR(panel.number_in->geometry().height(), 2 * seven.height(), 1);
        EXPECT_LE(panel.number_dot->geometry().bottom(), panel.Label_3->geometry().top());
    }
    // The list area: the right two thirds, yellow on dark blue.
    EXPECT_EQ(by_singer.Picture1->geometry(), QRect(164, 0, 328, 229));
    EXPECT_EQ(by_singer.Picture1->BackColor(), QColor(0, 0, 128));
    EXPECT_EQ(by_singer.Picture1->ForeColor(), QColor(255, 255, 0));
    EXPECT_DOUBLE_EQ(by_singer.Picture1->FontSize(), 20);
    EXPECT_DOUBLE_EQ(platform::widget_font_size(by_singer.number_de), 10);
    EXPECT_LE(order.Picture1->width(), 1) << "the order panel has no list";
}

TEST_F(InPlayPanelTest, OrderSongPanelOrdersByNumber) {
    open_player();
    playback::small_ordersong panel(p.get());
    panel.show();
    struct Case {
        QString keys;
        QString label;
        int queued;  // songs in the queue afterwards
    } cases[] = {
        {"104001\n", "月光小路", 1},  // the title without its blanks
        {"\n", "沒這種歌!", 1},
        {"00\n", "沒這種歌!", 1},
        {"1040019.\n", "月光小路", 2},  // "." erases the 9
        {"10", "10", 2},
        {"+-", "10", 2},  // no paging here
        {".\n", "沒這種歌!", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.toStdString());
        press(panel, c.keys);
        EXPECT_EQ(panel.Label1->text(), c.label);
        EXPECT_EQ(order_queue.size(), c.queued);
        EXPECT_TRUE(panel.isVisible());
    }
    EXPECT_EQ(queue_numbers(), QStringList({"104001", "104001"}));
    press(panel, "0\n");
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(InPlayPanelTest, SlashSkipsAndStarChangesTheTrackFromEveryPanel) {
    for (const QString& number : songs("1234")) queue(number);
    open_player();
    playback::small_ordersong order(p.get());
    playback::small_order_by_singer by_singer(p.get());
    playback::small_inttersong queue_panel(p.get());
    queue_panel.show();
    ASSERT_EQ(lines(queue_panel).first(), "1 " + label(1));
    int head = 1;
    for (InPlayPanel* panel : std::initializer_list<InPlayPanel*>{&order, &by_singer, &queue_panel}) {
        SCOPED_TRACE(panel->metaObject()->className());
        const int track = p->audio_track();
        panel->number_mul->click();
        EXPECT_EQ(p->audio_track(), track % 3 + 1);
        panel->number_div->click();
        ++head;
        ASSERT_TRUE(wait_until([&] { return p->wmp1->playState() == MediaPlayer::kPlaying; }));
        EXPECT_EQ(order_queue.head().number, song(head));
        EXPECT_TRUE(panel->key_input.isEmpty()) << "the hot keys go no further";
    }
    EXPECT_EQ(by_singer.menu_state, "2");
    EXPECT_EQ(lines(queue_panel).first(), "1 " + label(4)) << "the open queue panel follows";
    core::queue_song(order_queue, song(1));  // from a phone
    EXPECT_EQ(lines(queue_panel)[1], "2 " + label(1)) << "and shows a song ordered meanwhile";
}

TEST_F(InPlayPanelTest, SingerPanelWalksFiveSingersAndFourSongsAPage) {
    open_player();
    playback::small_order_by_singer panel(p.get());
    panel.show();
    EXPECT_EQ(lines(panel), QStringList({"請輸入曲目種類", "1.女歌手", "2.男歌手", "3.團體or其它", "8.排行榜",
                                         "9.新歌", "0.上一目錄"}));
    press(panel, "9");
    EXPECT_EQ(panel.menu_state, "2") << "no new songs: the sex menu stays";
    EXPECT_TRUE(panel.key_input.isEmpty());

    press(panel, "1");
    ASSERT_EQ(panel.menu_state, "2_1");
    EXPECT_EQ(lines(panel),
              QStringList({"01." + singer_name(1), "02." + singer_name(2), "03." + singer_name(3),
                           "04." + singer_name(4), "05." + singer_name(5), "第 1 頁"}));
    press(panel, "+");
    EXPECT_EQ(lines(panel).first(), "06." + singer_name(6)) << "singer 6 is the first row of page 2";

    press(panel, "6\n");
    ASSERT_EQ(panel.menu_state, "2_2");
    EXPECT_EQ(lines(panel),
              QStringList({"01.歌1", "02.歌2", "03.歌3", "04.歌4", "歌手:" + singer_name(6), "第 1 頁"}));
    press(panel, "+");
    EXPECT_EQ(lines(panel).first(), "05.歌5");

    press(panel, "2\n");  // row numbers run across pages
    EXPECT_EQ(queue_numbers(), songs("2"));
    const QStringList ordered = lines(panel);
    EXPECT_EQ(ordered.mid(ordered.indexOf("歌手:" + singer_name(6)) + 1, 1),
              QStringList({"成功點入:歌2...."}));
    EXPECT_TRUE(panel.key_input.isEmpty());
    for (const char* row : {"6", "9999"}) {  // an empty row inside the table; past the table
        press(panel, QString(row) + "\n");
        EXPECT_TRUE(panel.key_input.isEmpty()) << row;
        EXPECT_EQ(panel.Label1->text(), "沒有這一行") << row;
    }
    EXPECT_EQ(lines(panel).first(), "05.歌5");
    EXPECT_EQ(order_queue.size(), 1);

    press(panel, "0\n");
    EXPECT_EQ(panel.menu_state, "2_1");
    EXPECT_EQ(panel.page_no, 2) << "back at the singer page left";
    press(panel, "0\n");
    EXPECT_EQ(panel.menu_state, "2");
    press(panel, "0");
    EXPECT_FALSE(panel.isVisible()) << "0 alone leaves the sex menu";
}

TEST_F(InPlayPanelTest, SingerPanelTriesEveryEntryAsASongNumberFirst) {
    add("3", "三號歌", singers[1]);  // a song number that is also a row number
    open_player();
    playback::small_order_by_singer panel(p.get());
    panel.show();
    press(panel, "1");
    press(panel, "3\n");  // song 3, not the singer of row 3
    EXPECT_EQ(panel.menu_state, "2_1");
    EXPECT_EQ(panel.Label1->text(), "三號歌");
    EXPECT_EQ(queue_numbers(), QStringList({"3"}));
    EXPECT_TRUE(panel.key_input.isEmpty());

    // No row, past the table, an empty row: emptied. A singer without songs: the digits stay.
    for (const QString entry : {"00", "9999", "8", "4"}) {
        SCOPED_TRACE(entry.toStdString());
        press(panel, entry + "\n");
        EXPECT_EQ(panel.menu_state, "2_1");
        EXPECT_EQ(panel.key_input, entry == "4" ? "4" : "");
        EXPECT_EQ(panel.Label1->text(), entry == "4" ? "4" : "");
    }
    press(panel, ".6\n");
    ASSERT_EQ(panel.menu_state, "2_2");
    press(panel, "3\n");  // in the song list too: song 3, not row 3
    EXPECT_EQ(queue_numbers(), QStringList({"3", "3"}));
    EXPECT_EQ(panel.Label1->text(), "三號歌");
    press(panel, "1\n");
    EXPECT_EQ(queue_numbers(), QStringList({"3", "3", song(1)}));
}

TEST_F(InPlayPanelTest, SingerPanelPagesEndWithTheTables) {
    open_player();
    playback::small_order_by_singer panel(p.get());
    QVector<core::SingerRow> singers;
    for (int n = 0; n < core::kSingerTableRows; ++n)
        singers.push_back({QString::number(n + 1), QStringLiteral("甲")});
    m1().singer_table.assign(singers);
    QVector<core::SongRow> songs;
    for (int n = 0; n < core::kSongTableRows; ++n)
        songs.push_back({QString::number(n + 1), QStringLiteral("乙")});
    m1().song_table.assign(songs);
    panel.chosen_singer_name = QStringLiteral("丙");
    const auto singer_page = [&](int16_t page) { panel.show_singer_page(page); };
    const auto song_page = [&](int16_t page) { panel.show_singer_song_page(page); };
    struct Case {
        std::function<void(int16_t)> show;
        int16_t page;
        QStringList expected;
    } cases[] = {
        {singer_page, 200, {"996.甲", "997.甲", "998.甲", "999.甲", "1000.甲", "第 200 頁"}},
        {singer_page, 201, {"1001.甲"}},  // the last row, then nothing
        {singer_page, 202, {}},
        {song_page, 375, {"1497.乙", "1498.乙", "1499.乙", "1500.乙", "歌手:丙", "第 375 頁"}},
        {song_page, 376, {"1501.乙"}},
        {song_page, 377, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        c.show(c.page);
        EXPECT_EQ(lines(panel), c.expected);
    }
    // "下頁" goes on to those pages.
    press(panel, "1");
    panel.page_no = 201;
    press(panel, "+");
    EXPECT_EQ(panel.page_no, 202);
    EXPECT_TRUE(lines(panel).isEmpty());
}

class QueuePanelTest : public InPlayPanelTest {
  protected:
    void SetUp() override {
        InPlayPanelTest::SetUp();
        add(song(6), "歌6", singers[5]);
    }
    // Empties the queue and queues songs 1..count of singer 6.
    void queue_songs(int count) {
        order_queue.clear();
        for (int s = 1; s <= count; ++s) queue(song(s));
    }
};

TEST_F(QueuePanelTest, ShowsTheQueueFiveRowsAPage) {
    queue_songs(3);
    open_player();
    playback::small_inttersong panel(p.get());
    panel.show();
    const QStringList first_page = {"1 " + label(1), "2 " + label(2), "3 " + label(3), "4", "5",
                                    "第 1 頁",       "插播功能"};
    EXPECT_EQ(lines(panel), first_page);
    press(panel, "-");
    EXPECT_EQ(panel.page_no, 1);
    EXPECT_EQ(lines(panel), first_page);
    press(panel, "+");
    EXPECT_EQ(lines(panel), QStringList({"1", "2", "3", "4", "5", "第 2 頁", "插播功能"}));
    press(panel, "0\n");
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(QueuePanelTest, MovesASongToBeSungThird) {
    queue_songs(1);
    open_player();
    struct Case {
        int queued;
        QString keys;
        QStringList order;  // the queue afterwards
        int moved;          // the slot labelled title + "--插播", or -1
        QString label1;
        QString entry;
    } cases[] = {
        {6, "4\n", songs("124356"), 2, "", ""},
        {6, "3\n", songs("123456"), 2, "", ""},  // already third: only the label changes
        {6, "1\n", songs("123456"), -1, "這種歌不用插播了啦!", ""},
        {6, "2\n", songs("123456"), -1, "這種歌不用插播了啦!", ""},
        {6, "+1\n", songs("126345"), 2, "", ""},  // row 1 of page 2
        {4, "5\n", songs("1234"), -1, "沒歌可插!", ""},
        {6, "7\n", songs("123456"), -1, "7\n\r", "7"},
        {6, "00\n", songs("123456"), -1, "輸入錯誤", ""},
        {6, "104001\n", songs("123456") << "104001", -1, " 月光小路 ", ""},  // the title as it stands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.toStdString());
        queue_songs(c.queued);
        playback::small_inttersong panel(p.get());
        panel.show();
        press(panel, c.keys);
        EXPECT_EQ(queue_numbers(), c.order);
        for (int slot = 0; slot < order_queue.size(); ++slot) {
            EXPECT_EQ(order_queue.at(slot).label.endsWith("--插播"), slot == c.moved) << slot;
        }
        if (c.moved >= 0) {
            const QString moved = order_queue.at(c.moved).label;
            EXPECT_EQ(moved, core::song_name_of(order_queue.at(c.moved).number) + "--插播");
            if (panel.page_no == 1) {
                EXPECT_EQ(lines(panel)[c.moved], "3 " + moved) << "the page is drawn again";
            }
        }
        EXPECT_EQ(panel.Label1->text(), c.label1);
        EXPECT_EQ(panel.key_input, c.entry);
        EXPECT_TRUE(panel.isVisible());
    }
}

TEST_F(QueuePanelTest, FollowsTheQueueWhenASongEndsUnderIt) {
    add("600", "短歌", singers[5], testsupport::make_song_media(path("media"), "short.mpg", 1.0, 1));
    queue("600");
    queue(song(1));
    queue(song(2));
    open_player();
    playback::small_inttersong panel(p.get());
    panel.show();
    ASSERT_EQ(lines(panel).first(), "1 短歌--" + singer_name(6));
    // No key is pressed: the player drops the finished song and the panel draws itself again.
    ASSERT_TRUE(wait_until([&] { return lines(panel).first() == "1 " + label(1); }, 10000));
    EXPECT_EQ(lines(panel).mid(1, 2), QStringList({"2 " + label(2), "3"}));
}

TEST_F(InPlayPanelTest, EachPanelReturnsToTheStripWhenLeft) {
    queue("104001");
    open_player();
    struct Case {
        char key;
        QString leave;
    } cases[] = {{'1', "0\n"}, {'2', "0\n"}, {'3', "0"}};
    playback::small_control_main strip(p.get());
    strip.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        bool strip_hidden = false;
        InPlayPanel* seen = nullptr;
        // Leave the panel from inside its modal wait; should it stay open, close it so the test ends.
        QTimer::singleShot(50, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* panel = qobject_cast<InPlayPanel*>(w); panel && panel->isVisible()) seen = panel;
            }
            strip_hidden = !strip.isVisible();
            if (!seen) {
                testsupport::close_active_modal();
                return;
            }
            press(*seen, c.leave);
            if (seen->isVisible()) {
                ADD_FAILURE() << "the leaving keys did not close the panel";
                seen->close();
            }
        });
        strip.key_press(c.key);
        EXPECT_NE(seen, nullptr) << "the panel was shown";
        EXPECT_TRUE(strip_hidden) << "the strip hides while its panel is up";
        EXPECT_TRUE(strip.isVisible()) << "the strip comes back";
    }
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kPlaying) << "the song played on";
}

// Whether the panel's message shows whole: inside the part of Label1 that shows, which is all of it.
void expect_whole_message(const InPlayPanel& panel, const QString& message) {
    EXPECT_EQ(panel.Label1->text(), message);
    EXPECT_EQ(panel.Label1->visible_rect(), panel.Label1->rect()) << "nothing covers the panel's label";
    const QRect text = panel.Label1->text_rect();
    EXPECT_TRUE(panel.Label1->rect().contains(text))
        << "the text ends at " << text.right() << ", " << text.bottom();
}

TEST_F(InPlayPanelTest, LongMessagesShowWholeInEveryPanel) {
    add("505001", "快樂的小鴨", singers[0]);
    for (const QString& number : songs("123")) queue(number);
    open_player();
    playback::small_ordersong order(p.get());
    playback::small_order_by_singer by_singer(p.get());
    playback::small_inttersong queue_panel(p.get());
    struct Case {
        InPlayPanel* panel;
        QString keys;
        QString message;
        bool shrunk;  // drawn smaller than the label's font
    } cases[] = {
        {&order, "505001\n", "快樂的小鴨", true},
        {&order, "104001\n", "月光小路", false},
        {&queue_panel, "4", "4\n\r", false},  // the line breaks after the digit take no room
        {&queue_panel, ".1\n", "這種歌不用插播了啦!", true},
        {&queue_panel, "12345678901\n", "12345678901\n\r", true},
        {&by_singer, "1505001\n", "快樂的小鴨", false},  // five characters fit the narrower font
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.toStdString());
        c.panel->show();
        press(*c.panel, c.keys);
        expect_whole_message(*c.panel, c.message);
        EXPECT_EQ(c.panel->Label1->fitted_font().pixelSize() < QFontInfo(c.panel->Label1->font()).pixelSize(),
                  c.shrunk);
        c.panel->hide();
    }
}

TEST_F(InPlayPanelTest, OrderingIntoAFullQueueSaysSoInEveryPanel) {
    open_player();
    playback::small_ordersong order(p.get());
    playback::small_order_by_singer by_singer(p.get());
    playback::small_inttersong queue_panel(p.get());
    fill_order_queue({song(1), label(1)});
    struct Case {
        InPlayPanel* panel;
        QString keys;
    } cases[] = {
        {&order, "104001\n"},
        {&queue_panel, "104001\n"},
        {&by_singer, "1104001\n"},  // in the singer list, the entry is a song number
        {&by_singer, "6\n1\n"},     // a row of a singer's songs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.toStdString());
        c.panel->show();
        press(*c.panel, c.keys);
        EXPECT_EQ(c.panel->Label1->text(), "點歌已滿!");
        EXPECT_TRUE(c.panel->key_input.isEmpty());
        EXPECT_EQ(order_queue.songs().back().number, song(1));
    }
    press(order, "555\n");
    EXPECT_EQ(order.Label1->text(), "沒這種歌!") << "a number not in the catalog is still no song";
}

TEST_F(InPlayPanelTest, SingerPanelRowsStayInsideTheListWithTheSingerWhole) {
    const QString group = "東海岸青少年合唱團";
    const int16_t code = add_singer(group, 2);
    add("112001", "外婆家門前那條彎彎的小河", code);
    open_player();
    playback::small_order_by_singer panel(p.get());
    panel.show();
    press(panel, "31\n1\n");
    ASSERT_EQ(panel.menu_state, "2_2");
    ASSERT_EQ(queue_numbers(), QStringList({"112001"}));
    const platform::TextCanvas& area = *panel.Picture1;
    for (const auto& item : area.items()) {
        SCOPED_TRACE(item.text.toStdString());
        EXPECT_LE(item.x + item.width, area.ScaleWidth()) << "nothing runs off the right edge";
    }
    const QStringList shown = lines(panel);
    EXPECT_EQ(shown.filter("歌手:").value(0), "歌手:" + group);
    const QString ordered = shown.filter("成功點入:").value(0);
    EXPECT_TRUE(ordered.startsWith("成功點入:外婆") && ordered.endsWith("....")) << ordered.toStdString();
}

TEST_F(InPlayPanelTest, ACatalogErrorEmptiesThePanelsEntry) {
    testsupport::ScopedPrompter scripted;
    open_player();
    playback::small_ordersong panel(p.get());
    panel.show();
    press(panel, "104001");
    core::close_pooled_connections();
    ASSERT_TRUE(QFile::rename(db_path(), path("karaoke.mdb.away")));
    QFile broken(db_path());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    EXPECT_FALSE(platform::deliver_guarded([&] {
        press(panel, "\n");
        return true;
    }));
    core::close_pooled_connections();
    QFile::remove(db_path());
    ASSERT_TRUE(QFile::rename(path("karaoke.mdb.away"), db_path()));
    ASSERT_EQ(scripted->shown.size(), 1);
    EXPECT_TRUE(scripted->shown[0].startsWith("資料庫錯誤: ")) << scripted->shown[0].toStdString();
    EXPECT_TRUE(panel.key_input.isEmpty());
    EXPECT_TRUE(panel.Label1->text().isEmpty());
    press(panel, "0\n");
    EXPECT_FALSE(panel.isVisible()) << "Enter 0 leaves";
}

}  // namespace
