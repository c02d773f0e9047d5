// The station folder: where karaoke.mdb, Setting.ini, background.jpg and the recordings live.
//
// prepare_station() runs before the splash: it makes sure the folder has its picture and a catalog,
// and refuses to touch a catalog file it cannot use.
#pragma once

#include <QString>

namespace core {

struct StationOptions {
    QString folder;         // the station folder (absolute)
    bool demo = true;       // fill a new catalog with the demo songs
    int demo_seconds = 20;  // length of each demo song's media
};

enum class StationReady { Ready, CatalogUnusable };

// Writes the station's own background.jpg if the folder has none, and creates karaoke.mdb (with the
// demo catalog unless options.demo is false) when it is missing. A room whose Setting.ini names a
// venue's shared catalog (the Catalog key) gets no file: the catalog's tables are made on the server
// when it has none, and a server that cannot be reached throws CatalogError. An existing catalog is never
// changed. An Access (Jet) karaoke.mdb, the old station's catalog, is converted (core/jet_conversion.h);
// when that fails, or karaoke.mdb is some other file, answers CatalogUnusable and sets `message` to one
// clear text naming the file. Throws CatalogError when a
// new catalog cannot be made (a folder that cannot be written, a full disk).
StationReady prepare_station(const StationOptions& options, QString& message);

}  // namespace core
