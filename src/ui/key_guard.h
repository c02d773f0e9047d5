// What a screen does when the catalog fails under a key: the main screen and the in-play panels run
// every key handler through run_key_handler. GUI thread only.
#pragma once

#include <QLabel>
#include <QString>
#include <functional>

namespace ui {

// The lead of a catalog error's message box; the engine's own text follows it.
inline const QString kCatalogErrorLead = QStringLiteral("資料庫錯誤: ");

// Runs `handler`. A catalog error escaping it first empties `key_input` and `label`, so the digits that
// raised it are gone and the next keys start afresh (Enter "0" leaves instead of asking the catalog the
// same again); the error then goes on to the application's guard as a platform::LabelledError led by
// kCatalogErrorLead.
void run_key_handler(QString& key_input, QLabel& label, const std::function<void()>& handler);

}  // namespace ui
