#include "web/same_secret.h"

namespace web {

bool same_secret(QByteArrayView given, QByteArrayView expected) {
    // Every byte of `expected` is read whatever came before it: a wrong one leaves its mark in
    // `difference` and the loop goes on.
    unsigned difference = given.size() == expected.size() ? 0u : 1u;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const char g = i < given.size() ? given[i] : '\0';
        difference |= static_cast<unsigned char>(g ^ expected[i]);
    }
    return difference == 0;
}

}  // namespace web
