#include "platform/prompter.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTranslator>
#include <QTreeView>

#include "platform/fonts.h"
#include "platform/screen.h"

namespace platform {

namespace {

bool& translated() {
    static bool loaded = false;
    return loaded;
}

double screen_width_pixels() {
    return screen_width_twips() / static_cast<double>(kTwipsPerPixel);
}

// The station's window: the largest visible top-level window that is no dialog (the main screen or the
// player, which fill the screen); null when none is up.
QWidget* station_window() {
    QWidget* largest = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || qobject_cast<QDialog*>(window)) continue;
        if (!largest || window->width() * window->height() > largest->width() * largest->height())
            largest = window;
    }
    return largest;
}

// Where a dialog opens from: the modal window in front, else the active window, else the station's.
QWidget* dialog_parent() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return station_window();
}

// Centres a dialog on the station's window (on the screen without one) each time it is shown, after Qt
// placed it over its parent.
class CentreOnStation : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A message box sizes itself to its text when it is shown, after this filter has seen the show.
        auto* dialog = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show || (event->type() == QEvent::Resize && dialog->isVisible())) {
            QRect around;
            if (QWidget* station = station_window()) {
                around = station->frameGeometry();
            } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
                around = screen->geometry();
            }
            if (!around.isEmpty()) {
                QRect frame = dialog->frameGeometry();
                frame.moveCenter(around.center());
                dialog->move(frame.topLeft());
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

class QtPrompter : public Prompter {
  public:
    Answer message_box(const QString& text, Buttons buttons, const QString& title) override {
        const QString caption = title.isEmpty() ? QApplication::applicationDisplayName() : title;
        QMessageBox::StandardButtons shown = QMessageBox::Ok;
        if (buttons == Buttons::YesNo) shown = QMessageBox::Yes | QMessageBox::No;
        if (buttons == Buttons::YesNoCancel) shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        QMessageBox box(QMessageBox::NoIcon, caption, text, shown, dialog_parent());
        box.setFont(station_font(kMingFace, message_box_points()));
        if (!translated()) {
            // Qt's own texts are missing: the station's words, so the buttons never read in English.
            const std::pair<QMessageBox::StandardButton, QString> own[] = {
                {QMessageBox::Ok, QStringLiteral("確定")},
                {QMessageBox::Yes, QStringLiteral("是(&Y)")},
                {QMessageBox::No, QStringLiteral("否(&N)")},
                {QMessageBox::Cancel, QStringLiteral("取消")}};
            for (const auto& [which, words] : own) {
                if (QAbstractButton* button = box.button(which)) button->setText(words);
            }
        }
        CentreOnStation centre;
        box.installEventFilter(&centre);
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
        // Qt's own dialog (the same on every desktop and on a kiosk without one), in the station's type,
        // large enough that its columns show whole.
        QFileDialog dialog(dialog_parent(), title, {}, filter);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setViewMode(QFileDialog::Detail);
        dialog.setFont(station_font(kMingFace, file_dialog_points()));
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            dialog.resize(screen->size() * 0.8);
        }
        // Each column as wide as its entries (a long name scrolls the list sideways, it is never cut);
        // the type column, which names what the file ending already says, makes room for the date.
        for (QTreeView* view : dialog.findChildren<QTreeView*>()) {
            view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
            view->header()->setStretchLastSection(true);
            view->header()->hideSection(2);
        }
        if (auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"))) {
            const int width = dialog.width();
            splitter->setSizes({width / 5, width - width / 5});  // the places beside the files, readable
        }
        CentreOnStation centre;
        dialog.installEventFilter(&centre);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().first();
    }
};

std::unique_ptr<Prompter>& installed() {
    static std::unique_ptr<Prompter> prompter = std::make_unique<QtPrompter>();
    return prompter;
}

}  // namespace

bool install_dialog_translations() {
    static QTranslator qt_texts;
    if (translated()) return true;
    translated() = qt_texts.load(QStringLiteral("qtbase_zh_TW"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                   QCoreApplication::installTranslator(&qt_texts);
    return translated();
}

double message_box_points() {
    return screen_width_pixels() * 20.0 / 800.0;
}

double file_dialog_points() {
    return screen_width_pixels() * 12.0 / 640.0;
}

Prompter& prompter() {
    return *installed();
}

std::unique_ptr<Prompter> set_prompter(std::unique_ptr<Prompter> replacement) {
    if (!replacement) replacement = std::make_unique<QtPrompter>();
    std::swap(installed(), replacement);
    return replacement;
}

}  // namespace platform
