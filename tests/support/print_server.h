// The private print server test.sh starts (scripts/cups-test-server.sh): its one PDF queue is the
// default printer, and each job's PDF lands in the folder KARAOKE_PRINT_OUT names. Helpers to wait for
// a job there, to point the station at a server that is not there, and to read a PDF back as text.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QLockFile;

namespace testsupport {

// True when test.sh started the print server (CUPS_SERVER and KARAOKE_PRINT_OUT are set).
bool has_print_server();

// Test programs run side by side and share the one server: a test that counts or waits for jobs holds
// the server's turn while it prints, so that another program's jobs cannot be taken for its own.
class PrintServerTurn {
  public:
    PrintServerTurn();
    ~PrintServerTurn();
    PrintServerTurn(const PrintServerTurn&) = delete;
    PrintServerTurn& operator=(const PrintServerTurn&) = delete;
    bool held() const;

  private:
    std::unique_ptr<QLockFile> lock_;
};

// The highest job id the server has seen (0 before the first job).
int last_print_job();

// Waits (bounded) until a job after `after_job` has completed and its PDF is in the output folder;
// answers the PDF's path, or an empty text when none came.
QString wait_for_printed_pdf(int after_job);

// While one is alive, the station's print server is `server` (a socket path).
class ScopedPrintServer {
  public:
    explicit ScopedPrintServer(const QString& server);
    ~ScopedPrintServer();
    ScopedPrintServer(const ScopedPrintServer&) = delete;
    ScopedPrintServer& operator=(const ScopedPrintServer&) = delete;

  private:
    QString previous_;
};

// The text of each page of `pdf`, in page order, read with pdftotext (layout kept).
QStringList pdf_pages_text(const QString& pdf);

// A word pdftotext finds on a page, with the top-left corner of its box in points from the sheet's.
struct PdfWord {
    QString text;
    double x = 0;
    double y = 0;
};
std::vector<PdfWord> pdf_first_page_words(const QString& pdf);

// Renders page 1 of `pdf` at 60 dpi into `png`; answers whether it worked.
bool render_first_page(const QString& pdf, const QString& png);

}  // namespace testsupport
