// The longest messages and rows of the demo catalog as the guests see them, on a real X display: the
// main screen's label with "沒有這種組合!!", a list page holding the twelve-character title by the
// long-named group, and the in-play panels with a long message and that song. Nothing is cut. And the
// longest message boxes of manager mode and of the first start (the Jet conversion's counts and report,
// a batch line refused), each in a box on the screen with its button, the text scrolling inside it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

#include "core/database.h"
#include "core/demo_catalog.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/station_files.h"
#include "manage/batch_registe.h"
#include "platform/modal.h"
#include "platform/prompter.h"
#include "platform/text_file.h"
#include "playback/player.h"
#include "playback/small_inttersong.h"
#include "playback/small_order_by_singer.h"
#include "support/display.h"
#include "support/jet_writer.h"
#include "support/media_fixture.h"
#include "support/menu_fixture.h"
#include "support/window_checks.h"
#include "support/x_input.h"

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

    // The box lies on the screen, its buttons inside it below its text, and its text is drawn; a text
    // taller than the box scrolls.
    static void expect_box_on_screen(const QImage& shot, platform::MessageDialog& box) {
        const QRect screen(QPoint(0, 0), testsupport::screen_size());
        EXPECT_TRUE(screen.contains(box.frameGeometry()))
            << box.frameGeometry().width() << "x" << box.frameGeometry().height() << " at "
            << box.frameGeometry().x() << "," << box.frameGeometry().y();
        QTextEdit* text = box.text_area();
        const QRect text_on_screen(text->viewport()->mapToGlobal(QPoint(0, 0)), text->viewport()->size());
        EXPECT_TRUE(box.frameGeometry().contains(text_on_screen));
        for (QAbstractButton* button : box.buttons()) {
            const QRect on_screen(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(box.frameGeometry().contains(on_screen)) << button->text().toStdString();
            EXPECT_GT(on_screen.top(), text_on_screen.bottom()) << "below the text";
        }
        const int text_height = static_cast<int>(text->document()->size().height());
        if (text_height > text->viewport()->height()) {
            EXPECT_TRUE(text->verticalScrollBar()->isVisible()) << "a text taller than its box scrolls";
            EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
        } else {
            EXPECT_FALSE(text->verticalScrollBar()->isVisible()) << "a text that fits does not scroll";
            EXPECT_LE(text->viewport()->height(), text_height + text->fontMetrics().lineSpacing())
                << "the box is as tall as its text";
        }
        EXPECT_GT(testsupport::share_of(shot, text_on_screen, QColor(0, 0, 0)), 0.01) << "the text is drawn";
        testsupport::expect_captions_drawn(shot, box);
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
    menu::main_menu screen{order_queue};
    screen.Form_Load();
    screen.showFullScreen();
    for (const QChar key : QStringLiteral("118"))
        screen.Picture1_KeyPress(static_cast<int16_t>(key.unicode()));
    screen.Picture1_KeyPress(13);
    ASSERT_EQ(screen.Label1->text(), "沒有這種組合!!");
    testsupport::draw_now(screen);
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
    ASSERT_EQ(order_queue.size(), 1);
    testsupport::draw_now(screen);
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
    EXPECT_EQ(testsupport::share_of(shot, QRect(size.width() - 4, 0, 4, size.height()), QColor(255, 255, 0)),
              0.0);
    testsupport::expect_canvas_text_drawn(shot, *screen.Picture1);
}

TEST_F(LongMessagesScreenShot, InPlayPanelsShowTheLongestMessageAndRowsWhole) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    QDir().mkpath(path("media"));
    add_demo_catalog(testsupport::make_song_media(path("media"), "song.mpg", 20, 1));
    const core::DemoSong& longest = longest_song();
    for (const char* number : {"104001", "104002", "105001"})
        ASSERT_GE(core::queue_song(order_queue, number), 0);
    playback::player screen{order_queue};
    screen.showFullScreen();
    ASSERT_TRUE(
        wait_until([&] { return screen.wmp1->playState() == playback::MediaPlayer::kPlaying; }, 10000));

    {
        playback::small_inttersong panel(&screen);
        panel.show();
        for (const int16_t key : {int16_t{'1'}, int16_t{13}}) panel.Picture1_KeyPress(key);
        ASSERT_EQ(panel.Label1->text(), "這種歌不用插播了啦!");
        testsupport::draw_now(panel);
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
        ASSERT_EQ(order_queue.at(order_queue.size() - 1).number, longest.number);
        testsupport::draw_now(panel);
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

// The message of the first start on an old station's Access catalog, whose rows the station's rules
// partly refused, at the start (no station window yet): on the screen with its 確定, closed by Enter.
TEST_F(LongMessagesScreenShot, TheJetConversionsMessageFitsTheScreenWithItsButton) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    SKIP_ON_SERVER();
    core::close_pooled_connections();
    QFile::remove(path("karaoke.mdb"));
    using namespace testsupport::jet;
    Table singers = singer_table();
    singers.rows.append({1, QStringLiteral("林雨晴"), 0});
    Table songs = song_table();
    for (int i = 0; i < 3; ++i) {  // one number three times: two rows renumbered and reported
        songs.rows.append({QStringLiteral("104001"), 1, QStringLiteral("月光小路"), 4, 1,
                           QStringLiteral("2005/03/05"), QStringLiteral("D:\\KTV\\%1.mpg").arg(i)});
    }
    write_file(path("karaoke.mdb"), Version::Jet4, {singers, songs});

    const testsupport::ModalWatch watch(
        [] {
            auto* box = qobject_cast<platform::MessageDialog*>(QApplication::activeModalWidget());
            return box && testsupport::has_keyboard(*box);
        },
        [] {
            auto& box = *qobject_cast<platform::MessageDialog*>(QApplication::activeModalWidget());
            testsupport::draw_now(box);
            const QImage shot = testsupport::grab_screen();
            testsupport::save_screenshot(shot, "jet_conversion_message");
            EXPECT_TRUE(box.text_area()->toPlainText().contains("轉換完成: 3 首歌曲, 1 位歌手"));
            EXPECT_TRUE(box.text_area()->toPlainText().contains("2 筆資料不合本系統規則"));
            expect_box_on_screen(shot, box);
            testsupport::press_on_x({"Return"});
        });
    QString message;
    EXPECT_EQ(core::prepare_station({dir_.path(), true, 1}, message), core::StationReady::Ready)
        << message.toStdString();
    EXPECT_TRUE(watch.acted()) << "the message came up with the keyboard";
    EXPECT_FALSE(watch.gave_up()) << "Enter closes it";
}

// A batch line far longer than the screen is refused in a box that scrolls: the line's end and the
// reason after it come into view by the keys, and Esc closes the box and then the batch window, each
// giving the keyboard back to the window it was opened over.
TEST_F(LongMessagesScreenShot, ALongRefusedBatchLineScrollsInsideItsBox) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    const QString title = QStringLiteral("很長的歌名").repeated(150) + QStringLiteral("最後一句");
    const QString batch = path("batch.txt");
    ASSERT_TRUE(platform::write_text_lines(batch, {"01," + title + ",國語,林雨晴"}));
    menu::main_menu station{order_queue};
    station.Form_Load();
    station.showFullScreen();
    manage::batch_registe window(&station);
    const auto up_with_keyboard = [](auto* window) { return window && testsupport::has_keyboard(*window); };

    std::unique_ptr<testsupport::ModalWatch> on_box;
    const testsupport::ModalWatch on_window(
        [&] { return up_with_keyboard(&window); },
        [&] {
            window.reg_file_name->setText(batch);
            on_box = std::make_unique<testsupport::ModalWatch>(
                [&] {
                    return up_with_keyboard(
                        qobject_cast<platform::MessageDialog*>(QApplication::activeModalWidget()));
                },
                [&] {
                    auto& box = *qobject_cast<platform::MessageDialog*>(QApplication::activeModalWidget());
                    testsupport::draw_now(box);
                    expect_box_on_screen(testsupport::grab_screen(), box);
                    QScrollBar* scroll = box.text_area()->verticalScrollBar();
                    ASSERT_GT(scroll->maximum(), 0) << "the line is longer than the screen";
                    testsupport::press_on_x({"Page_Down"});
                    EXPECT_TRUE(testsupport::wait_until([&] { return scroll->value() > 0; }, 10000));
                    testsupport::press_on_x({"End"});
                    ASSERT_TRUE(
                        testsupport::wait_until([&] { return scroll->value() == scroll->maximum(); }, 10000));
                    testsupport::draw_now(box);
                    const QImage shot = testsupport::grab_screen();
                    testsupport::save_screenshot(shot, "batch_line_refused");
                    const QTextCursor last = box.text_area()->cursorForPosition(
                        QPoint(0, box.text_area()->viewport()->height() - 2));
                    EXPECT_GT(last.position(), box.text_area()->document()->characterCount() - 60)
                        << "the last line shows";
                    EXPECT_TRUE(
                        box.text_area()->toPlainText().endsWith("最後一句,國語,林雨晴<=欄位不足五個!"));
                    testsupport::press_on_x({"Escape"});
                });
            window.batch_reg_do_Click();
            EXPECT_TRUE(testsupport::wait_until([&] { return testsupport::has_keyboard(window); }, 10000))
                << "the batch window has the keyboard again";
            testsupport::press_on_x({"Escape"});
        });
    platform::show_modal(window);
    ASSERT_TRUE(on_box);
    EXPECT_TRUE(on_window.acted());
    EXPECT_FALSE(on_window.gave_up()) << "Esc closes the batch window";
    EXPECT_TRUE(on_box->acted()) << "the box came up with the keyboard";
    EXPECT_FALSE(on_box->gave_up()) << "Esc closes the box";
    EXPECT_TRUE(testsupport::wait_until([&] { return testsupport::has_keyboard(station); }, 10000))
        << "the station has the keyboard again";
}

}  // namespace
