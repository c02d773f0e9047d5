// batch_registe ("披次登錄功能"): registers a whole folder of songs from a batch file lying beside the
// media files it names. The manager picks the file ("瀏覽") and presses "執行批次".
//
// The batch file is text in Big5 (or UTF-8, with a byte-order mark or valid throughout), lines ended by
// CR LF or LF. Blank lines and lines whose first non-blank character is "#" are skipped; every other
// line holds five comma-separated fields: the media file (a name or pattern in the batch file's folder,
// or a track number that names "*03.*"), the title, the kind name, the singer and the title length.
//
// Pass 1 checks every line and stops at the first bad one, saying why, with nothing written. Pass 2
// registers the lines one by one, each numbered before the next, so lines of one kind and length get
// consecutive numbers: an unknown singer is registered on the way (batch_singer_add), a title the
// catalog holds under the same length goes to batch_same, and every other song is one INSERT of all its
// fields (core::register_song: the next free number when another room took the line's meanwhile), so an
// interrupted run leaves whole rows only and a second run of the file sends the registered lines to
// batch_same. A progress bar shows "n / N" and the title being registered; the window keeps drawing while a
// line waits. The last message counts every line processed.
//
// Owns its controls; the windows it opens live while they are shown and read or write the public
// current-line variables. GUI thread only; catalog errors propagate as CatalogError.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "manage/design.h"
#include "manage/song_add_same.h"

namespace manage {

class batch_registe : public QDialog {
    Q_OBJECT
  public:
    explicit batch_registe(QWidget* parent = nullptr);

    void Form_Load();
    void select_reg_file_Click();  // 瀏覽
    void batch_reg_do_Click();     // 執行批次

    // The folder part of `path`, without a trailing separator ("D:\KTV\list.txt" gives "D:\KTV",
    // "C:\list.txt" gives "C:"); empty for a bare file name. Backslashes and slashes both separate.
    static QString folder_of_file(const QString& path);
    // The next free song number of kind `kind` and title length `length`.
    static QString make_song_num(int16_t kind, int16_t length);

    // Why `line` (a data line) cannot be registered, or nothing when it can: "<=欄位不足五個!",
    // "<=找不到指定的檔!", "<=找不到指定的歌曲種類!" or "<=所定義的字數有問題!", checked in this order.
    std::optional<QString> rejection(const QString& line) const;
    // The full path of the media file field 0 names in the batch file's folder, or empty.
    QString media_file_of(const QString& field) const;

    // The line being registered (the last one after a run).
    QString Str_SongBuildDate;      // today, "YYYY/MM/DD"
    int16_t Str_Songkind = 0;       // kind code of field 2
    int16_t Str_SongTextCount = 0;  // integer part of field 4
    QString Str_SongNum;            // the number allocated for the line
    QString Str_Songname;           // field 1, trimmed
    QString Str_SongSinger;         // field 3, trimmed; batch_singer_add writes the confirmed name
    QString Str_SongLocation;       // full path of the media file
    // For batch_same.
    QString New_Song_Code;
    int32_t New_Song_Singer_Code = 0;
    QString New_Song_Name_Str;

    QStringList batch_lines;  // the accepted data lines as read, in file order

    QLabel* Label1 = nullptr;  // 請選定披次登錄檔
    QLineEdit* reg_file_name = nullptr;
    QPushButton* select_reg_file = nullptr;
    QPushButton* batch_reg_do = nullptr;
    QPushButton* close_window = nullptr;     // 離開: closes the window (not while a batch runs)
    QProgressBar* batch_progress = nullptr;  // "n / N" during pass 2
    QLabel* Label2 = nullptr;                // the title being registered

  protected:
    // A run in progress is not left halfway: the window closes once it has ended.
    void closeEvent(QCloseEvent* event) override;

  private:
    void register_line(const QString& line);

    DesignedControls designed_;
    bool running_ = false;
};

// The same-title window of batch registration ("批次新增"), centred on the screen; the new song is the
// batch's current line.
class batch_same : public SameTitleWindow {
    Q_OBJECT
  public:
    explicit batch_same(batch_registe& opener);
};

}  // namespace manage
