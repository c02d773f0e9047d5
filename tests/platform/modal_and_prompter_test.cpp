/*
 * Checks that show_modal holds its opener until the window closes, or hands the window to a hook
 * instead, and that messages and file questions go through a replaceable prompter. Nothing after
 * show_modal runs until it returns, so the tests queue single-shot timers first to act on the open
 * window. ScopedPrompter supplies queued answers and records the message texts, and the guarded
 * delivery test reads its error texts from that same record.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>

#include "core/database.h"
#include "platform/guarded_application.h"
#include "platform/modal.h"
#include "platform/prompter.h"
#include "support/scripted_prompter.h"

namespace {

TEST(ModalTest, HookReceivesTheWindowAndItIsClosedAfterwards) {
    QWidget window;
    QWidget* seen = nullptr;
    // The hook holds a reference to the local `seen`, so the previous hook must be put back before
    // this test returns.
    auto previous = platform::set_modal_hook([&seen](QWidget& w) {
        seen = &w;
        w.show();
    });
    platform::show_modal(window);
    platform::set_modal_hook(previous);
    EXPECT_EQ(seen, &window);
    EXPECT_FALSE(window.isVisible());
}

TEST(ModalTest, WithoutHookTheOpenerWaitsUntilTheWindowCloses) {
    QWidget window;
    bool closed_by_timer = false;
    QTimer::singleShot(50, [&] {
        closed_by_timer = true;
        window.close();
    });
    platform::show_modal(window);
    EXPECT_TRUE(closed_by_timer);

    QDialog dialog;
    QTimer::singleShot(50, &dialog, &QDialog::accept);
    platform::show_modal(dialog);
    EXPECT_FALSE(dialog.isVisible());
}

// The timers nest, so the window hides at about 30 ms, shows at 60 and closes at 90. Had hiding
// ended the wait, `steps` would hold only "hidden" when show_modal returned.
TEST(ModalTest, HidingForAnotherWindowDoesNotEndTheModalWait) {
    QWidget window;
    QStringList steps;
    QTimer::singleShot(30, [&] {
        window.hide();  // as a window does while a window it opened is up
        steps << "hidden";
        QTimer::singleShot(30, [&] {
            window.show();
            steps << "shown";
            QTimer::singleShot(30, [&] {
                steps << "closing";
                window.close();
            });
        });
    });
    platform::show_modal(window);
    EXPECT_EQ(steps, QStringList({"hidden", "shown", "closing"}));
}

TEST(PrompterTest, ScriptedAnswersAndShownTexts) {
    testsupport::ScopedPrompter scripted;
    scripted->answers.enqueue(platform::Answer::No);
    scripted->files.enqueue("/tmp/batch.txt");
    EXPECT_EQ(platform::msg_box("要刪除嗎?", platform::Buttons::YesNo), platform::Answer::No);
    // The one queued answer is used up by now, and an empty queue answers Ok; the second open_file
    // below likewise gets an empty path.
    EXPECT_EQ(platform::msg_box("完成"), platform::Answer::Ok);
    EXPECT_EQ(platform::prompter().open_file("開啟"), "/tmp/batch.txt");
    EXPECT_EQ(platform::prompter().open_file("開啟"), "");
    EXPECT_EQ(scripted->shown, QStringList({"要刪除嗎?", "完成"}));
}

}  // namespace

namespace {

TEST(GuardedDeliveryTest, AnEscapingErrorIsShownOnceAndTheStationGoesOn) {
    testsupport::ScopedPrompter scripted;
    // A lambda that only throws would deduce void, so the bool result is spelled out.
    EXPECT_FALSE(
        platform::deliver_guarded([]() -> bool { throw core::CatalogError("no such table: song"); }));
    EXPECT_TRUE(platform::deliver_guarded([] { return true; }));
    EXPECT_FALSE(platform::deliver_guarded([]() -> bool {
        throw platform::LabelledError("資料庫錯誤: ", core::CatalogError("disk I/O error"));
    }));
    // A plain error gets the general label, while a LabelledError brings its own in its place.
    EXPECT_EQ(scripted->shown, QStringList({"發生錯誤: no such table: song", "資料庫錯誤: disk I/O error"}));
}

}  // namespace
