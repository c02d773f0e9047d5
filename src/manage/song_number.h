// The catalog questions registration asks about titles and files, and the prefix condition every
// manager search uses. Songs are numbered, and registered under their numbers, by core/registration.h.
// Every value goes into its statement as a bound value. GUI thread only; catalog errors
// propagate as CatalogError.
#pragma once

#include <QString>
#include <cstdint>

#include "core/database.h"

namespace manage {

// A piece of a WHERE clause and the values of its "?" placeholders, in order.
struct Condition {
    QString sql;
    core::SqlValues values;
};

// A condition true for the values of `column` (a column name of the station's own) that begin with
// `text` taken literally (a "%" or "_" in it is no wildcard, a quote only a quote): column LIKE
// 'text%' ESCAPE '!', letters of either case alike as LIKE has them. The part of `text` before its
// first letter also bounds the column's range, so that an index on the column serves the search
// instead of a scan of the table.
Condition prefix_condition(const QString& column, const QString& text);

// The songs whose title begins with `title` taken literally (a "%" or "_" in it is no wildcard) and
// whose recorded length is `length`, in the order the catalog returns them.
core::RecordsetPtr songs_with_title(const QString& title, int16_t length);

// Whether some song of the catalog names `location` (the text as stored, trimmed on both sides).
bool location_in_catalog(const QString& location);

// What the manager is told once a song is registered: `saved`, led by a note of the number the song was
// given when that is not `expected`, the number they were shown (another room took it meanwhile).
QString saved_message(const QString& saved, const QString& expected, const QString& given);

}  // namespace manage
