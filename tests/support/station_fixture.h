// A fresh station folder per test: an empty catalog with its tables, background.jpg, and the process's
// current folder and shared state pointed at it. Songs and singers are added with the helpers.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <cstdint>

#include "support/qt_printers.h"

namespace testsupport {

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

    QTemporaryDir dir_;
    QString previous_folder_;
};

}  // namespace testsupport
