// A page that text and filled boxes are printed onto, the way the station prints its booklets: a
// typeface and size, a print position in twips, text printed at that position, black filled boxes, a
// new page and the end of the document.
//
// Positions are twips (1440 an inch, 567 a centimetre) from the top-left corner of the printable area;
// text is printed with the top of its line at CurrentY. PageSurface is the interface the printing code
// draws on; PrinterSurface draws on a printer or a PDF file; tests record what was drawn.
//
// All on the user-interface thread.
#pragma once

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QString>
#include <map>
#include <memory>
#include <utility>

class QPrinter;
class QTemporaryFile;

namespace platform {

class PageSurface {
  public:
    PageSurface();
    virtual ~PageSurface() = default;

    // The typeface and its size in points for what is printed next.
    virtual void setFontFace(const QString& family, double points);
    QString FontName() const { return font_family_; }
    double FontSize() const { return font_size_; }

    double CurrentX() const { return current_x_; }
    double CurrentY() const { return current_y_; }
    void setCurrentX(double twips) { current_x_ = twips; }
    void setCurrentY(double twips) { current_y_ = twips; }

    // Prints `text` in the current font with its top-left corner at the print position.
    virtual void Print(const QString& text) = 0;
    // Fills the box between the corners (x1, y1) and (x2, y2) in black.
    virtual void FillBox(double x1, double y1, double x2, double y2) = 0;
    // The width `text` takes in the current font, in twips.
    double TextWidth(const QString& text) const;
    // TextWidth(text) estimated from above without laying the text out: the sum of its characters' own
    // widths, each measured once per font. Exact for Chinese text and digits; kerning and ligatures,
    // which only Latin text meets, narrow a text in the station's faces.
    double TextWidthBound(const QString& text) const;
    // The current font's ascent (baseline below the top of the line), in twips.
    double Ascent() const { return face_->ascent; }
    // Ends the page and starts the next one.
    virtual void NewPage() = 0;
    // Ends the document: what was drawn goes out. A page started by NewPage() with nothing drawn on it
    // yet goes out as no sheet at all. Answers false when the output failed.
    virtual bool EndDoc() = 0;
    // Drops the document: nothing of it goes out.
    virtual void Abort() = 0;

    // The font of setFontFace() as it is drawn: its pixel size is in twips (24 points = 480).
    const QFont& font() const { return face_->font; }

  private:
    // A font and its measures, kept for each face and size used: a booklet switches between a few
    // sizes thousands of times.
    struct Face {
        QFont font;
        double max_char_width = 0;  // twips: stands for a character outside the basic plane
        double ascent = 0;
        mutable QHash<char16_t, double> char_widths;  // twips, filled as characters are met
    };

    QString font_family_;
    double font_size_ = 12;
    std::map<std::pair<QString, int>, Face> faces_;  // by family and pixel size
    const Face* face_ = nullptr;
    double current_x_ = 0;
    double current_y_ = 0;
};

// Draws through a QPrinter set up for the system's default printer (its default paper, orientation and
// printable area), or into a PDF file when the machine has no printer. The printer is used full page,
// and the painter is moved and scaled so that one unit is one twip from the printable area's top-left
// corner. For a printer the document is spooled as PDF into a temporary file and handed to the print
// system (CUPS) by EndDoc(), so that Abort() can drop it: Qt's own CUPS output sends a document that
// was begun even when it is aborted.
class PrinterSurface : public PageSurface {
  public:
    // Opens a document named `document_name` on the default printer, or, when the machine has none,
    // in the PDF file `fallback_pdf`. Check active(): the output may refuse to start.
    static std::unique_ptr<PrinterSurface> open(const QString& document_name, const QString& fallback_pdf);
    ~PrinterSurface() override;

    // True from a successful open() until EndDoc() or Abort().
    bool active() const { return painter_.isActive(); }

    // True when the document goes to the PDF file rather than to a printer.
    bool to_file() const { return to_file_; }
    // The PDF file (to_file()) or the printer's name.
    QString destination() const { return destination_; }

    void setFontFace(const QString& family, double points) override;
    void Print(const QString& text) override;
    void FillBox(double x1, double y1, double x2, double y2) override;
    void NewPage() override;
    bool EndDoc() override;
    void Abort() override;

  private:
    PrinterSurface(std::unique_ptr<QPrinter> printer, QString document_name, bool to_file,
                   QString destination);
    void ensure_page();  // starts the page NewPage() asked for, before the first thing drawn on it

    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QTemporaryFile> spool_;  // the printer's document until EndDoc() hands it over
    QString document_name_;
    QPainter painter_;
    QFont painter_font_;  // the font the painter draws with, other sizes of its family scaled
    bool to_file_ = false;
    QString destination_;
    bool page_pending_ = false;  // NewPage() was asked for and nothing is drawn on the new page yet
};

}  // namespace platform
