#include "manage/catalog_print.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <functional>

#include "core/catalog/songs.h"
#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/song_date.h"
#include "manage/print_progress.h"
#include "platform/fonts.h"
#include "platform/prompter.h"

namespace manage {

using namespace booklet;

namespace {

const QString kDoubleSidedQuestion = QStringLiteral("請問您是否要印成雙面?");
constexpr int16_t kLongTitles = 10;       // longer titles of a kind share one group in the whole catalog
constexpr double kColumnGap = 0.1 * kCm;  // kept clear before a column's right rule
constexpr double kSmallestText = kPoints * 2 / 3;

QString kind_name(int16_t kind) {
    if (kind >= 0 && kind < core::kKindCount) return core::m1().kind_names[kind];
    return QStringLiteral("未分類");
}

// Which pages of the booklet one pass draws.
enum class Pass { Every, Odd, Even };

bool draws(Pass pass, int page_number) {
    if (pass == Pass::Every) return true;
    return (page_number % 2 == 1) == (pass == Pass::Odd);
}

QString pass_name(Pass pass) {
    switch (pass) {
        case Pass::Odd:
            return QStringLiteral(" 單數頁");
        case Pass::Even:
            return QStringLiteral(" 雙數頁");
        case Pass::Every:
            break;
    }
    return {};
}

// Prints `text` at (x, y), smaller or cut with "…" when it would reach past `right`; the font is left as
// it was.
void print_fitted(platform::PageSurface& page, const QString& text, double x, double y, double right) {
    page.setCurrentX(x);
    page.setCurrentY(y);
    const double room = right - x;
    // Most texts fit by the sum of their characters' widths; laying them out to measure them would
    // shape each text twice.
    if (page.TextWidthBound(text) <= room) {
        page.Print(text);
        return;
    }
    const double width = page.TextWidth(text);
    if (width <= room) {
        page.Print(text);
        return;
    }
    const QString family = page.FontName();
    const double points = page.FontSize();
    const double smaller = std::max(kSmallestText, std::floor(points * room / width * 2) / 2);
    page.setFontFace(family, smaller);
    QString fitted = text;
    // Text scales with its size: measure again only when the estimate at the smaller size comes within
    // 1 % of the room (always so at the smallest size, which may still be too wide).
    if (width * smaller / points > room * 0.99 && page.TextWidth(fitted) > room) {
        const QString ellipsis = QStringLiteral("…");
        while (!fitted.isEmpty() && page.TextWidth(fitted + ellipsis) > room)
            fitted.chop(fitted.size() >= 2 && fitted.back().isLowSurrogate() ? 2 : 1);
        fitted += ellipsis;
    }
    page.Print(fitted);
    page.setFontFace(family, points);
}

// The walk over the songs of one print: where pages break, what each page is headed, and which pages a
// pass draws. Every pass walks the same result set from its first row, so the page breaks and numbers
// of the two passes of a double-sided print agree.
class BookletWalk {
  public:
    // `same_group(page_kind, page_length, kind, length)` tells whether a song continues the group of the
    // page; `heading(kind, length)` heads a page of that group.
    using SameGroup = std::function<bool(int16_t, int16_t, int16_t, int16_t)>;
    using Heading = std::function<QString(int16_t, int16_t)>;

    BookletWalk(core::Recordset& songs, SameGroup same_group, Heading heading)
        : songs_(songs), same_group_(std::move(same_group)), heading_(std::move(heading)) {}

    // Walks every song and draws the pages `pass` takes onto `page`; with no page it only counts them.
    // Answers the number of pages the pass takes, or -1 when the progress window's Cancel stopped it.
    int run(Pass pass, platform::PageSurface* page, print_progress* progress) {
        songs_.MoveFirst();
        int16_t row = 1;
        int page_number = 0;
        int taken = 0;
        int16_t page_kind = 0;
        int16_t page_length = 0;
        bool first = true;
        while (!songs_.Eof()) {
            const auto kind =
                static_cast<int16_t>(songs_.Fields(QStringLiteral("song_kind")).Value().toInt());
            const auto length =
                static_cast<int16_t>(songs_.Fields(QStringLiteral("song_text_count")).Value().toInt());
            if (first) {
                page_kind = kind;
                page_length = length;
                first = false;
            } else if (!same_group_(page_kind, page_length, kind, length) || row > kRowsPerPage) {
                if (page && draws(pass, page_number)) page->NewPage();
                row = 1;
                page_kind = kind;
                page_length = length;
            }
            if (row == 1) {
                ++page_number;
                row = 2;
                if (draws(pass, page_number)) {
                    ++taken;
                    if (page) {
                        if (progress && !progress->page_started(taken, page_number)) return -1;
                        start_page(*page, heading_(page_kind, page_length), page_number);
                    }
                }
            }
            if (page && draws(pass, page_number)) {
                print_data(*page, row, songs_.Fields(QStringLiteral("song_name")).Value().toString(),
                           songs_.Fields(QStringLiteral("song_num")).Value().toString(),
                           singer(songs_.Fields(QStringLiteral("song_singer_code")).Value().toInt()));
            }
            ++row;
            songs_.MoveNext();
        }
        return taken;
    }

