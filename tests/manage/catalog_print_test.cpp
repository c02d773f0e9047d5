// The printed song booklet: page breaks, headings, the ruled grid and the row positions on a recording
// surface over a real catalog file, the questions and messages, cancelling, and real prints through the
// private print server and into the PDF file the station writes when there is no printer.
#include "manage/catalog_print.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/database.h"
#include "core/demo_catalog.h"
#include "core/module1.h"
#include "manage/print_progress.h"
#include "support/print_server.h"
#include "support/recording_page_surface.h"
#include "support/scripted_prompter.h"
#include "support/station_fixture.h"

namespace {

using manage::booklet::kCm;
using platform::Answer;
using testsupport::RecordedDocument;
using testsupport::RecordedPage;

// The first question of every print that has a valid start. Yes leads to the two passes announced
// by the next two texts, No to a single pass, Cancel to nothing.
const QString kQuestion = QStringLiteral("請問您是否要印成雙面?");
const QString kOddPagesFirst = QStringLiteral("開始處理列印, 按下\"確定\"按鍵, 將會開始印第 1,3,5,7,9....頁");
const QString kTurnPaper = QStringLiteral(
    "單數頁資料處理完畢, 等印表機把單數頁印完後, 請將紙反過來, 將會印第 2,4,6,8,10....頁, "
    "請注意您紙張的排列");

// A page as the tests expect it: its heading and how many songs it holds.
struct ExpectedPage {
    QString heading;
    int songs;
};

// Reduces a recorded document to what a page break decides, so that a whole booklet compares in
// one EXPECT_EQ.
std::vector<ExpectedPage> pages_of(const RecordedDocument& document) {
    std::vector<ExpectedPage> pages;
    for (const RecordedPage& page : document.pages)
        pages.push_back({page.heading(), static_cast<int>(page.songs().size())});
    return pages;
}

// GoogleTest finds this and PrintTo through the type's own namespace, also for the elements of a
// vector. A failed comparison then prints headings and song counts instead of raw bytes.
bool operator==(const ExpectedPage& a, const ExpectedPage& b) {
    return a.heading == b.heading && a.songs == b.songs;
}

void PrintTo(const ExpectedPage& page, std::ostream* out) {
    *out << '{' << page.heading.toStdString() << ", " << page.songs << '}';
}

// Songs to put into the catalog: `count` titles of `length` characters of `kind`, registered on `date`.
struct SongBatch {
    int kind;
    // At least 3, because add_songs ends each title in a three-digit sequence and fills up the
    // rest.
    int length;
    int count;
    QString date = QStringLiteral("2026/01/01");
};

class CatalogPrintTest : public testsupport::StationTest {
  protected:
    // The base comes first, since the singer goes into the catalog it sets up.
    void SetUp() override {
        StationTest::SetUp();
        singer_ = add_singer(QStringLiteral("林雨晴"), 0);
    }
    void TearDown() override {
        // The hook is set through a static function and holds references to a test's locals, so it
        // must not survive into the next test.
        manage::print_progress::set_page_hook({});
        StationTest::TearDown();
    }

    // Titles sort in the order they are added within a kind and length.
    void add_songs(const SongBatch& batch) {
        for (int i = 0; i < batch.count; ++i) {
            // Kind and length make one key, 104 for kind 1 and length 4. A second batch of the
            // same group goes on counting, so numbers and titles do not repeat.
            const int sequence = ++sequences_[batch.kind * 100 + batch.length];
            // Length 4 gives one 歌 and three digits, 歌001; length 3 gives the digits alone. Zero
            // padding makes the order of the titles follow the order of the sequence.
            QString title = QString(batch.length - 3, QChar(u'歌')) +
                            QStringLiteral("%1").arg(sequence, 3, 10, QChar(u'0'));
            add_song(number(batch.kind, batch.length, sequence), batch.kind, title, singer_, {}, batch.date);
        }
    }
    // Kind, length in two digits, sequence in three: kind 1, length 4 and sequence 22 give 104022.
    static QString number(int kind, int length, int sequence) {
        return QStringLiteral("%1%2%3")
            .arg(kind)
            .arg(length, 2, 10, QChar(u'0'))
            .arg(sequence, 3, 10, QChar(u'0'));
    }

    // Runs the whole-catalog print with `answer` to the double-sided question.
    void print_whole(Answer answer = Answer::No) {
        // The answer has to be queued before the call, because the question is asked and answered
        // inside it.
        prompter_->answers.enqueue(answer);
        manage::print_whole_catalog(nullptr, &output_);
    }
    void print_condition(const QString& date, const QString& keyword, Answer answer = Answer::No) {
        prompter_->answers.enqueue(answer);
        manage::print_by_condition(nullptr, date, keyword, &output_);
    }

    // A wrong count is reported, and the reference stays valid even when nothing was printed, so
    // the caller's own checks can still run. The empty document is static because a reference to
    // it is returned.
    const RecordedDocument& only_document() {
        EXPECT_EQ(output_.documents.size(), 1u);
        static const RecordedDocument none;
        return output_.documents.empty() ? none : *output_.documents.front();
    }

