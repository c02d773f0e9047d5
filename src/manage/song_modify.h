// song_modify ("歌曲資料新增修改"): manager mode's editor for registered songs. The manager finds songs by
// a singer-name prefix and a title prefix (or the beginning of a song number), chooses one result with
// a double-click, and then edits its kind, title, title length, singer, registration date and media
// file, previews the file (small_view), or deletes the song, with or without its file. The song number
// is shown but never changed here.
//
// The results are grouped by singer name and sorted by title within a singer; songs whose singer code
// names no singer are found only through a singer whose name is empty. The edit area follows the chosen
// flag on Timer1's tick (500 ms of station time).
//
// Owns its controls; the windows it opens live while they are shown. GUI thread only; catalog errors
// propagate as CatalogError.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>

#include "manage/design.h"

namespace manage {

class song_modify : public QDialog {
    Q_OBJECT
  public:
    explicit song_modify(QWidget* parent = nullptr);

    void Form_Load();
    void Timer1_Timer();        // the edit area follows song_chosen
    void key_search_Click();    // 搜尋
    void List1_DblClick();      // choose the selected result
    void key_modify_Click();    // 存檔
    void key_delete_Click();    // 刪除
    void key_singer_Click();    // 找 (the singer picker)
    void key_location_Click();  // 找 (the file dialog)
    void view_file_Click();     // 預覽
    void key_exit_Click();      // 離開

    QStringList found_song_nums;  // entry j: the song_num of the result at list position j
    QString current_song_num;     // the song chosen from the results
    int16_t song_chosen = 0;      // 1 once a result is chosen, 0 after every search

    QLabel* Label1 = nullptr;  // 請輸入搜尋條件
    QLabel* lb_keyword_singer = nullptr;
    QLineEdit* keyword_singer = nullptr;
    QLabel* lb_keyword_song = nullptr;
    QLineEdit* keyword_song = nullptr;
    QPushButton* key_search = nullptr;
    QListWidget* List1 = nullptr;
    QPushButton* key_exit = nullptr;

    QGroupBox* data_area = nullptr;  // 資料修改區
    QLabel* lb_song_name = nullptr;
    QLineEdit* song_name = nullptr;
    QLabel* lb_song_kind = nullptr;
    QComboBox* song_kind = nullptr;
    QLabel* lb_song_text_count = nullptr;
    QComboBox* song_text_count = nullptr;
    QLabel* lb_song_num = nullptr;
    QLineEdit* song_num = nullptr;
    QLabel* lb_song_build_date = nullptr;
    QLineEdit* song_build_date = nullptr;
    QLabel* lb_singer_name = nullptr;
    QLineEdit* singer_name = nullptr;
    QPushButton* key_singer = nullptr;
    QLabel* lb_song_location = nullptr;
    QLineEdit* song_location = nullptr;
    QPushButton* key_location = nullptr;
    QPushButton* view_file = nullptr;
    QPushButton* key_modify = nullptr;
    QPushButton* key_delete = nullptr;

    QTimer Timer1;

  private:
    DesignedControls designed_;
};

}  // namespace manage
