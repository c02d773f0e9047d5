// Titles with the ideographs Taiwanese songs are written with (𪜶, 𠢕, 𫝛, 𤆬, 𨑨迌, 佮, 阮) and ideographs
// of the extensions (㐀, 𠀋), which the Arphic faces lack in part, where guests and the manager read them
// on a real X display: a song list of the main menu, the next song's note over the video, a message box,
// the phone page in a real browser; and in the printed booklet. Each character is looked at in the
// pixels: drawn as a glyph of its own, not as the box a face draws for a character it does not hold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>

#include "core/lookups.h"
#include "core/module1.h"
#include "manage/catalog_print.h"
#include "menu/main_menu.h"
#include "platform/fonts.h"
#include "platform/prompter.h"
#include "platform/screen.h"
#include "platform/text_canvas.h"
#include "playback/media_player.h"
#include "playback/player.h"
#include "support/browser.h"
#include "support/display.h"
#include "support/glyph_ink.h"
#include "support/media_fixture.h"
#include "support/print_server.h"
#include "support/scripted_prompter.h"
#include "support/station_fixture.h"
#include "web/phone_server.h"

using core::m1;

namespace {

// Two-character titles of kind 0 (台語), numbered 002001 on; the last holds a character no face holds
// (private use), which every screen draws as its face's box.
const QString kNoFaceHolds = QString::fromUcs4(U"\U000F0001");
const QStringList kTitles = {"𪜶兜", "𠢕人", "𫝛款", "𤆬路", "𨑨迌", "㐀𠀋", "佮阮", "無" + kNoFaceHolds};
const QStringList kCharacters = {"𪜶", "𠢕", "𫝛", "𤆬", "𨑨", "迌", "㐀", "𠀋", "佮", "阮"};

QString number_of(qsizetype title) {
    return QStringLiteral("002%1").arg(title + 1, 3, 10, QChar(u'0'));
}

// The title that holds `character`.
qsizetype title_with(const QString& character) {
    for (qsizetype i = 0; i < kTitles.size(); ++i) {
        if (kTitles[i].contains(character)) return i;
    }
    return -1;
}

// The cell, in pixels of `text`'s own coordinates, in which the line `text` drawn in `font` from x = 0
// draws its `character`: its advance across, the font's line down.
QRect cell_in(const QString& text, const QString& character, const QFont& font) {
    const QFontMetricsF metrics(font);
    const qsizetype at = text.indexOf(character);
    if (at < 0) return {};
    const double left = metrics.horizontalAdvance(text.left(at));
    return QRectF(left, 0, metrics.horizontalAdvance(character), metrics.height()).toAlignedRect();
}

class TitleCharactersScreenShot : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
        singer_ = add_singer("林雨晴", 0);
        for (qsizetype i = 0; i < kTitles.size(); ++i) {  // new songs, for the phone page's list of them
            add_song(number_of(i), 0, kTitles[i], singer_, {}, QDate::currentDate().toString("yyyy/M/d"));
        }
    }

    int16_t singer_ = 0;
};

// The list of two-character 台語 titles, with the characters in the menus' yellow on dark blue.
TEST_F(TitleCharactersScreenShot, TheSongListDrawsEveryCharacterOfTheTitles) {
    menu::main_menu screen{order_queue};
    screen.Form_Load();
    screen.showFullScreen();
    for (const QChar key : QStringLiteral("102"))
        screen.Picture1_KeyPress(static_cast<int16_t>(key.unicode()));
    screen.Picture1_KeyPress(13);
    ASSERT_EQ(screen.menu_state, "1_2");
    testsupport::draw_now(*screen.Picture1);
    const QImage shot = testsupport::grab_screen();
    testsupport::save_screenshot(shot, "song_list_taiwanese");

    const platform::TextCanvas& canvas = *screen.Picture1;
    const QPoint origin = canvas.mapToGlobal(QPoint(0, 0));
    const auto ink_of = [&](const QString& character) -> testsupport::InkMask {
        for (const auto& item : canvas.items()) {
            if (item.kind != platform::TextCanvas::Item::Kind::Text || !item.text.contains(character))
                continue;
            const QPoint at = origin + QPoint(item.x, item.y) / platform::kTwipsPerPixel;
            return {shot, cell_in(item.text, character, item.font).translated(at), item.color,
                    canvas.BackColor()};
        }
        ADD_FAILURE() << character.toStdString() << " is not in the list";
        return {};
    };
    std::vector<testsupport::DrawnGlyph> glyphs;
    for (const QString& character : kCharacters) glyphs.push_back({character, ink_of(character)});
    testsupport::expect_glyphs_drawn(glyphs, ink_of(kNoFaceHolds), QStringLiteral("the song list"));
}

