#include "support/jet_writer.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringEncoder>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace testsupport::jet {

namespace {

constexpr uint8_t kPageDefinition = 0x00;
constexpr uint8_t kPageData = 0x01;
constexpr uint8_t kPageTable = 0x02;
constexpr uint8_t kTypeOle = 0x0B;     // the system table's property column; always NULL here
constexpr uint16_t kDeleted = 0x4000;  // row offset flag: the row was deleted

[[noreturn]] void fail(const QString& why) {
    throw std::runtime_error(why.toStdString());
}

void put16(QByteArray& bytes, int at, uint32_t value) {
    bytes[at] = static_cast<char>(value & 0xff);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xff);
}
void put32(QByteArray& bytes, int at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}
void append16(QByteArray& bytes, uint32_t value) {
    bytes.append(static_cast<char>(value & 0xff));
    bytes.append(static_cast<char>((value >> 8) & 0xff));
}
void append32(QByteArray& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The stream cipher that hides the header fields of a database definition page (RC4).
void rc4(const uint8_t* key, int key_size, char* data, int size) {
    uint8_t state[256];
    for (int i = 0; i < 256; ++i) state[i] = static_cast<uint8_t>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + state[i] + key[i % key_size]) & 0xff;
        std::swap(state[i], state[j]);
    }
    for (int n = 0, i = 0, j = 0; n < size; ++n) {
        i = (i + 1) & 0xff;
        j = (j + state[i]) & 0xff;
        std::swap(state[i], state[j]);
        data[n] = static_cast<char>(data[n] ^ state[(state[i] + state[j]) & 0xff]);
    }
}

int fixed_size(uint8_t type) {
    switch (type) {
        case 0x02:
            return 1;
        case 0x03:
            return 2;
        case 0x04:
            return 4;
        case 0x08:
            return 8;
        default:
            return 0;
    }
}

struct Layout {
    uint8_t type;
    bool fixed;
    int fixed_offset = 0;  // fixed columns: where the value starts after the column count
    int var_index = 0;     // variable columns: position in the row's offset table
};

class Writer {
  public:
    explicit Writer(Version version)
        : jet4_(version == Version::Jet4),
          page_size_(jet4_ ? 4096 : 2048),
          row_count_at_(jet4_ ? 0x0c : 0x08) {}

