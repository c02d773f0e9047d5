#include "support/scripted_prompter.h"

#include <memory>

namespace testsupport {

platform::Answer ScriptedPrompter::message_box(const QString& text, platform::Buttons buttons,
                                               const QString&) {
    shown << text;
    if (!answers.isEmpty()) return answers.dequeue();
    return buttons == platform::Buttons::Ok ? platform::Answer::Ok : platform::Answer::Cancel;
}

QString ScriptedPrompter::open_file(const QString& title, const QString&) {
    dialog_titles << title;
    return files.isEmpty() ? QString() : files.dequeue();
}

ScopedPrompter::ScopedPrompter() {
    auto owned = std::make_unique<ScriptedPrompter>();
    prompter_ = owned.get();
    platform::set_prompter(std::move(owned));
}

ScopedPrompter::~ScopedPrompter() {
    platform::set_prompter(nullptr);
}

}  // namespace testsupport
