// A prompter for tests: answers message boxes and file dialogs from queues and keeps every text shown.
#pragma once

#include <QQueue>
#include <QString>
#include <QStringList>

#include "platform/prompter.h"

namespace testsupport {

class ScriptedPrompter : public platform::Prompter {
  public:
    platform::Answer message_box(const QString& text, platform::Buttons buttons,
                                 const QString& title) override;
    QString open_file(const QString& title, const QString& filter) override;

    QQueue<platform::Answer> answers;  // next answers; Ok (or Cancel for questions) when empty
    QQueue<QString> files;             // next files chosen; empty text (cancel) when empty
    QStringList shown;                 // every message text, in order
    QStringList dialog_titles;         // every file dialog title, in order
};

// Installs a ScriptedPrompter for the lifetime of the object.
class ScopedPrompter {
  public:
    ScopedPrompter();
    ~ScopedPrompter();
    ScriptedPrompter& operator*() { return *prompter_; }
    ScriptedPrompter* operator->() { return prompter_; }

  private:
    ScriptedPrompter* prompter_;
};

}  // namespace testsupport
