// The Jet files the tests write, read back by mdbtools' own commands and by the station's reader.
#include "core/jet_catalog.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTemporaryDir>

#include "core/database.h"
#include "core/jet_fixture.h"

using namespace core;
using namespace jetfixture;

namespace {

// Writes Jet 3 and Jet 4 files from tables held in memory and reads each back two ways, through
// mdbtools' commands and through JetCatalog, comparing both results with those tables. For the
// first way, the rows are turned into the text mdb-export should print; for the second, they are
// rebuilt as the variants the reader should hand to its callback. One fixture runs the awkward
// catalog for both versions with text and memo titles, and separate tests cover a catalog of many
// pages, files the reader must refuse, and Date/Time columns. Files go into temporary folders, so
// no test depends on another.
QString csv_value(const QVariant& value) {
    // mdb-export shows empty text as it shows NULL (the station's reader tells them apart)
    if (value.isNull() || value.toString().isEmpty()) return QStringLiteral("NULL");
    // Numbers stay bare and text is quoted, so the singer code 40000 gives 40000 while the song
    // number 104001 gives "104001".
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) return value.toString();
    // A quote inside the text is doubled, so a"b comes out as "a""b". toString() gives a copy, so
    // the table itself is not changed.
    return u'"' + value.toString().replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// mdb-export's CSV of `table` as written (NULL shown as NULL); libmdb 1.0 itself reads a character beyond
// U+FFFF as "??".
QString expected_export(const Table& table) {
    QStringList lines;
    // Walks by index because `deleted` holds positions in `rows`, counted from 0.
    for (int r = 0; r < table.rows.size(); ++r) {
        if (table.deleted.contains(r)) continue;
        QStringList fields;
        for (const QVariant& value : table.rows[r]) {
            QString field = csv_value(value);
            QString shown;
            for (const char32_t c : field.toUcs4())
                shown += c > 0xFFFF ? QStringLiteral("??") : QString::fromUcs4(&c, 1);
            fields << shown;
        }
        lines << fields.join(u',');
    }
    // Every row ends in a newline, the last one too. A table with no kept row would give a lone
    // newline, so the tables compared here need at least one.
    return lines.join(u'\n') + u'\n';
}

struct Case {
    Version version;
    bool memo_titles;
    // What mdb-ver must print for `version`.
    const char* ver;
};

class JetFileTest : public ::testing::TestWithParam<Case> {
  protected:
    // gtest builds a new fixture for each test, so the tests can all call their file old.mdb.
    QTemporaryDir dir;
};

// mdbtools' commands read the writer's file as written: the writer is right before the reader is tried.
TEST_P(JetFileTest, MdbtoolsReadTheFileAsWritten) {
    const Case c = GetParam();
    const QString file = dir.filePath("old.mdb");
    const QVector<Table> tables = awkward_catalog(c.version, c.memo_titles);
    testsupport::jet::write_file(file, c.version, tables);
    EXPECT_EQ(catalog_file_kind(file), CatalogFileKind::Access);
    if (c.version == Version::Jet4) {
        // Text in Jet 4's compressed form, switching to UCS-2 for the Chinese and back.
        QFile bytes(file);
        ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
        // The length is given because the pattern holds zero bytes, at which a plain C string
        // would end: 2 for the mark, 7 for D:\KTV\, a zero, 4 for the two Chinese characters, a
        // zero, and 11 for the rest make 26.
        EXPECT_TRUE(
            bytes.readAll().contains(QByteArray("\xff\xfe"
                                                "D:\\KTV\\\0\x0b\x57\x9e\x8a\0\\104001.mpg",
                                                26)));
    }
    EXPECT_EQ(mdbtools("mdb-ver", {file}).trimmed(), c.ver);
    // An exact comparison, so a system table listed beside these two would fail it.
    EXPECT_EQ(mdbtools("mdb-tables", {"-1", file}).split(u'\n', Qt::SkipEmptyParts),
              QStringList({"singer", "song"}));
    const QString schema = mdbtools("mdb-schema", {file, "access"});
    // Long Integer is needed because the awkward catalog has singer code 40000, beyond a 16-bit
    // Integer.
    EXPECT_TRUE(schema.contains("[singer_code]\t\t\tLong Integer")) << schema.toStdString();
    EXPECT_TRUE(schema.contains("[song_num]\t\t\tText (10)")) << schema.toStdString();
    EXPECT_TRUE(schema.contains("[song_kind]\t\t\tInteger")) << schema.toStdString();
    EXPECT_TRUE(
        schema.contains(c.memo_titles ? "[song_name]\t\t\tMemo/Hyperlink" : "[song_name]\t\t\tText (255)"));
    for (const Table& table : tables) {
        int code = 0;
        // -H leaves out the header row, which expected_export does not build, and -0 makes NULL
        // print as the same word csv_value uses.
        const QString out = mdbtools("mdb-export", {"-H", "-0", "NULL", file, table.name}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(out, expected_export(table)) << table.name.toStdString();
    }
}

// The station's reader gives every value as written: characters beyond U+FFFF, NULL apart from empty
// text, deleted rows left out.
TEST_P(JetFileTest, TheReaderGivesEveryValueExactly) {
    const Case c = GetParam();
    const QString file = dir.filePath("old.mdb");
    const QVector<Table> tables = awkward_catalog(c.version, c.memo_titles);
    testsupport::jet::write_file(file, c.version, tables);
    // Must come after the write and before the snapshot below; ageing the file later would itself
    // change the time that still() compares.
    age(file);
    const Untouched source(file);
    {
        // The inner block ends the reader's life before the file is checked, so opening, reading
        // and closing are all covered.
        const JetCatalog jet(file);
        EXPECT_EQ(jet.jet_version(), c.version == Version::Jet4 ? 4 : 3);
        EXPECT_FALSE(jet.has_table("MSysNothing"));
        for (const Table& table : tables) {
            QStringList names;
            for (const auto& column : table.columns) names << column.name;
            EXPECT_EQ(jet.columns(table.name), names);
            // The recorded count leaves deleted rows out: 9 - 1 = 8 singers and 10 - 1 = 9 songs.
            EXPECT_EQ(jet.recorded_rows(table.name), table.rows.size() - table.deleted.size());
            QVector<QVector<QVariant>> read;
            // A column the table lacks must not stop the read; it comes back as NULL in its place,
            // here the last.
            jet.read(table.name, names + QStringList{"no_such_column"},
                     [&](const QVector<QVariant>& row) { read.append(row); });
            QVector<QVector<QVariant>> expected;
            for (int r = 0; r < table.rows.size(); ++r) {
                if (table.deleted.contains(r)) continue;
                QVector<QVariant> row;
                for (const QVariant& value : table.rows[r]) {
                    // Only a true NULL takes this branch. The empty date of song 602001 goes to
                    // the text branch below and must come back as empty text.
                    if (value.isNull())
                        row << QVariant();
                    else if (value.typeId() == QMetaType::Int)
                        row << QVariant(value.toLongLong());
                    else
                        row << QVariant(value.toString());
                }
                expected.append(row << QVariant());
            }
            EXPECT_EQ(read, expected) << table.name.toStdString();
        }
    }
    EXPECT_TRUE(source.still()) << "the file is only read";
}

INSTANTIATE_TEST_SUITE_P(Versions, JetFileTest,
                         ::testing::Values(Case{Version::Jet4, false, "JET4"},
                                           Case{Version::Jet4, true, "JET4"},
                                           Case{Version::Jet3, false, "JET3"},
                                           Case{Version::Jet3, true, "JET3"}),
                         [](const auto& info) {
                             // gtest wants a unique name of plain letters and digits for each
                             // case, such as Jet4MemoTitles.
                             return std::string(info.param.version == Version::Jet4 ? "Jet4" : "Jet3") +
                                    (info.param.memo_titles ? "MemoTitles" : "TextTitles");
                         });

// Many data pages, deleted rows among them, and memo titles in the row, on one long-value page and on a
// chain of them.
TEST(JetLargeFileTest, TenThousandRowsAndMemoSizedTitlesReadWhole) {
    QTemporaryDir dir;
    for (const Version version : {Version::Jet4, Version::Jet3}) {
        const QString file = dir.filePath(version == Version::Jet4 ? "big4.mdb" : "big3.mdb");
        QVector<Table> tables = large_catalog(10000, true);
        Table& songs = tables[1];
        for (int r = 0; r < songs.rows.size(); r += 97) songs.deleted.insert(r);
        // 1500 characters that fill one long-value page without running over: 3000 bytes of UCS-2 on
        // Jet 4's 4 KB page; on Jet 3's 2 KB page only a character Big5 keeps in one byte.
        const QString long_title = QString(1500, QChar(version == Version::Jet4 ? u'光' : u'L'));
        const QString memo_title =
            QString(3000, u'月') + QStringLiteral("𠀋").repeated(version == Version::Jet4);
        songs.rows[1][2] = long_title;  // one long-value page
        songs.rows[2][2] = memo_title;  // a chain of them
        testsupport::jet::write_file(file, version, tables);
        EXPECT_GT(QFileInfo(file).size() / (version == Version::Jet4 ? 4096 : 2048), 100)
            << "many data pages";

        const QString exported = mdbtools("mdb-export", {"-H", file, "song"});
        EXPECT_EQ(exported.count(u'\n'), 10000 - songs.deleted.size());

        const JetCatalog jet(file);
        int rows = 0;
        QString second, third, last;
        jet.read("song", {"song_num", "song_name"}, [&](const QVector<QVariant>& row) {
            ++rows;
            if (rows == 1) second = row[1].toString();  // row 0 is deleted
            if (rows == 2) third = row[1].toString();
            last = row[0].toString();
        });
        EXPECT_EQ(rows, 10000 - songs.deleted.size());
        EXPECT_EQ(second, long_title);
        EXPECT_EQ(third, memo_title);
        EXPECT_EQ(last, songs.rows.back()[0].toString());
    }
}

TEST(JetCatalogTest, AFileThatIsNotJetIsRefused) {
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.mdb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The bytes carry the Jet signature text but no valid pages after it, so the signature alone
    // must not be enough to open a file.
    junk.write(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(3000, 'x'));
    junk.close();
    EXPECT_THROW(JetCatalog{junk.fileName()}, CatalogError);
    EXPECT_THROW(JetCatalog{dir.filePath("none.mdb")}, CatalogError);
}

}  // namespace

namespace {

// Catalogs that kept the registration date as a Date/Time value give it in the station's date form.
TEST(JetCatalogTest, ADateTimeColumnReadsInTheStationsDateForm) {
    QTemporaryDir dir;
    for (const Version version : {Version::Jet4, Version::Jet3}) {
        const QString file = dir.filePath(version == Version::Jet4 ? "dates4.mdb" : "dates3.mdb");
        Table songs = testsupport::jet::song_table();
        // Column 5 is song_build_date, as the order of values in the rows below shows. The type
        // has to change before the file is written.
        songs.columns[5].type = testsupport::jet::Type::DateTime;
        songs.rows = {
            {"104001", 1, "月光小路", 4, 1, QDate(2005, 3, 5), "D:\\KTV\\1.mpg"},
            {"104002", 1, "高山青青", 4, 1, QDateTime(QDate(1999, 12, 31), QTime(23, 30)), "D:\\KTV\\2.mpg"},
            {"104003", 1, "等你回家", 4, 1, QVariant(), "D:\\KTV\\3.mpg"}};
        testsupport::jet::write_file(file, version, {testsupport::jet::singer_table(), songs});
        EXPECT_TRUE(mdbtools("mdb-schema", {file, "access"}).contains("[song_build_date]\t\t\tDateTime"));
        QStringList dates;
        JetCatalog(file).read("song", {"song_build_date"}, [&](const QVector<QVariant>& row) {
            dates << (row[0].isNull() ? QStringLiteral("NULL") : row[0].toString());
        });
        // The time of day is dropped, not rounded: 23:30 on 31 December stays 1999/12/31. Month
        // and day are padded to two digits.
        EXPECT_EQ(dates, QStringList({"2005/03/05", "1999/12/31", "NULL"}));
    }
}

}  // namespace