    // Answers and messages of the whole test pass through this one prompter, so a test that prints
    // several times clears shown to see one print alone.
    testsupport::ScopedPrompter prompter_;
    // Takes the place of a printer: each pass adds one document, and documents stay until a test
    // clears them.
    testsupport::RecordingOutput output_;
    int16_t singer_ = 0;
    std::map<int, int> sequences_;
};

// ---------------------------------------------------------------------------------------------------
// Page geometry

struct Box {
    double x1, y1, x2, y2;  // cm
};

// The surface records twips and the tests state centimetres, at 567 twips to one: 1.3 cm is 737.1.
// The tolerance only absorbs floating point rounding.
bool same_box(const testsupport::RecordedBox& drawn, const Box& cm) {
    auto near = [](double twips, double centimetres) { return std::abs(twips - centimetres * kCm) < 0.01; };
    return near(drawn.x1, cm.x1) && near(drawn.y1, cm.y1) && near(drawn.x2, cm.x2) && near(drawn.y2, cm.y2);
}

TEST_F(CatalogPrintTest, PageOneHasTheRuledGridAndTheTextsAtTheirPositions) {
    add_songs({1, 4, 2});
    print_whole();
    const RecordedDocument& document = only_document();
    ASSERT_EQ(document.pages.size(), 1u);
    const RecordedPage& page = document.pages[0];

    // Every rule of the grid, in centimetres: 23 across, then for each of the 22 bands its left rule,
    // two column separators and its right rule (which reaches to the bottom of the next rule).
    std::vector<Box> expected;
    // Each rule is 0.05 cm thick and 1.15 cm below the one before: the first lies from 2.15 to 2.2
    // cm, the last from 27.45 to 27.5 cm.
    for (int i = 1; i <= 23; ++i) expected.push_back({1.3, 1 + 1.15 * i, 19.3, 1.05 + 1.15 * i});
    for (int i = 1; i <= 22; ++i) {
        const double top = 1 + 1.15 * i;
        const double bottom = 1 + 1.15 * (i + 1);
        expected.push_back({1.3, top, 1.35, bottom});
        expected.push_back({12.1, top, 12.15, bottom});
        expected.push_back({15.7, top, 15.75, bottom});
        expected.push_back({19.3, top, 19.35, bottom + 0.05});
    }
    // 23 rules across and 22 bands of 4 make 111 boxes. The equal count together with finding each
    // expected box rules out extra lines, while the order of drawing stays free.
    ASSERT_EQ(page.boxes.size(), expected.size());
    for (const Box& box : expected) {
        const bool drawn = std::any_of(page.boxes.begin(), page.boxes.end(),
                                       [&](const testsupport::RecordedBox& b) { return same_box(b, box); });
        EXPECT_TRUE(drawn) << "rule " << box.x1 << "," << box.y1 << " - " << box.x2 << "," << box.y2 << " cm";
    }
    // The grid spans 1.3 cm to 19.35 cm across and 2.15 cm to 27.5 cm down.
    double left = 1e9, top = 1e9, right = 0, bottom = 0;
    for (const auto& b : page.boxes) {
        left = std::min(left, b.x1), top = std::min(top, b.y1);
        right = std::max(right, b.x2), bottom = std::max(bottom, b.y2);
    }
    // The edges in twips: 1.3 x 567 = 737.1, 2.15 x 567 = 1219.05, 19.35 x 567 = 10971.45 and 27.5
    // x 567 = 15592.5.
    EXPECT_NEAR(left, 737.1, 0.01);
    EXPECT_NEAR(top, 1219.05, 0.01);
    EXPECT_NEAR(right, 10971.45, 0.01);
    EXPECT_NEAR(bottom, 15592.5, 0.01);

    struct Placed {
        QString text;
        double x, y;  // twips
    };
    // Texts in the order they are drawn: heading, page number, column headers, then the songs.
    // Each column starts 0.3 cm right of its rule: 907.2 twips is 1.6 cm, beside the rule at 1.3
    // cm. Each row lies 1.15 cm, or 652.05 twips, below the one before.
    const std::vector<Placed> texts = {
        {QStringLiteral("國語-- 4字部"), 850.5, 567}, {QStringLiteral("第 1頁"), 8505, 567},
        {QStringLiteral("歌曲名稱"), 907.2, 1304.1},  // row 1: (1.15 + 1 + 0.15) cm
        {QStringLiteral("編號"), 7030.8, 1304.1},     {QStringLiteral("演唱者"), 9072, 1304.1},
        {QStringLiteral("歌001"), 907.2, 1956.15},  // row 2: 3.45 cm
        {QStringLiteral("104001"), 7030.8, 1956.15},  {QStringLiteral("林雨晴"), 9072, 1956.15},
        {QStringLiteral("歌002"), 907.2, 2608.2},  // row 3: 4.6 cm
    };
    // The list stops at the second song's title, so the page may hold more texts than are
    // compared.
    ASSERT_GE(page.texts.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(page.texts[i].text, texts[i].text);
        EXPECT_NEAR(page.texts[i].x, texts[i].x, 0.01) << texts[i].text.toStdString();
        EXPECT_NEAR(page.texts[i].y, texts[i].y, 0.01) << texts[i].text.toStdString();
    }
    for (const auto& t : page.texts) {
        EXPECT_EQ(t.family, QStringLiteral("標楷體"));
        EXPECT_EQ(t.points, 24);
    }
    EXPECT_TRUE(document.ended);
    EXPECT_FALSE(document.aborted);
}

// ---------------------------------------------------------------------------------------------------
// Page breaks and headings

struct BreakCase {
    // Becomes the test's name through the generator at the end of the list, so it may hold
    // letters, digits and underscores only, and no two cases may share it.
    const char* name;
    std::vector<SongBatch> songs;
    bool whole;  // the whole catalog, or the conditional print with no keyword from 2000/1/1
    std::vector<ExpectedPage> pages;
};

class PageBreakTest : public CatalogPrintTest, public ::testing::WithParamInterface<BreakCase> {};

// Runs one case through either entry point. Both must build pages by the same rule and differ only
// in how they group and head the songs.
TEST_P(PageBreakTest, PagesBreakAndAreHeadedByTheirGroup) {
    for (const SongBatch& batch : GetParam().songs) add_songs(batch);
    if (GetParam().whole) {
        print_whole();
    } else {
        print_condition(QStringLiteral("2000/1/1"), QString());
    }
    const RecordedDocument& document = only_document();
    EXPECT_EQ(pages_of(document), GetParam().pages);
    // Page numbers run through the whole document and do not start again with a new heading.
    for (size_t p = 0; p < document.pages.size(); ++p)
        EXPECT_EQ(document.pages[p].page_number(), QStringLiteral("第 %1頁").arg(p + 1));
    EXPECT_EQ(prompter_->shown, QStringList{kQuestion});
}

// The heading of kind 1 with titles of 4 characters, shared by several tests below.
const QString kMandarin4 = QStringLiteral("國語-- 4字部");

// A page has 22 bands, one of them for the column headers, which leaves 21 songs. A new group
// starts a new page even when the last one has room. The conditional print groups by kind alone: 5
// + 10 + 10 songs of kind 1 make 25, so 21 and 4, and kind 2 then starts its own page.
INSTANTIATE_TEST_SUITE_P(
    Booklet, PageBreakTest,
    ::testing::Values(BreakCase{"TwentyOneSongsFillOnePage", {{1, 4, 21}}, true, {{kMandarin4, 21}}},
                      BreakCase{"TheTwentySecondStartsPageTwoUnderTheSameHeading",
                                {{1, 4, 22}},
                                true,
                                {{kMandarin4, 21}, {kMandarin4, 1}}},
                      BreakCase{"LengthsAboveTenOfAKindShareOneGroup",
                                {{1, 9, 2}, {1, 10, 2}, {1, 11, 2}, {1, 12, 2}},
                                true,
                                {{QStringLiteral("國語-- 9字部"), 2},
                                 {QStringLiteral("國語-- 10字部"), 2},
                                 {QStringLiteral("國語-- 多字部"), 4}}},
                      BreakCase{
                          "AFullLongTitlePageContinuesAsLongTitles",
                          {{1, 11, 15}, {1, 12, 10}},
                          true,
                          {{QStringLiteral("國語-- 多字部"), 21}, {QStringLiteral("國語-- 多字部"), 4}}},
                      BreakCase{"ANewKindStartsANewPage",
                                {{0, 4, 1}, {1, 4, 1}, {7, 4, 1}, {9, 4, 1}},
                                true,
                                {{QStringLiteral("台語-- 4字部"), 1},
                                 {kMandarin4, 1},
                                 {QStringLiteral("粵語-- 4字部"), 1},
                                 {QStringLiteral("未分類-- 4字部"), 1}}},
                      BreakCase{"TheConditionalPrintRunsEveryLengthOfAKindTogether",
                                {{1, 3, 5}, {1, 4, 10}, {1, 11, 10}, {2, 3, 1}},
                                false,
                                {{QStringLiteral("新進國語歌曲"), 21},
                                 {QStringLiteral("新進國語歌曲"), 4},
                                 {QStringLiteral("新進客語歌曲"), 1}}}),
    [](const ::testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

// The numbers are given out against the title order, so a booklet sorted by number would fail
// here. A song whose singer code has no singer is printed all the same, with 找不到 in the singer's
// place.
TEST_F(CatalogPrintTest, RowsHoldTitleNumberAndSingerInTitleOrder) {
    const int16_t missing_singer = 999;
    add_song(QStringLiteral("104002"), 1, QStringLiteral("等你回家"), singer_);
    add_song(QStringLiteral("104001"), 1, QStringLiteral("月光小路"), missing_singer);
    add_song(QStringLiteral("104003"), 1, QStringLiteral("它日重逢"), singer_);
    print_whole();
    const RecordedDocument& document = only_document();
    ASSERT_EQ(document.pages.size(), 1u);
    // Titles in the readers' stroke order (月 has 4 strokes, 它 5, 等 12), whatever the order they were
    // added in and against the order of their character codes (它 U+5B83 < 月 U+6708 < 等 U+7B49).
    const std::vector<std::array<QString, 3>> expected = {
        {QStringLiteral("月光小路"), QStringLiteral("104001"), QStringLiteral("找不到")},
        {QStringLiteral("它日重逢"), QStringLiteral("104003"), QStringLiteral("林雨晴")},
        {QStringLiteral("等你回家"), QStringLiteral("104002"), QStringLiteral("林雨晴")},
    };
    EXPECT_EQ(document.pages[0].songs(), expected);
}

TEST_F(CatalogPrintTest, ASingerCodeAboveSixteenBitsPrintsItsOwnSinger) {
    // Written with SQL because add_singer deals in 16-bit codes and could not give out this one.
    core::execute_sql(
        "INSERT INTO singer (singer_code, singer_name, singer_sex) VALUES (65537, '高碼歌手', 1)", db_path());
    // The test depends on this: 65537 is 65536 + 1, so cut to sixteen bits it is 1. If the
    // fixture's singer had another code, a cut code would not show up as the wrong name.
    ASSERT_EQ(singer_, 1) << "65537 would read as this singer's code in sixteen bits";
    add_song(QStringLiteral("104001"), 1, QStringLiteral("月光小路"), 65537);
    add_song(QStringLiteral("104002"), 1, QStringLiteral("等你回家"), singer_);
    print_whole();
    const RecordedDocument& document = only_document();
    ASSERT_EQ(document.pages.size(), 1u);
    const std::vector<std::array<QString, 3>> expected = {
        {QStringLiteral("月光小路"), QStringLiteral("104001"), QStringLiteral("高碼歌手")},
        {QStringLiteral("等你回家"), QStringLiteral("104002"), QStringLiteral("林雨晴")},
    };
    EXPECT_EQ(document.pages[0].songs(), expected);
}

// ---------------------------------------------------------------------------------------------------
// Double-sided

struct SidesCase {
    int songs;  // of one kind and length, 21 to a page
    std::vector<QString> odd_pass;
    std::vector<QString> even_pass;  // empty: the second pass prints no document
};

// Takes the number of songs and the page numbers each pass should print.
class DoubleSidedTest : public CatalogPrintTest, public ::testing::WithParamInterface<SidesCase> {};

// The pages are laid out in full for both passes and each pass prints its half. Page breaks and
// numbers therefore have to agree, or the back of a sheet would not continue its front.
TEST_P(DoubleSidedTest, OddPagesFirstThenEvenPagesOnTheBack) {
    add_songs({1, 4, GetParam().songs});
    print_whole(Answer::Yes);
    auto numbers = [](const RecordedDocument& d) {
        std::vector<QString> out;
        for (const RecordedPage& page : d.pages) out.push_back(page.page_number());
        return out;
    };
    // With a single page there is nothing for the back, so no second document is started. The
    // request to turn the paper is shown even then, as the last check expects.
    ASSERT_EQ(output_.documents.size(), GetParam().even_pass.empty() ? 1u : 2u);
    EXPECT_EQ(output_.documents[0]->name, QStringLiteral("全部目錄 單數頁"));
    EXPECT_EQ(numbers(*output_.documents[0]), GetParam().odd_pass);
    EXPECT_TRUE(output_.documents[0]->ended);
    if (output_.documents.size() == 2) {
        EXPECT_EQ(output_.documents[1]->name, QStringLiteral("全部目錄 雙數頁"));
        EXPECT_EQ(numbers(*output_.documents[1]), GetParam().even_pass);
        EXPECT_TRUE(output_.documents[1]->ended);
        // Both passes break the pages alike: page 2's first song follows page 1's last.
        EXPECT_EQ(output_.documents[1]->pages[0].songs().front()[1], number(1, 4, 22));
        for (const RecordedPage& page : output_.documents[1]->pages) EXPECT_EQ(page.heading(), kMandarin4);
    }
    EXPECT_EQ(prompter_->shown, (QStringList{kQuestion, kOddPagesFirst, kTurnPaper}));
}

// One page, two pages and five: 5 x 21 = 105 songs give the odd pages 1, 3, 5 and the even pages
// 2, 4, so the passes may differ in length.
INSTANTIATE_TEST_SUITE_P(Booklet, DoubleSidedTest,
                         ::testing::Values(SidesCase{1, {QStringLiteral("第 1頁")}, {}},
                                           SidesCase{
                                               42, {QStringLiteral("第 1頁")}, {QStringLiteral("第 2頁")}},
                                           SidesCase{5 * 21,
                                                     {QStringLiteral("第 1頁"), QStringLiteral("第 3頁"),
                                                      QStringLiteral("第 5頁")},
                                                     {QStringLiteral("第 2頁"), QStringLiteral("第 4頁")}}));

// ---------------------------------------------------------------------------------------------------
// Questions, refusals and messages

TEST_F(CatalogPrintTest, CancelOnTheQuestionPrintsNothing) {
    // Songs are present, so an empty output can only come from the cancel and not from an empty
    // catalog.
    add_songs({1, 4, 3});
    print_whole(Answer::Cancel);
    print_condition(QStringLiteral("2000/01/01"), QString(), Answer::Cancel);
    EXPECT_TRUE(output_.documents.empty());
    EXPECT_EQ(prompter_->shown, (QStringList{kQuestion, kQuestion}));
}

// The question comes before the search, so it is seen even when nothing is found. Both kinds of
// print are tried, the whole one while the catalog is still empty.
TEST_F(CatalogPrintTest, NoSongsGiveTheirMessageAndPrintNothing) {
    print_whole();
    // Registered one day before the start date asked for, which is just enough to leave it out.
    add_songs({1, 4, 1, QStringLiteral("2005/03/04")});
    print_condition(QStringLiteral("2005/3/5"), QStringLiteral(" 愛 "));
    print_condition(QStringLiteral("2005/3/5"), QString());
    EXPECT_TRUE(output_.documents.empty());
    // The message repeats the date as it was typed, 2005/3/5 without zeros, but the keyword
    // without the blanks around it. An empty keyword shows as an empty pair of quotes.
    EXPECT_EQ(prompter_->shown,
              (QStringList{kQuestion, QStringLiteral("沒有資料"), kQuestion,
                           QStringLiteral("沒有2005/3/5以後 or 有關\"愛\"的相關資料"), kQuestion,
                           QStringLiteral("沒有2005/3/5以後 or 有關\"\"的相關資料")}));
}

// Covers no date, a month that does not exist, a text that is no date and a day that February does
// not have.
TEST_F(CatalogPrintTest, AnInvalidStartDateIsRefusedBeforeAnyQuestion) {
    add_songs({1, 4, 1});
    for (const QString& date :
         {QString(), QStringLiteral("2005/13/01"), QStringLiteral("明天"), QStringLiteral("2005/2/30")}) {
        prompter_->shown.clear();
        // Called directly and not through print_condition, which would queue an answer. No
        // question is asked here, so that answer would be left over for a later one.
        manage::print_by_condition(nullptr, date, QString(), &output_);
        EXPECT_EQ(prompter_->shown, QStringList{QStringLiteral("請指定好起始列印的日期")})
            << date.toStdString();
    }
    EXPECT_TRUE(output_.documents.empty());
}

// Catalogs hold dates in other forms than the station's own: each compares as the date it names.
TEST_F(CatalogPrintTest, StoredDatesOfEveryFormCompareAsDates) {
    // The start date itself is included. Compared as text several would go wrong: "2005/10/1"
    // sorts before "2005/3/5" because 1 comes before 3, and so does "2005/03/05", yet both belong
    // in the print. A time after the date and blanks around it do not matter.
    const struct {
        const char* number;
        const char* date;
        bool printed;
    } songs[] = {
        {"104001", "2005/03/04", false}, {"104002", "2005/03/05", true},   {"104003", "2005/03/06", true},
        {"104004", "2005/3/1", false},   {"104005", "2005-12-25", true},   {"104006", "2005/3/5", true},
        {"104007", "2005-3-4", false},   {"104008", "2005/10/1", true},    {"104009", "2005/3/5 12:00", true},
        {"104010", "2004-12-31", false}, {"104011", " 2005-03-05 ", true},
    };
    QStringList expected;
    for (const auto& song : songs) {
        add_song(QString::fromLatin1(song.number), 1, QStringLiteral("愛的那一天"), singer_, {},
                 QString::fromLatin1(song.date));
        if (song.printed) expected << QString::fromLatin1(song.number);
    }
    // In range by its date but without the keyword in its title, so it shows that both conditions
    // have to hold.
    add_song(QStringLiteral("104099"), 1, QStringLiteral("情的那一天"), singer_, {},
             QStringLiteral("2005/03/05"));
    print_condition(QStringLiteral("2005/3/5"), QStringLiteral(" 愛 "));
    const RecordedDocument& document = only_document();
    ASSERT_EQ(document.pages.size(), 1u);
    // With a keyword the heading is 精選, the kind and the trimmed keyword. Without one it is 新進 and
    // the kind, as in the page break cases.
    EXPECT_EQ(document.pages[0].heading(), QStringLiteral("精選國語愛歌曲"));
    QStringList numbers;
    for (const auto& row : document.pages[0].songs()) numbers << row[1];
    // The songs share one title, so their order on the page is not what is tested. Sorting brings
    // them into the order in which expected was built.
    numbers.sort();
    EXPECT_EQ(numbers, expected);
}

// Most titles have a near twin that a pattern match would let in: 100% as a pattern also finds
// 1000個愛, and A_B also finds AXB之歌. The quote would end an SQL text too early and the backslash
// may act as an escape.
TEST_F(CatalogPrintTest, TheKeywordIsMatchedLiterally) {
    const struct {
        QString title;
        int kind;
    } titles[] = {{QStringLiteral("100%的愛"), 0}, {QStringLiteral("1000個愛"), 1},
                  {QStringLiteral("A_B之歌"), 2},  {QStringLiteral("AXB之歌"), 3},
                  {QStringLiteral("It's Me"), 4},  {QStringLiteral("反斜\\線"), 5},
                  {QStringLiteral("反斜線"), 6}};
    for (size_t i = 0; i < std::size(titles); ++i)
        add_song(QStringLiteral("%1").arg(i), titles[i].kind, titles[i].title, singer_);
    const struct {
        QString keyword;
        QStringList found;
    } cases[] = {
        {QStringLiteral("100%"), {QStringLiteral("100%的愛")}},
        {QStringLiteral("A_B"), {QStringLiteral("A_B之歌")}},
        {QStringLiteral("It's"), {QStringLiteral("It's Me")}},
        {QStringLiteral("斜\\"), {QStringLiteral("反斜\\線")}},
        {QStringLiteral("%"), {QStringLiteral("100%的愛")}},
    };
    for (const auto& c : cases) {
        // Documents add up over the loop, so the last keyword's pages have to go before the next
        // print.
        output_.documents.clear();
        print_condition(QStringLiteral("2000/01/01"), c.keyword);
        QStringList found;
        // Loops over whatever was printed instead of using only_document, so a keyword that finds
        // nothing shows as an empty list next to the expected one.
        for (const auto& document : output_.documents)
            for (const RecordedPage& page : document->pages)
                for (const auto& row : page.songs()) found << row[0];
        EXPECT_EQ(found, c.found) << c.keyword.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------------
// Long titles

TEST_F(CatalogPrintTest, LongTextsStayInsideTheirColumns) {
    const QString twelve = QString(12, QChar(u'長'));
    const QString sixteen = QString(16, QChar(u'長'));
    const QString forty = QString(40, QChar(u'長'));
    const QString latin = QStringLiteral("A Very Long English Song Title That Goes On And On");
    // Five characters, too wide at 24 points for the narrower singer column, so this text has to
    // shrink as well.
    const int16_t group = add_singer(QStringLiteral("青山合唱團"), 2);
    int sequence = 0;
    for (const QString& title : {twelve, sixteen, forty, latin})
        add_song(number(1, 12, ++sequence), 1, title, group);
    print_whole();
    const RecordedDocument& document = only_document();
    ASSERT_FALSE(document.pages.empty());
    // For each column, where its text starts in twips and the rule to its right that the text must
    // not cross.
    const double rules[3][2] = {{907.2, 12.1 * kCm}, {7030.8, 15.7 * kCm}, {9072, 19.3 * kCm}};
    // Keyed by the length as drawn, so a cut title is found under its shortened length and the
    // column header is in here too. The pointers lead into the recorded document, which output_
    // keeps until the test ends.
    std::map<int, const testsupport::RecordedText*> titles;  // by the title's length
    int singers = 0;
    for (const RecordedPage& page : document.pages) {
        for (const auto& t : page.texts) {
            // The heading and page number lie above the grid and belong to no column. The 1 twip
            // of slack keeps row 1 itself in the check.
            if (t.y < manage::booklet::row_top(1) - 1) continue;  // the heading line
            for (const auto& [x, rule] : rules) {
                if (std::abs(t.x - x) < 0.01) {
                    EXPECT_LE(t.x + t.width, rule) << t.text.toStdString();
                }
            }
            if (std::abs(t.x - 907.2) < 0.01) titles[static_cast<int>(t.text.size())] = &t;
            if (std::abs(t.x - 9072) < 0.01 && t.text != QStringLiteral("演唱者")) {
                ++singers;
                EXPECT_EQ(t.text, QStringLiteral("青山合唱團"));
                EXPECT_LT(t.points, 24);
            }
            if (std::abs(t.x - 7030.8) < 0.01) {
                EXPECT_EQ(t.points, 24) << "numbers keep the booklet's size";
            }
        }
    }
    EXPECT_EQ(singers, 4);
    // Twelve characters fit at the booklet's size; sixteen fit smaller; forty are cut.
    ASSERT_TRUE(titles.count(12));
    EXPECT_EQ(titles[12]->points, 24);
    ASSERT_TRUE(titles.count(16));
    EXPECT_EQ(titles[16]->text, sixteen);
    EXPECT_LT(titles[16]->points, 24);
    EXPECT_GE(titles[16]->points, 16);
    int cut = 0;
    for (const auto& [length, t] : titles) {
        if (t->text.endsWith(QStringLiteral("…"))) {
            ++cut;
            // Without its last character, the ellipsis, a cut title must be the plain beginning of
            // the original.
            EXPECT_TRUE(forty.startsWith(t->text.chopped(1)) || latin.startsWith(t->text.chopped(1)));
            // Size is given up first and characters only after that: a title is cut once 16
            // points, the smallest size, is still too wide.
            EXPECT_EQ(t->points, 16);
        }
    }
    EXPECT_EQ(cut, 2);
}

// ---------------------------------------------------------------------------------------------------
// Progress and cancelling

TEST_F(CatalogPrintTest, TheProgressWindowShowsThePageAndItsCancelStopsThePrint) {
    // Three pages. A double-sided print takes pages 1 and 3 in its first pass, so the second call
    // of the hook is for page 3.
    add_songs({1, 4, 3 * 21});
    QStringList labels;
    manage::print_progress::set_page_hook([&](manage::print_progress& window) {
        labels << window.Label1->text();
        EXPECT_TRUE(window.isVisible());
        // The click comes from inside the print, while the page is being worked on, as it would
        // from a user with the window open.
        if (labels.size() == 2) window.Cancel_Click();
    });
    print_whole(Answer::Yes);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("正在列印第 1 頁"), QStringLiteral("正在列印第 3 頁")}));
    const RecordedDocument& document = only_document();
    // The document was already started when the cancel came, so it is there, but it has to be
    // aborted and not ended. Ending it would send the pages drawn so far to the printer.
    EXPECT_TRUE(document.aborted);
    EXPECT_FALSE(document.ended);
    EXPECT_EQ(output_.finished_calls, 0);
    // The second pass is not offered.
    EXPECT_EQ(prompter_->shown, (QStringList{kQuestion, kOddPagesFirst}));
}

// ---------------------------------------------------------------------------------------------------
// Real prints

// The demo catalog's songs and singers, without their media.
class RealPrintTest : public CatalogPrintTest {
  protected:
    // Fills the catalog on top of the base fixture, so the real prints run on known songs.
    void SetUp() override {
        CatalogPrintTest::SetUp();
        std::vector<int16_t> codes;
        // A demo song names its singer by index into demo_singers, so codes has to keep that
        // order. 林雨晴 is already registered by the base class and its code is reused, or the name
        // would be in the catalog twice.
        for (const core::DemoSinger& s : core::demo_singers())
            codes.push_back(s.name == QStringLiteral("林雨晴") ? singer_ : add_singer(s.name, s.sex));
        for (const core::DemoSong& song : core::demo_songs())
            add_song(song.number, song.kind, song.title, codes[song.singer]);
    }

    // The booklet of the demo catalog: each page's heading and its songs in order.
    struct DemoPage {
        QString heading;
        std::vector<core::DemoSong> songs;
    };
    // The order is written out by hand and not worked out with the station's own sorting, so an
    // error there cannot hide in the expectation too. 312001 and 313001 share a page because
    // lengths above ten form one group.
    static std::vector<DemoPage> demo_booklet() {
        const std::vector<std::pair<QString, QStringList>> pages = {
            // 阿母的手 and 雨夜思念 (阿 and 雨 of 8 strokes) before 港口的燈 (港 of 12).
            {QStringLiteral("台語-- 4字部"), {"004002", "004003", "004001"}},
            {QStringLiteral("台語-- 6字部"), {"006001"}},
            {QStringLiteral("國語-- 2字部"), {"102001"}},
            {QStringLiteral("國語-- 4字部"), {"104001", "104002"}},
            {QStringLiteral("國語-- 5字部"), {"105002", "105001", "105003"}},
            {QStringLiteral("國語-- 10字部"), {"110001"}},
            {QStringLiteral("國語-- 多字部"), {"111001"}},
            {QStringLiteral("客語-- 3字部"), {"203001"}},
            {QStringLiteral("客語-- 4字部"), {"204001"}},
            {QStringLiteral("英語-- 多字部"), {"312001", "313001"}},
            {QStringLiteral("日語-- 3字部"), {"403001"}},
            {QStringLiteral("兒歌-- 5字部"), {"505001"}},
            {QStringLiteral("兒歌-- 6字部"), {"506001"}},
            {QStringLiteral("粵語-- 4字部"), {"704001"}},
        };
        std::vector<DemoPage> out;
        for (const auto& [heading, numbers] : pages) {
            DemoPage page{heading, {}};
            for (const QString& n : numbers)
                for (const core::DemoSong& song : core::demo_songs())
                    if (song.number == n) page.songs.push_back(song);
            out.push_back(page);
        }
        return out;
    }

    // Checks the PDF's pages against `expected` (page numbers from `first_number`, every `step`).
    static void expect_booklet(const QString& pdf, const std::vector<DemoPage>& expected,
                               int first_number = 1, int step = 1) {
        // Text taken from a PDF keeps no promise about blanks, so headings are compared with all
        // white space removed on both sides. The rows below need the blanks between their columns
        // and use the text as it is.
        const QStringList pages = testsupport::pdf_pages_text(pdf);
        ASSERT_EQ(pages.size(), static_cast<qsizetype>(expected.size())) << pdf.toStdString();
        for (size_t p = 0; p < expected.size(); ++p) {
            const QString& text = pages[static_cast<qsizetype>(p)];
            QString compact = text;
            compact.remove(QRegularExpression(QStringLiteral("\\s")));
            QString heading = expected[p].heading;
            heading.remove(QChar(u' '));
            EXPECT_TRUE(compact.startsWith(heading)) << text.toStdString();
            // A single-sided booklet counts 1, 2, 3. The odd pass starts at 1 with step 2 and
            // gives 1, 3, 5; the even pass starts at 2 with step 2 and gives 2, 4, 6.
            EXPECT_TRUE(
                compact.contains(QStringLiteral("第%1頁").arg(first_number + step * static_cast<int>(p))))
                << text.toStdString();
            EXPECT_TRUE(compact.contains(QStringLiteral("歌曲名稱編號演唱者"))) << text.toStdString();
            // One line per song, title, number and singer in that order, in the booklet's order.
            qsizetype from = 0;
            for (const core::DemoSong& song : expected[p].songs) {
                const QString singer = core::demo_singers()[song.singer].name;
                // The title is escaped because characters such as brackets or dots would otherwise
                // be read as part of the pattern.
                const QRegularExpression row(QRegularExpression::escape(song.title) + QStringLiteral("\\s+") +
                                             song.number + QStringLiteral("\\s+") + singer);
                const QRegularExpressionMatch match = row.match(text, from);
                EXPECT_TRUE(match.hasMatch()) << song.number.toStdString() << " on page " << p + 1 << ":\n"
                                              << text.toStdString();
                // The next search starts behind this row, so songs in the wrong order are not
                // found. After a miss the position stays, and the rows that follow still get their
                // own check.
                if (match.hasMatch()) from = match.capturedEnd();
            }
        }
    }
};

// Checks where page 1's heading, page number, column headers and first title landed on the sheet, in
// points from its corner, for a printable area `offset` twips in from the corner.
void expect_positions(const QString& pdf, double offset) {
    // Words are split at blanks, so the heading 台語-- 4字部 is looked up by its first part and the
    // page number by 第 alone.
    const std::vector<testsupport::PdfWord> words = testsupport::pdf_first_page_words(pdf);
    const struct {
        QString word;
        double x, y;  // twips from the printable area's corner: the text's top-left
    } expected[] = {
        {QStringLiteral("台語--"), 850.5, 567},      {QStringLiteral("第"), 8505, 567},
        {QStringLiteral("歌曲名稱"), 907.2, 1304.1}, {QStringLiteral("編號"), 7030.8, 1304.1},
        {QStringLiteral("演唱者"), 9072, 1304.1},    {QStringLiteral("阿母的手"), 907.2, 1956.15},
    };
    for (const auto& e : expected) {
        const auto found = std::find_if(words.begin(), words.end(),
                                        [&](const testsupport::PdfWord& w) { return w.text == e.word; });
        ASSERT_NE(found, words.end()) << e.word.toStdString();
        // There are 20 twips to a point: the heading at 850.5 lands at 42.525 points on a PDF
        // file, and at (850.5 + 360) / 20 = 60.525 on the printer with its margin.
        EXPECT_NEAR(found->x, (e.x + offset) / 20, 0.1) << e.word.toStdString();
        EXPECT_NEAR(found->y, (e.y + offset) / 20, 0.1) << e.word.toStdString();
    }
}

TEST_F(RealPrintTest, TheWholeCatalogPrintsOnTheDefaultPrinter) {
    if (!testsupport::has_print_server()) GTEST_SKIP() << "no print server (run through test.sh)";
    const testsupport::PrintServerTurn turn;
    ASSERT_TRUE(turn.held());
    // Read before printing, so that the job waited for below is a new one and not left over from
    // an earlier print.
    const int before = testsupport::last_print_job();
    prompter_->answers.enqueue(Answer::No);
    // No output is passed, so the print picks its real destination: a printer if there is one,
    // otherwise a PDF file.
    manage::print_whole_catalog(nullptr);
    EXPECT_EQ(prompter_->shown, QStringList{kQuestion});  // a printer was there: no file to point to
    const QString pdf = testsupport::wait_for_printed_pdf(before);
    ASSERT_FALSE(pdf.isEmpty()) << "no job came out of the print server";
    expect_booklet(pdf, demo_booklet());
    // The queue's printable area starts 18 points (360 twips) in from the sheet's corner.
    expect_positions(pdf, 360);

    // Page 1 as a picture, kept for a look beside the screenshots.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(testsupport::render_first_page(pdf, folder + QStringLiteral("/booklet-page1.png")));
}

TEST_F(RealPrintTest, CancelOnTheProgressWindowSendsNoJob) {
    if (!testsupport::has_print_server()) GTEST_SKIP() << "no print server (run through test.sh)";
    const testsupport::PrintServerTurn turn;
    ASSERT_TRUE(turn.held());
    const int before = testsupport::last_print_job();
    manage::print_progress::set_page_hook([](manage::print_progress& window) {
        // Cancels once the bar reaches 2, when pages have already been drawn. This tests dropping
        // a job that has been started, not one that never began.
        if (window.ProgressBar1->value() == 2) window.Cancel_Click();
    });
    prompter_->answers.enqueue(Answer::No);
    manage::print_whole_catalog(nullptr);
    // A job is handed to the server before the print returns; none was.
    EXPECT_EQ(testsupport::last_print_job(), before);
}

TEST_F(RealPrintTest, WithoutAPrinterTheBookletIsSavedAsPdfInTheStationFolder) {
    // The socket has no server behind it, so no printer can be found. The object stays in scope to
    // the end of the test, which covers all the prints below.
    testsupport::ScopedPrintServer nobody(path(QStringLiteral("nobody-listens.sock")));
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString single = core::m1().app_dir + QStringLiteral("全部目錄 ") + date + QStringLiteral(".pdf");

    prompter_->answers.enqueue(Answer::No);
    manage::print_whole_catalog(nullptr);
    ASSERT_TRUE(QFileInfo::exists(single));
    // The user is told the full path, since the booklet went to a place nobody chose.
    EXPECT_EQ(prompter_->shown,
              (QStringList{kQuestion, QStringLiteral("找不到印表機, 目錄已存成 PDF 檔:\n") + single}));
    expect_booklet(single, demo_booklet());
    expect_positions(single, 0);  // a PDF file's printable area is the whole sheet

    // Double-sided: one file a pass, beside the first, which stays.
    prompter_->shown.clear();
    prompter_->answers.enqueue(Answer::Yes);
    manage::print_whole_catalog(nullptr);
    const QString odd =
        core::m1().app_dir + QStringLiteral("全部目錄 單數頁 ") + date + QStringLiteral(".pdf");
    const QString even =
        core::m1().app_dir + QStringLiteral("全部目錄 雙數頁 ") + date + QStringLiteral(".pdf");
    EXPECT_EQ(
        prompter_->shown,
        (QStringList{kQuestion, kOddPagesFirst, QStringLiteral("找不到印表機, 目錄已存成 PDF 檔:\n") + odd,
                     kTurnPaper, QStringLiteral("找不到印表機, 目錄已存成 PDF 檔:\n") + even}));
    // Index p counts from 0 and pages from 1, so the even indexes are the odd pages. The 14 pages
    // split into 7 and 7.
    std::vector<DemoPage> odd_pages, even_pages;
    const std::vector<DemoPage> all = demo_booklet();
    for (size_t p = 0; p < all.size(); ++p) (p % 2 == 0 ? odd_pages : even_pages).push_back(all[p]);
    expect_booklet(odd, odd_pages, 1, 2);
    expect_booklet(even, even_pages, 2, 2);

    // The same print again the same day takes a new name.
    prompter_->shown.clear();
    prompter_->answers.enqueue(Answer::No);
    manage::print_whole_catalog(nullptr);
    // The file from the first print is not overwritten. The double-sided files carry other names
    // and do not count, so this one is number 2.
    const QString again =
        core::m1().app_dir + QStringLiteral("全部目錄 ") + date + QStringLiteral(" (2).pdf");
    EXPECT_TRUE(QFileInfo::exists(again));
    EXPECT_TRUE(QFileInfo::exists(single));
}

// A PDF is written to disk as it is drawn, so a cancel has to take away the part already there. It
// also ends without the message that a file was saved.
TEST_F(RealPrintTest, CancelWithoutAPrinterLeavesNoFile) {
    testsupport::ScopedPrintServer nobody(path(QStringLiteral("nobody-listens.sock")));
    manage::print_progress::set_page_hook([](manage::print_progress& window) {
        if (window.ProgressBar1->value() == 2) window.Cancel_Click();
    });
    prompter_->answers.enqueue(Answer::No);
    manage::print_whole_catalog(nullptr);
    EXPECT_EQ(prompter_->shown, QStringList{kQuestion});
    EXPECT_TRUE(QDir(core::m1().app_dir).entryList({QStringLiteral("*.pdf")}).isEmpty());
}

}  // namespace
