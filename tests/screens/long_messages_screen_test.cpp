// The longest messages and rows of the demo catalog as the guests see them, on a real X display: the
// main screen's label with "沒有這種組合!!", a list page holding the twelve-character title by the
// long-named group, and the in-play panels with a long message and that song. Nothing is cut.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontInfo>

#include "core/demo_catalog.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "platform/clock.h"
#include "playback/player.h"
#include "playback/small_inttersong.h"
#include "playback/small_order_by_singer.h"
#include "support/display.h"
#include "support/media_fixture.h"
#include "support/menu_fixture.h"
#include "support/window_checks.h"

using core::m1;
using testsupport::wait_until;

namespace {

class LongMessagesScreenShot : public testsupport::StationTest {
  protected:
    // The demo catalog's singers and songs, all playing `media` when given.
    void add_demo_catalog(const QString& media = {}) {
        QVector<int16_t> codes;
        for (const core::DemoSinger& singer : core::demo_singers())
            codes << add_singer(singer.name, singer.sex);
        for (const core::DemoSong& song : core::demo_songs()) {
            add_song(song.number, song.kind, song.title, codes[song.singer], media);
        }
    }
    // The demo's Mandarin (國語) song with the longest title.
    static const core::DemoSong& longest_song() {
        const core::DemoSong* longest = &core::demo_songs().first();
        for (const core::DemoSong& song : core::demo_songs()) {
            if (song.kind == 1 && core::title_length(song.title) > core::title_length(longest->title)) {
                longest = &song;
            }
        }
        return *longest;
    }
    static QString singer_of(const core::DemoSong& song) { return core::demo_singers()[song.singer].name; }

    static void settle() {
        for (int i = 0; i < 20; ++i) platform::Clock::wait(5);
    }

    // The label's text lies inside the part of it that shows; on screen, its dark strokes lie inside
    // the text's rectangle and nowhere else in that part.
    static void expect_label_whole(const QImage& shot, const ui::MessageLabel& label) {
        const QRect visible = label.visible_rect();
        const QRect text = label.text_rect();
        EXPECT_TRUE(visible.contains(text)) << "the text ends at " << text.right() << ", " << text.bottom();
        const QPoint origin = label.mapToGlobal(QPoint(0, 0));
        const QRect on_screen_text = text.translated(origin);
        EXPECT_GT(testsupport::share_of(shot, on_screen_text, QColor(0, 0, 0)), 0.01) << "the text is drawn";
        int strokes_outside = 0;
        for (int y = visible.top(); y <= visible.bottom(); ++y) {
            for (int x = visible.left(); x <= visible.right(); ++x) {
                const QPoint at = QPoint(x, y) + origin;
                if (on_screen_text.contains(at)) continue;
                if (qGray(shot.pixel(at)) < 60) ++strokes_outside;
            }
        }
        EXPECT_EQ(strokes_outside, 0) << "no stroke outside the text's rectangle";
    }

    // Every text printed into `area` ends inside it.
    static void expect_rows_inside(const platform::TextCanvas& area) {
        for (const auto& item : area.items()) {
            if (item.kind != platform::TextCanvas::Item::Kind::Text) continue;
            EXPECT_LE(item.x + item.width, area.ScaleWidth()) << item.text.toStdString();
        }
    }
};

TEST_F(LongMessagesScreenShot, MainScreenShowsTheLongestMessageAndRowsWhole) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    add_demo_catalog();
    const core::DemoSong& longest = longest_song();
    ASSERT_EQ(core::title_length(longest.title), 12);
    menu::main_menu screen;
    screen.Form_Load();
    screen.showFullScreen();
    for (const QChar key : QStringLiteral("118"))
        screen.Picture1_KeyPress(static_cast<int16_t>(key.unicode()));
    screen.Picture1_KeyPress(13);
    ASSERT_EQ(screen.Label1->text(), "沒有這種組合!!");
    settle();
    QImage shot = testsupport::grab_screen();
    testsupport::save_screenshot(shot, "main_menu_long_message");
    expect_label_whole(shot, *screen.Label1);
    EXPECT_LE(screen.Label1->fitted_font().pixelSize(), QFontInfo(screen.Label1->font()).pixelSize());
    testsupport::expect_captions_drawn(shot, *screen.Label1);

