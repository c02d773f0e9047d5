// Where the program finds its own data, and the station folder it uses when none is named.
//
// An installed program (<prefix>/bin/zintar-karaoke, its data in <prefix>/share/zintar-karaoke, as the
// package lays them out, also when the package is unpacked under another root) keeps each user's station
// in $XDG_DATA_HOME/zintar-karaoke (~/.local/share/zintar-karaoke). A program run from its build tree
// keeps the station in station/ at the top of the source tree, the folder ./run.sh starts it in, so
// that every command run from the build (./build/zintar-karaoke --set-manager-pin) works on that station.
#pragma once

#include <QString>

namespace core {

// The folder of the program's own read-only data (<prefix>/share/zintar-karaoke) when the program is
// installed; empty when it runs from its build tree, where its data is built into it.
QString data_folder();

// The data file `name` (a path inside the data folder) to read: the installed file when the program is
// installed and the file is there, else the built-in resource `resource` (":/...").
QString data_file(const QString& name, const QString& resource);

// The station folder when --station names none (absolute).
QString default_station_folder();

}  // namespace core
