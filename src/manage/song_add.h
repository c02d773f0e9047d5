// Song_Add ("新增歌曲"): registers songs one after another. The manager gives a registration date, a
// kind, a title length, a title, a singer (typed, picked with "選擇", or registered on the spot when the
// catalog does not know it) and the media file ("瀏覽"); the greyed box shows the smallest free sequence
// number of the song's prefix, and the save registers the song under it (core::register_song), or under
// the next free one when another room took it meanwhile, which the manager is then told. A title
// already registered under the same length goes to song_add_same, which decides what happens to the new
// song.
//
// Between saves the singer and the file stay, so several songs of one singer are entered in a row.
// "算了" closes the window.
//
// Owns its controls; the windows it opens live while they are shown, and song_add_same reads this
// window's boxes and its public New_Song_* members while it is up. GUI thread only; catalog errors
// propagate as CatalogError.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <cstdint>

#include "manage/design.h"

namespace manage {

class Song_Add : public QDialog {
    Q_OBJECT
  public:
    explicit Song_Add(QWidget* parent = nullptr);

    // Today's date, the two lists refilled without a selection, the date hint; scales the window on
    // its first run.
    void Form_Load();

    // The manager picked an entry of a list (sets its picked flag).
    void song_kind_Click();
    void song_text_count_Click();
    // The focus left a list: the number is generated, or greyed and emptied while a list is unpicked.
    void song_kind_LostFocus();
    void song_text_count_LostFocus();
    void song_code_GotFocus();  // the number cannot be typed: the focus moves on to the title
    void Command1_Click();      // 瀏覽
    void song_location_KeyPress(int16_t key);
    void check_singr_name_Click();  // 選擇
    void add_do_Click();            // 存
    void forget_it_Click();         // 算了

    // Set just before song_add_same opens; it reads them when it loads. Singer codes are the catalog's
    // 32-bit values, as the lookups read them.
    QString New_Song_Code;
    int32_t New_Song_Singer_Code = 0;

    QLabel* lb_song_build_date = nullptr;
    QLineEdit* song_build_date = nullptr;
    QLabel* lb_date_struct = nullptr;
    QLabel* lb_song_kind = nullptr;
    QComboBox* song_kind = nullptr;
    QLabel* lb_song_text_count = nullptr;
    QComboBox* song_text_count = nullptr;
    QLabel* lb_song_code = nullptr;
    QLineEdit* song_code = nullptr;
    QLabel* lb_song_name = nullptr;
    QLineEdit* song_name = nullptr;
    QLabel* lb_singer_name = nullptr;
    QLineEdit* singer_name = nullptr;
    QPushButton* check_singr_name = nullptr;
    QLabel* lb_song_location = nullptr;
    QLineEdit* song_location = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* add_do = nullptr;
    QPushButton* forget_it = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void make_song_code();
    void reset_for_next_song();

    DesignedControls designed_;
    bool scaled_ = false;
    bool kind_picked_ = false;
    bool count_picked_ = false;
    QString dialog_file_;  // the file last chosen in the file dialog
};

}  // namespace manage
