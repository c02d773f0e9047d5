// The phone page in a real browser (Debian's headless Chromium, driven over its DevTools pipe) against
// the station running on the X display: a guest opens the QR code's address, searches, orders two songs
// and watches the queue; and the QR codes on the station's screens read back as that address.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/play_history.h"
#include "menu/main_menu.h"
#include "playback/player.h"
#include "support/browser.h"
#include "support/display.h"
#include "support/station_fixture.h"
#include "ui/qr_badge.h"
#include "web/phone_server.h"

namespace {

// The text zbarimg reads from the QR code in `image` (empty when it finds none).
QString read_qr(const QImage& image, const QString& name) {
    // zbarimg reads a file, so the image is saved first, and the saved path is what it is given.
    const QString file = testsupport::save_screenshot(image, name);
    QProcess zbar;
    // With --raw only the decoded text is printed, without the symbol type in front, and -q drops
    // the statistics, so the output can be compared as it is.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    // False when zbarimg cannot start or takes over 20 seconds. The empty result then fails the
    // caller's comparison with the address.
    if (!zbar.waitForFinished(20000)) return {};
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// Fills the catalog and starts a real phone server before each test. The server works on the same
// order_queue as the station windows that the tests build, so an order made on the page can be
// checked in the queue, on the station's screen and on the page again. SetUp runs before a test's
// own skip checks, so the server is started even for a test that is then skipped.
class PhonePageScreenTest : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        const int16_t lin = add_singer(QStringLiteral("林雨晴"), 0);
        const int16_t band = add_singer(QStringLiteral("五月天"), 2);
        add_song(QStringLiteral("104001"), 1, QStringLiteral("月光小路"), lin,
                 QStringLiteral("/media/ktv/104001.mpg"));
        add_song(QStringLiteral("104002"), 1, QStringLiteral("月夜小雨"), band,
                 QStringLiteral("/media/ktv/104002.mpg"));
        add_song(QStringLiteral("105001"), 1, QStringLiteral("春天的約定"), lin,
                 QStringLiteral("/media/ktv/105001.mpg"));
        add_song(QStringLiteral("203001"), 2, QStringLiteral("倔強"), band,
                 QStringLiteral("/media/ktv/203001.mpg"));
        // Numbers 600001 to 600060. With 月光小路 and 月夜小雨 they make 62 titles containing 月, more than
        // the page's first 50 results. 倔強 has 月 only in its singer's name, so a search by title
        // must not count it.
        for (int i = 1; i <= 60; ++i) {
            add_song(QStringLiteral("6%1").arg(i, 5, 10, QChar(u'0')), 6,
                     QStringLiteral("月亮代表我的心 %1").arg(i), i % 2 ? lin : band);
        }
        // Port 0 lets the system pick a free port, so the page's address is known only after the
        // start, and phone_address is set after it. If the start fails, the ASSERT ends SetUp and
        // the test body does not run.
        ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0));
        phone_address.set_url(server.page_url());
    }

    // Shows `window` full screen and has it drawn on the X display.
    static void show(QWidget& window) {
        window.showFullScreen();
        testsupport::draw_now(window);
    }

    web::PhoneServer server{order_queue};
    ui::PhoneAddress phone_address;  // the program's, set once the page is up
};