    void write(const QString& path, const QVector<Table>& tables) {
        new_page();  // 0: database definition
        new_page();  // 1: the tables' page usage maps
        new_page();  // 2: the system table's definition, where readers look for it
        struct Placed {
            int tdef = 0;
            std::vector<int> data_pages;
            int rows = 0;
        };
        std::vector<Placed> placed;
        for (const Table& table : tables) {
            Placed p;
            p.tdef = new_page();
            p.rows = 0;
            p.data_pages = write_rows(table, p.tdef, &p.rows);
            placed.push_back(p);
        }

        Table objects;
        objects.name = QStringLiteral("MSysObjects");
        objects.columns = {
            {QStringLiteral("Id"), Type::Long},        {QStringLiteral("ParentId"), Type::Long},
            {QStringLiteral("Name"), Type::Text, 128}, {QStringLiteral("Type"), Type::Integer},
            {QStringLiteral("Flags"), Type::Long},     {QStringLiteral("LvProp"), Type::Memo}};
        objects.rows.append({2, 0, objects.name, 1, static_cast<int>(0x80000002u), QVariant()});
        for (int i = 0; i < tables.size(); ++i)
            objects.rows.append({placed[i].tdef, 0, tables[i].name, 1, 0, QVariant()});
        QVector<Layout> object_layout = layout(objects);
        object_layout[5].type = kTypeOle;
        int object_rows = 0;
        const std::vector<int> object_pages = write_rows(objects, 2, &object_rows, &object_layout);

        // Page 1: one usage map per table (the data pages it owns) and an empty free-space map.
        QByteArray& maps = pages_[1];
        begin_data_page(maps, 0);
        auto add_maps = [&](const std::vector<int>& owned) {
            QByteArray used(1 + 4, '\0');
            for (const int page : owned) {
                const int byte = 5 + page / 8;
                if (used.size() <= byte) used.resize(byte + 1, '\0');
                used[byte] = static_cast<char>(used[byte] | (1 << (page % 8)));
            }
            const int used_row = add_row(maps, used);
            const int free_row = add_row(maps, QByteArray(5, '\0'));
            if (used_row < 0 || free_row < 0) fail(QStringLiteral("the usage maps do not fit one page"));
            return std::pair<uint32_t, uint32_t>(1u << 8 | used_row, 1u << 8 | free_row);
        };
        write_definition(pages_[2], objects, object_layout, object_rows, add_maps(object_pages), true);
        for (int i = 0; i < tables.size(); ++i) {
            write_definition(pages_[placed[i].tdef], tables[i], layout(tables[i]), placed[i].rows,
                             add_maps(placed[i].data_pages), false);
        }
        write_database_page(pages_[0]);

        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("cannot write ") + path);
        for (const QByteArray& page : pages_) file.write(page);
    }

  private:
    int new_page() {
        pages_.emplace_back(page_size_, '\0');
        return static_cast<int>(pages_.size()) - 1;
    }

    void write_database_page(QByteArray& page) {
        page[0] = static_cast<char>(kPageDefinition);
        page[1] = 0x01;
        std::memcpy(page.data() + 4, "Standard Jet DB", 15);
        page[0x14] = jet4_ ? 0x01 : 0x00;
        // The hidden fields: sort order (Taiwan), code page (Big5), no database key or password.
        const int hidden = jet4_ ? 128 : 126;
        if (jet4_) {
            put16(page, 0x6e, 0x0404);
        } else {
            put16(page, 0x3a, 0x0404);
        }
        put16(page, 0x3c, 950);
        const uint8_t key[] = {0xC7, 0xDA, 0x39, 0x6B};
        rc4(key, 4, page.data() + 0x18, hidden);
    }

    void begin_data_page(QByteArray& page, int owner, bool long_values = false) {
        page.fill('\0');
        page[0] = static_cast<char>(kPageData);
        page[1] = 0x01;
        if (long_values) {
            std::memcpy(page.data() + 4, "LVAL", 4);
        } else {
            put32(page, 4, static_cast<uint32_t>(owner));
        }
        put16(page, 2, static_cast<uint32_t>(page_size_ - row_count_at_ - 2));
    }

    int rows_on(const QByteArray& page) const {
        return static_cast<uint8_t>(page[row_count_at_]) | static_cast<uint8_t>(page[row_count_at_ + 1]) << 8;
    }
    int offset_of(const QByteArray& page, int row) const {
        const int at = row_count_at_ + 2 + 2 * row;
        return (static_cast<uint8_t>(page[at]) | static_cast<uint8_t>(page[at + 1]) << 8) & 0x1fff;
    }

    // Adds `row` to a data page, stored from the end of the page down; answers its row number, or -1
    // when it does not fit.
    int add_row(QByteArray& page, const QByteArray& row, bool deleted = false) {
        const int count = rows_on(page);
        const int end = count == 0 ? page_size_ : offset_of(page, count - 1);
        const int table_end = row_count_at_ + 2 + 2 * (count + 1);
        const int start = end - static_cast<int>(row.size());
        if (start < table_end) return -1;
        std::memcpy(page.data() + start, row.constData(), static_cast<size_t>(row.size()));
        put16(page, row_count_at_ + 2 + 2 * count, static_cast<uint32_t>(start) | (deleted ? kDeleted : 0));
        put16(page, row_count_at_, static_cast<uint32_t>(count + 1));
        put16(page, 2, static_cast<uint32_t>(start - table_end));
        return count;
    }

    QVector<Layout> layout(const Table& table) const {
        QVector<Layout> out;
        int fixed = 0;
        int var = 0;
        for (const Column& column : table.columns) {
            Layout l{static_cast<uint8_t>(column.type), fixed_size(static_cast<uint8_t>(column.type)) > 0};
            if (l.fixed) {
                l.fixed_offset = fixed;
                fixed += fixed_size(l.type);
            } else {
                l.var_index = var++;
            }
            out << l;
        }
        return out;
    }

    // Text as the file keeps it: Jet 3 in Big5; Jet 4 in UCS-2, or compressed (0xFF 0xFE, then runs of
    // one-byte characters and of two-byte ones, each switch marked by a 0x00) when that is shorter.
    QByteArray text_bytes(const QString& text, bool compressible) const {
        if (!jet4_) {
            QStringEncoder big5("Big5");
            QByteArray bytes = big5.encode(text);
            if (big5.hasError()) fail(QStringLiteral("not Big5 text: ") + text);
            return bytes;
        }
        QByteArray plain;
        for (const QChar c : text) append16(plain, c.unicode());
        if (!compressible || text.isEmpty()) return plain;
        QByteArray packed("\xff\xfe", 2);
        bool one_byte = true;
        for (const QChar c : text) {
            const uint16_t unit = c.unicode();
            if ((unit & 0xff) == 0) return plain;  // a low byte of 0 would read as a switch
            const bool small = unit < 0x100;
            if (small != one_byte) {
                packed.append('\0');
                one_byte = small;
            }
            if (small) {
                packed.append(static_cast<char>(unit));
            } else {
                append16(packed, unit);
            }
        }
        return packed.size() < plain.size() ? packed : plain;
    }

    // A memo value's 12-byte field: the bytes themselves in the row when short, else on long-value pages.
    QByteArray memo_field(const QByteArray& bytes) {
        QByteArray field;
        const int one_page = page_size_ - row_count_at_ - 4 - 8;
        if (bytes.size() <= 64) {
            append32(field, static_cast<uint32_t>(bytes.size()) | 0x80000000u);
            append32(field, 0);
            append32(field, 0);
            return field + bytes;
        }
        if (bytes.size() <= one_page) {
            const int page = new_page();
            begin_data_page(pages_[page], 0, true);
            const int row = add_row(pages_[page], bytes);
            append32(field, static_cast<uint32_t>(bytes.size()) | 0x40000000u);
            append32(field, static_cast<uint32_t>(page) << 8 | static_cast<uint32_t>(row));
            append32(field, 0);
            return field;
        }
        // A chain: each piece starts with where the next one is (0 after the last).
        const int piece = one_page - 4;
        std::vector<int> chain;
        for (qsizetype at = 0; at < bytes.size(); at += piece) chain.push_back(new_page());
        for (size_t i = 0; i < chain.size(); ++i) {
            QByteArray row;
            append32(row, i + 1 < chain.size() ? static_cast<uint32_t>(chain[i + 1]) << 8 : 0);
            row += bytes.mid(static_cast<qsizetype>(i) * piece, piece);
            begin_data_page(pages_[chain[i]], 0, true);
            add_row(pages_[chain[i]], row);
        }
        append32(field, static_cast<uint32_t>(bytes.size()));
        append32(field, static_cast<uint32_t>(chain[0]) << 8);
        append32(field, 0);
        return field;
    }

    QByteArray fixed_value(uint8_t type, const QVariant& value) const {
        QByteArray out;
        switch (type) {
            case 0x02:
                out.append(static_cast<char>(value.toInt()));
                break;
            case 0x03:
                append16(out, static_cast<uint16_t>(value.toInt()));
                break;
            case 0x04:
                append32(out, static_cast<uint32_t>(value.toLongLong()));
                break;
            case 0x08: {
                const QDate date =
                    value.typeId() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
                const QTime time =
                    value.typeId() == QMetaType::QDate ? QTime(0, 0) : value.toDateTime().time();
                const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(date)) +
                                    time.msecsSinceStartOfDay() / 86400000.0;
                out.resize(8);
                std::memcpy(out.data(), &days, 8);
                break;
            }
            default:
                break;
        }
        return out;
    }

    QByteArray encode_row(const Table& table, const QVector<Layout>& layout,
                          const QVector<QVariant>& values) {
        const int columns = static_cast<int>(table.columns.size());
        if (values.size() != columns)
            fail(QStringLiteral("a row of %1 has the wrong number of values").arg(table.name));
        int fixed_total = 0;
        int var_count = 0;
        for (const Layout& l : layout) {
            if (l.fixed)
                fixed_total += fixed_size(l.type);
            else
                ++var_count;
        }
        const int count_size = jet4_ ? 2 : 1;
        QByteArray row(count_size + fixed_total, '\0');
        if (jet4_)
            put16(row, 0, static_cast<uint32_t>(columns));
        else
            row[0] = static_cast<char>(columns);
        QByteArray null_mask((columns + 7) / 8, '\0');
        std::vector<int> offsets(static_cast<size_t>(var_count) + 1, 0);
        for (int c = 0; c < columns; ++c) {
            const Layout& l = layout[c];
            const QVariant& value = values[c];
            if (!value.isNull()) null_mask[c / 8] = static_cast<char>(null_mask[c / 8] | (1 << (c % 8)));
            if (l.fixed) {
                if (!value.isNull()) {
                    const QByteArray bytes = fixed_value(l.type, value);
                    std::memcpy(row.data() + count_size + l.fixed_offset, bytes.constData(),
                                static_cast<size_t>(bytes.size()));
                }
                continue;
            }
            offsets[static_cast<size_t>(l.var_index)] = static_cast<int>(row.size());
            if (value.isNull()) continue;
            const Column& column = table.columns[c];
            if (l.type == static_cast<uint8_t>(Type::Text)) {
                const QByteArray bytes = text_bytes(value.toString(), column.compressed);
                if (bytes.size() > (jet4_ ? 2 : 1) * column.size)
                    fail(QStringLiteral("too long for %1: %2").arg(column.name, value.toString()));
                row += bytes;
            } else {
                const QString text = value.toString();
                row += memo_field(text_bytes(text, column.compressed && text.size() <= 1024));
            }
        }
        // Variable columns are stored in column order; the table of offsets follows them, last first.
        const int data_end = static_cast<int>(row.size());
        offsets[static_cast<size_t>(var_count)] = data_end;
        if (var_count == 0) return row + null_mask;
        const int mask = static_cast<int>(null_mask.size());
        if (jet4_) {
            for (int i = var_count; i >= 0; --i)
                append16(row, static_cast<uint32_t>(offsets[static_cast<size_t>(i)]));
            append16(row, static_cast<uint32_t>(var_count));
            return row + null_mask;
        }
        // Jet 3 keeps one byte per offset; a jump table names the first offset past each 256 bytes.
        int jumps = 0;
        for (;;) {
            const int length = data_end + (var_count + 1) + jumps + 1 + mask;
            const int needed = (length - 1) / 256;
            if (needed == jumps) break;
            jumps = needed;
        }
        const int used = data_end / 256 < jumps ? jumps - 1 : jumps;
        for (int i = var_count; i >= 0; --i)
            row.append(static_cast<char>(offsets[static_cast<size_t>(i)] & 0xff));
        for (int j = jumps - 1; j >= 0; --j) {
            int first = 0xff;
            if (j < used) {
                for (int i = 0; i <= var_count; ++i) {
                    if (offsets[static_cast<size_t>(i)] >= 256 * (j + 1)) {
                        first = i;
                        break;
                    }
                }
            }
            row.append(static_cast<char>(first));
        }
        row.append(static_cast<char>(var_count));
        return row + null_mask;
    }

    // Writes the rows of `table` onto new data pages owned by the definition at `tdef`; answers the pages.
    std::vector<int> write_rows(const Table& table, int tdef, int* live,
                                const QVector<Layout>* given = nullptr) {
        const QVector<Layout> own = given ? *given : layout(table);
        std::vector<int> owned;
        int page = -1;
        for (int r = 0; r < table.rows.size(); ++r) {
            const QByteArray row = encode_row(table, own, table.rows[r]);
            const bool deleted = table.deleted.contains(r);
            if (page < 0 || add_row(pages_[page], row, deleted) < 0) {
                page = new_page();
                begin_data_page(pages_[page], tdef);
                owned.push_back(page);
                if (add_row(pages_[page], row, deleted) < 0)
                    fail(QStringLiteral("a row of %1 is larger than a page").arg(table.name));
            }
            if (!deleted) ++*live;
        }
        return owned;
    }

    void write_definition(QByteArray& page, const Table& table, const QVector<Layout>& layout, int rows,
                          std::pair<uint32_t, uint32_t> maps, bool system) {
        page.fill('\0');
        page[0] = static_cast<char>(kPageTable);
        page[1] = 0x01;
        if (!jet4_) std::memcpy(page.data() + 2, "VC", 2);
        int var_count = 0;
        int64_t next_number = 0;
        for (int c = 0; c < table.columns.size(); ++c) {
            if (!layout[c].fixed) ++var_count;
            if (table.columns[c].autonumber) {
                for (const auto& row : table.rows)
                    next_number = std::max<int64_t>(next_number, row[c].toLongLong());
            }
        }
        const auto columns = static_cast<uint32_t>(table.columns.size());
        const int rows_at = jet4_ ? 16 : 12;
        const int type_at = jet4_ ? 40 : 20;
        put32(page, rows_at, static_cast<uint32_t>(rows));
        put32(page, rows_at + 4, static_cast<uint32_t>(next_number + 1));
        if (jet4_) page[24] = 0x01;
        page[type_at] = system ? 0x53 : 0x4e;
        put16(page, type_at + 1, columns);
        put16(page, type_at + 3, static_cast<uint32_t>(var_count));
        put16(page, type_at + 5, columns);
        // no indexes: both index counts stay 0
        put32(page, type_at + 15, maps.first);
        put32(page, type_at + 19, maps.second);
        int at = type_at + 23;
        const int entry = jet4_ ? 25 : 18;
        for (int c = 0; c < table.columns.size(); ++c, at += entry) {
            const Column& column = table.columns[c];
            const Layout& l = layout[c];
            const bool text =
                l.type == static_cast<uint8_t>(Type::Text) || l.type == static_cast<uint8_t>(Type::Memo);
            uint8_t flags = 0x02;
            if (l.fixed) flags |= 0x01;
            if (column.autonumber) flags |= 0x04;
            const int length =
                l.fixed ? fixed_size(l.type)
                        : (l.type == static_cast<uint8_t>(Type::Text) ? column.size * (jet4_ ? 2 : 1) : 0);
            page[at] = static_cast<char>(l.type);
            if (jet4_) {
                put16(page, at + 5, static_cast<uint32_t>(c));
                put16(page, at + 7, static_cast<uint32_t>(l.var_index));
                put16(page, at + 9, static_cast<uint32_t>(c));
                if (text) put16(page, at + 11, 0x0409);
                page[at + 15] = static_cast<char>(flags);
                if (text && column.compressed) page[at + 16] = 0x01;
                put16(page, at + 21, static_cast<uint32_t>(l.fixed_offset));
                put16(page, at + 23, static_cast<uint32_t>(length));
            } else {
                put16(page, at + 1, static_cast<uint32_t>(c));
                put16(page, at + 3, static_cast<uint32_t>(l.var_index));
                put16(page, at + 5, static_cast<uint32_t>(c));
                if (text) {
                    put16(page, at + 7, 0x0409);
                    put16(page, at + 9, 950);
                }
                page[at + 13] = static_cast<char>(flags);
                put16(page, at + 14, static_cast<uint32_t>(l.fixed_offset));
                put16(page, at + 16, static_cast<uint32_t>(length));
            }
        }
        for (const Column& column : table.columns) {
            if (jet4_) {
                put16(page, at, static_cast<uint32_t>(column.name.size() * 2));
                at += 2;
                for (const QChar ch : column.name) {
                    put16(page, at, ch.unicode());
                    at += 2;
                }
            } else {
                const QByteArray name = column.name.toLatin1();
                page[at++] = static_cast<char>(name.size());
                std::memcpy(page.data() + at, name.constData(), static_cast<size_t>(name.size()));
                at += static_cast<int>(name.size());
            }
        }
        put16(page, at, 0xffff);  // no usage maps of single columns follow
        at += 2;
        if (at > page_size_)
            fail(QStringLiteral("the definition of %1 is larger than a page").arg(table.name));
        put32(page, 8, static_cast<uint32_t>(at - 8));
        if (jet4_) put16(page, 2, static_cast<uint32_t>(page_size_ - at - 8));
    }

    bool jet4_;
    int page_size_;
    int row_count_at_;
    std::vector<QByteArray> pages_;
};

}  // namespace

void write_file(const QString& path, Version version, const QVector<Table>& tables) {
    Writer(version).write(path, tables);
}

Table song_table(bool memo_titles) {
    Table table;
    table.name = QStringLiteral("song");
    table.columns = {
        {QStringLiteral("song_num"), Type::Text, 10},
        {QStringLiteral("song_kind"), Type::Integer},
        {QStringLiteral("song_name"), memo_titles ? Type::Memo : Type::Text, 255},
        {QStringLiteral("song_text_count"), Type::Integer},
        {QStringLiteral("song_singer_code"), Type::Long},
        {QStringLiteral("song_build_date"), Type::Text, 10},
        {QStringLiteral("song_location"), Type::Text, 255},
    };
    return table;
}

Table singer_table() {
    Table table;
    table.name = QStringLiteral("singer");
    table.columns = {
        {QStringLiteral("singer_code"), Type::Long, 0, true},
        {QStringLiteral("singer_name"), Type::Text, 50},
        {QStringLiteral("singer_sex"), Type::Integer},
    };
    return table;
}

}  // namespace testsupport::jet
