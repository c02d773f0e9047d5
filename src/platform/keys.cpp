#include "platform/keys.h"

#include <QKeyEvent>

namespace platform {

int16_t key_code_of(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) return kKeyEnter;
    const QString text = event.text();
    if (text.isEmpty()) return 0;
    const char16_t c = text.at(0).unicode();
    return c < 0x8000 ? static_cast<int16_t>(c) : int16_t{0};
}

}  // namespace platform
