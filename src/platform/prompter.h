// Message boxes and the file-open dialog, through one prompter.
//
// The program shows real Qt dialogs, in Traditional Chinese, in type scaled to the screen like the menus
// (never smaller than the keypad's) and centred on the station's window. Tests install a
// ScriptedPrompter (tests/support) that answers from a queue and keeps every text shown, so a flow with
// several questions reads as one test.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QAbstractButton;
class QDialogButtonBox;
class QTextEdit;

namespace platform {

enum class Buttons { Ok, YesNo, YesNoCancel };
enum class Answer { Ok, Yes, No, Cancel };

// The station's message box. The kiosk's X server has no window manager, so there is no title bar and
// no close box, and the box must fit the screen by itself: its text wraps within most of the screen's
// width and, when it is taller than most of the screen's height, scrolls inside the box (wheel, scroll
// bar, the arrow and page keys) while the buttons stay below it, on the screen. Every way out is a key:
// Esc answers the box's way back (Cancel, else No, else Ok), Enter presses the default button (Yes or
// Ok), a button's underlined letter presses it without Alt, and Tab or the left and right arrows move
// between them.
// The box belongs to whoever made it; GUI thread only.
class MessageDialog : public QDialog {
    Q_OBJECT
  public:
    MessageDialog(const QString& text, Buttons buttons, const QString& title, QWidget* parent = nullptr);

    // The answer so far: the button pressed, or the way back while none has been.
    Answer answer() const { return answer_; }
    // The button that answers `answer`; null when the box has none.
    QAbstractButton* button(Answer answer) const;
    QList<QAbstractButton*> buttons() const;
    // The text's box, which scrolls when the text is longer than it.
    QTextEdit* text_area() const { return text_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void fit_to_screen();
    // Scrolls the text as `key` asks (the arrows up and down, the page keys, Home, End); false for
    // another key.
    bool scroll_by(int key);

    QTextEdit* text_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    Answer answer_ = Answer::Ok;
};

class Prompter {
  public:
    virtual ~Prompter() = default;

    // Shows `text` with `buttons` and answers the button pressed.
    virtual Answer message_box(const QString& text, Buttons buttons = Buttons::Ok,
                               const QString& title = {}) = 0;

    // Asks for a file to open; answers its path, or an empty text when the user cancels.
    virtual QString open_file(const QString& title, const QString& filter = {}) = 0;
};

// The prompter in use. Never null: the real one unless a test installed another.
Prompter& prompter();

// Installs `replacement` (null restores the real one) and answers the one it replaced.
std::unique_ptr<Prompter> set_prompter(std::unique_ptr<Prompter> replacement);

// Loads Qt's own Traditional Chinese texts (qtbase_zh_TW) for the message boxes and the file dialog.
// Call once after the application object exists; answers whether they were found (without them the
// message boxes still caption their buttons in Chinese, with the station's own words).
bool install_dialog_translations();

// The size in points of the type of the station's message boxes (the manager-mode buttons' size:
// the screen's width in pixels x 20 / 800) and of its file dialog (the keypad's: width x 12 / 640).
double message_box_points();
double file_dialog_points();

// Shorthand for prompter().message_box(...).
inline Answer msg_box(const QString& text, Buttons buttons = Buttons::Ok, const QString& title = {}) {
    return prompter().message_box(text, buttons, title);
}

}  // namespace platform
