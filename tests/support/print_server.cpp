#include "support/print_server.h"

#include <cups/cups.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>

#include "support/media_fixture.h"

namespace testsupport {

namespace {

struct Job {
    int id = 0;
    bool completed = false;
};

std::vector<Job> all_jobs() {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    std::vector<Job> out;
    if (count > 0) out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back({jobs[i].id, jobs[i].state == IPP_JSTATE_COMPLETED});
    cupsFreeJobs(count, jobs);
    return out;
}

}  // namespace

bool has_print_server() {
    return !qEnvironmentVariableIsEmpty("CUPS_SERVER") && !qEnvironmentVariableIsEmpty("KARAOKE_PRINT_OUT");
}

PrintServerTurn::PrintServerTurn()
    : lock_(std::make_unique<QLockFile>(
          QDir(qEnvironmentVariable("KARAOKE_PRINT_OUT")).filePath(QStringLiteral("turn.lock")))) {
    lock_->tryLock(120000);
}

PrintServerTurn::~PrintServerTurn() {
    if (lock_->isLocked()) lock_->unlock();
}

bool PrintServerTurn::held() const {
    return lock_->isLocked();
}

int last_print_job() {
    int last = 0;
    for (const Job& job : all_jobs()) last = std::max(last, job.id);
    return last;
}

QString wait_for_printed_pdf(int after_job) {
    const QDir out(qEnvironmentVariable("KARAOKE_PRINT_OUT"));
    QString found;
    wait_until(
        [&] {
            for (const Job& job : all_jobs()) {
                if (job.id <= after_job || !job.completed) continue;
                const QString pdf = out.filePath(QStringLiteral("job-%1.pdf").arg(job.id));
                if (QFileInfo::exists(pdf)) {
                    found = pdf;
                    return true;
                }
            }
            return false;
        },
        30000);
    return found;
}

ScopedPrintServer::ScopedPrintServer(const QString& server) : previous_(QString::fromUtf8(cupsServer())) {
    cupsSetServer(server.toUtf8().constData());
}

ScopedPrintServer::~ScopedPrintServer() {
    cupsSetServer(previous_.toUtf8().constData());
}

QStringList pdf_pages_text(const QString& pdf) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                                  QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0) return {};
    QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(QChar(u'\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

std::vector<PdfWord> pdf_first_page_words(const QString& pdf) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                     QStringLiteral("1"), pdf, QStringLiteral("-")});
    std::vector<PdfWord> words;
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0) return words;
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="[0-9.]+">([^<]*)</word>)re"));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    for (auto match = word.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        words.push_back({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    return words;
}

bool render_first_page(const QString& pdf, const QString& png) {
    QString stem = png;
    if (stem.endsWith(QStringLiteral(".png"))) stem.chop(4);
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                    QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                    QStringLiteral("-singlefile"), pdf, stem});
    return pdftoppm.waitForFinished(60000) && pdftoppm.exitCode() == 0 && QFileInfo::exists(stem + ".png");
}

}  // namespace testsupport
