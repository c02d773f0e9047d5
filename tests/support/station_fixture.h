// A fresh station folder per test: an empty catalog with its tables, background.jpg, and the process's
// current folder and shared state pointed at it. Songs and singers are added with the helpers.
//
// The catalog is the folder's karaoke.mdb, or, when the test program runs with
// KARAOKE_TEST_CATALOG=postgresql, a schema of its own on the PostgreSQL server that KARAOKE_TEST_PG
// names (dropped after the test; tests run in parallel), reached through the settings' Catalog key as a
// venue's room reaches it. Without a server named such a run fails its tests.
#pragma once

#include <gtest/gtest.h>

#include <QChar>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>

#include "core/order_queue.h"
#include "support/qt_printers.h"

namespace testsupport {

// True when this test program keeps its catalogs on the PostgreSQL server.
bool catalog_on_server();

// A new, empty schema on the test server and the connection string that reaches it; the schema is
// dropped by drop_server_schema(). Only when catalog_on_server() or KARAOKE_TEST_PG is set.
QString make_server_schema();
void drop_server_schema(const QString& location);

// Makes every later DELETE FROM song in the test's catalog fail with `message` (a trigger on either
// engine; the message holds no quote or dollar sign), as a catalog refusing a change does.
void refuse_song_deletes(const QString& message);

// The i-th of the CJK ideographs from U+4E00 on in the catalog's stroke order: names built alike from
// them list in the order of i.
QChar han_in_stroke_order(int i);

class StationTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return dir_.filePath(name); }
    QString db_path() const;

    // Adds a singer and answers the code the catalog gave it.
    int16_t add_singer(const QString& name, int sex);
    // Adds a song; the title length is computed from the title.
    void add_song(const QString& number, int kind, const QString& title, int32_t singer_code,
                  const QString& location = {}, const QString& date = QStringLiteral("2026/01/01"));

    // Appends `song` to order_queue until it holds `songs` songs (a full queue by default).
    void fill_order_queue(const core::QueueSlot& song, int songs = core::OrderQueue::kCapacity);

    QTemporaryDir dir_;
    QString previous_folder_;
    core::OrderQueue order_queue;  // the station's order queue, empty at the start of each test
    QString server_catalog_;       // the schema's connection string on a PostgreSQL run
};

}  // namespace testsupport

// Skips the rest of a test that is about the SQLite file itself on a PostgreSQL run.
#define SKIP_ON_SERVER() \
    if (testsupport::catalog_on_server()) GTEST_SKIP() << "about the SQLite catalog file"