// The note over the video names each title in turn as the next song, as a guest ordering from the strip
// changes it: the slot after the playing song is emptied and refilled.
TEST_F(TitleCharactersScreenShot, TheNextSongsNoteDrawsEveryCharacterOfItsTitle) {
    QDir().mkpath(path("media"));
    const QString media = testsupport::make_song_media(path("media"), "song.mpg", 20, 3, "001001 月光");
    add_song("001001", 0, "月", singer_, media);
    core::queue_song(order_queue, "001001");
    core::queue_song(order_queue, number_of(0));

    playback::player screen{order_queue};
    screen.showFullScreen();
    ASSERT_TRUE(testsupport::wait_until(
        [&] { return screen.wmp1->playState() == playback::MediaPlayer::kPlaying; }, 10000));
    QLabel& note = *screen.playerMsg;
    const auto ink_of = [&](qsizetype title, const QString& character) -> testsupport::InkMask {
        order_queue.remove(1);
        EXPECT_TRUE(testsupport::wait_until([&] { return note.isHidden(); }));
        core::queue_song(order_queue, number_of(title));
        EXPECT_TRUE(testsupport::wait_until(
            [&] { return note.isVisible() && note.text().contains(kTitles[title]); }));
        testsupport::draw_now(note);
        const QImage shot = testsupport::grab_screen();
        if (character == kCharacters.front()) testsupport::save_screenshot(shot, "next_song_note_taiwanese");
        // A left-aligned label draws its line from its contents' left edge, its margin and its indent in;
        // an indent left unset is, in a label with a frame, half the width of an "x".
        const QRect contents = note.contentsRect();
        const int indent =
            note.indent() >= 0
                ? note.indent()
                : (note.frameWidth() > 0 ? QFontMetrics(note.font()).horizontalAdvance(u'x') / 2 : 0);
        const QPoint at = note.mapToGlobal(contents.topLeft()) + QPoint(note.margin() + indent, 0);
        QRect cell = cell_in(note.text(), character, note.font()).translated(at);
        cell.setHeight(contents.height());
        const QColor ground = shot.pixelColor(note.mapToGlobal(QPoint(1, 1)));
        return {shot, cell, QColor(0xff, 0xd7, 0x00), ground};  // the note's gold
    };
    std::vector<testsupport::DrawnGlyph> glyphs;
    for (const QString& character : kCharacters)
        glyphs.push_back({character, ink_of(title_with(character), character)});
    testsupport::expect_glyphs_drawn(glyphs, ink_of(kTitles.size() - 1, kNoFaceHolds),
                                     QStringLiteral("the next song's note"));
    screen.close();
}

// A message box of manager mode naming one character: the box's text is the character alone.
TEST_F(TitleCharactersScreenShot, AMessageBoxDrawsEveryCharacter) {
    menu::main_menu station{order_queue};
    station.Form_Load();
    station.showFullScreen();
    const auto ink_of = [&](const QString& character) {
        testsupport::InkMask ink;
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(testsupport::wait_until([] { return QApplication::activeModalWidget() != nullptr; }));
            auto* box = qobject_cast<platform::MessageDialog*>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no message box is up";
                testsupport::close_active_modal();
                return;
            }
            auto* text = box->findChild<QTextEdit*>(QStringLiteral("message_text"));
            if (text) {
                QWidget& page = *text->viewport();
                testsupport::draw_now(page);
                const QImage shot = testsupport::grab_screen();
                if (character == kCharacters.front())
                    testsupport::save_screenshot(shot, "message_box_taiwanese");
                ink = testsupport::InkMask(shot, QRect(page.mapToGlobal(QPoint(0, 0)), page.size()),
                                           text->palette().color(QPalette::Text),
                                           text->palette().color(QPalette::Base));
            } else {
                ADD_FAILURE() << "the message box has no text";
            }
            box->buttons().first()->click();
        });
        platform::msg_box(character);
        return ink;
    };
    std::vector<testsupport::DrawnGlyph> glyphs;
    for (const QString& character : kCharacters) glyphs.push_back({character, ink_of(character)});
    testsupport::expect_glyphs_drawn(glyphs, ink_of(kNoFaceHolds), QStringLiteral("a message box"));
}

