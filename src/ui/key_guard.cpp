#include "ui/key_guard.h"

#include "core/database.h"
#include "platform/guarded_application.h"

namespace ui {

void run_key_handler(QString& key_input, QLabel& label, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const core::CatalogError& error) {
        key_input.clear();
        label.clear();
        throw platform::LabelledError(kCatalogErrorLead, error);
    }
}

}  // namespace ui