// The steps build on one another: the two songs ordered by tapping are the queue that the later
// steps extend and shorten, and the text left in the search box has to be selected before the next
// search.
TEST_F(PhonePageScreenTest, AGuestSearchesOrdersTwoSongsAndSeesThemQueued) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        GTEST_SKIP() << "needs chromium";
    menu::main_menu station{order_queue, &phone_address};
    station.Form_Load();
    show(station);

    testsupport::Browser browser(QSize(390, 844));
    ASSERT_TRUE(browser.ready()) << "Chromium did not start";
    browser.open_as_phone(server.page_url());
    // A blank page also reports 'complete' before the address has loaded, so the search box has to
    // exist as well.
    ASSERT_TRUE(browser.wait_for(
        QStringLiteral("document.readyState === 'complete' && !!document.getElementById('q')")));
    EXPECT_EQ(browser.eval(QStringLiteral("document.title")).toString(), QStringLiteral("手機點歌"));

    // Typing shows results at once; 50 come first and scrolling brings the rest.
    browser.eval(QStringLiteral("document.getElementById('q').focus()"));
    // The text goes to the element that has the focus, so the search box is focused first.
    browser.call(QStringLiteral("Input.insertText"), {{QStringLiteral("text"), QStringLiteral("月")}});
    // A JavaScript expression, not a count: the browser evaluates it anew each time it is used, so
    // one string serves for both 50 and 62.
    const QString rows = QStringLiteral("document.querySelectorAll('#songs li').length");
    ASSERT_TRUE(browser.wait_for(rows + QStringLiteral(" === 50")))
        << browser.eval(QStringLiteral("document.getElementById('status').textContent"))
               .toString()
               .toStdString();
    browser.eval(QStringLiteral("window.scrollTo(0, document.documentElement.scrollHeight)"));
    // 60 numbered titles and two others make 62, so the second load brings the remaining 12.
    ASSERT_TRUE(browser.wait_for(rows + QStringLiteral(" === 62")));
    browser.eval(QStringLiteral("window.scrollTo(0, 0)"));
    // Builds an expression that finds a row by its exact song number. It gives undefined for a
    // song that is not in the list yet, so it is used after all 62 rows have loaded.
    const auto row_of = [](const char* number) {
        return QStringLiteral(
                   "[...document.querySelectorAll('#songs li')].find(li => li.querySelector('.num')"
                   ".textContent === '%1')")
            .arg(QLatin1String(number));
    };
    // Only the first node of .title is read, so anything else inside that element does not enter
    // the comparison.
    EXPECT_EQ(
        browser.eval(row_of("104001") + QStringLiteral(".querySelector('.title').firstChild.textContent"))
            .toString(),
        QStringLiteral("月光小路"));
    EXPECT_EQ(
        browser.eval(row_of("104001") + QStringLiteral(".querySelector('.singer').textContent")).toString(),
        QStringLiteral("林雨晴"));

    // Two taps order two songs; each says so.
    browser.tap(row_of("104001"));
    EXPECT_TRUE(browser.wait_for(
        QStringLiteral("document.getElementById('toast').textContent === '成功點入:月光小路--林雨晴'")));
    browser.tap(row_of("104002"));
    // This text differs from the first toast, so a toast left over from the first tap cannot
    // satisfy the wait.
    EXPECT_TRUE(browser.wait_for(
        QStringLiteral("document.getElementById('toast').textContent === '成功點入:月夜小雨--五月天'")));
    // An ASSERT, because head() and at(1) below need both entries.
    ASSERT_EQ(order_queue.size(), 2);
    EXPECT_EQ(order_queue.head().number, QStringLiteral("104001"));
    EXPECT_EQ(order_queue.at(1).number, QStringLiteral("104002"));
    EXPECT_EQ(server.remembered_orders(), 2) << "each order from the page carries an id of its own";

    // The station's queue page shows them, and the phone's queue does.
    station.Picture1_KeyPress('4');
    EXPECT_TRUE(station.Picture1->text_lines().join(u'\n').contains(QStringLiteral("月夜小雨--五月天")));
    // 0 and Enter (13) leave the queue page. The key sequence further down begins with a choice
    // from the top menu and would mean something else on another page.
    station.Picture1_KeyPress('0');
    station.Picture1_KeyPress(13);
    const QString queue_titles = QStringLiteral(
        "Array.from(document.querySelectorAll('#queue-list li .title')).map(e => e.textContent).join('|')");
    // Joining the titles with a bar checks their order and number in one comparison; an extra or
    // missing song fails it too.
    EXPECT_TRUE(browser.wait_for(queue_titles + QStringLiteral(" === '月光小路--林雨晴|月夜小雨--五月天'")));
    EXPECT_EQ(browser.eval(QStringLiteral("document.getElementById('queue-count').textContent")).toString(),
              QStringLiteral("2"));

    // The page follows the station by itself: a song ordered on the keypad, a song that ended.
    for (const char key : {'3', '2', '0', '3', '0', '0', '1', '\r'})
        station.Picture1_KeyPress(static_cast<int16_t>(key == '\r' ? 13 : key));
    // In the keys above, 3 is the menu choice, 203001 the song's number and 13 Enter, which adds
    // 倔強 as the third entry.
    EXPECT_EQ(order_queue.size(), 3);
    EXPECT_TRUE(browser.wait_for(queue_titles +
                                 QStringLiteral(" === '月光小路--林雨晴|月夜小雨--五月天|倔強--五月天'")));
    // Takes the front song out of the queue directly, as when it has ended. The page is not
    // touched and has to drop 月光小路 by itself.
    order_queue.remove(0);
    EXPECT_TRUE(browser.wait_for(queue_titles + QStringLiteral(" === '月夜小雨--五月天|倔強--五月天'")));

    // Catalog text is shown as text, never as markup.
    add_song(QStringLiteral("700001"), 6, QStringLiteral("<img src=x onerror=alert(1)>月"), 1);
    // Selecting the old text makes the insertion below replace it; otherwise the search would be
    // for both texts together.
    browser.eval(QStringLiteral("document.getElementById('q').select()"));
    browser.call(QStringLiteral("Input.insertText"), {{QStringLiteral("text"), QStringLiteral("<img")}});
    // The first half of the condition guards against an empty list while the results are being
    // replaced. Had the title been parsed as markup, the first node would be an image element with
    // no text, and the comparison would fail.
    EXPECT_TRUE(browser.wait_for(
        QStringLiteral("document.querySelector('#songs li .title') && document.querySelector('#songs li "
                       ".title').firstChild.textContent === '<img src=x onerror=alert(1)>月'")));
    EXPECT_EQ(browser.eval(QStringLiteral("document.querySelectorAll('#songs img').length")).toInt(), 0);

    // The browser's own requests without the token are refused.
    EXPECT_EQ(browser.eval(QStringLiteral("fetch('/').then(r => r.status)")).toInt(), 403);
    // A wrong token gets the same answer as none at all.
    EXPECT_EQ(browser.eval(QStringLiteral("fetch('/t/not-the-token/api/queue').then(r => r.status)")).toInt(),
              403);

    // A phone's screen of results.
    browser.eval(QStringLiteral("document.getElementById('q').select()"));
    browser.call(QStringLiteral("Input.insertText"), {{QStringLiteral("text"), QStringLiteral("月")}});
    // The title added above contains 月 too, so 63 songs match now, but the first load still stops
    // at 50.
    ASSERT_TRUE(browser.wait_for(QStringLiteral("document.querySelectorAll('#songs li').length === 50")));
    // Without the focus, no text cursor is drawn in the search box in the screenshot.
    browser.eval(QStringLiteral("document.getElementById('q').blur()"));
    // The computed opacity passes through fractions during a fade, so waiting for exactly '0'
    // means that it has finished and no toast covers the list in the picture.
    EXPECT_TRUE(browser.wait_for(
        QStringLiteral("getComputedStyle(document.getElementById('toast')).opacity === '0'")))
        << "the order's toast has faded";
    const QImage shot = browser.screenshot();
    testsupport::save_screenshot(shot, QStringLiteral("phone_page"));
    // The picture has as many pixels as the page was given, so the rectangles below can be read as
    // page coordinates.
    ASSERT_EQ(shot.size(), QSize(390, 844));
    EXPECT_GT(testsupport::share_of(shot, QRect(0, 200, 390, 500), QColor(0, 0, 80)), 0.5)
        << "the list's dark blue";
    // The rectangle holds 195,000 pixels, so 0.001 asks for more than 195 yellow ones: enough to
    // prove that text is drawn, without depending on the exact shapes of the glyphs.
    EXPECT_GT(testsupport::share_of(shot, QRect(0, 200, 390, 500), QColor(255, 255, 0)), 0.001)
        << "titles in yellow";
    // The rectangle lies on the mode button. A chosen button is filled with yellow, and the limit
    // of 0.6 leaves room for its lettering.
    EXPECT_GT(testsupport::share_of(shot, QRect(14, 40, 60, 28), QColor(255, 255, 0)), 0.6)
        << "歌名 is chosen";
    EXPECT_GT(testsupport::share_of(shot, QRect(0, 200, 390, 500), QColor(0, 255, 0)), 0.01)
        << "the 點歌 marks";
}

