// The printed song booklet: ruled pages of 21 songs, grouped by kind (and, for the whole catalog, by
// title length), with a heading and a page number on every page, single-sided or double-sided on a
// printer without a duplex unit (all odd pages, then the even pages on the back of the same sheets).
//
// The manager menu's two buttons call print_whole_catalog() ("列印全部目錄") and print_by_condition()
// ("條件列印"). Each runs to its end inside the button press: it asks its questions and shows its
// messages through the prompter, shows a print_progress window while it draws, and answers when the
// print is done, cancelled or refused. Pages are drawn on a PageSurface: by default the system's
// default printer, or a PDF file in the station folder when the machine has no printer (the station
// then says where the file is); tests hand over a PrintOutput of their own.
//
// Catalog errors propagate as CatalogError, as the store raises them. All on the user-interface thread.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "platform/page_surface.h"

class QWidget;

namespace manage {

// Where the documents of a print go: one document per pass (two in double-sided mode).
class PrintOutput {
  public:
    virtual ~PrintOutput() = default;
    // Opens the document `name` ("全部目錄", "條件列印", with " 單數頁" or " 雙數頁" in double-sided
    // mode). Answers null when it cannot be started, after telling the manager why.
    virtual std::unique_ptr<platform::PageSurface> open(const QString& name) = 0;
    // The document opened last has ended; `ok` is what EndDoc() answered. Tells the manager where the
    // document went when they need to know.
    virtual void finished(platform::PageSurface& page, bool ok) = 0;
};

// The station's own output: the system's default printer; without one, the PDF file
// "<app_dir><name> <yyyy-MM-dd>.pdf" (with " (2)", " (3)", ... when that name is taken), and a message
// saying where it is.
std::unique_ptr<PrintOutput> system_print_output();

// The page geometry in twips from the printable area's top-left corner.
namespace booklet {
inline constexpr double kCm = 567;
inline constexpr int kRowsPerPage = 22;  // band 1 the column headers, bands 2..22 songs
inline constexpr double kHeadingX = 1.5 * kCm;
inline constexpr double kPageNumberX = 15 * kCm;
inline constexpr double kHeadingY = 1 * kCm;
inline constexpr double kColumnX[3] = {1.6 * kCm, 12.4 * kCm, 16 * kCm};         // title, number, singer
inline constexpr double kColumnRight[3] = {12.1 * kCm, 15.7 * kCm, 19.3 * kCm};  // the rules after them
inline constexpr double kPoints = 24;  // the booklet's one type size
// The top of the text of row `line` (1..22).
inline constexpr double row_top(int line) {
    return (1.15 * line + 1 + 0.15) * kCm;
}
}  // namespace booklet

// Draws the table's rules onto `page`.
void paint_table(platform::PageSurface& page);

// Prints the three texts of row `line` (1..22) at the three column positions. A text wider than its
// column (a long title, a singer's name of four characters or more) is printed smaller, down to two
// thirds of the size, and cut with "…" if it is still too wide, so that it never runs over the column's
// rule; the surface's font is left as it was.
void print_data(platform::PageSurface& page, int16_t line, const QString& str_1, const QString& str_2,
                const QString& str_3);

// "列印全部目錄": every song, grouped by kind and title length (lengths above 10 of a kind together).
// `parent` owns the progress window; `output` null means system_print_output().
void print_whole_catalog(QWidget* parent, PrintOutput* output = nullptr);

// "條件列印": the songs registered on or after `print_start_date` (year/month/day, e.g. "2005/3/5")
// whose titles contain `keyword` (trimmed; matched literally, "%" and "_" included), grouped by kind.
// The two texts are those of the manager menu's boxes.
void print_by_condition(QWidget* parent, const QString& print_start_date, const QString& keyword,
                        PrintOutput* output = nullptr);

}  // namespace manage
