/*
 * Keeps the one shared state object and the station folder, and supplies small helpers for text,
 * files and widgets. init_globals() builds its paths from the folder, so set_station_folder() has
 * to run before it. kind_code_of() finds nothing until init_globals() has filled the names.
 */
#include "core/module1.h"

#include <QDir>
#include <QFile>
#include <QWidget>
#include <cmath>

#include "core/settings.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/paths.h"

namespace core {

namespace {

std::unique_ptr<Module1>& shared() {
    static std::unique_ptr<Module1> state = std::make_unique<Module1>();
    return state;
}

QString& folder() {
    static QString station;
    return station;
}

}  // namespace

Module1& m1() {
    return *shared();
}

void reset_module1() {
    // The old object is destroyed here, so references taken earlier from m1() dangle; the station
    // folder is held outside it and survives.
    shared() = std::make_unique<Module1>();
}

void set_station_folder(const QString& station) {
    folder() = station;
}

QString station_folder() {
    return folder().isEmpty() ? QDir::currentPath() : folder();
}

void init_globals() {
    Module1& m = m1();
    m.max_page = 500;
    m.lines_per_page = 8;
    // Must be set before db_path, which is built from it when the settings name no catalog.
    m.app_dir = QDir(station_folder()).absolutePath() + QLatin1Char('/');
    // A room of a venue reads the catalog the settings name; a single station its own file.
    m.db_path = catalog_setting().isEmpty() ? m.app_dir + QStringLiteral("karaoke.mdb") : catalog_setting();
    static const char16_t* const kNames[kKindCount] = {u"台語", u"國語", u"客語", u"英語",
                                                       u"日語", u"兒歌", u"其它", u"粵語"};
    for (int i = 0; i < static_cast<int>(m.kind_names.size()); ++i) {
        m.kind_names[i] = i < kKindCount ? QString::fromUtf16(kNames[i]) : QString();
    }
}

int16_t kind_code_of(const QString& name) {
    const Module1& m = m1();
    for (int16_t code = 0; code < kKindCount; ++code) {
        // Skipping empty slots makes an empty name give -1 instead of matching an unfilled slot.
        if (!m.kind_names[code].isEmpty() && m.kind_names[code] == name) return code;
    }
    return -1;
}

void wait_seconds(int16_t seconds) {
    platform::Clock::wait(seconds);
}

Flag file_exists(const QString& path) {
    QFile file(platform::local_path(path));
    if (!file.open(QIODevice::ReadOnly)) return kFalse;
    file.close();
    return kTrue;
}

QString replace_char(const QString& text, const QString& find, const QString& replacement) {
    if (find.isEmpty()) return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Only the first character of `find` counts, and inserted text is not scanned again, so
        // doubling a quote cannot loop.
        if (c == find[0]) {
            out += replacement;
        } else {
            out += c;
        }
    }
    return out;
}

QString sql_text(const QString& text) {
    return QLatin1Char('\'') + replace_char(text, QStringLiteral("'"), QStringLiteral("''")) +
           QLatin1Char('\'');
}

QString like_literal(const QString& text, QChar escape) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        // With "!" as `escape`, "50%!" becomes "50!%!!"; the result still needs quoting or
        // binding.
        if (c == escape || c == u'%' || c == u'_') out += escape;
        out += c;
    }
    return out;
}

void scale_control(QWidget* control, float factor) {
    if (!control) return;
    const QRect g = control->geometry();
    auto scaled = [factor](int v) { return static_cast<int>(std::lround(v * static_cast<double>(factor))); };
    // Scales the current geometry, so calls compound: factor 1.5 takes a width of 15 to 23, then
    // to 35.
    control->setGeometry(scaled(g.x()), scaled(g.y()), scaled(g.width()), scaled(g.height()));
    platform::set_widget_font(control, platform::kKaiFace, platform::widget_font_size(control) * factor);
}

}  // namespace core
