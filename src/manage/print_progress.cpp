#include "manage/print_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/fonts.h"

namespace manage {

namespace {
print_progress::PageHook& page_hook() {
    static print_progress::PageHook hook;
    return hook;
}
}  // namespace

print_progress::print_progress(QWidget* parent)
    : QDialog(parent),
      Label1(new QLabel(this)),
      ProgressBar1(new QProgressBar(this)),
      Cancel(new QPushButton(QStringLiteral("取消列印"), this)) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    for (QWidget* control : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Cancel)})
        platform::set_widget_font(control, platform::kKaiFace, 12);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Cancel, 0, Qt::AlignHCenter);
    setMinimumWidth(360);
    connect(Cancel, &QPushButton::clicked, this, &print_progress::Cancel_Click);
}

void print_progress::start(const QString& title, int pages) {
    setWindowTitle(title);
    cancelled_ = false;
    ProgressBar1->setRange(0, std::max(1, pages));
    ProgressBar1->setValue(0);
    Label1->setText(QString());
    show();
    QApplication::processEvents();
}

bool print_progress::page_started(int index, int page_number) {
    ProgressBar1->setValue(index - 1);
    Label1->setText(QStringLiteral("正在列印第 %1 頁").arg(page_number));
    if (page_hook()) page_hook()(*this);
    QApplication::processEvents();
    return !cancelled_;
}

void print_progress::finish() {
    ProgressBar1->setValue(ProgressBar1->maximum());
    hide();
}

void print_progress::Cancel_Click() {
    cancelled_ = true;
}

// The close box and Escape mean Cancel; the window goes when the print has stopped.
void print_progress::closeEvent(QCloseEvent* event) {
    Cancel_Click();
    event->ignore();
}

void print_progress::reject() {
    Cancel_Click();
}

print_progress::PageHook print_progress::set_page_hook(PageHook hook) {
    std::swap(page_hook(), hook);
    return hook;
}

}  // namespace manage