// No station window is built here: the lists come from the database through the server, and the
// order is checked in order_queue itself.
TEST_F(PhonePageScreenTest, TheChartAndTheNewSongsListBesideTheSearchModes) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        GTEST_SKIP() << "needs chromium";
    // The inserts below write to play_history, so this call has to come before them.
    core::ensure_play_history(db_path());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Three plays against one give the chart a definite order. The times are 100 to 102 seconds
    // before now, so each play of a song has a second of its own.
    for (const auto& [number, plays] : {std::pair{"203001", 3}, std::pair{"104002", 1}}) {
        for (int i = 0; i < plays; ++i) {
            core::execute_sql(QStringLiteral("INSERT INTO play_history (play_song_num, play_time, play_room, "
                                             "play_seconds) VALUES ('%1', %2, 'A', 200)")
                                  .arg(QLatin1String(number))
                                  .arg(now - 100 - i),
                              db_path());
        }
    }
    // Makes 105001 the one song expected in the list of new songs. The date is stored without
    // leading zeros but shown as month and day with them: 2030/3/5 in the database would be 03/05
    // on the page.
    core::execute_sql(QStringLiteral("UPDATE song SET song_build_date = '") +
                          QDate::currentDate().toString(QStringLiteral("yyyy/M/d")) +
                          QStringLiteral("' WHERE song_num = '105001'"),
                      db_path());
    testsupport::Browser browser(QSize(390, 844));
    ASSERT_TRUE(browser.ready()) << "Chromium did not start";
    browser.open_as_phone(server.page_url());
    ASSERT_TRUE(browser.wait_for(QStringLiteral("document.readyState === 'complete'")));

    // Gives each row as number, title and note, with bars between the rows. The whole list is
    // compared at once, so a row too many or a wrong order fails as well.
    const QString rows = QStringLiteral(
        "[...document.querySelectorAll('#songs li')].map(li => li.querySelector('.num').textContent + ' ' + "
        "li.querySelector('.title').firstChild.textContent + ' ' + li.querySelector('.note').textContent)"
        ".join('|')");
    browser.tap(QStringLiteral("document.querySelector('.modes button[data-by=chart]')"));
    EXPECT_TRUE(browser.wait_for(rows + QStringLiteral(" === '203001 倔強 3次|104002 月夜小雨 1次'")))
        << browser.eval(rows).toString().toStdString();
    EXPECT_TRUE(browser.eval(QStringLiteral("document.getElementById('q').hidden")).toBool())
        << "nothing to type for a list";
    // The first row is the top of the chart, so 203001 is the number expected in the queue.
    browser.tap(QStringLiteral("document.querySelector('#songs li')"));
    EXPECT_TRUE(browser.wait_for(
        QStringLiteral("document.getElementById('toast').textContent === '成功點入:倔強--五月天'")));
    EXPECT_EQ(order_queue.head().number, QStringLiteral("203001"));
    const QImage shown = browser.screenshot();
    testsupport::save_screenshot(shown, QStringLiteral("phone_page_chart"));
    // A smaller area than in the search test, 12,000 pixels, because the chart has only two rows:
    // 0.001 asks for more than 12 yellow pixels.
    EXPECT_GT(testsupport::share_of(shown, QRect(70, 95, 120, 100), QColor(255, 255, 0)), 0.001)
        << "the chart's titles in yellow";
    EXPECT_GT(testsupport::share_of(shown, QRect(240, 40, 60, 28), QColor(255, 255, 0)), 0.6)
        << "排行 is chosen";

    browser.tap(QStringLiteral("document.querySelector('.modes button[data-by=new]')"));
    EXPECT_TRUE(browser.wait_for(rows + QStringLiteral(" === '105001 春天的約定 ") +
                                 QDate::currentDate().toString(QStringLiteral("MM/dd")) +
                                 QStringLiteral("'")))
        << browser.eval(rows).toString().toStdString();
    // Going back to a mode that is typed into must bring the search box back.
    browser.tap(QStringLiteral("document.querySelector('.modes button[data-by=title]')"));
    EXPECT_FALSE(browser.eval(QStringLiteral("document.getElementById('q').hidden")).toBool());
}

