// same_secret: whether a secret a client sent is the station's own, compared in a time that depends on
// the station's secret's length only, never on where the first wrong character lies.
#pragma once

#include <QByteArrayView>

namespace web {

// True when `given` is exactly `expected`: the same length and every byte the same.
bool same_secret(QByteArrayView given, QByteArrayView expected);

}  // namespace web
