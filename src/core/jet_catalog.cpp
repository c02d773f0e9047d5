#include "core/jet_catalog.h"

#include <iconv.h>
#include <mdbtools.h>

#include <QFile>
#include <QStringDecoder>
#include <cstring>
#include <vector>

#include "core/database.h"

namespace core {

namespace {

// Room for one value as libmdb hands it over (a memo's text in UTF-8 included).
constexpr size_t kValueBytes = 1 << 15;

struct TableCloser {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TablePtr = std::unique_ptr<MdbTableDef, TableCloser>;

}  // namespace

struct JetCatalog::Handle {
    MdbHandle* mdb = nullptr;  // owned; closed with the catalog
    QString path;
    ~Handle() {
        if (mdb) mdb_close(mdb);
    }

    TablePtr open(const QString& table) const {
        QByteArray name = table.toUtf8();
        MdbCatalogEntry* entry = mdb_get_catalogentry_by_name(mdb, name.constData());
        if (!entry || entry->object_type != MDB_TABLE)
            throw CatalogError(("the Access catalog has no table " + table + ": " + path).toStdString());
        TablePtr opened(mdb_read_table(entry));
        if (!opened || !mdb_read_columns(opened.get()))
            throw CatalogError(("cannot read the table " + table + " of " + path).toStdString());
        return opened;
    }
};

JetCatalog::JetCatalog(const QString& path) : handle_(std::make_unique<Handle>()) {
    handle_->path = path;
    if (!QFile::exists(path)) throw CatalogError(("no such file: " + path).toStdString());
    handle_->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    MdbHandle* mdb = handle_->mdb;
    if (!mdb) throw CatalogError(("not an Access (Jet) file libmdb can read: " + path).toStdString());
    // libmdb decodes Jet 4 text from UCS-2, which stops at U+FFFF (a character beyond reads as "??");
    // UTF-16 decodes the same bytes with their surrogate pairs. Jet 3 bytes come through unchanged
    // (as Latin-1) and are decoded as Big5 below, by the same decoder the station's text files use.
    if (mdb->iconv_in != reinterpret_cast<iconv_t>(-1)) iconv_close(mdb->iconv_in);
    mdb->iconv_in = iconv_open("UTF-8", jet_version() == 3 ? "ISO-8859-1" : "UTF-16LE");
    if (mdb->iconv_in == reinterpret_cast<iconv_t>(-1))
        throw CatalogError("the system's iconv cannot decode the catalog's text");
    mdb_set_bind_size(mdb, kValueBytes);
    mdb_set_date_fmt(mdb, "%Y/%m/%d");
    mdb_set_shortdate_fmt(mdb, "%Y/%m/%d");
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        throw CatalogError(("cannot read the list of tables of " + path).toStdString());
}

JetCatalog::~JetCatalog() = default;

int JetCatalog::jet_version() const {
    return handle_->mdb->f->jet_version == MDB_VER_JET3 ? 3 : 4;
}

bool JetCatalog::has_table(const QString& table) const {
    const QByteArray name = table.toUtf8();
    MdbCatalogEntry* entry = mdb_get_catalogentry_by_name(handle_->mdb, name.constData());
    return entry && entry->object_type == MDB_TABLE;
}

int JetCatalog::recorded_rows(const QString& table) const {
    return static_cast<int>(handle_->open(table)->num_rows);
}

QStringList JetCatalog::columns(const QString& table) const {
    TablePtr opened = handle_->open(table);
    QStringList names;
    for (guint i = 0; i < opened->num_cols; ++i) {
        const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(opened->columns, i));
        names << QString::fromUtf8(column->name);
    }
    return names;
}

void JetCatalog::read(const QString& table, const QStringList& wanted,
                      const std::function<void(const QVector<QVariant>&)>& row) const {
    MdbHandle* mdb = handle_->mdb;
    TablePtr opened = handle_->open(table);
    MdbTableDef* def = opened.get();
    const bool big5 = jet_version() == 3;

    struct Bound {
        int column = -1;  // position in the table's (sorted) columns; -1: the table lacks it
        int type = 0;
        std::vector<char> text;
    };
    std::vector<Bound> bound(static_cast<size_t>(wanted.size()));
    for (qsizetype w = 0; w < wanted.size(); ++w) {
        for (guint i = 0; i < def->num_cols; ++i) {
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
            if (wanted[w].compare(QString::fromUtf8(column->name), Qt::CaseInsensitive) != 0) continue;
            Bound& b = bound[static_cast<size_t>(w)];
            b.column = static_cast<int>(i);
            b.type = column->col_type;
            b.text.assign(kValueBytes, '\0');
            mdb_bind_column(def, static_cast<int>(i) + 1, b.text.data(), nullptr);
            break;
        }
    }

    std::vector<MdbField> fields(def->num_cols);
    QVector<QVariant> values(wanted.size());
    QStringDecoder decode_big5("Big5");
    mdb_rewind_table(def);
    while (mdb_fetch_row(def)) {
        // NULL and empty text read alike through the bound text: the row's null mask tells them apart.
        int start = 0;
        size_t size = 0;
        bool masked = false;
        if (mdb_find_row(mdb, static_cast<int>(def->cur_row) - 1, &start, &size) == 0) {
            masked = mdb_crack_row(def, start & 0x1fff, size, fields.data()) >= 0;
        }
        for (size_t w = 0; w < bound.size(); ++w) {
            const Bound& b = bound[w];
            QVariant& value = values[static_cast<qsizetype>(w)];
            const char* text = b.column >= 0 ? b.text.data() : "";
            const bool null = b.column < 0 ||
                              (masked && b.type != MDB_BOOL && fields[static_cast<size_t>(b.column)].is_null);
            if (null) {
                value = QVariant();
                continue;
            }
            switch (b.type) {
                case MDB_BOOL:
                case MDB_BYTE:
                case MDB_INT:
                case MDB_LONGINT:
                    value = *text ? QVariant(static_cast<qlonglong>(std::strtoll(text, nullptr, 10)))
                                  : QVariant();
                    break;
                case MDB_FLOAT:
                case MDB_DOUBLE:
                case MDB_MONEY:
                case MDB_NUMERIC:
                    value = *text ? QVariant(std::strtod(text, nullptr)) : QVariant();
                    break;
                case MDB_TEXT:
                case MDB_MEMO:
                    if (std::strlen(text) >= kValueBytes - 1) {
                        throw CatalogError(("a value of " + table + "." + wanted[static_cast<qsizetype>(w)] +
                                            " is longer than the station reads (32 KB)")
                                               .toStdString());
                    }
                    if (big5) {
                        value = QString(decode_big5(QString::fromUtf8(text).toLatin1()));
                    } else {
                        value = QString::fromUtf8(text);
                    }
                    break;
                default:
                    value = QString::fromUtf8(text);
                    break;
            }
        }
        row(values);
    }
}

}  // namespace core
