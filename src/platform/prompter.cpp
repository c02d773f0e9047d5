#include "platform/prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTextDocument>
#include <QTextEdit>
#include <QTranslator>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>

#include "platform/fonts.h"
#include "platform/modal.h"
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
        MessageDialog box(text, buttons, caption, dialog_parent());
        CentreOnStation centre;
        box.installEventFilter(&centre);
        const KeyboardHandBack hand_back(box);
        box.exec();
        return box.answer();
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
        const KeyboardHandBack hand_back(dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().first();
    }
};

std::unique_ptr<Prompter>& installed() {
    static std::unique_ptr<Prompter> prompter = std::make_unique<QtPrompter>();
    return prompter;
}

// The buttons of each kind of box, in the order they are added, with the station's own words for
// them where Qt's translations are missing (so the buttons never read in English).
struct ButtonOf {
    Answer answer;
    QDialogButtonBox::StandardButton standard;
    const char16_t* own_words;
};

constexpr ButtonOf kOk{Answer::Ok, QDialogButtonBox::Ok, u"確定"};
constexpr ButtonOf kYes{Answer::Yes, QDialogButtonBox::Yes, u"是(&Y)"};
constexpr ButtonOf kNo{Answer::No, QDialogButtonBox::No, u"否(&N)"};
constexpr ButtonOf kCancel{Answer::Cancel, QDialogButtonBox::Cancel, u"取消"};

QList<ButtonOf> buttons_of(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
            return {kOk};
        case Buttons::YesNo:
            return {kYes, kNo};
        case Buttons::YesNoCancel:
            return {kYes, kNo, kCancel};
    }
    return {kOk};
}

// What Esc and a close by other means answer: the box's way back.
Answer way_back(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::YesNo:
            return Answer::No;
        case Buttons::YesNoCancel:
            return Answer::Cancel;
    }
    return Answer::Ok;
}

// How much of the screen a box may take, so that it stands clear of the screen's edges.
constexpr double kMostOfTheWidth = 0.8;
constexpr double kMostOfTheHeight = 0.9;

}  // namespace

MessageDialog::MessageDialog(const QString& text, Buttons buttons, const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      answer_(way_back(buttons)) {
    setWindowTitle(title);
    setFont(station_font(kMingFace, message_box_points()));

    // A text view rather than a label: it scrolls, and it breaks a line inside a word (a long path, a
    // batch line without blanks) where no blank comes in time. The station's texts are plain text.
    text_ = new QTextEdit(this);
    text_->setObjectName(QStringLiteral("message_text"));
    text_->setReadOnly(true);
    text_->setFocusPolicy(Qt::NoFocus);  // the keys stay with the buttons and the box
    text_->setFrameShape(QFrame::NoFrame);
    text_->setLineWrapMode(QTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setPlainText(text);
    QPalette plain = text_->palette();
    plain.setColor(QPalette::Base, palette().color(QPalette::Window));
    plain.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    text_->setPalette(plain);

    buttons_ = new QDialogButtonBox(this);
    QPushButton* first = nullptr;
    for (const ButtonOf& which : buttons_of(buttons)) {
        QPushButton* button = buttons_->addButton(which.standard);
        if (!translated()) button->setText(QString::fromUtf16(which.own_words));
        button->setProperty("answer", static_cast<int>(which.answer));
        button->installEventFilter(this);
        if (!first) first = button;
    }
    first->setDefault(true);
    first->setFocus();
    connect(buttons_, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        answer_ = static_cast<Answer>(button->property("answer").toInt());
        accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(text_);
    layout->addWidget(buttons_);
    fit_to_screen();
}

QAbstractButton* MessageDialog::button(Answer answer) const {
    for (QAbstractButton* button : buttons_->buttons()) {
        if (button->property("answer").toInt() == static_cast<int>(answer)) return button;
    }
    return nullptr;
}

QList<QAbstractButton*> MessageDialog::buttons() const {
    return buttons_->buttons();
}

bool MessageDialog::scroll_by(int key) {
    const std::pair<int, QAbstractSlider::SliderAction> scrolling[] = {
        {Qt::Key_Up, QAbstractSlider::SliderSingleStepSub},
        {Qt::Key_Down, QAbstractSlider::SliderSingleStepAdd},
        {Qt::Key_PageUp, QAbstractSlider::SliderPageStepSub},
        {Qt::Key_PageDown, QAbstractSlider::SliderPageStepAdd},
        {Qt::Key_Home, QAbstractSlider::SliderToMinimum},
        {Qt::Key_End, QAbstractSlider::SliderToMaximum}};
    for (const auto& [scrolling_key, action] : scrolling) {
        if (key == scrolling_key) {
            text_->verticalScrollBar()->triggerAction(action);
            return true;
        }
    }
    return false;
}

bool MessageDialog::eventFilter(QObject* watched, QEvent* event) {
    // The buttons would take the up and down arrows to move between themselves: they scroll the text.
    if (event->type() == QEvent::KeyPress && scroll_by(static_cast<QKeyEvent*>(event)->key())) return true;
    return QDialog::eventFilter(watched, event);
}

void MessageDialog::keyPressEvent(QKeyEvent* event) {
    if (scroll_by(event->key())) return;
    // A button's underlined letter alone presses it, as in the system's own message boxes.
    if (!(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))) {
        for (QAbstractButton* button : buttons_->buttons()) {
            const QKeySequence mnemonic = button->shortcut();
            if (!mnemonic.isEmpty() && event->key() == mnemonic[0].key()) {
                button->animateClick();
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}

void MessageDialog::fit_to_screen() {
    ensurePolished();
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QMargins margins = layout()->contentsMargins();
    const int chrome_width = margins.left() + margins.right();
    const int chrome_height =
        margins.top() + margins.bottom() + layout()->spacing() + buttons_->sizeHint().height();
    const int scroll_bar = text_->verticalScrollBar()->sizeHint().width();

    // As wide as the longest line, within most of the screen and no narrower than the buttons; laid
    // out in a copy of the text's document, which the view would lay out again at its own width.
    QTextDocument measure;
    measure.setDefaultFont(text_->font());
    measure.setDocumentMargin(text_->document()->documentMargin());
    measure.setDefaultTextOption(text_->document()->defaultTextOption());
    measure.setPlainText(text_->toPlainText());
    const QFontMetricsF metrics(text_->font());
    qreal longest = 0;
    for (const QString& line : measure.toPlainText().split(u'\n'))
        longest = std::max(longest, metrics.horizontalAdvance(line));
    const int natural = static_cast<int>(std::ceil(longest + 2 * measure.documentMargin())) + 1;
    const int most_width = static_cast<int>(room.width() * kMostOfTheWidth) - chrome_width - scroll_bar;
    const int width = std::max(std::min(natural, most_width), buttons_->sizeHint().width());
    measure.setTextWidth(width);
    const int height = static_cast<int>(std::ceil(measure.size().height()));

    const int most_height = static_cast<int>(room.height() * kMostOfTheHeight) - chrome_height;
    if (height <= most_height) {
        text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text_->setFixedSize(width, height);
    } else {
        // The lines keep their width beside the scroll bar.
        text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        text_->setFixedSize(width + scroll_bar, most_height);
    }
}

bool install_dialog_translations() {
    static QTranslator qt_texts;
    if (translated()) return true;
    translated() =
        qt_texts.load(QStringLiteral("qtbase_zh_TW"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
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
