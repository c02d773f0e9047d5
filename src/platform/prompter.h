// Message boxes and the file-open dialog, through one prompter.
//
// The program shows real Qt dialogs, in Traditional Chinese, in type scaled to the screen like the menus
// (never smaller than the keypad's) and centred on the station's window. Tests install a ScriptedPrompter (tests/support) that answers from a
// queue and keeps every text shown, so a flow with several questions reads as one test.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace platform {

enum class Buttons { Ok, YesNo, YesNoCancel };
enum class Answer { Ok, Yes, No, Cancel };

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
