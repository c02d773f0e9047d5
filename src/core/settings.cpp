#include "core/settings.h"

#include <QFileInfo>
#include <cmath>
#include <limits>

#include "core/module1.h"
#include "platform/file_system.h"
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

void apply_setting_line(Settings& settings, const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#')) return;
    const QStringList pieces = trimmed.split(u'=');
    if (pieces.size() < 2) return;  // a key without a value changes nothing
    const QString key = pieces[0].trimmed().toUpper();
    const QString value = pieces[1].trimmed();
    if (key == u"RECORDPATH") {
        settings.record_path = value;
    } else if (key == u"SMALLSCREENTOP") {
        settings.small_screen_top = leading_number(value);
    } else if (key == u"SMALLSCREENLEFT") {
        settings.small_screen_left = leading_number(value);
    } else if (key == u"WEBPORT") {
        const int32_t port = leading_number(value);
        settings.web.port = port > 0 && port <= 65535 ? port : 0;
    } else if (key == u"WEBADDRESS") {
        settings.web.address = value;
    } else if (key == u"KEYCHANGE") {
        settings.key_change = leading_number(value) != 0;
    } else if (key == u"CATALOG") {
        Module1& m = m1();
        // A connection string may hold "=" itself (host=... dbname=...): the value is the whole rest.
        const QString location = trimmed.mid(trimmed.indexOf(u'=') + 1).trimmed();
        set_catalog_setting(location);
        m.db_path = location.isEmpty() ? m.app_dir + QStringLiteral("karaoke.mdb") : location;
    } else if (key.size() == 7 && key.startsWith(u"DRIVE_") && key[6].isLetter() && !value.isEmpty()) {
        platform::drive_map().map_drive(key[6], value);
    }
}

void apply_setting_line(const QString& line) {
    Settings unused;
    apply_setting_line(unused, line);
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

Settings load_settings() {
    Module1& m = m1();
    m.fso = std::make_unique<platform::FileSystem>();
    Settings settings;
    if (file_exists(kSettingsFile)) {
        if (const auto lines = platform::read_text_lines(kSettingsFile)) {
            for (const QString& line : *lines) apply_setting_line(settings, line);
        }
        return settings;
    }
    if (!m.fso->folder_exists(settings.record_path)) m.fso->create_folder(settings.record_path);
    platform::write_text_lines(kSettingsFile, default_settings_lines());
    return settings;
}

namespace {

// The key of a settings line ("RecordPath = C:\\Record" gives "RECORDPATH"), or empty for a comment or a
// line without "=".
QString key_of(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(u'#')) return {};
    const qsizetype equals = trimmed.indexOf(u'=');
    return equals < 0 ? QString() : trimmed.left(equals).trimmed().toUpper();
}

const QString kManagerPinComment =
    QStringLiteral("# 管理模式密碼 (雜湊值, 以 zintar-karaoke --set-manager-pin 設定)");

}  // namespace

std::optional<QString> manager_pin_record() {
    const auto lines = platform::read_text_lines(kSettingsFile);
    if (!lines) {
        if (QFileInfo::exists(platform::local_path(kSettingsFile))) return std::nullopt;
        return QString();
    }
    QString record;
    for (const QString& line : *lines) {
        if (key_of(line) == kManagerPinKey.toUpper()) record = line.mid(line.indexOf(u'=') + 1).trimmed();
    }
    return record;
}

bool store_manager_pin_record(const QString& record) {
    QStringList lines;
    if (QFileInfo::exists(platform::local_path(kSettingsFile))) {
        const auto existing = platform::read_text_lines(kSettingsFile);
        if (!existing) return false;
        lines = *existing;
    } else {
        // As the first start writes it: the default recordings folder comes with the default file.
        lines = default_settings_lines();
        platform::FileSystem().create_folder(QStringLiteral("C:\\Record"));
    }
    QStringList kept;
    for (const QString& line : lines) {
        if (key_of(line) != kManagerPinKey.toUpper() && line.trimmed() != kManagerPinComment) kept << line;
    }
    kept << kManagerPinComment;
    kept << kManagerPinKey + QStringLiteral(" = ") + record;
    return platform::write_text_lines(kSettingsFile, kept);
}

}  // namespace core
