/*
 * Tells server locations from file paths by their text alone, without opening anything, and masks
 * passwords for display.
 */
#include "core/catalog/location.h"

#include <QRegularExpression>

namespace core {

bool is_catalog_server(const QString& location) {
    // "host=db" matches; "/data/karaoke.mdb" does not, since a slash cannot stand in the key.
    static const QRegularExpression kPairs(QStringLiteral(R"(^\s*[A-Za-z_]+\s*=)"));
    return location.startsWith(u"postgresql://") || location.startsWith(u"postgres://") ||
           kPairs.match(location).hasMatch();
}

QString shown_location(const QString& location) {
    static const QRegularExpression kUriPassword(QStringLiteral(R"((://[^:/@?]*):[^@/?]*@)"));
    static const QRegularExpression kPairPassword(QStringLiteral(R"(password\s*=\s*('[^']*'|\S+))"),
                                                  QRegularExpression::CaseInsensitiveOption);
    QString shown = location;
    shown.replace(kUriPassword, QStringLiteral("\\1:***@"));
    shown.replace(kPairPassword, QStringLiteral("password=***"));
    return shown;
}

}  // namespace core
