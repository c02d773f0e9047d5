// The station's message box on the offscreen screen (1024 x 768): as wide as its text within most of
// the screen, a text longer than the screen scrolls inside a box that fits it, and the box answers
// the button pressed or, closed by other means, its way back.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include "platform/prompter.h"
#include "support/station_fixture.h"

using platform::Answer;
using platform::Buttons;
using platform::MessageDialog;

namespace {

// The lines the text is drawn in, as the box lays it out at its width.
int drawn_lines(const MessageDialog& box) {
    int lines = 0;
    box.text_area()->document()->size();  // lays out the whole text, not only what shows
    for (QTextBlock block = box.text_area()->document()->begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    return lines;
}

QRect screen_rect() {
    return QGuiApplication::primaryScreen()->geometry();
}

TEST(MessageDialogTest, AShortTextStaysOnItsLinesWithoutAScrollBar) {
    MessageDialog box("12筆資料已批次登錄完成\n請檢查歌曲資料", Buttons::Ok, "Zintar's Karaoke");
    box.show();
    EXPECT_EQ(drawn_lines(box), 2) << "no line is broken";
    EXPECT_EQ(box.text_area()->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(box.text_area()->verticalScrollBar()->isVisible());
    EXPECT_LT(box.width(), screen_rect().width() / 2) << "as wide as the text, not as the screen";
}

TEST(MessageDialogTest, ALongTextScrollsInsideABoxThatFitsTheScreenWithItsButtonsBelow) {
    QStringList rows;
    for (int row = 1; row <= 80; ++row)
        rows << QStringLiteral("第 %1 筆: 歌曲編號 104%2 沒有歌手").arg(row).arg(row, 3, 10, QChar('0'));
    MessageDialog box(rows.join('\n'), Buttons::YesNo, "Zintar's Karaoke");
    box.show();
    EXPECT_TRUE(screen_rect().contains(box.geometry())) << box.height() << " high";
    EXPECT_EQ(drawn_lines(box), 80) << "the rows keep their lines beside the scroll bar";
    QScrollBar* scroll = box.text_area()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);

    EXPECT_TRUE(scroll->isVisible());
    for (QAbstractButton* button : box.buttons()) {
        const QRect on_box(button->mapTo(&box, QPoint(0, 0)), button->size());
        EXPECT_TRUE(box.rect().contains(on_box)) << button->text().toStdString();
        EXPECT_GE(on_box.top(), box.text_area()->geometry().bottom()) << "below the text";
    }
    // The keys that scroll, with a button holding the keyboard.
    const struct {
        Qt::Key key;
        std::function<bool(int)> lands;
    } keys[] = {
        {Qt::Key_End, [&](int at) { return at == scroll->maximum(); }},
        {Qt::Key_Up, [&](int at) { return at == scroll->maximum() - scroll->singleStep(); }},
        {Qt::Key_Home, [](int at) { return at == 0; }},
        {Qt::Key_PageDown, [&](int at) { return at == scroll->pageStep(); }},
        {Qt::Key_Down, [&](int at) { return at == scroll->pageStep() + scroll->singleStep(); }},
        {Qt::Key_PageUp, [&](int at) { return at == scroll->singleStep(); }},
    };
    for (const auto& [key, lands] : keys) {
        QTest::keyClick(box.focusWidget(), key);
        EXPECT_TRUE(lands(scroll->value()))
            << QKeySequence(key).toString().toStdString() << " left it at " << scroll->value();
    }
    EXPECT_TRUE(box.isVisible());
}

TEST(MessageDialogTest, AWordLongerThanTheBoxBreaksInsideItAndTheTextStaysPlain) {
    const QString path =
        "/media/ktv/" + QString("very_long_folder_name_").repeated(20) + "<b>karaoke</b>.mdb";
    MessageDialog box("原檔案保留在 " + path, Buttons::Ok, "Zintar's Karaoke");
    box.show();
    EXPECT_LE(box.width(), screen_rect().width() * 0.8 + 1);
    const int room = box.text_area()->viewport()->width();
    for (QTextBlock block = box.text_area()->document()->begin(); block.isValid(); block = block.next()) {
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            EXPECT_LE(block.layout()->lineAt(i).naturalTextWidth(), room) << "line " << i;
    }
    EXPECT_GT(drawn_lines(box), 2);
    EXPECT_EQ(box.text_area()->toPlainText(), "原檔案保留在 " + path) << "shown as it is, tags too";
}

// Closed without a button (Esc, or a window manager's close box where there is one), a box answers
// its way back, as a question's "no" or "cancel".
TEST(MessageDialogTest, EscAndClosingAnswerTheWayBackAndAButtonItsOwnAnswer) {
    const struct {
        Buttons buttons;
        Answer way_back;
        QList<Answer> answers;
    } boxes[] = {
        {Buttons::Ok, Answer::Ok, {Answer::Ok}},
        {Buttons::YesNo, Answer::No, {Answer::Yes, Answer::No}},
        {Buttons::YesNoCancel, Answer::Cancel, {Answer::Yes, Answer::No, Answer::Cancel}},
    };
    for (const auto& [buttons, way_back, answers] : boxes) {
        {
            MessageDialog box("要刪除嗎?", buttons, {});
            box.show();
            QTest::keyClick(box.focusWidget(), Qt::Key_Escape);
            EXPECT_FALSE(box.isVisible());
            EXPECT_EQ(box.answer(), way_back);
        }
        {
            MessageDialog box("要刪除嗎?", buttons, {});
            box.show();
            box.close();
            EXPECT_EQ(box.answer(), way_back);
        }
        EXPECT_EQ(MessageDialog("要刪除嗎?", buttons, {}).buttons().size(), answers.size());
        for (const Answer answer : answers) {
            MessageDialog box("要刪除嗎?", buttons, {});
            box.show();
            ASSERT_NE(box.button(answer), nullptr);
            box.button(answer)->click();
            EXPECT_FALSE(box.isVisible());
            EXPECT_EQ(box.answer(), answer);
        }
    }
}

}  // namespace