TEST_F(PhonePageScreenTest, TheQrCodesOnTheMainScreenAndBetweenSongsReadAsThePagesAddress) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) GTEST_SKIP() << "needs zbarimg";
    const QString address = server.page_url().toString();
    {
        // The inner blocks end each window's life before the next is built, so each grab holds the
        // code of one screen only; zbarimg would print every code it finds.
        menu::main_menu station{order_queue, &phone_address};
        station.Form_Load();
        show(station);
        // findChild searches the whole tree below the window. The result is null when there is no
        // badge, so it is asserted before it is used.
        const auto* badge = station.findChild<ui::QrBadge*>();
        ASSERT_NE(badge, nullptr);
        EXPECT_TRUE(badge->isVisible());
        EXPECT_LE(badge->geometry().right(), station.Picture1->x()) << "beside the menu area, not over it";
        EXPECT_LE(badge->geometry().bottom(), station.manager->y()) << "above 管理模式";
        EXPECT_GT(badge->y(), station.number_key[0]->geometry().bottom()) << "below the keypad";
        // The caption gives host and port for people to read, while the path, which carries the
        // token, must not appear in it.
        EXPECT_TRUE(badge->caption->text().contains(QStringLiteral("127.0.0.1:%1").arg(server.port())));
        EXPECT_FALSE(badge->caption->text().contains(server.page_url().path()))
            << "the token is in the code only";
        // The code is read from the grabbed screen, so its drawn size and contrast at this
        // resolution are tested along with its content.
        EXPECT_EQ(read_qr(testsupport::grab_screen(), QStringLiteral("main_menu_qr")), address);

        // The badge has to follow phone_address while the window stays open: an empty address
        // hides it and a new one shows it, with no call to the station in between.
        phone_address.set_url({});
        EXPECT_FALSE(badge->isVisible()) << "no page, no code";
        phone_address.set_url(server.page_url());
        EXPECT_TRUE(badge->isVisible()) << "the page came up after the screen";
    }
    {
        playback::player singing{order_queue, {}, &phone_address};  // an empty queue: the picture stays
        show(singing);
        EXPECT_EQ(read_qr(testsupport::grab_screen(), QStringLiteral("player_picture_qr")), address);
        // The badge is looked for under Image1, not under the window: as a child of the picture it
        // can be visible only while the picture is.
        const auto* badge = singing.Image1->findChild<ui::QrBadge*>();
        ASSERT_NE(badge, nullptr);
        EXPECT_TRUE(badge->isVisible());
        // The pointer found above is used again, so this checks that the same badge goes out of
        // sight, not that another one is missing.
        singing.Load_Background(0);
        EXPECT_FALSE(badge->isVisible()) << "the video covers the whole screen";
        singing.close();
    }
}

}  // namespace
