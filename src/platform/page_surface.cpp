#include "platform/page_surface.h"

#include <cups/cups.h>

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <cmath>

namespace platform {

namespace {
constexpr double kTwipsPerPoint = 20;
constexpr double kTwipsPerInch = 1440;
}  // namespace

PageSurface::PageSurface() {
    setFontFace(QFont().family(), font_size_);
}

void PageSurface::setFontFace(const QString& family, double points) {
    font_family_ = family;
    font_size_ = points;
    const int pixels = std::max(1, static_cast<int>(std::lround(points * kTwipsPerPoint)));
    auto [found, added] = faces_.try_emplace({family, pixels});
    Face& face = found->second;
    if (added) {
        face.font = QFont(family);
        face.font.setPixelSize(pixels);
        const QFontMetricsF metrics(face.font);
        face.max_char_width = metrics.maxWidth();
        face.ascent = metrics.ascent();
    }
    face_ = &face;
}

double PageSurface::TextWidthBound(const QString& text) const {
    double width = 0;
    for (const QChar c : text) {
        if (c.isSurrogate()) {
            width += face_->max_char_width;
            continue;
        }
        auto found = face_->char_widths.constFind(c.unicode());
        if (found == face_->char_widths.constEnd())
            found = face_->char_widths.insert(c.unicode(), QFontMetricsF(face_->font).horizontalAdvance(c));
        width += found.value();
    }
    return width;
}

double PageSurface::TextWidth(const QString& text) const {
    return QFontMetricsF(face_->font).horizontalAdvance(text);
}

std::unique_ptr<PrinterSurface> PrinterSurface::open(const QString& document_name,
                                                     const QString& fallback_pdf) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    auto printer = info.isNull() ? std::make_unique<QPrinter>(QPrinter::HighResolution)
                                 : std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // Qt rounds page margins to whole points: draw on the whole sheet and move to the printable area
    // here, exactly.
    const QPageLayout layout = printer->pageLayout();
    const QPageLayout printable(layout.pageSize(), layout.orientation(), layout.minimumMargins(),
                                layout.units());
    const QPointF offset_points = printable.paintRect(QPageLayout::Point).topLeft();

    std::unique_ptr<PrinterSurface> surface(new PrinterSurface(
        std::move(printer), document_name, info.isNull(), info.isNull() ? fallback_pdf : info.printerName()));
    QPrinter& out = *surface->printer_;
    QString file = fallback_pdf;
    if (!info.isNull()) {
        surface->spool_ =
            std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("print-XXXXXX.pdf")));
        if (!surface->spool_->open()) return surface;
        surface->spool_->close();
        file = surface->spool_->fileName();
    }
    out.setOutputFormat(QPrinter::PdfFormat);
    out.setOutputFileName(file);
    out.setPageLayout(layout);
    out.setDocName(document_name);
    out.setFullPage(true);
    if (!surface->painter_.begin(&out)) return surface;
    const double scale = out.resolution() / kTwipsPerInch;
    surface->painter_.scale(scale, scale);
    surface->painter_.translate(offset_points * kTwipsPerPoint);
    surface->painter_.setPen(Qt::black);
    surface->painter_font_ = surface->font();
    surface->painter_.setFont(surface->painter_font_);
    return surface;
}

PrinterSurface::PrinterSurface(std::unique_ptr<QPrinter> printer, QString document_name, bool to_file,
                               QString destination)
    : printer_(std::move(printer)),
      document_name_(std::move(document_name)),
      to_file_(to_file),
      destination_(std::move(destination)) {}

PrinterSurface::~PrinterSurface() {
    if (painter_.isActive()) Abort();
}

// The painter keeps one size of each family; other sizes are drawn scaled, which costs the PDF output
// far less than a change of font.
void PrinterSurface::setFontFace(const QString& family, double points) {
    PageSurface::setFontFace(family, points);
    if (painter_font_.family() != font().family()) {
        painter_font_ = font();
        painter_.setFont(painter_font_);
    }
}

void PrinterSurface::ensure_page() {
    if (!page_pending_) return;
    page_pending_ = false;
    printer_->newPage();
}

void PrinterSurface::Print(const QString& text) {
    ensure_page();
    const QPointF baseline(CurrentX(), CurrentY() + Ascent());
    const int drawn = painter_font_.pixelSize();
    if (font().pixelSize() == drawn) {
        painter_.drawText(baseline, text);
        return;
    }
    const double scale = static_cast<double>(font().pixelSize()) / drawn;
    painter_.save();
    painter_.translate(baseline);
    painter_.scale(scale, scale);
    painter_.drawText(QPointF(0, 0), text);
    painter_.restore();
}

void PrinterSurface::FillBox(double x1, double y1, double x2, double y2) {
    ensure_page();
    painter_.fillRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized(), Qt::black);
}

void PrinterSurface::NewPage() {
    page_pending_ = true;
}

bool PrinterSurface::EndDoc() {
    if (!painter_.isActive() || !painter_.end()) return false;
    if (to_file_) return true;
    const int job =
        cupsPrintFile(destination_.toUtf8().constData(), QFile::encodeName(spool_->fileName()).constData(),
                      document_name_.toUtf8().constData(), 0, nullptr);
    spool_.reset();
    return job > 0;
}

void PrinterSurface::Abort() {
    if (!painter_.isActive()) return;
    painter_.end();
    if (to_file_) QFile::remove(destination_);
    spool_.reset();
}

}  // namespace platform
