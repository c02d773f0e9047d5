// The catalog's singers: every statement the station runs on the table singer, each written out for
// both engines (core/catalog/statement.h), with typed answers. `location` is the catalog's, as the
// store takes it (m1().db_path). Every call throws CatalogError as the store does. User-interface thread.
#pragma once

#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>

#include "core/module1.h"

namespace core {

// One row of the table singer. A NULL number reads as 0, a NULL name as an empty text.
struct CatalogSinger {
    int32_t code = 0;  // singer_code
    QString name;      // singer_name
    int16_t sex = 0;   // singer_sex
};

std::optional<CatalogSinger> singer_by_code(const QString& location, int32_t code);
std::optional<CatalogSinger> singer_by_name(const QString& location, const QString& name);
// Whether a singer other than `except` is named `name`.
bool singer_name_taken(const QString& location, const QString& name, int32_t except);

// The singers of `sex` in stroke order, rows [first, first + limit) of the list: code and name.
QVector<SingerRow> singers_of_sex(const QString& location, int16_t sex, qsizetype first, qsizetype limit);
qsizetype count_singers_of_sex(const QString& location, int16_t sex);

// The singers whose name matches `pattern` followed by any text, as LIKE matches it ("%" and "_" in it
// are wildcards); its part before the first wildcard bounds the names' range, which their index finds.
QVector<CatalogSinger> singers_like(const QString& location, const QString& pattern);

// Changes. insert_singer() and update_singer() throw CatalogConflict when the name is taken; the catalog
// gives a new singer the code after the highest it ever gave.
void insert_singer(const QString& location, const QString& name, int16_t sex);
void update_singer(const QString& location, const CatalogSinger& singer);
void delete_singer(const QString& location, int32_t code);

}  // namespace core
