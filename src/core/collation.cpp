/*
 * Builds sort keys from one shared ICU collator and compares texts through them. Both public key
 * functions end in key_of(), so a key made from UTF-16 and one made from valid UTF-8 of the same
 * text are equal, and stroke_compare() agrees with a bytewise order of stored keys.
 */
#include "core/collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace core {

namespace {

const UCollator* collator() {
    // Made on the first call, once even with several threads; if that throws, the next call tries
    // again.
    static const UCollator* const stroke = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* made = ucol_open(kStrokeLocale, &status);
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("ICU stroke collation: ") + u_errorName(status));
        return made;
    }();
    return stroke;
}

QByteArray key_of(const UChar* text, int32_t length, const char* utf8, int bytes) {
    // A first guess, 76 bytes for three characters. ICU answers the size it needs even when the
    // buffer is too small, so a second call always fits.
    QByteArray key(64 + 4 * length, Qt::Uninitialized);
    int32_t size = ucol_getSortKey(collator(), text, length, reinterpret_cast<uint8_t*>(key.data()),
                                   static_cast<int32_t>(key.size()));
    if (size > key.size()) {
        key.resize(size);
        size = ucol_getSortKey(collator(), text, length, reinterpret_cast<uint8_t*>(key.data()), size);
    }
    key.resize(size);  // the key's own terminating zero byte stays: it separates the tie-break
    key.append(utf8, bytes);
    return key;
}

}  // namespace

QByteArray stroke_sort_key(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return key_of(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()),
                  utf8.constData(), static_cast<int>(utf8.size()));
}

QByteArray stroke_sort_key_utf8(const char* utf8, int bytes) {
    const QString text = QString::fromUtf8(utf8, bytes);
    return key_of(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()), utf8,
                  bytes);
}

int stroke_compare(const QString& a, const QString& b) {
    const QByteArray ka = stroke_sort_key(a);
    const QByteArray kb = stroke_sort_key(b);
    const int c =
        std::memcmp(ka.constData(), kb.constData(), static_cast<size_t>(std::min(ka.size(), kb.size())));
    // When one key is the beginning of the other, the shorter sorts first.
    if (c != 0) return c;
    return ka.size() < kb.size() ? -1 : ka.size() > kb.size() ? 1 : 0;
}

int32_t stroke_collation_version() {
    UVersionInfo version{};
    ucol_getVersion(collator(), version);
    // One byte of the station's own key layout, then ICU's rules version.
    constexpr uint8_t kKeyLayout = 1;
    // Layout 1 with ICU version bytes 2, 3, 4 gives 0x01020304; the fourth version byte is left
    // out.
    return static_cast<int32_t>((uint32_t{kKeyLayout} << 24) | (uint32_t{version[0]} << 16) |
                                (uint32_t{version[1]} << 8) | uint32_t{version[2]});
}

}  // namespace core
