// InPlayPanel: what the small windows over the playing song share (the order-by-number panel, the
// order-by-singer panel and the queue panel). A borderless tool window at small_screen_top and
// small_screen_left with a keypad column on the left: the entry and message label Label1 at the top,
// the keypad under it, the hint Label_3 at the bottom; the list panels add the list area Picture1 on the
// right. Picture1 receives the typed keys; Timer1 gives it the focus back after a click on the keypad.
//
// Each panel is a child of the player and is shown modally by the function that opens it (see
// in_play_panels.h), which owns it; leaving a panel closes it. Every key goes to Picture1_KeyPress,
// which hands it to the panel's handle_key; each panel gives it to its player's hot_key first. GUI thread
// only; the player's timers and media events go on while a panel is up, so the song may change under
// it.
#pragma once

#include <QLabel>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "platform/text_canvas.h"
#include "ui/keypad.h"
#include "ui/message_label.h"

namespace playback {

class player;

class InPlayPanel : public QWidget, public ui::Keypad {
    Q_OBJECT
  public:
    // The key handler of Picture1 and of the keypad: the panel's handle_key, which a catalog error
    // leaves with the entry emptied (ui::run_key_handler).
    void Picture1_KeyPress(int16_t key);

    // Activation: Picture1 gets the focus.
    virtual void Form_Activate();
    // Gives Picture1 the focus again.
    void Timer1_Timer();

    ui::MessageLabel* Label1 = nullptr;        // the entry and the messages, whole in the label
    QLabel* Label_3 = nullptr;                 // a fixed hint
    platform::TextCanvas* Picture1 = nullptr;  // takes the typed keys; the list area of the list panels
    QTimer Timer1;                             // gives Picture1 the focus back
    QString key_input;                         // the keys typed so far
    int16_t page_no = 1;                       // the page of the panel's list on show

  protected:
    // A panel's proportions. W is the screen width in twips and P the same in pixels.
    struct Layout {
        double column_share;  // keypad column width cw = column_share * W; the window is 1.4 * cw high
        double label_font;    // label font size: integer part of P * label_font / 640
        double key_font;      // key font size: integer part of P * key_font / 640
        bool paged_list;      // a list area 2 * cw wide on the right and the paging captions 上頁 / 下頁
        QString hint;         // Label_3's caption
        int focus_ms;         // Timer1's interval
    };

    explicit InPlayPanel(player* owner);

    // What the panel does with a key.
    virtual void handle_key(int16_t key) = 0;

    // Lays the panel out, starts Timer1 and places the window.
    void lay_out(const Layout& layout);
    // Moves the window to small_screen_left, small_screen_top.
    void place_window();
    // Closes the panel; the opener then shows the control strip again.
    void leave();

    void showEvent(QShowEvent* event) override;

    player* owner_;
};

}  // namespace playback