  private:
    static void start_page(platform::PageSurface& page, const QString& heading, int page_number) {
        paint_table(page);
        page.setCurrentX(kHeadingX);
        page.setCurrentY(kHeadingY);
        page.Print(heading);
        page.setCurrentX(kPageNumberX);
        page.setCurrentY(kHeadingY);
        page.Print(QStringLiteral("第 ") + QString::number(page_number) + QStringLiteral("頁"));
        print_data(page, 1, QStringLiteral("歌曲名稱"), QStringLiteral("編號"), QStringLiteral("演唱者"));
    }

    // A booklet names each singer many times: each is looked up once a print.
    const QString& singer(int32_t code) {
        auto found = singers_.find(code);
        if (found == singers_.end()) found = singers_.insert(code, core::singer_name_of(code));
        return found.value();
    }

    core::Recordset& songs_;
    SameGroup same_group_;
    Heading heading_;
    QHash<int32_t, QString> singers_;
};

// Prints one pass into one document. Answers false when the print stopped (cancelled, refused or failed).
bool print_pass(QWidget* parent, BookletWalk& walk, Pass pass, const QString& name, PrintOutput& output) {
    const int pages = walk.run(pass, nullptr, nullptr);
    if (pages == 0) return true;  // a pass with no page of its own prints no document
    std::unique_ptr<platform::PageSurface> page = output.open(name + pass_name(pass));
    if (!page) return false;
    page->setFontFace(platform::kKaiFace, kPoints);
    print_progress progress(parent);
    progress.start(name, pages);
    const bool drawn = walk.run(pass, page.get(), &progress) >= 0;
    progress.finish();
    if (!drawn) {
        page->Abort();
        return false;
    }
    const bool ok = page->EndDoc();
    output.finished(*page, ok);
    return ok;
}

void print_booklet(QWidget* parent, BookletWalk& walk, bool double_sided, const QString& name,
                   PrintOutput* output) {
    std::unique_ptr<PrintOutput> own;
    if (!output) {
        own = system_print_output();
        output = own.get();
    }
    if (!double_sided) {
        print_pass(parent, walk, Pass::Every, name, *output);
        return;
    }
    platform::msg_box(QStringLiteral("開始處理列印, 按下\"確定\"按鍵, 將會開始印第 1,3,5,7,9....頁"));
    if (!print_pass(parent, walk, Pass::Odd, name, *output)) return;
    platform::msg_box(
        QStringLiteral("單數頁資料處理完畢, 等印表機把單數頁印完後, 請將紙反過來, 將會印第 "
                       "2,4,6,8,10....頁, 請注意您紙張的排列"));
    print_pass(parent, walk, Pass::Even, name, *output);
}

// The start date as typed, or a null date when `text` is none.
QDate start_date(const QString& text) {
    return core::read_song_date(text);
}

class SystemOutput : public PrintOutput {
  public:
    std::unique_ptr<platform::PageSurface> open(const QString& name) override {
        std::unique_ptr<platform::PrinterSurface> page =
            platform::PrinterSurface::open(name, free_pdf_path(name));
        if (page->active()) return page;
        platform::msg_box(page->to_file() ? QStringLiteral("無法寫入 PDF 檔: ") + page->destination()
                                          : QStringLiteral("印表機 ") + page->destination() +
                                                QStringLiteral(" 無法開始列印"));
        return nullptr;
    }