// The phone page's list of new songs in headless Chromium: every title in the page's yellow on its
// dark blue.
TEST_F(TitleCharactersScreenShot, ThePhonePageDrawsEveryCharacterOfTheTitles) {
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        GTEST_SKIP() << "needs chromium";
    web::PhoneServer server{order_queue};
    ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0));
    testsupport::Browser browser(QSize(390, 844));
    ASSERT_TRUE(browser.ready()) << "Chromium did not start";
    browser.open_as_phone(server.page_url());
    ASSERT_TRUE(browser.wait_for(QStringLiteral("document.readyState === 'complete'")));
    browser.eval(QStringLiteral("document.querySelector('.modes button[data-by=new]').click()"));
    ASSERT_TRUE(browser.wait_for(
        QStringLiteral("document.querySelectorAll('#songs li').length === %1").arg(kTitles.size())));
    ASSERT_TRUE(browser.wait_for(QStringLiteral("document.fonts.status === 'loaded'")));
    const QImage shot = browser.screenshot();
    testsupport::save_screenshot(shot, QStringLiteral("phone_page_taiwanese"));

    // The box the page draws a character in: a range over it in its title's text.
    const auto ink_of = [&](const QString& character) -> testsupport::InkMask {
        const QJsonArray box =
            browser
                .eval(QStringLiteral("(() => { const c = '%1';"
                                     " const t = [...document.querySelectorAll('#songs li .title')]"
                                     "   .map(e => e.firstChild).find(n => n.textContent.includes(c));"
                                     " const r = document.createRange(); const at = t.textContent.indexOf(c);"
                                     " r.setStart(t, at); r.setEnd(t, at + c.length);"
                                     " const b = r.getBoundingClientRect();"
                                     " return [b.x, b.y, b.width, b.height]; })()")
                          .arg(character))
                .toArray();
        if (box.size() != 4) {
            ADD_FAILURE() << character.toStdString() << " is not on the page";
            return {};
        }
        const QRect cell = QRectF(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble())
                               .toAlignedRect();
        return {shot, cell, QColor(255, 255, 0), QColor(0, 0, 80)};
    };
    std::vector<testsupport::DrawnGlyph> glyphs;
    for (const QString& character : kCharacters) glyphs.push_back({character, ink_of(character)});
    testsupport::expect_glyphs_drawn(glyphs, ink_of(kNoFaceHolds), QStringLiteral("the phone page"));
}

// The fonts `pdf` uses, as pdffonts lists them: each font's name (without a subset's tag) and whether it
// is embedded.
std::vector<std::pair<QString, bool>> pdf_fonts(const QString& pdf) {
    QProcess pdffonts;
    pdffonts.start(QStringLiteral("pdffonts"), {pdf});
    std::vector<std::pair<QString, bool>> fonts;
    if (!pdffonts.waitForFinished(60000) || pdffonts.exitCode() != 0) return fonts;
    // name type encoding emb sub uni object ID: the type and encoding may hold blanks, the rest do not.
    static const QRegularExpression line(
        QStringLiteral(R"(^(?:[A-Z]{6}\+)?(\S+)\s.*\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)"));
    for (const QString& row : QString::fromUtf8(pdffonts.readAllStandardOutput()).split(u'\n').mid(2)) {
        const QRegularExpressionMatch m = line.match(row);
        if (m.hasMatch()) fonts.emplace_back(m.captured(1), m.captured(2) == u"yes");
    }
    return fonts;
}

class TitleCharactersBooklet : public testsupport::StationTest {};

