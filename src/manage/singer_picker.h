// The singer picker and singer registration, the two small services manager mode uses wherever a
// singer is named.
//
// SingerPicker lists the singers whose names begin with the text of its opener's singer box (trimmed;
// "%" and "_" in it act as wildcards, a single quote is only a quote) and writes the chosen name back
// into that box. song_add_check_singer_name is the picker song registration opens with "選擇",
// song_modify_check_singer the one of song maintenance, singer_modify_check_singer the one of singer
// maintenance, which also takes the chosen singer's sex and code.
//
// singer_add ("歌手新增") registers a singer the catalog does not know yet: it trims the name, writes the
// trimmed name back to its opener at once, refuses a second singer of the same name (the manager may
// take the existing one) and refuses to register without a sex. batch_singer_add is its twin for batch
// registration, which writes the name back into the batch's current line.
//
// All are modal dialogs that hold references to what they write back into, which must outlive them.
// GUI thread only; catalog errors propagate as CatalogError.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVector>
#include <cstdint>
#include <functional>

#include "manage/design.h"

namespace manage {

class SingerPicker : public QDialog {
    Q_OBJECT
  public:
    // `opener_singer_name` is read when the picker fills and written when a singer is chosen.
    SingerPicker(QLineEdit& opener_singer_name, QWidget* parent);

    void Form_Load();
    // Fills the list (once). When nothing matches, says so and closes.
    void Form_Activate();
    void List1_DblClick();
    void List1_KeyPress(int16_t key);

    QListWidget* List1 = nullptr;
    QVector<int32_t> singer_codes;  // singer_codes[i]: the code of the singer at list position i

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Writes the chosen singer's row into the opener; the base class writes its name.
    virtual void write_back(const QString& name, int32_t code, int16_t sex);
    QLineEdit& opener_singer_name_;

  private:
    void choose();
    bool filled_ = false;
};

// The picker of song registration (Song_Add's "選擇"), centred on its owner.
class song_add_check_singer_name : public SingerPicker {
    Q_OBJECT
  public:
    song_add_check_singer_name(QLineEdit& opener_singer_name, QWidget* owner);
};

// The picker of song maintenance (song_modify's "找"), centred on the screen.
class song_modify_check_singer : public SingerPicker {
    Q_OBJECT
  public:
    song_modify_check_singer(QLineEdit& opener_singer_name, QWidget* parent);
};

// The picker of singer maintenance (singer_modify's "找"), centred on the screen. A choice writes the
// name, selects the sex entry at the singer's sex (none for a sex outside the list) and sets the code.
class singer_modify_check_singer : public SingerPicker {
    Q_OBJECT
  public:
    singer_modify_check_singer(QLineEdit& opener_singer_name, QComboBox& opener_singer_sex,
                               int32_t& opener_singer_code, QWidget* parent);

  protected:
    void write_back(const QString& name, int32_t code, int16_t sex) override;

  private:
    QComboBox& opener_singer_sex_;
    int32_t& opener_singer_code_;
};

class singer_add : public QDialog {
    Q_OBJECT
  public:
    // The confirmed name is written into `opener_singer_name`; the opener fills singer_name before
    // showing the window.
    explicit singer_add(QLineEdit& opener_singer_name, QWidget* parent = nullptr);

    void Form_Load();
    void Command1_Click();  // ok!

    QLabel* Label1 = nullptr;  // 歌手名稱
    QLineEdit* singer_name = nullptr;
    QLabel* Label2 = nullptr;  // 歌手性別
    QComboBox* singer_sex = nullptr;
    QPushButton* Command1 = nullptr;

  protected:
    // `write_back` receives the confirmed name; `caption` is the window's.
    singer_add(std::function<void(const QString&)> write_back, const QString& caption, QWidget* parent);

  private:
    std::function<void(const QString&)> write_back_;
    DesignedControls designed_;
};

// Singer registration during a batch ("批次登錄--新增歌手資料"): the confirmed name goes into
// `current_singer`, the batch's Str_SongSinger.
class batch_singer_add : public singer_add {
    Q_OBJECT
  public:
    batch_singer_add(QString& current_singer, QWidget* parent);
};

// The code of the singer whose name equals `name` trimmed, or -1 when the catalog has none.
int32_t singer_code_named(const QString& name);

// The save step of song registration and song maintenance: the code of the singer named in
// `singer_name` (trimmed). When the catalog does not know the singer, singer_add opens over `parent`
// with the trimmed name and the singer is looked up again by the name it leaves in `singer_name`; if
// still none, says the song was not saved and answers -1.
int32_t singer_code_for_save(QLineEdit& singer_name, QWidget* parent);

}  // namespace manage
