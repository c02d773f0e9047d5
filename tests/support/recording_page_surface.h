// A print output for tests that records every document, page, text and box drawn, in twips, instead of
// printing.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

#include "manage/catalog_print.h"
#include "platform/page_surface.h"

namespace testsupport {

struct RecordedText {
    QString text;
    double x = 0;  // twips: top-left corner
    double y = 0;
    QString family;
    double points = 0;
    double width = 0;  // twips, in its font
};

struct RecordedBox {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // twips, as drawn
};

struct RecordedPage {
    std::vector<RecordedText> texts;  // in the order printed
    std::vector<RecordedBox> boxes;

    // The texts printed at `y` (within a twip), in order.
    QStringList texts_at(double y) const;
    // The heading and the page number ("第 N頁"), printed at the top.
    QString heading() const;
    QString page_number() const;
    // The rows 2..22 that hold songs: title, number, singer.
    std::vector<std::array<QString, 3>> songs() const;
};

struct RecordedDocument {
    QString name;
    std::vector<RecordedPage> pages;
    bool ended = false;    // EndDoc() was called
    bool aborted = false;  // Abort() was called
};

// Draws into a RecordedDocument. NewPage() starts a page only when something is drawn after it, as a
// printer starts a sheet.
class RecordingSurface : public platform::PageSurface {
  public:
    explicit RecordingSurface(std::shared_ptr<RecordedDocument> document) : document_(std::move(document)) {}

    void Print(const QString& text) override;
    void FillBox(double x1, double y1, double x2, double y2) override;
    void NewPage() override { page_pending_ = true; }
    bool EndDoc() override;
    void Abort() override { document_->aborted = true; }

  private:
    RecordedPage& page();

    std::shared_ptr<RecordedDocument> document_;
    bool page_pending_ = true;
};

class RecordingOutput : public manage::PrintOutput {
  public:
    std::unique_ptr<platform::PageSurface> open(const QString& name) override;
    void finished(platform::PageSurface& page, bool ok) override;

    std::vector<std::shared_ptr<RecordedDocument>> documents;  // in the order opened
    int finished_calls = 0;
};

}  // namespace testsupport