    // The long titles of 國語, and the longest of them ordered.
    screen.Picture1_KeyPress('.');
    for (const QChar key : QStringLiteral("12"))
        screen.Picture1_KeyPress(static_cast<int16_t>(key.unicode()));
    screen.Picture1_KeyPress(13);
    ASSERT_EQ(screen.menu_state, "1_2");
    int row = 0;
    while (row < m1().song_table.count() && m1().song_table[row].number != longest.number) ++row;
    for (const QChar key : QString::number(row + 1))
        screen.Picture1_KeyPress(static_cast<int16_t>(key.unicode()));
    screen.Picture1_KeyPress(13);
    ASSERT_EQ(core::queue_length(), 1);
    settle();
    shot = testsupport::grab_screen();
    testsupport::save_screenshot(shot, "main_menu_long_rows");
    expect_rows_inside(*screen.Picture1);
    const QStringList lines = screen.Picture1->text_lines();
    const QString listed = lines.filter(QStringLiteral("%1.").arg(row + 1, 3, 10, QChar('0'))).value(0);
    EXPECT_TRUE(listed.endsWith("--" + singer_of(longest))) << listed.toStdString();
    const QString ordered = lines.filter("成功點入:").value(0);
    EXPECT_TRUE(ordered.endsWith("--" + singer_of(longest) + "....")) << ordered.toStdString();
    // Nothing yellow is cut at the right edge of the screen: the rows end before it.
    const QSize size = testsupport::screen_size();
    EXPECT_EQ(testsupport::share_of(shot, QRect(size.width() - 4, 0, 4, size.height()), QColor(255, 255, 0)), 0.0);
    testsupport::expect_canvas_text_drawn(shot, *screen.Picture1);
}

TEST_F(LongMessagesScreenShot, InPlayPanelsShowTheLongestMessageAndRowsWhole) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    QDir().mkpath(path("media"));
    add_demo_catalog(testsupport::make_song_media(path("media"), "song.mpg", 20, 1));
    const core::DemoSong& longest = longest_song();
    for (const char* number : {"104001", "104002", "105001"}) ASSERT_GE(core::queue_song(number), 0);
    playback::player screen;
    screen.showFullScreen();
    ASSERT_TRUE(
        wait_until([&] { return screen.wmp1->playState() == playback::MediaPlayer::kPlaying; }, 10000));

    {
        playback::small_inttersong panel(&screen);
        panel.show();
        for (const int16_t key : {int16_t{'1'}, int16_t{13}}) panel.Picture1_KeyPress(key);
        ASSERT_EQ(panel.Label1->text(), "這種歌不用插播了啦!");
        settle();
        const QImage shot = testsupport::grab_screen();
        testsupport::save_screenshot(shot, "queue_panel_long_message");
        expect_label_whole(shot, *panel.Label1);
        expect_rows_inside(*panel.Picture1);
        testsupport::expect_canvas_text_drawn(shot, *panel.Picture1);
        testsupport::expect_captions_drawn(shot, panel);
    }
    {
        playback::small_order_by_singer panel(&screen);
        panel.show();
        panel.Picture1_KeyPress('3');  // groups
        const auto& singers = m1().singer_table;
        int row = 0;
        while (row < singers.count() && singers[row].name != singer_of(longest)) ++row;
        for (const QChar key : QString::number(row + 1))
            panel.Picture1_KeyPress(static_cast<int16_t>(key.unicode()));
        panel.Picture1_KeyPress(13);
        ASSERT_EQ(panel.menu_state, "2_2");
        ASSERT_EQ(m1().song_table[0].number, longest.number);
        for (const int16_t key : {int16_t{'1'}, int16_t{13}}) panel.Picture1_KeyPress(key);
        ASSERT_EQ(m1().order_queue[core::queue_length() - 1].number, longest.number);
        settle();
        const QImage shot = testsupport::grab_screen();
        testsupport::save_screenshot(shot, "singer_panel_long_rows");
        expect_rows_inside(*panel.Picture1);
        testsupport::expect_canvas_text_drawn(shot, *panel.Picture1);
        const QStringList lines = panel.Picture1->text_lines();
        EXPECT_EQ(lines.filter("歌手:").value(0), "歌手:" + singer_of(longest));
        EXPECT_TRUE(lines.filter("成功點入:").value(0).endsWith("...."));
    }
    screen.close();
}

}  // namespace
