// Song numbers: the kind digit, the title length in two digits (the prefix), then a sequence number of
// at least three digits, the smallest one not yet taken under the prefix ("105002"; after 999 a fourth
// digit, "1051000"). Song registration and batch registration both number songs this way.
//
// Also the catalog questions registration asks about titles. Every text value in the SQL goes through
// the station's quote doubling. GUI thread only; catalog errors propagate as CatalogError.
#pragma once

#include <QString>
#include <cstdint>

#include "core/database.h"

namespace manage {

// The prefix of kind `kind` (0..7) and title length `length` (1..30): "105" for kind 1, five characters.
QString song_number_prefix(int16_t kind, int16_t length);

// The first free number under `prefix`: prefix + n for the smallest n from 1 (three digits at least)
// that no song_num of the catalog equals.
QString next_song_number(const QString& prefix);

// A condition true for the values of `column` that begin with `text` taken literally (a "%" or "_" in
// it is no wildcard, a quote only a quote): column LIKE 'text%' ESCAPE '!', letters of either case
// alike as LIKE has them. The part of `text` before its first letter also bounds the column's range,
// so that an index on the column serves the search instead of a scan of the table.
QString prefix_condition(const QString& column, const QString& text);

// The songs whose title begins with `title` taken literally (a "%" or "_" in it is no wildcard) and
// whose recorded length is `length`, in the order the catalog returns them.
core::RecordsetPtr songs_with_title(const QString& title, int16_t length);

// Whether some song of the catalog names `location` (the text as stored, trimmed on both sides).
bool location_in_catalog(const QString& location);

}  // namespace manage
