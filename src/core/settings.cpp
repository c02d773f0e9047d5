#include "core/settings.h"

#include <cmath>
#include <limits>

#include "core/module1.h"
#include "platform/paths.h"
#include "platform/text_file.h"

namespace core {

QStringList default_settings_lines() {
    return {QStringLiteral("# 錄音檔位置"),
            QStringLiteral("RecordPath = C:\\Record"),
            QStringLiteral("# 小視窗離上位置, 單位=twip, 1cm=567 twip"),
            QStringLiteral("SmallScreenTop = 200"),
            QStringLiteral("# 小視窗離左位置, 單位=twip, 1cm=567 twip"),
            QStringLiteral("SmallScreenLeft = 700")};
}

int32_t leading_number(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
    QString number;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) number += text[i++];
    bool point = false;
    bool digits = false;
    for (; i < n; ++i) {
        if (text[i].isDigit() && text[i].unicode() < 128) {
            number += text[i];
            digits = true;
        } else if (text[i] == u'.' && !point) {
            number += text[i];
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;
    const double value = std::nearbyint(number.toDouble());  // the default rounding mode: halves to even
    if (value >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

namespace {

QString& catalog_location() {
    static QString location;
    return location;
}

}  // namespace

QString catalog_setting() {
    return catalog_location();
}

void set_catalog_setting(const QString& location) {
    catalog_location() = location;
}

void apply_setting_line(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#')) return;
    const QStringList pieces = trimmed.split(u'=');
    if (pieces.size() < 2) return;  // a key without a value changes nothing
    const QString key = pieces[0].trimmed().toUpper();
    const QString value = pieces[1].trimmed();
    Module1& m = m1();
    if (key == u"RECORDPATH") {
        m.record_path = value;
    } else if (key == u"SMALLSCREENTOP") {
        m.small_screen_top = leading_number(value);
    } else if (key == u"SMALLSCREENLEFT") {
        m.small_screen_left = leading_number(value);
    } else if (key == u"CATALOG") {
        // A connection string may hold "=" itself (host=... dbname=...): the value is the whole rest.
        const QString location = trimmed.mid(trimmed.indexOf(u'=') + 1).trimmed();
        set_catalog_setting(location);
        m.db_path = location.isEmpty() ? m.app_dir + QStringLiteral("karaoke.mdb") : location;
    } else if (key.size() == 7 && key.startsWith(u"DRIVE_") && key[6].isLetter() && !value.isEmpty()) {
        platform::drive_map().map_drive(key[6], value);
    }
}

QString catalog_in_settings_file() {
    if (!file_exists(kSettingsFile)) return {};
    const auto lines = platform::read_text_lines(kSettingsFile);
    if (!lines) return {};
    QString location;
    for (const QString& line : *lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'#')) continue;
        const qsizetype equals = trimmed.indexOf(u'=');
        if (equals > 0 && trimmed.left(equals).trimmed().toUpper() == u"CATALOG")
            location = trimmed.mid(equals + 1).trimmed();
    }
    return location;
}

void load_settings() {
    Module1& m = m1();
    m.fso = std::make_unique<platform::FileSystem>();
    m.small_screen_top = 200;
    m.small_screen_left = 700;
    m.record_path = QStringLiteral("C:\\Record");
    if (file_exists(kSettingsFile)) {
        if (const auto lines = platform::read_text_lines(kSettingsFile)) {
            for (const QString& line : *lines) apply_setting_line(line);
        }
        return;
    }
    if (!m.fso->folder_exists(m.record_path)) m.fso->create_folder(m.record_path);
    platform::write_text_lines(kSettingsFile, default_settings_lines());
}

}  // namespace core
