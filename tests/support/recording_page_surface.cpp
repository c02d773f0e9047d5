#include "support/recording_page_surface.h"

#include <cmath>
#include <map>

namespace testsupport {

QStringList RecordedPage::texts_at(double y) const {
    QStringList found;
    for (const RecordedText& t : texts)
        if (std::abs(t.y - y) < 1) found << t.text;
    return found;
}

QString RecordedPage::heading() const {
    const QStringList top = texts_at(manage::booklet::kHeadingY);
    return top.isEmpty() ? QString() : top.front();
}

QString RecordedPage::page_number() const {
    const QStringList top = texts_at(manage::booklet::kHeadingY);
    return top.size() < 2 ? QString() : top[1];
}

std::vector<std::array<QString, 3>> RecordedPage::songs() const {
    std::vector<std::array<QString, 3>> rows;
    for (int line = 2; line <= manage::booklet::kRowsPerPage; ++line) {
        const QStringList row = texts_at(manage::booklet::row_top(line));
        if (row.isEmpty()) continue;
        rows.push_back({row.value(0), row.value(1), row.value(2)});
    }
    return rows;
}

RecordedPage& RecordingSurface::page() {
    if (page_pending_ || document_->pages.empty()) {
        document_->pages.emplace_back();
        page_pending_ = false;
    }
    return document_->pages.back();
}

void RecordingSurface::Print(const QString& text) {
    page().texts.push_back({text, CurrentX(), CurrentY(), FontName(), FontSize(), TextWidth(text)});
}

void RecordingSurface::FillBox(double x1, double y1, double x2, double y2) {
    page().boxes.push_back({x1, y1, x2, y2});
}

bool RecordingSurface::EndDoc() {
    document_->ended = true;
    return true;
}

std::unique_ptr<platform::PageSurface> RecordingOutput::open(const QString& name) {
    documents.push_back(std::make_shared<RecordedDocument>());
    documents.back()->name = name;
    return std::make_unique<RecordingSurface>(documents.back());
}

void RecordingOutput::finished(platform::PageSurface&, bool) {
    ++finished_calls;
}

}  // namespace testsupport
