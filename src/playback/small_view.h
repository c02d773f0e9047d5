// small_view: the preview window of manager mode. It plays the file named by `file_to_watch` in a
// media player of its own (WMP_SMALL) from the beginning each time it is shown, and stops and closes the
// media the moment it is hidden or closed, so the preview falls silent at once.
//
// The kiosk's X server has no window manager, so the window has no close box there: it closes by its
// own button, "關閉 (Esc)", below the player, by Esc, and by Enter (the button is the default one). The
// player keeps neither key when it has the keyboard (after a click on the video).
//
// The caller loads it, sets `file_to_watch` and the caption, and shows it with platform::show_modal.
// Owns its player and its button. GUI thread only.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QString>

#include "playback/media_player.h"

namespace playback {

class small_view : public QDialog {
    Q_OBJECT
  public:
    explicit small_view(QWidget* parent = nullptr);

    void Form_Load();
    // Plays file_to_watch from its beginning.
    void Form_Activate();

    QString file_to_watch;  // full path of the file to play
    MediaPlayer* WMP_SMALL = nullptr;
    QPushButton* close_view = nullptr;  // "關閉 (Esc)"

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void WMP_SMALL_KeyPress(int16_t key);
};

}  // namespace playback
