#include "platform/prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace platform {

namespace {

class QtPrompter : public Prompter {
  public:
    Answer message_box(const QString& text, Buttons buttons, const QString& title) override {
        const QString caption = title.isEmpty() ? QApplication::applicationDisplayName() : title;
        QMessageBox::StandardButtons shown = QMessageBox::Ok;
        if (buttons == Buttons::YesNo) shown = QMessageBox::Yes | QMessageBox::No;
        if (buttons == Buttons::YesNoCancel) shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        QMessageBox box(QMessageBox::NoIcon, caption, text, shown, QApplication::activeWindow());
        switch (box.exec()) {
            case QMessageBox::Yes:
                return Answer::Yes;
            case QMessageBox::No:
                return Answer::No;
            case QMessageBox::Cancel:
                return Answer::Cancel;
            default:
                return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
        }
    }

    QString open_file(const QString& title, const QString& filter) override {
        return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, {}, filter);
    }
};

std::unique_ptr<Prompter>& installed() {
    static std::unique_ptr<Prompter> prompter = std::make_unique<QtPrompter>();
    return prompter;
}

}  // namespace

Prompter& prompter() {
    return *installed();
}

std::unique_ptr<Prompter> set_prompter(std::unique_ptr<Prompter> replacement) {
    if (!replacement) replacement = std::make_unique<QtPrompter>();
    std::swap(installed(), replacement);
    return replacement;
}

}  // namespace platform
