// What to do when a registration meets a title already registered under the same length. The earlier
// songs ("原本歌曲") stand above the new one ("新進歌曲"); the manager may play either file
// (small_view), rename an earlier song, delete an earlier song with its file and give its number to the
// new song, register the new song anyway, or drop it (optionally with its file).
//
// SameTitleWindow is that window; song_add_same is the one song registration (Song_Add) opens, and
// batch registration opens its twin batch_same (batch_registe.h). Each takes the new song from its
// opener when it is made: the opener stays unchanged while the window is up.
//
// Owns its controls. GUI thread only; catalog errors propagate as CatalogError, except the delete of
// "刪除替換", which is reported and changes nothing else.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVector>
#include <cstdint>

#include "manage/design.h"

namespace manage {

class Song_Add;

// The song a registration is about to add.
struct NewSong {
    QString number;           // the number it was shown with, which it takes while free
    int32_t singer_code = 0;  // its singer
    QString title;            // trimmed
    int16_t kind = 0;
    int16_t length = 0;
    QString date;      // registration date as it is stored
    QString location;  // media file, trimmed
};

class SameTitleWindow : public QDialog {
    Q_OBJECT
  public:
    void Form_Load();
    void org_song_name_Click();  // an entry was selected: its title and singer are shown
    void org_song_name_KeyPress();
    void org_view_Click();
    void org_modify_Click();
    void org_kill_Click();
    void new_view_Click();
    void new_add_Click();
    void new_cancel_Click();

    struct SameTitleSong {
        QString number;       // song_num
        QString singer_code;  // song_singer_code as text
    };

    QString new_song_num;                     // the number the new song will be registered under
    int32_t new_singer_code = 0;              // the new song's singer
    QVector<SameTitleSong> same_title_songs;  // row i belongs to entry i of org_song_name

    QGroupBox* Frame1 = nullptr;  // 原本歌曲
    QLabel* Label1 = nullptr;     // 曲名
    QComboBox* org_song_name = nullptr;
    QLabel* org_song_singer_lab = nullptr;
    QLabel* Label2 = nullptr;  // 改曲名
    QLineEdit* org_renew = nullptr;
    QPushButton* org_view = nullptr;
    QPushButton* org_modify = nullptr;
    QPushButton* org_kill = nullptr;
    QGroupBox* Frame2 = nullptr;  // 新進歌曲
    QLabel* Label3 = nullptr;     // 曲名
    QLineEdit* new_song_name = nullptr;
    QPushButton* new_view = nullptr;
    QPushButton* new_add = nullptr;
    QPushButton* new_cancel = nullptr;

  protected:
    // The texts in which the two windows differ.
    struct Texts {
        QString kill_caption;     // org_kill
        QString kill_tooltip;     // org_kill
        QString deleted_caption;  // Frame1 once the earlier song is deleted
        QString saved;            // after new_add registered the song
    };
    SameTitleWindow(NewSong song, Texts texts, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The selected earlier song's number, trimmed; empty when none is selected.
    QString selected_number() const;
    void preview(const QString& path, const QString& title);

    const NewSong song_;
    const Texts texts_;
    DesignedControls designed_;
};

// The window song registration opens.
class song_add_same : public SameTitleWindow {
    Q_OBJECT
  public:
    explicit song_add_same(Song_Add& opener);
};

}  // namespace manage
