// Registering songs and singers in a catalog that several rooms of a venue may change at the same
// moment. The catalog itself refuses a second song of one number and a second singer of one name; these
// calls take what is free and try again when another room took it first.
//
// All read and write the catalog at m1().db_path and throw CatalogError as the store does. On the
// user-interface thread.
#pragma once

#include <QString>
#include <cstdint>

namespace core {

// The prefix of a song number: the kind digit and the title length in at least two digits.
QString song_number_prefix(int16_t kind, int16_t length);

// The number the next song of `kind` and title `length` gets: the prefix followed by the smallest
// sequence from 001 (at least three digits) that no song has.
QString next_song_number(int16_t kind, int16_t length);

// Inserts a song of `kind` and title `length` under the next free number and answers that number. When
// another room took the number between the look and the insert, the next free one is taken. A song
// given a `preferred` number (the one its manager was shown, or the number of a song it replaces) takes
// that number while it is free, and the next free one of its kind and length otherwise.
QString register_song(int16_t kind, const QString& title, int16_t length, int32_t singer_code,
                      const QString& date, const QString& location, const QString& preferred = {});

struct SingerRegistration {
    int32_t code = 0;      // the singer's code
    bool created = false;  // false: a singer of that name was there already (perhaps just registered
                           // by another room), and nothing was changed
};

// Inserts a singer named `name` (as given) of `sex`, or finds the one of that name.
SingerRegistration register_singer(const QString& name, int16_t sex);

}  // namespace core
