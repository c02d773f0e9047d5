// The singer picker and singer registration, the two small services manager mode uses wherever a
// singer is named.
//
// SingerPicker lists the singers whose names begin with the text of its opener's singer box (trimmed;
// "%" and "_" in it act as wildcards, a single quote is only a quote) and writes the chosen name back
// into that box. song_add_check_singer_name is the picker song registration opens with "選擇"; the other
// maintenance windows derive their own pickers from SingerPicker.
//
// singer_add ("歌手新增") registers a singer the catalog does not know yet: it trims the name, writes the
// trimmed name back into its opener's singer box at once, refuses a second singer of the same name (the
// manager may take the existing one) and refuses to register without a sex.
//
// Both are modal dialogs that hold a reference to the opener's box, which must outlive them. GUI thread
// only; catalog errors propagate as CatalogError.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVector>
#include <cstdint>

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

  private:
    QLineEdit& opener_singer_name_;
    DesignedControls designed_;
};

}  // namespace manage