// The whole catalog printed into a PDF file (no printer): every font it uses is embedded, a face that
// holds the ideographs the Arphic face lacks among them, and each character on the rendered page is a
// glyph of its own.
TEST_F(TitleCharactersBooklet, TheBookletEmbedsAFaceThatHoldsEveryCharacterAndDrawsThem) {
    const int16_t singer = add_singer("林雨晴", 0);
    for (qsizetype i = 0; i < kTitles.size(); ++i) add_song(number_of(i), 0, kTitles[i], singer);
    testsupport::ScopedPrompter prompter;
    testsupport::ScopedPrintServer nobody(path(QStringLiteral("nobody-listens.sock")));
    prompter->answers.enqueue(platform::Answer::No);  // single-sided
    manage::print_whole_catalog(nullptr);
    const QStringList pdfs = QDir(m1().app_dir).entryList({QStringLiteral("*.pdf")});
    ASSERT_EQ(pdfs.size(), 1) << prompter->shown.join(u'\n').toStdString();
    const QString pdf = QDir(m1().app_dir).filePath(pdfs.first());

    const auto fonts = pdf_fonts(pdf);
    ASSERT_FALSE(fonts.empty());
    for (const auto& [name, embedded] : fonts) EXPECT_TRUE(embedded) << name.toStdString() << " is embedded";
    // A face that holds each character among them, as fontconfig knows the faces by their PostScript names.
    for (const QString& character : kCharacters) {
        const QString code = QString::number(character.toUcs4().first(), 16);
        EXPECT_TRUE(std::any_of(
            fonts.begin(), fonts.end(),
            [&](const auto& font) {
                QProcess fc_list;
                fc_list.start(QStringLiteral("fc-list"),
                              {QStringLiteral(":postscriptname=%1:charset=%2").arg(font.first, code),
                               QStringLiteral("family")});
                return fc_list.waitForFinished(20000) && !fc_list.readAllStandardOutput().trimmed().isEmpty();
            }))
            << character.toStdString() << " (U+" << code.toStdString()
            << ") is in none of the embedded faces";
    }

    // Page 1 at 144 dpi. A title's characters lie where the booklet's face puts them from the title
    // column's left edge (its heading's), on the line of the song's number (pdftotext reads no character
    // beyond U+FFFF back from Qt's PDF, so the titles cannot be found by their text).
    const QString png = path(QStringLiteral("booklet.png"));
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-f"),
                    QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                    QStringLiteral("-singlefile"), pdf, png.chopped(4)});
    ASSERT_TRUE(pdftoppm.waitForFinished(60000) && pdftoppm.exitCode() == 0);
    const QImage page = QImage(png).convertToFormat(QImage::Format_RGB32);
    testsupport::save_screenshot(page, QStringLiteral("booklet_taiwanese"));
    const std::vector<testsupport::PdfWord> words = testsupport::pdf_first_page_words(pdf);
    const auto word = [&](const QString& text) {
        return std::find_if(words.begin(), words.end(),
                            [&](const testsupport::PdfWord& w) { return w.text == text; });
    };
    const auto column = word(QStringLiteral("歌曲名稱"));
    ASSERT_NE(column, words.end());
    constexpr double kPixelsAPoint = 2, kEm = 24 * kPixelsAPoint;
    QFont face(platform::kKaiFace);  // the booklet's, at the page's scale
    face.setPixelSize(static_cast<int>(kEm));
    const auto ink_of = [&](const QString& character) -> testsupport::InkMask {
        const qsizetype title = title_with(character);
        const auto line = word(number_of(title));
        if (line == words.end()) {
            ADD_FAILURE() << kTitles[title].toStdString() << " is not on page 1";
            return {};
        }
        QRect cell =
            cell_in(kTitles[title], character, face)
                .translated(
                    QPointF(column->x * kPixelsAPoint, line->y * kPixelsAPoint - kEm * 0.1).toPoint());
        cell.setHeight(static_cast<int>(kEm * 1.3));
        return {page, cell, Qt::black, Qt::white};
    };
    std::vector<testsupport::DrawnGlyph> glyphs;
    for (const QString& character : kCharacters) glyphs.push_back({character, ink_of(character)});
    testsupport::expect_glyphs_drawn(glyphs, ink_of(kNoFaceHolds), QStringLiteral("the booklet"));
}

}  // namespace
