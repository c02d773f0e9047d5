// The singing score over the picture between songs, on a real X display: the number large in the
// middle with its comment under it, or the note alone, drawn whole at every screen size.
#include <gtest/gtest.h>

#include <QTest>

#include "core/module1.h"
#include "menu/main_menu.h"
#include "platform/clock.h"
#include "playback/player.h"
#include "sound/score/singing_score.h"
#include "support/display.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"

namespace {

class ScoreScreenShot : public testsupport::StationTest {};

TEST_F(ScoreScreenShot, TheScoreShowsLargeInTheMiddleOfThePicture) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    playback::player p{order_queue};  // an empty queue: the picture stays
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    const QSize screen = testsupport::screen_size();
    const QColor gold(0xff, 0xd7, 0x00);

    sound::score::ScoreResult scored;
    scored.score = 92;
    p.scoreMsg->show_result(scored);
    testsupport::wait_until([] { return false; }, 300);
    const QImage shot = testsupport::grab_screen();
    testsupport::save_screenshot(shot, QStringLiteral("score_between_songs"));
    const QRect banner(p.scoreMsg->mapTo(&p, QPoint(0, 0)), p.scoreMsg->size());
    EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(banner));
    EXPECT_NEAR(banner.center().x(), screen.width() / 2.0, 2);
    EXPECT_NEAR(banner.center().y(), screen.height() / 2.0, 2);
    EXPECT_GT(p.scoreMsg->number->height(), screen.height() / 8) << "large";
    EXPECT_EQ(p.scoreMsg->number->text(), "92");
    EXPECT_EQ(p.scoreMsg->comment->text(), sound::score::score_comment(92));
    // The number's ink on the banner's ground is there as its outlines have it.
    const QRect digits(p.scoreMsg->number->mapTo(&p, QPoint(0, 0)), p.scoreMsg->number->size());
    const QColor ground = shot.pixelColor(banner.left() + 20, banner.top() + 4);
    const int expected = testsupport::outline_ink("92", p.scoreMsg->number->font(), gold, ground);
    EXPECT_GT(testsupport::ink_of(shot, digits, gold, ground), expected * 0.8);

    sound::score::ScoreResult note;
    note.note = sound::score::no_guide_note();
    p.scoreMsg->show_result(note);
    testsupport::wait_until([] { return false; }, 300);
    const QImage noted = testsupport::grab_screen();
    testsupport::save_screenshot(noted, QStringLiteral("score_note_between_songs"));
    EXPECT_TRUE(p.scoreMsg->number->isHidden());
    EXPECT_EQ(p.scoreMsg->comment->text(), sound::score::no_guide_note());
    EXPECT_LE(p.scoreMsg->width(), screen.width());

    p.Load_Background(0);  // the next song's video
    EXPECT_FALSE(p.scoreMsg->isVisible());
    p.close();
}

// The score of a song the guests closed the player on, beside the top menu they come back to: whole on
// the screen, over none of the menu's text, and gone at the guests' next key.
TEST_F(ScoreScreenShot, TheScoreOfASongClosedOnShowsBesideTheMenu) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    menu::main_menu screen{order_queue};
    screen.Form_Load();
    screen.showFullScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    testsupport::wait_until([] { return false; }, 300);
    const QImage menu_alone = testsupport::grab_screen();
    const QSize size = testsupport::screen_size();
    sound::score::ScoreResult scored;
    scored.score = 67;
    screen.score_banner->show_result(scored, screen.score_area());
    testsupport::wait_until([] { return false; }, 300);
    const QImage shot = testsupport::grab_screen();
    testsupport::save_screenshot(shot, QStringLiteral("score_over_menu"));
    const QRect banner(screen.score_banner->mapTo(&screen, QPoint(0, 0)), screen.score_banner->size());
    EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(banner));
    // Where the banner is, the menu alone showed its ground only: no line of the menu is covered.
    const QColor menu_ground = menu_alone.pixelColor(size.width() - 2, size.height() / 2);
    int covered = 0;
    for (int y = banner.top(); y <= banner.bottom(); ++y)
        for (int x = banner.left(); x <= banner.right(); ++x)
            covered += menu_alone.pixelColor(x, y) != menu_ground;
    EXPECT_EQ(covered, 0) << "pixels of the menu's text under the score";
    const QColor gold(0xff, 0xd7, 0x00);
    const QRect digits(screen.score_banner->number->mapTo(&screen, QPoint(0, 0)),
                       screen.score_banner->number->size());
    const QColor ground = shot.pixelColor(banner.left() + 20, banner.top() + 4);
    const int expected = testsupport::outline_ink("67", screen.score_banner->number->font(), gold, ground);
    EXPECT_GT(testsupport::ink_of(shot, digits, gold, ground), expected * 0.8) << "drawn beside the menu";
    EXPECT_EQ(screen.score_banner->comment->text(), sound::score::score_comment(67));

    screen.Picture1_KeyPress(u'1');  // the guests go on to 字數點歌
    EXPECT_TRUE(screen.score_banner->isHidden());
    screen.close();
}

}  // namespace