    void finished(platform::PageSurface& page, bool ok) override {
        const auto& printed = static_cast<platform::PrinterSurface&>(page);
        if (!ok) {
            platform::msg_box(QStringLiteral("列印失敗: ") + printed.destination());
        } else if (printed.to_file()) {
            platform::msg_box(QStringLiteral("找不到印表機, 目錄已存成 PDF 檔:\n") + printed.destination());
        }
    }

  private:
    static QString free_pdf_path(const QString& name) {
        const QString stem = core::m1().app_dir + name + QLatin1Char(' ') +
                             QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QString path = stem + QStringLiteral(".pdf");
        for (int n = 2; QFile::exists(path); ++n) path = stem + QStringLiteral(" (%1).pdf").arg(n);
        return path;
    }
};

}  // namespace

std::unique_ptr<PrintOutput> system_print_output() {
    return std::make_unique<SystemOutput>();
}

void paint_table(platform::PageSurface& page) {
    for (int i = 1; i <= kRowsPerPage + 1; ++i)
        page.FillBox(737.1, kCm * (1 + 1.15 * i), 10943.1, kCm * (1.05 + 1.15 * i));
    for (int i = 1; i <= kRowsPerPage; ++i) {
        const double top = kCm * (1 + 1.15 * i);
        const double bottom = kCm * (1 + 1.15 * (i + 1));
        page.FillBox(737.1, top, 765.45, bottom);
        page.FillBox(6860.7, top, 6889.05, bottom);
        page.FillBox(8901.9, top, 8930.25, bottom);
        page.FillBox(10943.1, top, 10971.45, kCm * (1.05 + 1.15 * (i + 1)));
    }
}

void print_data(platform::PageSurface& page, int16_t line, const QString& str_1, const QString& str_2,
                const QString& str_3) {
    const double top = row_top(line);
    const QString* texts[] = {&str_1, &str_2, &str_3};
    for (int column = 0; column < 3; ++column)
        print_fitted(page, *texts[column], kColumnX[column], top, kColumnRight[column] - kColumnGap);
}

void print_whole_catalog(QWidget* parent, PrintOutput* output) {
    const platform::Answer sides = platform::msg_box(kDoubleSidedQuestion, platform::Buttons::YesNoCancel);
    if (sides == platform::Answer::Cancel) return;
    core::RecordsetPtr songs = core::booklet_songs(core::m1().db_path);
    if (songs->Eof()) {
        platform::msg_box(QStringLiteral("沒有資料"));
        return;
    }
    BookletWalk walk(
        *songs,
        [](int16_t page_kind, int16_t page_length, int16_t kind, int16_t length) {
            if (kind != page_kind) return false;
            return page_length > kLongTitles || length == page_length;
        },
        [](int16_t kind, int16_t length) {
            if (length > kLongTitles) return kind_name(kind) + QStringLiteral("-- 多字部");
            return kind_name(kind) + QStringLiteral("-- ") + QString::number(length) + QStringLiteral("字部");
        });
    print_booklet(parent, walk, sides == platform::Answer::Yes, QStringLiteral("全部目錄"), output);
    songs->Close();
}

void print_by_condition(QWidget* parent, const QString& print_start_date, const QString& keyword,
                        PrintOutput* output) {
    const QDate date = start_date(print_start_date);
    if (!date.isValid()) {
        platform::msg_box(QStringLiteral("請指定好起始列印的日期"));
        return;
    }
    const platform::Answer sides = platform::msg_box(kDoubleSidedQuestion, platform::Buttons::YesNoCancel);
    if (sides == platform::Answer::Cancel) return;
    const QString word = keyword.trimmed();
    core::RecordsetPtr songs = core::booklet_songs_since(core::m1().db_path, word, date);
    if (songs->Eof()) {
        platform::msg_box(QStringLiteral("沒有") + print_start_date + QStringLiteral("以後 or 有關\"") +
                          word + QStringLiteral("\"的相關資料"));
        return;
    }
    BookletWalk walk(
        *songs, [](int16_t page_kind, int16_t, int16_t kind, int16_t) { return kind == page_kind; },
        [&word](int16_t kind, int16_t) {
            if (!word.isEmpty())
                return QStringLiteral("精選") + kind_name(kind) + word + QStringLiteral("歌曲");
            return QStringLiteral("新進") + kind_name(kind) + QStringLiteral("歌曲");
        });
    print_booklet(parent, walk, sides == platform::Answer::Yes, QStringLiteral("條件列印"), output);
    songs->Close();
}

}  // namespace manage
